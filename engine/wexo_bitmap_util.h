// Private helpers shared by the bitmap and sprite sources.
#pragma once
#include <cstdint>

#include "wexo_bitmap.h"

namespace wexo_bm {

// A bitmap that has pixels to draw into or read from: not null and not the
// window's pseudo-bitmap.
inline bool has_pixels(const cbitmap *b) { return b && b != wexo_screen && b->rows; }

// The clip rectangle, intersected with the bitmap itself, so that a clip
// written by hand can never reach outside the pixels.
struct box {
  int32_t left, right, top, bottom;
};
inline box clip_box(const cbitmap *b) {
  box k;
  k.left = b->clip_left < 0 ? 0 : b->clip_left;
  k.top = b->clip_top < 0 ? 0 : b->clip_top;
  k.right = b->clip_right > b->width ? b->width : b->clip_right;
  k.bottom = b->clip_bottom > b->height ? b->height : b->clip_bottom;
  return k;
}
inline bool inside(const box &k, int64_t x, int64_t y) {
  return x >= k.left && x < k.right && y >= k.top && y < k.bottom;
}

inline int32_t sat32(int64_t v) {
  return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

// v >> 16 rounding towards minus infinity, without shifting a negative value.
inline int64_t floor_shr16(int64_t v) { return v >= 0 ? v >> 16 : -((-v + 0xffff) >> 16); }

// Stores one pixel already known to be inside the bitmap.
inline void store(cbitmap *b, int64_t x, int64_t y, uint32_t v) {
  if (b->depth == 8)
    b->rows[y][x] = static_cast<uint8_t>(v);
  else
    wexo_row32(b, static_cast<int>(y))[x] = v;
}

// 256 ARGB words for the 8-bit indices: colours from the palette (null: the
// engine palette, then a grey ramp), alpha 0xff, or 0 for index 0 when key0.
void palette_words(uint32_t words[256], const uint8_t *palette, bool key0);
// The palette itself, or the engine palette, or a grey ramp, for a null argument.
const uint8_t *palette_or_default(const uint8_t *palette);

}  // namespace wexo_bm
