// Fixed-point maths of the console: 16.16 numbers in a signed 32-bit raw
// value (raw / 65536 is the number), worked with integer arithmetic only so
// that every machine gives the same bits. Also the console random generator.
#pragma once
#include <cstdint>

#include "wexo_trig.h"

// Charges n units of API work (2n VM cycles, 2 for n = 0, nothing for n < 0).
// Supplied by the console machine; tests link a stub.
void spend_cpu(int n);
// The cycles of spend_cpu(n) for n >= 0: 2n, 2 for 0, at most 0x40000000
// (beyond any budget, so it ends the slice, and no wrap of the counters).
inline int32_t spend_cpu_cycles(int n) {
  const int64_t c = n == 0 ? 2 : 2 * int64_t(n);
  return int32_t(c < 0x40000000 ? c : 0x40000000);
}

// 32-bit wrapping helpers. Signed overflow and left shifts of negative values
// are undefined in C++, so every wrapping operation goes through unsigned.
inline int32_t fx_wrap(uint32_t u) { return static_cast<int32_t>(u); }
inline int32_t fx_add(int32_t a, int32_t b) { return fx_wrap(uint32_t(a) + uint32_t(b)); }
inline int32_t fx_sub(int32_t a, int32_t b) { return fx_wrap(uint32_t(a) - uint32_t(b)); }
inline int32_t fx_neg(int32_t a) { return fx_wrap(0u - uint32_t(a)); }
inline int32_t fx_shl(int32_t a, unsigned n) { return fx_wrap(uint32_t(a) << (n & 31)); }
// Arithmetic shift right (sign fill); n below 32.
inline int32_t fx_sar(int32_t a, unsigned n) { return a >> (n & 31); }
inline uint32_t fx_rotl32(uint32_t a, unsigned n) {
  n &= 31;
  return n ? (a << n) | (a >> (32 - n)) : a;
}
// An integer as a 16.16 number: only its low 16 bits survive.
inline int32_t fx_from_int(int64_t n) { return fx_wrap(uint32_t(uint64_t(n)) << 16); }
// The integer part of a number, rounded toward minus infinity.
inline int32_t fx_to_int(int32_t raw) { return raw >> 16; }

enum : int32_t {
  FX_ONE = 0x10000,
  FX_MAX = 0x7fffffff,
  FX_MIN = INT32_MIN,
  FX_MIN_PLUS = -0x7fffffff,  // raw 0x80000001: the clamp of divisions
};

// Bits 16-47 of the 64-bit product: floor(a * b / 65536), wrapped. Inline:
// the interpreter's multiplication runs it for every "*".
inline int32_t vn_fmul(int32_t a, int32_t b) {
  const uint64_t p = uint64_t(int64_t(a) * int64_t(b));
  return fx_wrap(uint32_t(p >> 16));
}
// Division by a zero or fractional divisor (the general rule of vn_fdiv).
int32_t vn_fdiv_general(int32_t a, int32_t b);
// a / b; a positive whole divisor takes the integer division inline.
inline int32_t vn_fdiv(int32_t a, int32_t b) {
  if (b >= FX_ONE && (b & 0xffff) == 0) return a / (b >> 16);
  return vn_fdiv_general(a, b);
}
// a modulo the magnitude of b, counted from 0 up (a itself for b = 0).
// Inline, as the interpreter's "%" runs it.
inline int32_t vn_fmod(int32_t a, int32_t b) {
  if (b == 0) return a;
  int32_t m = b < 0 ? fx_neg(b) : b;  // 0x80000000 stays as it is
  if (a == FX_MIN) a = fx_wrap(uint32_t(m) | 0x80000000u);
  if (a < 0) a = fx_add(a % m, m);
  return a % m;
}
int32_t vn_fpow(int32_t a, int32_t b);  // charges CPU
int32_t vn_fsqrt(int32_t a);            // charges CPU

// Angle of the vector (dx, dy) in turns, 0 <= a < 1.0: the engine's ftan2.
inline int32_t fatan2(int32_t dx, int32_t dy) { return ftan2(dx, dy); }

int32_t vorn5_shl(int32_t a, int32_t n);
int32_t vorn5_lshr(int32_t a, int32_t n);
int32_t vorn5_ashr(int32_t a, int32_t n);
int32_t vorn5_rotl(int32_t a, int32_t n);
int32_t vorn5_rotr(int32_t a, int32_t n);

// The console generator: two words, also visible as RAM 0x5f44-0x5f4b.
extern uint32_t vn_m_high;
extern uint32_t vn_m_low;
uint32_t vorn5_random(uint32_t n);  // uniform in [0, n); 0 for n = 0 (no step)
void vorn5_srand(uint32_t seed);    // charges CPU
uint32_t vorn5_rand();              // one step; the new high word
uint32_t get_rand_seed(int index);  // 0 high word, 1 low word, else 0
void set_rand_seed(int index, uint32_t value);

// Variants nothing in the player calls, kept with their behaviour.
int32_t vn_fdiv_0_1_12(int32_t a, int32_t b);
int32_t vn_fdiv_experimental(int32_t a, int32_t b);
extern int vn_fdiv_experimental_whole_calls;
extern int vn_fdiv_experimental_other_calls;
int32_t vn_fpow_0110(int32_t a, int32_t b);
int32_t fsqrt_Bakhsali(int32_t a);
