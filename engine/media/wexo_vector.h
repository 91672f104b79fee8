// Vector and matrix maths of the 3D models and the node synthesizer: 16.16
// fixed-point multiply and saturating divide, and single-precision vectors
// and 3x4 matrices. The module has no state.
//
// Invariants:
// - A matrix applies to a point p as row r of the linear part (m[3r],
//   m[3r+1], m[3r+2]) dotted with p, plus the translation m[9 + r]: row r
//   gives output component r.
// - Every operation reads all of its inputs before it writes its output, so
//   an output may be one of the inputs.
// - Angles are float radians; sines and cosines are taken in double from the
//   float angle and rounded to float before use.
#pragma once
#include <cstdint>

struct cvector {
  float x, y, z;
};

struct cmatrix {
  float m[12];  // m0..m8 the linear part by rows, m9..m11 the translation
};

// The floor of a * b / 65536 from the 64-bit product, its low 32 bits kept
// (no saturation).
int32_t wexo_fmul(int32_t a, int32_t b);
// The synthesizer's own copy of wexo_fmul; the same results.
int32_t fmul_i(int32_t a, int32_t b);
// a * 65536 / b in 64 bits, truncated toward zero, clamped to
// -0x7fffffff..0x7fffffff. A zero divisor gives 0x7fffffff, or -0x7fffffff
// for a negative dividend.
int32_t wexo_fdiv(int32_t a, int32_t b);

// Scales v to unit length in place; a vector of length 0 becomes (0, 1, 0).
void wexo_normalize(cvector *v);
// out = a x b.
void wexo_cross_product(const cvector *a, const cvector *b, cvector *out);
// out applies a, then b: linear part B.A, translation B.t(a) + t(b).
void wexo_matrix_mul(const cmatrix *a, const cmatrix *b, cmatrix *out);
// Inline: skinning and the model code apply matrices in their inner loops.
inline void wexo_apply_matrix(const cmatrix *mat, const cvector *point, cvector *out) {
  const float *m = mat->m;
  const float x = point->x, y = point->y, z = point->z;
  const cvector r = {m[0] * x + m[1] * y + m[2] * z + m[9], m[3] * x + m[4] * y + m[5] * z + m[10],
                     m[6] * x + m[7] * y + m[8] * z + m[11]};
  *out = r;
}
// Undoes a matrix made of a rotation and one uniform scale: the transposed
// linear part over the squared length of the first column, applied to the
// point less the translation.
void wexo_apply_matrix_inverse(const cmatrix *mat, const cvector *point, cvector *out);
// Every entry written: 1 on the diagonal of the linear part, 0 elsewhere.
void wexo_get_identity_matrix(cmatrix *out);
// Scales per axis, turns by the angles (x, then y, then z), then moves by
// position.
void wexo_get_transformation_matrix(cmatrix *out, const cvector *scale, const cvector *angles,
                                    const cvector *position);
// Rotation by angle about an axis through the origin. The axis is normalised
// in place first (a zero axis becomes (0, 1, 0)).
void wexo_get_vector_rotation_matrix(cmatrix *out, cvector *axis, float angle);
