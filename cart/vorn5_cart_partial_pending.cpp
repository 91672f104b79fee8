// Partial reload and cstore until the cart file formats exist: each call
// reports itself ("stub: NAME ARGS", wexo_stub_line) and fails, so nothing
// claims to have read or written a file; the data container holds no carts.
#include "vorn5_cart_partial.h"
#include "wexo_stub.h"

int reload_cart_partial(const char *file, int dst, int src, int len) {
  wexo_stub_line("stub: reload_cart_partial %s %d %d %d", file, dst, src, len);
  return 1;
}

int cstore_cart_partial(const char *file, int dst, int src, int len, int working_cart, int sandboxed) {
  wexo_stub_line("stub: cstore_cart_partial %s %d %d %d %d %d", file, dst, src, len, working_cart, sandboxed);
  return 1;
}

const char *get_embedded_cart_hash_for_filename(const char *name, int allow_extensions) {
  wexo_stub_line("stub: get_embedded_cart_hash_for_filename %s %d", name, allow_extensions);
  return nullptr;
}
