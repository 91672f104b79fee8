// Fixed-point trigonometry over the two constant tables of wexo_trig_tables.cpp.
#include "wexo_trig.h"

int32_t fcos(int32_t a) {
  uint32_t i = ((static_cast<uint32_t>(a) + 2u) >> 2) & 0x3fffu;  // 1/16384 turn, to nearest
  uint32_t j = i <= 0x1fffu ? i : 0x4000u - i;                    // cosine is even
  if (j < 0x1000u) return cos_val[j];
  return -cos_val[0x2000u - j];
}

int32_t fsin(int32_t a) {
  return fcos(static_cast<int32_t>(static_cast<uint32_t>(a) + 0x4000u));
}

// The table part shared by ftan2 and ftan: the arctangent in turns of a slope
// c (16.16), -0x4000..0x4000, truncated to 1/2048 steps of the slope.
static int32_t atan_of_slope(int64_t c) {
  uint64_t e = c < 0 ? static_cast<uint64_t>(-c) : static_cast<uint64_t>(c);
  bool mirrored = false;
  if (e >= 0x10001u) {  // slope above 1: use the reciprocal and mirror
    e = (uint64_t{1} << 32) / e;
    if (e > 0x7fffffffu) e = 0x7fffffffu;
    mirrored = true;
  }
  uint64_t k = e >> 5;
  if (k > 0x800u) k = 0x800u;
  int32_t g = atan_val[k];
  if (mirrored) g = 0x4000 - g;
  return c < 0 ? -g : g;
}

int32_t ftan2(int32_t x, int32_t y) {
  int64_t c;
  if (x != 0) {
    c = (-static_cast<int64_t>(y) * 65536) / x;  // truncated toward zero
    if (c > 0x7fffffff) c = 0x7fffffff;
    if (c < -0x7fffffff) c = -0x7fffffff;
  } else {
    c = y > 0 ? -0x7fffffff : 0x7fffffff;
  }
  int32_t g = atan_of_slope(c);
  if (x < 0) g += 0x8000;
  return g & 0xffff;
}

int32_t ftan(int32_t a) { return atan_of_slope(a); }

int32_t fdist(int32_t a, int32_t b) {
  uint32_t p = a < 0 ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a);
  uint32_t q = b < 0 ? 0u - static_cast<uint32_t>(b) : static_cast<uint32_t>(b);
  uint32_t hi = p > q ? p : q, lo = p > q ? q : p;
  return static_cast<int32_t>(hi + lo / 2u);
}
