// The print engine: console text (vnscii) drawn with the console font or a
// custom font in console memory, with the control codes 0-15 embedded in
// the text.
//
// A print copies its text, reads the attribute registers into the context
// and then takes one character (a glyph, or a control code with its
// parameters) per step, charging each step as CPU. A step may suspend the
// print (a wait, a character delay); the runtime then calls
// continue_print_text at the start of each frame until the text ends.
//
// Invariants:
// - the text copy ends in at least one zero byte, and no step reads a
//   parameter past the first zero it meets, so nothing is read outside the
//   copy; raw data bytes (pokes, one-off glyphs) are taken only before
//   `end`, the end of the text as passed in;
// - a control code whose parameter would be the terminator is drawn as a
//   glyph instead, so every text is printed to its end;
// - every pixel goes through the target's clip rectangle (intersected with
//   the bitmap) and every memory write through vorn5_poke at a 16-bit
//   address, so no text writes outside the screen or console memory;
// - cursor arithmetic wraps in 32 bits and pixel coordinates are 64-bit, so
//   no text overflows a signed integer.
//
// Parameters: a parameter digit is 0-9 for '0'-'9', 10 and up for 'a' and
// every byte above it, 0 for anything else; a hex parameter is 0-15 for
// '0'-'9' and 'a'-'f', 0 otherwise.
#include "vorn5_print.h"

#include <algorithm>
#include <cstring>

#include "vorn5_api_memory.h"
#include "vorn5_audio.h"
#include "vorn5_fixmath.h"
#include "vorn5_frontend.h"
#include "vorn5_gfx.h"
#include "vorn5_gfx_line.h"
#include "vorn5_machine.h"
#include "vorn5_memory.h"
#include "wexo_mem.h"
#include "wexo_pod.h"

vorn5_print_context print_context;
uint8_t bitwise_font_dat[VORN5_FONT_BYTES];
int32_t print_max_x = 0;

namespace {

bool font_built = false;

vorn5_print_context &pc = print_context;

vorn5_draw_state &draw() { return pstate.cart_state.draw_state; }
uint8_t *ram() { return pstate.cart_state.ram_mirror; }

// 32-bit wrapping add, for positions a text can push anywhere.
void move(int32_t &v, int64_t by) { v = int32_t(uint32_t(v) + uint32_t(uint64_t(by))); }

int param_digit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a') return c - 'a' + 10;
  return 0;
}

