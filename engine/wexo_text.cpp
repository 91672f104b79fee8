// Bitmap-font text (see wexo_text.h for the font layout).
//
// Drawing keeps one rule for where a glyph comes from: glyph_of() looks the
// code up in one set of the font and answers null for anything that is not
// a bitmap item inside the pod's count. Everything else (width, wrapping,
// newlines) only ever sees such a glyph or null, so a damaged font can make
// text look wrong but never reads outside a bitmap. Positions are carried in
// 64 bits and saturated when handed to the sprite drawer, so long texts and
// extreme coordinates cannot overflow.
#include "wexo_text.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/wexo_events.h"
#include "platform/wexo_video.h"
#include "wexo_core.h"
#include "wexo_mem.h"
#include "wexo_sprite.h"

cpod *wexo_font1 = nullptr;
cpod *wexo_font2 = nullptr;
int wexo_font_spacing = 1;

const uint8_t wexo_font1_dat[96 * 5] = {
    // codes 32..47
    0x00, 0x00, 0x00, 0x00, 0x00,
    0x04, 0x04, 0x04, 0x00, 0x04,
    0x0a, 0x0a, 0x00, 0x00, 0x00,
    0x0a, 0x1f, 0x0a, 0x1f, 0x0a,
    0x1f, 0x14, 0x1f, 0x05, 0x1f,
    0x11, 0x02, 0x04, 0x08, 0x11,
    0x08, 0x14, 0x1d, 0x12, 0x0d,
    0x04, 0x04, 0x00, 0x00, 0x00,
    0x04, 0x08, 0x08, 0x08, 0x04,
    0x04, 0x02, 0x02, 0x02, 0x04,
    0x15, 0x0e, 0x1f, 0x0e, 0x15,
    0x04, 0x04, 0x1f, 0x04, 0x04,
    0x00, 0x00, 0x00, 0x08, 0x10,
    0x00, 0x00, 0x1f, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x04,
    0x01, 0x02, 0x04, 0x08, 0x10,
    // codes 48..63
    0x1f, 0x11, 0x11, 0x11, 0x1f,
    0x04, 0x0c, 0x04, 0x04, 0x1f,
    0x1f, 0x01, 0x1f, 0x10, 0x1f,
    0x1f, 0x01, 0x07, 0x01, 0x1f,
    0x11, 0x11, 0x1f, 0x01, 0x01,
    0x1f, 0x10, 0x1f, 0x01, 0x1f,
    0x10, 0x10, 0x1f, 0x11, 0x1f,
    0x1f, 0x01, 0x01, 0x01, 0x01,
    0x1f, 0x11, 0x1f, 0x11, 0x1f,
    0x1f, 0x11, 0x1f, 0x01, 0x01,
    0x00, 0x04, 0x00, 0x04, 0x00,
    0x00, 0x04, 0x00, 0x04, 0x08,
    0x03, 0x0c, 0x10, 0x0c, 0x03,
    0x00, 0x0e, 0x00, 0x0e, 0x00,
    0x18, 0x06, 0x01, 0x06, 0x18,
    0x1f, 0x01, 0x07, 0x00, 0x04,
    // codes 64..79
    0x1f, 0x11, 0x1d, 0x15, 0x1d,
    0x1f, 0x11, 0x1f, 0x11, 0x11,
    0x1e, 0x11, 0x1e, 0x11, 0x1f,
    0x0f, 0x10, 0x10, 0x10, 0x0f,
    0x1e, 0x11, 0x11, 0x11, 0x1f,
    0x1f, 0x10, 0x1c, 0x10, 0x1f,
    0x1f, 0x10, 0x1e, 0x10, 0x10,
    0x0e, 0x10, 0x10, 0x11, 0x0f,
    0x11, 0x11, 0x1f, 0x11, 0x11,
    0x0e, 0x04, 0x04, 0x04, 0x0e,
    0x02, 0x02, 0x02, 0x12, 0x0c,
    0x12, 0x14, 0x18, 0x14, 0x12,
    0x10, 0x10, 0x10, 0x10, 0x1f,
    0x11, 0x1b, 0x15, 0x11, 0x11,
    0x11, 0x19, 0x15, 0x13, 0x11,
    0x0e, 0x11, 0x11, 0x11, 0x0e,
    // codes 80..95
    0x1e, 0x11, 0x1e, 0x10, 0x10,
    0x1f, 0x11, 0x11, 0x13, 0x1f,
    0x1e, 0x11, 0x1e, 0x11, 0x11,
    0x0f, 0x10, 0x0e, 0x01, 0x1e,
    0x1f, 0x04, 0x04, 0x04, 0x04,
    0x11, 0x11, 0x11, 0x11, 0x0e,
    0x11, 0x11, 0x11, 0x0a, 0x04,
    0x11, 0x11, 0x15, 0x1b, 0x11,
    0x11, 0x0a, 0x04, 0x0a, 0x11,
    0x11, 0x11, 0x0e, 0x04, 0x04,
    0x1f, 0x02, 0x04, 0x08, 0x1f,
    0x0c, 0x08, 0x08, 0x08, 0x0c,
    0x10, 0x08, 0x04, 0x02, 0x01,
    0x06, 0x02, 0x02, 0x02, 0x06,
    0x04, 0x0a, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x1f,
    // codes 96..111
    0x04, 0x02, 0x00, 0x00, 0x00,
    0x1f, 0x11, 0x1f, 0x11, 0x11,
    0x1e, 0x11, 0x1e, 0x11, 0x1f,
    0x0f, 0x10, 0x10, 0x10, 0x0f,
    0x1e, 0x11, 0x11, 0x11, 0x1f,
    0x1f, 0x10, 0x1c, 0x10, 0x1f,
    0x1f, 0x10, 0x1e, 0x10, 0x10,
    0x0e, 0x10, 0x10, 0x11, 0x0f,
    0x11, 0x11, 0x1f, 0x11, 0x11,
    0x0e, 0x04, 0x04, 0x04, 0x0e,
    0x02, 0x02, 0x02, 0x12, 0x0c,
    0x12, 0x14, 0x18, 0x14, 0x12,
    0x10, 0x10, 0x10, 0x10, 0x1f,
    0x11, 0x1b, 0x15, 0x11, 0x11,
    0x11, 0x19, 0x15, 0x13, 0x11,
    0x0e, 0x11, 0x11, 0x11, 0x0e,
    // codes 112..127
    0x1e, 0x11, 0x1e, 0x10, 0x10,
    0x1f, 0x11, 0x11, 0x13, 0x1f,
    0x1e, 0x11, 0x1e, 0x11, 0x11,
    0x0f, 0x10, 0x0e, 0x01, 0x1e,
    0x1f, 0x04, 0x04, 0x04, 0x04,
    0x11, 0x11, 0x11, 0x11, 0x0e,
    0x11, 0x11, 0x11, 0x0a, 0x04,
    0x11, 0x11, 0x15, 0x1b, 0x11,
    0x11, 0x0a, 0x04, 0x0a, 0x11,
    0x11, 0x11, 0x0e, 0x04, 0x04,
    0x1f, 0x02, 0x04, 0x08, 0x1f,
    0x04, 0x04, 0x08, 0x04, 0x04,
    0x04, 0x04, 0x04, 0x04, 0x04,
    0x04, 0x04, 0x02, 0x04, 0x04,
    0x05, 0x0a, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x1f,
};

