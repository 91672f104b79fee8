// The display output stage.
//
// Invariants:
// - Every byte the conversion writes is a palette entry AND 0x8f, so the
//   presented display holds only 0-15 and 128-143 whatever the cart put in
//   its registers or screen bytes; palettes are indexed by a pixel AND 15.
// - Picture operations touch only the top-left 128 x 128 of a bitmap and do
//   nothing to a bitmap that is smaller, not 8-bit or has no pixels.
// - The TV frame reads palette entries by an 8-bit index into a 768-byte
//   palette and the frame picture only inside its width and height; a
//   missing or too small picture skips the picture light.
// - The extended-palette glitch deadline is 0 until the first start after a
//   cart start (boot and run clear it), then stays set.
// - Wrapping arithmetic (the glitch's product, the reset glitch's copy
//   source) is done on unsigned 32-bit words.
#include "vorn5_display.h"

#include <algorithm>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "vorn5_app.h"
#include "vorn5_frontend.h"
#include "vorn5_machine.h"
#include "vorn5_memory.h"
#include "vorn5_runtime.h"
#include "wexo_bitmap.h"
#include "wexo_core.h"
#include "wexo_pod.h"
#include "wexo_random.h"

namespace {

constexpr int kSide = 128;
constexpr int kGlitchMs = 150;

bool usable(const cbitmap *b) {
  return b && b->pixels && b->rows && b->depth == 8 && b->width >= kSide && b->height >= kSide;
}

bool program_runs() { return vorn5_program_runs() != 0; }

// Row y uses bit (y AND 7) of the scanline byte y/8.
bool scanline_bit(const uint8_t *bits, int y) { return (bits[y >> 3] >> (y & 7)) & 1; }

uint8_t through(const int32_t *pal, uint8_t pixel) { return uint8_t(pal[pixel & 15] & 0x8f); }

}  // namespace

namespace {

// A table of every byte value through a palette: pal[v AND 15] AND 0x8f
// (so entry v is entry v AND 15).
struct Lut {
  uint8_t v[256];
  explicit Lut(const int32_t *pal) {
    for (int i = 0; i < 256; i++) v[i] = through(pal, uint8_t(i));
  }
};

#if defined(__x86_64__) || defined(__i386__)
// Sixteen pixels at a time: a table lookup by the low nibble is one byte
// shuffle of the table's first sixteen entries.
__attribute__((target("ssse3"))) void convert_row_shuffle(const Lut &lut, const uint8_t *s, uint8_t *d) {
  const __m128i table = _mm_loadu_si128(reinterpret_cast<const __m128i *>(lut.v));
  const __m128i nibble = _mm_set1_epi8(15);
  for (int x = 0; x < kSide; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + x));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d + x), _mm_shuffle_epi8(table, _mm_and_si128(v, nibble)));
  }
}

// Asked at static start-up, which may come before the compiler's own
// probe of the processor: the probe is run first.
const bool has_shuffle = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
#endif

void convert_row(const Lut &lut, const uint8_t *s, uint8_t *d) {
#if defined(__x86_64__) || defined(__i386__)
  if (has_shuffle) return convert_row_shuffle(lut, s, d);
#endif
  for (int x = 0; x < kSide; x++) d[x] = lut.v[s[x]];
}

}  // namespace

int vorn5_display_convert(const cbitmap *src, cbitmap *dst, const vorn5_display_input &in) {
  if (!usable(src) || !usable(dst)) return 0;
  int32_t secondary[16];
  for (int i = 0; i < 16; i++) secondary[i] = in.secondary_pal[i];
  const Lut screen(in.screen_pal);
  const int m = in.palette_mode;
  if (m == 16) {
    const Lut second(secondary);
    for (int y = 0; y < kSide; y++)
      convert_row(scanline_bit(in.scanline_bits, y) ? second : screen, src->rows[y], dst->rows[y]);
    return 1;
  }
  if (m == 32 && in.draw_mode == 1 && in.machine_running) {
    const Lut second(secondary);
    for (int y = 0; y < kSide; y++) {
      const uint8_t *s = src->rows[y];
      uint8_t *d = dst->rows[y];
      for (int x = 0; x < kSide / 2; x++) d[x] = (s[x + 64] ? second : screen).v[s[x]];
    }
    return 1;
  }
  if (m >= 48 && m <= 63) {
    const int c = m - 48;
    Lut band = screen;
    for (int y = 0; y < kSide; y++) {
      const int row_band = y >> 3;
      band.v[c] = uint8_t(secondary[scanline_bit(in.scanline_bits, y) ? (row_band + 1) & 15 : row_band] & 0x8f);
      convert_row(band, src->rows[y], dst->rows[y]);
    }
    return 1;
  }
  for (int y = 0; y < kSide; y++) convert_row(screen, src->rows[y], dst->rows[y]);
  return 0;
}

