/*
 * Holds the rules by which settings get into app, pstate and cconfig from three sources: the
 * config file, the command line and the prompt's config command. set_default_app_config has to run
 * before these, because it overwrites the same fields. Numbers pass through scan_int, volumes
 * through set_console_volume, and folders given by the file or the command line through
 * set_folder, so one set of rules serves the different sources. vorn5_save_config writes the lines
 * that vorn5_load_config matches against config_keys at the next start. init_path and
 * set_untitled_filename supply paths where none is usable yet.
 */
#include "vorn5_settings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "vorn5_app.h"
#include "vorn5_code_tabs.h"
#include "vorn5_console_paths.h"
#include "vorn5_frontend.h"
#include "vorn5_machine.h"
#include "vorn5_report.h"
#include "wexo_config.h"
#include "wexo_ctext.h"
#include "wexo_file.h"
#include "wexo_stream.h"

// Written as the first line of the config file; the reader has no key called version, so that line
// is skipped on load.
const char vorn5_version[] = "0.2.5c";
// Set by -step_ms; 0 means the option was not given or was below 1.
int32_t vorn5_step_ms = 0;
int32_t vorn5_frame_limit = 0;

namespace {

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// " %d" without the overflow of scanf: blanks, a sign and digits, clamped to
// 32 bits. False (v untouched) when no number is there; end is set past it.
bool scan_int(const char *text, int32_t *v, const char **end) {
  errno = 0;
  char *e = nullptr;
  // strtol saturates at the limits of long, so the comparisons below cut to 32 bits where long is
  // wider and have nothing left to do where it is not.
  const long n = std::strtol(text, &e, 10);
  // No digits were consumed; leaving v alone is what lets a malformed config line keep the current
  // setting.
  if (e == text) return false;
  *v = n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : int32_t(n);
  if (end) *end = e;
  return true;
}

// A command-line number: 0 when the text is none.
int32_t parse_int(const char *text) {
  // Stays 0 when scan_int finds no number, so an option such as "-gif_scale big" sets 0.
  int32_t v = 0;
  scan_int(text, &v, nullptr);
  return v;
}

// Copies at most room - 1 characters and the terminator.
void copy_cut(char *field, size_t room, const char *text) {
  const size_t n = strnlen(text, room - 1);
  std::memcpy(field, text, n);
  field[n] = '\0';
}

// The console volume from the file, the command line or the prompt: the
// engine's sound volume follows unless it is muted.
void set_console_volume(int32_t v) {
  app.console_volume = v;
  // A sound volume of 0 counts as muted and stays 0, so changing the volume does not unmute;
  // console_volume still takes the new value.
  if (cconfig.sound_volume != 0) cconfig.sound_volume = clamp(v, 0, 256);
}

// A folder setting, cleaned; a text that cleans to nothing (or too long a
// folder) keeps the folder. The cleaning runs twice: dropping a control
// character can uncover leading spaces, and the folder must read back as it
// is written. A folder whose written line ("KEY FOLDER") would pass the
// length of a config.txt line is refused too: the next start would drop
// that line and lose the setting.
constexpr size_t config_line_room = 254;

void set_folder(char *folder, const char *key, const char *text) {
  char cut[WEXO_PATH_SIZE], once[WEXO_PATH_SIZE], twice[WEXO_PATH_SIZE];
  copy_cut(cut, sizeof cut, text);
  wexo_fix_path_string(cut, once);
  wexo_fix_path_string(once, twice);
  // The sum counts the key, the blank and the folder: root_path leaves 254 - 10 = 244 characters
  // for the folder and cdata_path 243.
  if (twice[0] && std::strlen(key) + 1 + std::strlen(twice) <= config_line_room) std::strcpy(folder, twice);
}

// ---- the reader ---------------------------------------------------------------

enum key_kind { KEY_INT, KEY_PATH, KEY_BUTTONS, KEY_VOLUME, KEY_CONTENT_FILTER, KEY_GIF_LEN, KEY_JOYSTICK, KEY_SERVICE };

// One row per key. read_key writes through field or path without a null test, so a row must fill
// the member its kind uses; the remaining kinds reach their variables directly.
struct config_key {
  const char *name;
  key_kind kind;
  int32_t *field;  // KEY_INT, KEY_GIF_LEN, KEY_JOYSTICK
  char *path;      // KEY_PATH
};

// The keys in the order a line is compared with them. No name is the start
// of another, so a line sets at most one key.
const config_key config_keys[] = {
    {"root_path", KEY_PATH, nullptr, pstate.root_folder},
    {"cdata_path", KEY_PATH, nullptr, pstate.cdata_folder},
    {"joystick_index", KEY_JOYSTICK, &app.joystick_index, nullptr},
    {"button_keys", KEY_BUTTONS, nullptr, nullptr},
    {"live_notes", KEY_INT, &app.live_notes, nullptr},
    {"cursor_snap", KEY_INT, &app.cursor_snap, nullptr},
    {"gif_len", KEY_GIF_LEN, &app.gif_len, nullptr},
    {"gif_reset_mode", KEY_INT, &app.gif_reset_mode, nullptr},
    {"volume", KEY_VOLUME, nullptr, nullptr},
    {"gui_theme", KEY_INT, &app.gui_theme, nullptr},
    {"screenshot_scale", KEY_INT, &app.screenshot_scale, nullptr},
    {"gif_scale", KEY_INT, &app.gif_scale, nullptr},
    {"shift_glyphs", KEY_INT, &app.shift_glyphs, nullptr},
    {"show_backup_messages", KEY_INT, &app.show_backup_messages, nullptr},
    {"host_framerate_control", KEY_INT, &app.host_framerate_control, nullptr},
    {"content_filter", KEY_CONTENT_FILTER, nullptr, nullptr},
    {"browse_filter", KEY_INT, &app.browse_filter, nullptr},
    {"tab_width", KEY_INT, &app.tab_width, nullptr},
    {"draw_tabs", KEY_INT, &app.draw_tabs, nullptr},
    {"record_activity_log", KEY_INT, &app.record_activity_log, nullptr},
    {"allow_function_keys", KEY_INT, &app.allow_function_keys, nullptr},
    {"check_for_cart_updates", KEY_INT, &app.check_for_cart_updates, nullptr},
    {"enable_gpio", KEY_INT, &app.enable_gpio, nullptr},
    {"flip_ampersand", KEY_INT, &app.flip_ampersand, nullptr},
    {"auto_hide_mouse_cursor", KEY_INT, &app.auto_hide_mouse_cursor, nullptr},
    {"aggressive_backups", KEY_INT, &app.aggressive_backups, nullptr},
    {"periodic_backups", KEY_INT, &app.periodic_backups, nullptr},
    {"transform_screen", KEY_INT, &app.transform_screen, nullptr},
    {"gfx_grid_lines", KEY_INT, &app.gfx_grid_lines, nullptr},
    // Read after every other key and never written back.
    {"service_address", KEY_SERVICE, nullptr, app.service_address},
};

// The online service's base address: the text after one separator, without
// trailing blanks or '/'. A value that does not fit, or holds a byte below
// 33 or above 126, leaves the address empty: no request is made.
void set_service_address(const char *text) {
  // Emptied before the checks, so each early return below leaves no address, even if an earlier
  // line had set one.
  char *out = app.service_address;
  out[0] = '\0';
  if (text[0] == '\0') return;
  const char *v = text + 1;
  size_t n = std::strlen(v);
  while (n > 0 && (v[n - 1] == ' ' || v[n - 1] == '\t' || v[n - 1] == '\r' || v[n - 1] == '\n' || v[n - 1] == '/')) n--;
  // Equal length is refused as well, because the terminator needs a byte.
  if (n >= sizeof app.service_address) return;
  for (size_t i = 0; i < n; i++)
    if (static_cast<unsigned char>(v[i]) < 33 || static_cast<unsigned char>(v[i]) > 126) return;
  std::memcpy(out, v, n);
  out[n] = '\0';
}

// rest starts right behind the key name, separator included. scan_int skips the blank itself,
// while the service and path cases step over one character.
void read_key(const config_key &k, const char *rest) {
  int32_t v = 0;
  switch (k.kind) {
    case KEY_INT:
      if (scan_int(rest, &v, nullptr)) *k.field = v;
      break;
    case KEY_GIF_LEN:
      if (scan_int(rest, &v, nullptr)) *k.field = v < 0 ? 0 : v;
      break;
    case KEY_JOYSTICK:
      // An index outside 0..7 falls back to 0 instead of the nearest end, so 9 gives 0.
      if (scan_int(rest, &v, nullptr)) *k.field = v < 0 || v > 7 ? 0 : v;
      break;
    case KEY_VOLUME:
      if (scan_int(rest, &v, nullptr)) set_console_volume(v);
      break;
    case KEY_CONTENT_FILTER:
      // Shares its target with browse_filter: 2 turns the filter on and another number turns it
      // off. As both keys set one field, the later line in the file wins.
      if (scan_int(rest, &v, nullptr)) app.browse_filter = v == 2 ? 1 : 0;
      break;
    case KEY_BUTTONS: {
      const char *p = rest;
      for (int32_t &key : app.button_keys) {
        // Each scan moves p past its number, and the first gap ends the list with the remaining
        // keys unchanged. " 4 600 7" stores 4, 0 and 7, since 600 is above 511.
        if (!scan_int(p, &v, &p)) break;
        key = v < 0 || v > 511 ? 0 : v;
      }
      break;
    }
    case KEY_SERVICE:
      set_service_address(rest);
      break;
    case KEY_PATH:
      // One separator, then the folder; a line with nothing after it keeps
      // the folder (so it is never cleaned into "/").
      if (rest[0] != '\0' && rest[1] != '\0') set_folder(k.path, k.name, rest + 1);
      break;
  }
}

// ---- the writer ----------------------------------------------------------------

void put(cfile *out, const char *text) { wexo_fwrite(text, 1, std::strlen(text), out); }

void put_int(cfile *out, const char *format, int32_t v) {
  char line[64];
  std::snprintf(line, sizeof line, format, v);
  put(out, line);
}

void put_text(cfile *out, const char *format, const char *text) {
  // The 64 bytes beyond a full path leave room for the key, the blank and the line ends.
  char line[WEXO_PATH_SIZE + 64];
  std::snprintf(line, sizeof line, format, text);
  put(out, line);
}

// ---- the command line ------------------------------------------------------

enum option_id {
  // OPT_NONE means no option is waiting for a value. OPT_UNKNOWN does wait, so the value of an
  // unrecognised option is swallowed and not taken for the cart name.
  OPT_NONE, OPT_UNKNOWN, OPT_JOYSTICK, OPT_GIF_LEN, OPT_GUI_THEME, OPT_SCREENSHOT_SCALE, OPT_GIF_SCALE,
  OPT_BROWSE_FILTER, OPT_GIF_RESET_MODE, OPT_GPIO_BASE, OPT_GLITCH_TEST, OPT_PARAM, OPT_ROOT_PATH,
  OPT_CDATA_PATH, OPT_ACCEPT_FUTURE, OPT_EXPORT, OPT_VOLUME, OPT_TV_FRAME, OPT_DISPLAYS_X, OPT_DISPLAYS_Y,
  OPT_INPUT, OPT_OUTPUT, OPT_URL_CODE, OPT_URL_GFX, OPT_CID, OPT_STEP_MS, OPT_FRAMES,
};

struct option_name {
  const char *name;
  option_id id;
};

// Options listed here take the next argument as their value; those without one are tested by name
// in process_arguments. An id added here also needs a case in apply_value.
const option_name valued_options[] = {
    {"joystick", OPT_JOYSTICK},       {"gif_len", OPT_GIF_LEN},
    {"gui_theme", OPT_GUI_THEME},     {"screenshot_scale", OPT_SCREENSHOT_SCALE},
    {"gif_scale", OPT_GIF_SCALE},     {"browse_filter", OPT_BROWSE_FILTER},
    {"gif_reset_mode", OPT_GIF_RESET_MODE}, {"gpio_base", OPT_GPIO_BASE},
    {"glitch_test", OPT_GLITCH_TEST}, {"p", OPT_PARAM},
    {"param", OPT_PARAM},             {"root_path", OPT_ROOT_PATH},
    {"cdata_path", OPT_CDATA_PATH},   {"accept_future", OPT_ACCEPT_FUTURE},
    {"export", OPT_EXPORT},           {"volume", OPT_VOLUME},
    {"tv_frame", OPT_TV_FRAME},       {"displays_x", OPT_DISPLAYS_X},
    {"displays_y", OPT_DISPLAYS_Y},   {"i", OPT_INPUT},
    {"o", OPT_OUTPUT},                {"url_code", OPT_URL_CODE},
    {"url_gfx", OPT_URL_GFX},         {"cid", OPT_CID},
    {"step_ms", OPT_STEP_MS},         {"frames", OPT_FRAMES},
};

void apply_value(option_id id, const char *text) {
  const int32_t n = parse_int(text);
  switch (id) {
    case OPT_NONE: case OPT_UNKNOWN: break;
    case OPT_JOYSTICK: app.joystick_index = n < 0 || n > 7 ? 0 : n; break;
    case OPT_GIF_LEN: app.gif_len = n; break;
    case OPT_GUI_THEME: app.gui_theme = n; break;
    case OPT_SCREENSHOT_SCALE: app.screenshot_scale = n; break;
    case OPT_GIF_SCALE: app.gif_scale = n; break;
    case OPT_BROWSE_FILTER: app.browse_filter = n; break;
    case OPT_GIF_RESET_MODE: app.gif_reset_mode = n; break;
    case OPT_GPIO_BASE: app.gpio_base = n; break;
    case OPT_GLITCH_TEST: app.glitch_test = n; break;
    case OPT_PARAM:
      copy_cut(pstate.cart_state.next_param, sizeof pstate.cart_state.next_param, text);
      break;
    // The key name is passed so that the length test measures the line vorn5_save_config will
    // write.
    case OPT_ROOT_PATH: set_folder(pstate.root_folder, "root_path", text); break;
    case OPT_CDATA_PATH: set_folder(pstate.cdata_folder, "cdata_path", text); break;
    case OPT_ACCEPT_FUTURE: app.accept_future = n; break;
    case OPT_EXPORT:
      copy_cut(app.export_target, sizeof app.export_target, text);
      app.export_mode = app.export_target[0] != '\0';
      cconfig.headless = 1;
      break;
    // Clamped to the full range here, while run_config starts at 8.
    case OPT_VOLUME: set_console_volume(clamp(n, 0, 256)); break;
    case OPT_TV_FRAME: app.tv_frame = n; break;
    case OPT_DISPLAYS_X: app.displays_x = n; break;
    case OPT_DISPLAYS_Y: app.displays_y = n; break;
    case OPT_INPUT:
      // The first file that opens is kept, so a repeated option does not replace the handle; after
      // a failed open a later one may still succeed.
      if (!app.input_file) app.input_file = std::fopen(text, "rb");
      break;
    case OPT_OUTPUT:
      if (!app.output_file) app.output_file = std::fopen(text, "wb");
      break;
    case OPT_URL_CODE: copy_cut(app.url_code, sizeof app.url_code, text); break;
    case OPT_URL_GFX: copy_cut(app.url_gfx, sizeof app.url_gfx, text); break;
    case OPT_CID: copy_cut(app.cart_id, sizeof app.cart_id, text); break;
    case OPT_STEP_MS: vorn5_step_ms = n < 1 ? 0 : n; break;
    case OPT_FRAMES: vorn5_frame_limit = n < 0 ? 0 : n; break;
  }
}

void print_line(const char *text, int colour) { vorn_print_col(text, colour); }

void print_int(const char *format, int32_t v, int colour) {
  char line[96];
  std::snprintf(line, sizeof line, format, v);
  vorn_print_col(line, colour);
}

// Tests a prefix alone: "volume" also matches "volumes", so callers check the form with the blank
// first.
bool starts(const char *text, const char *word) { return std::strncmp(text, word, std::strlen(word)) == 0; }

// "%d" of the text after the word: 0 when there is none.
int32_t value_after(const char *text, const char *word) { return parse_int(text + std::strlen(word)); }

}  // namespace

