// The built data container through the engine's own readers: the items the
// player's start-up takes from it, with their types, and nothing left alive
// once they are destroyed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "nested_pod.h"
#include "wexo.h"

namespace {

// Loads the built container with wexo_load_pod, opens its nested containers through nested_pod and
// fetches items by slot and type, so a missing or wrongly typed item shows up as null. The second
// test sends one bitmap through a PNG file and compares it with what is read back. Both tests
// destroy the nested containers before the outer one.
const void *item(cpod *pod, int slot, int type) { return cpod_get_item(pod, slot, type); }


TEST(DataPod, ItemsHaveTheirTypes) {
  // Taken before the load, so the closing comparison is against whatever was already alive in the
  // process and not against zero.
  const int live = wexo_items_created;
  cpod *container = wexo_load_pod(VORN5_DATA_POD);
  ASSERT_NE(container, nullptr) << VORN5_DATA_POD;
  ASSERT_GE(container->count, 4);
  for (int i = 0; i < container->count; i++) EXPECT_NE(item(container, i, CPOD_FILE), nullptr) << "item " << i;
  const cfile *head = static_cast<const cfile *>(item(container, 3, CPOD_FILE));
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->length, 32768);

  cpod *resources = nested_pod(container, 1);
  cpod *font = nested_pod(container, 2);
  ASSERT_NE(resources, nullptr);
  ASSERT_NE(font, nullptr);
  EXPECT_GE(resources->count, 250);
  EXPECT_NE(item(resources, 1, CPOD_PALETTE), nullptr);
  const cfile *title = static_cast<const cfile *>(item(resources, 4, CPOD_FILE));
  ASSERT_NE(title, nullptr);
  // The count of 7 takes in the literal's terminating zero: six characters plus one NUL byte must
  // be in the item.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(title->data), size_t(title->length)), std::string("vorn-5", 7));
  for (int slot : {6, 145, 249}) {
    const cbitmap *b = static_cast<const cbitmap *>(item(resources, slot, CPOD_BITMAP));
    ASSERT_NE(b, nullptr) << "slot " << slot;
    EXPECT_EQ(b->depth, 32) << "slot " << slot;
  }
  EXPECT_EQ(font->count, 256);
  for (int i = 0; i < 256; i++) {
    const cbitmap *g = static_cast<const cbitmap *>(item(font, i, CPOD_BITMAP));
    ASSERT_NE(g, nullptr) << "glyph " << i;
    EXPECT_EQ(g->depth, 8);
    EXPECT_EQ(g->width, i < 128 ? 3 : 7);
    EXPECT_EQ(g->height, 5);
  }
  wexo_destroy_pod(font);
  wexo_destroy_pod(resources);
  wexo_destroy_pod(container);
  EXPECT_EQ(wexo_items_created, live);
}

// The cart card written as a PNG reads back as 160 x 205 and opaque; the
// outside checkers (test_card_png.py) take the file VORN5_CARD_PNG names.
TEST(DataPod, SaveCartCard) {
  const char *named = std::getenv("VORN5_CARD_PNG");
  // Without a given name the picture goes to the temporary folder and is removed below; a named
  // file is kept, because it is read after the test has ended.
  const std::string out = named ? named : testing::TempDir() + "vorn5_card145.png";
  cpod *container = wexo_load_pod(VORN5_DATA_POD);
  ASSERT_NE(container, nullptr);
  cpod *resources = nested_pod(container, 1);
  ASSERT_NE(resources, nullptr);
  cbitmap *card = static_cast<cbitmap *>(cpod_get_item(resources, 145, CPOD_BITMAP));
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(wexo_save_png(out.c_str(), card), 0);
  cbitmap *back = wexo_load_png(out.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->width, 160);
  EXPECT_EQ(back->height, 205);
  // Whole 32-bit pixels are compared, so a change in a single channel counts as a difference.
  for (int y = 0; y < back->height; y++)
    for (int x = 0; x < back->width; x++) ASSERT_EQ(wexo_row32(back, y)[x], wexo_row32(card, y)[x]) << x << ", " << y;
  wexo_destroy_bitmap(back);
  if (!named) std::remove(out.c_str());
  wexo_destroy_pod(resources);
  wexo_destroy_pod(container);
}

}  // namespace
