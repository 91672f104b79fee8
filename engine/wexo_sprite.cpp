// Sprite drawing: colour key, alpha blend, mirrored, silhouette and remapped copies.
#include "wexo_sprite.h"

#include <algorithm>
#include <cstring>

#include "wexo_bitmap_util.h"

using namespace wexo_bm;

namespace {

bool spans_overlap(const uint8_t *a, const uint8_t *b, size_t n) {
  const uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  return x < y + n && y < x + n;
}

// True when none of the eight bytes is 0.
bool no_zero_byte(uint64_t v) {
  return ((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) == 0;
}

void key_copy_bytes(const uint8_t *s, uint8_t *d, int n) {
  for (int i = 0; i < n; i++)
    if (s[i]) d[i] = s[i];
}

// Clipping of the mirrored draws. Rows clip as in wexo_clip; columns map
// destination dx + k to source sx + w - 1 - k, and every k whose destination
// column lies outside the clip or whose source column lies outside the source
// is dropped. On success the values describe the span for the _h inner loops:
// source columns sx.. forwards onto destination columns dx + w - 1 backwards.
bool clip_mirrored(const cbitmap *src, const cbitmap *dst, int &sx, int &sy, int &dx, int &dy, int &w, int &h) {
  const box k = clip_box(dst);
  if (sx >= src->width || dx >= k.right) return false;
  // The rows clip as in any copy: a one-column stand-in gives them.
  int one_sx = 0, one_dx = k.left, one_w = 1;
  wexo_clip(src, dst, one_sx, sy, one_dx, dy, one_w, h);
  if (one_w <= 0 || h <= 0) return false;
  const int64_t X = sx, D = dx, W = w;
  const int64_t k0 = std::max({int64_t(0), k.left - D, X + W - src->width});
  const int64_t k1 = std::min({W, k.right - D, X + W});
  if (k1 <= k0) return false;
  sx = int(X + W - k1);
  dx = int(D + k0);
  w = int(k1 - k0);
  return true;
}

// The plain (unmirrored) clip: false when nothing is left.
bool clip_plain(const cbitmap *src, const cbitmap *dst, int &sx, int &sy, int &dx, int &dy, int &w, int &h) {
  wexo_clip(src, dst, sx, sy, dx, dy, w, h);
  return w > 0 && h > 0;
}

}  // namespace

uint32_t wexo_blend32(uint32_t dst_pixel, uint32_t src_pixel, int alpha) {
  if (alpha <= 0) return dst_pixel & 0x00ffffffu;
  if (alpha >= 255) return src_pixel & 0x00ffffffu;
  const uint32_t a = uint32_t(alpha), ia = 255u - a;
  const uint32_t r = ((src_pixel >> 16 & 0xff) * a + (dst_pixel >> 16 & 0xff) * ia) / 255u;
  const uint32_t g = ((src_pixel >> 8 & 0xff) * a + (dst_pixel >> 8 & 0xff) * ia) / 255u;
  const uint32_t b = ((src_pixel & 0xff) * a + (dst_pixel & 0xff) * ia) / 255u;
  return r << 16 | g << 8 | b;
}

void wexo_draw_sprite(cbitmap *src, cbitmap *dst, int sx, int sy, int dx, int dy, int w, int h) {
  if (!src || !dst || !has_pixels(src) || src->depth != dst->depth) return;
  if (!clip_plain(src, dst, sx, sy, dx, dy, w, h)) return;
  if (dst == wexo_screen) {
    wexo_blit_to_video_plat(src, sx, sy, dx, dy, w, h);
    return;
  }
  if (!has_pixels(dst)) return;
  if (src->depth == 32)
    wexo_draw_sprite32(src, dst, sx, sy, dx, dy, w, h);
  else
    wexo_draw_sprite8(src, dst, sx, sy, dx, dy, w, h);
}

// Sixteen source bytes at a time: all zero skips, none zero copies whole;
// spans that overlap (a bitmap drawn onto itself) go byte by byte.
void wexo_draw_sprite8(cbitmap *src, cbitmap *dst, int sx, int sy, int dx, int dy, int w, int h) {
  for (int j = 0; j < h; j++) {
    const uint8_t *s = src->rows[sy + j] + sx;
    uint8_t *d = dst->rows[dy + j] + dx;
    if (spans_overlap(s, d, size_t(w))) {
      key_copy_bytes(s, d, w);
      continue;
    }
    int i = 0;
    for (; i + 16 <= w; i += 16) {
      uint64_t lo, hi;
      std::memcpy(&lo, s + i, 8);
      std::memcpy(&hi, s + i + 8, 8);
      if ((lo | hi) == 0) continue;
      if (no_zero_byte(lo) && no_zero_byte(hi))
        std::memcpy(d + i, s + i, 16);
      else
        key_copy_bytes(s + i, d + i, 16);
    }
    key_copy_bytes(s + i, d + i, w - i);
  }
}

void wexo_draw_sprite32(cbitmap *src, cbitmap *dst, int sx, int sy, int dx, int dy, int w, int h) {
  for (int j = 0; j < h; j++) {
    const uint32_t *s = wexo_row32(src, sy + j) + sx;
    uint32_t *d = wexo_row32(dst, dy + j) + dx;
    for (int i = 0; i < w; i++) {
      const uint32_t p = s[i];
      d[i] = (d[i] & 0xff000000u) | wexo_blend32(d[i], p, int(p >> 24));
    }
  }
}

void wexo_draw_sprite_h(cbitmap *src, cbitmap *dst, int sx, int sy, int dx, int dy, int w, int h) {
  if (!has_pixels(src) || !has_pixels(dst) || src->depth != dst->depth) return;
  if (!clip_mirrored(src, dst, sx, sy, dx, dy, w, h)) return;
  if (src->depth == 8) {
    wexo_draw_sprite8_h(src, dst, sx, sy, dx, dy, w, h);
    return;
  }
  // 32-bit pairs: the same column mapping, blended as wexo_draw_sprite32 blends.
  for (int j = 0; j < h; j++) {
    const uint32_t *s = wexo_row32(src, sy + j) + sx;
    uint32_t *d = wexo_row32(dst, dy + j) + dx + w - 1;
    for (int m = 0; m < w; m++) {
      const uint32_t p = s[m];
      d[-m] = (d[-m] & 0xff000000u) | wexo_blend32(d[-m], p, int(p >> 24));
    }
  }
}

void wexo_draw_sprite8_h(cbitmap *src, cbitmap *dst, int sx, int sy, int dx, int dy, int w, int h) {
  for (int j = 0; j < h; j++) {
    const uint8_t *s = src->rows[sy + j] + sx;
    uint8_t *d = dst->rows[dy + j] + dx + w - 1;
    for (int m = 0; m < w; m++)
      if (s[m]) d[-m] = s[m];
  }
}

void wexo_draw_sprite_col(cbitmap *src, cbitmap *dst, int sx, int sy, int dx, int dy, int w, int h, uint32_t colour,
                          int flags) {
  if (!has_pixels(src) || !has_pixels(dst) || src->depth != 8) return;
  const bool mirror = (flags & WEXO_SPRITE_MIRROR) != 0;
  if (mirror ? !clip_mirrored(src, dst, sx, sy, dx, dy, w, h) : !clip_plain(src, dst, sx, sy, dx, dy, w, h)) return;
  for (int j = 0; j < h; j++) {
    const uint8_t *s = src->rows[sy + j] + sx;
    for (int m = 0; m < w; m++)
      if (s[m]) store(dst, mirror ? dx + w - 1 - m : dx + m, dy + j, colour);
  }
}

namespace {

// Where the 8-bit source is non-zero, the destination takes table[source]
// (remap_destination false) or table[destination] (true).
void draw_remapped(cbitmap *src, cbitmap *dst, int sx, int sy, int dx, int dy, int w, int h, const uint8_t *table,
                   bool remap_destination) {
  if (!table || !has_pixels(src) || !has_pixels(dst) || src->depth != 8 || dst->depth != 8) return;
  if (!clip_plain(src, dst, sx, sy, dx, dy, w, h)) return;
  for (int j = 0; j < h; j++) {
    const uint8_t *s = src->rows[sy + j] + sx;
    uint8_t *d = dst->rows[dy + j] + dx;
    for (int i = 0; i < w; i++)
      if (s[i]) d[i] = table[remap_destination ? d[i] : s[i]];
  }
}

}  // namespace

void wexo_draw_sprite_pal(cbitmap *src, cbitmap *dst, int sx, int sy, int dx, int dy, int w, int h,
                          const uint8_t *table) {
  draw_remapped(src, dst, sx, sy, dx, dy, w, h, table, false);
}

void wexo_draw_sprite_shadow(cbitmap *src, cbitmap *dst, int sx, int sy, int dx, int dy, int w, int h,
                             const uint8_t *table) {
  draw_remapped(src, dst, sx, sy, dx, dy, w, h, table, true);
}
