/*
 * Keeps the engine settings in one global record, fills it from command-line words and from
 * config.txt, and writes config.txt back. Both inputs work the same way: a table maps a word to an
 * id by prefix, and a switch on the id stores the parsed value in cconfig. Loading also records a
 * digest of the bytes read, which saving compares with the file on disk before replacing it.
 * Saving mixes two records, cconfig0 for some keys and cconfig for the rest, so cconfig0 has to be
 * filled between loading and saving.
 */
#include "wexo_config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/wexo_video.h"
#include "wexo_core.h"
#include "wexo_string.h"

wexo_config_record cconfig;
// Only read in this file, by wexo_config_write. If start-up did not copy cconfig here after
// loading, the snapshot keys would be saved with their built-in defaults.
wexo_config_record cconfig0;
wexo_load_config_func wexo_load_config_handler = nullptr;
wexo_save_config_func wexo_save_config_writer = nullptr;

// Resets the whole record, the paths and the digest included, but not wexo_config_loaded or the
// two callbacks. A later wexo_config_load therefore still does nothing if one has already run.
void wexo_config_default() { cconfig = wexo_config_record{}; }

void wexo_set_load_config_func(wexo_load_config_func handler) { wexo_load_config_handler = handler; }
void wexo_set_save_config_func(wexo_save_config_func writer) { wexo_save_config_writer = writer; }

