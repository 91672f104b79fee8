/*
 * Fixed-point products and quotients are worked out in 64 bits and cut back to 32, while vectors
 * and matrices stay in single precision. The two matrix builders take their sines and cosines from
 * the same pair of helpers and turn in the same sense, so their results can be chained with the
 * matrix product. No state is kept between calls.
 */
#include "wexo_vector.h"

#include <cmath>

int32_t wexo_fmul(int32_t a, int32_t b) {
  // Bits 16..47 of the two's complement product are the low 32 bits of its
  // floor over 65536; taken from the unsigned form, no negative value is shifted.
  const uint64_t p = static_cast<uint64_t>(static_cast<int64_t>(a) * static_cast<int64_t>(b));
  // For a = -1 and b = 1 the kept word is 0xffffffff, so the result is -1 and not 0.
  return static_cast<int32_t>(static_cast<uint32_t>(p >> 16));
}

int32_t fmul_i(int32_t a, int32_t b) { return wexo_fmul(a, b); }

int32_t wexo_fdiv(int32_t a, int32_t b) {
  if (b == 0) return a < 0 ? -0x7fffffff : 0x7fffffff;
  // The scaled dividend stays within 2^47, so the product cannot overflow: 65536 over 196608 (1.0
  // / 3.0) gives 21845.
  const int64_t q = static_cast<int64_t>(a) * 65536 / b;  // C++ division truncates toward zero
  if (q > 0x7fffffff) return 0x7fffffff;
  // The bounds are symmetric: a quotient of -0x80000000 is raised by one, so a result can be
  // negated without overflow.
  if (q < -0x7fffffff) return -0x7fffffff;
  return static_cast<int32_t>(q);
}

void wexo_normalize(cvector *v) {
  const float len = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  // Squares that underflow to 0 also end here; without this exit k would be infinite.
  if (len == 0.0f) {
    *v = {0.0f, 1.0f, 0.0f};
    return;
  }
  const float k = 1.0f / len;
  v->x *= k;
  v->y *= k;
  v->z *= k;
}

void wexo_cross_product(const cvector *a, const cvector *b, cvector *out) {
  const cvector r = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
  *out = r;
}

void wexo_matrix_mul(const cmatrix *a, const cmatrix *b, cmatrix *out) {
  const float *A = a->m, *B = b->m;
  cmatrix r;
  for (int row = 0; row < 3; row++) {
    for (int col = 0; col < 3; col++)
      r.m[3 * row + col] =
          B[3 * row] * A[col] + B[3 * row + 1] * A[3 + col] + B[3 * row + 2] * A[6 + col];
    // The translation of a goes through b like a point: a move by (1, 0, 0) followed by a doubling
    // gives m[9] = 2.
    r.m[9 + row] = B[3 * row] * A[9] + B[3 * row + 1] * A[10] + B[3 * row + 2] * A[11] + B[9 + row];
  }
  *out = r;
}

void wexo_apply_matrix_inverse(const cmatrix *mat, const cvector *point, cvector *out) {
  const float *m = mat->m;
  const float dx = point->x - m[9], dy = point->y - m[10], dz = point->z - m[11];
  // Under a uniform scale s each column has length s, so the transpose needs dividing by s
  // squared. With s = 2, k is 0.25 and an offset of 2 comes back as 1. The first column must not
  // be zero.
  const float k = 1.0f / (m[0] * m[0] + m[3] * m[3] + m[6] * m[6]);
  out->x = k * (m[0] * dx + m[3] * dy + m[6] * dz);
  out->y = k * (m[1] * dx + m[4] * dy + m[7] * dz);
  out->z = k * (m[2] * dx + m[5] * dy + m[8] * dz);
}

void wexo_get_identity_matrix(cmatrix *out) {
  for (float &e : out->m) e = 0.0f;
  out->m[0] = out->m[4] = out->m[8] = 1.0f;
}

namespace {

float sin_of(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }
float cos_of(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }

}  // namespace

void wexo_get_transformation_matrix(cmatrix *out, const cvector *scale, const cvector *angles,
                                    const cvector *position) {
  const float sx = sin_of(angles->x), cx = cos_of(angles->x);
  const float sy = sin_of(angles->y), cy = cos_of(angles->y);
  const float sz = sin_of(angles->z), cz = cos_of(angles->z);
  const float Sx = scale->x, Sy = scale->y, Sz = scale->z;
  const cvector p = *position;
  float *m = out->m;
  // Each column carries one scale factor, so the point is scaled before it is turned. A quarter
  // turn about z takes (1, 0, 0) to about (0, -Sx, 0).
  m[0] = cy * cz * Sx;
  m[1] = cy * sz * Sy;
  m[2] = -sy * Sz;
  m[3] = (sx * sy * cz - cx * sz) * Sx;
  m[4] = (cx * cz + sx * sy * sz) * Sy;
  m[5] = sx * cy * Sz;
  m[6] = (sx * sz + cx * sy * cz) * Sx;
  m[7] = (cx * sy * sz - sx * cz) * Sy;
  m[8] = cx * cy * Sz;
  m[9] = p.x;
  m[10] = p.y;
  m[11] = p.z;
}

void wexo_get_vector_rotation_matrix(cmatrix *out, cvector *axis, float angle) {
  wexo_normalize(axis);
  const float x = axis->x, y = axis->y, z = axis->z;
  const float c = cos_of(angle), s = sin_of(angle), t = 1.0f - c;
  float *m = out->m;
  m[0] = t * x * x + c;
  m[1] = t * x * y + z * s;
  m[2] = t * x * z - y * s;
  m[3] = t * x * y - z * s;
  m[4] = t * y * y + c;
  m[5] = t * y * z + x * s;
  m[6] = t * x * z + y * s;
  m[7] = t * y * z - x * s;
  m[8] = t * z * z + c;
  m[9] = m[10] = m[11] = 0.0f;
}
