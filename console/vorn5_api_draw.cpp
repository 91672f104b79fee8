// The drawing bindings (see vorn5_api_draw.h for the argument, camera, colour
// and cost rules they share).
//
// Each binding reads its arguments into integers first (`args` for ordinary
// C functions, `fast_args` for the fast ones), so no value the cart passes
// reaches a primitive other than as a clipped coordinate or a colour byte.
#include "vorn5_api_draw.h"

#include <algorithm>

#include "vlua.h"
#include "vorn5_app.h"
#include "vorn5_fixmath.h"
#include "vorn5_gfx.h"
#include "vorn5_gfx_line.h"
#include "vorn5_machine.h"
#include "vorn5_memory.h"
#include "vorn5_sprites.h"
#include "vs_state.h"

// Scratch bitmaps of spr and sspr. They stay allocated between calls and scratch() replaces one
// only when the wanted size changes, so repeated draws of one size allocate nothing.
cbitmap *tmp_spr_bmp = nullptr;
cbitmap *tmp_sspr_bmp = nullptr;

// The low byte of the integer part becomes the pen. With integer bit 0x1000 set and
// colour_fillp_flag at 1, the fraction is also taken as a fill pattern: 0x1104.5a5a gives pen 4,
// pattern 0x5a5a and the transparent flag. The pattern word is built anew, so flags of the old one
// do not survive.
void apply_colour(int32_t raw) {
  vorn5_draw_state &d = pstate.cart_state.draw_state;
  const uint32_t u = uint32_t(raw);
  d.pen_col = int32_t((u >> 16) & 0xff);
  if ((u & 0x10000000u) && d.colour_fillp_flag == 1) {
    uint32_t pattern = u & 0xffffu;
    if (u & 0x01000000u) pattern |= VORN5_FILLP_TRANSPARENT;
    if (u & 0x02000000u) pattern |= VORN5_FILLP_SPRITES;
    d.fill_pattern = int32_t(pattern);
  }
}