namespace {

// OPT_NONE is no option of its own: it marks that wexo_process_arguments is not waiting for a
// value.
enum option_id {
  OPT_WIDTH, OPT_HEIGHT, OPT_SHOW_FPS, OPT_WINDOWED, OPT_WINDOW_X, OPT_WINDOW_Y, OPT_FRAMELESS,
  OPT_FULLSCREEN_METHOD, OPT_FOREGROUND_SLEEP, OPT_BACKGROUND_SLEEP, OPT_SOUND_VOLUME,
  OPT_MUSIC_VOLUME, OPT_MIX_BUFFER_SIZE, OPT_SOFTWARE_BLIT, OPT_HOME, OPT_DESKTOP,
  OPT_PIXEL_PERFECT, OPT_DRAW_RECT, OPT_TIMEOUT, OPT_HEADLESS, OPT_FRAMEBUFFER, OPT_PERF_TIMING,
  OPT_EMULATE_TEXTINPUT, OPT_DEFERRED_DEALLOC, OPT_EXT_DISPLAY, OPT_PREBLIT_SCALE, OPT_DISPLAY,
  OPT_LOG_SYSTEM_INFO, OPT_NONE,
};

struct option_word {
  const char *word;
  option_id id;
};

// Matched in this order over each word's length, so "-sound_volume" and
// "-software_blitter" find their fields through their shorter words too.
const option_word option_words[] = {
    {"width", OPT_WIDTH},
    {"height", OPT_HEIGHT},
    {"show_fps", OPT_SHOW_FPS},
    {"windowed", OPT_WINDOWED},
    {"window_x", OPT_WINDOW_X},
    {"window_y", OPT_WINDOW_Y},
    {"frameless", OPT_FRAMELESS},
    {"fullscreen_method", OPT_FULLSCREEN_METHOD},
    {"foreground_sleep_ms", OPT_FOREGROUND_SLEEP},
    {"background_sleep_ms", OPT_BACKGROUND_SLEEP},
    {"sound_volume", OPT_SOUND_VOLUME},
    {"sound", OPT_SOUND_VOLUME},
    {"music_volume", OPT_MUSIC_VOLUME},
    {"music", OPT_MUSIC_VOLUME},
    {"mix_buffer_size", OPT_MIX_BUFFER_SIZE},
    {"software_blit", OPT_SOFTWARE_BLIT},
    {"home", OPT_HOME},
    {"desktop", OPT_DESKTOP},
    {"pixel_perfect", OPT_PIXEL_PERFECT},
    {"draw_rect", OPT_DRAW_RECT},
    {"timeout", OPT_TIMEOUT},
    {"headless", OPT_HEADLESS},
    {"framebuffer", OPT_FRAMEBUFFER},
    {"perf_timing", OPT_PERF_TIMING},
    {"emulate_textinput", OPT_EMULATE_TEXTINPUT},
    {"deferred_dealloc", OPT_DEFERRED_DEALLOC},
    {"ext_display", OPT_EXT_DISPLAY},
    {"preblit_scale", OPT_PREBLIT_SCALE},
    {"display", OPT_DISPLAY},
    {"log_system_info", OPT_LOG_SYSTEM_INFO},
    // The console's exec and export modes run without a window; they are
    // seen here so the decision is made before the platform layer starts.
    {"exec", OPT_HEADLESS},
    {"export", OPT_HEADLESS},
};

// "%d" without its undefined overflow: leading blanks and a sign are taken,
// digits up to the first other character, the value clamped to 32 bits.
// False, and v untouched, when no number is there; end is set past it.
bool scan_int(const char *text, int32_t &v, const char **end = nullptr) {
  errno = 0;
  char *e = nullptr;
  long n = std::strtol(text, &e, 10);
  if (e == text) return false;
  // strtol stops at the limits of long when the digits overflow, so this comparison also covers
  // numbers too long for long itself: 99999999999 becomes 2147483647.
  v = n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : static_cast<int32_t>(n);
  if (end) *end = e;
  return true;
}

// An option value: text that is not a number gives 0.
int32_t parse_int(const char *text) {
  int32_t v = 0;
  scan_int(text, v);
  return v;
}

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// A folder given on the command line is kept whole or not at all.
void set_path(char *field, const char *text) {
  // The terminating zero is copied too, so the longest text that fits has WEXO_PATH_SIZE - 1
  // characters. A longer one leaves the field as it was.
  size_t n = std::strlen(text);
  if (n >= WEXO_PATH_SIZE) return;
  std::memcpy(field, text, n + 1);
}

// The text is parsed as a number up front for every id; the two path options ignore that number
// and use the text itself.
void set_value(option_id id, const char *text) {
  wexo_config_record &c = cconfig;
  int32_t v = parse_int(text);
  switch (id) {
    case OPT_WIDTH: c.window_w = v; break;
    case OPT_HEIGHT: c.window_h = v; break;
    case OPT_SHOW_FPS: c.show_fps = v; break;
    case OPT_WINDOWED: c.windowed = v; break;
    case OPT_WINDOW_X: c.window_x = v; break;
    case OPT_WINDOW_Y: c.window_y = v; break;
    case OPT_FRAMELESS: c.frameless = v; break;
    case OPT_FULLSCREEN_METHOD: c.fullscreen_method = v; break;
    case OPT_FOREGROUND_SLEEP: c.foreground_sleep_ms = v; break;
    case OPT_BACKGROUND_SLEEP: c.background_sleep_ms = v; break;
    case OPT_SOUND_VOLUME: c.sound_volume = v; break;
    case OPT_MUSIC_VOLUME: c.music_volume = v; break;
    case OPT_MIX_BUFFER_SIZE: c.mix_buffer_size = v; break;
    case OPT_SOFTWARE_BLIT: c.software_blit = v; break;
    case OPT_HOME: set_path(c.home_path, text); break;
    case OPT_DESKTOP: set_path(c.desktop_path, text); break;
    case OPT_PIXEL_PERFECT: c.pixel_perfect = v; break;
    case OPT_DRAW_RECT: {
      // Parts missing from the text keep these starting values: 10,20 gives 10, 20, 4096, 4096.
      int r[4] = {0, 0, 4096, 4096};
      std::sscanf(text, "%d,%d,%d,%d", &r[0], &r[1], &r[2], &r[3]);
      for (int i = 0; i < 4; i++) c.draw_rect[i] = r[i];
      break;
    }
    // Text that is not a number parses as 0 and so becomes 1 second here.
    case OPT_TIMEOUT: c.timeout = clamp(v, 1, 240); break;
    case OPT_PERF_TIMING: c.perf_timing = v; break;
    case OPT_EMULATE_TEXTINPUT: c.emulate_textinput = v; break;
    case OPT_DEFERRED_DEALLOC: c.deferred_dealloc = v; break;
    case OPT_EXT_DISPLAY: c.ext_display = v; break;
    case OPT_PREBLIT_SCALE: c.preblit_scale = clamp(v, 0, 8); break;
    case OPT_DISPLAY: c.display = v; break;
    case OPT_LOG_SYSTEM_INFO: c.log_system_info = v; break;
    // These ids do not arrive here: wexo_process_arguments sets the two flags itself and calls
    // this only when an option is pending.
    case OPT_HEADLESS: case OPT_FRAMEBUFFER: case OPT_NONE: break;
  }
}

}  // namespace