int vorn5_program_runs() { return L0 != nullptr && pstate.cart_state.cart_program != 0 ? 1 : 0; }

void blit_vorn5_back_page_to_vorn5_screen(int index) {
  vorn5_cart_state &cs = pstate.cart_state;
  const bool runs = program_runs();
  if (!runs) index = 0;
  index = std::clamp(index, 0, 3);
  vorn5_cart *mc = cs.machine_cart;
  const cbitmap *src = (runs && cs.ram_mirror[0x5f55] == 0 && mc) ? mc->sprite_sheet : pstate.display_bitmap[index];
  vorn5_display_input in{};
  for (int i = 0; i < 16; i++) {
    in.screen_pal[i] = cs.draw_state.screen_pal[i];
    in.secondary_pal[i] = uint8_t(vorn5_peek(&pstate, mc, 0x5f60 + i));
    in.scanline_bits[i] = uint8_t(vorn5_peek(&pstate, mc, 0x5f70 + i));
  }
  in.palette_mode = vorn5_peek(&pstate, mc, 0x5f5f);
  in.draw_mode = cs.draw_state.screen_draw_mode;
  in.machine_running = cs.machine_mode == 1;
  if (vorn5_display_convert(src, pstate.output_bitmap, in)) activate_extpal_glitch();
  if (cs.machine_mode == 1 && runs) apply_draw_mode(pstate.output_bitmap, in.draw_mode);
}

// Draw modes -------------------------------------------------------------------

namespace {

// Quarter turns in place, four pixels at a time over the top-left quadrant:
// p0 = (x, y), p1 = (127 - y, x), p2 = (127 - x, 127 - y), p3 = (y, 127 - x)
// are one orbit of the turn.
void quarter_turn(uint8_t **r, bool clockwise) {
  for (int y = 0; y < kSide / 2; y++) {
    for (int x = 0; x < kSide / 2; x++) {
      uint8_t &p0 = r[y][x], &p1 = r[x][127 - y], &p2 = r[127 - y][127 - x], &p3 = r[127 - x][y];
      const uint8_t t = p0;
      if (clockwise) {  // new (x, y) = old (y, 127 - x)
        p0 = p3, p3 = p2, p2 = p1, p1 = t;
      } else {  // new (x, y) = old (127 - y, x)
        p0 = p1, p1 = p2, p2 = p3, p3 = t;
      }
    }
  }
}

}  // namespace

void apply_draw_mode(cbitmap *bitmap, int mode) {
  if (!usable(bitmap)) return;
  mode &= ~0x40;
  uint8_t **r = bitmap->rows;
  if (mode == 1 || mode == 3)
    for (int y = 0; y < kSide; y++)
      for (int x = kSide - 1; x >= 0; x--) r[y][x] = r[y][x / 2];
  if (mode == 2 || mode == 3)
    for (int y = kSide - 1; y >= 0; y--) std::memmove(r[y], r[y / 2], kSide);
  if (mode == 5 || mode == 7)
    for (int y = 0; y < kSide; y++)
      for (int x = 0; x < kSide / 2; x++) r[y][127 - x] = r[y][x];
  if (mode == 6 || mode == 7)
    for (int y = 0; y < kSide / 2; y++) std::memcpy(r[127 - y], r[y], kSide);
  if (mode == 130 || mode == 131 || mode == 134)
    for (int y = 0; y < kSide / 2; y++) std::swap_ranges(r[y], r[y] + kSide, r[127 - y]);
  if (mode == 129 || mode == 131 || mode == 134)
    for (int y = 0; y < kSide; y++) std::reverse(r[y], r[y] + kSide);
  if (mode == 135)
    quarter_turn(r, false);
  else if (mode == 133)
    quarter_turn(r, true);
}

// Extended-palette glitch -----------------------------------------------------

void activate_extpal_glitch() {
  if (app.extpal_deadline_ms == 0) app.extpal_deadline_ms = int32_t(uint32_t(wexo_get_time()) + kGlitchMs);
}

int extpal_glitch_running(int32_t now_ms) {
  const int32_t deadline = app.extpal_deadline_ms;
  if (deadline == 0) return 0;
  const int32_t start = int32_t(uint32_t(deadline) - kGlitchMs);
  return now_ms > start && now_ms < deadline;
}