namespace {

using vorn5_gfx::wrap16;

vorn5_draw_state &draw_state() { return pstate.cart_state.draw_state; }
vorn5_cart *machine_cart() { return pstate.cart_state.machine_cart; }
cbitmap *screen() { return pstate.screen_bitmap; }
int peek_register(int address) { return vorn5_peek(&pstate, machine_cart(), address); }
bool switch_set(int bit) { return (pstate.cart_state.ram_mirror[0x5f36] & bit) != 0; }

// Bits of register 0x5f36: a radius with a half grows the circle's box by one, map() draws tile 0
// too, and reads outside the area return the defaults in 0x5f59 to 0x5f5b.
enum : int { HALF_RADIUS = 2, MAP_TILE_ZERO = 8, OUTSIDE_DEFAULTS = 16 };

// The arguments of an ordinary C function.
struct args {
  lua_State *L;
  int n;
  // The argument count is taken once here, so results pushed later never count as arguments.
  explicit args(lua_State *state) : L(state), n(lua_gettop(state)) {}
  int32_t raw(int k) const { return k <= n ? lua_tonumber(L, k) : 0; }
  int32_t integer(int k) const { return fx_to_int(raw(k)); }
  bool truth(int k) const { return k <= n && lua_toboolean(L, k); }
  // A nil counts as missing here, but not in the tests on n: circ(x, y, nil) uses the default
  // radius, while circ(x, y, 3, nil) has four arguments and sets the pen to 0.
  bool given(int k) const { return k <= n && !lua_isnil(L, k); }
};

// The arguments of a fast C function (k counts from 1 here too).
struct fast_args {
  lua_State *L;
  int n;
  explicit fast_args(lua_State *state) : L(state), n(state->nargs) {}
  int32_t raw(int k) const { return lua_fastnumber(L, k - 1); }
  int32_t integer(int k) const { return fx_to_int(raw(k)); }
};

// ------------------------------------------------------------ colours

// The pen's colour byte for the primitives.
int draw_colour() {
  // The pen byte holds two colours, one per nibble, and each goes through the draw palette; the
  // masks drop the transparency bit 0x10. Pen 0x21 with draw_pal[2] = 0x13 and draw_pal[1] = 5
  // gives 0x35.
  const vorn5_draw_state &d = draw_state();
  const uint32_t p = uint32_t(d.pen_col) & 0xff;
  // In secondary mode only the low nibble is looked up, and the secondary palette's entry supplies
  // the whole byte, both nibbles at once.
  if (uint32_t(d.fill_pattern) & VORN5_FILLP_SECONDARY)
    return int(uint32_t(d.secondary_pal[uint32_t(d.draw_pal[p & 15]) & 15]) & 0xff);
  return int(((uint32_t(d.draw_pal[p >> 4]) << 4) & 0xff) | (uint32_t(d.draw_pal[p & 15]) & 15));
}

// ------------------------------------------------------------- camera

int32_t cam_x32(int32_t raw) { return fx_to_int(raw) - draw_state().camera_x; }
int32_t cam_y32(int32_t raw) { return fx_to_int(raw) - draw_state().camera_y; }
// Circles, ovals, lines, sprites and the map use these wrapped forms; pset, pget, rect and
// rectfill keep the full 32-bit difference, which can leave the 16-bit range once the camera is
// subtracted.
int cam_x16(int32_t raw) { return wrap16(cam_x32(raw)); }
int cam_y16(int32_t raw) { return wrap16(cam_y32(raw)); }

// ------------------------------------------------------------- palettes

void set_screen_entry(int k, int32_t v) {
  draw_state().screen_pal[k] = v & 0xff;
  if (v & 0x80) activate_extpal_glitch();
}

// Recolours an entry but keeps bit 0x10, the transparency that palt sets: old 0x10 with v = 7
// gives 0x17. This is why pal does not undo palt.
int32_t with_transparency_of(int32_t old, int32_t v) { return (v & 15) | (old & 0x10); }

// Colour 0 sits in bit 15 and colour 15 in bit 0, the order palt also reads, so colour 0 alone
// gives 0x8000.
int32_t transparency_bits() {
  int32_t bits = 0;
  for (int c = 0; c < 16; c++)
    if (draw_state().draw_pal[c] & 0x10) bits |= 1 << (15 - c);
  return bits;
}

void set_transparent(int c, bool on) {
  int32_t &e = draw_state().draw_pal[c];
  e = on ? (e | 0x10) : (e & ~0x10);
}

// ------------------------------------------------------------- scratch

// The scratch bitmap `slot` sized w x h (made again for another size) and
// filled with 16, the empty pixel; null when it cannot be made.
cbitmap *scratch(cbitmap *&slot, int w, int h) {
  if (slot && (slot->width != w || slot->height != h)) {
    // The slot is cleared before the new bitmap is made, so a failed creation leaves null and not
    // a pointer to the destroyed one.
    wexo_destroy_bitmap(slot);
    slot = nullptr;
  }
  if (!slot) slot = wexo_create_bitmap(w, h, 8);
  if (!slot) return nullptr;
  // A reused bitmap still holds the previous sprite, so it is refilled on each call, not only when
  // it is made.
  for (int y = 0; y < h; y++) std::fill_n(slot->rows[y], w, uint8_t(16));
  return slot;
}

// ------------------------------------------------------------- ovals

// circ and circfill: the box (x - r, y - r) .. (x + r + h, y + r + h).
int circle_binding(lua_State *L, bool filled) {
  const args a(L);
  if (a.n < 2) return 0;
  const int32_t raw_r = a.given(3) ? a.raw(3) : 4 << 16;
  // Tested before rounding, so -0.5 is refused as well. This return comes before the colour is
  // applied and leaves the pen as it was.
  if (raw_r < 0) return 0;
  // Must come before draw_colour(), which reads the pen stored here. The pen then stays set for
  // later calls.
  if (a.n >= 4) apply_colour(a.raw(4));
  const int x = cam_x16(a.raw(1)), y = cam_y16(a.raw(2)), r = fx_to_int(raw_r);
  // Bit 0x8000 is the half in a 16.16 number. With the switch on, x = 10 and r = 2.5 give a box
  // from 8 to 13 instead of 8 to 12.
  const int h = switch_set(HALF_RADIUS) && (raw_r & 0x8000) ? 1 : 0;
  const int col = draw_colour();
  if (filled) {
    // A fill is charged a sixteenth of what the primitive returns, an outline half of it.
    spend_cpu(draw_filloval(screen(), x - r, y - r, x + r + h, y + r + h, col) / 16);
  } else {
    spend_cpu(draw_oval(screen(), x - r, y - r, x + r + h, y + r + h, col) / 2);
  }
  return 0;
}

int oval_binding(lua_State *L, bool filled) {
  // No minimum count here: a missing corner reads as 0 and still has the camera subtracted.
  const args a(L);
  if (a.n >= 5) apply_colour(a.raw(5));
  const int x0 = cam_x16(a.raw(1)), y0 = cam_y16(a.raw(2)), x1 = cam_x16(a.raw(3)), y1 = cam_y16(a.raw(4));
  const int col = draw_colour();
  if (filled) {
    spend_cpu(draw_filloval(screen(), x0, y0, x1, y1, col) / 16);
  } else {
    spend_cpu(draw_oval(screen(), x0, y0, x1, y1, col) / 2);
  }
  return 0;
}

// A line segment between camera-relative ends, straight ones as spans.
void segment(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // The ends are compared after the camera and the wrap, as they will be drawn. A single point has
  // equal x and takes the vertical span.
  const int ax = cam_x16(x0), ay = cam_y16(y0), bx = cam_x16(x1), by = cam_y16(y1);
  const int col = draw_colour();
  if (ax == bx) {
    spend_cpu(draw_vline(screen(), ax, ay, by, col) / 16);
  } else if (ay == by) {
    spend_cpu(draw_hline(screen(), ax, bx, ay, col) / 16);
  } else {
    spend_cpu(draw_line(screen(), ax, ay, bx, by, col) / 2);
  }
}

}  // namespace

