// Cache paths of the online cart cache (see the header for the invariant).
#include "vorn5_forum_cache.h"

#include <cstdio>
#include <cstring>

namespace {

char path_buffer[1024];

bool all_digits(const char *s) {
  if (!*s) return false;
  for (; *s; s++)
    if (*s < '0' || *s > '9') return false;
  return true;
}

}  // namespace

int vorn5_is_safe_id(const char *id) {
  if (!id || !*id) return 0;
  for (const char *p = id; *p; p++) {
    const char c = *p;
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return 0;
  }
  return 1;
}

const char *get_forum_cart_filename_legacy(int64_t number, int info_file) {
  path_buffer[0] = 0;
  if (number < 0) return path_buffer;
  const long long n = static_cast<long long>(number);
  if (info_file) std::snprintf(path_buffer, sizeof path_buffer, "forum/%lld/temp-%lld.nfo", n / 10000, n);
  else std::snprintf(path_buffer, sizeof path_buffer, "forum/%lld/%lld.vn.png", n / 10000, n);
  return path_buffer;
}

const char *get_forum_cart_filename_ex(const char *id, int info_file) {
  path_buffer[0] = 0;
  // 900 characters leave room for the folder and the endings.
  if (!vorn5_is_safe_id(id) || std::strlen(id) > 900) return path_buffer;
  // A number too long for 64 bits is kept as text (the other form).
  if (all_digits(id) && std::strlen(id) <= 18) {
    long long n = 0;
    std::sscanf(id, "%lld", &n);
    return get_forum_cart_filename_legacy(n, info_file);
  }
  if (info_file) std::snprintf(path_buffer, sizeof path_buffer, "forum/carts/temp-%s.nfo", id);
  else std::snprintf(path_buffer, sizeof path_buffer, "forum/carts/%s.vn.png", id);
  return path_buffer;
}

const char *get_forum_cart_filename(const char *id) { return get_forum_cart_filename_ex(id, 0); }
const char *get_forum_cart_filename_nfo(const char *id) { return get_forum_cart_filename_ex(id, 1); }
