// Text cart files (".vn"): a two-line header ("vorn-5 cartridge // ..." and
// "version N"), then sections opened by marker lines: __lua__ (the code as
// UTF-8), __gfx__, __label__, __gff__, __map__, __sfx__, __music__,
// __change_mask__ (hex and base-32 digits) and any number of __meta:NAME
// sections kept as they are.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorn5_cart.h"

struct cfile;

enum : int32_t {
  VORN5_TEXT_CART_VERSION = 38,     // the version the writer writes
  VORN5_TEXT_LINE_MAX = 196607,     // longer lines are read as several
  VORN5_CODE_MAX_CHARS = 65535,     // code a text or Lua file may give
  VORN5_META_BLOCK_MAX = 262143,    // bytes of one meta block
  VORN5_META_BLOCKS_MAX = 256,      // later meta sections are read and dropped
};

// Reads a text cart from a stream: a new record, or null. The console's
// text-cart load error (pstate) becomes 0, or 1 for a future version (39 and
// above without cconfig's accept-future flag), or 2 for code over 65,535
// characters. A first line without the header is refused (error 0), unless
// headerless is set: then it is content and the version is 38.
vorn5_cart *wexo_load_vorn5_cart_from_file(cfile *f, int headerless);
// The same from a file (disk or virtual disk), the header required.
vorn5_cart *wexo_load_vorn5_cart(const char *path);
// Writes the record as a text cart (no_header: without the two header
// lines); 0, or 1 when a write fell short.
int wexo_save_vorn5_cart_to_file(const vorn5_cart *cart, cfile *f, int no_header);

// Digit conversions of the text form: a hex digit's value ("0"-"9", "a"-"f";
// anything else 0); a label colour as its base-32 digit (128-143 as "g"-"v")
// and back (either case; other characters 0).
int hexchar2int(int c);
char int2base32char(int colour);
int base32char2int(int c);

// The oldest runtime version a cart's code looks written for: 9 for a "[["
// not after "-", 10 for a printh used in the older way, else 8. Nothing in
// the player calls it.
int wexo_determine_cart_version(const vorn5_cart *cart);

// Writes a whole file safely: into a new temporary file in the target's
// folder, every write and the close checked, then renamed over the target.
// 0 done; 1 failed, the old file (if any) left whole.
int vorn5_write_file_safely(const char *path, const void *data, size_t len);
// The same for a file of two pieces (head, then data; either may be null),
// telling the failures apart: 0 done; 1 the temporary file could not be made;
// 2 a write, the close or the rename failed (the temporary file removed).
int vorn5_write_file_pieces_safely(const char *path, const void *head, size_t head_len, const void *data,
                                   size_t len);

// The same written piece by piece: a temporary file beside the target that
// becomes the target only when placed. Open makes it (null: it could not be
// made); write appends (0, or 1 once any write failed: later writes do
// nothing); finish syncs and closes it (0, or 1 when that or an earlier write
// failed); place renames it over the target (replace) or links it in only
// where no file of that name is (3 when one is: the temporary file stays for
// another name), 0 done, 2 failed; destroy removes an unplaced temporary file
// and frees the record (null allowed).
struct vorn5_safe_file;
vorn5_safe_file *vorn5_safe_file_open(const char *path);
int vorn5_safe_file_write(vorn5_safe_file *f, const void *data, size_t len);
int vorn5_safe_file_finish(vorn5_safe_file *f);
int vorn5_safe_file_place(vorn5_safe_file *f, const char *path, int replace);
void vorn5_safe_file_destroy(vorn5_safe_file *f);
