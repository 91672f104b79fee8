// Bitmap records, palettes, clipping, pixels, lines and rectangles.
#include "wexo_bitmap.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "wexo_bitmap_util.h"
#include "wexo_mem.h"

using namespace wexo_bm;

uint8_t *wexo_palette = nullptr;
uint8_t *wexo_black_palette = nullptr;
cbitmap *wexo_back_page = nullptr;
cbitmap wexo_screen_actual = {};
cbitmap *wexo_screen = &wexo_screen_actual;
cbitmap *fattened_back_page = nullptr;
// All zero until wexo_save_clip first runs, so a restore before that leaves an empty clip and
// nothing draws into that bitmap.
wexo_clip_rect wexo_clipdat = {};

// ---------------------------------------------------------------- palettes

uint8_t *wexo_create_palette() {
  uint8_t *p = static_cast<uint8_t *>(wexo_calloc(WEXO_PALETTE_BYTES));
  if (p) wexo_items_created++;
  return p;
}

void wexo_destroy_palette(uint8_t *palette) {
  if (!palette) return;
  wexo_free(palette);
  wexo_items_created--;
}

void wexo_set_palette(const uint8_t *palette) {
  // The early exit also keeps memcpy from being given one buffer twice. The colours are copied, so
  // the caller still owns its palette.
  if (!palette || palette == wexo_palette) return;
  if (!wexo_palette) wexo_palette = wexo_create_palette();
  if (wexo_palette) std::memcpy(wexo_palette, palette, WEXO_PALETTE_BYTES);
}

namespace wexo_bm {

const uint8_t *palette_or_default(const uint8_t *palette) {
  static uint8_t grey_ramp[WEXO_PALETTE_BYTES];
  static bool made = false;
  if (palette) return palette;
  if (wexo_palette) return wexo_palette;
  if (!made) {
    for (int i = 0; i < 256; i++) grey_ramp[3 * i] = grey_ramp[3 * i + 1] = grey_ramp[3 * i + 2] = static_cast<uint8_t>(i);
    made = true;
  }
  return grey_ramp;
}

void palette_words(uint32_t words[256], const uint8_t *palette, bool key0) {
  const uint8_t *p = palette_or_default(palette);
  for (int i = 0; i < 256; i++)
    words[i] = 0xff000000u | uint32_t(p[3 * i]) << 16 | uint32_t(p[3 * i + 1]) << 8 | p[3 * i + 2];
  // Only the alpha byte goes: a pure red entry 0 becomes 0x00ff0000, while entry 5 of the grey
  // ramp stays 0xff050505.
  if (key0) words[0] &= 0x00ffffffu;
}

}  // namespace wexo_bm

// ----------------------------------------------------------------- bitmaps

cbitmap *wexo_create_bitmap(int width, int height, int depth) {
  if (width <= 0 || height <= 0 || (depth != 8 && depth != 32)) return nullptr;
  // Sizes are worked out in 64 bits before the limit test: even the largest int width and height
  // at 4 bytes a pixel stay below 2^64, so an oversized request is refused instead of wrapping to
  // a small block.
  const uint64_t row_bytes = uint64_t(width) * uint64_t(depth / 8);
  const uint64_t pixel_bytes = row_bytes * uint64_t(height);
  const uint64_t head_bytes = sizeof(cbitmap) + uint64_t(height) * sizeof(uint8_t *);
  if (pixel_bytes > WEXO_BLOCK_LIMIT || head_bytes > WEXO_BLOCK_LIMIT) return nullptr;
  cbitmap *b = static_cast<cbitmap *>(wexo_calloc(size_t(head_bytes)));
  if (!b) return nullptr;
  b->pixels = static_cast<uint8_t *>(wexo_calloc(size_t(pixel_bytes)));
  if (!b->pixels) {
    wexo_free(b);
    return nullptr;
  }
  b->width = width;
  b->height = height;
  b->depth = depth;
  // The row table begins right behind the record. Rows have no padding, so row 3 of a 128-wide
  // 8-bit bitmap starts at byte 384.
  b->rows = reinterpret_cast<uint8_t **>(b + 1);
  for (int r = 0; r < height; r++) b->rows[r] = b->pixels + uint64_t(r) * row_bytes;
  b->extra = 0;
  wexo_reset_clip(b);
  wexo_items_created++;
  return b;
}

void wexo_destroy_bitmap(cbitmap *bitmap) {
  if (!bitmap || bitmap == wexo_screen) return;
  wexo_free(bitmap->pixels);
  wexo_free(bitmap);
  wexo_items_created--;
}