int param_hex(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

uint8_t at(const char *p, int i) { return static_cast<uint8_t>(p[i]); }

// Whether the n characters after p are all there (none is the terminator).
// Stops at the first zero, so it never reads past the text.
bool have(const char *p, int n) {
  for (int i = 1; i <= n; i++)
    if (p[i] == 0) return false;
  return true;
}

// Bytes of raw data before the end of the text passed in, from p on.
int64_t data_left(const char *p) { return std::max<int64_t>(pc.end - p, 0); }

// Sizes and offsets from a font's header: bytes 0-4, and 8 x 8 x 8 for a
// header whose first three bytes are 0.
void take_font(const uint8_t *font) {
  pc.font = font;
  pc.char_w = font[0];
  pc.wide_char_w = font[1];
  pc.char_h = font[2];
  pc.offset_x = font[3];
  pc.offset_y = font[4];
  if (font[0] == 0 && font[1] == 0 && font[2] == 0) pc.char_w = pc.wide_char_w = pc.char_h = 8;
}

// ------------------------------------------------------------ glyphs

// A glyph to draw: its eight row bytes, width, height, one pixel raised,
// and whether it gets the border (glyphs of the text do, one-off ones not).
struct glyph {
  uint8_t rows[8];
  int w, h;
  bool raised;
  bool bordered;
};

glyph text_glyph(uint8_t c) {
  glyph g;
  std::memcpy(g.rows, pc.font + 8 * c, 8);
  g.w = c < 128 ? pc.char_w : pc.wide_char_w;
  g.h = pc.char_h;
  g.raised = false;
  g.bordered = true;
  if (pc.font[5] & 1) {
    // The adjustment table: one nibble per code, low nibble for even codes.
    const int nibble = (pc.font[c / 2] >> ((c & 1) * 4)) & 15;
    const int change = nibble & 7;
    g.w += change >= 4 ? change - 8 : change;
    g.raised = nibble & 8;
  }
  return g;
}

// Draws a glyph at the cursor and moves the cursor on; non-zero when the
// character delay suspends the print.
int draw_glyph(const glyph &g) {
  vorn5_draw_state &d = draw();
  if (!pc.decorate) {
    pc.saved_x = d.cursor_x;
    pc.saved_y = d.cursor_y;
    if (pc.wrap && int64_t(d.cursor_x) > int64_t(pc.right_x) - g.w) {
      d.cursor_x = pc.home_x;
      move(d.cursor_y, pc.line_h);
      pc.line_h = g.h;
    }
    if (pc.scroll) {
      const int64_t h = (pc.tall || pc.dotty) ? 2 * int64_t(g.h) : g.h;
      const int64_t excess = int64_t(d.cursor_y) + h + pc.offset_y - (int64_t(d.camera_y) + 128);
      if (excess > 0) scroll_immediate_mode_screen(int(std::min<int64_t>(excess, 0x10000)));
    }
  }
  int xs = 1, ys = 1, xstep = 1, ystep = 1;
  if (pc.dotty) {
    xs = ys = xstep = ystep = 2;
  } else {
    if (pc.wide) xs = 2;
    if (pc.tall) ys = 2;
    if (pc.stripey) {
      xstep = xs;
      ystep = ys;
    }
  }
  const int bx = g.bordered && pc.border ? xs : 0;
  const int by = g.bordered && pc.border ? ys : 0;
  const int64_t gw = int64_t(g.w) * xs, gh = int64_t(g.h) * ys;
  const int f = d.draw_pal[pc.fg_col & 15] & 15;
  const int b = d.draw_pal[pc.bg_col & 15] & 15;
  const int64_t x0 = int64_t(d.cursor_x) + vorn5_gfx::wrap16(pc.offset_x - d.camera_x);
  const int64_t y0 = int64_t(d.cursor_y) + vorn5_gfx::wrap16(pc.offset_y - d.camera_y) - (g.raised ? 1 : 0);

  cbitmap *target = pc.target;
  if (vorn5_gfx::drawable(target)) {
    const vorn5_gfx::clip_rect k = vorn5_gfx::clip_of(target);
    if (pc.solid && gw + bx > 0 && gh + by > 0) {
      const int64_t top = std::max<int64_t>(y0 - by, k.top), bottom = std::min<int64_t>(y0 + gh, k.bottom);
      const int64_t left = std::max<int64_t>(x0 - bx, k.left), right = std::min<int64_t>(x0 + gw, k.right);
      if (left < right)
        for (int64_t y = top; y < bottom; y++) draw_hline(target, int(left), int(right - 1), int(y), b);
    }
    // Rows and columns from the border on, in steps; only those inside the
    // clip are visited. Border pixels hold no glyph bit (set only inverted).
    for (int64_t r = -by; r < gh; r += ystep) {
      const int64_t y = y0 + r;
      if (y < k.top) continue;
      if (y >= k.bottom) break;
      const int64_t row_index = r < 0 ? -1 : r / ys;
      const uint32_t row = row_index >= 0 && row_index < 8 && row_index < g.h ? g.rows[row_index] : 0u;
      uint8_t *line = target->rows[y];
      for (int64_t c = -bx; c < gw; c += xstep) {
        const int64_t x = x0 + c;
        if (x < k.left) continue;
        if (x >= k.right) break;
        const int64_t bit_index = c < 0 ? -1 : c / xs;
        int bit = bit_index >= 0 && bit_index < 8 ? int((row >> bit_index) & 1u) : 0;
        if (pc.invert) bit ^= 1;
        if (bit) line[x] = uint8_t(vorn5_mask_pixel(line[x], f));
      }
    }
  }
  spend_cpu(int(std::clamp<int64_t>((gw * gh + 1) / 2, -1, 0x40000000)));
  pc.last_char_w = int32_t(gw);
  move(d.cursor_x, gw);
  print_max_x = std::max(print_max_x, d.cursor_x);
  pc.line_h = int32_t(std::max<int64_t>(pc.line_h, gh));
  if (pc.decorate) {
    d.cursor_x = pc.saved_x;
    d.cursor_y = pc.saved_y;
    pc.decorate = 0;
  }
  if (pc.char_delay > 0) {
    pc.wait_frames = pc.char_delay - 1;
    return 1;
  }
  return 0;
}

// A code drawn as a glyph: its own character or a control code whose
// parameters are missing.
int draw_code(uint8_t c) {
  pc.cur++;
  return draw_glyph(text_glyph(c));
}

// ------------------------------------------------------------ one-off sound

bool sound_end(uint8_t c) { return c == ' ' || c == '\n' || c == 0; }

// The first of sfx 63, 62, 61, 60 that no sound voice plays, else 63.
int free_sound_slot(vorn5_cart *cart) {
  for (int slot = 63; slot >= 60; slot--) {
    bool playing = false;
    for (int ch = 0; ch < 4; ch++) playing = playing || wexo_get_vorn5_channel_sfx(ch) == &cart->sfx[slot];
    if (!playing) return slot;
  }
  return 63;
}

struct note_state {
  int octave = 3, volume = 5, waveform = 5, effect = 0;
};

// Reads the sound's options and notes from p (just after the code) into
// the 68-byte memory form of an sfx; returns where reading stopped.
const char *read_sound(const char *p, uint8_t bytes[68]) {
  std::memset(bytes, 0, 68);
  bytes[65] = 4;
  for (;;) {
    const uint8_t c = at(p, 0);
    if (c == 's' && have(p, 1)) {
      bytes[65] = uint8_t(param_digit(at(p, 1)));
      p += 2;
    } else if (c == 'l' && have(p, 2)) {
      bytes[66] = uint8_t(param_digit(at(p, 1)));
      bytes[67] = uint8_t(param_digit(at(p, 2)));
      p += 3;
    } else if (c == 'z' && have(p, 1)) {
      bytes[64] = uint8_t(param_digit(at(p, 1)) * 2);
      p += 2;
    } else {
      break;
    }
  }
  int note = 0;
  auto put_note = [&](int pitch, int waveform, int volume, int effect) {
    const uint32_t word = uint32_t(pitch & 63) | uint32_t(waveform & 7) << 6 | uint32_t(volume & 7) << 9 |
                          uint32_t(effect & 7) << 12;
    bytes[2 * note] = uint8_t(word);
    bytes[2 * note + 1] = uint8_t(word >> 8);
    note++;
  };
  if (sound_end(at(p, 0))) {
    // The sound code alone: one fixed blip.
    bytes[65] = 16;
    put_note(46, 0, 5, 0);
  }
  note_state s;
  while (note < 32) {
    const uint8_t c = at(p, 0);
    if (c == ' ' || c == 0 || c == '\n') break;
    p++;
    switch (c) {
      case '.': put_note(0, 0, 0, 0); continue;
      case '<': s.volume = std::max(s.volume - 1, 0); continue;
      case '>': s.volume = std::min(s.volume + 1, 7); continue;
      case '[': s.octave = std::max(s.octave - 1, 0); continue;
      case ']': s.octave = std::min(s.octave + 1, 5); continue;
      case 'i':
      case 'v':
      case 'x': {
        if (at(p, 0) == 0) return p;
        const uint8_t v = at(p, 0);
        p++;
        if (c == 'i') s.waveform = param_hex(v) & 7;
        else if (c == 'v') s.volume = std::min(param_digit(v), 7);
        else s.effect = param_digit(v) & 7;
        continue;
      }
      default: break;
    }
    static const int letter_notes[7] = {9, 11, 0, 2, 4, 5, 7};  // a-g
    int pitch = c >= 'a' && c <= 'g' ? letter_notes[c - 'a'] : 0;
    if (at(p, 0) == '#') {
      pitch++;
      p++;
    } else if (at(p, 0) == '-') {
      pitch--;
      p++;
    }
    if (at(p, 0) >= '0' && at(p, 0) <= '5') s.octave = at(p++, 0) - '0';
    put_note(std::clamp(s.octave * 12 + pitch, 0, 63), s.waveform, s.volume, s.effect);
  }
  return p;
}

// Code 7: picks the slot (a number of one or two digits, else a free one
// of 63-60), rebuilds its sfx from the options and notes unless the number
// stands alone, and plays it. A space that ends the sound is taken; a
// newline is left to be printed.
void one_off_sound() {
  const char *p = pc.cur + 1;
  vorn5_cart *cart = pstate.cart_state.machine_cart;
  int slot = -1;
  if (at(p, 0) >= '0' && at(p, 0) <= '9') {
    slot = at(p++, 0) - '0';
    if (at(p, 0) >= '0' && at(p, 0) <= '9') slot = slot * 10 + (at(p++, 0) - '0');
    slot = std::min(slot, 63);
  }
  bool rebuild = true;
  if (slot >= 0 && sound_end(at(p, 0))) rebuild = false;
  uint8_t bytes[68];
  if (rebuild) p = read_sound(p, bytes);
  if (at(p, 0) == ' ') p++;
  pc.cur = const_cast<char *>(p);
  if (!cart) return;
  if (slot < 0) slot = free_sound_slot(cart);
  if (rebuild)
    for (int i = 0; i < 68; i++) vorn5_poke(&pstate, cart, 0x3200 + 68 * slot + i, bytes[i]);
  vorn5_end_leftover_silence();
  wexo_play_sfx_ex(&cart->sfx[slot], 0, 0, cart, -1);
}

// ------------------------------------------------------------ \^ commands

// Four parameter digits, base 16 per digit.
int address_param(const char *p) {
  int a = 0;
  for (int i = 0; i < 4; i++) a = a * 16 + param_digit(at(p, i));
  return a;
}

void poke_bytes(int address, const char *data, int64_t n) {
  for (int64_t i = 0; i < n; i++)
    vorn5_poke(&pstate, pstate.cart_state.machine_cart, int((address + i) & 0xffff), at(data, int(i)));
}

void clear_target(int colour) {
  cbitmap *t = pc.target;
  if (!vorn5_gfx::drawable(t)) return;
  for (int y = 0; y < t->height; y++) std::memset(t->rows[y], colour & 15, size_t(t->width));
}

// Code 6 at pc.cur; non-zero when it suspends.
int command() {
  char *p = pc.cur;
  if (!have(p, 1)) return draw_code(6);
  char *q = p + 1;  // the command letter
  bool on = true;
  if (*q == '-') {
    if (!have(p, 2)) return draw_code(6);
    on = false;
    q++;
  }
  vorn5_draw_state &d = draw();
  const uint8_t letter = at(q, 0);
  // The number of parameter characters each letter takes.
  int params = 0;
  switch (letter) {
    case 'd': case 'c': case 'r': case 's': case 'x': case 'y': params = 1; break;
    case 'j': params = 2; break;
    case '!': params = 4; break;
    case '@': params = 8; break;
    case ':': params = 16; break;
    default: break;
  }
  if (!have(q, params)) return draw_code(6);
  const int p1 = param_digit(at(q, 1));
  char *next = q + 1 + params;
  int32_t *switch_field = nullptr;
  switch (letter) {
    case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
      pc.wait_frames = (1 << (letter - '1')) - 1;
      pc.cur = next;
      return 1;
    case 'd': pc.char_delay = p1; break;
    case 'c':
      clear_target(p1);
      d.cursor_x = d.cursor_y = 0;
      break;
    case 'g':
      d.cursor_x = pc.home_x;
      d.cursor_y = pc.home_y;
      break;
    case 'h':
      pc.home_x = d.cursor_x;
      pc.home_y = d.cursor_y;
      break;
    case 'j':
      d.cursor_x = 4 * p1;
      d.cursor_y = 4 * param_digit(at(q, 2));
      break;
    case 'r':
      pc.right_x = 4 * p1;
      pc.wrap = 1;
      break;
    case 's': pc.tab_w = 4 * p1; break;
    case 'x':
      pc.char_w = p1;
      pc.wide_char_w = pc.font[1] + p1 - pc.font[0];
      break;
    case 'y': pc.char_h = p1; break;
    case 'w': switch_field = &pc.wide; break;
    case 't': switch_field = &pc.tall; break;
    case '=': switch_field = &pc.stripey; break;
    case 'p': switch_field = &pc.dotty; break;
    case 'b': switch_field = &pc.border; break;
    case '#': switch_field = &pc.solid; break;
    case '$': switch_field = &pc.wrap; break;
    case 'i': switch_field = &pc.invert; break;
    case '@': {
      // C bytes of the text that follows, as far as the text goes.
      const int count = address_param(q + 5);
      const int64_t n = std::min<int64_t>(count, data_left(next));
      poke_bytes(address_param(q + 1), next, n);
      next += n;
      break;
    }
    case '!': {
      poke_bytes(address_param(q + 1), next, data_left(next));
      pc.cur = next + data_left(next);
      pc.cur += std::strlen(pc.cur);  // the print ends here, appended newline and all
      return 0;
    }
    case '.': {
      if (data_left(q + 1) < 8) return draw_code(6);
      glyph g{{}, 8, 8, false, false};
      std::memcpy(g.rows, q + 1, 8);
      pc.cur = q + 9;
      return draw_glyph(g);
    }
    case ':': {
      glyph g{{}, 8, 8, false, false};
      for (int i = 0; i < 8; i++) g.rows[i] = uint8_t(param_hex(at(q, 1 + 2 * i)) * 16 + param_hex(at(q, 2 + 2 * i)));
      pc.cur = next;
      return draw_glyph(g);
    }
    default: break;  // an unknown letter is skipped
  }
  if (switch_field) *switch_field = on ? 1 : 0;
  pc.cur = next;
  return 0;
}

// ------------------------------------------------------------ one step

// Processes the character at pc.cur (with its parameters); non-zero when
// the print suspends.
int process_character() {
  vorn5_draw_state &d = draw();
  char *p = pc.cur;
  const uint8_t c = at(p, 0);
  if (c >= 16) return draw_code(c);
  auto needs = [p](int n) { return have(p, n); };
  switch (c) {
    case 1:
      if (!needs(1)) return draw_code(c);
      pc.repeat = param_digit(at(p, 1));
      pc.cur += 2;
      return 0;
    case 2:
      if (!needs(1)) return draw_code(c);
      pc.bg_col = param_hex(at(p, 1));
      pc.solid = 1;
      pc.cur += 2;
      return 0;
    case 3:
    case 4:
      if (!needs(1)) return draw_code(c);
      move(c == 3 ? d.cursor_x : d.cursor_y, param_digit(at(p, 1)) - 16);
      pc.cur += 2;
      return 0;
    case 5:
      if (!needs(2)) return draw_code(c);
      move(d.cursor_x, param_digit(at(p, 1)) - 16);
      move(d.cursor_y, param_digit(at(p, 2)) - 16);
      pc.cur += 3;
      return 0;
    case 6: return command();
    case 7: one_off_sound(); return 0;
    case 8:
      move(d.cursor_x, -int64_t(pc.last_char_w));
      pc.cur++;
      return 0;
    case 9: {
      const int64_t w = get_active_print_tab_w();
      const int64_t origin = (pc.font[5] & 2) ? d.print_home_x : 0;
      const int64_t x = int64_t(d.cursor_x) - origin;
      const int64_t past = ((x + w) % w + w) % w;
      d.cursor_x = int32_t(uint32_t(uint64_t(x + w - past + origin)));
      pc.cur++;
      return 0;
    }
    case 10:
      d.cursor_x = pc.home_x;
      if (pc.scroll) {
        d.print_line_h = pc.line_h;
        cursor_cr();
      } else {
        move(d.cursor_y, pc.line_h);
      }
      pc.line_h = pc.char_h;
      pc.cur++;
      return 0;
    case 11: {
      if (!needs(1)) return draw_code(c);
      // The next character goes next to the last one; the cursor comes
      // back here afterwards.
      const int v = param_digit(at(p, 1));
      const int32_t x = d.cursor_x, y = d.cursor_y;
      d.cursor_x = pc.saved_x;
      d.cursor_y = pc.saved_y;
      move(d.cursor_x, v % 4 - 2);
      move(d.cursor_y, v / 4 - 8);
      pc.saved_x = x;
      pc.saved_y = y;
      pc.decorate = 1;
      pc.cur += 2;
      return 0;
    }
    case 12:
      if (!needs(1)) return draw_code(c);
      pc.fg_col = d.pen_col = param_digit(at(p, 1));
      pc.cur += 2;
      return 0;
    case 13:
      d.cursor_x = pc.home_x;
      pc.cur++;
      return 0;
    case 14:
    case 15:
      take_font(c == 14 ? ram() + VORN5_CUSTOM_FONT : bitwise_font_dat);
      pc.cur++;
      return 0;
    default: return draw_code(c);  // 0 never reaches here
  }
}

// Steps until the text ends (0, the text freed) or a step suspends.
int print_loop() {
  while (pc.text && *pc.cur) {
    char *start = pc.cur;
    const bool repeat_code = *start == 1;
    const int suspended = process_character();
    spend_cpu(int(std::max<int64_t>(pc.cur - start, 1)));
    // A repeated character is processed again from its start.
    if (!repeat_code) {
      if (pc.repeat > 1) {
        pc.repeat--;
        pc.cur = start;
      } else {
        pc.repeat = 0;
      }
    }
    if (suspended) return suspended;
  }
  destroy_print_buffer();
  return 0;
}

}  // namespace