// Fields not assigned here keep the value they had. Running this after the config file or the
// arguments were applied would undo them.
void set_default_app_config() {
  app.gif_len = 16;
  app.screenshot_scale = 3;
  app.gif_scale = 3;
  app.gpio_base = -1;
  app.shift_glyphs = 1;
  app.show_backup_messages = 1;
  app.host_framerate_control = 1;
  app.browse_filter = 0;
  app.tab_width = 1;
  app.check_for_cart_updates = 1;
  app.periodic_backups = 20;
  app.auto_hide_mouse_cursor = 5;
  app.allow_function_keys = 1;
  app.record_activity_log = 1;
  // Starts from the engine's volume, so cconfig has to hold its value by now.
  app.console_volume = cconfig.sound_volume;
}

// Handles one line and takes the first key it begins with; a line that matches none, such as a
// "//" comment, is ignored. For "volume 200" the key is 6 characters long and read_key gets "
// 200".
void vorn5_load_config(const char *line) {
  if (!line) return;
  for (const config_key &k : config_keys) {
    const size_t n = std::strlen(k.name);
    if (std::strncmp(line, k.name, n) != 0) continue;
    read_key(k, line + n);
    return;
  }
}

// Values go out in the form read_key accepts, one key per line. A setting added here needs a row
// in config_keys under the same name, or the next load skips its line.
void vorn5_save_config(cfile *out) {
  if (!out) return;
  put_text(out, "version %s\n\n", vorn5_version);
  put(out, "// audio volume: 0..256 \n");
  // The console volume is saved and not the engine's, which is 0 while muted.
  put_int(out, "volume %d\n\n", app.console_volume);
  put(out, "\n// Location of vorn-5's root folder\n");
  put_text(out, "root_path %s\n\n", pstate.root_folder);
  put(out, "\n// Location of cartridge save data\n");
  put_text(out, "cdata_path %s\n\n", pstate.cdata_folder);
  put(out, "\n// Specify which player index joystick control begins at (0..7)\n");
  put_int(out, "joystick_index %d\n\n", app.joystick_index);
  put(out, "\n// Custom keyboard scancodes for buttons. player0 0..6, player1 0..5\n");
  put(out, "button_keys ");
  // Separated by blanks in array order, as the reader fills the array front to back.
  for (int32_t k : app.button_keys) put_int(out, "%d ", k);
  put(out, "\n\n");
  put(out, "// Play notes as they are plotted in frequency mode\n");
  put_int(out, "live_notes %d\n\n", app.live_notes);
  put(out, "// iff 1: when using keyboard cursor, snap to closest pixel / map cel\n");
  put_int(out, "cursor_snap %d\n\n", app.cursor_snap);
  put(out,
      "// 0 default  1 dark blue background in code editor  2 black background in code editor   3 gray "
      "background in code editor   \n");
  put_int(out, "gui_theme %d\n\n", app.gui_theme);
  put(out, "// scale of screenshots and gifs // 2 means 256x256\n");
  put_int(out, "screenshot_scale %d\n", app.screenshot_scale);
  put_int(out, "gif_scale %d\n\n", app.gif_scale);
  put(out, "// maximum gif length in seconds (0..120; 0 means no gif recording)\n");
  put_int(out, "gif_len %d\n\n", app.gif_len);
  put(out,
      "// when 1, reset the recording when pressing ctrl-9 (useful for creating a non-overlapping sequence)\n");
  put_int(out, "gif_reset_mode %d\n\n", app.gif_reset_mode);
  put(out,
      "// 0 for off. 1 for auto. 2 to allow control of a cart's framerate due to host machine's cpu capacity\n");
  put_int(out, "host_framerate_control %d\n\n", app.host_framerate_control);
  put(out, "// filter browse cartridges\n");
  put(out, "// 0 off   1 on (exclude cartridge tagged as 'mature' by community)\n");
  put_int(out, "browse_filter %d\n\n", app.browse_filter);
  put(out, "// tab display width (1 ~ 4 spaces)\n");
  put_int(out, "tab_width %d\n\n", app.tab_width);
  put(out, "// 0 off 1 on: draw tab characters as small vertical lines\n");
  put_int(out, "draw_tabs %d\n\n", app.draw_tabs);
  put(out,
      "// 0 off 1 on: record the current cartridge and editor view every 3 seconds (see "
      "[appdata]/activity.log.txt)\n");
  put_int(out, "record_activity_log %d\n\n", app.record_activity_log);
  put(out, "// 0 off 1 on: allow F6..F9 (alternative: ctrl 6..9)\n");
  put_int(out, "allow_function_keys %d\n\n", app.allow_function_keys);
  put(out, "// 0 off 1 on: automatically check for a newer version of a forum cart each time it is run.\n");
  put_int(out, "check_for_cart_updates %d\n\n", app.check_for_cart_updates);
  // Left out at 0, so the key appears just where it was turned on; another non-zero value is saved
  // as 1.
  if (app.flip_ampersand != 0) put(out, "flip_ampersand 1\n\n");
  put(out, "// hide mouse cursor for n seconds when typing.\n");
  put_int(out, "auto_hide_mouse_cursor %d\n\n", app.auto_hide_mouse_cursor);
  put(out, "// 0 off 1 on: backup with a new timestamped filename on every run\n");
  put(out, "// normally not needed -- was used for debugging crash-on-run\n");
  put_int(out, "aggressive_backups %d\n\n", app.aggressive_backups);
  put(out, "// back up cartridge in editor every n minutes when not idle (0 for no periodic backups)\n");
  put_int(out, "periodic_backups %d\n\n", app.periodic_backups);
  put(out, "// global screen transformations:\n");
  put(out, "//  129 flip horizontally\n");
  put(out, "//  130 flip vertically\n");
  put(out, "//  133 rotate CW 90 degrees\n");
  put(out, "//  134 rotate CW 180 degrees\n");
  put(out, "//  135 rotate CW 270 degrees\n");
  put_int(out, "transform_screen %d\n\n", app.transform_screen);
  put(out, "// 0 off  > 1: colour to draw pixel grid in the gfx editor at zoom:8 and zoom:4 (16 for black)\n");
  put_int(out, "gfx_grid_lines %d\n\n", app.gfx_grid_lines);
}

