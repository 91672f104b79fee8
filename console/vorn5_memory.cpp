// Byte access to console memory: the routing of each address to its backing
// store, the codecs of the structured cart areas, the registers, the peek
// operators, the display selection and the draw-state reset.
//
// Every store is reached only through a check that it exists and has the
// shape the address map assumes (the pixel stores are 128 pixels wide, one
// byte per pixel, so console address a of a 64-byte-per-row area is pixel
// byte 2a of the store), so an absent or odd bitmap makes its area read 0 and
// ignore writes instead of reaching outside it.
#include "vorn5_memory.h"

#include <algorithm>

#include "vorn5_memory_stores.h"
#include "vorn5_app.h"
#include "vorn5_fixmath.h"
#include "vorn5_gpio.h"
#include "vorn5_print.h"
#include "vorn5_serial.h"
#include "wexo_bitmap.h"

vorn5_pstate pstate;

void vorn5_reset_cart_state() {
  // Static because the group carries the 64 KiB mirror, which is too large to build on the stack.
  // The copy also nulls `machine_cart`, so a cart has to be installed again before 0x0000-0x42ff
  // reads anything but 0 through that pointer.
  static const vorn5_cart_state blank{};
  pstate.cart_state = blank;
}

void vorn5_clear_machine_record() {
  // The bitmap, pod and cart pointers are overwritten with null, not freed, so call this before
  // they are made.
  static const vorn5_pstate blank{};
  pstate = blank;
}

// ------------------------------------------------------------ pixel stores

uint8_t *vorn5_pair_store(const cbitmap *b, int rows) {
  // A sheet or screen of 128 x 128 pixels holds 16384 bytes, exactly two for each of the 0x2000
  // console addresses it backs. A taller bitmap passes too, and only its first rows are addressed.
  if (!b || !b->pixels || b->depth != 8 || b->width != 128 || b->height < rows) return nullptr;
  return b->pixels;
}

uint8_t *vorn5_map_store(const vorn5_cart *cart) {
  if (!cart) return nullptr;
  const cbitmap *m = cart->map_bitmap;
  // One byte per map cell: rows 0-31 back 0x2000-0x2fff and rows 32-63 back 0x1000-0x1fff, hence
  // the 64 rows demanded here.
  if (!m || !m->pixels || m->depth != 8 || m->width != 128 || m->height < 64) return nullptr;
  return m->pixels;
}

