// Fixed-point maths and the console random generator.
#include "vorn5_fixmath.h"

uint32_t vn_m_high = 0xdeadbeefu;
uint32_t vn_m_low = 0x01234567u;
int vn_fdiv_experimental_whole_calls = 0;
int vn_fdiv_experimental_other_calls = 0;

namespace {

// A 64-bit quotient clamped into the raw range; never gives 0x80000000.
int32_t clamp_quotient(int64_t q) {
  if (q >= 0x80000000LL) return FX_MAX;
  if (q <= -0x7fffffffLL) return FX_MIN_PLUS;
  return static_cast<int32_t>(q);
}

// floor(sqrt(v)) by the bit-by-bit method.
uint64_t isqrt64(uint64_t v) {
  uint64_t bit = uint64_t(1) << 62;
  while (bit > v) bit >>= 2;
  uint64_t root = 0;
  while (bit != 0) {
    if (v >= root + bit) {
      v -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
    bit >>= 2;
  }
  return root;
}

// The zero-divisor rule and the general quotient shared by the divisions.
int32_t divide_general(int32_t a, int32_t b) {
  if (b == 0) return a < 0 ? FX_MIN_PLUS : FX_MAX;
  return clamp_quotient((int64_t(a) * 65536) / b);
}

bool is_positive_whole(int32_t b) { return b >= FX_ONE && (b & 0xffff) == 0; }

void rand_step() {
  vn_m_high = fx_rotl32(vn_m_high, 16) + vn_m_low;
  vn_m_low = vn_m_low + vn_m_high;
}

}  // namespace

int32_t vn_fdiv_general(int32_t a, int32_t b) { return divide_general(a, b); }

int32_t vn_fsqrt(int32_t a) {
  if (a < 0) return 0;
  int32_t r = static_cast<int32_t>(isqrt64(uint64_t(a) << 16));
  spend_cpu(8);
  return r;
}

int32_t vn_fpow(int32_t a, int32_t b) {
  if (b == 0) return FX_ONE;
  if (b < 0) {
    if (is_positive_whole(a))
      a = static_cast<int32_t>(65536u / uint32_t(a >> 16));
    else if (a == 0)
      a = FX_MAX;
    else
      a = clamp_quotient(int64_t(4294967296LL) / a);
    b = fx_neg(b);
  }
  int32_t result = FX_ONE;
  if (b >= FX_ONE) {
    int32_t f = a;
    for (uint32_t whole = uint32_t(b) >> 16; whole != 0; whole >>= 1) {
      if (whole & 1) result = vn_fmul(result, f);
      f = vn_fmul(f, f);
    }
  }
  int32_t frac = b & 0xffff;
  int32_t base = a;
  while (frac != 0) {
    base = vn_fsqrt(base);
    frac <<= 1;
    if (frac >= FX_ONE) {
      result = vn_fmul(result, base);
      frac -= FX_ONE;
    }
  }
  spend_cpu(8);
  return result;
}

// Shift counts are 16.16 numbers of which only the floor of the whole part
// counts; a negative count shifts the other way.
int32_t vorn5_shl(int32_t a, int32_t n) {
  int32_t w = fx_to_int(n);
  if (n >= 0) return w <= 31 ? fx_shl(a, unsigned(w)) : 0;
  if (n < -31 * FX_ONE) return 0;
  return fx_wrap(uint32_t(a) >> unsigned(-w));
}

int32_t vorn5_lshr(int32_t a, int32_t n) {
  int32_t w = fx_to_int(n);
  if (n >= 0) return w <= 31 ? fx_wrap(uint32_t(a) >> unsigned(w)) : 0;
  if (n < -31 * FX_ONE) return 0;
  return fx_shl(a, unsigned(-w));
}

int32_t vorn5_ashr(int32_t a, int32_t n) {
  int32_t w = fx_to_int(n);
  if (n >= 0) return w <= 31 ? fx_sar(a, unsigned(w)) : (a < 0 ? -1 : 0);
  if (n < -31 * FX_ONE) return 0;
  return fx_shl(a, unsigned(-w));
}

int32_t vorn5_rotl(int32_t a, int32_t n) {
  return fx_wrap(fx_rotl32(uint32_t(a), unsigned(fx_to_int(n)) & 31));
}

int32_t vorn5_rotr(int32_t a, int32_t n) {
  return fx_wrap(fx_rotl32(uint32_t(a), (32 - (unsigned(fx_to_int(n)) & 31)) & 31));
}

uint32_t vorn5_random(uint32_t n) {
  if (n == 0) return 0;
  rand_step();
  return vn_m_high % n;
}

void vorn5_srand(uint32_t seed) {
  if (seed == 0) seed = 0xdeadbeefu;
  vn_m_high = seed ^ 0xbead29bau;
  vn_m_low = seed;
  for (int i = 0; i < 32; i++) rand_step();
  spend_cpu(8);
}

uint32_t vorn5_rand() {
  rand_step();
  return vn_m_high;
}

uint32_t get_rand_seed(int index) {
  if (index == 0) return vn_m_high;
  if (index == 1) return vn_m_low;
  return 0;
}

void set_rand_seed(int index, uint32_t value) {
  if (index == 0) vn_m_high = value;
  else if (index == 1) vn_m_low = value;
}

int32_t vn_fdiv_0_1_12(int32_t a, int32_t b) { return divide_general(a, b); }

int32_t vn_fdiv_experimental(int32_t a, int32_t b) {
  // The whole-divisor shortcut for divisors of either sign. Zero falls to the
  // general rule, and -32768 / -1 is clamped like the general path does.
  if ((b & 0xffff) == 0 && b != 0) {
    vn_fdiv_experimental_whole_calls++;
    int32_t d = b >> 16;
    if (d == -1) return a == FX_MIN ? FX_MAX : -a;
    return a / d;
  }
  vn_fdiv_experimental_other_calls++;
  return divide_general(a, b);
}

int32_t vn_fpow_0110(int32_t a, int32_t b) {
  int32_t n = fx_to_int(b);
  if (n > 256) n = 256;
  if (n == 0) return FX_ONE;
  if (n < 0) return 0;
  int32_t r = a;
  for (int32_t i = 1; i < n; i++) r = vn_fmul(r, a);
  spend_cpu(2 * n - 2);
  return r;
}

int32_t fsqrt_Bakhsali(int32_t a) {
  if (a <= 0) return 0;
  if (a > 0x7ff8ffff) return 181 * FX_ONE;
  if (a < FX_ONE) {
    // Small inputs through their reciprocal: sqrt(a) = 1 / sqrt(1 / a).
    int32_t r = fsqrt_Bakhsali(vn_fdiv(FX_ONE, a));
    return r ? vn_fdiv(FX_ONE, r) : 0;
  }
  // The whole number whose square is nearest a: counted up from 1.0.
  int32_t n = FX_ONE;
  while (vn_fmul(n + FX_ONE, n + FX_ONE) <= a && n < 180 * FX_ONE) n += FX_ONE;
  if (n < 181 * FX_ONE && vn_fmul(n + FX_ONE, n + FX_ONE) - a < a - vn_fmul(n, n)) n += FX_ONE;
  // One Bakhshali step: x = n + d/(2n) - (d/(2n))^2 / (2(n + d/(2n))).
  int32_t d = a - vn_fmul(n, n);
  int32_t q = vn_fdiv(d, 2 * n);
  int32_t x = n + q;
  int32_t r = x - vn_fdiv(vn_fmul(q, q), 2 * x);
  spend_cpu(8);
  return r;
}