// The number of pixels of a box that lie inside the clip rectangle, used to charge sprites and map
// tiles. With a clip of 0 to 128, a 16 x 16 box at (120, 0) counts 8 * 16 = 128. A negative size
// extends to the left or upwards.
int count_pixels(int x, int y, int w, int h) {
  if (!vorn5_gfx::drawable(screen())) return 0;
  const vorn5_gfx::clip_rect k = vorn5_gfx::clip_of(screen());
  // The far ends are summed in 64 bits, as x + w may not fit in an int.
  int64_t x0 = x, y0 = y, x1 = int64_t(x) + w, y1 = int64_t(y) + h;
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  x0 = std::max<int64_t>(x0, k.left);
  y0 = std::max<int64_t>(y0, k.top);
  x1 = std::min<int64_t>(x1, k.right);
  y1 = std::min<int64_t>(y1, k.bottom);
  if (x1 <= x0 || y1 <= y0) return 0;
  return int((x1 - x0) * (y1 - y0));
}

// ------------------------------------------------------------ state

int vn_camera(lua_State *L) {
  const args a(L);
  // The old position is read before the registers are overwritten. The cast to int16_t restores
  // the sign: bytes 0xf8 and 0xff give -8.
  const int old_x = int(int16_t(uint16_t(peek_register(0x5f28) | peek_register(0x5f29) << 8)));
  const int old_y = int(int16_t(uint16_t(peek_register(0x5f2a) | peek_register(0x5f2b) << 8)));
  const uint32_t x = uint32_t(a.integer(1)), y = uint32_t(a.integer(2));
  // The new position is written only as register bytes through vorn5_poke, low byte first;
  // camera_x and camera_y are not assigned here. Without arguments both become 0.
  vorn5_poke(&pstate, machine_cart(), 0x5f28, int(x & 0xff));
  vorn5_poke(&pstate, machine_cart(), 0x5f29, int((x >> 8) & 0xff));
  vorn5_poke(&pstate, machine_cart(), 0x5f2a, int(y & 0xff));
  vorn5_poke(&pstate, machine_cart(), 0x5f2b, int((y >> 8) & 0xff));
  lua_pushinteger(L, old_x);
  lua_pushinteger(L, old_y);
  return 2;
}

int vn_clip(lua_State *L) {
  const args a(L);
  vorn5_draw_state &d = draw_state();
  const int px0 = d.clip_x0, py0 = d.clip_y0, px1 = d.clip_x1, py1 = d.clip_y1;
  // With fewer than four arguments the clip goes back to the whole screen. The ends are exclusive,
  // hence 128.
  int x0 = 0, y0 = 0, x1 = 128, y1 = 128;
  if (a.n >= 4) {
    x0 = a.integer(1);
    y0 = a.integer(2);
    x1 = x0 + a.integer(3);
    y1 = y0 + a.integer(4);
  }
  // std::clamp needs its low bound not above its high one, and a stored rectangle can be reversed:
  // a negative width leaves clip_x1 below clip_x0. The min and max put the bounds in order.
  if (a.n >= 5 && a.truth(5)) {
    // Intersected with the previous rectangle.
    x0 = std::clamp(x0, std::min(px0, px1), std::max(px0, px1));
    x1 = std::clamp(x1, std::min(px0, px1), std::max(px0, px1));
    y0 = std::clamp(y0, std::min(py0, py1), std::max(py0, py1));
    y1 = std::clamp(y1, std::min(py0, py1), std::max(py0, py1));
  }
  // Values are limited to the screen before they are stored, so the next call may report a smaller
  // size than was asked for: clip(100, 0, 50, 20) stores x from 100 to 128 and later returns a
  // width of 28.
  d.clip_x0 = std::clamp(x0, 0, 128);
  d.clip_y0 = std::clamp(y0, 0, 128);
  d.clip_x1 = std::clamp(x1, 0, 128);
  d.clip_y1 = std::clamp(y1, 0, 128);
  update_gfx_clipping();
  lua_pushinteger(L, px0);
  lua_pushinteger(L, py0);
  lua_pushinteger(L, px1 - px0);
  lua_pushinteger(L, py1 - py0);
  return 4;
}

