// Fuzz target of the display output stage. One input gives the screen
// palette, the secondary palette, the scanline bits, the palette and draw
// modes, a transform value, a time and a bitmap width (128 or 144), then the
// screen bytes. It goes through the conversion, apply_draw_mode, the
// extended-palette glitch and the TV frame; every byte of the result must
// be an engine-palette index the stage can produce, and nothing may be read
// or written outside a bitmap or table (the sanitizer builds check).
//
// Built two ways:
//  * fuzz_display: the loop driver of tests/script/fuzz_driver.h (the CTest
//    run, a few seconds under the sanitizers), seeded with random inputs:
//      fuzz_display [-seconds N] [-runs N] [-seed S] [-save FILE]
//  * fuzz_display_libfuzzer (a clang build with -DVORN5_FUZZ=ON), for long
//    runs: make fuzz-display FUZZ_SECONDS=600
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_driver.h"
#include "vorn5_display.h"
#include "wexo_bitmap.h"

namespace {

constexpr size_t kHead = 16 * 4 + 16 + 16 + 2 + 1 + 4 + 1;

[[noreturn]] void fail(const char *why) {
  std::fprintf(stderr, "fuzz_display: %s\n", why);
  std::abort();
}

bool is_display_index(uint8_t v) { return (v & 0x70) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<uint8_t> in(data, data + size);
  in.resize(kHead + 144 * 136, 0);
  const uint8_t *p = in.data();
  vorn5_display_input d{};
  for (int i = 0; i < 16; i++, p += 4) std::memcpy(&d.screen_pal[i], p, 4);
  std::memcpy(d.secondary_pal, p, 16), p += 16;
  std::memcpy(d.scanline_bits, p, 16), p += 16;
  d.palette_mode = *p++;
  d.draw_mode = *p++;
  d.machine_running = *p & 1;
  const int transform = *p++;
  int32_t ms;
  std::memcpy(&ms, p, 4), p += 4;
  const int width = (*p++ & 1) ? 144 : 128;

  cbitmap *src = wexo_create_bitmap(width, 136, 8);
  cbitmap *dst = wexo_create_bitmap(width, 136, 8);
  if (!src || !dst) fail("no bitmaps");
  std::memcpy(src->pixels, p, size_t(width) * 136);
  std::memset(dst->pixels, 0, size_t(width) * 136);
  vorn5_display_convert(src, dst, d);
  apply_draw_mode(dst, d.draw_mode);
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++)
      if (!is_display_index(dst->rows[y][x])) fail("conversion gave a byte outside 0-15 and 128-143");
  draw_extpal_glitch_at(dst, ms);
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++)
      if (!is_display_index(dst->rows[y][x])) fail("glitch gave a byte outside 0-15 and 128-143");
  // Raw screen bytes of any value through every operation.
  apply_draw_mode(src, transform);
  draw_extpal_glitch_at(src, ms);
  std::vector<uint8_t> palette(p, p + 768);
  palette.resize(768);
  draw_tv_frame_with(src, palette.data(), nullptr);
  wexo_destroy_bitmap(src);
  wexo_destroy_bitmap(dst);
  return 0;
}

#ifndef VORN5_LIBFUZZER

namespace {

void add_seed(const std::string &, std::vector<std::string> *) {}

std::string mutate(std::mt19937 &rng, const std::vector<std::string> &) {
  std::string s(kHead + 144 * 136, '\0');
  const int style = int(rng() % 3);
  for (char &c : s) {
    const uint32_t r = rng();
    c = char(style == 0 ? r : style == 1 ? r & 0x8f : r & 15);
  }
  // Modes near the interesting values.
  static const uint8_t kModes[] = {0, 1, 2, 3, 5, 6, 7, 0x41, 0x43, 129, 130, 131, 133, 134, 135, 16, 32, 0x3c, 48, 63};
  s[16 * 4 + 32] = char(kModes[rng() % sizeof kModes]);
  s[16 * 4 + 33] = char(kModes[rng() % sizeof kModes]);
  s[16 * 4 + 34] = char(kModes[rng() % sizeof kModes]);
  if (rng() % 4 == 0) s.resize(rng() % s.size());
  return s;
}

}  // namespace

int main(int argc, char **argv) { return vs_fuzz::run_main("fuzz_display", argc, argv, add_seed, mutate); }

#endif