void wexo_clear_bitmap(cbitmap *bitmap) {
  if (!has_pixels(bitmap)) return;
  const size_t row_bytes = size_t(bitmap->width) * size_t(bitmap->depth / 8);
  for (int r = 0; r < bitmap->height; r++) std::memset(bitmap->rows[r], 0, row_bytes);
}

void wexo_set_clip(cbitmap *bitmap, int x0, int y0, int x1, int y1) {
  if (!bitmap || bitmap == wexo_screen) return;
  bitmap->clip_left = std::max(x0, 0);
  bitmap->clip_right = std::min(x1, bitmap->width);
  bitmap->clip_top = std::max(y0, 0);
  bitmap->clip_bottom = std::min(y1, bitmap->height);
}

void wexo_reset_clip(cbitmap *bitmap) {
  if (!bitmap || bitmap == wexo_screen) return;
  bitmap->clip_left = 0;
  bitmap->clip_right = bitmap->width;
  bitmap->clip_top = 0;
  bitmap->clip_bottom = bitmap->height;
}

void wexo_save_clip(const cbitmap *bitmap) {
  if (!bitmap || bitmap == wexo_screen) return;
  // There is one slot for all bitmaps: a second save overwrites the first, so save and restore
  // pairs cannot nest.
  wexo_clipdat = {bitmap->clip_left, bitmap->clip_right, bitmap->clip_top, bitmap->clip_bottom};
}

void wexo_restore_clip(cbitmap *bitmap) {
  if (!bitmap || bitmap == wexo_screen) return;
  // The edges come back unclamped, even on a bitmap smaller than the saved one; clip_box cuts them
  // to the bitmap when something is drawn.
  bitmap->clip_left = wexo_clipdat.left;
  bitmap->clip_right = wexo_clipdat.right;
  bitmap->clip_top = wexo_clipdat.top;
  bitmap->clip_bottom = wexo_clipdat.bottom;
}

// The six values are worked on 64 bits wide so that no input can overflow;
// whenever something is left to copy they are back inside both bitmaps.
void wexo_clip(const cbitmap *src, const cbitmap *dst, int &sx, int &sy, int &dx, int &dy, int &w, int &h) {
  const box k = clip_box(dst);
  int64_t Sx = sx, Sy = sy, Dx = dx, Dy = dy, W = w, H = h;
  // Only h is changed here and the other values stay unclipped, so a caller must test both w and h
  // before using the rest.
  if (Sx >= src->width || Sy >= src->height || Dx >= k.right || Dy >= k.bottom) {
    h = 0;
    return;
  }
  // Cutting source columns left of 0 moves the destination right by the same amount, so each pixel
  // keeps its place: sx -3, dx 10, w 8 become 0, 13, 5. This has to precede the clip tests below,
  // which need the shifted dx.
  if (Sx < 0) {
    W += Sx;
    Dx -= Sx;
    Sx = 0;
  }
  if (Sy < 0) {
    H += Sy;
    Dy -= Sy;
    Sy = 0;
  }
  if (Sx + W > src->width) W = src->width - Sx;
  if (Sy + H > src->height) H = src->height - Sy;
  // The same trade in reverse: with left 4 and dx 1, three columns are dropped, sx grows by 3 and
  // dx becomes 4.
  if (Dx < k.left) {
    const int64_t d = k.left - Dx;
    W -= d;
    Sx += d;
    Dx = k.left;
  }
  if (Dy < k.top) {
    const int64_t d = k.top - Dy;
    H -= d;
    Sy += d;
    Dy = k.top;
  }
  if (Dx + W > k.right) W = k.right - Dx;
  if (Dy + H > k.bottom) H = k.bottom - Dy;
  sx = sat32(Sx);
  sy = sat32(Sy);
  dx = sat32(Dx);
  dy = sat32(Dy);
  w = sat32(W);
  h = sat32(H);
}

// ------------------------------------------------------------------ pixels

void wexo_putpixel(cbitmap *bitmap, int x, int y, uint32_t value) {
  if (!has_pixels(bitmap)) return;
  if (inside(clip_box(bitmap), x, y)) store(bitmap, x, y, value);
}

void wexo_put_pixel(cbitmap *bitmap, int x, int y, uint32_t value) { wexo_putpixel(bitmap, x, y, value); }

uint32_t wexo_getpixel(const cbitmap *bitmap, int x, int y) {
  if (!has_pixels(bitmap) || !inside(clip_box(bitmap), x, y)) return 0;
  return bitmap->depth == 8 ? bitmap->rows[y][x] : wexo_row32(bitmap, y)[x];
}