namespace {

// The left pixel is the low nibble: pixels 3 and 10 pack to 0xa3. Pixels must be 0-15, since a
// larger left one would carry into its neighbour's nibble.
inline uint8_t pack_pair(const uint8_t *p) { return uint8_t(p[0] + 16 * p[1]); }
inline void unpack_pair(uint8_t *p, uint8_t v) {
  p[0] = v & 0xf;
  p[1] = v >> 4;
}

// ------------------------------------------------------------ cart codecs

uint8_t sfx_byte(const sfx_record &s, uint32_t off) {
  // A record is 68 bytes: 32 notes of two bytes, then four settings bytes. Offset 5, for example,
  // is the second byte of note 2.
  if (off < 64) {
    const sfx_note &n = s.notes[off >> 1];
    // The three waveform bits straddle both note bytes: the low two are bits 6-7 of the even byte,
    // the top one is bit 0 of the odd byte. Waveform 5 gives 0x40 in the first and 1 in the
    // second.
    const uint32_t wave = uint32_t(n.waveform.load());
    if ((off & 1) == 0) return uint8_t(((wave << 6) & 0xff) | uint32_t(n.pitch.load()));
    // Waveform 5, volume 5, effect 3 and the custom flag give 1 | 0x0a | 0x30 | 0x80 = 0xbb.
    // `custom` is held as 0 or 0x80, already in its bit position.
    return uint8_t(((wave >> 2) & 1) | (uint32_t(n.volume.load()) & 7) << 1 |
                   ((uint32_t(n.effect.load()) << 4) & 0x70) | (uint32_t(n.custom.load()) & 0x80));
  }
  switch (off) {
    case 64: return uint8_t((uint32_t(s.filter_bits.load()) & 0xfe) | (uint32_t(s.editor_mode.load()) & 1));
    case 65: return uint8_t(s.speed.load());
    case 66: return uint8_t(s.loop_start.load());
    default: return uint8_t(s.loop_end.load());
  }
}

void set_sfx_byte(sfx_record &s, uint32_t off, uint8_t b) {
  if (off < 64) {
    sfx_note &n = s.notes[off >> 1];
    // Each byte carries only part of the waveform, so the old value is read first and the bits
    // belonging to the other byte are kept. Writing 0x45 to the even byte of a note with waveform
    // 4 gives pitch 5 and waveform 4 | 1 = 5.
    const int32_t wave = n.waveform.load();
    if ((off & 1) == 0) {
      n.pitch = b & 0x3f;
      n.waveform = (wave & 4) | (b >> 6);
    } else {
      n.waveform = (wave & 3) | ((b & 1) << 2);
      n.volume = (b >> 1) & 7;
      n.effect = (b >> 4) & 7;
      n.custom = b & 0x80;
    }
    return;
  }
  switch (off) {
    case 64:
      // Bit 0 is stored apart from the filter bits; `sfx_byte` joins the two again, so the byte
      // reads back as written.
      s.filter_bits = b & 0xfe;
      s.editor_mode = b & 1;
      break;
    case 65: s.speed = b; break;
    case 66: s.loop_start = b; break;
    default: s.loop_end = b; break;
  }
}

// 0x0000-0x42ff of a cart. a < 0x4300.
int peek_cart(const vorn5_cart *cart, uint32_t a) {
  if (!cart) return 0;
  if (a < 0x2000) {
    // Reads go through `sheet_bitmap`, not `sprite_sheet`, because `set_draw_display` may have
    // pointed it at a display; this area then reads screen pixels.
    const uint8_t *sheet = vorn5_pair_store(cart->sheet_bitmap, 128);
    return sheet ? pack_pair(sheet + 2 * a) : 0;
  }
  if (a < 0x3000) {
    const uint8_t *map = vorn5_map_store(cart);
    return map ? map[a - 0x2000] : 0;
  }
  if (a < 0x3100) return cart->sprite_flags[a - 0x3000] & 0xff;
  if (a < 0x3200) {
    // Four channel bytes per pattern; `a & 3` gives the channel because 0x3100 is a multiple of 4.
    // Address 0x3106 is pattern 1, channel 2, and with index 10 and flag bit 2 set it reads 0x8a.
    const uint32_t p = (a - 0x3100) >> 2, ch = a & 3;
    const uint32_t index = uint32_t(cart->music[p].sfx[ch].load()) & 0x7f;
    const uint32_t flag = (uint32_t(cart->pattern_flags[p].load()) >> ch) & 1;
    return int(index | flag << 7);
  }
  // 64 records of 68 bytes fill 0x3200-0x42ff exactly, so a < 0x4300 keeps the index in range.
  // Address 0x3290 is offset 144: record 2, byte 8.
  const uint32_t off = a - 0x3200;
  return sfx_byte(cart->sfx[off / 68], off % 68);
}

void poke_cart(vorn5_cart *cart, uint32_t a, uint8_t v) {
  if (!cart) return;
  if (a < 0x2000) {
    if (uint8_t *sheet = vorn5_pair_store(cart->sheet_bitmap, 128)) unpack_pair(sheet + 2 * a, v);
    // 0x1000-0x1fff is shared by the lower half of the sheet and the lower map rows. Both stores
    // are written so that they agree, while `peek_cart` reads the range from the sheet alone. Here
    // `a` is the cell index itself: 0x1000 is cell 4096, the start of row 32.
    if (a >= 0x1000) {
      if (uint8_t *map = vorn5_map_store(cart)) map[a] = v;  // map rows 32-63
    }
    return;
  }
  if (a < 0x3000) {
    if (uint8_t *map = vorn5_map_store(cart)) map[a - 0x2000] = v;
    return;
  }
  if (a < 0x3100) {
    cart->sprite_flags[a - 0x3000] = v;
    return;
  }
  if (a < 0x3200) {
    const uint32_t p = (a - 0x3100) >> 2, ch = a & 3;
    cart->music[p].sfx[ch] = v & 0x7f;
    // The pattern's four flags share one word, so only this channel's bit changes.
    const uint32_t flags = uint32_t(cart->pattern_flags[p].load());
    const uint32_t bit = 1u << ch;
    cart->pattern_flags[p] = int32_t((v & 0x80) ? (flags | bit) : (flags & ~bit));
    return;
  }
  const uint32_t off = a - 0x3200;
  set_sfx_byte(cart->sfx[off / 68], off % 68, v);
}

// ------------------------------------------------------------ registers

// A signed 16-bit field seen as two register bytes.
inline int32_t set_low_byte(int32_t field, uint8_t v) { return fx_wrap((uint32_t(field) & ~0xffu) | v); }
// The high byte carries the sign, so it is sign-extended through the upper bits: 0xff over a low
// byte of 0xfe gives -2. The low-byte setter leaves those bits alone.
inline int32_t set_high_byte(int32_t field, uint8_t v) {
  return fx_wrap(uint32_t(int32_t(int8_t(v))) << 8 | (uint32_t(field) & 0xff));
}
inline uint8_t byte_of(uint32_t word, uint32_t k) { return uint8_t(word >> (8 * k)); }
// Byte 0 is the least significant: putting 0xaa in byte 1 of 0x11223344 gives 0x1122aa44.
inline uint32_t with_byte(uint32_t word, uint32_t k, uint8_t v) {
  return (word & ~(0xffu << (8 * k))) | uint32_t(v) << (8 * k);
}

// Expects a in 0x5f00-0x5f7f, with the mirror byte already stored by `vorn5_poke`: the display
// cases read the mirror back, and registers without a case need nothing more. Those display cases
// act on the global `pstate`, not on `m`.
void poke_register(vorn5_pstate *m, uint32_t a, uint8_t v) {
  vorn5_draw_state &d = m->cart_state.draw_state;
  const uint32_t r = a - 0x5f00;
  if (r < 0x10) {
    d.draw_pal[r] = v;
  } else if (r < 0x20) {
    d.screen_pal[r - 0x10] = v;
    if (v & 0x80) activate_extpal_glitch();
  } else if (r >= 0x60 && r < 0x70) {
    d.secondary_pal[r - 0x60] = v;
  } else if (r >= 0x44 && r < 0x4c) {
    // Both words start on a multiple of 4, so `r & 3` is the byte within either one.
    uint32_t &word = r < 0x48 ? vn_m_high : vn_m_low;
    word = with_byte(word, r & 3, v);
  } else if (r >= 0x4c && r < 0x50) {
    // Only players 0-3 are writable here. Bits 6-7 stay in the mirror, from which `peek_register`
    // adds them.
    int32_t *player = m->cart_state.button_state.btn_current[r - 0x4c];
    for (int b = 0; b < 6; b++) player[b] = (v >> b) & 1;
  } else {
    switch (r) {
      // The register keeps the raw byte; the effective clip is worked out again from all four
      // edges after each write.
      case 0x20: d.clip_x0 = v; update_gfx_clipping(); break;
      case 0x21: d.clip_y0 = v; update_gfx_clipping(); break;
      case 0x22: d.clip_x1 = v; update_gfx_clipping(); break;
      case 0x23: d.clip_y1 = v; update_gfx_clipping(); break;
      case 0x24: d.print_home_x = v; break;
      case 0x25: d.pen_col = v; break;
      case 0x26: d.cursor_x = v; break;
      case 0x27: d.cursor_y = v; break;
      case 0x28: d.camera_x = set_low_byte(d.camera_x, v); break;
      case 0x29: d.camera_x = set_high_byte(d.camera_x, v); break;
      case 0x2a: d.camera_y = set_low_byte(d.camera_y, v); break;
      case 0x2b: d.camera_y = set_high_byte(d.camera_y, v); break;
      case 0x2c: d.screen_draw_mode = v; break;
      case 0x31: d.fill_pattern = fx_wrap(with_byte(uint32_t(d.fill_pattern), 0, v)); break;
      case 0x32: d.fill_pattern = fx_wrap(with_byte(uint32_t(d.fill_pattern), 1, v)); break;
      case 0x33: d.fill_pattern = fx_wrap(with_byte(uint32_t(d.fill_pattern), 2, v)); break;
      case 0x34: d.colour_fillp_flag = v; break;
      case 0x35: d.line_invalid = v; break;
      case 0x3c: d.line_x = set_low_byte(d.line_x, v); break;
      case 0x3d: d.line_x = set_high_byte(d.line_x, v); break;
      case 0x3e: d.line_y = set_low_byte(d.line_y, v); break;
      case 0x3f: d.line_y = set_high_byte(d.line_y, v); break;
      case 0x40: case 0x41: case 0x42: case 0x43: m->cart_state.audio_registers[r - 0x40] = v; break;
      // The display number stays the same; the call makes the new mirror bytes take effect on the
      // sheet and screen pointers.
      case 0x54: case 0x55: set_draw_display(m->display_index); break;
      case 0x56: case 0x57: update_map_mapping(); break;
      case 0x5e:
        // The whole byte is kept for reading back beside its two halves: 0x3f gives write mask 15
        // and read mask 3. Code that sets one of the three fields must set the others.
        d.bitplane_byte = v;
        d.bitplane_write_mask = v & 0xf;
        d.bitplane_read_mask = v >> 4;
        break;
      default: break;  // mirror only
    }
  }
}

// Decoded fields win over the mirror, because code such as `reset_runtime_state` sets fields
// without touching their mirror bytes.
uint8_t peek_register(const vorn5_pstate *m, uint32_t a) {
  const vorn5_draw_state &d = m->cart_state.draw_state;
  const uint8_t *mirror = m->cart_state.ram_mirror;
  const uint32_t r = a - 0x5f00;
  if (r < 0x10) return uint8_t(d.draw_pal[r]);
  if (r < 0x20) return uint8_t(d.screen_pal[r - 0x10]);
  if (r >= 0x60 && r < 0x70) return uint8_t(d.secondary_pal[r - 0x60]);
  if (r >= 0x44 && r < 0x4c) return byte_of(r < 0x48 ? vn_m_high : vn_m_low, r & 3);
  if (r >= 0x4c && r < 0x54) {
    const int32_t *player = m->cart_state.button_state.btn_current[r - 0x4c];
    // All eight players read back, though pokes reach only the first four. Button 0 and button 4
    // down give 0x11, plus whatever bits 6-7 the mirror holds.
    uint32_t bits = mirror[a] & 0xc0u;
    for (int b = 0; b < 6; b++) bits |= (player[b] != 0 ? 1u : 0u) << b;
    return uint8_t(bits);
  }
  switch (r) {
    case 0x20: return uint8_t(d.clip_x0);
    case 0x21: return uint8_t(d.clip_y0);
    case 0x22: return uint8_t(d.clip_x1);
    case 0x23: return uint8_t(d.clip_y1);
    case 0x24: return uint8_t(d.print_home_x);
    case 0x25: return uint8_t(d.pen_col);
    case 0x26: return uint8_t(d.cursor_x);
    case 0x27: return uint8_t(d.cursor_y);
    case 0x28: return byte_of(uint32_t(d.camera_x), 0);
    case 0x29: return byte_of(uint32_t(d.camera_x), 1);
    case 0x2a: return byte_of(uint32_t(d.camera_y), 0);
    case 0x2b: return byte_of(uint32_t(d.camera_y), 1);
    case 0x2c: return uint8_t(d.screen_draw_mode);
    case 0x31: return byte_of(uint32_t(d.fill_pattern), 0);
    case 0x32: return byte_of(uint32_t(d.fill_pattern), 1);
    case 0x33: return byte_of(uint32_t(d.fill_pattern), 2);
    case 0x35: return uint8_t(d.line_invalid);
    case 0x3c: return byte_of(uint32_t(d.line_x), 0);
    case 0x3d: return byte_of(uint32_t(d.line_x), 1);
    case 0x3e: return byte_of(uint32_t(d.line_y), 0);
    case 0x3f: return byte_of(uint32_t(d.line_y), 1);
    case 0x40: case 0x41: case 0x42: case 0x43: return uint8_t(m->cart_state.audio_registers[r - 0x40].load());
    case 0x5e: return uint8_t(d.bitplane_byte);
    default: return mirror[a];  // 0x5f34 and the mirror registers
  }
}

}  // namespace