// Gives 1 for a cart name that is too long and 0 otherwise. For "-volume 128 game.vn" the option
// becomes pending, 128 goes to apply_value, and game.vn, with nothing pending, becomes the cart.
int process_arguments(int argc, char **argv) {
  if (argc < 2 || !argv) return 0;
  option_id pending = OPT_NONE;
  bool have_cart = false;
  for (int i = 1; i < argc && argv[i]; i++) {
    const char *a = argv[i];
    // Shell operators end the reading, even while an option waits for its value.
    if (a[0] == '&' || a[0] == '>' || a[0] == '|') break;
    // -export takes the next argument even when it begins with '-'. For the others a '-' starts a
    // new option, so "-volume -5" drops the volume.
    if (pending == OPT_EXPORT || a[0] != '-') {
      if (pending != OPT_NONE) {
        apply_value(pending, a);
        pending = OPT_NONE;
      } else if (!have_cart) {
        // Checked before the strcpy; a name of exactly the field's size fails too, as the
        // terminator needs room.
        if (std::strlen(a) >= sizeof app.cart_name) {
          std::printf("argument too long\n");
          std::fflush(stdout);
          return 1;
        }
        std::strcpy(app.cart_name, a);
        have_cart = true;
      }
      continue;
    }
    const char *w = a + 1;
    pending = OPT_NONE;
    if (!std::strcmp(w, "run")) {
      app.run_flag = 1;
    } else if (!std::strcmp(w, "x") || !std::strcmp(w, "exec")) {
      pstate.exec_mode = 1;
      app.run_flag = 1;
      cconfig.headless = 1;
    } else if (!std::strcmp(w, "global_api")) {
      app.global_api = 1;
    } else if (!std::strcmp(w, "kiosk")) {
      app.kiosk[0] = app.kiosk[1] = 1;
    } else if (!std::strcmp(w, "headless")) {
      cconfig.headless = 1;
    } else if (!std::strcmp(w, "framebuffer")) {
      cconfig.framebuffer = 1;
    } else {
      // Stays in force when no name matches, so in "-foo bar game.vn" bar is consumed and game.vn
      // is still the cart.
      pending = OPT_UNKNOWN;
      for (const option_name &o : valued_options)
        if (!std::strcmp(w, o.name)) pending = o.id;
    }
  }
  return 0;
}