namespace {

// Two end points whose codes share a bit lie beyond the same edge, so no part of the line between
// them is visible; two codes of 0 need no clipping. wexo_line relies on both facts.
int outcode(const box &k, int64_t x, int64_t y) {
  int c = 0;
  if (x < k.left) c |= 1;
  if (y < k.top) c |= 2;
  if (x >= k.right) c |= 4;
  if (y >= k.bottom) c |= 8;
  return c;
}

// Fills n pixels of row y from column x; the span lies inside the bitmap.
void fill_span(cbitmap *b, int y, int x, int n, uint32_t colour) {
  if (b->depth == 8)
    std::memset(b->rows[y] + x, static_cast<uint8_t>(colour), size_t(n));
  else
    std::fill_n(wexo_row32(b, y) + x, n, colour);
}

// ((0x10000 - t) * a + t * b) >> 16. A t far outside 0..0x10000 (which the
// clipper can produce from extreme coordinates) needs more than 64 bits.
int32_t interp(int32_t a, int32_t b, int64_t t) {
  // With a 10, b 20 and t 0x8000 the sum is 30 * 0x8000, which gives 15. Negative sums round down
  // as well, so -1.5 becomes -2, matching floor_shr16.
  const __int128 v = static_cast<__int128>(0x10000 - t) * a + static_cast<__int128>(t) * b;
  const __int128 q = v >= 0 ? v >> 16 : -((-v + 0xffff) >> 16);
  return q < INT32_MIN ? INT32_MIN : q > INT32_MAX ? INT32_MAX : static_cast<int32_t>(q);
}

// n + 1 points from (x0, y0) to (x1, y1) in 16.16 steps from the pixel
// centres; each one is stored only inside the clip rectangle.
void step_line(cbitmap *b, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
  const box k = clip_box(b);
  const int64_t ddx = int64_t(x1) - x0, ddy = int64_t(y1) - y0;
  int64_t n = std::max(ddx < 0 ? -ddx : ddx, ddy < 0 ? -ddy : ddy);
  // A single point would divide by zero below; one step of length 0 stores the same pixel twice
  // instead.
  if (n == 0) n = 1;
  // The longer axis moves one whole pixel a step. From (0, 0) to (4, 2), n is 4 and step_y 0x8000,
  // so the rows run 0, 1, 1, 2, 2. The half-pixel start also absorbs the remainder lost in the
  // division, which keeps the last point exact for up to 0x8000 steps.
  const int64_t step_x = ddx * 0x10000 / n, step_y = ddy * 0x10000 / n;
  int64_t px = int64_t(x0) * 0x10000 + 0x8000, py = int64_t(y0) * 0x10000 + 0x8000;
  for (int64_t i = 0; i <= n; i++) {
    const int64_t x = floor_shr16(px), y = floor_shr16(py);
    if (inside(k, x, y)) store(b, x, y, colour);
    px += step_x;
    py += step_y;
  }
}

}  // namespace

int code_point(const cbitmap *bitmap, int x, int y) { return outcode(clip_box(bitmap), x, y); }

// ------------------------------------------------------- lines, rectangles

void wexo_hline(cbitmap *bitmap, int x0, int x1, int y, uint32_t colour) {
  if (!has_pixels(bitmap)) return;
  const box k = clip_box(bitmap);
  if (y < k.top || y >= k.bottom) return;
  // The exclusive right edge turns inclusive here: x0 9 and x1 -2 with left 0 give columns 0 to 9.
  // Clamping before the subtraction keeps the length from overflowing.
  const int a = std::max(std::min(x0, x1), k.left);
  const int e = std::min(std::max(x0, x1), k.right - 1);
  if (a <= e) fill_span(bitmap, y, a, e - a + 1, colour);
}

void wexo_vline(cbitmap *bitmap, int x, int y0, int y1, uint32_t colour) {
  if (!has_pixels(bitmap)) return;
  const box k = clip_box(bitmap);
  if (x < k.left || x >= k.right) return;
  const int a = std::max(std::min(y0, y1), k.top);
  const int e = std::min(std::max(y0, y1), k.bottom - 1);
  for (int y = a; y <= e; y++) store(bitmap, x, y, colour);
}

