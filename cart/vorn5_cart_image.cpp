// The 32 KiB cart image both ways and the cart identity hash.
//
// The image is made from the record alone: cart memory is read under the
// audio lock (the mixer may be playing the record's sound data), the code
// goes through the encoder into a work buffer and is copied to the code
// area only when it fits. The identity hash is the SHA-1 of the image of the
// record whose code is replaced by the code's own SHA-1 hex, so it depends on
// the encoder's exact output for a 40-character text.
#include "vorn5_cart_image.h"

#include <cstring>
#include <vector>

#include "vorn5_code_codec.h"
#include "vorn5_code_tabs.h"
#include "vorn5_memory.h"
#include "wexo_mem.h"
#include "wexo_sound.h"
#include "wexo_string.h"

int32_t last_save_vorn5_cart_32k_ex_comp_len = 0;

namespace {

// The image of the cart's memory with `text` as its code.
int build_image(const vorn5_cart *cart, const char *text, uint8_t *image, int flatten) {
  std::memset(image, 0, VORN5_CART_32K_BYTES);
  wexo_lock_audio();
  for (int a = 0; a < VORN5_CART_IMAGE_BYTES; a++) image[a] = uint8_t(vorn5_peek(nullptr, cart, a));
  wexo_unlock_audio();
  if (!text) text = "";
  std::vector<char> flat;
  if (flatten) {
    flat.assign(VORN5_CODE_WORK_BYTES, 0);
    if (vorn5_flatten_includes(text, flat.data(), flat.size()) != 0) return 2;
    text = flat.data();
  }
  const size_t len = strnlen(text, VORN5_CODE_WORK_BYTES);
  std::vector<uint8_t> packed(VORN5_CODE_WORK_BYTES, 0);
  const int n = len > size_t(VORN5_CODE_MAX_INPUT) ? -1 : compress_mini(text, packed.data(), int(len));
  last_save_vorn5_cart_32k_ex_comp_len = n;
  if (n < 0 || n > VORN5_CODE_AREA_BYTES) return 1;
  std::memcpy(image + VORN5_CODE_AREA, packed.data(), size_t(n));
  return 0;
}

}  // namespace

int save_vorn5_cart_32k_ex(const vorn5_cart *cart, uint8_t *image, int flatten) {
  return build_image(cart, cart ? cart->code : nullptr, image, flatten);
}

int save_vorn5_cart_32k(const vorn5_cart *cart, uint8_t *image) { return save_vorn5_cart_32k_ex(cart, image, 0); }

int save_vorn5_cart_32k_flattened(const vorn5_cart *cart, uint8_t *image) {
  return save_vorn5_cart_32k_ex(cart, image, 1);
}

int load_vorn5_cart_32k(vorn5_cart *cart, const uint8_t *image) {
  if (!cart || !image) return 0;
  for (int a = 0; a < VORN5_CART_IMAGE_BYTES; a++) vorn5_poke(nullptr, cart, a, image[a]);
  if (!cart->code) {
    cart->code = static_cast<char *>(wexo_calloc(VORN5_CODE_BLOCK));
    if (!cart->code) return 0;
  }
  std::memset(cart->code, 0, VORN5_CODE_BLOCK);
  return decompress_mini(image + VORN5_CODE_AREA, VORN5_CODE_AREA_BYTES, cart->code, VORN5_CODE_BLOCK - 1);
}

vorn5_cart *create_vorn5_cart_from_32k(const uint8_t *image, int version) {
  vorn5_cart *c = wexo_create_vorn5_cart();
  if (!c) return nullptr;
  load_vorn5_cart_32k(c, image);
  c->version = version;
  return c;
}

void hash_cart(const vorn5_cart *cart, char *out) {
  std::memset(out, '0', 40);
  out[40] = '\0';
  if (!cart) return;
  char code_hash[41];
  const char *code = cart->code ? cart->code : "";
  wexo_sha1(code, strnlen(code, VORN5_CODE_BLOCK), code_hash);
  std::vector<uint8_t> image(VORN5_CART_32K_BYTES);
  if (build_image(cart, code_hash, image.data(), 0) != 0) std::memcpy(out, code_hash, 40);
  else wexo_sha1(image.data(), image.size(), out);
  out[40] = '\0';
}