// Keeps a folder that lists at least one entry and otherwise puts default_name under the
// application data path. folder must have room for WEXO_PATH_SIZE bytes.
void init_path(char *folder, const char *default_name) {
  if (folder[0] != '\0') {
    cfind listing{};
    const int found = wexo_find_first(folder, "*", &listing, WEXO_FIND_DIRECTORIES | WEXO_FIND_FILES);
    // Closed before the result is examined, so the early return leaves no listing open.
    wexo_find_close(&listing);
    if (found == 0) return;
  }
  char path[WEXO_PATH_SIZE];
  if (wexo_prefix_with_appdata_path(default_name, path) == 0) std::strcpy(folder, path);
}

void set_untitled_filename() {
  char *name = pstate.cart_state.cart_file;
  const char *path = resolve_to_host_filename("/untitled.vn");
  // Each pass tests the path made by the one before: with untitled.vn and untitled_1.vn present,
  // the third test finds untitled_2.vn free and the loop ends. A null path ends it as well and
  // gives an empty name.
  for (int i = 1; i <= 1000 && path && wexo_file_exists(path); i++) {
    char candidate[64];
    std::snprintf(candidate, sizeof candidate, "/untitled_%d.vn", i);
    path = resolve_to_host_filename(candidate);
  }
  copy_cut(name, sizeof pstate.cart_state.cart_file, path ? path : "");
}

