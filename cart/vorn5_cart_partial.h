// Partial reload and cstore against other carts' files, and the names of
// the sandboxed cstore files.
//
// Sandbox: both act only on a file inside the application-data folder's
// "cstore/" (every name of the path below it 1-255 bytes, none "." or "..",
// no '|' and no control byte), or, for a cart of the data container, on
// its virtual-disk file opened directly. Any other path is refused (reload
// 1, cstore 2) and nothing is read or written.
#pragma once
#include <cstddef>

enum : int { VORN5_CSTORE_TARGETS_BYTES = 262144, VORN5_CSTORE_TARGETS_MAX = 256 };

// Copies len bytes of the named cart's memory from src into console memory
// at dst (every side effect of a memory write happens). 0 on success; 1
// when the file is refused or does not load.
int reload_cart_partial(const char *file, int dst, int src, int len);
// Copies console memory src..src+len into the named cart at dst and writes
// it: also_working_cart writes the bytes into the working cart as well,
// sandboxed marks them in the file's change mask. 0 on success; 2 when the
// file is refused, holds no loadable cart or could not be written; 3 when
// 256 targets have been written since start (nothing written).
int cstore_cart_partial(const char *file, int dst, int src, int len, int also_working_cart, int sandboxed);
// The path of a cart's sandboxed cstore file: the application-data folder's
// "cstore/__HASH.vn" (a static buffer; empty when the path would not fit).
const char *get_sandboxed_cstore_filename(const char *hash);
// The application-data folder's "cstore/", prefix and name into output
// (1,024 bytes). 0, or -1 with output empty when it would not fit.
int vorn5_prefix_with_cstore_path(const char *name, const char *prefix, char *output);
// 1 when path lies inside the cstore folder by the sandbox rule above.
int vorn5_is_cstore_path(const char *path);
// Forgets every target written (the list only grows while the program runs).
void vorn5_clear_cstore_targets();
