/*
 * Checks fixed-point trigonometry in which 65536 stands both for a full turn and for the value
 * 1.0. The two lookup tables are recomputed first, then the functions are held to exact cases and,
 * for sine, cosine and vector angle, to sweeps of the whole circle. Sine comes back negated and y
 * points down, so a quarter turn is the vector (0, -1).
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "wexo_trig.h"

namespace {

long double pi() { return std::acos(-1.0L); }

TEST(EngineTrig, TablesFollowTheirFormulas) {
  for (int i = 0; i <= 4096; i++)
    ASSERT_EQ(cos_val[i], std::lround(65536.0L * std::cos(2.0L * pi() * i / 16384.0L))) << i;
  for (int i = 0; i <= 2048; i++)
    ASSERT_EQ(atan_val[i], std::lround(65536.0L * std::atan(i / 2048.0L) / (2.0L * pi()))) << i;
  EXPECT_EQ(cos_val[2048], 46341);
  EXPECT_EQ(atan_val[1], 5);
  EXPECT_EQ(atan_val[1024], 4836);
  EXPECT_EQ(atan_val[2048], 8192);
}

TEST(EngineTrig, CosineAndSine) {
  // Angles wrap at 0x10000, so 0x12000 equals 0x2000; 1 and INT_MAX go to the nearest table step,
  // which is angle 0.
  const struct {
    int32_t a, cos, sin;
  } cases[] = {
      {0, 65536, 0},           {0x4000, 0, -65536},     {0x8000, -65536, 0},
      {0xc000, 0, 65536},      {0x2000, 46341, -46341}, {-0x2000, 46341, 46341},
      {0x12000, 46341, -46341}, {1, 65536, 0},          {INT_MIN, 65536, 0},
      {INT_MAX, 65536, 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(fcos(c.a), c.cos) << c.a;
    EXPECT_EQ(fsin(c.a), c.sin) << c.a;
  }
  // Every quadrant against the real functions: within half an index step.
  for (int32_t a = 0; a < 0x10000; a += 4) {
    long double t = 2.0L * pi() * a / 65536.0L;
    ASSERT_NEAR(fcos(a), 65536.0L * std::cos(t), 13.0) << a;
    ASSERT_NEAR(fsin(a), -65536.0L * std::sin(t), 13.0) << a;
  }
}

TEST(EngineTrig, AngleOfVector) {
  // For (3, -4) the slope 3/4 gives 6712, and the angle is 0x4000 - 6712 = 0x25c8.
  const struct {
    int32_t x, y, angle;
  } cases[] = {
      {1, 0, 0},
      {0, -1, 0x4000},
      {-1, 0, 0x8000},
      {0, 1, 0xc000},
      {0, 0, 0x4000},
      {65536, 65536, 0xe000},
      {65536, -65536, 0x2000},
      {3, -4, 0x25c8},
      {INT_MIN, INT_MIN, 0x6000},
      {INT_MAX, INT_MIN, 0x2000},
      {1, INT_MIN, 0x4000},
      {-1, INT_MAX, 0xc000},
  };
  for (const auto &c : cases) EXPECT_EQ(ftan2(c.x, c.y), c.angle) << c.x << "," << c.y;
  // All directions against the real function (the slope is truncated, not rounded).
  for (int d = 0; d < 3600; d++) {
    long double t = 2.0L * pi() * d / 3600.0L;
    int32_t x = static_cast<int32_t>(std::lround(1e6L * std::cos(t)));
    int32_t y = static_cast<int32_t>(std::lround(-1e6L * std::sin(t)));
    long double want = 65536.0L * d / 3600.0L;
    long double diff = std::fabs(ftan2(x, y) - want);
    // Angles wrap: a result of 65535 for a wanted 0 is 1 away, not 65535.
    if (diff > 32768) diff = 65536 - diff;
    ASSERT_LE(diff, 8.0) << d;
  }
}

TEST(EngineTrig, ArctangentAndDistance) {
  const struct {
    int32_t a, turns;
  } atans[] = {{0, 0}, {65536, 8192}, {-65536, -8192}, {131072, 0x4000 - 4836},
               {32768, 4836}, {INT_MAX, 0x4000}, {INT_MIN, -0x4000}};
  for (const auto &c : atans) EXPECT_EQ(ftan(c.a), c.turns) << c.a;

  // The expected distances are the longer side plus half the shorter, truncated: 100 and -100 give
  // 100 + 50 = 150, not 141.
  const struct {
    int32_t a, b, d;
  } dists[] = {{3, 4, 5}, {-10, 0, 10}, {0, -7, 7}, {100, -100, 150}, {-9, -3, 10},
               {INT_MIN, 0, INT_MIN}};
  for (const auto &c : dists) EXPECT_EQ(fdist(c.a, c.b), c.d) << c.a << "," << c.b;
}

}  // namespace