namespace {

int32_t sat32(int64_t v) { return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int32_t(v); }

// How a font's items map to codes.
struct font_layout {
  int32_t set_size;    // glyphs per set: 256 (full range) or 96
  int32_t first_code;  // the code of a set's first glyph: 0 or 32
  int32_t sets;        // sets the pod holds (the last may be incomplete)
};

font_layout layout_of(const cpod *font) {
  const int32_t n = font->count > 0 ? font->count : 0;
  if (n > 0 && n % 256 == 0) return {256, 0, n / 256};
  return {96, 32, (n + 95) / 96};
}

const cbitmap *item_bitmap(const cpod *font, int64_t index) {
  if (index < 0 || index >= font->count) return nullptr;
  return static_cast<const cbitmap *>(cpod_get_item(font, int32_t(index), CPOD_BITMAP));
}

const cbitmap *glyph_of(const cpod *font, const font_layout &l, int32_t set, int code) {
  const int32_t k = code - l.first_code;
  if (set < 0 || k < 0 || k >= l.set_size) return nullptr;
  return item_bitmap(font, int64_t(set) * l.set_size + k);
}

int64_t width_in_set(const char *text, const cpod *font, const font_layout &l, int32_t set) {
  int64_t width = 0;
  for (const char *p = text; *p; p++)
    if (const cbitmap *g = glyph_of(font, l, set, uint8_t(*p))) width += int64_t(g->width) + wexo_font_spacing;
  return width - wexo_font_spacing;
}

// Builds one built-in font: for depth 8, then depth 32, 256 glyphs of which
// codes 32..127 come from the table. Bold glyphs are one column wider: each
// set bit also lights the column to its right.
cpod *build_font(bool bold) {
  cpod *pod = wexo_create_pod(512);
  if (!pod) return nullptr;
  const int w = bold ? 6 : 5;
  for (int depth : {8, 32}) {
    const uint32_t ink = depth == 8 ? 255u : bold ? 0xffffffffu : 0xffc0c0c0u;
    for (int code = 0; code < 256; code++) {
      cbitmap *g = wexo_create_bitmap(w, 5, depth);
      if (!g) continue;
      if (code >= 32 && code < 128) {
        for (int row = 0; row < 5; row++) {
          const unsigned bits = wexo_font1_dat[(code - 32) * 5 + row];
          for (int col = 0; col < 5; col++) {
            if (!(bits >> (4 - col) & 1)) continue;
            for (int c = col; c <= (bold ? col + 1 : col); c++) wexo_putpixel(g, c, row, ink);
          }
        }
      }
      if (cpod_add_item(pod, CPOD_BITMAP, g) < 0) wexo_destroy_bitmap(g);
    }
  }
  return pod;
}

}  // namespace

