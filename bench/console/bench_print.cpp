// The print engine: a 32-character line of glyphs (the custom font, every
// glyph fully set, so each one lights all its pixels), and the same line
// wide and tall; characters per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "machine_setup.h"
#include "vorn5_print.h"

namespace {

struct machine_scope {
  machine_scope() {
    machine_test_setup();
    uint8_t *font = pstate.cart_state.ram_mirror + VORN5_CUSTOM_FONT;
    std::memset(font, 0xff, VORN5_FONT_BYTES);
    std::memset(font, 0, 16 * 8);
    font[0] = 4, font[1] = 8, font[2] = 6;
    pstate.cart_state.ram_mirror[0x5f36] = 4;  // no appended newline
  }
  ~machine_scope() { machine_test_teardown(); }
};

void print_line(benchmark::State &state, const std::string &prefix) {
  machine_scope machine;
  const std::string text = "\x0e" + prefix + "The quick brown fox jumps over i";
  vorn5_draw_state &d = pstate.cart_state.draw_state;
  for (auto _ : state) {
    d.cursor_x = d.cursor_y = d.print_home_x = 0;
    benchmark::DoNotOptimize(vorn5_print_text(pstate.screen_bitmap, text.data(), text.size(), 0, 7));
  }
  state.SetItemsProcessed(state.iterations() * 32);
}

void BM_PrintLine(benchmark::State &state) { print_line(state, ""); }
void BM_PrintLineWideTall(benchmark::State &state) { print_line(state, "\x06w\x06t"); }

}  // namespace

BENCHMARK(BM_PrintLine);
BENCHMARK(BM_PrintLineWideTall);
