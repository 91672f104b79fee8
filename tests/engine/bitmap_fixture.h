// Small helpers for the bitmap and sprite tests.
#pragma once
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "wexo.h"

// Owns one engine bitmap for the length of a test.
struct owned_bitmap {
  cbitmap *b;
  owned_bitmap(int w, int h, int depth) : b(wexo_create_bitmap(w, h, depth)) {}
  ~owned_bitmap() { wexo_destroy_bitmap(b); }
  owned_bitmap(const owned_bitmap &) = delete;
  owned_bitmap &operator=(const owned_bitmap &) = delete;
  cbitmap *operator->() const { return b; }
  operator cbitmap *() const { return b; }
};

using pixel_set = std::set<std::pair<int, int>>;

// Coordinates (x, y) of every non-zero pixel.
inline pixel_set lit_pixels(const cbitmap *b) {
  pixel_set out;
  for (int y = 0; y < b->height; y++)
    for (int x = 0; x < b->width; x++) {
      const uint32_t v = b->depth == 8 ? b->rows[y][x] : wexo_row32(b, y)[x];
      if (v) out.insert({x, y});
    }
  return out;
}

inline uint32_t px(const cbitmap *b, int x, int y) { return b->depth == 8 ? b->rows[y][x] : wexo_row32(b, y)[x]; }

// Fills every pixel with f(x, y), ignoring the clip.
template <typename F>
void paint(cbitmap *b, F f) {
  for (int y = 0; y < b->height; y++)
    for (int x = 0; x < b->width; x++) {
      if (b->depth == 8)
        b->rows[y][x] = uint8_t(f(x, y));
      else
        wexo_row32(b, y)[x] = uint32_t(f(x, y));
    }
}

// The pixels of a filled box x0..x1 by y0..y1, inclusive.
inline pixel_set box_pixels(int x0, int y0, int x1, int y1) {
  pixel_set out;
  for (int y = y0; y <= y1; y++)
    for (int x = x0; x <= x1; x++) out.insert({x, y});
  return out;
}