// ------------------------------------------------------------ interface

void init_bitwise_font() {
  std::memset(bitwise_font_dat, 0, sizeof bitwise_font_dat);
  for (int i = 0; i < 256; i++) {
    const cbitmap *b = static_cast<const cbitmap *>(cpod_get_item(pstate.font_pod, i, CPOD_BITMAP));
    if (!b || !b->rows) continue;
    for (int j = 0; j < std::min(b->height, 8); j++) {
      uint8_t row = 0;
      for (int k = 0; k < std::min(b->width, 8); k++) {
        const bool set = b->depth == 32 ? wexo_row32(b, j)[k] != 0 : b->rows[j][k] != 0;
        if (set) row |= uint8_t(1u << k);
      }
      bitwise_font_dat[8 * i + j] = row;
    }
  }
  const uint8_t header[5] = {4, 8, 6, 0, 0};
  std::memcpy(bitwise_font_dat, header, sizeof header);
  font_built = true;
}

int get_active_print_tab_w() {
  if (pc.tab_w) return pc.tab_w;
  if (pc.font && pc.font[6]) return pc.font[6];
  return 16;
}

void init_print_context() { pc = vorn5_print_context{}; }

void destroy_print_buffer() {
  wexo_free(pc.text);
  pc.text = pc.cur = pc.end = nullptr;
}

