// The random-number, arithmetic, trigonometric and bitwise bindings.
//
// All but rnd are fast C functions over raw 16.16 values: a missing argument
// is 0 unless a function says otherwise, and each gives one number. The
// operator-like ones (flr, ceil, the bitwise, shift and rotate functions)
// refund their argument count, so a call costs about what the operator does.
// The results are the console maths' exact bits (vorn5_fixmath.h); nothing
// here uses floating point.
#include <cstdint>

#include "vlua.h"
#include "vorn5_api_args.h"
#include "vorn5_api_memory.h"
#include "vorn5_fixmath.h"

// ------------------------------------------------------------ random numbers

// rnd(x): uniform over the raw values 0 .. raw x - 1, x taken unsigned
// (default 1.0; 0 gives 0 without a step). rnd(t): a random element of
// the table's array part by its raw length (nil for an empty table).
int vn_rnd(lua_State *L) {
  spend_cpu(4);
  if (lua_type(L, 1) == LUA_TTABLE) {
    const uint32_t length = uint32_t(lua_rawlen(L, 1));
    const uint32_t i = vorn5_random(length * 256u) >> 8;
    lua_rawgeti(L, 1, int(i + 1));
    return 1;
  }
  lua_pushnumber(L, fx_wrap(vorn5_random(uint32_t(api_raw_or(L, 1, FX_ONE)))));
  return 1;
}

// The seed is the raw argument with bit 31 cleared; vorn5_srand charges its
// own 8 units.
int vnf_srand(lua_State *L) {
  vorn5_srand(uint32_t(fast_raw(L, 0)) & 0x7fffffffu);
  return 0;
}

// ------------------------------------------------------------ arithmetic

int vnf_flr(lua_State *L) {
  api_refund(L->nargs);
  return fx_wrap(uint32_t(fast_raw(L, 0)) & 0xffff0000u);
}

// Wraps past the top of the range: ceil(32767.5) is -32768.
int vnf_ceil(lua_State *L) {
  api_refund(L->nargs);
  return fx_wrap((uint32_t(fast_raw(L, 0)) + 0xffffu) & 0xffff0000u);
}

// sgn() and sgn(0) are 1.
int vnf_sgn(lua_State *L) {
  const int32_t x = L->nargs > 0 ? fast_raw(L, 0) : FX_ONE;
  return x < 0 ? -FX_ONE : FX_ONE;
}

// The most negative value has no positive twin: it gives the largest.
int vnf_abs(lua_State *L) {
  const int32_t x = fast_raw(L, 0);
  if (x >= 0) return x;
  return x == FX_MIN ? FX_MAX : -x;
}

int vnf_min(lua_State *L) {
  const int32_t a = fast_raw(L, 0), b = fast_raw(L, 1);
  return a < b ? a : b;
}

int vnf_max(lua_State *L) {
  const int32_t a = fast_raw(L, 0), b = fast_raw(L, 1);
  return b >= a ? b : a;
}

int vnf_mid(lua_State *L) {
  const int32_t a = fast_raw(L, 0), b = fast_raw(L, 1), c = fast_raw(L, 2);
  auto lesser = [](int32_t x, int32_t y) { return x < y ? x : y; };
  if (a < b && a < c) return lesser(b, c);
  if (b < a && b < c) return lesser(a, c);
  return lesser(a, b);
}

// ------------------------------------------------------------ trigonometry and roots

int vnf_cos(lua_State *L) { return fcos(fast_raw(L, 0)); }
int vnf_sin(lua_State *L) { return fsin(fast_raw(L, 0)); }

int vnf_sqrt(lua_State *L) {
  spend_cpu(6);
  return vn_fsqrt(fast_raw(L, 0));
}

int vnf_atan2(lua_State *L) { return fatan2(fast_raw(L, 0), fast_raw(L, 1)); }

// ------------------------------------------------------------ bitwise

namespace {

int32_t bit_and(int32_t a, int32_t b) { return a & b; }
int32_t bit_or(int32_t a, int32_t b) { return a | b; }
int32_t bit_xor(int32_t a, int32_t b) { return a ^ b; }

// A two-operand function that costs what its operator costs: the argument
// count is refunded.
template <int32_t (*Operation)(int32_t, int32_t)>
int operator_like(lua_State *L) {
  api_refund(L->nargs);
  return Operation(fast_raw(L, 0), fast_raw(L, 1));
}

}  // namespace

// With one argument the missing operand is 0: band(x) is 0, bor(x) and
// bxor(x) are x; bnot() is all bits set.
int vnf_band(lua_State *L) { return operator_like<bit_and>(L); }
int vnf_bor(lua_State *L) { return operator_like<bit_or>(L); }
int vnf_bxor(lua_State *L) { return operator_like<bit_xor>(L); }

int vnf_bnot(lua_State *L) {
  api_refund(L->nargs);
  return ~fast_raw(L, 0);
}

// Counts are the integer part of the second argument under the console
// maths' rules for large and negative counts.
int vnf_shl(lua_State *L) { return operator_like<vorn5_shl>(L); }
int vnf_shr(lua_State *L) { return operator_like<vorn5_ashr>(L); }
int vnf_lshr(lua_State *L) { return operator_like<vorn5_lshr>(L); }
int vnf_rotl(lua_State *L) { return operator_like<vorn5_rotl>(L); }
int vnf_rotr(lua_State *L) { return operator_like<vorn5_rotr>(L); }
