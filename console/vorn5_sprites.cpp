// Sprite, map-tile and textured-line drawing (see vorn5_sprites.h).
//
// One `sprite_pen` per call holds the sprite write's inputs from the draw
// state. The copies are one loop over the clipped rectangle, templated on how
// a source pixel becomes its mapped colour; the common case (no
// sprite-pattern mode, full write mask) stores b & R directly.
#include "vorn5_sprites.h"

#include <algorithm>
#include <cassert>

#include "vorn5_gfx.h"
#include "vorn5_gfx_line.h"
#include "vorn5_machine.h"
#include "vorn5_memory.h"

namespace {

using vorn5_gfx::drawable;

// Reads the draw state once, on construction, so each drawing call builds its own pen after
// clipping and uses it for every pixel. `secondary` points into the draw state and is not a copy.
struct sprite_pen {
  bool pattern_mode, transparent;
  uint32_t pattern, wr, keep;
  const int32_t *secondary;

  sprite_pen() {
    const vorn5_draw_state &d = pstate.cart_state.draw_state;
    pattern = uint32_t(d.fill_pattern);
    pattern_mode = (pattern & VORN5_FILLP_SPRITES) != 0;
    transparent = (pattern & VORN5_FILLP_TRANSPARENT) != 0;
    // `wr` holds the planes that take the new colour and `keep` those that hold the old one. A
    // plane that is writable but not readable is in neither, so it becomes 0: write mask 0xf with
    // read mask 0x7 stores colour 12 as 4.
    wr = uint32_t(d.bitplane_write_mask) & uint32_t(d.bitplane_read_mask) & 0xfu;
    keep = ~uint32_t(d.bitplane_write_mask) & 0xfu;
    secondary = d.secondary_pal;
  }
  // With no kept planes and no pattern, the result doesn't depend on the old pixel or its
  // position, so the copy loop can store without reading the target.
  bool plain() const { return !pattern_mode && keep == 0; }

  // Writes colour `value` at (x, y); in sprite-pattern mode the colour comes
  // from the secondary palette at `index`.
  void put(uint8_t *px, int x, int y, uint32_t value, uint32_t index) const {
    uint32_t c = value;
    if (pattern_mode) {
      // The bit is looked up by target position, so the pattern stays fixed to the bitmap while a
      // sprite moves across it.
      const int p = vorn5_pattern_bit(pattern, x, y);
      if (p && transparent) return;
      // An entry packs two colours, the low nibble for p = 0 and the next for p = 1: 0x52 gives 2
      // or 5. `wr` strips the bits above.
      c = uint32_t(secondary[index & 15]) >> (4 * p);
    }
    *px = uint8_t((c & wr) | (*px & keep));
  }
};

// The clipped copy of w x h at (sx, sy) to (dx, dy) with the sprite write;
// map(s) gives the mapped colour of source pixel s.
template <class Map>
void sprite_copy(cbitmap *source, cbitmap *target, int sx, int sy, int dx, int dy, int w, int h, Map map) {
  if (!drawable(source) || !drawable(target)) return;
  // Clipping changes the corners and size in place; the row pointers below rely on the adjusted
  // values.
  wexo_clip(source, target, sx, sy, dx, dy, w, h);
  if (w <= 0 || h <= 0) return;
  const sprite_pen pen;
  for (int i = 0; i < h; i++) {
    const uint8_t *in = source->rows[sy + i] + sx;
    uint8_t *out = target->rows[dy + i] + dx;
    if (pen.plain()) {
      for (int j = 0; j < w; j++) {
        const uint32_t m = map(in[j]);
        if (!(m & 0xf0u)) out[j] = uint8_t(m & pen.wr);
      }
      continue;
    }
    for (int j = 0; j < w; j++) {
      const uint32_t m = map(in[j]);
      // The mapped colour is also the secondary palette index here, unlike in draw_tline.
      if (!(m & 0xf0u)) pen.put(out + j, dx + j, dy + i, m, m);
    }
  }
}

inline uint32_t as_mapped(uint8_t b) { return b; }

}  // namespace