// ------------------------------------------------------------ byte access

void vorn5_poke(vorn5_pstate *machine, vorn5_cart *cart, int address, int value) {
  // Addresses wrap at 64 KiB, so -1 becomes 0xffff, and the value keeps its low eight bits.
  const uint32_t a = uint32_t(address) & 0xffff;
  const uint8_t v = uint8_t(value);
  if (machine) {
    // This has to come before the mirror store, so that a dropped write leaves neither the mirror
    // nor the cartdata words changed.
    if (a >= 0x4300 && a < 0x5f00 && machine->reset_glitch_counter > 0) return;
    // The mirror is stored ahead of the routing because `poke_register` can lead to code that
    // reads it.
    machine->cart_state.ram_mirror[a] = v;
  }
  // From 0x8000 up, as in 0x4300-0x5dff, the mirror is the only store, so the write is already
  // complete.
  if (a >= 0x8000) return;
  if (a < 0x4300) {
    poke_cart(cart, a, v);
    return;
  }
  if (!machine || a < 0x5e00) return;
  if (a < 0x5f00) {
    int32_t &word = machine->cart_state.cartdata_words[(a - 0x5e00) >> 2];
    const int32_t changed = fx_wrap(with_byte(uint32_t(word), a & 3, v));
    // Rewriting the same value does not set the dirty flag; only a real change does.
    if (changed != word) {
      word = changed;
      machine->cart_state.cartdata_dirty = 1;
    }
  } else if (a < 0x5f80) {
    poke_register(machine, a, v);
  } else if (a < 0x6000) {
    gpio_write(int(a - 0x5f80), v);
  } else if (uint8_t *screen = vorn5_pair_store(machine->screen_bitmap, 128)) {
    unpack_pair(screen + 2 * (a - 0x6000), v);
  }
}

