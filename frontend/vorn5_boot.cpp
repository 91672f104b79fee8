/*
 * Plays the start-up animation, loads the cart named on the command line and then hands over to a
 * cart, the browser or machine mode 0. boot_init resets the machine and the frame counter;
 * move_boot compares that counter with fixed values, first for the drawing steps and then for the
 * end tests. Frame 36 settles app.run_flag and app.cart_loaded, which the end tests of later
 * frames read, so the load must come before them. The splash mode and the boot-script interpreter
 * work on the same machine mode and draw state, but move_boot does not call them.
 */
#include "vorn5_boot.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "vorn5_app.h"
#include "vorn5_audio.h"
#include "vorn5_browse_screen.h"
#include "vorn5_buttons.h"
#include "vorn5_cart.h"
#include "vorn5_draw.h"
#include "vorn5_embedded_carts.h"
#include "vorn5_fixmath.h"
#include "vorn5_frontend.h"
#include "vorn5_machine.h"
#include "vorn5_memory.h"
#include "vorn5_report.h"
#include "vorn5_runtime.h"
#include "wexo.h"

const char *const vorn5_boot_version_line = "vorn-5 0.2.5c";
const char *const vorn5_boot_notice_line = "(c) the vorn-5 authors";

char boot_program[VORN5_BOOT_PROGRAM_BYTES] = "";

namespace {

vorn5_cart_state &cs() { return pstate.cart_state; }
vorn5_draw_state &ds() { return pstate.cart_state.draw_state; }

cbitmap *logo() { return static_cast<cbitmap *>(cpod_get_item(pstate.resource_pod, 2, CPOD_BITMAP)); }

void draw_logo(cbitmap *screen) {
  // A missing logo bitmap leaves the screen as it is; the boot goes on without it.
  if (cbitmap *l = logo()) wexo_blit(l, screen, 0, 0, 1, 1, 40, 10);
}

// The engine generator's state taken for one frame's draws, and put back
// with the steps the frame took.
struct boot_random {
  wexo_random_state state;
};

boot_random boot_random_take() {
  boot_random r{};
  wexo_random_get_seeds(&r.state.high, &r.state.low);
  return r;
}

void boot_random_give_back(const boot_random &r) { wexo_random_set_seeds(r.state.high, r.state.low); }

uint8_t boot_random_colour(boot_random &r, uint32_t n, int base) {
  return uint8_t(int(wexo_random_from(&r.state, n)) + base);
}

// One pixel in eight of each row is set. The base colour y / 32 rises from 0 at the top to 3 in
// the lowest 32 rows.
void noise(cbitmap *s) {
  boot_random r = boot_random_take();
  for (int y = 0; y < 128; y++)
    for (int x = 2; x <= 122; x += 8) wexo_putpixel(s, x, y, boot_random_colour(r, 4, y / 32));
  boot_random_give_back(r);
}

void stripes(cbitmap *s) {
  for (int y = 0; y < 128; y += 2)
    for (int k = 0; k < 16; k++) {
      // Colours run 6..13 and wrap. The second column of each pair is half a step ahead: at y = 4
      // and k = 0, x = 0 gets 6 but x = 4 gets (4 + 4) / 8 = 1, so 7.
      wexo_putpixel(s, 8 * k, y, uint32_t(6 + ((y / 8 + k) & 7)));
      wexo_putpixel(s, 8 * k + 4, y, uint32_t(6 + (((y + 4) / 8 + k) & 7)));
    }
}

void dots(cbitmap *s) {
  boot_random r = boot_random_take();
  for (int y = 0; y <= 126; y += 3)
    for (int x = 2; x <= 126; x += 4) wexo_putpixel(s, x, y, boot_random_colour(r, 4, 10));
  boot_random_give_back(r);
}

// Copies each even column from 2 to 126 onto the odd column at its left. Sources are never
// overwritten, so the order does not matter. The earlier pictures set even columns only, so their
// pixels, except those in column 0, become two wide.
void smear(cbitmap *s) {
  for (int y = 0; y < 128; y++)
    for (int x = 1; x <= 125; x += 2) wexo_putpixel(s, x, y, wexo_getpixel(s, x + 1, y));
}

void blank_rows(cbitmap *s) {
  for (int y = 0; y < 128; y++)
    if (y % 4 != 0) wexo_rectfill(s, 0, y, 127, y, 0);
}

void print_with_name(const char *format_start, const char *name) {
  // The extra 32 bytes hold the prefix: "could not load " takes 15, so a name of 1023 characters
  // still fits whole.
  char line[VORN5_NAME_BYTES + 32];
  std::snprintf(line, sizeof line, "%s%s", format_start, name);
  vorn_print(line);
}

// The path of the command-line cart: the name as it is when absolute (a
// leading '/' or '\', or a drive letter), else under the working folder;
// then made absolute. "" when it does not fit.
void command_line_cart_path(const char *name, char *out) {
  char joined[WEXO_PATH_SIZE] = "";
  // name[0] is tested before name[1], so an empty name is not read past its terminator.
  if (name[0] == '/' || name[0] == '\\' || (name[0] != '\0' && name[1] == ':')) {
    std::snprintf(joined, sizeof joined, "%s", name);
  } else if (wexo_prefix_with_current_path(name, joined) != 0) {
    joined[0] = '\0';
  }
  if (joined[0] == '\0' || wexo_resolve_filename(joined, out) != 0) out[0] = '\0';
}

// Frame 36, b: the command-line cart loaded as the working cart.
void load_boot_cart_from_command_line() {
  if (app.cart_name[0] == '\0') {
    if (app.run_flag) vorn_print("no boot cartridge specified");
    // With the flag cleared, the end tests no longer wait for a cart to run at frame 86.
    app.run_flag = 0;
    return;
  }
  char path[WEXO_PATH_SIZE];
  command_line_cart_path(app.cart_name, path);
  wexo_debugf("loading %s\n", path);
  char root[WEXO_PATH_SIZE];
  // The cart path is absolute, so the root must be too for the prefix comparison; the unresolved
  // root is the fallback.
  if (wexo_resolve_filename(pstate.root_folder, root) != 0) std::snprintf(root, sizeof root, "%s", pstate.root_folder);
  char folder[sizeof pstate.current_folder];
  if (path[0] != '\0' && boot_folder_in_root(path, root, folder, int(sizeof folder))) {
    // Done before the load, so the current folder stays changed even when the load then fails.
    std::memcpy(pstate.current_folder, folder, sizeof folder);
    wexo_debugf("set current path: %s\n", pstate.current_folder);
  }
  if (path[0] != '\0' && load_working_cart(path) == 0) {
    app.cart_loaded = 1;
  } else {
    // Prints the name as given, since path may be empty here.
    print_with_name("could not load ", app.cart_name);
    app.run_flag = 0;
  }
}

void frame_36() {
  vorn_print(vorn5_boot_notice_line);
  vorn_print("");
  ds().pen_col = 6;
  vorn_print("booting cartridge..");
  load_boot_cart_from_command_line();
  char carts[WEXO_PATH_SIZE] = "";
  if (wexo_prefix_with_appdata_path("carts/", carts) == 0 && carts[0] != '\0') wexo_mkdir(carts);
  // The test is whether the folder exists now, not what wexo_mkdir returned, so a folder from an
  // earlier run passes.
  if (carts[0] == '\0' || !wexo_directory_exists(carts)) {
    vorn_print_col("** warning: no permanent storage", 8);
    vorn_print("");
  }
  if (app.kiosk[0]) {
    vorn_print("booting browse..");
  } else if (app.cart_loaded) {
    if (app.run_flag)
      vorn_print("booting cartridge..");
    else
      print_with_name("loading ", app.cart_name);
    vorn_print("");
  }
}

}  // namespace

