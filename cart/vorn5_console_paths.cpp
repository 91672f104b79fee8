// Console paths and dropped files (see the header).
//
// Invariants: a normalised path is empty or begins with '/', holds no "."
// or ".." name and no empty name, and fits 1,023 characters; a path that
// would pass a limit is refused whole, never cut. A dropped file is read
// only when the file system gives a size of at most 256 KiB.
#include "vorn5_console_paths.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "vorn5_cart.h"
#include "vorn5_cart_files.h"
#include "vorn5_frontend.h"
#include "vorn5_gfx.h"
#include "vorn5_machine.h"
#include "vorn5_memory.h"
#include "vorn5_report.h"
#include "vorn5_serial.h"
#include "wexo_bitmap.h"
#include "wexo_core.h"
#include "wexo_file.h"
#include "wexo_image.h"
#include "wexo_stream.h"
#include "wexo_string.h"
#include "wexo_system.h"

namespace {

constexpr int kMessageMs = 2000;
constexpr size_t kNameMax = 256;

}  // namespace

// Splits the joined path at each '/' and rebuilds it name by name in out, so "/a/./b//../c" grows
// as "/a", "/a/b", "/a", "/a/c". The source is copied into full before destination is cleared, so
// both may be the same buffer.
char *normalise_vorn5_path(const char *source, char *destination) {
  const char *src = source ? source : "";
  // Nothing is put between the current folder and src, so a non-empty current_folder has to end in
  // '/' or its last name would fuse with the first name of src.
  std::string full = src[0] == '/' ? std::string(src) : std::string("/") + pstate.current_folder + src;
  destination[0] = '\0';
  // The loop below would turn a lone "/" into an empty path, which is what "/a/.." gives.
  if (full == "/") {
    std::strcpy(destination, "/");
    return destination;
  }
  std::string out;
  size_t i = 0;
  while (i < full.size()) {
    while (i < full.size() && full[i] == '/') i++;
    const size_t start = i;
    while (i < full.size() && full[i] != '/') i++;
    const size_t len = i - start;
    if (len == 0) continue;
    if (len > kNameMax) return nullptr;
    if (len == 1 && full[start] == '.') continue;
    if (len == 2 && full[start] == '.' && full[start + 1] == '.') {
      // Drops the last name with its '/'. With out empty, ".." does nothing, so a path cannot
      // climb above the root, and erase is never given npos, which would throw.
      if (out.size() >= 2) out.erase(out.rfind('/'));
      continue;
    }
    out += '/';
    out.append(full, start, len);
    // Tested after each name, so a path that grows too long is refused even if a later ".." would
    // shorten it; the last byte is kept for the terminator.
    if (out.size() >= size_t(WEXO_PATH_SIZE)) return nullptr;
  }
  std::memcpy(destination, out.c_str(), out.size() + 1);
  return destination;
}

// Each call overwrites the buffer, so a result needed after another call must be copied first.
const char *resolve_to_host_filename(const char *path) {
  static char host[WEXO_PATH_SIZE];
  char clean[WEXO_PATH_SIZE];
  host[0] = '\0';
  if (!normalise_vorn5_path(path, clean)) return nullptr;
  const size_t root = std::strlen(pstate.root_folder);
  // The path's leading '/' takes the place of the root's final one.
  const size_t keep = root > 0 ? root - 1 : 0;
  // With root "/r/" and path "/a", keep is 2 and the result "/r/a"; >= leaves room for the
  // terminator.
  if (keep + std::strlen(clean) >= sizeof host) return nullptr;
  std::memcpy(host, pstate.root_folder, keep);
  std::strcpy(host + keep, clean);
  return host;
}

void handle_dropped_file() {
  char *pending = wexo_state.dropped_file;
  if (!pending[0]) return;
  char path[sizeof wexo_state.dropped_file];
  std::memcpy(path, pending, sizeof path);
  path[sizeof path - 1] = '\0';
  // Cleared before any work, so every return below leaves nothing pending.
  pending[0] = '\0';
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (pstate.cart_state.machine_mode == 0 && !pstate.cart_state.cart_program) vorn_print("could not load cartridge");
    return;
  }
  if (st.st_size > VORN5_DROPPED_FILE_MAX) {
    show_message("file is too large (256k max)", kMessageMs);
    return;
  }
  vorn5_cart *cart = load_vorn5_cart_any_format(path);
  // With machine_mode 0 and no cart program, whatever is not a cart ends here; the picture and
  // plain file branches are reached only otherwise.
  if (!cart && pstate.cart_state.machine_mode == 0 && !pstate.cart_state.cart_program) {
    vorn_print("could not load cartridge");
  } else if (cart) {
    // The cart was loaded only to recognise the file, whatever its extension.
    wexo_destroy_vorn5_cart(cart);
    show_message("can not load", kMessageMs);
  } else if (wexo_strcasestr(path, "vnm.png")) {
    show_message("vnm.png not supported", kMessageMs);
  } else if (wexo_strcasestr(path, ".png")) {
    cbitmap *picture = wexo_load_png(path);
    if (!picture || picture->depth != 32) {
      wexo_destroy_bitmap(picture);
      return;
    }
    backup_gfx();
    cbitmap *image = wexo_create_bitmap(picture->width, picture->height, 8);
    if (image) vorn5_convert_bitmap_to_screen_pal(picture, image, wexo_palette);
    if (picture->width > 128 || picture->height > 128) show_message("image is too large (128 max)", kMessageMs);
    else if (image) serial_set_dropped_image_file(image);
    wexo_destroy_bitmap(image);
    wexo_destroy_bitmap(picture);
  } else {
    cbuffer *bytes = wexo_load_file(path);
    if (!bytes) return;
    // Checked again on the bytes actually read, as the file may have grown since stat.
    if (bytes->length > VORN5_DROPPED_FILE_MAX) show_message("file is too large (256k max)", kMessageMs);
    else serial_set_dropped_file(bytes);
    wexo_destroy_buffer(bytes);
  }
}

void handle_dropped_file_html() {}

void debug_pattern_dat(const char *label) {
  const vorn5_cart *c = pitem->cart;
  if (!c) return;
  std::printf("channels [%20s] t:%d :: %d %d %d %d\n", label ? label : "", int(wexo_get_time()),
              int(c->music[0].sfx[0]), int(c->music[0].sfx[1]), int(c->music[0].sfx[2]), int(c->music[0].sfx[3]));
}