int vorn5_peek(const vorn5_pstate *machine, const vorn5_cart *cart, int address) {
  const uint32_t a = uint32_t(address) & 0xffff;
  // Cart addresses are answered before the machine check, so a cart can be read with a null
  // machine.
  if (a < 0x4300) return peek_cart(cart, a);
  if (!machine) return 0;
  if (a < 0x5e00 || a >= 0x8000) return machine->cart_state.ram_mirror[a];
  if (a < 0x5f00) return byte_of(uint32_t(machine->cart_state.cartdata_words[(a - 0x5e00) >> 2]), a & 3);
  if (a < 0x5f80) return peek_register(machine, a);
  if (a < 0x6000) return gpio_read(int(a - 0x5f80));
  // The screen is read from the bitmap, not the mirror, because drawing changes the pixels without
  // updating the mirror.
  const uint8_t *screen = vorn5_pair_store(machine->screen_bitmap, 128);
  return screen ? pack_pair(screen + 2 * (a - 0x6000)) : 0;
}

// ------------------------------------------------------------ peek operators

namespace {
inline uint32_t peek_at(int32_t a, uint32_t k) {
  // The offset is added before the mask, so a four-byte read at 0xfffe takes 0xfffe, 0xffff, 0 and
  // 1.
  return uint32_t(vorn5_peek(&pstate, pstate.cart_state.machine_cart, int((uint32_t(fx_to_int(a)) + k) & 0xffff)));
}
}  // namespace