void draw_extpal_glitch(cbitmap *bitmap) { draw_extpal_glitch_at(bitmap, wexo_get_time()); }

void draw_extpal_glitch_at(cbitmap *bitmap, int32_t now_ms) {
  if (!usable(bitmap)) return;
  const uint32_t q = uint32_t(now_ms / 4000);
  const uint32_t k = 101u * q + 10201u;
  for (int y = 0; y < kSide; y += 2) {
    uint8_t *row = bitmap->rows[y];
    // The byte after pixel 127 in storage: pixel 128 of a wider row, the
    // next row's first pixel of an exactly 128-wide one. Row 0 carries its
    // own first pixel as it was before the shift.
    const uint8_t carry = y == 0 ? row[0] : bitmap->width > kSide ? row[kSide] : bitmap->rows[y + 1][0];
    if ((y & 3) == 2) {
      std::memmove(row, row + 1, kSide - 1);
      row[kSide - 1] = carry;
      continue;
    }
    const uint32_t ry = uint32_t(y) + 1001u;
    for (int x = 0; x < kSide; x++) {
      uint8_t p = x < kSide - 1 ? row[x + 1] : carry;
      if ((x & 6) == 0) {
        const int32_t product = int32_t((uint32_t(x) + 1103u) * ry * k);
        if (product % 19 != 0) p = (p & 15) ? uint8_t(p ^ 0x80) : 1;
      }
      row[x] = p;
    }
  }
}

// Reset glitch --------------------------------------------------------------------

namespace {

uint32_t machine_random(uint32_t n) { return wexo_random(n); }
void machine_poke(int a, int v) { vorn5_poke(&pstate, pstate.cart_state.machine_cart, a, v); }
void machine_memcpy(int d, int s, int n) { vorn5_memcpy(&pstate, pstate.cart_state.machine_cart, d, s, n); }
void machine_memset(int d, int v, int n) { vorn5_memset(&pstate, pstate.cart_state.machine_cart, d, v, n); }
int machine_peek(int a) { return vorn5_peek(&pstate, pstate.cart_state.machine_cart, a); }

void damage_memory(const vorn5_glitch_ops &o) {
  const int saved = o.peek(0x5f2e);                                   // a
  if (o.random(8) == 0) o.poke(0x5f2c, int(o.random(4)));             // b
  for (int i = 0; i < 4; i++) o.poke(0x5f40, int(o.random(256)));     // c
  if (o.random(4) == 0) o.poke(0x5f5e, int(o.random(16) | 0xf0));     // d
  o.random(3);                                                        // e
  o.random(10);
  const int s = app.glitch_test > 0 ? 2 * app.glitch_test : 4;        // f
  for (int i = 0; i < 10 * s; i++) {                                  // g
    const int a = int(o.random(0x3000));
    o.poke(a, int(o.random(256)));
  }
  for (int i = 0; i < 2; i++) {                                       // h
    const int a = 0x5f00 + int(o.random(32));
    o.poke(a, int(o.random(140)));
  }
  if (o.random(4) == 0)                                               // i
    for (int a = 0x5f31; a <= 0x5f33; a++) o.poke(a, int(o.random(256)));
  if (o.random(4) == 0)                                               // j
    for (int a = 0x5f58; a <= 0x5f5b; a++) o.poke(a, int(o.random(256)));
  if (s >= 2) {                                                       // k
    for (int i = 0; i < s / 2; i++) {
      const uint32_t b = o.random(0x2800), d1 = o.random(0x800), d2 = o.random(0x800);
      int n = int(o.random(0x400));
      // The source may fall below 0: it wraps to a 16-bit address.
      o.memcpy(int(0x400 + b), int((0x400u + b + d1 - d2) & 0xffffu), n);
      const int t = int(o.random(0x2c00)), u = int(o.random(0x2c00));
      n = int(o.random(0x400));
      o.memcpy(t, u, n);
    }
  }
  for (int i = 0; i < s / 2; i++) {                                   // l
    const int a = int(o.random(0x2e00)), v = int(o.random(256)), n = int(o.random(0x200));
    o.memset(a, v, n);
  }
  o.poke(0x5f2e, saved);                                              // m
}

}  // namespace

void update_reset_glitch() {
  const vorn5_glitch_ops ops{machine_random, machine_poke, machine_memcpy, machine_memset, machine_peek};
  update_reset_glitch_with(ops);
}

