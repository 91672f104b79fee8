/*
 * Allocates and frees the flat material record, keeping wexo_items_created in step with the
 * records alive.
 */
#include "wexo_material.h"

#include <cstring>

#include "wexo_mem.h"

static_assert(sizeof(cmaterial) == WEXO_MATERIAL_BYTES, "a material is one flat block");

cmaterial *wexo_create_material() {
  cmaterial *m = static_cast<cmaterial *>(wexo_calloc(sizeof(cmaterial)));
  if (!m) return nullptr;
  const uint32_t a = 0xff336699u, b = 0xff606060u;
  // Copying the bytes avoids treating the byte array as uint32_t; the words land in the machine's
  // byte order.
  std::memcpy(m->bytes + WEXO_MATERIAL_COLOUR_A, &a, 4);
  std::memcpy(m->bytes + WEXO_MATERIAL_COLOUR_B, &b, 4);
  wexo_items_created++;
  return m;
}

void wexo_destroy_material(cmaterial *material) {
  if (!material) return;
  wexo_free(material);
  wexo_items_created--;
}
