// The front-end operations the console machine relies on, in the form the
// player needs before the front-end's own modules exist.
#include "vorn5_frontend.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "vlua.h"
#include "vorn5_fixmath.h"
#include "vorn5_machine.h"
#include "wexo_core.h"
#include "wexo_file.h"

namespace {

// A running cart can turn the prompt's scrolling off (bit 6 of 0x5f36).
bool scrolling_off() {
  const vorn5_cart_state &cs = pstate.cart_state;
  return cs.machine_mode == 1 && (cs.ram_mirror[0x5f36] & 0x40) != 0;
}

// Moves screen rows n..127 up n rows and clears the rows left at the bottom.
void scroll_rows(int n) {
  cbitmap *s = pstate.screen_bitmap;
  if (!s || !s->pixels || s->depth != 8) return;
  const int h = s->height, w = s->width;
  n = std::min(n, h);
  for (int y = 0; y + n < h; y++) std::memcpy(s->rows[y], s->rows[y + n], size_t(w));
  for (int y = std::max(h - n, 0); y < h; y++) std::memset(s->rows[y], 0, size_t(w));
}

}  // namespace

void cursor_cr() {
  vorn5_draw_state &d = pstate.cart_state.draw_state;
  d.cursor_y = int32_t(uint32_t(d.cursor_y) + uint32_t(d.print_line_h));
  if (d.cursor_y <= d.camera_y + 122) return;
  if (pstate.cart_state.cart_program && scrolling_off()) return;
  d.cursor_y -= 6;
  scroll_rows(6);
  spend_cpu(0x10000);
}

void scroll_immediate_mode_screen(int n) {
  if (n <= 0 || scrolling_off()) return;
  vorn5_draw_state &d = pstate.cart_state.draw_state;
  d.cursor_y = int32_t(uint32_t(d.cursor_y) - uint32_t(n));
  scroll_rows(n);
  spend_cpu(0x10000);
}

int vorn5_runtime_error(lua_State *L, const char *message) {
  if (pstate.reset_glitch_counter > 0) return 0;
  lua_checkstack(L, 1);
  lua_pushstring(L, message);
  lua_error(L);
}

int32_t cycles_2_frame_capacity(int64_t cycles) {
  const int32_t target = pstate.cart_state.target_fps;
  const int64_t budget = 0x800000 / (target != 0 ? target : 30);
  return int32_t(uint32_t(uint64_t(cycles * 65536 / budget)));
}

// The program title names the output folder as it stands (the data
// container's title is the game's own): the application title until the
// front-end reads the container's.
int prefix_with_file_output_path(const char *name, char *out) {
  out[0] = '\0';
  char folder[WEXO_PATH_SIZE];
  if (wexo_prefix_with_appdata_path("", folder) != 0) return -1;
  std::string path = std::string(folder) + "appdata";
  wexo_mkdir(path.c_str());
  path += "/";
  path += wexo_state.app_title;
  wexo_mkdir(path.c_str());
  path += "/";
  path += name ? name : "";
  if (path.size() >= size_t(WEXO_PATH_SIZE)) return -1;
  std::memcpy(out, path.c_str(), path.size() + 1);
  wexo_debugf("file output path: %s\n", out);
  return 0;
}

void set_code_tab(int) {}
void map_deselect() {}
void set_view(int) {}
void init_editor_state() { pstate.editor_state = vorn5_editor_state{}; }
