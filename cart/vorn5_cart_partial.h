// Partial reload and cstore against other carts' files, and the names of
// the sandboxed cstore files.
#pragma once

// Copies len bytes of the named cart's memory from src into console memory
// at dst. 0 on success.
int reload_cart_partial(const char *file, int dst, int src, int len);
// Copies console memory src..src+len into the named cart at dst and saves
// it. working_cart is 1 when the target is the working cart's own sandboxed
// file, sandboxed 1 for any sandboxed cstore file. 0 on success.
int cstore_cart_partial(const char *file, int dst, int src, int len, int working_cart, int sandboxed);
// The path of a cart's sandboxed cstore file: the application-data folder's
// "cstore/__HASH.vn" (a static buffer; empty when the path would not fit).
const char *get_sandboxed_cstore_filename(const char *hash);
// The identity hash of the data container's cart of that file name (with
// allow_extensions also the name with ".vn" and ".vn.png"), or null.
const char *get_embedded_cart_hash_for_filename(const char *name, int allow_extensions);
