// Partial reload and cstore of other cart files (see the header for the
// sandbox).
//
// Invariants:
// - the target list holds each written path once, each after a '|', and
//   never more than 256 entries or VORN5_CSTORE_TARGETS_BYTES bytes;
// - a cstore file that exists but holds no loadable cart is left as it is:
//   only a missing file starts from an empty cart;
// - a file is written through the cart writers' safe file writer, whole or
//   not at all.
#include "vorn5_cart_partial.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "vorn5_cart.h"
#include "vorn5_cart_files.h"
#include "vorn5_cart_text.h"
#include "vorn5_embedded_carts.h"
#include "vorn5_machine.h"
#include "vorn5_memory.h"
#include "wexo_file.h"
#include "wexo_stream.h"
#include "wexo_string.h"

namespace {

std::string cstore_targets;

// Writes past 0x10000 bytes repeat the same addresses with the same bytes.
int bounded_length(int len) { return std::clamp(len, 0, 0x10000); }

bool is_regular_file(const char *path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool path_exists(const char *path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

// The cart a reload reads: a cstore file on disk, or the virtual-disk file
// of a cart of the data container; null when refused or unloadable.
vorn5_cart *load_source_cart(const char *path) {
  if (vorn5_is_cstore_path(path)) return is_regular_file(path) ? load_vorn5_cart_any_format(path) : nullptr;
  const vorn5_embedded_cart *e = embedded_cart_of_hash(get_embedded_cart_hash_for_filename(path, 1));
  cfile *f = e ? wexo_fopen_vdisk(e->name, "r") : nullptr;
  return f ? wexo_load_vorn5_cart_from_file(f, 0) : nullptr;
}

void set_last_path(const char *path) {
  char *field = pstate.cart_state.last_data_path;
  const size_t n = strnlen(path, sizeof pstate.cart_state.last_data_path - 1);
  std::memcpy(field, path, n);
  field[n] = '\0';
}

// Adds "|path" to the target list unless it is there: false when the list
// is full.
bool note_target(const char *path) {
  const std::string entry = std::string("|") + path;
  if (cstore_targets.find(entry) != std::string::npos) return true;
  const auto entries = std::count(cstore_targets.begin(), cstore_targets.end(), '|');
  if (entries >= VORN5_CSTORE_TARGETS_MAX || cstore_targets.size() + entry.size() >= size_t(VORN5_CSTORE_TARGETS_BYTES))
    return false;
  cstore_targets += entry;
  return true;
}

}  // namespace

const char *get_sandboxed_cstore_filename(const char *hash) {
  static char path[WEXO_PATH_SIZE];
  char name[64];
  // A hash is 40 characters; anything longer is not one and names nothing.
  const int n = std::snprintf(name, sizeof name, "__%s.vn", hash ? hash : "");
  if (n < 0 || n >= int(sizeof name) || vorn5_prefix_with_cstore_path(name, "", path) != 0) path[0] = '\0';
  return path;
}

int vorn5_prefix_with_cstore_path(const char *name, const char *prefix, char *output) {
  const std::string relative = std::string("cstore/") + (prefix ? prefix : "") + (name ? name : "");
  output[0] = '\0';
  if (relative.size() >= size_t(WEXO_PATH_SIZE)) return -1;
  return wexo_prefix_with_appdata_path(relative.c_str(), output) == 0 && output[0] ? 0 : -1;
}

int vorn5_is_cstore_path(const char *path) {
  char folder[WEXO_PATH_SIZE];
  if (!path || vorn5_prefix_with_cstore_path("", "", folder) != 0) return 0;
  const size_t n = std::strlen(folder);
  if (std::strncmp(path, folder, n) != 0 || !path[n]) return 0;
  size_t component = 0;
  for (const char *p = path + n;; p++) {
    if (*p == '/' || *p == '\0') {
      const char *start = p - component;
      if (component == 0 || component > 255) return 0;
      if ((component == 1 && start[0] == '.') || (component == 2 && start[0] == '.' && start[1] == '.')) return 0;
      if (*p == '\0') return 1;
      component = 0;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7f || c == '|') return 0;
    component++;
  }
}

void vorn5_clear_cstore_targets() { cstore_targets.clear(); }

int reload_cart_partial(const char *file, int dst, int src, int len) {
  if (!file || !file[0]) return 1;
  const bool refused = !vorn5_is_cstore_path(file) && !get_embedded_cart_hash_for_filename(file, 1);
  if (refused) return 1;
  vorn5_cart_state &cs = pstate.cart_state;
  if (std::strcmp(file, cs.last_data_path) != 0) {
    set_last_path(file);
    cs.disk_wait_frames = std::max(cs.reload_timer > 0 ? 30 - cs.reload_timer : 30, 2);
    cs.reload_timer = 150;
  }
  vorn5_cart *source = load_source_cart(file);
  if (!source) return 1;
  const int n = bounded_length(len);
  for (int i = 0; i < n; i++)
    vorn5_poke(&pstate, cs.machine_cart, int(uint32_t(dst) + uint32_t(i)),
               vorn5_peek(nullptr, source, int(uint32_t(src) + uint32_t(i))));
  wexo_destroy_vorn5_cart(source);
  return 0;
}

int cstore_cart_partial(const char *file, int dst, int src, int len, int also_working_cart, int sandboxed) {
  if (!vorn5_is_cstore_path(file)) return 2;
  if (!note_target(file)) return 3;
  vorn5_cart_state &cs = pstate.cart_state;
  set_last_path(file);
  cs.disk_wait_frames = 30;
  vorn5_cart *target = nullptr;
  if (path_exists(file)) {
    // A damaged cart, a newer one or a folder is never overwritten.
    target = is_regular_file(file) ? load_vorn5_cart_any_format(file) : nullptr;
    if (!target) return 2;
  } else {
    target = wexo_create_vorn5_cart();
    if (!target) return 2;
    if (sandboxed) std::memset(target->change_mask, 0, sizeof target->change_mask);
    char folder[WEXO_PATH_SIZE];
    if (vorn5_prefix_with_cstore_path("", "", folder) == 0) wexo_mkdir(folder);
  }
  const int n = bounded_length(len);
  for (int i = 0; i < n; i++) {
    const uint32_t to = (uint32_t(dst) + uint32_t(i)) & 0xffff;
    const int b = vorn5_peek(&pstate, cs.machine_cart, int(uint32_t(src) + uint32_t(i)));
    vorn5_poke(nullptr, target, int(to), b);
    if (also_working_cart && pitem->cart) vorn5_poke(nullptr, pitem->cart, int(to), b);
    if (sandboxed && to < uint32_t(VORN5_CART_IMAGE_BYTES)) target->change_mask[to / 8] |= uint8_t(1u << (to & 7));
  }
  const bool image_form = wexo_strcasestr(file, ".png") || wexo_strcasestr(file, ".rom");
  const int failed = image_form ? save_vorn5_cart_png_ex(target, file, 0) : wexo_save_vorn5_cart(target, file);
  wexo_destroy_vorn5_cart(target);
  return failed ? 2 : 0;
}
