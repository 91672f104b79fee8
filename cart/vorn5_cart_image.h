// The 32 KiB cart image: cart memory 0x0000-0x42ff as vorn5_peek reads it
// with no machine, then the code area (0x4300-0x7fff): a compressed block
// or the code text itself, followed by zero bytes. ROM files, PNG carts,
// cart URLs and the identity hash are made of it.
#pragma once
#include <cstdint>

#include "vorn5_cart.h"

enum : int32_t {
  VORN5_CART_32K_BYTES = 0x8000,
  VORN5_CODE_AREA = 0x4300,         // offset of the code area
  VORN5_CODE_AREA_BYTES = 0x3d00,   // 15,616
  VORN5_CODE_WORK_BYTES = 0x40000,  // the flatten and compress work buffers
};

// The byte count of the code block made by the last image build (set also
// when the build then fails for size; -1 when the code was too long to
// compress at all).
extern int32_t last_save_vorn5_cart_32k_ex_comp_len;

// Builds the image into image (32,768 bytes): 0 done, 1 the code does not
// fit the code area (which stays zero), 2 flattening refused the code (an
// include line; the code area stays zero).
int save_vorn5_cart_32k_ex(const vorn5_cart *cart, uint8_t *image, int flatten);
int save_vorn5_cart_32k(const vorn5_cart *cart, uint8_t *image);
int save_vorn5_cart_32k_flattened(const vorn5_cart *cart, uint8_t *image);
// Fills a record from an image: memory through vorn5_poke with no machine,
// then the code from the code area. Passes on the code decoder's result.
int load_vorn5_cart_32k(vorn5_cart *cart, const uint8_t *image);
// A new record filled from an image and marked with the format version, or
// null when memory runs out.
vorn5_cart *create_vorn5_cart_from_32k(const uint8_t *image, int version);
