// Fixed-point multiply and divide, vectors and 3x4 matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "media/wexo_vector.h"
#include "media_fixture.h"

namespace {

using media_test::near;

const float kHalfPi = static_cast<float>(M_PI / 2);

TEST(FixedPoint, MultiplyIsTheFlooredProductWrapped) {
  struct Case {
    int32_t a, b, want;
  } cases[] = {
      {-1, 1, -1},       {1, 1, 0},           {0x10000, 12345, 12345}, {0x10000, -7, -7},
      {-0x10000, 0x10000, -0x10000}, {0x7fffffff, 0x7fffffff, -65536}, {0x18000, 0x18000, 0x24000},
      {-0x7fffffff - 1, -0x7fffffff - 1, 0}, {-0x7fffffff - 1, 0x10000, -0x7fffffff - 1}, {3, -0x5555, -1}, {3, -0x5556, -2},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(wexo_fmul(c.a, c.b), c.want) << c.a << " * " << c.b;
    EXPECT_EQ(fmul_i(c.a, c.b), c.want) << c.a << " * " << c.b;
  }
}

TEST(FixedPoint, DivideSaturatesAndTruncatesTowardZero) {
  struct Case {
    int32_t a, b, want;
  } cases[] = {
      {5, 0, 0x7fffffff},           {-5, 0, -0x7fffffff},          {0, 0, 0x7fffffff},
      {0x7fffffff, 1, 0x7fffffff},  {-0x7fffffff - 1, 1, -0x7fffffff}, {0x10000, 0x20000, 0x8000},
      {-1, 0x20000, 0},             {-0x10000, 0x30000, -21845},   {0x10000, -0x30000, -21845},
      {0x10000, 0x30000, 21845},    {-0x7fffffff - 1, -1, 0x7fffffff}, {0x40000, 0x10000, 0x40000},
  };
  for (const Case &c : cases) EXPECT_EQ(wexo_fdiv(c.a, c.b), c.want) << c.a << " / " << c.b;
}

TEST(Vectors, NormaliseAndCrossProduct) {
  struct Case {
    cvector in, want;
  } cases[] = {
      {{0, 0, 0}, {0, 1, 0}}, {{0, 0, 2}, {0, 0, 1}}, {{3, 0, -4}, {0.6f, 0, -0.8f}}, {{-0.0f, 0, 0}, {0, 1, 0}},
  };
  for (const Case &c : cases) {
    cvector v = c.in;
    wexo_normalize(&v);
    EXPECT_TRUE(near(v, c.want, 1e-6));
  }
  cvector nan = {NAN, 0, 0};
  wexo_normalize(&nan);
  EXPECT_TRUE(std::isnan(nan.x)) << "a length that is not a number is not zero";

  const cvector x = {1, 0, 0}, y = {0, 1, 0};
  cvector out;
  wexo_cross_product(&x, &y, &out);
  EXPECT_TRUE(near(out, {0, 0, 1}, 0));
  cvector a = {1, 2, 3};
  const cvector b = {4, 5, 6};
  wexo_cross_product(&a, &b, &a);
  EXPECT_TRUE(near(a, {-3, 6, -3}, 0)) << "the output may be an input";
}

cvector apply(const cmatrix &m, cvector p) {
  cvector out;
  wexo_apply_matrix(&m, &p, &out);
  return out;
}

TEST(Matrices, TransformationAndRotationRows) {
  const cvector one = {1, 1, 1}, zero = {0, 0, 0};
  struct Case {
    cvector scale, angles, position, point, want;
  } cases[] = {
      {one, {0, 0, kHalfPi}, zero, {1, 0, 0}, {0, -1, 0}},
      {one, {0, kHalfPi, 0}, zero, {1, 0, 0}, {0, 0, 1}},
      {one, {kHalfPi, 0, 0}, zero, {0, 1, 0}, {0, 0, -1}},
      {{2, 3, 4}, zero, {1, 2, 3}, {1, 1, 1}, {3, 5, 7}},
      {one, zero, {-4, 5, 0.5f}, {1, 2, 3}, {-3, 7, 3.5f}},
  };
  for (const Case &c : cases) {
    cmatrix m;
    wexo_get_transformation_matrix(&m, &c.scale, &c.angles, &c.position);
    EXPECT_TRUE(near(apply(m, c.point), c.want, 1e-6));
  }

  cvector axis = {0, 0, 5};
  cmatrix r;
  wexo_get_vector_rotation_matrix(&r, &axis, kHalfPi);
  EXPECT_TRUE(near(apply(r, {1, 0, 0}), {0, -1, 0}, 1e-6));
  EXPECT_TRUE(near(axis, {0, 0, 1}, 0)) << "the caller sees the normalised axis";
  cvector unit = {0, 0, 1};
  cmatrix r1;
  wexo_get_vector_rotation_matrix(&r1, &unit, kHalfPi);
  EXPECT_EQ(std::memcmp(&r, &r1, sizeof r), 0) << "the axis's length does not matter";
  cvector none = {0, 0, 0};
  wexo_get_vector_rotation_matrix(&r, &none, kHalfPi);
  EXPECT_TRUE(near(none, {0, 1, 0}, 0)) << "a zero axis turns about y";
  EXPECT_TRUE(near(apply(r, {1, 0, 0}), {0, 0, 1}, 1e-6));
}

TEST(Matrices, IdentityOverwritesEveryEntry) {
  cmatrix m;
  for (float &e : m.m) e = 7.5f;
  wexo_get_identity_matrix(&m);
  const float want[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(std::memcmp(m.m, want, sizeof want), 0);
  EXPECT_TRUE(near(apply(m, {1, -2, 3}), {1, -2, 3}, 0));
}

double rel_error(const cvector &got, const cvector &want) {
  const double scale = std::max({1.0, double(std::abs(want.x)), double(std::abs(want.y)), double(std::abs(want.z))});
  return std::max({std::abs(got.x - want.x), std::abs(got.y - want.y), std::abs(got.z - want.z)}) / scale;
}

TEST(Matrices, ProductAppliesTheFirstThenTheSecond) {
  std::mt19937 rng(59);
  std::uniform_real_distribution<float> u(-2.0f, 2.0f);
  for (int n = 0; n < 1000; n++) {
    cmatrix a, b, ab;
    for (float &e : a.m) e = u(rng);
    for (float &e : b.m) e = u(rng);
    const cvector p = {u(rng), u(rng), u(rng)};
    wexo_matrix_mul(&a, &b, &ab);
    const cvector want = apply(b, apply(a, p));
    ASSERT_LE(rel_error(apply(ab, p), want), 1e-4) << "case " << n;
    cmatrix in_place = a;
    wexo_matrix_mul(&in_place, &b, &in_place);
    ASSERT_EQ(std::memcmp(&in_place, &ab, sizeof ab), 0) << "the output may be the first input";
    in_place = b;
    wexo_matrix_mul(&a, &in_place, &in_place);
    ASSERT_EQ(std::memcmp(&in_place, &ab, sizeof ab), 0) << "the output may be the second input";
  }
}

TEST(Matrices, InverseUndoesRotationWithUniformScale) {
  std::mt19937 rng(60);
  std::uniform_real_distribution<float> angle(-3.2f, 3.2f), u(-2.0f, 2.0f);
  const cvector scale = {3, 3, 3};
  for (int n = 0; n < 1000; n++) {
    const cvector angles = {angle(rng), angle(rng), angle(rng)}, pos = {u(rng), u(rng), u(rng)};
    const cvector p = {u(rng), u(rng), u(rng)};
    cmatrix m;
    wexo_get_transformation_matrix(&m, &scale, &angles, &pos);
    const cvector moved = apply(m, p);
    cvector back;
    wexo_apply_matrix_inverse(&m, &moved, &back);
    ASSERT_TRUE(near(back, p, 1e-5)) << "case " << n;
  }
  // A pure move and its inverse.
  const cvector one = {1, 1, 1}, none = {0, 0, 0}, move = {5, -6, 7};
  cmatrix m;
  wexo_get_transformation_matrix(&m, &one, &none, &move);
  cvector p = {1, 2, 3}, out;
  wexo_apply_matrix(&m, &p, &out);
  EXPECT_TRUE(near(out, {6, -4, 10}, 0));
  wexo_apply_matrix_inverse(&m, &out, &out);
  EXPECT_TRUE(near(out, p, 0));
}

}  // namespace