void wexo_text_init() {
  if (!wexo_font1) wexo_font1 = build_font(false);
  if (!wexo_font2) wexo_font2 = build_font(true);
}

void wexo_text_exit() {
  wexo_destroy_pod(wexo_font1);
  wexo_destroy_pod(wexo_font2);
  wexo_font1 = wexo_font2 = nullptr;
}

int wexo_draw_text_ex(cbitmap *target, const char *text, cpod *font, int x, int y, int flags, uint32_t colour) {
  if (!text || !font) return y;
  const font_layout l = layout_of(font);

  // The glyph set: set 0 in one-colour mode when asked; otherwise the first
  // set whose first glyph has the target's depth, drawn as it is; failing
  // that the last set in one-colour mode.
  bool one_colour = flags & WEXO_TEXT_ONE_COLOUR;
  int32_t set = 0;
  if (!one_colour) {
    set = -1;
    for (int32_t s = 0; s < l.sets && set < 0; s++) {
      const cbitmap *first = item_bitmap(font, int64_t(s) * l.set_size);
      if (first && target && first->depth == target->depth) set = s;
    }
    if (set < 0) {
      set = l.sets - 1;
      one_colour = true;
    }
  }

  const int64_t width = width_in_set(text, font, l, set);
  int64_t cx = x;
  const int64_t clip_right = target ? target->clip_right : 0;
  const bool ellipsis = target && (flags & WEXO_TEXT_ELLIPSIS) && clip_right - cx < width;
  int32_t saved_clip_left = 0;
  if (ellipsis) {
    saved_clip_left = target->clip_left;
    target->clip_left = sat32(int64_t(target->clip_left) + 15);
    cx = clip_right - width;
  }
  if (flags & WEXO_TEXT_CENTRE) cx -= width / 2;
  if (flags & WEXO_TEXT_RIGHT) cx -= width;

  const int64_t x0 = x;
  int64_t cy = y, line_h = 0;
  const int spacing = wexo_font_spacing;
  auto next_line = [&] {
    cx = x0;
    cy += line_h + spacing;
    line_h = 0;
  };
  for (const char *p = text; *p; p++) {
    const int c = uint8_t(*p);
    const cbitmap *g = glyph_of(font, l, set, c);
    int64_t advance = 0;
    if (!g) {
      if (c == '\n') {
        next_line();
        continue;
      }
    } else {
      cbitmap *glyph = const_cast<cbitmap *>(g);
      if (one_colour)
        wexo_draw_sprite_col(glyph, target, 0, 0, sat32(cx), sat32(cy), g->width, g->height, colour, 0);
      else
        wexo_draw_sprite(glyph, target, 0, 0, sat32(cx), sat32(cy), g->width, g->height);
      line_h = std::max<int64_t>(line_h, g->height);
      if (c == '\n') {
        next_line();
        continue;
      }
      advance = int64_t(spacing) + g->width;
      cx += advance;
    }
    if ((flags & WEXO_TEXT_WRAP) && target && clip_right - advance < cx) next_line();
  }

  if (ellipsis) {
    target->clip_left = saved_clip_left;
    wexo_draw_text_ex(target, "..", wexo_font1, target->clip_left, sat32(cy), 0, 0);
  }
  return sat32(cy);
}

