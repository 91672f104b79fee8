// The console's shape rasterisers (see vorn5_gfx.h for the pixel write, the
// clip and the counts).
//
// Design:
// - One `pen` per call holds the pixel write's inputs (colour word, pattern
//   word, masks) taken from the draw state when the call starts.
// - Rows are written eight pixels at a time: the result of the pixel write on
//   a row depends only on x & 3, so the pen expands into four lanes of
//   "keep these bits of the old pixel, or in these colour bits", repeated
//   over a 64-bit word. With no transparency and the write mask full, the
//   keep part is 0 and a row is a plain store of that word.
// - The ovals and circles are written once, as templates over a plotter that
//   plots one pixel and one span: the console's (pattern, masks, counted
//   spans) and the editors' plain engine operations use the same stepping.
// - Lines clip once, up front, to a range of steps k0..k1 (vorn5_gfx_line.h);
//   nothing is tested per pixel, so the debug and sanitizer builds assert
//   that every drawn step lies inside the clip rectangle.
#include "vorn5_gfx.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/wexo_events.h"
#include "vorn5_gfx_line.h"
#include "vorn5_machine.h"

namespace {

using vorn5_gfx::clip_rect;
using vorn5_gfx::drawable;

const vorn5_draw_state &draw_state() { return pstate.cart_state.draw_state; }

// v / 2 rounded towards minus infinity (an arithmetic shift right by 1).
inline int64_t floor_half(int64_t v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

// The pixel write of one call.
struct pen {
  uint32_t pattern;
  uint32_t col;
  uint32_t wr;    // W & R: the colour bits that are written
  uint32_t keep;  // ~W & 0xf: the old bits that stay
  bool transparent;

  pen(int colour, uint32_t pattern_word) {
    const vorn5_draw_state &d = draw_state();
    pattern = pattern_word;
    col = uint32_t(colour);
    wr = uint32_t(d.bitplane_write_mask) & uint32_t(d.bitplane_read_mask) & 0xfu;
    keep = ~uint32_t(d.bitplane_write_mask) & 0xfu;
    transparent = (pattern_word & VORN5_FILLP_TRANSPARENT) != 0;
  }

  // No pattern bit is set: every pixel gets the low nibble.
  bool solid() const { return (pattern & 0xffffu) == 0; }

  void put(uint8_t *px, int x, int y) const {
    const int p = vorn5_pattern_bit(pattern, x, y);
    if (p && transparent) return;
    const uint32_t c = col >> (4 * p);
    *px = uint8_t((c & wr) | (*px & keep));
  }

  // Writes row[lo..hi] of row y, lo <= hi, both inside the bitmap.
  void span(uint8_t *row, int lo, int hi, int y) const {
    uint8_t lane_or[4], lane_keep[4];
    for (int j = 0; j < 4; j++) {
      const int p = vorn5_pattern_bit(pattern, j, y);
      if (p && transparent) {
        lane_or[j] = 0;
        lane_keep[j] = 0xff;
      } else {
        lane_or[j] = uint8_t((col >> (4 * p)) & wr);
        lane_keep[j] = uint8_t(keep);
      }
    }
    uint8_t or_bytes[8], keep_bytes[8];
    for (int i = 0; i < 8; i++) {
      or_bytes[i] = lane_or[(uint32_t(lo) + uint32_t(i)) & 3u];
      keep_bytes[i] = lane_keep[(uint32_t(lo) + uint32_t(i)) & 3u];
    }
    uint64_t or_word, keep_word;
    std::memcpy(&or_word, or_bytes, 8);
    std::memcpy(&keep_word, keep_bytes, 8);
    uint8_t *p = row + lo;
    int n = hi - lo + 1;
    if (keep_word == 0) {
      for (; n >= 8; n -= 8, p += 8) std::memcpy(p, &or_word, 8);
      for (int i = 0; i < n; i++) p[i] = or_bytes[i];
      return;
    }
    for (; n >= 8; n -= 8, p += 8) {
      uint64_t old;
      std::memcpy(&old, p, 8);
      old = (old & keep_word) | or_word;
      std::memcpy(p, &old, 8);
    }
    for (int i = 0; i < n; i++) p[i] = uint8_t((p[i] & keep_bytes[i]) | or_bytes[i]);
  }
};

// The span a..b (any order) within first..end - 1; false when empty.
inline bool span_bounds(int first, int end, int64_t a, int64_t b, int &lo, int &hi) {
  const int64_t l = std::max<int64_t>(std::min(a, b), first);
  const int64_t h = std::min<int64_t>(std::max(a, b), int64_t(end) - 1);
  if (l > h) return false;
  lo = int(l);
  hi = int(h);
  return true;
}

// The console's plotter: clipped pixels and counted spans through the pen.
struct console_plot {
  cbitmap *b;
  clip_rect k;
  pen p;
  console_plot(cbitmap *bmp, int col) : b(bmp), k(vorn5_gfx::clip_of(bmp)), p(col, uint32_t(draw_state().fill_pattern)) {}
  void pixel(int64_t x, int64_t y) const {
    if (k.inside(x, y)) p.put(&b->rows[y][x], int(x), int(y));
  }
  int64_t span(int64_t x0, int64_t x1, int64_t y) const {
    if (y < k.top || y >= k.bottom) return 0;
    int lo, hi;
    if (!span_bounds(k.left, k.right, x0, x1, lo, hi)) return 0;
    p.span(b->rows[y], lo, hi, int(y));
    return hi - lo + 1;
  }
  int64_t thin_span(int64_t x0, int64_t x1, int64_t y) const { return span(x0, x1, y); }
};

// The editors' plotter: the engine's plain pixel and span operations.
struct editor_plot {
  cbitmap *b;
  clip_rect k;
  uint32_t col;
  editor_plot(cbitmap *bmp, int colour) : b(bmp), k(vorn5_gfx::clip_of(bmp)), col(uint32_t(colour)) {}
  void pixel(int64_t x, int64_t y) const {
    if (k.inside(x, y)) wexo_putpixel(b, int(x), int(y), col);
  }
  int64_t span(int64_t x0, int64_t x1, int64_t y) const {
    if (y < k.top || y >= k.bottom) return 0;
    int lo, hi;
    if (!span_bounds(k.left, k.right, x0, x1, lo, hi)) return 0;
    wexo_hline(b, lo, hi, int(y), col);
    return hi - lo + 1;
  }
  // Thin ovals: a row of single pixels.
  int64_t thin_span(int64_t x0, int64_t x1, int64_t y) const {
    if (y < k.top || y >= k.bottom) return 0;
    int lo, hi;
    if (!span_bounds(k.left, k.right, x0, x1, lo, hi)) return 0;
    for (int x = lo; x <= hi; x++) wexo_putpixel(b, x, int(y), col);
    return hi - lo + 1;
  }
};

inline int count_result(int64_t n) { return int(std::min<int64_t>(n, INT32_MAX)); }

// ------------------------------------------------------------------ ovals

// The incremental ellipse's constants and its two moves, in integer type I.
template <class I>
struct ellipse_walk {
  I rx, ry, a2, b2, crit1, crit2, crit3, t, dxt, dyt, d2xt, d2yt, x, y;
  ellipse_walk(I rx_, I ry_) : rx(rx_), ry(ry_) {
    a2 = rx * rx;
    b2 = ry * ry;
    crit1 = -(a2 / 4 + rx % 2 + b2);
    crit2 = -(b2 / 4 + ry % 2 + a2);
    crit3 = -(b2 / 4 + ry % 2);
    t = -a2 * ry;
    dxt = 0;
    dyt = -2 * a2 * ry;
    d2xt = 2 * b2;
    d2yt = 2 * a2;
    x = 0;
    y = ry;
  }
  bool running() const { return y >= 0 && x <= rx; }
  bool x_only() const { return t + b2 * x <= crit1 || t + a2 * y <= crit3; }
  bool y_only() const { return t - a2 * y > crit2; }
  void step_x() {
    x += 1;
    dxt += d2xt;
    t += dxt;
  }
  void step_y() {
    y -= 1;
    dyt += d2yt;
    t += dyt;
  }
};

template <class Plot>
int64_t ellipse_outline(const Plot &plot, int64_t cx, int64_t cy, int64_t rx, int64_t ry, int64_t ox, int64_t oy) {
  if (rx < 0 || ry < 0) return 0;
  ellipse_walk<int64_t> e(rx, ry);
  int64_t count = 0;
  while (e.running()) {
    const int64_t x = e.x, y = e.y;
    int plots = 1;
    plot.pixel(cx + ox + x, cy + oy + y);
    if (oy || y) {
      if (ox || x) {
        plot.pixel(cx - x, cy - y);
        plots++;
      }
      plot.pixel(cx + ox + x, cy - y);
      plots++;
    }
    if (ox || x) {
      plot.pixel(cx - x, cy + oy + y);
      plots++;
    }
    count += plots + 1;
    if (e.x_only()) {
      e.step_x();
    } else if (e.y_only()) {
      e.step_y();
    } else {
      e.step_x();
      e.step_y();
    }
  }
  return count;
}

template <class I, class Plot>
int64_t ellipse_fill(const Plot &plot, int64_t cx, int64_t cy, I rx, I ry, int64_t ox, int64_t oy) {
  if (rx < 0 || ry < 0) return 0;
  ellipse_walk<I> e(rx, ry);
  int64_t sum = 0;
  while (e.running()) {
    sum += 8;
    if (e.x_only()) {
      e.step_x();
      continue;
    }
    const int64_t x = e.x, y = e.y;
    sum += plot.span(cx - x, cx + ox + x, cy - y);
    if (e.y_only()) {
      if (y != 0) sum += plot.span(cx - x, cx + ox + x, cy + oy + y);
      e.step_y();
    } else {
      sum += plot.span(cx - x, cx + ox + x, cy + oy + y);
      e.step_x();
      e.step_y();
    }
  }
  if (oy == 1) sum += plot.span(cx - rx, cx + rx + ox, cy + 1);
  if (ry == 0) sum += plot.span(cx - rx, cx + rx, cy);
  return sum;
}

// What an oval box comes to before any pixel is drawn.
enum oval_case { OVAL_THIN, OVAL_REJECT, OVAL_COVERS_CLIP, OVAL_DRAW };
struct oval_box {
  int64_t xmin, xmax, ymin, ymax, w, h, cx, cy, rx, ry, ox, oy;
};

oval_case oval_setup(const clip_rect &k, int x0, int y0, int x1, int y1, oval_box &o) {
  o.xmin = std::min(x0, x1);
  o.xmax = std::max(x0, x1);
  o.ymin = std::min(y0, y1);
  o.ymax = std::max(y0, y1);
  o.w = o.xmax - o.xmin;
  o.h = o.ymax - o.ymin;
  if (o.h < 2 || o.w < 2) return OVAL_THIN;
  o.cx = floor_half(o.xmin + o.xmax);
  o.cy = floor_half(o.ymin + o.ymax);
  o.rx = o.w >> 1;
  o.ry = o.h >> 1;
  o.ox = o.w & 1;
  o.oy = o.h & 1;
  const int64_t a = o.rx * 7 / 10, b = o.ry * 7 / 10;
  if (o.w > int64_t(k.right) - k.left && o.cx + a >= k.right && o.cx - a < k.left && o.cy - b < k.top &&
      o.cy + b >= k.bottom)
    return OVAL_COVERS_CLIP;
  if (o.xmin >= k.right || o.xmax < k.left || o.ymin >= k.bottom || o.ymax < k.top) return OVAL_REJECT;
  return OVAL_DRAW;
}

// Rows ymin..ymax of a thin box (rows outside the clip count 0, so only the
// clip's rows are visited).
template <class Plot>
int64_t thin_rows(const Plot &plot, const oval_box &o) {
  int64_t sum = 0;
  const int64_t top = std::max<int64_t>(o.ymin, plot.k.top);
  const int64_t bottom = std::min<int64_t>(o.ymax, int64_t(plot.k.bottom) - 1);
  for (int64_t y = top; y <= bottom; y++) sum += plot.thin_span(o.xmin, o.xmax, y);
  return sum;
}

template <class Plot>
int64_t oval_outline(const Plot &plot, int x0, int y0, int x1, int y1) {
  oval_box o;
  switch (oval_setup(plot.k, x0, y0, x1, y1, o)) {
    case OVAL_THIN: return thin_rows(plot, o);
    case OVAL_DRAW: return ellipse_outline(plot, o.cx, o.cy, o.rx, o.ry, o.ox, o.oy);
    default: return 0;
  }
}

template <class Plot>
int64_t oval_filled(const Plot &plot, int x0, int y0, int x1, int y1) {
  oval_box o;
  switch (oval_setup(plot.k, x0, y0, x1, y1, o)) {
    case OVAL_THIN: return thin_rows(plot, o);
    case OVAL_COVERS_CLIP: {
      int64_t sum = 0;
      for (int y = plot.k.top; y < plot.k.bottom; y++) sum += plot.span(plot.k.left, int64_t(plot.k.right) - 1, y);
      return sum;
    }
    case OVAL_DRAW:
      if (o.w >= 128 || o.h >= 128) return ellipse_fill<int64_t>(plot, o.cx, o.cy, o.rx, o.ry, o.ox, o.oy);
      return ellipse_fill<int32_t>(plot, o.cx, o.cy, int32_t(o.rx), int32_t(o.ry), o.ox, o.oy);
    default: return 0;
  }
}

// --------------------------------------------------------------- circles

// The midpoint circle: eight points per step; `even` moves the right and
// bottom halves one pixel out.
template <class Plot>
void midpoint_circle(const Plot &plot, int64_t cx, int64_t cy, int64_t r, int even) {
  if (r < 0) return;
  int64_t x = r, y = 0, d = 1 - r;
  while (y <= x) {
    plot.pixel(cx + x + even, cy + y + even);
    plot.pixel(cx - x, cy + y + even);
    plot.pixel(cx + x + even, cy - y);
    plot.pixel(cx - x, cy - y);
    plot.pixel(cx + y + even, cy + x + even);
    plot.pixel(cx - y, cy + x + even);
    plot.pixel(cx + y + even, cy - x);
    plot.pixel(cx - y, cy - x);
    if (d < 0) {
      d += 2 * y + 3;
    } else {
      d += 2 * (y - x) + 5;
      x -= 1;
    }
    y += 1;
  }
}

// The midpoint filled circle: four spans per step, summed.
template <class Plot>
int64_t midpoint_fillcircle(const Plot &plot, int64_t cx, int64_t cy, int64_t r, int even) {
  if (r < 0) return 0;
  int64_t x = r, y = 0, d = 1 - r, sum = 0;
  while (y <= x) {
    sum += plot.span(cx - x, cx + x + even, cy + y + even);
    sum += plot.span(cx - x, cx + x + even, cy - y);
    sum += plot.span(cx - y, cx + y + even, cy + x + even);
    sum += plot.span(cx - y, cx + y + even, cy - x);
    if (d < 0) {
      d += 2 * y + 3;
    } else {
      d += 2 * (y - x) + 5;
      x -= 1;
    }
    y += 1;
  }
  return sum;
}

}  // namespace

// ------------------------------------------------------------- pixel write

int vorn5_mask_pixel(int old, int c) {
  const vorn5_draw_state &d = draw_state();
  const uint32_t w = uint32_t(d.bitplane_write_mask), r = uint32_t(d.bitplane_read_mask);
  return int(((uint32_t(c) & w & r) | (uint32_t(old) & ~w)) & 0xfu);
}

void putpixel(cbitmap *bmp, int x, int y, int col, uint32_t pattern) {
  if (!drawable(bmp) || !vorn5_gfx::clip_of(bmp).inside(x, y)) return;
  pen(col, pattern).put(&bmp->rows[y][x], x, y);
}

void putpixel_noclip(cbitmap *bmp, int x, int y, int col, uint32_t pattern) {
  if (!drawable(bmp) || x < 0 || y < 0 || x >= bmp->width || y >= bmp->height) return;
  pen(col, pattern).put(&bmp->rows[y][x], x, y);
}

// ----------------------------------------------------------- spans, rects

int draw_hline(cbitmap *bmp, int x0, int x1, int y, int col) {
  if (!drawable(bmp)) return 0;
  return int(console_plot(bmp, col).span(x0, x1, y));
}

int draw_vline(cbitmap *bmp, int x, int y0, int y1, int col) {
  if (!drawable(bmp)) return 0;
  const console_plot plot(bmp, col);
  const clip_rect &k = plot.k;
  if (x < k.left || x >= k.right) return 0;
  int lo, hi;
  if (!span_bounds(k.top, k.bottom, y0, y1, lo, hi)) return 0;
  for (int y = lo; y <= hi; y++) plot.p.put(&bmp->rows[y][x], x, y);
  return hi - lo + 1;
}

int draw_rectfill(cbitmap *bmp, int x0, int y0, int x1, int y1, int col) {
  if (!drawable(bmp)) return 0;
  const console_plot plot(bmp, col);
  const int top = std::max(std::min(y0, y1), plot.k.top), bottom = std::min(std::max(y0, y1), plot.k.bottom - 1);
  int64_t sum = 0;
  for (int y = top; y <= bottom; y++) sum += plot.span(x0, x1, y);
  return count_result(sum);
}

// ------------------------------------------------------------------- line

int draw_line(cbitmap *bmp, int x0, int y0, int x1, int y1, int col) {
  if (!drawable(bmp)) return 0;
  const console_plot plot(bmp, col);
  vorn5_gfx::line_walk w;
  if (!vorn5_gfx::line_walk_setup(plot.k, x0, y0, x1, y1, w)) return 0;
  const pen &p = plot.p;
  int64_t X = w.X + w.k0 * w.sx, Y = w.Y + w.k0 * w.sy;
  if (p.solid()) {
    const uint8_t c = uint8_t(p.col & p.wr), keep = uint8_t(p.keep);
    for (int64_t k = w.k0; k <= w.k1; k++, X += w.sx, Y += w.sy) {
      const int x = int(vorn5_gfx::floor_shr16(X)), y = int(vorn5_gfx::floor_shr16(Y));
      assert(plot.k.inside(x, y));
      uint8_t *px = &bmp->rows[y][x];
      *px = uint8_t(c | (*px & keep));
    }
    return w.count();
  }
  for (int64_t k = w.k0; k <= w.k1; k++, X += w.sx, Y += w.sy) {
    const int x = int(vorn5_gfx::floor_shr16(X)), y = int(vorn5_gfx::floor_shr16(Y));
    assert(plot.k.inside(x, y));
    p.put(&bmp->rows[y][x], x, y);
  }
  return w.count();
}

// ------------------------------------------------------------------ ovals

int draw_oval(cbitmap *bmp, int x0, int y0, int x1, int y1, int col) {
  if (!drawable(bmp)) return 0;
  return count_result(oval_outline(console_plot(bmp, col), x0, y0, x1, y1));
}

int draw_filloval(cbitmap *bmp, int x0, int y0, int x1, int y1, int col) {
  if (!drawable(bmp)) return 0;
  return count_result(oval_filled(console_plot(bmp, col), x0, y0, x1, y1));
}

int draw_ellipse_1(cbitmap *bmp, int cx, int cy, int rx, int ry, int ox, int oy, int col) {
  if (!drawable(bmp)) return 0;
  return count_result(ellipse_outline(console_plot(bmp, col), cx, cy, rx, ry, ox, oy));
}

int fill_ellipse_1(cbitmap *bmp, int cx, int cy, int rx, int ry, int ox, int oy, int col) {
  if (!drawable(bmp)) return 0;
  return count_result(ellipse_fill<int64_t>(console_plot(bmp, col), cx, cy, rx, ry, ox, oy));
}

int fill_ellipse_1_32bit(cbitmap *bmp, int cx, int cy, int rx, int ry, int ox, int oy, int col) {
  if (!drawable(bmp)) return 0;
  return count_result(ellipse_fill<int32_t>(console_plot(bmp, col), cx, cy, rx, ry, ox, oy));
}

void draw_circle(cbitmap *bmp, int cx, int cy, int r, int col) {
  if (!drawable(bmp)) return;
  midpoint_circle(console_plot(bmp, col), cx, cy, r, 0);
}

// ------------------------------------------------------------------- tint

namespace {
// Brightness rank of each colour (0 darkest).
const int col_to_b[16] = {0, 1, 3, 5, 4, 2, 11, 15, 7, 12, 13, 9, 8, 6, 10, 14};
const uint8_t tint_plain[16] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
const uint8_t tint_shift[16] = {0, 0, 1, 1, 0, 0, 1, 5, 1, 5, 5, 5, 1, 1, 1, 5};

// The left shift key (scancode 225).
bool left_shift_held() { return wexo_get_key_state(225) != 0; }
}  // namespace

void draw_tinted_rect_adaptive(cbitmap *bmp, int x0, int y0, int x1, int y1, int mode) {
  if (!drawable(bmp)) return;
  // Not clipped, but never outside the bitmap.
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, bmp->width - 1);
  y1 = std::min(y1, bmp->height - 1);
  if (x0 > x1 || y0 > y1) return;
  uint8_t table[16];
  if (mode != 1) {
    std::memcpy(table, tint_plain, 16);
  } else if (left_shift_held()) {
    std::memcpy(table, tint_shift, 16);
  } else {
    int64_t rank_count[16] = {};
    for (int y = y0; y <= y1; y++)
      for (int x = x0; x <= x1; x++) rank_count[col_to_b[bmp->rows[y][x] & 15]]++;
    const int64_t area = int64_t(x1 - x0 + 1) * (y1 - y0 + 1);
    const int64_t target = 2 * area / 3;
    int64_t below = rank_count[0], best_diff = -1;
    int best = 1;
    for (int k = 1; k <= 14; k++) {
      below += rank_count[k];
      const int64_t diff = below > target ? below - target : target - below;
      if (best_diff < 0 || diff < best_diff) {
        best_diff = diff;
        best = k;
      }
    }
    const int limit = best + 1;
    for (int c = 0; c < 16; c++) table[c] = col_to_b[c] >= limit ? 1 : 0;
  }
  for (int y = y0; y <= y1; y++)
    for (int x = x0; x <= x1; x++) bmp->rows[y][x] = table[bmp->rows[y][x] & 15];
}

