// printh's log files (see vorn5_printh.cpp for the rules a name keeps).
#pragma once
#include <cstddef>
#include <cstdint>

struct lua_State;

enum : int32_t { VORN5_PRINTH_MAX_FILES = 64 };
constexpr int64_t VORN5_PRINTH_MAX_BYTES = 0xa00000;  // 10 MiB while the file table lasts

// The path of a log file named by a cart, into out (capacity bytes): on the
// desktop with to_desktop, else in the per-cart output folder; ".vnl" is
// appended unless the name ends in an accepted extension. 0, or 1 (out
// empty) when the name is refused: a character outside a-z, 0-9, space, '.',
// '/' and '_', "..", a '/' in a desktop name, or a path that would not fit.
int get_vnl_log_file_name(const char *name, char *out, int capacity, int to_desktop);

// printh's write to a named file: the text (length bytes, of which those up
// to the first zero byte are written, converted to UTF-8) followed by a
// newline unless it held a zero byte. Raises the cart's runtime errors for a
// bad name, the 10 MiB budget and the 65th file; a file that cannot be opened
// or written shows "printh: could not write file". Returns 0.
int vorn5_printh_file(lua_State *L, const char *text, size_t length, const char *name, int overwrite,
                      int to_desktop);
