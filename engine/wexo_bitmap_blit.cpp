// Opaque blits, the nearest-neighbour stretch, depth conversion and the
// nearest-colour searches.
#include <algorithm>
#include <cstring>

#include "wexo_bitmap.h"
#include "wexo_bitmap_util.h"
#include "wexo_sprite.h"

using namespace wexo_bm;

namespace {

// A whole-screen blit: pre-scaled in software when the window is at least
// twice the page in some direction, then handed to the window layer.
void blit_to_screen(cbitmap *src, int sx, int sy, int dx, int dy, int w, int h) {
  const int scale = wexo_get_preblit_scale();
  if (scale < 2) {
    wexo_blit_to_video_plat(src, sx, sy, dx, dy, w, h);
    return;
  }
  // From a scale of 2 the clipped rectangle goes unused: the whole source is enlarged and handed
  // over at (0, 0), so a 128 x 128 page at scale 4 arrives as 512 x 512.
  const int64_t fw = int64_t(scale) * src->width, fh = int64_t(scale) * src->height;
  if (fw > INT32_MAX || fh > INT32_MAX) return;
  cbitmap *&fat = fattened_back_page;
  // The enlarged copy is kept between calls and rebuilt when its size or depth no longer fits. fat
  // refers to the global itself, so clearing it leaves no dangling pointer if the creation below
  // fails.
  if (fat && (fat->width != fw || fat->height != fh || fat->depth != src->depth)) {
    wexo_destroy_bitmap(fat);
    fat = nullptr;
  }
  if (!fat) fat = wexo_create_bitmap(int(fw), int(fh), src->depth);
  if (!fat) return;
  wexo_stretch_blit(src, fat, 0, 0, int(fw), int(fh), 0);
  wexo_blit_to_video_plat(fat, 0, 0, 0, 0, int(fw), int(fh));
}

// One destination row of the stretch: n pixels from source positions
// pos, pos + step, ... (16.16).
template <typename Pixel, bool keyed>
void stretch_row(const Pixel *s, Pixel *d, int64_t n, int64_t pos, int64_t step) {
  for (int64_t i = 0; i < n; i++, pos += step) {
    const Pixel v = s[pos >> 16];
    if (!keyed) {
      d[i] = v;
    } else if (sizeof(Pixel) == 1) {
      if (v) d[i] = v;
    } else {
      const uint32_t p = uint32_t(v);
      d[i] = Pixel((uint32_t(d[i]) & 0xff000000u) | wexo_blend32(uint32_t(d[i]), p, int(p >> 24)));
    }
  }
}

template <typename Pixel, bool keyed>
void stretch_rows(cbitmap *src, cbitmap *dst, int64_t x0, int64_t y0, int64_t ncols, int64_t nrows, int64_t x_pos,
                  int64_t x_step, int64_t y_pos, int64_t y_step) {
  int64_t last_row = -1;
  for (int64_t j = 0; j < nrows; j++, y_pos += y_step) {
    const int64_t sy = y_pos >> 16;
    Pixel *d = reinterpret_cast<Pixel *>(dst->rows[y0 + j]) + x0;
    // An opaque enlargement repeats whole rows: copy the row just made.
    if (!keyed && sy == last_row && src != dst) {
      // Keyed rows cannot be reused this way, since they depend on what each destination row held.
      // With src equal to dst, rows already written may have changed the source, so those are
      // sampled again too.
      std::memcpy(d, reinterpret_cast<Pixel *>(dst->rows[y0 + j - 1]) + x0, size_t(ncols) * sizeof(Pixel));
      continue;
    }
    stretch_row<Pixel, keyed>(reinterpret_cast<const Pixel *>(src->rows[sy]), d, ncols, x_pos, x_step);
    last_row = sy;
  }
}

}  // namespace

