/*
 * Checks the console's 16.16 fixed-point arithmetic, shifts and random generator by passing raw
 * 32-bit integers and comparing the raw results bit for bit, except for one approximate square
 * root. The tables centre on the edges: wrapping, clamping, zero divisors and rounding direction.
 * Some operations also charge units to a counter in the stubs, which adds up across calls and so
 * is reset before a cost is compared. The generator's state is shared too, so a sequence starts by
 * seeding it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "console_stubs.h"
#include "vorn5_fixmath.h"

namespace {

// Truncates toward zero: F(0.1) would be 6553, from 6553.6. The value must lie from -32768 to just
// under 32768, or the conversion to int32_t is undefined.
constexpr int32_t F(double v) { return int32_t(v * 65536.0); }
constexpr int32_t R(uint32_t raw) { return int32_t(raw); }

struct Case {
  int32_t a, b, want;
};

// The 64-bit product is shifted down by 16 and its low 32 bits are kept: 6553 * 6553 = 42941809,
// which gives 655.
TEST(FixMath, Multiply) {
  const Case cases[] = {
      {6553, 6553, 655},                  // 0.1 x 0.1
      {F(-0.5), 1, -1},                   // rounds toward minus infinity
      {F(3), F(-2.5), F(-7.5)},
      {F(256), F(256), 0},                // 65536 wraps to 0
      {F(200), F(200), R(0x9c400000u)},   // 40000 wraps negative
      {R(0x80000000u), F(-1), R(0x80000000u)},
  };
  for (const Case &c : cases) EXPECT_EQ(vn_fmul(c.a, c.b), c.want) << c.a << " * " << c.b;
}

// A zero divisor gives the largest value with the dividend's sign, and 0 / 0 counts as positive.
// Truncation works on raw values: 3 / F(2) is 1.5 raw, which becomes 1.
TEST(FixMath, Divide) {
  const Case cases[] = {
      {F(1), 0, 0x7fffffff},
      {F(-1), 0, R(0x80000001u)},
      {0, 0, 0x7fffffff},
      {F(-32768), F(1), R(0x80000000u)},   // whole divisor: no clamp
      {F(-32768), F(-1), 0x7fffffff},      // clamped
      {F(1), 1, 0x7fffffff},               // 1 / 0.00002
      {F(-32768), F(0.5), R(0x80000001u)}, // never 0x80000000 off the whole path
      {F(7), F(2), F(3.5)},
      {3, F(2), 1},                        // raw truncation toward zero
      {-3, F(2), -1},
      {F(1), F(3), 0x5555},
      {F(-1), F(3), -0x5555},
      {F(1), F(-0.5), F(-2)},
  };
  for (const Case &c : cases) EXPECT_EQ(vn_fdiv(c.a, c.b), c.want) << c.a << " / " << c.b;
  EXPECT_EQ(vn_fdiv_0_1_12(3, F(2)), 1);  // same as the general path here
  EXPECT_EQ(vn_fdiv_0_1_12(F(1), 0), 0x7fffffff);
}

// The result is never negative and the divisor's sign does not matter: -7 % 3 is 2 and 7 % -3 is
// 1. A zero divisor returns the dividend.
TEST(FixMath, Modulo) {
  const Case cases[] = {
      {F(-7), F(3), F(2)},  {F(7), F(-3), F(1)},   {F(5), 0, F(5)},
      {F(-1), F(3), F(2)},  {F(5.5), F(-2), F(1.5)}, {F(-32768), F(3), F(1)},
      {F(-0.5), R(0x80000000u), F(32767.5)},
  };
  for (const Case &c : cases) EXPECT_EQ(vn_fmod(c.a, c.b), c.want) << c.a << " % " << c.b;
}

TEST(FixMath, PowerAndItsCharges) {
  struct PowCase {
    int32_t a, b, want;
    int64_t units;
  };
  // A root costs 8 units and the final charge is 8 more, so 4 ^ 0.25 with two roots costs 24. For
  // 3 ^ -2 the reciprocal 0x5555 is multiplied in twice, giving 7281.
  const PowCase cases[] = {
      {F(2), F(0.5), 92681, 16},         // one root, then the final charge
      {F(2), F(-1), F(0.5), 8},
      {0, F(-1), 0x7fffffff, 8},
      {F(-8), F(0.5), 0, 8},             // root of a negative: 0, uncharged
      {F(5), 0, F(1), 0},                // x ^ 0: no charge at all
      {F(2), F(10), F(1024), 8},
      {F(-2), F(3), F(-8), 8},
      {F(4), F(0.25), 92681, 24},        // two roots
      {F(2), F(1.5), 185362, 16},
      {F(3), F(-2), vn_fmul(vn_fmul(F(1), 0x5555), 0x5555), 8},
  };
  for (const PowCase &c : cases) {
    stub_reset_spent();
    EXPECT_EQ(vn_fpow(c.a, c.b), c.want) << c.a << " ^ " << c.b;
    EXPECT_EQ(stub_spent_units, c.units) << c.a << " ^ " << c.b;
  }
}

TEST(FixMath, SquareRootIsExactToTheLastBit) {
  stub_reset_spent();
  EXPECT_EQ(vn_fsqrt(-F(4)), 0);
  EXPECT_EQ(stub_spent_units, 0);
  EXPECT_EQ(vn_fsqrt(0), 0);
  EXPECT_EQ(stub_spent_units, 8);
  EXPECT_EQ(vn_fsqrt(F(2)), 92681);
  EXPECT_EQ(vn_fsqrt(F(4)), F(2));
  EXPECT_EQ(vn_fsqrt(0x7fffffff), 11863283);
  // The step wraps once in 32 bits: 1743392197 is followed by 935209302, and then 2805627913 ends
  // the loop.
  for (uint32_t a = 1; a < 0x7fffffffu; a = a * 3 + 7) {
    uint64_t v = uint64_t(a) << 16;
    uint64_t r = uint64_t(vn_fsqrt(int32_t(a)));
    // Exact means r is the floor of the root of the raw value times 65536: for F(2) that is 92681,
    // from 92681.9.
    EXPECT_TRUE(r * r <= v && (r + 1) * (r + 1) > v) << a;
  }
}

// Counts are fixed-point too and are floored to whole numbers, so -31.5 acts as -32. A negative
// count reverses the direction, shifts of 32 or more leave only zeros or sign bits, and rotations
// take the count modulo 32.
TEST(FixMath, ShiftsAndRotates) {
  EXPECT_EQ(vorn5_shl(F(1), F(32)), 0);
  EXPECT_EQ(vorn5_shl(F(1), F(-1)), F(0.5));     // logical right by one
  EXPECT_EQ(vorn5_shl(F(1), F(-0.5)), F(0.5));   // -0.5 counts as -1
  EXPECT_EQ(vorn5_shl(F(1), F(-31.5)), 0);
  EXPECT_EQ(vorn5_shl(F(-1), F(4)), F(-16));
  EXPECT_EQ(vorn5_ashr(F(-1), F(40)), -1);
  EXPECT_EQ(vorn5_ashr(F(1), F(40)), 0);
  EXPECT_EQ(vorn5_ashr(F(-1), F(4)), F(-0.0625));
  EXPECT_EQ(vorn5_ashr(F(1), F(-2)), F(4));
  EXPECT_EQ(vorn5_lshr(F(-32768), F(31)), 1);
  EXPECT_EQ(vorn5_lshr(F(-1), F(16)), 0xffff);
  EXPECT_EQ(vorn5_lshr(F(1), F(-1)), F(2));
  EXPECT_EQ(vorn5_lshr(F(1), F(-40)), 0);
  EXPECT_EQ(vorn5_rotl(F(1), F(33)), vorn5_rotl(F(1), F(1)));
  EXPECT_EQ(vorn5_rotl(F(1), F(1)), F(2));
  EXPECT_EQ(vorn5_rotl(R(0x80000000u), F(1)), 1);
  EXPECT_EQ(vorn5_rotl(F(1), F(-1)), F(0.5));
  EXPECT_EQ(vorn5_rotr(F(1), F(1)), F(0.5));
  EXPECT_EQ(vorn5_rotr(1, F(1)), R(0x80000000u));
  EXPECT_EQ(vorn5_rotr(F(1), F(32)), F(1));
}

TEST(FixMath, RandomGenerator) {
  stub_reset_spent();
  vorn5_srand(0);
  EXPECT_EQ(stub_spent_units, 8);
  EXPECT_EQ(get_rand_seed(0), 0xd67ce1e8u);
  EXPECT_EQ(get_rand_seed(1), 0x42cfadf8u);
  EXPECT_EQ(get_rand_seed(2), 0u);
  EXPECT_EQ(vorn5_random(0), 0u);  // no step
  EXPECT_EQ(get_rand_seed(0), 0xd67ce1e8u);
  EXPECT_EQ(vorn5_random(100), 0x24b88474u % 100);

  uint32_t a[5], b[5];
  vorn5_srand(0);
  for (uint32_t &x : a) x = vorn5_random(0xffffffffu);
  // This seed must give the same sequence as seed 0.
  vorn5_srand(0xdeadbeefu);
  for (uint32_t &x : b) x = vorn5_random(0xffffffffu);
  for (int i = 0; i < 5; i++) EXPECT_EQ(a[i], b[i]);

  set_rand_seed(0, 1);
  set_rand_seed(1, 2);
  set_rand_seed(7, 3);  // ignored
  // Seed word 0 moves up 16 bits and word 1 is added: 65536 + 2 = 65538. The low word then grows
  // by that result, to 65540.
  EXPECT_EQ(vorn5_rand(), (1u << 16) + 2);
  EXPECT_EQ(vn_m_low, 2u + (1u << 16) + 2);
}

TEST(FixMath, AngleOfAVectorIsTheEnginesFtan2) {
  EXPECT_EQ(fatan2(F(1), F(1)), 0xe000);  // 0.875 turn
  EXPECT_EQ(fatan2(F(1), F(-1)), 0x2000);
  EXPECT_EQ(fatan2(F(3), F(-4)), ftan2(F(3), F(-4)));
}

TEST(FixMath, UnreachableVariants) {
  EXPECT_EQ(vn_fdiv_experimental(F(-7), F(-2)), F(3.5));
  EXPECT_EQ(vn_fdiv_experimental(F(-32768), F(-1)), 0x7fffffff);
  EXPECT_EQ(vn_fdiv_experimental(F(1), 0), 0x7fffffff);
  // Nothing here resets these two counters, so another call to the function earlier in the same
  // process would change the numbers. The zero divisor counts among the others.
  EXPECT_EQ(vn_fdiv_experimental_whole_calls, 2);
  EXPECT_EQ(vn_fdiv_experimental_other_calls, 1);

  stub_reset_spent();
  EXPECT_EQ(vn_fpow_0110(F(3), F(4)), F(81));
  EXPECT_EQ(stub_spent_units, 6);
  EXPECT_EQ(vn_fpow_0110(F(3), 0), F(1));
  EXPECT_EQ(vn_fpow_0110(F(3), F(-2)), 0);
  EXPECT_EQ(vn_fpow_0110(F(1), F(1000)), F(1));  // capped at 256 steps

  EXPECT_EQ(fsqrt_Bakhsali(0), 0);
  EXPECT_EQ(fsqrt_Bakhsali(0x7ff90000), F(181));
  // This root is an approximation, so 1 percent is allowed plus 0.002 for small inputs: 0.003 in
  // total at 0.01.
  for (double x : {0.01, 0.3, 1.0, 2.0, 10.0, 1000.0, 32000.0}) {
    double got = fsqrt_Bakhsali(F(x)) / 65536.0;
    EXPECT_NEAR(got, std::sqrt(x), 0.01 * std::sqrt(x) + 0.002) << x;
  }
}

}  // namespace