// Results are 16.16 numbers, so the byte is shifted into the integer part: 5 becomes 0x00050000.
int32_t vorn5_peek_1(int32_t a) { return fx_wrap(peek_at(a, 0) << 16); }
// Little-endian, with the second byte's top bit as the sign: two 0xff bytes give 0xffff0000, which
// is -1.
int32_t vorn5_peek_2(int32_t a) { return fx_wrap(peek_at(a, 0) << 16 | peek_at(a, 1) << 24); }
int32_t vorn5_peek_4(int32_t a) {
  // The first two bytes are the fraction: 0x00, 0x80, 0x01, 0x00 give 0x00018000, which is 1.5.
  return fx_wrap(peek_at(a, 0) | peek_at(a, 1) << 8 | peek_at(a, 2) << 16 | peek_at(a, 3) << 24);
}

// ------------------------------------------------------------ displays

void update_gfx_clipping() {
  const vorn5_cart *mc = pstate.cart_state.machine_cart;
  // The sheet may have been the draw target and still carry that clip, so it is opened up first.
  // The order matters: when the sheet is the target now, the reverse would wipe the clip set
  // below.
  if (mc) wexo_reset_clip(mc->sprite_sheet);
  const vorn5_draw_state &d = pstate.cart_state.draw_state;
  // wexo_set_clip clamps each edge to the bitmap: x from max(0, x0) to
  // min(x1, width), right and bottom exclusive.
  wexo_set_clip(pstate.screen_bitmap, d.clip_x0, d.clip_y0, d.clip_x1, d.clip_y1);
}

void set_draw_display(int n) {
  n = std::clamp(n, 0, 3);
  // Remembered so that later pokes to 0x5f54 and 0x5f55 apply to the same display.
  pstate.display_index = n;
  const uint8_t *mirror = pstate.cart_state.ram_mirror;
  vorn5_cart *mc = pstate.cart_state.machine_cart;
  cbitmap *own = mc ? mc->sprite_sheet : nullptr;
  cbitmap *display = pstate.display_bitmap[n];
  // Only the exact value 0x60 maps the sheet to the display, and a missing display falls back to
  // the cart's own sheet.
  if (mc) mc->sheet_bitmap = (mirror[0x5f54] == 0x60 && display) ? display : own;
  // Zero draws into the sprite sheet; any other value selects the display. If the chosen bitmap is
  // null, 0x6000-0x7fff reads 0 and ignores writes.
  pstate.screen_bitmap = mirror[0x5f55] != 0 ? display : own;
  // The clip belongs to the bitmap, so the newly chosen target needs it applied again.
  update_gfx_clipping();
}

