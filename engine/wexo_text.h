// Bitmap-font text: the engine's two built-in fonts and the drawing of text
// with any font pod (alignment, wrapping at the clip edge, an ellipsis for
// text that does not fit, line breaks, an outlined style), the text width,
// and a blocking one-line keyboard entry (dormant).
//
// A font is a cpod whose items are glyph bitmaps, arranged in sets. When the
// item count is a multiple of 256 the font is full range: each set holds 256
// glyphs, one per byte value. Otherwise each set holds 96 glyphs for codes
// 32..127 and other codes have no glyph. Sets may differ in depth (the
// built-in fonts: set 0 is 8-bit, set 1 32-bit); drawing picks the set whose
// depth matches the target.
//
// Fonts are outside input (the console's comes from data.pod): any item count,
// items that are not bitmaps and glyphs of any size or depth are drawn
// without a read outside a bitmap; a slot without a bitmap is a byte without
// a glyph (it draws nothing and advances 0).
#pragma once
#include <cstdint>

#include "wexo_bitmap.h"
#include "wexo_pod.h"

// The built-in fonts, made by wexo_text_init: 512 glyphs each, codes 0..255
// as 8-bit bitmaps and then the same 256 codes as 32-bit bitmaps.
// wexo_font1: 5 x 5, pixels 255 and 0xffc0c0c0. wexo_font2: the bold 6 x 5
// form (every set bit also sets the column to its right), pixels 255 and
// 0xffffffff.
extern cpod *wexo_font1;
extern cpod *wexo_font2;
// Pixels between glyphs and between lines (initially 1, never negative).
extern int wexo_font_spacing;

// The 5 x 5 table: codes 32..127, five row bytes each (top row first); bit 4
// is the leftmost column. Lower-case letters repeat the capitals.
extern const uint8_t wexo_font1_dat[96 * 5];

void wexo_text_init();
void wexo_text_exit();

// Flags of wexo_draw_text_ex.
enum : int {
  WEXO_TEXT_ONE_COLOUR = 1,  // every non-zero glyph pixel is drawn in the colour argument
  WEXO_TEXT_CENTRE = 2,      // centred on x
  WEXO_TEXT_RIGHT = 4,       // right-aligned on x
  WEXO_TEXT_ELLIPSIS = 8,    // text that does not fit the clip keeps its end visible, ".." at the clip left
  WEXO_TEXT_WRAP = 0x10,     // a line breaks where the next glyph would pass the clip right
};

// Draws the NUL-terminated text at (x, y); returns the final y (y itself for
// a null text or font). A newline returns to the x of the call.
int wexo_draw_text_ex(cbitmap *target, const char *text, cpod *font, int x, int y, int flags, uint32_t colour);
int wexo_draw_text(cbitmap *target, const char *text, cpod *font, int x, int y);
int wexo_draw_text_c(cbitmap *target, const char *text, cpod *font, int x, int y);
// Outlined text: one-colour drawing in the outline colour at the nine
// positions around (x, y), then in the fill colour at (x, y).
int wexo_draw_text_phat(cbitmap *target, const char *text, cpod *font, int x, int y, int flags, uint32_t outline,
                        uint32_t fill);
// Sum over the characters that have a glyph (in the font's first set) of
// glyph width + spacing, minus one spacing.
int wexo_get_text_width(const char *text, cpod *font);
int wexo_set_text_spacing(int spacing);
int wexo_get_text_spacing();

// Blocking one-line entry (dormant): shows the field at (x, y) of the back
// page, field_width pixels wide, and collects typed keys into buffer (room
// bytes, so at most room - 1 characters) until Return. Backspace removes the
// last character; when the text reaches the field's width the newest
// character is taken back. 1 when Return ended the entry; 0 at once for a
// null buffer or room below 1, and 0 when the program is asked to quit
// during the wait.
int wexo_get_keyboard_string_ex(char *buffer, int x, int y, cpod *font, int room, int field_width);
int wexo_get_keyboard_string(char *buffer, int x, int y, cpod *font, int room);
