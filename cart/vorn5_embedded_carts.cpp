// The data container's carts (see the header).
//
// Invariants: entries 0..embedded_carts-1 of the table are filled in
// container order and cleared only all at once; a lookup returns the first
// matching entry, so of two equal names the earlier cart wins. Every name
// and hash is zero-terminated within its field.
#include "vorn5_embedded_carts.h"

#include <cstring>
#include <string>

#include "vorn5_cart.h"
#include "vorn5_cart_files.h"
#include "vorn5_cart_image.h"
#include "vorn5_cart_text.h"
#include "vorn5_machine.h"
#include "vorn5_report.h"
#include "vorn5_working_cart.h"
#include "wexo_core.h"
#include "wexo_file.h"
#include "wexo_pod.h"
#include "wexo_stream.h"

vorn5_embedded_cart hash_to_filename[VORN5_EMBEDDED_CARTS_MAX];
int32_t embedded_carts = 0;

namespace {

constexpr int kHeadCartItem = 3;

// Container item n as a rewound memory stream holding a cart image, or null.
cfile *cart_item(int n) {
  if (!pstate.data_pod || n >= pstate.data_pod->count) return nullptr;
  cfile *f = static_cast<cfile *>(cpod_get_item(pstate.data_pod, n, CPOD_FILE));
  if (f) f->pos = 0;
  return f;
}

// A new record filled from the item's image (zero past the item's end), or
// null when memory runs out.
vorn5_cart *cart_of_item(const cfile *f) {
  static uint8_t image[VORN5_CART_32K_BYTES];
  std::memset(image, 0, sizeof image);
  if (f->kind == WEXO_FILE_MEMORY && f->data && f->length > 0)
    std::memcpy(image, f->data, size_t(f->length < VORN5_CART_32K_BYTES ? f->length : VORN5_CART_32K_BYTES));
  return create_vorn5_cart_from_32k(image, 38);
}

bool entry_matches(const vorn5_embedded_cart &e, const char *name, int try_extensions) {
  if (std::strcmp(e.name, name) == 0) return true;
  if (!try_extensions) return false;
  char with_ext[WEXO_PATH_SIZE];
  if (inject_vn_extention(name, with_ext) != 0) return false;
  return std::strcmp(e.name, with_ext) == 0 || e.name == std::string(with_ext) + ".png";
}

}  // namespace

void clear_embedded_carts() { embedded_carts = 0; }

void mount_embedded_cart(vorn5_cart *cart, const char *name) {
  if (!cart || embedded_carts >= VORN5_EMBEDDED_CARTS_MAX) return;
  vorn5_embedded_cart &e = hash_to_filename[embedded_carts++];
  const size_t n = strnlen(name ? name : "", sizeof e.name - 1);
  std::memcpy(e.name, name ? name : "", n);
  e.name[n] = '\0';
  hash_cart(cart, e.hash);
  wexo_debugf("mount_embedded_cart: %s (%d chars) %s\n", e.name, cart->code ? int(std::strlen(cart->code)) : 0,
              e.hash);
  cfile *f = wexo_fopen_vdisk(e.name, "w");
  if (!f) {
    wexo_debug("** mount_embedded_cart: failed to mount\n");
    return;
  }
  wexo_save_vorn5_cart_to_file(cart, f, 0);
  wexo_fclose(f);
}

void boot_embedded_cart() {
  clear_embedded_carts();
  const cfile *head = cart_item(kHeadCartItem);
  if (!head) {
    vorn_print("head cart not found\n");
    return;
  }
  vorn5_cart *cart = cart_of_item(head);
  if (!cart) {
    vorn_print("could not boot cart\n");
    return;
  }
  prepare_loaded_cart(cart, head->name);
  for (int n = kHeadCartItem; n < pstate.data_pod->count; n++) {
    const cfile *f = cart_item(n);
    if (!f) continue;
    vorn5_cart *c = cart_of_item(f);
    if (!c) continue;
    mount_embedded_cart(c, f->name);
    wexo_destroy_vorn5_cart(c);
  }
  pstate.cart_state.machine_mode = 0;
  pstate.cart_state.pending_command = 1;
}

const char *get_embedded_cart_hash_for_filename(const char *name, int try_extensions) {
  if (!name) return nullptr;
  for (int i = 0; i < embedded_carts; i++)
    if (entry_matches(hash_to_filename[i], name, try_extensions)) return hash_to_filename[i].hash;
  return nullptr;
}

const char *get_embedded_cart_filename_for_hash(const char *hash) {
  if (!hash) return nullptr;
  for (int i = 0; i < embedded_carts; i++)
    if (std::strcmp(hash_to_filename[i].hash, hash) == 0) return hash_to_filename[i].name;
  return nullptr;
}

const vorn5_embedded_cart *embedded_cart_of_hash(const char *hash) {
  for (int i = 0; i < embedded_carts; i++)
    if (hash == hash_to_filename[i].hash) return &hash_to_filename[i];
  return nullptr;
}
