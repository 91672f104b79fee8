// Cache paths of the online cart cache: where a cart of a listing id, and
// its info file, live under the application-data folder.
//
// Invariant: a listing id becomes part of a path only when it is made of
// letters, digits, '_' and '-' (vorn5_is_safe_id); any other id gives the
// empty path, so an id from a cart, a listing or a download never leaves
// the cache folder. Paths are relative to the application-data folder.
#pragma once
#include <cstdint>

// 1 when the id is not empty and consists only of 'a'..'z', 'A'..'Z',
// '0'..'9', '_' and '-'; else 0 (null included).
int vorn5_is_safe_id(const char *id);

// The cache path of a listing id in a static 1024-byte buffer: for an id of
// decimal digits n "forum/<n / 10000>/<n>.vn.png" (info file:
// "forum/<n / 10000>/temp-<n>.nfo"), for any other id
// "forum/carts/<id>.vn.png" ("forum/carts/temp-<id>.nfo"); empty for an
// empty, null or unsafe id. The next call overwrites the buffer.
const char *get_forum_cart_filename_ex(const char *id, int info_file);
const char *get_forum_cart_filename(const char *id);
const char *get_forum_cart_filename_nfo(const char *id);
// The numeric form alone (a number below 0 gives the empty path).
const char *get_forum_cart_filename_legacy(int64_t number, int info_file);