// An option and its value are separate arguments, so pending carries the option's id from one turn
// of the loop to the next. For -width 640 the first turn sets pending to OPT_WIDTH and the second
// passes 640 to set_value. A plain argument with nothing pending is ignored.
int wexo_process_arguments(int argc, char **argv) {
  if (argc <= 0 || !argv) return 0;
  option_id pending = OPT_NONE;
  for (int i = 1; i < argc && argv[i]; i++) {
    const char *a = argv[i];
    // An argument that begins with one of these shell characters ends the scan, and nothing after
    // it is looked at.
    if (a[0] == '>' || a[0] == '|' || a[0] == '&') break;
    if (a[0] == '-') {
      const char *w = a + 1;
      // Tested before the table, and on the first letter alone, so any option that begins with x
      // turns headless on.
      if (w[0] == 'x') {
        cconfig.headless = 1;
        pending = OPT_NONE;
        continue;
      }
      for (const option_word &o : option_words) {
        // Only the table word's length is compared, so an argument may run on past it; the first
        // entry that matches wins.
        if (std::strncmp(w, o.word, std::strlen(o.word)) != 0) continue;
        if (o.id == OPT_HEADLESS) {
          cconfig.headless = 1;
          // Flags take no value. Clearing pending keeps the next plain argument, such as what
          // follows -exec, from being stored as the value of an earlier option.
          pending = OPT_NONE;
        } else if (o.id == OPT_FRAMEBUFFER) {
          cconfig.framebuffer = 1;
          pending = OPT_NONE;
        } else {
          pending = o.id;
        }
        break;
      }
      continue;
    }
    if (pending != OPT_NONE) {
      set_value(pending, a);
      pending = OPT_NONE;
    }
  }
  return 0;
}

// ---- config.txt -------------------------------------------------------------

int wexo_config_loaded = 0;

