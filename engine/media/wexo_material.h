// The material record of the 3D models: a flat block that the pod file
// stores and loads as it is. Only the two default colours are set here;
// nothing else in the engine reads its fields.
#pragma once
#include <cstdint>

enum : int32_t {
  WEXO_MATERIAL_BYTES = 96,
  WEXO_MATERIAL_COLOUR_A = 32,  // byte offsets of the two default 0xAARRGGBB words
  WEXO_MATERIAL_COLOUR_B = 36,
};

struct cmaterial {
  uint8_t bytes[WEXO_MATERIAL_BYTES];
};

// Zero but for 0xff336699 at byte 32 and 0xff606060 at byte 36; null when
// memory runs out. One live engine object.
cmaterial *wexo_create_material();
void wexo_destroy_material(cmaterial *material);  // null allowed