void reload_font() {}

void reset_print_context() {
  const uint8_t *r = ram();
  const uint8_t attributes = (r[0x5f58] & 1) ? r[0x5f58] : 0x02;
  take_font((attributes & 0x80) ? r + VORN5_CUSTOM_FONT : bitwise_font_dat);
  pc.border = (attributes >> 1) & 1;
  pc.wide = (attributes >> 2) & 1;
  pc.tall = (attributes >> 3) & 1;
  pc.solid = (attributes >> 4) & 1;
  pc.invert = (attributes >> 5) & 1;
  pc.stripey = (attributes >> 6) & 1;
  pc.dotty = 0;
  pc.tab_w = 0;
  if (r[0x5f36] & 0x10) return;
  // A nibble of 0 keeps the font's value.
  auto nibble = [](int32_t &field, int v) {
    if (v) field = v;
  };
  nibble(pc.char_w, r[0x5f59] & 15);
  nibble(pc.char_h, r[0x5f59] >> 4);
  nibble(pc.wide_char_w, r[0x5f5a] & 15);
  if (r[0x5f5a] >> 4) pc.tab_w = 4 * ((r[0x5f5a] >> 4) + 1);
  nibble(pc.offset_x, r[0x5f5b] & 15);
  nibble(pc.offset_y, r[0x5f5b] >> 4);
}

int vorn5_print_text(cbitmap *target, const char *text, size_t length, int flags, int colours) {
  if (!font_built) init_bitwise_font();
  destroy_print_buffer();
  pc = vorn5_print_context{};
  char *copy = static_cast<char *>(wexo_malloc(length + 4));
  if (!copy) return 0;
  if (length) std::memcpy(copy, text, length);
  pc.text = pc.cur = copy;
  pc.end = copy + length;
  reset_print_context();
  vorn5_draw_state &d = draw();
  pc.scroll = flags & VORN5_PRINT_SCROLL;
  pc.wrap = flags & VORN5_PRINT_WRAP;
  pc.right_x = target ? target->clip_right : 128;
  pc.home_x = d.print_home_x;
  pc.home_y = d.cursor_y;
  pc.fg_col = colours & 15;
  pc.bg_col = (colours >> 4) & 15;
  pc.target = target;
  pc.line_h = pc.char_h;
  pc.last_char_w = pc.char_w;
  if (!(ram()[0x5f36] & 4)) copy[length] = '\n';
  return print_loop();
}

int continue_print_text() {
  if (!pc.text) return 0;
  if (pc.wait_frames > 0) {
    pc.wait_frames--;
    return 1;
  }
  return print_loop();
}