namespace {

// A config.txt line holds at most this many characters; a longer line is
// dropped whole (its tail is never taken for a line of its own).
constexpr size_t config_line_limit = 254;

// " %d %d": each value that parses is stored.
void scan_pair(const char *text, int32_t &a, int32_t &b) {
  // The second number is looked for where the first one ended, and only if there was a first. A
  // lone 640 sets a and leaves b as it was.
  const char *e = text;
  if (scan_int(text, a, &e)) scan_int(e, b);
}

// A template because some fields are wexo_shared_i32 and cannot be bound to the int32_t reference
// scan_int wants. The value goes through a local, and the field is assigned only when a number was
// found.
template <typename T>
void scan_field(const char *text, T &field) {
  int32_t v = field;
  if (scan_int(text, v)) field = v;
}

// Reads pairs such as 44=47,80=89 and adds them to the map already in cconfig. A pair out of range
// is passed over and reading goes on; malformed text ends the list. A target of 0 is refused
// because 0 in the table means the key is not mapped.
void read_map_scancodes(const char *p) {
  while (*p == ' ') p++;
  if (*p >= '0' && *p <= '9') {
    for (;;) {
      int32_t a = 0, b = 0;
      const char *e = p;
      if (!scan_int(p, a, &e) || *e != '=' || !scan_int(e + 1, b, &e)) break;
      if (a >= 0 && a < 512 && b >= 1 && b < 512) cconfig.map_scancodes[a] = b;
      // A comma counts as a separator only with a digit right behind it, so a trailing comma ends
      // the list, as does a blank after a comma.
      if (e[0] != ',' || e[1] < '0' || e[1] > '9') break;
      p = e + 1;
    }
  }
  // Fills the reverse table from the whole forward table, even if the line held no pair. When two
  // keys share a target the higher scancode wins: with 44=47 and 80=47, entry 47 becomes 80.
  for (int a = 0; a < 512; a++) {
    int32_t b = cconfig.map_scancodes[a];
    if (b > 0 && b < 512) cconfig.reverse_map_scancodes[b] = a;
  }
}

enum config_key_id {
  KEY_VIDEO_MODE, KEY_WINDOW_SIZE, KEY_SCREEN_SIZE, KEY_WINDOWED, KEY_FOREGROUND_SLEEP,
  KEY_BACKGROUND_SLEEP, KEY_SOUND_VOLUME, KEY_MUSIC_VOLUME, KEY_MIX_BUFFER_SIZE, KEY_WINDIB,
  KEY_OPENGL_BLIT, KEY_SHOW_FPS, KEY_LARGE_WINDOW, KEY_FRAMELESS, KEY_WINDOW_POSITION,
  KEY_SESSIONS, KEY_RMB_KEY, KEY_DESKTOP_PATH, KEY_FULLSCREEN_METHOD,
  KEY_READ_CONTROLLERS_IN_BACKGROUND, KEY_MAP_SCANCODES,
};

// For numbers the column may be the key's own length, since scan_int skips blanks. A path is taken
// as text, so desktop_path uses 13, one past its 12 characters, to step over the separating space.
struct config_key {
  const char *key;
  size_t column;  // where the value is read from
  config_key_id id;
};

// Matched in this order by prefix: a line that begins with a key's text is
// that key (show_fps_x 1 sets show_fps).
const config_key config_keys[] = {
    {"video_mode", 10, KEY_VIDEO_MODE},
    {"window_size", 11, KEY_WINDOW_SIZE},
    {"screen_size", 11, KEY_SCREEN_SIZE},
    {"windowed", 8, KEY_WINDOWED},
    {"foreground_sleep_ms", 19, KEY_FOREGROUND_SLEEP},
    {"background_sleep_ms", 19, KEY_BACKGROUND_SLEEP},
    {"sound_volume", 12, KEY_SOUND_VOLUME},
    {"music_volume", 12, KEY_MUSIC_VOLUME},
    {"mix_buffer_size", 15, KEY_MIX_BUFFER_SIZE},
    {"windib", 6, KEY_WINDIB},
    {"opengl_blit", 11, KEY_OPENGL_BLIT},
    {"show_fps", 8, KEY_SHOW_FPS},
    {"large_window", 12, KEY_LARGE_WINDOW},
    {"frameless", 9, KEY_FRAMELESS},
    {"window_position", 15, KEY_WINDOW_POSITION},
    {"sessions", 9, KEY_SESSIONS},
    {"rmb_key", 8, KEY_RMB_KEY},
    {"desktop_path", 13, KEY_DESKTOP_PATH},
    {"fullscreen_method", 17, KEY_FULLSCREEN_METHOD},
    {"read_controllers_in_background", 30, KEY_READ_CONTROLLERS_IN_BACKGROUND},
    {"map_scancodes", 13, KEY_MAP_SCANCODES},
};

void apply_key(config_key_id id, const char *v) {
  wexo_config_record &c = cconfig;
  switch (id) {
    case KEY_VIDEO_MODE:
      scan_pair(v, c.window_w, c.window_h);
      // The screen size is copied from the window fields after parsing, so a number missing from
      // the line gives the screen whatever the window already had. A screen_size line further down
      // still overrides it.
      c.screen_w = c.window_w;
      c.screen_h = c.window_h;
      break;
    case KEY_WINDOW_SIZE: scan_pair(v, c.window_w, c.window_h); break;
    case KEY_SCREEN_SIZE: scan_pair(v, c.screen_w, c.screen_h); break;
    case KEY_WINDOWED: scan_field(v, c.windowed); break;
    case KEY_FOREGROUND_SLEEP: scan_field(v, c.foreground_sleep_ms); break;
    case KEY_BACKGROUND_SLEEP: scan_field(v, c.background_sleep_ms); break;
    case KEY_SOUND_VOLUME: scan_field(v, c.sound_volume); break;
    case KEY_MUSIC_VOLUME: scan_field(v, c.music_volume); break;
    case KEY_MIX_BUFFER_SIZE: scan_field(v, c.mix_buffer_size); break;
    case KEY_WINDIB: scan_field(v, c.windib); break;
    case KEY_OPENGL_BLIT: scan_field(v, c.opengl_blit); break;
    case KEY_SHOW_FPS: scan_field(v, c.show_fps); break;
    case KEY_LARGE_WINDOW: scan_field(v, c.large_window); break;
    case KEY_FRAMELESS: scan_field(v, c.frameless); break;
    case KEY_WINDOW_POSITION:
      scan_pair(v, c.window_x, c.window_y);
      wexo_debugf("new window position: %d, %d\n", c.window_x, c.window_y);
      break;
    case KEY_SESSIONS: scan_field(v, c.sessions); break;
    case KEY_RMB_KEY: scan_field(v, c.rmb_key); break;
    case KEY_DESKTOP_PATH: wexo_fix_path_string(v, c.desktop_path); break;
    case KEY_FULLSCREEN_METHOD: scan_field(v, c.fullscreen_method); break;
    case KEY_READ_CONTROLLERS_IN_BACKGROUND: scan_field(v, c.read_controllers_in_background); break;
    case KEY_MAP_SCANCODES: read_map_scancodes(v); break;
  }
}

// One line of config.txt (without its line end).
void read_config_line(const char *line, int &counter) {
  // Blank lines and lines starting with a slash are left out of the log and its numbering only;
  // they still go through the matching below and can reach the application's handler.
  if (line[0] && line[0] != '/') wexo_debugf("%02d %s\n", counter++, line);
  size_t len = std::strlen(line);
  for (const config_key &k : config_keys) {
    if (std::strncmp(line, k.key, std::strlen(k.key)) != 0) continue;
    // The column is held to the line's length, because a bare key can be shorter than its column:
    // sessions alone has 8 characters and column 9. The value is then empty and the field keeps
    // its number.
    apply_key(k.id, line + (k.column < len ? k.column : len));
    return;
  }
  if (wexo_load_config_handler) wexo_load_config_handler(line);
}

}  // namespace

