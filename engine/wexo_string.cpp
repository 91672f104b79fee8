/*
 * Makes SHA-1 hex digests with nettle and handles small jobs on C strings. The functions are
 * independent, except that wexo_strcasestr folds its copies with wexo_lowercase. wexo_trim keeps
 * its result in a static buffer shared by all callers.
 */
#include "wexo_string.h"

#include <cstdio>
#include <cstring>

#include <nettle/sha1.h>

#include "wexo_mem.h"

int wexo_sha1(const void *data, size_t length, char *out) {
  if (!out) return 0;
  struct sha1_ctx ctx;
  sha1_init(&ctx);
  if (data && length) sha1_update(&ctx, length, static_cast<const uint8_t *>(data));
  uint8_t digest[SHA1_DIGEST_SIZE];
  sha1_digest(&ctx, sizeof digest, digest);
  // Each pair's terminator is overwritten by the next pair; the last one lands at out[40].
  for (int i = 0; i < SHA1_DIGEST_SIZE; i++) std::snprintf(out + 2 * i, 3, "%02x", digest[i]);
  return 1;
}

void wexo_strcpy(char *dst, const char *src) {
  // memmove allows the two strings to overlap.
  if (dst && src && dst != src) std::memmove(dst, src, std::strlen(src) + 1);
}

int wexo_lowercase(char *text) {
  for (char *p = text; p && *p; p++)
    if (*p >= 'A' && *p <= 'Z') *p = char(*p + 32);
  return 0;
}

const char *wexo_strcasestr(const char *haystack, const char *needle) {
  if (!haystack || !needle) return nullptr;
  size_t hn = std::strlen(haystack), nn = std::strlen(needle);
  char *h = static_cast<char *>(wexo_calloc(hn + 1));
  char *n = static_cast<char *>(wexo_calloc(nn + 1));
  const char *found = nullptr;
  if (h && n) {
    std::memcpy(h, haystack, hn);
    std::memcpy(n, needle, nn);
    wexo_lowercase(h);
    wexo_lowercase(n);
    const char *at = std::strstr(h, n);
    // Lower-casing keeps lengths, so the offset in the copy also fits the original.
    if (at) found = haystack + (at - h);
  }
  wexo_free(h);
  wexo_free(n);
  return found;
}

const char *wexo_trim(const char *text) {
  static char *last = nullptr;
  // The old result is freed before text is read, so text must not point into it.
  wexo_free(last);
  last = nullptr;
  if (!text) text = "";
  auto edge = [](unsigned char c) { return c <= 32 || c >= 128; };
  const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
  size_t n = std::strlen(text), a = 0;
  while (a < n && edge(s[a])) a++;
  while (n > a && edge(s[n - 1])) n--;
  last = static_cast<char *>(wexo_calloc(n - a + 1));
  if (!last) return "";
  std::memcpy(last, text + a, n - a);
  return last;
}