void wexo_blit(cbitmap *src, cbitmap *dst, int sx, int sy, int dx, int dy, int w, int h) {
  if (!src || !dst || !has_pixels(src)) return;
  if (dst->depth < src->depth) return;
  // Clipping and the window test come before has_pixels(dst): the window has a clip but no pixels,
  // so the check would refuse it and nothing would be presented.
  wexo_clip(src, dst, sx, sy, dx, dy, w, h);
  if (w <= 0 || h <= 0) return;
  if (dst == wexo_screen) {
    blit_to_screen(src, sx, sy, dx, dy, w, h);
    return;
  }
  if (!has_pixels(dst)) return;
  if (src->depth == dst->depth) {
    const size_t bpp = size_t(src->depth / 8), bytes = size_t(w) * bpp;
    // memmove allows overlap within a row, and rows run top to bottom, so a copy inside one bitmap
    // holds when it moves up or sideways.
    for (int j = 0; j < h; j++) std::memmove(dst->rows[dy + j] + dx * bpp, src->rows[sy + j] + sx * bpp, bytes);
    return;
  }
  // 8-bit into 32-bit: every index opaque, index 0 included.
  uint32_t words[256];
  palette_words(words, wexo_palette, false);
  for (int j = 0; j < h; j++) {
    const uint8_t *s = src->rows[sy + j] + sx;
    uint32_t *d = wexo_row32(dst, dy + j) + dx;
    for (int i = 0; i < w; i++) d[i] = words[s[i]];
  }
}

void wexo_stretch_blit(cbitmap *src, cbitmap *dst, int dx, int dy, int dw, int dh, int flags) {
  if (!src || !dst || dw == 0 || dh == 0 || src->depth != dst->depth) return;
  const bool keyed = (flags & WEXO_STRETCH_TRANSPARENT) != 0;
  // An unscaled copy goes to the routines that also accept the window as dst; a real stretch needs
  // destination pixels and returns below without them.
  if (dw == src->width && dh == src->height) {
    if (keyed)
      wexo_draw_sprite(src, dst, 0, 0, dx, dy, dw, dh);
    else
      wexo_blit(src, dst, 0, 0, dx, dy, dw, dh);
    return;
  }
  if (!has_pixels(src) || !has_pixels(dst)) return;
  const box k = clip_box(dst);
  // Widening 128 columns to 256 gives x_step 0x8000. Sampling starts half a step in, at 0x4000, so
  // destination columns 0, 1, 2 read source columns 0, 0, 1. Shrinking to 64 gives 0x20000 and
  // reads 1, 3, 5.
  const int64_t x_step = (int64_t(src->width) << 16) / dw, y_step = (int64_t(src->height) << 16) / dh;
  // x0 - dx is the number of columns the clip cuts off. With dx -10, left 0 and a doubling, x_pos
  // becomes 0x54000 and the first visible column reads source column 5.
  const int64_t x0 = std::max<int64_t>(dx, k.left), y0 = std::max<int64_t>(dy, k.top);
  const int64_t ncols = std::min<int64_t>(dw - (x0 - dx), k.right - x0);
  const int64_t nrows = std::min<int64_t>(dh - (y0 - dy), k.bottom - y0);
  if (ncols <= 0 || nrows <= 0) return;
  // Source positions count from the unclipped corner (dx, dy).
  const int64_t x_pos = x_step / 2 + (x0 - dx) * x_step, y_pos = y_step / 2 + (y0 - dy) * y_step;
  if (src->depth == 8) {
    if (keyed)
      stretch_rows<uint8_t, true>(src, dst, x0, y0, ncols, nrows, x_pos, x_step, y_pos, y_step);
    else
      stretch_rows<uint8_t, false>(src, dst, x0, y0, ncols, nrows, x_pos, x_step, y_pos, y_step);
  } else {
    if (keyed)
      stretch_rows<uint32_t, true>(src, dst, x0, y0, ncols, nrows, x_pos, x_step, y_pos, y_step);
    else
      stretch_rows<uint32_t, false>(src, dst, x0, y0, ncols, nrows, x_pos, x_step, y_pos, y_step);
  }
}

