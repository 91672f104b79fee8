// Conversion between the console's 8-bit character set (vnscii) and UTF-8,
// used wherever console text meets the outside world: text cart files,
// printh output, the clipboard, included files.
//
// Console to UTF-8, per byte: codes 1-3 and the other codes below 0x10 but
// tab, newline and carriage return become superscript forms; 0x10-0x1f,
// 0x80-0x99, 0xfe and 0xff become the symbols of `unicode_glyph`; 0x9a-0xcb
// hiragana and 0xcc-0xfd katakana; 0x7f U+25CB; with keep_letters 0 the
// letters A-Z become mathematical sans-serif italic capitals; every other
// byte is copied. One console byte gives at most 7 bytes of UTF-8.
//
// UTF-8 to console, at each position, the first rule that matches: a byte
// 0x80 or above that begins one of the `unicode_glyph` forms (tried in table
// order, each compared over its own length, never past the end of the
// input); a kana after 0xE3; U+25CB; a superscript form of codes 1-15 but 9,
// 10 and 13 (U+2070, the form of code 0, is not taken back); else a carriage
// return is dropped and any other byte copied. The output is never longer
// than the input.
//
// Both directions read the text up to its terminating zero (or the given
// length, whichever comes first), take the room of their output and never
// write past it: a character that does not fit ends the output there. The
// output is always zero-terminated.
#pragma once
#include <cstdint>

// The tables, in the layout the conversions share: UTF-8 bytes padded with
// zeros (a form ends at its first zero byte or at the entry's end).
// Superscripts indexed by console code (entries 9, 10, 13 are never used).
extern const uint8_t (&unicode_superscript)[16][4];
// 0-25: codes 0x80-0x99; 26-41: 0x10-0x1f; 42-43: 0xfe, 0xff; 44-69: the
// italic forms of A-Z.
extern const uint8_t (&unicode_glyph)[70][7];
// The last two bytes of the kana forms (the first byte is always 0xE3):
// entry k is code 0x9a + k (hiragana) or 0xcc + k (katakana).
extern const uint8_t (&unicode_hiragana)[50][4];
extern const uint8_t (&unicode_katakana)[50][4];

// Console text to UTF-8, into out (room bytes) or, when out is null, into a
// new engine block of 7 x length + 1 bytes (the caller frees it with
// wexo_free). Returns the output; null for room < 1 or when memory runs out.
char *convert_glyphs_to_escaped_ex(const char *text, char *out, int32_t room, int keep_letters);
// The same with the letters kept (keep_letters 1): the text cart writer's and
// printh's form.
char *convert_glyphs_to_escaped(const char *text, char *out, int32_t room);
// UTF-8 to console text, into out (room bytes) or a new block of length + 1
// bytes when out is null. Returns the output; null as above.
char *convert_escaped_to_glyphs(const char *text, char *out, int32_t room);

// The length-bounded forms underneath: the text is read up to len bytes or
// its first zero byte; the output (room bytes, room >= 1) is zero-terminated.
// Return the bytes written before the terminator, or -1 for room < 1.
int32_t wexo_glyphs_to_utf8(const char *text, int32_t len, char *out, int32_t room, int keep_letters);
int32_t wexo_utf8_to_glyphs(const char *text, int32_t len, char *out, int32_t room);
