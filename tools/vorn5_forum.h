// Forum text codes: sound effects, music patterns, pictures and whole cart
// files as plain text (a tag, hexadecimal digits, a closing tag), the form
// the console exchanges with the forum and other programs on the clipboard.
//
//   "[sfx]" NN MM, NN blocks (slot, the 68 memory bytes of the sfx), MM
//           pattern blocks (four channel values, one flag digit), "[/sfx]"
//   "[gfx]" WW HH, one digit per pixel row by row, "[/gfx]"
//   "[cart]" two digits per byte of the file, "[/cart]"
//
// Digits are written in lower case and read in either case. The readers take
// any text: they never read past its end (a digit missing there reads 0),
// never write outside the records they make, and make nothing when the tag
// is missing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "vorn5_cart.h"

// A clipboard cart record keeps its two counts in its sprite-flags field.
enum : int32_t {
  FORUM_CLIP_SFX_COUNT = 0,      // sprite_flags[0]: sound effects held
  FORUM_CLIP_PATTERN_COUNT = 1,  // sprite_flags[1]: patterns held
  FORUM_HEX_FILE_MAX = 0x100000, // the largest file the cart form takes
};

// The writers put the text into *out; with out null they put it on the
// system clipboard instead (the preemptive form with `preemptive` set).
// Sound effects 0..n-1 (n clamped to 0..64) with slot numbers 0..n-1.
void convert_sfxes_to_forum_code(const vorn5_cart *cart, int n, std::string *out, int preemptive);
// Patterns 0..m-1 (m clamped to 0..64) and the sound effects they use: first
// the custom instruments their notes name, then the channels' own sfx, each
// once, in the order first met.
void convert_patterns_to_forum_code(const vorn5_cart *cart, int m, std::string *out, int preemptive);
// The picture form of an 8-bit bitmap: the low 4 bits of each pixel. Sides
// above 255 do not fit the two size digits: such a bitmap writes nothing.
void convert_bmp_to_forum_code(const cbitmap *bitmap, std::string *out, int preemptive);

// A new cart record holding the sound effects and patterns of the first
// "[sfx]" of the text (at most 64 patterns; slots taken modulo 64), with the
// clipboard counts set (64 sfx when it holds patterns); null without one.
vorn5_cart *convert_forum_code_to_song(const char *text);
// A new 8-bit bitmap from the first "[gfx]"; null without one or for a
// width or height of 0.
cbitmap *convert_forum_code_to_bmp(const char *text);

// The file as "[cart]" text written to text_path: 0 done, 1 the file cannot
// be read or is larger than FORUM_HEX_FILE_MAX, 2 the text file cannot be
// written (an old one is left whole).
int convert_binary_file_to_hex(const char *path, const char *text_path);
// The bytes of a "[cart]" text (its first six characters skipped, then digit
// pairs up to the end or a '['; an odd last digit dropped; a pair that is not
// hexadecimal gives 0) written to path: 0 done, 1 the file cannot be written.
int convert_hex_to_binary_file(const char *text, const char *path);
// The bytes of a "[cart]" text by the same rule, without the file.
std::vector<uint8_t> convert_hex_to_bytes(const char *text);