int vn_cls(lua_State *L) {
  const args a(L);
  vorn5_draw_state &d = draw_state();
  d.cursor_x = d.cursor_y = d.print_home_x = 0;
  // The clip is reset and passed on before the fill, so that a rectangle left by clip() is no
  // longer in force. Pen, camera and fill pattern are kept.
  d.clip_x0 = d.clip_y0 = 0;
  d.clip_x1 = d.clip_y1 = 128;
  update_gfx_clipping();
  // The screen holds colours 0-15 only: cls(17) fills with 1.
  wexo_rectfill(screen(), 0, 0, 127, 127, uint32_t(a.integer(1)) & 15u);
  spend_cpu(1024);
  return 0;
}

int vn_color(lua_State *L) {
  const args a(L);
  vorn5_draw_state &d = draw_state();
  const int32_t old = d.pen_col;
  // color() selects pen 6 and leaves the fill pattern alone, whereas color(nil) counts as an
  // argument and gives 0.
  if (a.n >= 1) {
    apply_colour(a.raw(1));
  } else {
    d.pen_col = 6;
  }
  lua_pushinteger(L, old);
  return 1;
}

int vn_cursor(lua_State *L) {
  const args a(L);
  vorn5_draw_state &d = draw_state();
  const int32_t old_x = d.cursor_x, old_y = d.cursor_y, old_pen = d.pen_col;
  // print_home_x follows the new x. Missing coordinates read as 0, and all three old values were
  // taken before anything changes.
  d.cursor_x = d.print_home_x = a.integer(1);
  d.cursor_y = a.integer(2);
  if (a.n >= 3) apply_colour(a.raw(3));
  lua_pushinteger(L, old_x);
  lua_pushinteger(L, old_y);
  lua_pushinteger(L, old_pen);
  return 3;
}

// Takes three forms: a table of entries with the palette number second, a single entry with the
// palette number third, or a reset of one or all palettes.
int vn_pal(lua_State *L) {
  const args a(L);
  vorn5_draw_state &d = draw_state();
  if (a.n >= 1 && lua_istable(L, 1)) {
    const int32_t which = a.integer(2);
    // Drops further arguments, so during the walk the table stays at index 1, the key is at 3 and
    // the value at 4.
    lua_settop(L, 2);
    lua_pushnil(L);
    while (lua_next(L, 1)) {
      spend_cpu(2);
      if (lua_type(L, -2) == LUA_TNUMBER) {
        // Keys wrap at 16, so a plain list of 16 colours counted from 1 fills entries 1 to 15 and
        // its last item lands on entry 0.
        const int k = fx_to_int(lua_tonumber(L, -2)) & 15;
        const int32_t v = fx_to_int(lua_tonumber(L, -1));
        if (which == 0) d.draw_pal[k] = with_transparency_of(d.draw_pal[k], v);
        if (which == 1) set_screen_entry(k, v);
        if (which == 2) d.secondary_pal[k] = v & 0xff;
      }
      // Removes the value only; lua_next needs the key on top to find the next pair.
      lua_pop(L, 1);
    }
    return 0;
  }
  if (a.n >= 2) {
    const int k = a.integer(1) & 15;
    const int32_t v = a.integer(2) & 0xff;
    int32_t old = 0;
    switch (a.integer(3)) {
      case 0:
        // The returned colour leaves out the transparency bit, which belongs to palt.
        old = d.draw_pal[k] & ~0x10;
        d.draw_pal[k] = with_transparency_of(d.draw_pal[k], v);
        break;
      case 1:
        old = d.screen_pal[k];
        set_screen_entry(k, v);
        break;
      case 2:
        old = d.secondary_pal[k];
        d.secondary_pal[k] = v;
        break;
      // An unknown palette number changes nothing, and 0 is returned.
      default: break;
    }
    lua_pushinteger(L, old);
    return 1;
  }
  // pal() and a lone argument that is not of number type both give -1 and reset all three
  // palettes; a number resets just that one, and one outside 0 to 2 resets none.
  const int32_t which = a.n == 1 && lua_type(L, 1) == LUA_TNUMBER ? a.integer(1) : -1;
  if (which == 0 || which == -1) reset_draw_palette(d);
  if (which == 1 || which == -1) reset_screen_palette(d);
  if (which == 2 || which == -1) reset_secondary_palette(d);
  return 0;
}

int vn_palt(lua_State *L) {
  const args a(L);
  if (a.n >= 2) {
    const int c = a.integer(1) & 15;
    const bool was = (draw_state().draw_pal[c] & 0x10) != 0;
    set_transparent(c, a.truth(2));
    lua_pushboolean(L, was);
    return 1;
  }
  const int32_t old = transparency_bits();
  if (a.n == 1) {
    const int32_t bits = a.integer(1);
    // Bit 15 is colour 0, so palt(0x4000) makes colour 1 transparent and the other fifteen opaque.
    for (int c = 0; c < 16; c++) set_transparent(c, (bits >> (15 - c)) & 1);
    spend_cpu(2);
  } else {
    // Without arguments only colour 0 is transparent. Bit 0x10 alone changes, so remapped colours
    // stay.
    for (int c = 0; c < 16; c++) set_transparent(c, c == 0);
  }
  lua_pushinteger(L, old);
  return 1;
}