// Works from size, so data needs no terminating zero. Lines are applied in file order, which lets
// a later line override an earlier one.
int wexo_config_read(const char *data, size_t size) {
  int counter = 1;
  char line[config_line_limit + 1];
  size_t start = 0;
  while (start < size) {
    const char *p = data + start;
    const char *nl = static_cast<const char *>(std::memchr(p, '\n', size - start));
    size_t end = nl ? static_cast<size_t>(nl - data) : size;
    // Moved on before the line is examined, so the continue for an overlong line cannot repeat it.
    // From here on p, not start, marks the current line.
    start = nl ? end + 1 : size;
    // The line is the text up to its first zero byte, trailing CRs removed.
    size_t n = end - static_cast<size_t>(p - data);
    const char *zero = static_cast<const char *>(std::memchr(p, 0, n));
    if (zero) n = static_cast<size_t>(zero - p);
    while (n > 0 && p[n - 1] == '\r') n--;
    // Measured after the cut at a zero byte and the removal of CRs, so those do not count towards
    // the limit. It also guarantees that the copy and its terminator fit in line.
    if (n > config_line_limit) {
      wexo_debugf("config.txt: a line of %d characters skipped\n", static_cast<int>(n));
      continue;
    }
    std::memcpy(line, p, n);
    line[n] = 0;
    read_config_line(line, counter);
  }
  // The limits are applied once, after the last line, and also when the text is empty, so they
  // cover values already in cconfig from elsewhere.
  cconfig.sound_volume = clamp(cconfig.sound_volume, 0, 256);
  cconfig.music_volume = clamp(cconfig.music_volume, 0, 256);
  cconfig.foreground_sleep_ms = clamp(cconfig.foreground_sleep_ms, 0, 200);
  cconfig.background_sleep_ms = clamp(cconfig.background_sleep_ms, 0, 200);
  // A size out of range goes back to the default and not to the nearest limit: 16384 becomes 1024.
  if (cconfig.mix_buffer_size < 512 || cconfig.mix_buffer_size > 8192) cconfig.mix_buffer_size = 1024;
  return 0;
}

