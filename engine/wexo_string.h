// The SHA-1 digest and the engine's small string helpers.
#pragma once
#include <cstddef>

// 40 lower-case hex digits and a terminator into out (41 bytes); 1 when done.
int wexo_sha1(const void *data, size_t length, char *out);
// Copies unless both are the same pointer.
void wexo_strcpy(char *dst, const char *src);
// 'A'-'Z' to lower case in place; 0.
int wexo_lowercase(char *text);
// The needle in the haystack ignoring the case of 'A'-'Z'; a position in the
// haystack or null.
const char *wexo_strcasestr(const char *haystack, const char *needle);
// A trimmed copy (spaces, control characters and bytes 128-255 at both ends)
// in a buffer that the next call frees and replaces.
const char *wexo_trim(const char *text);