int get_number_of_displays() {
  if (app.tv_frame) return 1;
  const cbitmap *page = wexo_back_page;
  if (!page) return 1;
  // Counts whole 128 x 128 tiles: a 256 x 128 page gives 2, and a page narrower than 128 gives 0,
  // which becomes 1.
  const int n = (page->width / 128) * (page->height / 128);
  return n <= 0 ? 1 : std::min(n, 4);
}

// ------------------------------------------------------------ reset

void reset_draw_palette(vorn5_draw_state &d) {
  for (int i = 0; i < 16; i++) d.draw_pal[i] = i;
  // Colour 0 drawn as 0, with the transparent bit 0x10 set.
  d.draw_pal[0] = 0x10;
}

void reset_screen_palette(vorn5_draw_state &d) {
  for (int i = 0; i < 16; i++) d.screen_pal[i] = i;
}

void reset_secondary_palette(vorn5_draw_state &d) {
  static const int32_t secondary[16] = {0,    1,    0x12, 0x13, 0x24, 0x15, 0xd6, 0x67,
                                        0x48, 0x49, 0x9a, 0x3b, 0xdc, 0x5d, 0x8e, 0xef};
  for (int i = 0; i < 16; i++) d.secondary_pal[i] = secondary[i];
}

void reset_runtime_state() {
  vorn5_cart_state &cs = pstate.cart_state;
  vorn5_draw_state &d = cs.draw_state;
  vorn5_cart *cart = cs.machine_cart;

  // The fill below zeroes the cursor row, the random generator's words and 0x5f37, which must all
  // survive a reset, so they are saved here.
  const int32_t cursor_y = d.cursor_y;
  const uint32_t high = vn_m_high, low = vn_m_low;
  const uint8_t spare = cs.ram_mirror[0x5f37];

  // The register page is special to the fill, so every register's write
  // effect runs: buttons 0-5 of players 0-3 and the audio registers clear.
  vorn5_memset(&pstate, cart, 0x5f00, 0, 0x80);
  vorn5_poke(&pstate, cart, 0x5f54, 0);
  // The fill left this byte 0, which makes the sprite sheet the draw target; a nonzero value
  // brings the display back.
  vorn5_poke(&pstate, cart, 0x5f55, 0x60);
  vorn5_poke(&pstate, cart, 0x5f56, 0x20);
  vorn5_poke(&pstate, cart, 0x5f57, 0x80);

  d.cursor_y = cursor_y;
  vn_m_high = high;
  vn_m_low = low;
  // A mirror-only register, so poking it restores the byte with no other effect.
  vorn5_poke(&pstate, cart, 0x5f37, spare);

  // Decoded fields set directly; their mirror bytes stay 0, and reads of the
  // registers return the fields.
  d.print_home_x = 0;
  d.pen_col = 6;
  d.cursor_x = 0;
  // 0xff split into nibbles gives the two masks below, as a poke to 0x5f5e would.
  d.bitplane_byte = 0xff;
  d.bitplane_write_mask = 15;
  d.bitplane_read_mask = 15;
  d.line_x = d.line_y = 0;
  // No register backs this field, so the fill cannot have reset it.
  d.print_line_h = 6;
  d.camera_x = d.camera_y = 0;
  d.screen_draw_mode = 0;
  reset_screen_palette(d);
  reset_draw_palette(d);
  reset_secondary_palette(d);
  d.clip_x0 = d.clip_y0 = 0;
  d.clip_x1 = d.clip_y1 = 128;
  // Direct field writes do not refresh the clip. Without this call the bitmap would keep the empty
  // rectangle left by the zero fill.
  update_gfx_clipping();
  d.fill_pattern = 0;
  d.devkit_mouse_activity = 0;

  gpio_open();
  pstate.assert_message[0] = '\0';
  pstate.ticks = 0;
  pstate.key_count = 0;
  cs.hold_frame = 0;
  cs.fps_strikes = 0;
  cs.last_fps_drop = 0;
  cs.mainloop_kind = 0;
  cs.gc_strikes = 0;
  serial_init_runtime();
  reset_serial_file_buffers();
  pstate.output_name[0] = '\0';
  // The download state is left alone while an overlay is open.
  if (pstate.overlay == 0) app.download_state = 0;
  destroy_print_buffer();
  reset_print_context();
}