int wexo_draw_text(cbitmap *target, const char *text, cpod *font, int x, int y) {
  return wexo_draw_text_ex(target, text, font, x, y, 0, 0);
}

int wexo_draw_text_c(cbitmap *target, const char *text, cpod *font, int x, int y) {
  return wexo_draw_text_ex(target, text, font, x, y, WEXO_TEXT_CENTRE, 0);
}

int wexo_draw_text_phat(cbitmap *target, const char *text, cpod *font, int x, int y, int flags, uint32_t outline,
                        uint32_t fill) {
  // Bit 0 is set, not added: adding 1 to flags that already hold it would
  // turn it into the centring bit.
  const int one = flags | WEXO_TEXT_ONE_COLOUR;
  for (int dy = -1; dy <= 1; dy++)
    for (int dx = -1; dx <= 1; dx++)
      wexo_draw_text_ex(target, text, font, sat32(int64_t(x) + dx), sat32(int64_t(y) + dy), one, outline);
  return wexo_draw_text_ex(target, text, font, x, y, one, fill);
}

int wexo_get_text_width(const char *text, cpod *font) {
  if (!text || !font) return 0;
  return sat32(width_in_set(text, font, layout_of(font), 0));
}

int wexo_set_text_spacing(int spacing) {
  wexo_font_spacing = spacing < 0 ? 0 : spacing;
  return wexo_font_spacing;
}

int wexo_get_text_spacing() { return wexo_font_spacing; }

// The field is drawn through the back page: the area under it is kept when
// the entry starts, each round draws the text over a copy of that area into
// the back page and presents the page, and the area is put back at the end.
// (A field blitted straight to the window would only show at the origin, and
// the next presentation of the page would cover it.)
int wexo_get_keyboard_string_ex(char *buffer, int x, int y, cpod *font, int room, int field_width) {
  if (!buffer || room < 1) return 0;
  buffer[0] = 0;
  const cbitmap *probe = font ? item_bitmap(font, 45) : nullptr;
  const int field_h = (probe ? probe->height : 0) + 2;
  const cbitmap *wide = font ? item_bitmap(font, 95) : nullptr;
  const int depth = wexo_back_page ? wexo_back_page->depth : (wexo_screen->depth == 32 ? 32 : 8);
  if (field_width < 1) field_width = 1;
  cbitmap *under = wexo_create_bitmap(field_width, field_h, depth);
  cbitmap *field = wexo_create_bitmap(field_width, field_h, depth);
  if (!under || !field) {
    wexo_destroy_bitmap(under);
    wexo_destroy_bitmap(field);
    return 0;
  }
  if (wexo_back_page) wexo_blit(wexo_back_page, under, x, y, 0, 0, field_width, field_h);

  std::vector<char> shown(size_t(room) + 1);
  int n = 0, result = 0;
  for (;;) {
    wexo_blit(under, field, 0, 0, 0, 0, field_width, field_h);
    std::memcpy(shown.data(), buffer, size_t(n));
    shown[size_t(n)] = char(127);  // the cursor
    shown[size_t(n) + 1] = 0;
    wexo_draw_text_ex(field, shown.data(), font, 0, 0, 0, 0);
    if (wexo_back_page) {
      wexo_blit(field, wexo_back_page, 0, 0, x, y, field_width, field_h);
      wexo_blit_back_page();
    }
    const int key = wexo_readkey();
    if (wexo_quit) break;
    if (key == 0 || key < 0) continue;  // nothing typed (-1: a press that typed nothing)
    if (key == 8) {
      if (n > 0) buffer[--n] = 0;
      continue;
    }
    if (key == 13) {
      result = 1;
      break;
    }
    if (room < 2) continue;  // room for the terminator only
    if (n < room - 1) n++;   // at the maximum the last character is replaced
    buffer[n - 1] = char(key & 0xff);
    buffer[n] = 0;
    if (wexo_get_text_width(buffer, font) >= field_width - (wide ? wide->width : 0)) buffer[--n] = 0;
  }
  if (wexo_back_page) wexo_blit(under, wexo_back_page, 0, 0, x, y, field_width, field_h);
  wexo_destroy_bitmap(under);
  wexo_destroy_bitmap(field);
  return result;
}

int wexo_get_keyboard_string(char *buffer, int x, int y, cpod *font, int room) {
  return wexo_get_keyboard_string_ex(buffer, x, y, font, room, wexo_screen->width);
}