void vorn5_blit(cbitmap *source, cbitmap *target, int sx, int sy, int dx, int dy, int w, int h, bool flip_x,
                bool flip_y, const int32_t palette[16]) {
  if (!drawable(source) || !drawable(target) || !palette) return;
  wexo_clip(source, target, sx, sy, dx, dy, w, h);
  if (w <= 0 || h <= 0) return;
  for (int i = 0; i < h; i++) {
    // Mirroring happens after clipping: if 5 of 8 rows remain, flip y reads them from sy + 4 up to
    // sy.
    const uint8_t *in = source->rows[sy + (flip_y ? h - 1 - i : i)] + sx;
    uint8_t *out = target->rows[dy + i] + dx;
    for (int j = 0; j < w; j++) out[j] = uint8_t(palette[in[flip_x ? w - 1 - j : j] & 15]);
  }
}

void vorn5_draw_sprite(cbitmap *source, cbitmap *target, int sx, int sy, int dx, int dy, int w, int h) {
  sprite_copy(source, target, sx, sy, dx, dy, w, h, as_mapped);
}

void vorn5_draw_sprite_pal(cbitmap *source, cbitmap *target, int sx, int sy, int dx, int dy, int w, int h,
                           const int32_t palette[16]) {
  if (!palette) return;
  sprite_copy(source, target, sx, sy, dx, dy, w, h, [palette](uint8_t s) { return uint32_t(palette[s & 15]); });
}

void vorn5_stretch_blit(cbitmap *source, cbitmap *target, int dx, int dy, int dw, int dh) {
  if (!drawable(source) || !drawable(target) || dw <= 0 || dh <= 0) return;
  // At equal size the step would be exactly 65536 and each sample would hit its own column, so the
  // plain copy gives the same pixels.
  if (dw == source->width && dh == source->height) {
    vorn5_draw_sprite(source, target, 0, 0, dx, dy, dw, dh);
    return;
  }
  const vorn5_gfx::clip_rect k = vorn5_gfx::clip_of(target);
  // Source step per target pixel in 16.16. Widening 8 columns to 16 gives fx = 32768; samples
  // start at 16384 and read columns 0, 0, 1, 1. The division rounds down, so even the last sample,
  // fx / 2 + (dw - 1) * fx, stays below the source width.
  const int64_t fx = int64_t(source->width) * 65536 / dw, fy = int64_t(source->height) * 65536 / dh;
  // Target pixels cut off at the left and top. They advance the sample start too, so clipping
  // doesn't shift the picture: dx = -3 with clip left 0 starts at fx / 2 + 3 * fx.
  const int64_t skip_x = std::max<int64_t>(0, int64_t(k.left) - dx), skip_y = std::max<int64_t>(0, int64_t(k.top) - dy);
  const int64_t x0 = std::max<int64_t>(dx, k.left), y0 = std::max<int64_t>(dy, k.top);
  const int64_t columns = std::min<int64_t>(k.right - x0, dw - skip_x);
  const int64_t rows = std::min<int64_t>(k.bottom - y0, dh - skip_y);
  if (columns <= 0 || rows <= 0) return;
  const sprite_pen pen;
  const int64_t u0 = fx / 2 + skip_x * fx;
  int64_t v = fy / 2 + skip_y * fy;
  for (int64_t i = 0; i < rows; i++, v += fy) {
    const int64_t src_y = v >> 16;
    assert(src_y >= 0 && src_y < source->height);
    const uint8_t *in = source->rows[src_y];
    uint8_t *out = target->rows[y0 + i];
    int64_t u = u0;
    for (int64_t j = 0; j < columns; j++, u += fx) {
      const int64_t src_x = u >> 16;
      assert(src_x >= 0 && src_x < source->width);
      const uint32_t b = in[src_x];
      if (b & 0xf0u) continue;
      pen.put(out + x0 + j, int(x0 + j), int(y0 + i), b, b);
    }
  }
}

