/*
 * Checks the block allocator through the two 32-bit words that sit just below each returned
 * pointer: a fixed tag and the block size.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "wexo.h"

namespace {

uint32_t header_word(void *p, int i) {
  uint32_t w;
  std::memcpy(&w, static_cast<unsigned char *>(p) - 8 + 4 * i, 4);
  return w;
}

TEST(Allocator, SizesAndLimits) {
  unsigned char *p = static_cast<unsigned char *>(wexo_malloc(0));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(header_word(p, 0), 0xc0d0b10cu);
  EXPECT_EQ(header_word(p, 1), 16u);
  for (int i = 0; i < 16; i++) EXPECT_EQ(p[i], 0);
  wexo_free(p);

  EXPECT_EQ(wexo_calloc(0), nullptr);
  EXPECT_EQ(wexo_calloc(0x40000001u), nullptr);
  // With the 16 bytes that a request of 0 already gets, this comes to 0x40000001, the size
  // wexo_calloc refuses above.
  EXPECT_EQ(wexo_malloc(0x40000000u - 15), nullptr);
  EXPECT_EQ(wexo_malloc(SIZE_MAX), nullptr);

  void *q = wexo_calloc(10);
  EXPECT_EQ(header_word(q, 1), 10u);
  q = wexo_realloc(q, 100);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(header_word(q, 0), 0xc0d0b10cu);
  EXPECT_EQ(header_word(q, 1), 100u);
  wexo_free(q);
}

}  // namespace
