// Partial reload and cstore against other carts' files: the names of the
// sandboxed cstore files.
#include <cstdio>

#include "vorn5_cart_partial.h"
#include "wexo_file.h"

const char *get_sandboxed_cstore_filename(const char *hash) {
  static char path[WEXO_PATH_SIZE];
  char name[64];
  // A hash is 40 characters; anything longer is not one and names nothing.
  const int n = std::snprintf(name, sizeof name, "cstore/__%s.vn", hash ? hash : "");
  if (n < 0 || n >= int(sizeof name) || wexo_prefix_with_appdata_path(name, path) != 0) path[0] = '\0';
  return path;
}