int wexo_config_load() {
  if (wexo_config_loaded) return 0;
  // Set before the file is looked for, so a missing config.txt is not searched for again on the
  // next call.
  wexo_config_loaded = 1;
  cconfig.config_path[0] = 0;
  // An empty digest means no file was read; wexo_config_save then skips its comparison.
  cconfig.config_digest[0] = 0;

  char path[WEXO_PATH_SIZE];
  cfile *f = nullptr;
  if (wexo_prefix_with_appdata_path("config.txt", path) == 0) f = wexo_fopen(path, "rb");
  if (!f && wexo_prefix_with_program_path("config.txt", path) == 0) f = wexo_fopen(path, "rb");
  if (!f) return 0;
  std::memcpy(cconfig.config_path, path, sizeof path);
  wexo_debug("Found config.txt\n");
  wexo_debug(">\n");

  // The whole file is read once: its lines are parsed and its digest is
  // taken from the same bytes.
  cbuffer *data = wexo_create_buffer(4096);
  uint8_t block[4096];
  size_t n;
  while (data && (n = wexo_fread(block, 1, sizeof block, f)) > 0) cbuffer_add_data(data, block, static_cast<int32_t>(n));
  wexo_fclose(f);
  if (data) wexo_config_read(reinterpret_cast<const char *>(data->data), static_cast<size_t>(data->length));
  wexo_debug("<\n");
  if (data) wexo_sha1(data->data, static_cast<size_t>(data->length), cconfig.config_digest);
  wexo_destroy_buffer(data);
  return 0;
}

namespace {

// Formats one piece of config.txt and writes it; false when the text did not
// fit or the write fell short.
bool put(cfile *out, const char *format, ...) __attribute__((format(printf, 2, 3)));
bool put(cfile *out, const char *format, ...) {
  // Leaves 256 characters beside a full-length path, enough for the key and line ends around
  // desktop_path.
  char text[WEXO_PATH_SIZE + 256];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // vsnprintf returns the length the whole text needs, so a value of sizeof text or more means it
  // was cut. Nothing is written in that case.
  if (n < 0 || static_cast<size_t>(n) >= sizeof text) return false;
  return wexo_fwrite(text, 1, static_cast<size_t>(n), out) == static_cast<size_t>(n);
}

const char dashes[] = "// - - - - - - - - - - - - - - - - - - - - - - - - - - - -\n";

}  // namespace