int boot_folder_in_root(const char *path, const char *root, char *out, int size) {
  if (size > 0) out[0] = '\0';
  size_t n = std::strlen(root);
  while (n > 1 && root[n - 1] == '/') n--;  // "R/" and "R" name one folder
  // Root "/a/r" accepts "/a/r/x" but not "/a/rx/y", because the character after the prefix must be
  // a separator. Root "/" keeps its slash, which is then the separator itself.
  if (n == 0 || std::strncmp(path, root, n) != 0) return 0;
  // A whole component: the root ends at a separator of the path.
  if (root[n - 1] != '/' && path[n] != '/') return 0;
  const char *rest = path + n;
  while (*rest == '/') rest++;
  char folder[WEXO_PATH_SIZE];
  wexo_split_filename(rest, folder, nullptr, nullptr);
  // A folder that does not fit leaves out empty, yet the result is still 1; frame 36 then sets the
  // current folder to "".
  if (size > 0 && std::strlen(folder) < size_t(size)) std::memcpy(out, folder, std::strlen(folder) + 1);
  return 1;
}

void boot_init() {
  // 1-2.
  app.url_data_loaded = 0;
  cs().machine_mode = 2;
  pstate.frame_count = -15;
  // 3-5.
  reset_lua_machine();
  reset_runtime_state();
  vorn_print("");
  ds().pen_col = 7;
  wexo_clear_bitmap(pstate.screen_bitmap);
  wexo_clear_bitmap(pstate.output_bitmap);
  // 6: the "x" of sprite 0.
  if (pitem->cart && pitem->cart->sprite_sheet) {
    wexo_line(pitem->cart->sprite_sheet, 2, 2, 5, 5, 7);
    wexo_line(pitem->cart->sprite_sheet, 5, 2, 2, 5, 7);
  }
  // 7-8.
  vorn5_srand(uint32_t(std::time(nullptr)) + uint32_t(wexo_get_time()));
  wexo_stop_all_sounds();
  cmusic_stop(0, 0);
  // 9: the dormant command prompt keeps no history in the player.
  wexo_state.audio_silence = 0;
  app.extpal_deadline_ms = 0;
  app.sheet_backup_flag = 0;
  // 10.
  while (wexo_keypressed()) wexo_readkey();
}

