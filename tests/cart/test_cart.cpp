// The cart record's defaults and its destructor's hold on the machine cart.
#include <gtest/gtest.h>

#include "vorn5_machine.h"
#include "wexo_mem.h"

namespace {

// The item count is read before the record is made and again after it is destroyed, so anything
// counted that the destructor leaves behind shows as a difference.
TEST(CartRecord, Defaults) {
  const int live = wexo_items_created;
  vorn5_cart *c = wexo_create_vorn5_cart();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->code[0], '\0');
  EXPECT_EQ(c->code[VORN5_CODE_BLOCK - 1], '\0');
  // Pointers are compared, not pixels: both fields name one shared bitmap.
  EXPECT_EQ(c->sheet_bitmap, c->sprite_sheet);
  EXPECT_EQ(c->sprite_sheet->width, 128);
  EXPECT_EQ(c->sprite_sheet->height, 128);
  EXPECT_EQ(c->map_bitmap->width, 128);
  EXPECT_EQ(c->map_bitmap->height, 64);
  EXPECT_EQ(c->label, nullptr);
  EXPECT_EQ(c->version, 0);
  EXPECT_EQ(c->meta_count, 0);
  EXPECT_EQ(c->sfx[0].speed.load(), 1);
  EXPECT_EQ(c->sfx[63].speed.load(), 16);
  EXPECT_EQ(c->sfx[5].notes[31].volume.load(), 0);
  EXPECT_EQ(c->music[63].sfx[3].load(), 0x44);
  EXPECT_EQ(c->pattern_flags[7].load(), 0);
  for (uint8_t b : c->change_mask) ASSERT_EQ(b, 0xff);
  wexo_destroy_vorn5_cart(c);
  EXPECT_EQ(wexo_items_created, live);
}

TEST(CartRecord, DestroyingTheMachineCartClearsItsPointer) {
  vorn5_cart *machine = wexo_create_vorn5_cart();
  vorn5_cart *other = wexo_create_vorn5_cart();
  pstate.cart_state.machine_cart = machine;
  // The other cart goes first, while machine_cart still points elsewhere, so a destructor that
  // cleared the pointer for whichever cart it is given would fail here.
  wexo_destroy_vorn5_cart(other);
  EXPECT_EQ(pstate.cart_state.machine_cart, machine);
  wexo_destroy_vorn5_cart(machine);
  EXPECT_EQ(pstate.cart_state.machine_cart, nullptr);
  // Destroying null must be harmless.
  wexo_destroy_vorn5_cart(nullptr);
}

}  // namespace