int wexo_config_write(cfile *out) {
  const wexo_config_record &s = cconfig0;  // keys written from the snapshot
  const wexo_config_record &c = cconfig;   // keys written from the live record
  // Each put runs whatever happened before it, since &= does not short-circuit; one failure is
  // remembered and turns the result into -1.
  bool ok = true;
  ok &= put(out, "%s", dashes);
  ok &= put(out, "// Configuration for %s\n// \n", wexo_state.app_title);
  ok &= put(out, "// config.txt is read on startup and saved on exit.\n");
  ok &= put(out, "// To generate the default config.txt, delete this file.\n// \n");
  ok &= put(out, "%s", dashes);
  ok &= put(out, "\n\n// :: Video Settings\n\n");
  // A remark may follow a number on the same line because scan_int stops at the first character
  // that is not a digit.
  ok &= put(out, "window_size %d %d // window width, height\n", s.window_w, s.window_h);
  ok &= put(out, "screen_size %d %d // screen width, height (stretched to window) \n", s.screen_w, s.screen_h);
  ok &= put(out, "show_fps %d // Draw frames per second in the corner\n", s.show_fps);
  ok &= put(out, "\n\n// :: Window Settings\n\n");
  ok &= put(out, "windowed %d // 1 to start up in windowed mode\n", c.windowed);
  ok &= put(out,
            "window_position %d %d // x and y position of window (-1, -1 to let the window manager decide)\n",
            c.window_x, c.window_y);
  ok &= put(out, "frameless %d // 1 to use a window with no frame\n", s.frameless);
  ok &= put(out,
            "fullscreen_method %d // 0 maximized window (linux)  1 borderless desktop-sized window  2 hardware "
            "fullscreen (warning: erratic behaviour under some drivers)\n",
            c.fullscreen_method);
  ok &= put(out, "\n\n// :: System Settings\n\n");
  ok &= put(out,
            "foreground_sleep_ms %d // number of milliseconds to sleep each frame. Try 10 to conserve battery "
            "power\n\n",
            s.foreground_sleep_ms);
  ok &= put(out,
            "background_sleep_ms %d // number of milliseconds to sleep each frame when running in the "
            "background\n\n",
            s.background_sleep_ms);
  ok &= put(out, "sessions %d // number of times program has been run\n\n", c.sessions);
  ok &= put(out, "// (scancode) hold this key down and left-click to simulate right-click\n");
  ok &= put(out, "rmb_key %d // 0 for none  226 for LALT\n\n", s.rmb_key);
  ok &= put(out, "// Desktop for saving screenshots etc. Defaults to $HOME/Desktop\n");
  // No remark on this line: the reader takes everything after the key as the path.
  ok &= put(out, "desktop_path %s\n\n", s.desktop_path);
  ok &= put(out, "// 1 to allow controller input even when application is in background\n");
  ok &= put(out, "read_controllers_in_background %d\n\n", c.read_controllers_in_background);
  ok &= put(out, "\n\n// :: Audio Settings (use \"volume\" for VORN-5)\n\n");
  // put passes its arguments through an ellipsis for %d, so the shared type is turned into a plain
  // int32_t first.
  ok &= put(out, "sound_volume %d // 0..256\n", static_cast<int32_t>(c.sound_volume));
  ok &= put(out, "music_volume %d // 0..256\n", static_cast<int32_t>(c.music_volume));
  ok &= put(out, "\n\n// :: usually 1024. Try 2048 if you get choppy sound\n\n");
  ok &= put(out, "mix_buffer_size %d\n", static_cast<int32_t>(c.mix_buffer_size));
  ok &= put(out,
            "\n\n// :: map scancodes. Format: 44=47,80=89,..  (scancode a, scancode b -- when press a, generates "
            "b)\n");
  ok &= put(out, "// run the program with -scancodes to determine which scancodes to use\n");
  ok &= put(out, "map_scancodes ");
  for (int a = 0; a < 512; a++) {
    int32_t b = c.map_scancodes[a];
    // Unmapped keys hold 0 and are left out. Every pair ends in a comma, the last one too, which
    // read_map_scancodes accepts.
    if (b >= 1 && b <= 511) ok &= put(out, "%d=%d,", a, b);
  }
  ok &= put(out, "\n");
  ok &= put(out, "\n\n// :: \n\n");
  return ok ? 0 : -1;
}