void move_boot() {
  const int32_t f = pstate.frame_count;
  cbitmap *screen = pstate.screen_bitmap;
  // Frames are matched exactly, so a skipped counter value loses its step. Nothing is cleared
  // between frames -3 and 8: each picture is drawn over the one before.
  switch (f) {
    case -3: noise(screen); break;
    case 0: stripes(screen); break;
    case 3: dots(screen); break;
    case 5: smear(screen); break;
    case 8: blank_rows(screen); break;
    case 11: wexo_clear_bitmap(screen); break;
    case 26:
      wexo_clear_bitmap(screen);
      if (pstate.boot_cart) wexo_play_sfx(&pstate.boot_cart->sfx[0], pstate.boot_cart);
      vorn_print("");
      vorn_print("");
      draw_logo(screen);
      ds().pen_col = 6;
      break;
    case 31:
      vorn_print(vorn5_boot_version_line);
      draw_logo(screen);
      break;
    case 36: frame_36(); break;
    case 66:
      if (app.kiosk[0]) {
        // Leaving mode 2 ends the calls to move_boot, so the tests for frames 76 and 86 are not
        // reached.
        cs().machine_mode = 0;
        ds().pen_col = 6;
        browse_enter();
        pstate.overlay = 2;
      }
      break;
    default: break;
  }
  // The end tests, the first that applies.
  if (app.run_flag && app.cart_loaded && f == 86) {
    cs().pending_command = 1;
  } else if (f == 76 && app.url_data_loaded) {
    cs().pending_command = 1;
    boot_embedded_cart();
  } else if (!app.run_flag && app.cart_loaded && f == 56) {
    // Twenty frames after the load, the boot ends here, before frame 76 could boot the embedded
    // cart.
    cs().machine_mode = 0;
  } else if (f == 76) {
    // A failed load comes here too, because frame 36 cleared run_flag.
    boot_embedded_cart();
  }
}

void move_splash() {
  bool pressed = wexo_get_any_key_down() != 0;
  for (int b = 0; b <= 6 && !pressed; b++) pressed = button_pressed(b, 0) != 0;
  if (pressed) boot_init();
}

void draw_splash_screen() {}

int boot_read_hex(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

int get_boot_fps() {
  // Also keeps the divisor below at 1 or more. Example: 15 draws and 330 ms give 330 / 10 = 33 ms,
  // so 1000 / 33 = 30.
  if (draw_call_count < 6) return 0;
  const int64_t mean = (int64_t(wexo_get_time()) - draw_fifth_call_ms) / (int64_t(draw_call_count) - 5);
  return mean > 0 ? int(1000 / mean) : 0;
}

void update_bios_program() {
  vorn5_draw_state &d = ds();
  int32_t pos = app.boot_position;
  const int32_t len = int32_t(strnlen(boot_program, sizeof boot_program - 1));
  if (pos < 0) pos = 0;
  while (pos < len) {
    const uint8_t c = uint8_t(boot_program[pos]);
    const uint8_t next = pos + 1 < len ? uint8_t(boot_program[pos + 1]) : 0;
    const bool digit = next >= '0' && next <= '9';
    if (c == 'D' && digit) {
      if (next > '0') {
        // The delay counts down inside the script text, one step per call: D3 becomes D2, D1, then
        // D0, which is passed on the fourth call. The position stays on the D so that it is read
        // again. A second run of the same text finds D0 and does not wait.
        boot_program[pos + 1] = char(next - 1);
        app.boot_position = pos;
        return;
      }
      pos += 2;
    } else if (c == 'C' && digit) {
      d.pen_col = next - '0';
      pos += 2;
    } else if (c == '\n') {
      d.cursor_x = 0;
      d.cursor_y += 6;
      pos++;
    } else if (c >= 32 && c <= 153 && !(c >= 'A' && c <= 'Z')) {
      // Capitals are kept for commands, so a C or D without a digit is skipped undrawn, as are
      // other capitals and bytes above 153.
      const char glyph[2] = {char(c), '\0'};
      wexo_draw_text_ex(pstate.screen_bitmap, glyph, pstate.font_pod, d.cursor_x, d.cursor_y,
                        WEXO_TEXT_ONE_COLOUR, uint32_t(d.pen_col));
      // Characters from 128 up advance 8 pixels, the others 4.
      d.cursor_x += c >= 128 ? 8 : 4;
      pos++;
    } else {
      pos++;
    }
    // Inside the loop, so the screen is refreshed after each glyph or command and not once per
    // call.
    blit_vorn5_back_page_to_vorn5_screen(0);
  }
  // A further call finds the position at the end and only repeats the closing steps, moving the
  // cursor down again.
  app.boot_position = pos;
  cs().machine_mode = 0;
  d.pen_col = 6;
  d.cursor_x = 0;
  d.cursor_y += 6;
  if (pstate.current_folder[0] != '\0') {
    char line[sizeof pstate.current_folder + 16];
    std::snprintf(line, sizeof line, "directory: /%s", pstate.current_folder);
    vorn_print_col(line, 12);
  }
}