void update_reset_glitch_with(const vorn5_glitch_ops &ops) {
  int32_t &counter = pstate.reset_glitch_counter;
  if (counter == 0) return;
  const int32_t limit = pstate.cart_state.current_fps == 60 ? 12 : 6;
  counter = counter < limit ? counter + 1 : 0;
  if (counter == 2) damage_memory(ops);
  if (counter == 0) {
    vorn5_cart_state &cs = pstate.cart_state;
    cs.pending_command = 1;
    if (cs.next_param[0] == '\0') {
      std::memcpy(cs.next_param, cs.run_param, sizeof cs.next_param);
      cs.next_param[sizeof cs.next_param - 1] = '\0';
    }
  }
}

// TV frame ----------------------------------------------------------------------

namespace {

cbitmap *tv_work = nullptr;

// Steps 3 and 4: one ramp of 64 entries from the work picture's column band
// (columns first..first+63 walked outward from the picture's edge). A
// pixel of colour (r, g, b) in column d from the edge weighs
// r + g + b + 80 - d; at most 128 pixels of weight 845 and components of 255
// keep the sums below 2^31. The table holds each colour's components and
// weight at the edge, renewed for an entry as soon as the ramp rewrites it.
void ramp_from_picture(const cbitmap *work, uint8_t *palette, int first_entry, bool right) {
  int32_t table[256][4];
  for (int p = 0; p < 256; p++) {
    const uint8_t *rgb = palette + 3 * p;
    table[p][0] = rgb[0], table[p][1] = rgb[1], table[p][2] = rgb[2];
    table[p][3] = rgb[0] + rgb[1] + rgb[2] + 80;
  }
  const int start = right ? 127 : 0, step = right ? -1 : 1;
  for (int i = 0; i < 64; i++) {
    int32_t sum_r = 0, sum_g = 0, sum_b = 0, weights = 0;
    for (int y = 2 * i; y <= 2 * i + 1; y++) {
      const uint8_t *row = work->rows[y] + start;
      for (int d = 0; d < 64; d++) {
        const int32_t *t = table[row[d * step]];
        const int32_t w = t[3] - d;
        sum_r += t[0] * w, sum_g += t[1] * w, sum_b += t[2] * w;
        weights += w;
      }
    }
    const int entry = first_entry + i;
    uint8_t *e = palette + 3 * entry;
    e[0] = uint8_t(sum_r / weights), e[1] = uint8_t(sum_g / weights), e[2] = uint8_t(sum_b / weights);
    table[entry][0] = e[0], table[entry][1] = e[1], table[entry][2] = e[2];
    table[entry][3] = e[0] + e[1] + e[2] + 80;
  }
}

// Smoothing passes over both ramps, in place: each entry becomes (left + 6 x
// itself + right) / 8 with the ends repeating themselves. The two ramps share
// no entry, so their alternating passes are run side by side, each ramp's
// three components the lanes of one vector. An average never leaves 0..255,
// so the values stay plain integers between passes.
typedef int32_t ramp_lanes __attribute__((vector_size(16)));

void smooth_ramps(uint8_t *palette, int passes_each) {
  ramp_lanes a[64], b[64];
  for (int j = 0; j < 64; j++) {
    const uint8_t *l = palette + 3 * (16 + j), *r = palette + 3 * (144 + j);
    a[j] = ramp_lanes{l[0], l[1], l[2], 0};
    b[j] = ramp_lanes{r[0], r[1], r[2], 0};
  }
  for (int pass = 0; pass < passes_each; pass++) {
    ramp_lanes left_a = a[0], left_b = b[0];
    for (int j = 0; j < 63; j++) {
      left_a = (left_a + 6 * a[j] + a[j + 1]) >> 3;
      left_b = (left_b + 6 * b[j] + b[j + 1]) >> 3;
      a[j] = left_a;
      b[j] = left_b;
    }
    a[63] = (left_a + 7 * a[63]) >> 3;
    b[63] = (left_b + 7 * b[63]) >> 3;
  }
  for (int j = 0; j < 64; j++)
    for (int c = 0; c < 3; c++) palette[3 * (16 + j) + c] = uint8_t(a[j][c]), palette[3 * (144 + j) + c] = uint8_t(b[j][c]);
}

// The 0xAARRGGBB word of a 32-bit picture, as bytes r, g, b.
void picture_rgb(const cbitmap *p, int x, int y, int out[3]) {
  const uint8_t *px = p->rows[y] + 4 * x;
  const uint32_t v = uint32_t(px[0]) | uint32_t(px[1]) << 8 | uint32_t(px[2]) << 16 | uint32_t(px[3]) << 24;
  out[0] = int((v >> 16) & 255), out[1] = int((v >> 8) & 255), out[2] = int(v & 255);
}

void light_ramp(uint8_t *palette, int first_entry, const cbitmap *picture, int x) {
  for (int i = 0; i < 64; i++) {
    int rgb[3];
    picture_rgb(picture, x, picture->height * i / 64, rgb);
    uint8_t *e = palette + 3 * (first_entry + i);
    for (int c = 0; c < 3; c++) e[c] = uint8_t((rgb[c] + (e[c] * 205) / 1024) & 255);
  }
}

}  // namespace