int vn_fillp(lua_State *L) {
  const args a(L);
  vorn5_draw_state &d = draw_state();
  const uint32_t old = uint32_t(d.fill_pattern);
  const uint32_t p = uint32_t(a.raw(1));
  // Here the pattern is the integer part and the flags are the first fraction bits (.5, .25,
  // .125), while apply_colour finds the pattern in the fraction. fillp(0x5a5a.8) sets pattern
  // 0x5a5a with transparency.
  uint32_t word = (p >> 16) & 0xffffu;
  if (p & 0x8000u) word |= VORN5_FILLP_TRANSPARENT;
  if (p & 0x4000u) word |= VORN5_FILLP_SPRITES;
  if (p & 0x2000u) word |= VORN5_FILLP_SECONDARY;
  d.fill_pattern = int32_t(word);
  uint32_t back = (old & 0xffffu) << 16;
  if (old & VORN5_FILLP_TRANSPARENT) back |= 0x8000u;
  if (old & VORN5_FILLP_SPRITES) back |= 0x4000u;
  lua_pushnumber(L, fx_wrap(back));
  return 1;
}

// ------------------------------------------------- pixels, cells, flags

int vnf_pset(lua_State *L) {
  const fast_args a(L);
  if (a.n < 2) return 0;
  if (a.n >= 3) apply_colour(a.raw(3));
  putpixel(screen(), cam_x32(a.raw(1)), cam_y32(a.raw(2)), draw_colour(), uint32_t(draw_state().fill_pattern));
  return 0;
}

int vnf_pget(lua_State *L) {
  const fast_args a(L);
  if (a.n < 2) return 0;
  const int32_t x = cam_x32(a.raw(1)), y = cam_y32(a.raw(2));
  // The test uses the position after the camera, that is, the place on the screen and not the
  // cart's own coordinates.
  if (switch_set(OUTSIDE_DEFAULTS) && (x < 0 || y < 0 || x >= 128 || y >= 128))
    return fx_from_int(peek_register(0x5f5b));
  // The result is returned directly as a raw 16.16 number, not pushed and counted as in the
  // ordinary bindings.
  return fx_from_int(int(wexo_getpixel(screen(), x, y) & 15));
}

int vn_sget(lua_State *L) {
  const args a(L);
  const int32_t x = a.integer(1), y = a.integer(2);
  int v;
  if (switch_set(OUTSIDE_DEFAULTS) && (x < 0 || y < 0 || x >= 128 || y >= 128)) {
    v = peek_register(0x5f59);
  } else {
    // The sheet itself, whatever its clip rectangle.
    const vorn5_cart *cart = machine_cart();
    const cbitmap *sheet = cart ? cart->sheet_bitmap : nullptr;
    const bool inside = vorn5_gfx::drawable(sheet) && x < sheet->width && y < sheet->height;
    v = inside && x >= 0 && y >= 0 ? sheet->rows[y][x] & 15 : 0;
  }
  lua_pushinteger(L, v);
  return 1;
}

int vn_sset(lua_State *L) {
  const args a(L);
  const int32_t x = a.integer(1), y = a.integer(2);
  // Needed before the address is computed: x = 128 would otherwise land on the first pixel of the
  // next row.
  if (x < 0 || y < 0 || x >= 128 || y >= 128) return 0;
  const int c = (a.n >= 3 ? a.integer(3) : draw_state().pen_col) & 15;
  // Each byte holds two pixels and each row takes 64 bytes. Pixel (5, 2) is in byte 2 + 128 = 130;
  // being odd, it is the high nibble, and the other nibble is written back unchanged.
  const int address = x / 2 + y * 64;
  const int old = vorn5_peek(&pstate, machine_cart(), address);
  vorn5_poke(&pstate, machine_cart(), address, x & 1 ? (old & 0x0f) | c << 4 : (old & 0xf0) | c);
  return 0;
}

int vn_mget(lua_State *L) {
  const args a(L);
  const int32_t x = a.integer(1), y = a.integer(2);
  int v;
  // The map test stops at 64 rows, not 128. With the switch off, the coordinates go to
  // map_getpixel as given.
  if (switch_set(OUTSIDE_DEFAULTS) && (x < 0 || y < 0 || x >= 128 || y >= 64)) {
    v = peek_register(0x5f5a);
  } else {
    v = map_getpixel(x, y);
  }
  lua_pushinteger(L, v);
  return 1;
}

int vn_mset(lua_State *L) {
  const args a(L);
  map_putpixel(a.integer(1), a.integer(2), a.integer(3) & 0xff);
  return 0;
}