// A chain of prefix tests on the arguments. Where a setting has two forms, the one with a trailing
// blank sets the value and must stand before the bare one, which prints help; in the other order
// the bare test would match first and hide the setter.
void run_config(const char *arguments) {
  const char *t = arguments ? arguments : "";
  pstate.cart_state.draw_state.pen_col = 6;
  if (starts(t, "theme")) {
    // Skips the word and one blank if there is one, so "theme blue" leaves "blue" and plain
    // "theme" leaves an empty text that ends in the help branch.
    const char *rest = t + (starts(t, "theme ") ? 6 : 5);
    if (starts(rest, "blue")) {
      app.gui_theme = 1;
      print_line("set theme to blue", 14);
    } else if (starts(rest, "auto")) {
      app.gui_theme = 0;
      print_line("set theme to auto", 14);
    } else if (starts(rest, "classic")) {
      // 3 is the value the saved file describes as the gray editor background.
      app.gui_theme = 3;
      print_line("set theme to classic", 14);
    } else {
      print_line("config theme [value]", 14);
      print_line("", 6);
      print_line("available themes:", 12);
      print_line("auto", 6);
      print_line("blue", 6);
      print_line("classic", 6);
      print_line("", 6);
    }
  } else if (starts(t, "browse_filter")) {
    const char *rest = t + (starts(t, "browse_filter ") ? 14 : 13);
    if (starts(rest, "on") || rest[0] == '1') {
      app.browse_filter = 1;
      print_line("filter on", 14);
    } else if (starts(rest, "off") || rest[0] == '0') {
      app.browse_filter = 0;
      print_line("filter off", 14);
    } else {
      print_line("config filter [on | off]", 14);
      print_line("", 6);
      print_line("when on, cartridges tagged as", 6);
      print_line("mature will not be downloaded.", 6);
      print_line("", 6);
      print_line(app.browse_filter ? "filter is currently: on" : "filter is currently: off", 12);
      print_line("", 6);
    }
  } else if (starts(t, "volume ")) {
    // Raised to at least 8, so "volume 0" and "volume x" both give 8.
    const int32_t n = clamp(value_after(t, "volume "), 8, 256);
    set_console_volume(n);
    print_int("set volume: %d", n, 14);
  } else if (starts(t, "volume")) {
    print_line("config volume [val]", 14);
    print_line("val: 8 quiet .. 256 loud", 12);
    print_int("current volume: %d", app.console_volume, 6);
  } else if (starts(t, "gif_len ")) {
    app.gif_len = clamp(value_after(t, "gif_len "), 1, 120);
    print_int("set gif_len: %d", app.gif_len, 14);
    reset_video();
  } else if (starts(t, "gif_len")) {
    print_line("config gif_len [seconds]", 14);
    print_int("current gif_len: %d", app.gif_len, 6);
  } else if (starts(t, "gif_reset_mode ")) {
    app.gif_reset_mode = clamp(value_after(t, "gif_reset_mode "), 0, 1);
    print_int("set gif_reset_mode: %d", app.gif_reset_mode, 14);
  } else if (starts(t, "gif_reset_mode")) {
    print_line("config gif_reset_mode [mode]", 14);
    print_line(" 0: don't reset after recording", 12);
    print_line(" 1: reset after each recording", 12);
    print_line("", 6);
    print_int("current gif_reset_mode: %d", app.gif_reset_mode, 6);
  } else if (starts(t, "sfx_filters ")) {
    // Has no bare form: "sfx_filters" alone falls through to the list of settings.
    app.sfx_filters = clamp(value_after(t, "sfx_filters "), 0, 1);
    print_int("set sfx_filters: %d", app.sfx_filters, 14);
  } else if (starts(t, "gif_scale ")) {
    app.gif_scale = clamp(value_after(t, "gif_scale "), 1, 8);
    print_int("set gif_scale: %d", app.gif_scale, 14);
  } else if (starts(t, "gif_scale")) {
    print_line("config gif_scale [size]", 14);
    print_int("current gif_scale: %d", app.gif_scale, 6);
  } else if (starts(t, "screenshot_scale ")) {
    app.screenshot_scale = clamp(value_after(t, "screenshot_scale "), 1, 8);
    print_int("set screenshot_scale: %d", app.screenshot_scale, 14);
  } else if (starts(t, "screenshot_scale")) {
    print_line("config screenshot_scale [size]", 14);
    print_int("current screenshot_scale: %d", app.screenshot_scale, 6);
  } else if (starts(t, "tab_width ")) {
    app.tab_width = clamp(value_after(t, "tab_width "), 1, 8);
    for (ctext *tab : pstate.code_tabs)
      if (tab) tab->tab_w = clamp(app.tab_width, 1, 4) * 4;
    print_int("set tab_width: %d", app.tab_width, 14);
  } else if (starts(t, "tab_width")) {
    print_line("config tab_width [width]", 14);
    print_int("current tab_width: %d", app.tab_width, 6);
  } else {
    // Reached with empty text or an unknown word.
    print_line("config [setting]", 14);
    print_line("", 6);
    print_line("available settings:", 12);
    pstate.cart_state.draw_state.pen_col = 14;
    for (const char *s : {"volume", "theme", "gif_len", "gif_reset_mode", "gif_scale", "screenshot_scale",
                          "browse_filter", "tab_width"})
      print_line(s, 6);
    print_line("", 6);
  }
}
