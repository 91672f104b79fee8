// Reading drawn pixels back in the tests of the console's rasterisers: the
// machine fixture with the screen cleared, the lit pixels as a list, a
// rectangle as rows of hex digits, and the random-line check.
#pragma once
#include <cstring>
#include <random>
#include <string>

#include "machine_fixture.h"

struct GfxTest : MachineTest {
  void SetUp() override {
    MachineTest::SetUp();
    wexo_clear_bitmap(screen());
  }
  static cbitmap *screen() { return pstate.screen_bitmap; }
  static void clear() { wexo_clear_bitmap(screen()); }
  static void set_clip(int x0, int y0, int x1, int y1) { wexo_set_clip(screen(), x0, y0, x1, y1); }
};

// The non-zero pixels of a bitmap, row by row: "x,y x,y ..." (no colour).
inline std::string lit(const cbitmap *b) {
  std::string out;
  for (int y = 0; y < b->height; y++)
    for (int x = 0; x < b->width; x++) {
      if (!b->rows[y][x]) continue;
      if (!out.empty()) out += ' ';
      out += std::to_string(x) + ',' + std::to_string(y);
    }
  return out;
}

inline int lit_count(const cbitmap *b) {
  int n = 0;
  for (int y = 0; y < b->height; y++)
    for (int x = 0; x < b->width; x++) n += b->rows[y][x] != 0;
  return n;
}

// The w x h rectangle at (x, y) as rows of hex digits joined by '/'.
inline std::string hex_rows(const cbitmap *b, int x, int y, int w, int h) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (int r = 0; r < h; r++) {
    if (r) out += '/';
    for (int c = 0; c < w; c++) {
      const uint8_t v = b->rows[y + r][x + c];
      out += v < 16 ? digits[v] : '?';
    }
  }
  return out;
}

// A million random lines against random clip rectangles on the screen:
// draw(rng) draws one and returns its count. The debug and sanitizer builds
// assert that every drawn step lies inside the clip; here every 64th line,
// drawn on a clear screen, must light exactly its count of pixels, all inside.
template <class Draw>
void random_lines_inside_clip(std::mt19937 &rng, Draw draw) {
  for (int i = 0; i < 1000000; i++) {
    int cx0 = int(rng() % 129), cx1 = int(rng() % 129), cy0 = int(rng() % 129), cy1 = int(rng() % 129);
    if (cx1 < cx0) std::swap(cx0, cx1);
    if (cy1 < cy0) std::swap(cy0, cy1);
    wexo_set_clip(pstate.screen_bitmap, cx0, cy0, cx1, cy1);
    const bool check = i % 64 == 0;
    if (check) wexo_clear_bitmap(pstate.screen_bitmap);
    const int n = draw(rng);
    if (!check) continue;
    int inside = 0, outside = 0;
    for (int y = 0; y < 128; y++)
      for (int x = 0; x < 128; x++) {
        if (!pstate.screen_bitmap->rows[y][x]) continue;
        (x >= cx0 && x < cx1 && y >= cy0 && y < cy1 ? inside : outside)++;
      }
    ASSERT_EQ(outside, 0) << i;
    ASSERT_EQ(inside, n) << i;
  }
}