namespace {

// The file a path names once its symbolic links are followed (a relative
// link counts from the link's own folder). A config.txt kept as a link into
// a folder of dotfiles is then written where its text lives, and the link
// stays. The path itself when it is not a link or does not exist; false for
// a loop of links or a path that does not fit.
bool follow_links(const char *path, char *out) {
  char here[WEXO_PATH_SIZE];
  if (std::snprintf(here, sizeof here, "%s", path) >= static_cast<int>(sizeof here)) return false;
  // The limit of 40 hops is what ends a loop of links.
  for (int hop = 0; hop < 40; hop++) {
    struct stat st;
    // lstat looks at the link itself where stat would follow it. It also fails when nothing exists
    // at the path, which is how a first save gets its own path back.
    if (lstat(here, &st) != 0 || !S_ISLNK(st.st_mode)) {
      std::memcpy(out, here, sizeof here);
      return true;
    }
    char target[WEXO_PATH_SIZE];
    const ssize_t n = readlink(here, target, sizeof target - 1);
    // readlink adds no terminator and cuts a long target without an error, so a result that fills
    // the space is treated as cut.
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof target) - 1) return false;
    target[n] = 0;
    char next[WEXO_PATH_SIZE];
    int len;
    if (target[0] == '/') {
      len = std::snprintf(next, sizeof next, "%s", target);
    } else {
      const char *slash = std::strrchr(here, '/');
      // Counts the slash as part of the folder. If /a/config.txt links to dots/c.txt, folder is 3
      // and the next path is /a/dots/c.txt; without a slash it is 0 and the target stands alone.
      const int folder = slash ? static_cast<int>(slash - here) + 1 : 0;
      len = std::snprintf(next, sizeof next, "%.*s%s", folder, here, target);
    }
    if (len < 0 || len >= static_cast<int>(sizeof next)) return false;
    std::memcpy(here, next, sizeof here);
  }
  return false;
}

}  // namespace

int wexo_config_save() {
  char path[WEXO_PATH_SIZE];
  if (wexo_prefix_with_appdata_path("config.txt", path) != 0) return -1;

  // Someone changed the file since it was read: leave it as they left it.
  if (cbuffer *now = wexo_load_file(path)) {
    char digest[41] = {};
    wexo_sha1(now->data, static_cast<size_t>(now->length), digest);
    wexo_destroy_buffer(now);
    // Compared only when both digests exist. If no config.txt was read at start, or none is there
    // now, saving goes ahead.
    if (digest[0] && cconfig.config_digest[0] && std::strncmp(digest, cconfig.config_digest, 40) != 0) return 0;
  }

  // Written beside the file the path leads to and renamed over it only when
  // every write and the close went through: a crash or a full disk never
  // leaves a cut file. The new file takes the old one's permission bits.
  char target[WEXO_PATH_SIZE];
  if (!follow_links(path, target)) return -1;
  char temp[WEXO_PATH_SIZE];
  // The temporary name extends the target's, which puts both in one folder, so the rename stays
  // within a file system. The process id keeps two running copies from writing the same temporary
  // file.
  int n = std::snprintf(temp, sizeof temp, "%s.%ld.tmp", target, static_cast<long>(getpid()));
  if (n < 0 || n >= static_cast<int>(sizeof temp)) return -1;
  cfile *out = wexo_fopen(temp, "wb");
  if (!out) return -1;
  bool ok = true;
  struct stat old_file;
  // The mask keeps the permission bits and drops the file type that st_mode also carries. When
  // there is no old file the new one keeps the mode it was created with.
  if (stat(target, &old_file) == 0) ok &= fchmod(fileno(out->file), old_file.st_mode & 07777) == 0;

  // Has to come before wexo_config_write, which takes windowed from the live record.
  cconfig.windowed = wexo_get_windowed();
  ok &= wexo_config_write(out) == 0;
  if (wexo_save_config_writer) wexo_save_config_writer(out);
  // fflush hands the buffered text to the system and fsync sends it to the disk. Renaming before
  // that could leave config.txt incomplete after a crash.
  ok &= std::fflush(out->file) == 0 && fsync(fileno(out->file)) == 0;
  // Runs even when an earlier step failed, so the file is closed on every path from here.
  ok &= wexo_fclose(out) == 0;
  if (ok && std::rename(temp, target) == 0) return 0;
  // Reached when a checked step or the rename failed; the old config.txt is still in place and
  // only the temporary file goes.
  std::remove(temp);
  return -1;
}
