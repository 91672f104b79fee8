// Helpers shared by the console's rasterisers (inside console/ only): the
// clip rectangle as the primitives use it, and the line walk that lines and
// textured lines clip once, up front.
//
// The line walk. The start is the end with the smaller y (equal y keeps the
// given order); with n = max(|dx|, |dy|), the steps are sx = dx * 65536 / n
// and sy = dy * 65536 / n (64-bit, truncated toward zero; 0 for n = 0), and
// step k = 0..n is the pixel (floor(Xk / 65536), floor(Yk / 65536)) of
// Xk = X + k sx, Yk = Y + k sy, X and Y the start's pixel centre in 16.16.
// Setup narrows 0..n to k0..k1, the steps whose pixels lie inside the clip:
// k0 is raised past each clip edge the start lies beyond (the first step
// whose position is strictly past the edge), k1 lowered to the last step
// before each edge the end lies beyond.
//
// Invariant: the ends are signed 16-bit, so n <= 65535, and a step is 0 only
// along an axis whose ends are equal; every edge a walk is narrowed against
// is one its ends straddle, so no divisor is 0, and because the positions
// move monotonically every step k0..k1 lies inside the clip.
#pragma once
#include <algorithm>
#include <cstdint>

#include "wexo_bitmap.h"

namespace vorn5_gfx {

// A clip rectangle known to lie inside its bitmap: left and top inclusive,
// right and bottom exclusive, right >= left and bottom >= top.
struct clip_rect {
  int left, top, right, bottom;
  bool inside(int64_t x, int64_t y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// A target the primitives can draw into: 8-bit with pixels.
inline bool drawable(const cbitmap *b) {
  return b && b != wexo_screen && b->pixels && b->rows && b->depth == 8 && b->width > 0 && b->height > 0;
}

// The bitmap's clip rectangle intersected with the bitmap.
inline clip_rect clip_of(const cbitmap *b) {
  clip_rect k;
  k.left = std::clamp(b->clip_left, 0, b->width);
  k.right = std::clamp(b->clip_right, k.left, b->width);
  k.top = std::clamp(b->clip_top, 0, b->height);
  k.bottom = std::clamp(b->clip_bottom, k.top, b->height);
  return k;
}

// v >> 16 rounded toward minus infinity, without shifting a negative value.
inline int64_t floor_shr16(int64_t v) { return v >= 0 ? v >> 16 : -((-v + 0xffff) >> 16); }

// The value of an int taken as signed 16 bits.
inline int wrap16(int v) {
  const int low = int(uint32_t(v) & 0xffffu);
  return low >= 0x8000 ? low - 0x10000 : low;
}

struct line_walk {
  int64_t X, Y, sx, sy;  // the start's pixel centre and the steps, 16.16
  int64_t n;             // the steps of the whole line: pixels n + 1
  int64_t k0, k1;        // the steps to draw (none when k1 < k0)
  bool swapped;          // the given second end is the start
  int x_at(int64_t k) const { return int(floor_shr16(X + k * sx)); }
  int y_at(int64_t k) const { return int(floor_shr16(Y + k * sy)); }
  int count() const { return k1 >= k0 ? int(k1 - k0 + 1) : 0; }
};

// Sets up the walk of the line (x0, y0) - (x1, y1), ends taken as signed
// 16-bit; false when the line lies wholly outside the clip (nothing drawn).
inline bool line_walk_setup(const clip_rect &k, int x0, int y0, int x1, int y1, line_walk &w) {
  int64_t ax = wrap16(x0), ay = wrap16(y0), bx = wrap16(x1), by = wrap16(y1);
  w.swapped = by < ay;
  if (w.swapped) {
    std::swap(ax, bx);
    std::swap(ay, by);
  }
  const int64_t dx = bx - ax, dy = by - ay;
  w.n = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
  w.sx = w.n ? dx * 65536 / w.n : 0;
  w.sy = w.n ? dy * 65536 / w.n : 0;
  w.k0 = 0;
  w.k1 = w.n;
  if (by < k.top || ay >= k.bottom || (ax < k.left && bx < k.left) || (ax >= k.right && bx >= k.right)) {
    w.k1 = -1;
    return false;
  }
  w.X = ax * 65536 + 0x8000;
  w.Y = ay * 65536 + 0x8000;
  const int64_t left = int64_t(k.left) * 65536, right = int64_t(k.right) * 65536;
  const int64_t top = int64_t(k.top) * 65536, bottom = int64_t(k.bottom) * 65536;
  // Quotients of positive distances: the 16.16 division then >> 16 is the
  // floor of distance / step.
  if (ay < k.top) w.k0 = std::max(w.k0, floor_shr16((top - w.Y) * 65536 / w.sy) + 1);
  if (ax < k.left) w.k0 = std::max(w.k0, floor_shr16((left - w.X) * 65536 / w.sx) + 1);
  if (ax >= k.right) w.k0 = std::max(w.k0, floor_shr16((w.X - right) * 65536 / -w.sx) + 1);
  if (by >= k.bottom) w.k1 = std::min(w.k1, floor_shr16((bottom - w.Y - 1) * 65536 / w.sy));
  if (bx < k.left) w.k1 = std::min(w.k1, floor_shr16((w.X - left - 1) * 65536 / -w.sx));
  if (bx >= k.right) w.k1 = std::min(w.k1, floor_shr16((right - w.X - 1) * 65536 / w.sx));
  return w.k1 >= w.k0;
}

}  // namespace vorn5_gfx
