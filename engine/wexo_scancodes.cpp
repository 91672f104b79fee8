// The scancode viewer ("-scancodes" as the first argument): lists the
// scancode names on standard output, then shows a window with a cell per
// scancode that lights while its key is held, and prints each new press.
// It shows raw scancodes (the user's map is cleared) and never writes
// config.txt: it ends the process itself, with status 0, when asked to
// quit (Control+Q as its title says, Alt+F4, a quit event, SIGTERM).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL.h>

#include "platform/wexo_events.h"
#include "platform/wexo_video.h"
#include "wexo_bitmap.h"
#include "wexo_config.h"
#include "wexo_core.h"
#include "wexo_system.h"
#include "wexo_text.h"

namespace {

void print_names_and_help() {
  int cells = 0;
  for (int s = 0; s < 256; s++) {
    const char *raw = SDL_GetScancodeName(SDL_Scancode(s));
    if (!raw || !raw[0]) continue;
    std::printf("%20s:%03d   ", wexo_get_key_name(s), s);
    if (++cells % 4 == 0) std::printf("\n");
  }
  if (cells % 4) std::printf("\n");
  std::printf("\n");
  static const char *const box[] = {
      "  .============================================================================,",
      "  |                                                                            |",
      "  |  To map key A to B (when A is pressed, it shows up as if B were pressed),  |",
      "  |  press A to get the scancode, and look up B in the list. Then, add it to   |",
      "  |  map_scancodes in config.txt. For example, to map backspace (42) as        |",
      "  |  escape (41), and also right shift(229) as right cursor key (79):          |",
      "  |                                                                            |",
      "  |  map_scancodes 42=41,229=79                                                |",
      "  |                                                                            |",
      "  |  Note: this does not apply to textinput events mapped via kbd layout.      |",
      "  |                                                                            |",
      "  `============================================================================'",
  };
  for (const char *line : box) std::printf("%s\n", line);
  std::printf("\n");
  std::fflush(stdout);
}

void draw_viewer(cbitmap *page) {
  wexo_rectfill(page, 0, 0, 799, 479, 0x111122);
  wexo_draw_text(page, ":: scancode viewer    // alt+f4 / ctrl-q to quit", wexo_font1, 20, 20);
  for (int row = 0; row < 16; row++)
    for (int col = 0; col < 32; col++) {
      const int code = row * 32 + col;
      const bool held = wexo_get_key_state(code) != 0;
      wexo_rectfill(page, 20 + 24 * col, 48 + 24 * row, 40 + 24 * col, 68 + 24 * row, held ? 0xffffff : 0x555052);
      char label[8];
      std::snprintf(label, sizeof label, "%03d", code);
      wexo_draw_text_ex(page, label, wexo_font1, 22 + 24 * col, 56 + 24 * row, WEXO_TEXT_ONE_COLOUR,
                        held ? 0x000000 : 0xaaaaaa);
    }
}

}  // namespace

void do_scancode_tester() {
  wexo_init();
  wexo_set_screen(800, 480, 32, 4);
  wexo_state.scancode_viewer = 1;
  std::memset(cconfig.map_scancodes, 0, sizeof cconfig.map_scancodes);
  std::memset(cconfig.reverse_map_scancodes, 0, sizeof cconfig.reverse_map_scancodes);
  print_names_and_help();
  while (!wexo_quit) {
    if (wexo_back_page && wexo_back_page->depth == 32) draw_viewer(wexo_back_page);
    for (int s = 0; s < WEXO_NUM_KEYS; s++)
      if (wexokey[s] && !last_wexokey[s]) std::printf("pressed scancode:%4d    name:%16s\n", s, wexo_get_key_name(s));
    std::fflush(stdout);
    wexo_handle_messages();
    if (wexo_get_key_state(WEXO_KEY_CONTROL) && wexo_get_key_state(SDL_SCANCODE_Q)) wexo_quit = 1;
    wexokey_buffer_pos = 0;  // nothing reads the typed keys here
    if (!cconfig.headless) wexo_blit_back_page();
  }
  std::exit(0);
}