namespace {
// Checked on the raw number, so that -0.5 is refused while 255.9 passes and rounds down to 255. A
// sprite that passes indexes sprite_flags within 0 to 255, and a flag that passes shifts by 0 to
// 7.
bool valid_sprite(int32_t raw) { return raw >= 0 && raw < (256 << 16); }
bool valid_flag(int32_t raw) { return raw >= 0 && raw < (8 << 16); }
}  // namespace

int vn_fget(lua_State *L) {
  const args a(L);
  if (a.n < 1) return 0;
  const vorn5_cart *cart = machine_cart();
  const bool sprite_ok = cart && valid_sprite(a.raw(1));
  // An invalid sprite or a missing cart reads as no flags: 0 for the whole byte, false for a
  // single flag.
  const int32_t flags = sprite_ok ? cart->sprite_flags[a.integer(1)] & 0xff : 0;
  if (a.n == 1) {
    lua_pushinteger(L, flags);
    return 1;
  }
  const bool flag_ok = sprite_ok && valid_flag(a.raw(2));
  lua_pushboolean(L, flag_ok && ((flags >> a.integer(2)) & 1));
  return 1;
}

int vn_fset(lua_State *L) {
  const args a(L);
  vorn5_cart *cart = machine_cart();
  if (a.n < 2 || !cart || !valid_sprite(a.raw(1))) return 0;
  int32_t &flags = cart->sprite_flags[a.integer(1)];
  // Two arguments replace the whole byte, three change one bit: with flags 4, fset(n, 1, true)
  // gives 6. An explicit nil as the third argument clears the bit.
  if (a.n == 2) {
    flags = a.integer(2) & 0xff;
    return 0;
  }
  if (!valid_flag(a.raw(2))) return 0;
  const int32_t bit = 1 << a.integer(2);
  flags = (a.truth(3) ? (flags | bit) : (flags & ~bit)) & 0xff;
  return 0;
}

// ------------------------------------------------------------- shapes

int vnf_rect(lua_State *L) {
  const fast_args a(L);
  if (a.n >= 5) apply_colour(a.raw(5));
  const int32_t x0 = cam_x32(a.raw(1)), y0 = cam_y32(a.raw(2)), x1 = cam_x32(a.raw(3)), y1 = cam_y32(a.raw(4));
  const int col = draw_colour();
  int64_t n = draw_hline(screen(), x0, x1, y0, col);
  // A flat rectangle is one row, drawn and charged once.
  if (y1 != y0) {
    n += draw_hline(screen(), x0, x1, y1, col);
    // Rows one apart make these spans run backwards: their ends are drawn again.
    const int32_t upper = std::min(y0, y1), lower = std::max(y0, y1);
    // The sides leave out the rows already drawn: for rows 10 and 20 they run from 11 to 19.
    n += draw_vline(screen(), x0, upper + 1, lower - 1, col);
    n += draw_vline(screen(), x1, upper + 1, lower - 1, col);
  }
  spend_cpu(int(n / 16));
  return 0;
}

int vnf_rectfill(lua_State *L) {
  const fast_args a(L);
  if (a.n >= 5) apply_colour(a.raw(5));
  cbitmap *s = screen();
  if (!vorn5_gfx::drawable(s)) return 0;
  const int32_t ax = cam_x32(a.raw(1)), ay = cam_y32(a.raw(2)), bx = cam_x32(a.raw(3)), by = cam_y32(a.raw(4));
  const vorn5_gfx::clip_rect k = vorn5_gfx::clip_of(s);
  // The box is ordered and cut to the clip before the loops, so a huge rectangle costs no more
  // iterations than the clip has rows or columns. k.right and k.bottom are exclusive, hence the -
  // 1.
  const int32_t x0 = std::max(std::min(ax, bx), k.left), x1 = std::min(std::max(ax, bx), k.right - 1);
  const int32_t y0 = std::max(std::min(ay, by), k.top), y1 = std::min(std::max(ay, by), k.bottom - 1);
  if (x0 > x1 || y0 > y1) return 0;
  const int col = draw_colour();
  int64_t n = 0;
  // A box at most 8 wide and at least 6 high is filled by columns, which takes fewer calls: 3 x
  // 100 needs 3 spans instead of 100.
  if (x1 - x0 <= 7 && y1 - y0 >= 5) {
    for (int32_t x = x0; x <= x1; x++) n += draw_vline(s, x, y0, y1, col);
  } else {
    for (int32_t y = y0; y <= y1; y++) n += draw_hline(s, x0, x1, y, col);
  }
  spend_cpu(int(n / 16));
  return 0;
}