int draw_tline(cbitmap *target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t mx, int32_t my,
               int32_t mdx, int32_t mdy, int layers) {
  if (!drawable(target)) return 0;
  const uint8_t *mirror = pstate.cart_state.ram_mirror;
  // A mask, not a remainder: 32 gives 31 and wraps every 32 cells, 0 gives 255, while 3 gives 2
  // and reaches only cells 0 and 2. The offsets are added after it, so they move the wrapped area
  // as a whole.
  const uint32_t x_mask = (uint32_t(mirror[0x5f38]) - 1u) & 0xffu, y_mask = (uint32_t(mirror[0x5f39]) - 1u) & 0xffu;
  const int ox = mirror[0x5f3a], oy = mirror[0x5f3b];
  const bool draw_zero = (mirror[0x5f36] & 8) != 0;

  const vorn5_gfx::clip_rect k = vorn5_gfx::clip_of(target);
  vorn5_gfx::line_walk w;
  const bool any = vorn5_gfx::line_walk_setup(k, int(vorn5_gfx::floor_shr16(x0)), int(vorn5_gfx::floor_shr16(y0)),
                                              int(vorn5_gfx::floor_shr16(x1)), int(vorn5_gfx::floor_shr16(y1)), w);
  if (!any) return 0;
  // The texture belongs to the first given end: drawn from the other end, it
  // starts n steps further and runs backwards.
  uint32_t tx0 = uint32_t(mx), ty0 = uint32_t(my), tdx = uint32_t(mdx), tdy = uint32_t(mdy);
  // With n = 10 and mdx = 0x2000 the start moves by 0x14000 and the step becomes -0x2000, so step
  // 10 lands on mx again. Unsigned arithmetic makes the wrapping well defined.
  if (w.swapped) {
    tx0 += uint32_t(w.n) * tdx;
    ty0 += uint32_t(w.n) * tdy;
    tdx = 0u - tdx;
    tdy = 0u - tdy;
  }

  const vorn5_cart *cart = pstate.cart_state.machine_cart;
  const cbitmap *sheet = cart ? cart->sheet_bitmap : nullptr;
  const bool sheet_ok = drawable(sheet) && sheet->width >= 128 && sheet->height >= 128;
  const int32_t *draw_pal = pstate.cart_state.draw_state.draw_pal;
  const sprite_pen pen;
  for (int64_t step = w.k0; step <= w.k1; step++) {
    // Computed from the step number rather than accumulated, so a walk that clipping starts at k0
    // > 0 still has the right texture position.
    const uint32_t tx = tx0 + uint32_t(step) * tdx, ty = ty0 + uint32_t(step) * tdy;
    const int cell = map_getpixel(int((tx >> 16) & x_mask) + ox, int((ty >> 16) & y_mask) + oy);
    if (cell == 0 && !draw_zero) continue;
    // Without a cart there are no flags to match, so a non-zero `layers` skips every cell.
    if (layers != 0 && (cart == nullptr || (cart->sprite_flags[cell & 0xff] & layers) == 0)) continue;
    uint32_t c = 0;
    // Shifting by 13 leaves the cell fraction in eighths: ty = 0x28000 is cell row 2, texel row 4.
    // Without a usable sheet c stays 0 and the line is drawn in draw_pal[0].
    if (sheet_ok) c = sheet->rows[(cell >> 4) * 8 + ((ty >> 13) & 7)][(cell & 15) * 8 + ((tx >> 13) & 7)] & 15u;
    const uint32_t value = uint32_t(draw_pal[c]);
    if (value & 0x10u) continue;
    const int x = w.x_at(step), y = w.y_at(step);
    assert(k.inside(x, y));
    pen.put(&target->rows[y][x], x, y, value, c);
  }
  // Steps skipped for an empty cell, a layer mismatch or transparency are counted too.
  return w.count();
}
