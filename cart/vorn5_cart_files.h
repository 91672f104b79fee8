// PNG carts (".vn.png": a 160 x 205 picture of a cartridge whose pixels
// hide the 32 KiB image and a trailer in the two low bits of each channel),
// ROM files (".vn.rom": the image, or its code block alone), Lua sources,
// the loader that tries every form, the cart extension rule and the label
// taken from a cart file.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorn5_cart.h"

struct cbitmap;
struct cfile;

enum : int32_t {
  VORN5_PNG_CART_W = 160,
  VORN5_PNG_CART_H = 205,
  VORN5_PNG_HIDDEN_BYTES = 32800,
  VORN5_PNG_CART_VERSION = 38,
  VORN5_LUA_FILE_MAX = 131071,  // bytes of a Lua source read
};

// The platform letter the writer records (a build constant).
constexpr char VORN5_PLATFORM_LETTER = 'm';

// Writes a PNG cart: 0; 1 when the file could not be written whole (the
// old file is left as it was); 2 when the image could not be built ("could
// not compress code" is printed).
int save_vorn5_cart_png_ex(vorn5_cart *cart, const char *path, int flatten);
int save_vorn5_cart_png_flattened(vorn5_cart *cart, const char *path);
// Reads a PNG cart from a stream: a new record or null, with app's PNG load
// error set (0 loaded, 1 no PNG, 2 no stream, 3 future version, 4 corrupted
// data, 5 wrong picture size).
vorn5_cart *load_vorn5_cart_png_from_file(cfile *f);
// The same from a path, the record's label taken from the picture.
vorn5_cart *load_vorn5_cart_png(const char *path);

// Writes a ROM file (code_only: the code block alone) or, for a path holding
// "@clip", the code block as hex on the clipboard. 0, or 1 on failure.
int save_vorn5_cart_rom_ex(vorn5_cart *cart, const char *path, int code_only);
int save_vorn5_cart_rom(vorn5_cart *cart, const char *path);
// A record (version 38) from a ROM file: the image, or a code block alone
// (15,616 bytes or fewer); null when the file cannot be read.
vorn5_cart *load_vorn5_cart_rom(const char *path);

// Tries the file as a PNG cart, a text cart, a ROM file (a name holding
// ".rom") and a Lua source (a name holding ".lua"), in that order.
vorn5_cart *load_vorn5_cart_any_format(const char *name);
// A record whose code is the file's text (six encodings told apart by their
// first bytes); null when the file does not open.
vorn5_cart *load_vorn5_cart_lua(const char *path);
// The dormant readers: a hex dump of cart memory, the cart array of a web
// export script.
vorn5_cart *load_vorn5_cart_hex(const char *path);
vorn5_cart *load_vorn5_cart_js(const char *path);
// The name with ".vn" added where it has none (before ".png" and ".rom",
// else at the end) into out (1,024 bytes); 0, or -1 with out empty when it
// would not fit.
int inject_vn_extention(const char *name, char *out);

// A new 128 x 128 label from a cart file: the picture's label area for a
// ".png" name, else a text cart's label; null when there is none.
cbitmap *create_label_from_file(const char *path);
// Draws one "--" comment line of the code as the card's title is drawn.
void draw_cart_comment(cbitmap *bitmap, const char *text, int x, int y);
// The title text of a code line ("--", one optional space, at most 31
// characters up to the line end) into out (32 bytes); 0 when the line is
// no "--" comment.
int cart_comment_text(const char *line, char *out);