// Pixels outside the source clip read as 0; only pixels inside the
// destination clip are stored.
void wexo_convert_bitmap(cbitmap *src, cbitmap *dst, const uint8_t *palette) {
  if (!has_pixels(src) || !has_pixels(dst)) return;
  if (src->width != dst->width || src->height != dst->height) return;
  if (src->depth == dst->depth) {
    wexo_blit(src, dst, 0, 0, 0, 0, src->width, src->height);
    return;
  }
  const box ks = clip_box(src), kd = clip_box(dst);
  if (src->depth == 8) {
    uint32_t words[256];
    // Unlike in wexo_blit, index 0 becomes a word with alpha 0 here, and pixels outside the source
    // clip get that same word.
    palette_words(words, palette, true);
    for (int y = kd.top; y < kd.bottom; y++) {
      uint32_t *d = wexo_row32(dst, y);
      for (int x = kd.left; x < kd.right; x++) d[x] = words[inside(ks, x, y) ? src->rows[y][x] : 0];
    }
    return;
  }
  const uint8_t *pal = palette_or_default(palette);
  uint32_t last_pixel = 0;
  // Seeded with the answer for black to match last_pixel 0, so the first comparison is valid. A
  // run of one colour then costs one palette search; alpha is masked off and starts no new one.
  int last_index = wexo_convert_colour(0, 0, 0, pal);
  for (int y = kd.top; y < kd.bottom; y++) {
    const uint32_t *s = wexo_row32(src, y);
    uint8_t *d = dst->rows[y];
    for (int x = kd.left; x < kd.right; x++) {
      const uint32_t p = inside(ks, x, y) ? s[x] & 0x00ffffffu : 0;
      if (p != last_pixel) {
        last_pixel = p;
        last_index = wexo_convert_colour(int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff), pal);
      }
      d[x] = uint8_t(last_index);
    }
  }
}

void wexo_draw_texture() {}

// ------------------------------------------------------------------ colours

namespace {

int distance(const uint8_t *entry, int r, int g, int b) {
  const int dr = entry[0] - r, dg = entry[1] - g, db = entry[2] - b;
  return dr * dr + dg * dg + db * db;
}

}  // namespace

int wexo_find_colour(int r, int g, int b, const uint8_t *palette) {
  const uint8_t *pal = palette_or_default(palette);
  int best = 0, best_distance = INT32_MAX;
  for (int i = 0; i < 256; i++) {
    const int d = distance(pal + 3 * i, r, g, b);
    if (d == 0) return i;
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return best;
}

int wexo_convert_colour(int r, int g, int b, const uint8_t *palette) {
  const uint8_t *pal = palette_or_default(palette);
  int best = 0, best_distance = INT32_MAX;
  for (int i = 0; i < 256; i++) {
    const int d = distance(pal + 3 * i, r, g, b);
    // Differences of 5, 1 and 0 sum to 26 and end the search, even if a later entry matches
    // exactly; 3, 3 and 3 give 27 and do not.
    if (d < 27) return i;
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return best;
}

void wexo_fade_palette_moment(const uint8_t *from, const uint8_t *to, int t) {
  if (!from || !to) return;
  // The range includes 256 so that the end of a fade yields exactly the target colours, as 0
  // yields exactly the starting ones.
  t = std::min(std::max(t, 0), 256);
  uint8_t mixed[WEXO_PALETTE_BYTES];
  // The two shares are rounded down separately, so a colour present in both can dip by one: 255
  // and 255 at t 128 give 127 + 127 = 254.
  for (int i = 0; i < WEXO_PALETTE_BYTES; i++) mixed[i] = uint8_t((from[i] * (256 - t) >> 8) + (to[i] * t >> 8));
  // Mixing into a local buffer lets wexo_palette itself serve as from or to, because it is
  // overwritten only after all 768 bytes have been read.
  wexo_set_palette(mixed);
}