int vn_circ(lua_State *L) { return circle_binding(L, false); }
int vn_circfill(lua_State *L) { return circle_binding(L, true); }
int vn_oval(lua_State *L) { return oval_binding(L, false); }
int vn_ovalfill(lua_State *L) { return oval_binding(L, true); }

int vn_line(lua_State *L) {
  const args a(L);
  vorn5_draw_state &d = draw_state();
  if (a.n <= 1) {
    // line() and line(col) break the chain: the next line(x, y) only sets a starting point, and
    // the one after it draws from there.
    d.line_invalid = 1;
    if (a.n == 1) apply_colour(a.raw(1));
    return 0;
  }
  if (a.n <= 3) {
    if (a.n == 3) apply_colour(a.raw(3));
    const int32_t x = a.integer(1), y = a.integer(2);
    const int32_t from_x = d.line_x, from_y = d.line_y;
    const bool start_only = d.line_invalid != 0;
    d.line_x = wrap16(x);
    d.line_y = wrap16(y);
    d.line_invalid = 0;
    // The stored point is kept without the camera, so segment() applies the current camera to both
    // ends. It is turned back into 16.16 because segment() takes raw numbers.
    if (!start_only) segment(fx_from_int(from_x), fx_from_int(from_y), a.raw(1), a.raw(2));
    return 0;
  }
  if (a.n >= 5) apply_colour(a.raw(5));
  // The end of this segment is where a following line(x, y) starts.
  d.line_x = wrap16(a.integer(3));
  d.line_y = wrap16(a.integer(4));
  d.line_invalid = 0;
  segment(a.raw(1), a.raw(2), a.raw(3), a.raw(4));
  return 0;
}

int vn_tline(lua_State *L) {
  const args a(L);
  const vorn5_draw_state &d = draw_state();
  // The camera is subtracted in 16.16, so the ends keep their fractions, unlike in the other
  // shapes.
  const int32_t cx = fx_from_int(d.camera_x), cy = fx_from_int(d.camera_y);
  // The default step 0x2000 is 0.125. It depends on the count alone, so an explicit nil gives a
  // step of 0.
  const int32_t mdx = a.n >= 7 ? a.raw(7) : 0x2000, mdy = a.n >= 8 ? a.raw(8) : 0;
  const int layers = a.n >= 9 ? a.integer(9) : 0;
  const int n = draw_tline(screen(), fx_sub(a.raw(1), cx), fx_sub(a.raw(2), cy), fx_sub(a.raw(3), cx),
                           fx_sub(a.raw(4), cy), a.raw(5), a.raw(6), mdx, mdy, layers);
  spend_cpu(n * 2);
  return 0;
}

// ------------------------------------------------------ sprites and map

int vn_spr(lua_State *L) {
  const args a(L);
  const int32_t n = a.integer(1);
  int32_t raw_w = 1 << 16, raw_h = 1 << 16;
  // Both sizes are read as soon as there are four arguments; a width without a height leaves the
  // height at 0, and nothing is drawn.
  if (a.n >= 4) {
    raw_w = a.raw(4);
    raw_h = a.raw(5);
  }
  if (n < 0 || n > 255 || raw_w < 0x2000 || raw_h < 0x2000) return 0;
  const bool flip_x = a.n >= 6 && a.truth(6), flip_y = a.n >= 6 && a.truth(7);
  // Sizes are in tiles of 8 pixels, so shifting by 13 gives pixels: 1.5 tiles is 0x18000, or 12
  // pixels. The least size accepted above, 0x2000, is one pixel.
  const int w = std::min(raw_w >> 13, 128), h = std::min(raw_h >> 13, 128);
  vorn5_cart *cart = machine_cart();
  cbitmap *bmp = scratch(tmp_spr_bmp, w, h);
  if (!bmp || !cart) return 0;
  // The sheet has 16 sprites in a row: sprite 18 starts at (16, 8). Flips and the draw palette are
  // passed to this copy, and the finished bitmap is then drawn unscaled.
  vorn5_blit(cart->sheet_bitmap, bmp, (n & 15) * 8, (n >> 4) * 8, 0, 0, w, h, flip_x, flip_y, draw_state().draw_pal);
  const int x = cam_x16(a.raw(2)), y = cam_y16(a.raw(3));
  vorn5_draw_sprite(bmp, screen(), 0, 0, x, y, w, h);
  spend_cpu(count_pixels(x, y, w, h));
  return 0;
}