// ------------------------------------------------------------ conversions

namespace {
inline int64_t rgb_distance(const uint8_t *rgb, uint32_t argb) {
  const int64_t r = int64_t((argb >> 16) & 0xff) - rgb[0];
  const int64_t g = int64_t((argb >> 8) & 0xff) - rgb[1];
  const int64_t b = int64_t(argb & 0xff) - rgb[2];
  return r * r + g * g + b * b;
}

// The index (into `candidates`) of the entry nearest to argb, first on ties.
int nearest(const uint8_t *const *candidates, int count, uint32_t argb) {
  int best = 0;
  int64_t best_d = rgb_distance(candidates[0], argb);
  for (int i = 1; i < count; i++) {
    const int64_t d = rgb_distance(candidates[i], argb);
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return best;
}

bool same_size(const cbitmap *a, const cbitmap *b) {
  return a && b && a->pixels && b->pixels && a != wexo_screen && b != wexo_screen && a->width == b->width &&
         a->height == b->height;
}

// Every pixel of a 32-bit source to the nearest of `count` colours; the
// target gets index_of[chosen].
void convert_down(const cbitmap *source, cbitmap *target, const uint8_t *const *rgb, const uint8_t *index_of,
                  int count) {
  // Pictures repeat their colours: a small direct-mapped memo of the RGB
  // values met so far saves the search (the same answers as without it).
  uint32_t memo_rgb[256];
  uint8_t memo_index[256];
  bool memo_used[256] = {};
  for (int y = 0; y < source->height; y++) {
    const uint32_t *in = wexo_row32(source, y);
    uint8_t *out = target->rows[y];
    for (int x = 0; x < source->width; x++) {
      const uint32_t key = in[x] & 0xffffffu;
      const uint32_t slot = (key ^ (key >> 8) ^ (key >> 16)) & 0xffu;
      if (!memo_used[slot] || memo_rgb[slot] != key) {
        memo_used[slot] = true;
        memo_rgb[slot] = key;
        memo_index[slot] = index_of[nearest(rgb, count, key)];
      }
      out[x] = memo_index[slot];
    }
  }
}
}  // namespace

void vorn5_convert_bitmap(cbitmap *source, cbitmap *target, const uint8_t *palette) {
  if (!same_size(source, target) || !palette) return;
  if (source->depth == target->depth) {
    wexo_blit(source, target, 0, 0, 0, 0, source->width, source->height);
  } else if (source->depth == 8 && target->depth == 32) {
    for (int y = 0; y < source->height; y++) {
      const uint8_t *in = source->rows[y];
      uint32_t *out = wexo_row32(target, y);
      for (int x = 0; x < source->width; x++) {
        const uint8_t *rgb = palette + 3 * in[x];
        const uint32_t alpha = in[x] ? 0xff000000u : 0u;
        out[x] = alpha | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
      }
    }
  } else if (source->depth == 32 && target->depth == 8) {
    const uint8_t *rgb[32];
    uint8_t index_of[32];
    for (int i = 0; i < 32; i++) {
      index_of[i] = uint8_t(i < 16 ? i : 128 + (i - 16));
      rgb[i] = palette + 3 * index_of[i];
    }
    convert_down(source, target, rgb, index_of, 32);
  }
}

void vorn5_convert_bitmap_to_screen_pal(cbitmap *source, cbitmap *target, const uint8_t *palette) {
  if (!same_size(source, target) || !palette || source->depth != 32 || target->depth != 8) return;
  const uint8_t *rgb[16];
  uint8_t index_of[16];
  for (int k = 0; k < 16; k++) {
    index_of[k] = uint8_t(k);
    rgb[k] = palette + 3 * (uint32_t(draw_state().screen_pal[k]) & 0xffu);
  }
  convert_down(source, target, rgb, index_of, 16);
}

// --------------------------------------------------------------- uncalled

void draw_circle_even(cbitmap *bmp, int cx, int cy, int r, int col) {
  if (!drawable(bmp)) return;
  midpoint_circle(console_plot(bmp, col), cx, cy, r, 1);
}

int draw_fillcircle(cbitmap *bmp, int cx, int cy, int r, int col) {
  if (!drawable(bmp)) return 0;
  return count_result(midpoint_fillcircle(console_plot(bmp, col), cx, cy, r, 0));
}

int draw_fillcircle_even(cbitmap *bmp, int cx, int cy, int r, int col) {
  if (!drawable(bmp)) return 0;
  return count_result(midpoint_fillcircle(console_plot(bmp, col), cx, cy, r, 1));
}

void draw_circle_editor(cbitmap *bmp, int cx, int cy, int r, int col) {
  if (!drawable(bmp)) return;
  midpoint_circle(editor_plot(bmp, col), cx, cy, r, 0);
}

void draw_fillcircle_editor(cbitmap *bmp, int cx, int cy, int r, int col) {
  if (!drawable(bmp)) return;
  midpoint_fillcircle(editor_plot(bmp, col), cx, cy, r, 0);
}

int draw_ellipse_1_editor(cbitmap *bmp, int cx, int cy, int rx, int ry, int ox, int oy, int col) {
  if (!drawable(bmp)) return 0;
  return count_result(ellipse_outline(editor_plot(bmp, col), cx, cy, rx, ry, ox, oy));
}

int fill_ellipse_1_editor(cbitmap *bmp, int cx, int cy, int rx, int ry, int ox, int oy, int col) {
  if (!drawable(bmp)) return 0;
  return count_result(ellipse_fill<int64_t>(editor_plot(bmp, col), cx, cy, rx, ry, ox, oy));
}

int draw_oval_editor(cbitmap *bmp, int x0, int y0, int x1, int y1, int col) {
  if (!drawable(bmp)) return 0;
  return count_result(oval_outline(editor_plot(bmp, col), x0, y0, x1, y1));
}

int draw_filloval_editor(cbitmap *bmp, int x0, int y0, int x1, int y1, int col) {
  if (!drawable(bmp)) return 0;
  return count_result(oval_filled(editor_plot(bmp, col), x0, y0, x1, y1));
}

void draw_line_editor(cbitmap *bmp, int x0, int y0, int x1, int y1, int col) {
  if (!drawable(bmp)) return;
  wexo_line_noclip(bmp, x0, y0, x1, y1, uint32_t(col));
}

void remap_bmp_palette(cbitmap *bmp, const int32_t table[16]) {
  if (!drawable(bmp) || !table) return;
  for (int y = 0; y < bmp->height; y++) {
    uint8_t *row = bmp->rows[y];
    for (int x = 0; x < bmp->width; x++) row[x] = uint8_t(table[row[x] & 15] & 15);
  }
}

void do_cls(int flag) {
  if (!flag) return;
  vorn5_draw_state &d = pstate.cart_state.draw_state;
  d.cursor_x = 0;
  d.cursor_y = 0;
  if (drawable(pstate.screen_bitmap)) wexo_clear_bitmap(pstate.screen_bitmap);
}