// End points outside the clip are pulled onto its edges one at a time; after
// each pull the two ends swap places, so the clipper alternates between them.
void wexo_line(cbitmap *bitmap, int x0, int y0, int x1, int y1, uint32_t colour) {
  if (!has_pixels(bitmap)) return;
  if (x0 == x1) {
    wexo_vline(bitmap, x0, y0, y1, colour);
    return;
  }
  if (y0 == y1) {
    wexo_hline(bitmap, x0, x1, y0, colour);
    return;
  }
  const box k = clip_box(bitmap);
  if (k.left >= k.right || k.top >= k.bottom) return;
  // Real lines settle within a few rounds; the bound only guards the
  // degenerate extrapolations that coordinates near the int32 limits allow.
  for (int round = 0; round < 64; round++) {
    const int c0 = outcode(k, x0, y0), c1 = outcode(k, x1, y1);
    if ((c0 | c1) == 0) {
      step_line(bitmap, x0, y0, x1, y1, colour);
      return;
    }
    if (c0 & c1) return;
    // The shared-edge test has put x1 on the other side of this edge, so the divisor is not 0.
    // With left 0, a line from (-4, 0) to (4, 8) gets t 0x8000 and its first end moves to (0, 4);
    // max makes up for rounding that falls short of the edge.
    if (x0 < k.left) {
      const int64_t t = (int64_t(k.left) - x0) * 0x10000 / (int64_t(x1) - x0);
      y0 = interp(y0, y1, t);
      x0 = std::max(interp(x0, x1, t), k.left);
    } else if (x0 >= k.right) {
      // The + 1 aims at the last column inside the exclusive edge: with right 128, x0 130 and x1
      // 120, t is three tenths and x0 becomes 127.
      const int64_t t = (int64_t(x0) - k.right + 1) * 0x10000 / (int64_t(x0) - x1);
      y0 = interp(y0, y1, t);
      x0 = std::min(interp(x0, x1, t), k.right - 1);
    }
    if (y0 < k.top) {
      // The sideways pull above may have moved y0 onto y1, so this divisor needs its own test.
      if (y1 == y0) return;
      const int64_t t = (int64_t(k.top) - y0) * 0x10000 / (int64_t(y1) - y0);
      x0 = interp(x0, x1, t);
      y0 = std::max(interp(y0, y1, t), k.top);
    } else if (y0 >= k.bottom) {
      if (y1 == y0) return;
      const int64_t t = (int64_t(y0) - k.bottom + 1) * 0x10000 / (int64_t(y0) - y1);
      x0 = interp(x0, x1, t);
      y0 = std::min(interp(y0, y1, t), k.bottom - 1);
    }
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
}

void wexo_line_noclip(cbitmap *bitmap, int x0, int y0, int x1, int y1, uint32_t colour) {
  if (!has_pixels(bitmap)) return;
  // step_line still tests each pixel against the clip; what is skipped is pulling the ends in. The
  // slope thus comes from the original ends, and the full length is walked, visible or not.
  step_line(bitmap, x0, y0, x1, y1, colour);
}

void wexo_rectfill(cbitmap *bitmap, int x0, int y0, int x1, int y1, uint32_t colour) {
  if (!has_pixels(bitmap)) return;
  const box k = clip_box(bitmap);
  const int left = std::max(std::min(x0, x1), k.left), right = std::min(std::max(x0, x1), k.right - 1);
  const int top = std::max(std::min(y0, y1), k.top), bottom = std::min(std::max(y0, y1), k.bottom - 1);
  if (left > right) return;
  for (int y = top; y <= bottom; y++) fill_span(bitmap, y, left, right - left + 1, colour);
}

void wexo_rect(cbitmap *bitmap, int x0, int y0, int x1, int y1, uint32_t colour) {
  if (!has_pixels(bitmap)) return;
  wexo_vline(bitmap, x0, y0, y1, colour);
  wexo_vline(bitmap, x1, y0, y1, colour);
  wexo_hline(bitmap, x0, x1, y0, colour);
  wexo_hline(bitmap, x0, x1, y1, colour);
}

// A bevelled panel: the top and right edges in one colour, the bottom and left
// in the other; the top-left and bottom-right corners keep the fill.
void wexo_rect_lit(cbitmap *bitmap, int x0, int y0, int x1, int y1, uint32_t first_edge, uint32_t fill,
                   uint32_t second_edge) {
  if (!has_pixels(bitmap)) return;
  wexo_rectfill(bitmap, x0, y0, x1, y1, fill);
  // The fill accepts corners in either order but the edges do not: swapped corners, or a panel one
  // pixel wide or high, keep the plain fill.
  if (x0 >= x1 || y0 >= y1) return;
  // For corners (0, 0) and (3, 3) the top covers x 1 to 3 and the right side y 0 to 2, meeting at
  // (3, 0); the other two edges meet at (0, 3).
  wexo_hline(bitmap, x0 + 1, x1, y0, second_edge);
  wexo_vline(bitmap, x1, y0, y1 - 1, second_edge);
  wexo_hline(bitmap, x0, x1 - 1, y1, first_edge);
  wexo_vline(bitmap, x0, y0 + 1, y1, first_edge);
}
