// The backing stores of console memory as the byte access and the block
// operations see them (inside console/ only).
#pragma once
#include <cstdint>

#include "vorn5_cart.h"

// The pixel bytes of a 128-wide 8-bit bitmap of at least `rows` rows, or
// null: console address a of a sheet or screen area is pixel byte 2a.
uint8_t *vorn5_pair_store(const cbitmap *b, int rows);
// The map's 8,192 cell bytes: RAM 0x2000-0x2fff at offsets 0-0xfff, RAM
// 0x1000-0x1fff at their own addresses. Null when the cart or its map is
// missing or misshapen.
uint8_t *vorn5_map_store(const vorn5_cart *cart);