void vorn5_tv_frame_ramps(const cbitmap *work, uint8_t *palette, const cbitmap *picture) {
  if (!usable(work) || !palette) return;
  ramp_from_picture(work, palette, 16, false);
  ramp_from_picture(work, palette, 144, true);
  // 256 passes alternate between the two ramps, which do not share an entry.
  smooth_ramps(palette, 128);
  if (picture && picture->pixels && picture->rows && picture->depth == 32 && picture->width >= 2 &&
      picture->height >= 1) {
    light_ramp(palette, 16, picture, 1);
    light_ramp(palette, 144, picture, picture->width - 2);
  }
}

void draw_tv_frame(cbitmap *back_page) {
  uint8_t *palette = nullptr;
  const cbitmap *picture = nullptr;
  if (pstate.resource_pod) {
    palette = static_cast<uint8_t *>(cpod_get_item(pstate.resource_pod, 1, CPOD_PALETTE));
    picture = static_cast<const cbitmap *>(cpod_get_item(pstate.resource_pod, 249, CPOD_BITMAP));
  }
  draw_tv_frame_with(back_page, palette, picture);
}

void draw_tv_frame_with(cbitmap *back_page, uint8_t *palette, const cbitmap *picture) {
  if (!usable(back_page)) return;
  if (!tv_work) tv_work = wexo_create_bitmap(kSide, kSide, 8);
  if (!tv_work) return;
  const int w = back_page->width, h = back_page->height;
  for (int y = 0; y < kSide; y++) std::memcpy(tv_work->rows[y], back_page->rows[y], kSide);
  for (int y = 0; y < h; y++) std::memset(back_page->rows[y], 0, size_t(w));
  const int ox = (w - kSide) / 2, oy = (h - kSide) / 2;
  for (int y = 0; y < kSide; y++) std::memcpy(back_page->rows[oy + y] + ox, tv_work->rows[y], kSide);
  if (palette) {
    palette[3 * 255] = 73, palette[3 * 255 + 1] = 51, palette[3 * 255 + 2] = 59;
    vorn5_tv_frame_ramps(tv_work, palette, picture);
    wexo_set_palette(palette);
  }
  for (int y = 0; y < h; y++) {
    uint8_t *row = back_page->rows[y];
    const int step = 64 * y / h;
    for (int x = 0; x < 3; x++) row[x] = uint8_t(16 + step), row[w - 3 + x] = uint8_t(144 + step);
  }
  back_page->rows[0][0] = back_page->rows[0][w - 1] = 255;
  back_page->rows[h - 1][0] = back_page->rows[h - 1][w - 1] = 255;
}

void vorn5_display_shutdown() {
  wexo_destroy_bitmap(tv_work);
  tv_work = nullptr;
}

// Extra displays ------------------------------------------------------------------

void draw_extra_displays(cbitmap *back_page) {
  if (!usable(back_page)) return;
  const int count = app.tv_frame ? 1 : std::clamp((back_page->width / kSide) * (back_page->height / kSide), 1, 4);
  const vorn5_cart_state &cs = pstate.cart_state;
  const bool layout = app.tv_frame == 0 && program_runs() && cs.running_zid[0] == '\0' && app.app_mode == 0 &&
                      (cs.ram_mirror[0x5f36] & 1) != 0;
  if (layout) {
    const int columns = back_page->width / kSide;
    for (int n = 1; n < count; n++) {
      blit_vorn5_back_page_to_vorn5_screen(n);
      const cbitmap *out = pstate.output_bitmap;
      if (!usable(out)) return;
      const int cx = (n % columns) * kSide, cy = (n / columns) * kSide;
      for (int y = 0; y < kSide; y++) std::memcpy(back_page->rows[cy + y] + cx, out->rows[y], kSide);
    }
    return;
  }
  set_draw_display(0);
  for (int n = 1; n < count; n++)
    if (pstate.display_bitmap[n]) wexo_clear_bitmap(pstate.display_bitmap[n]);
}
