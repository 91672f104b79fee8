#include <gtest/gtest.h>

#include "wexo_random.h"

namespace {

struct Words {
  uint32_t high, low;
};

Words words() {
  Words w;
  wexo_random_get_seeds(&w.high, &w.low);
  return w;
}

// A generator of its own draws what the engine's draws from the same seed,
// and leaves the engine's alone.
TEST(EngineRandom, OwnStateFollowsTheEngineSequence) {
  for (uint32_t seed : {0u, 1u, 0x12345678u}) {
    wexo_srand(seed);
    uint32_t expect[50];
    for (uint32_t &e : expect) e = wexo_random(1000003);
    wexo_srand(7);
    const Words before = words();
    wexo_random_state own = wexo_random_seeded(seed);
    for (uint32_t e : expect) EXPECT_EQ(wexo_random_from(&own, 1000003), e) << seed;
    EXPECT_EQ(wexo_random_from(&own, 0), 0u);
    const Words after = words();
    EXPECT_EQ(before.high, after.high);
    EXPECT_EQ(before.low, after.low);
  }
}

TEST(EngineRandom, Seeding) {
  wexo_srand(0);
  Words zero = words();
  wexo_srand(0xdeadbeefu);
  Words dead = words();
  EXPECT_EQ(zero.high, dead.high);
  EXPECT_EQ(zero.low, dead.low);
  EXPECT_EQ(dead.low, 0xdeadbeefu);
  EXPECT_EQ(dead.high, 0xdeadbeefu ^ 0xbead29bau);

  // Seed 1 with no warm-up: the first steps of the sequence, and the low word.
  wexo_srand(1);
  EXPECT_EQ(wexo_rand(), 0x29bbbeaeu);
  EXPECT_EQ(wexo_rand(), 0xe869e86au);
  EXPECT_EQ(wexo_rand(), 0xfa908f82u);
  EXPECT_EQ(words().low, 0x0cb6369bu);
}

TEST(EngineRandom, RangeAndZero) {
  wexo_random_set_seeds(0xdeadbeefu, 0x01234567u);
  EXPECT_EQ(wexo_random(0), 0u);
  Words w = words();
  EXPECT_EQ(w.high, 0xdeadbeefu);  // no step for n = 0
  EXPECT_EQ(w.low, 0x01234567u);
  EXPECT_EQ(wexo_random(1000), 0xc0132414u % 1000u);
  uint32_t r = wexo_random(0xffffffffu);
  EXPECT_EQ(r, words().high % 0xffffffffu);
  for (int i = 0; i < 1000; i++) EXPECT_LT(wexo_random(7), 7u);
}

TEST(EngineRandom, SaveStepRestore) {
  wexo_srand(4242);
  wexo_random(10);
  wexo_random_save();
  uint32_t following = wexo_rand();
  for (int i = 0; i < 10; i++) wexo_rand();
  wexo_random_restore();
  EXPECT_EQ(wexo_rand(), following);
  // A second restore goes back to the same saved point.
  wexo_random_restore();
  EXPECT_EQ(wexo_rand(), following);
}

TEST(EngineRandom, MangleUsesArithmeticShifts) {
  const struct {
    int32_t in, out;
  } cases[] = {{0, 1945140682}, {1, -67212397}, {7, 1041015421}, {12345, 174650132}, {-99, 710304046}};
  for (const auto &c : cases) EXPECT_EQ(wexo_mangle_int32(c.in), c.out) << c.in;
}

}  // namespace