int vn_sspr(lua_State *L) {
  const args a(L);
  const int32_t raw_sw = a.raw(3), raw_sh = a.raw(4);
  int dw = wrap16(a.integer(3)), dh = wrap16(a.integer(4));
  // Without a destination size the sprite is drawn at its source size. From seven arguments on
  // both are read, so a missing height is 0 and draws nothing.
  if (a.n >= 7) {
    dw = wrap16(a.integer(7));
    dh = wrap16(a.integer(8));
  }
  const int32_t lowest = 1 << 16, highest = 129 << 16;
  // Source sizes from 1 up to but not including 129 pass, so the scratch bitmap is 1 to 128 pixels
  // each way.
  if (raw_sw < lowest || raw_sw >= highest || raw_sh < lowest || raw_sh >= highest || dw == 0 || dh == 0) return 0;
  bool flip_x = a.n >= 9 && a.truth(9), flip_y = a.n >= 10 && a.truth(10);
  // A negative destination size mirrors the sprite and cancels an explicit flip on that axis. The
  // origin moves below to match: dw = -16 at x = 40 covers 24 to 39.
  if (dw < 0) flip_x = !flip_x;
  if (dh < 0) flip_y = !flip_y;
  const int sw = fx_to_int(raw_sw), sh = fx_to_int(raw_sh);
  vorn5_cart *cart = machine_cart();
  cbitmap *bmp = scratch(tmp_sspr_bmp, sw, sh);
  if (!bmp || !cart) return 0;
  vorn5_blit(cart->sheet_bitmap, bmp, a.integer(1), a.integer(2), 0, 0, sw, sh, flip_x, flip_y, draw_state().draw_pal);
  const int x = cam_x16(a.raw(5)) + std::min(dw, 0), y = cam_y16(a.raw(6)) + std::min(dh, 0);
  const int w = dw < 0 ? -dw : dw, h = dh < 0 ? -dh : dh;
  vorn5_stretch_blit(bmp, screen(), x, y, w, h);
  spend_cpu(count_pixels(x, y, w, h));
  return 0;
}

int vn_map(lua_State *L) {
  const args a(L);
  const uint8_t *mirror = pstate.cart_state.ram_mirror;
  // Register 0x5f56 holds the high byte of the map's address and 0x5f57 its width in cells, where
  // 0 stands for 256.
  const int address = mirror[0x5f56], width = mirror[0x5f57] ? mirror[0x5f57] : 256;
  const int32_t cw = a.given(5) ? a.integer(5) : width;
  // The default height is what fits: up to the end of the 64 KiB for an address from 0x8000 on,
  // else 8192 cells. At width 128 that is 256 rows from 0x8000, or 64 rows otherwise.
  const int32_t ch = a.given(6) ? a.integer(6) : address >= 0x80 ? (0x10000 - 256 * address) / width : 8192 / width;
  const int layers = a.integer(7);
  vorn5_cart *cart = machine_cart();
  cbitmap *s = screen();
  if (cw <= 0 || ch <= 0 || !cart || !vorn5_gfx::drawable(s)) return 0;
  const int32_t cx = a.integer(1), cy = a.integer(2);
  const int sx = cam_x16(a.raw(3)), sy = cam_y16(a.raw(4));
  const vorn5_gfx::clip_rect k = vorn5_gfx::clip_of(s);
  // Tiles wholly left of or above the clip are passed over without a visit.
  const int32_t skip_x = std::min(sx < k.left ? (k.left - sx) / 8 : 0, cw);
  // The division rounds down, so a partly visible tile stays: sy = -20 with the clip at 0 skips 2
  // rows and starts at -4. The limit ch keeps the remaining count from going negative.
  const int32_t skip_y = std::min(sy < k.top ? (k.top - sy) / 8 : 0, ch);
  // One tile more than fills the clip, since a scrolled map shows part of a tile at both edges: a
  // clip of 128 gives 17 columns. This bounds the loops whatever size the cart asks for.
  const int32_t columns = std::min(cw - skip_x, (k.right - k.left + 7) / 8 + 1);
  const int32_t rows = std::min(ch - skip_y, (k.bottom - k.top + 7) / 8 + 1);
  const bool draw_zero = switch_set(MAP_TILE_ZERO);
  int64_t cost = 0;
  for (int32_t j = 0; j < rows; j++) {
    const int y = sy + 8 * (skip_y + j);
    for (int32_t i = 0; i < columns; i++) {
      const int t = map_getpixel(cx + skip_x + i, cy + skip_y + j);
      if (t == 0 && !draw_zero) continue;
      // A tile is drawn if it shares at least one flag with the mask; a mask of 0 draws them
      // regardless of flags.
      if (layers != 0 && (cart->sprite_flags[t] & layers) == 0) continue;
      const int x = sx + 8 * (skip_x + i);
      vorn5_draw_sprite_pal(cart->sheet_bitmap, s, (t & 15) * 8, (t >> 4) * 8, x, y, 8, 8, draw_state().draw_pal);
      // Only tiles that were drawn are charged, by their pixels inside the clip.
      cost += count_pixels(x, y, 8, 8);
    }
  }
  // The sum is capped before it is narrowed to int, so it cannot turn negative.
  spend_cpu(int(std::min<int64_t>(cost, INT32_MAX)));
  return 0;
}
