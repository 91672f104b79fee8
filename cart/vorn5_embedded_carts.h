// The carts of the data container: the head cart (item 3) installed as the
// working cart at the end of the boot, every cart (items 3 and on) mounted
// as a text cart on the engine's virtual disk, and the table of their names
// and identity hashes by which load, reload and cstore find them.
#pragma once
#include <cstdint>

struct vorn5_cart;

enum : int32_t {
  VORN5_EMBEDDED_CARTS_MAX = 64,
  VORN5_EMBEDDED_NAME_BYTES = 256,
};

// One table entry: the hash comes first, so a pointer to it is the entry.
struct vorn5_embedded_cart {
  char hash[41];
  char name[VORN5_EMBEDDED_NAME_BYTES];
};
extern vorn5_embedded_cart hash_to_filename[VORN5_EMBEDDED_CARTS_MAX];
extern int32_t embedded_carts;

// Installs the head cart, mounts every cart of the container and requests
// a run ("head cart not found" when the container has no item 3).
void boot_embedded_cart();
void clear_embedded_carts();
// Records the cart in the next table entry (none past 64) and writes it to
// the virtual disk under name.
void mount_embedded_cart(vorn5_cart *cart, const char *name);
// The hash of the first entry named name (with try_extensions also name
// with ".vn" added, and that with ".png"), or null. The entry's name
// follows the hash (vorn5_embedded_cart).
const char *get_embedded_cart_hash_for_filename(const char *name, int try_extensions);
// The name of the first entry of that hash, or null.
const char *get_embedded_cart_filename_for_hash(const char *hash);
// The entry whose hash get_embedded_cart_hash_for_filename returned.
const vorn5_embedded_cart *embedded_cart_of_hash(const char *hash);
