// The bit32 library on 16.16 numbers. Operands are whole parts taken as
// 32-bit unsigned values (luaL_checkunsigned: -1 is all ones); counts,
// fields and widths are whole parts (luaL_checkinteger). Every result goes
// out through lua_pushunsigned, so only its low 16 bits survive, as the
// signed whole part of the number. All work is on uint32_t, and no shift
// is ever by 32 places or more.
#include "vs_stdlib.h"

namespace {

constexpr int kBits = 32;
constexpr uint32_t kAll = 0xffffffffu;

enum class Fold { kAnd, kOr, kXor };

// Every argument, first to last, combined by op; with none, what op
// leaves unchanged (all ones for AND, 0 for the others).
uint32_t fold(lua_State *L, Fold op) {
  uint32_t acc = op == Fold::kAnd ? kAll : 0;
  const int n = lua_gettop(L);
  for (int i = 1; i <= n; i++) {
    const uint32_t v = luaL_checkunsigned(L, i);
    acc = op == Fold::kAnd ? acc & v : op == Fold::kOr ? acc | v : acc ^ v;
  }
  return acc;
}

int give(lua_State *L, uint32_t r) {
  lua_pushunsigned(L, r);
  return 1;
}

int b_and(lua_State *L) { return give(L, fold(L, Fold::kAnd)); }
int b_or(lua_State *L) { return give(L, fold(L, Fold::kOr)); }
int b_xor(lua_State *L) { return give(L, fold(L, Fold::kXor)); }
int b_not(lua_State *L) { return give(L, ~luaL_checkunsigned(L, 1)); }

int b_test(lua_State *L) {
  lua_pushboolean(L, fold(L, Fold::kAnd) != 0);
  return 1;
}

// x moved by `left` places: toward the high bits when positive, toward the
// low ones when negative; 32 places or more leave nothing.
uint32_t moved(uint32_t x, lua_Integer left) {
  if (left <= -kBits || left >= kBits) return 0;
  return left >= 0 ? x << left : x >> -left;
}

int b_lshift(lua_State *L) {
  const uint32_t x = luaL_checkunsigned(L, 1);
  return give(L, moved(x, luaL_checkinteger(L, 2)));
}

int b_rshift(lua_State *L) {
  const uint32_t x = luaL_checkunsigned(L, 1);
  return give(L, moved(x, -luaL_checkinteger(L, 2)));
}

// A right shift that copies bit 31 into the vacated bits (a negative count,
// or a clear bit 31, shifts as rshift does).
int b_arshift(lua_State *L) {
  const uint32_t x = luaL_checkunsigned(L, 1);
  const lua_Integer n = luaL_checkinteger(L, 2);
  if (n < 0 || (x & 0x80000000u) == 0) return give(L, moved(x, -n));
  return give(L, n >= kBits ? kAll : (x >> n) | ~(kAll >> n));
}

// x rotated toward the high bits by `left` places, taken modulo 32.
int rotated(lua_State *L, bool to_left) {
  const uint32_t x = luaL_checkunsigned(L, 1);
  const lua_Integer n = luaL_checkinteger(L, 2);
  const unsigned left = unsigned(to_left ? n : -n) & unsigned(kBits - 1);
  return give(L, left == 0 ? x : (x << left) | (x >> (kBits - left)));
}

int b_lrot(lua_State *L) { return rotated(L, true); }
int b_rrot(lua_State *L) { return rotated(L, false); }

// The low `width` bits set (1 <= width <= 32).
uint32_t low_bits(lua_Integer width) { return width >= kBits ? kAll : (uint32_t(1) << width) - 1; }

// The field and width arguments at `at` and at + 1 (width 1 when absent),
// checked in this order: a field not negative, a width above zero, and
// the field's end within 32 bits.
void field_args(lua_State *L, int at, lua_Integer *field, lua_Integer *width) {
  *field = luaL_checkinteger(L, at);
  *width = luaL_optinteger(L, at + 1, 1);
  luaL_argcheck(L, *field >= 0, at, "field cannot be negative");
  luaL_argcheck(L, *width > 0, at + 1, "width must be positive");
  if (*field + *width > kBits) luaL_error(L, "trying to access non-existent bits");
}

int b_extract(lua_State *L) {
  const uint32_t x = luaL_checkunsigned(L, 1);
  lua_Integer field, width;
  field_args(L, 2, &field, &width);
  return give(L, (x >> field) & low_bits(width));
}

int b_replace(lua_State *L) {
  const uint32_t x = luaL_checkunsigned(L, 1);
  const uint32_t v = luaL_checkunsigned(L, 2);
  lua_Integer field, width;
  field_args(L, 3, &field, &width);
  const uint32_t mask = low_bits(width) << field;
  return give(L, (x & ~mask) | ((v << field) & mask));
}

// Several entries a line, in the order of the table.
const luaL_Reg bitlib[] = {
    {"arshift", b_arshift}, {"band", b_and},       {"bnot", b_not},         {"bor", b_or},
    {"bxor", b_xor},        {"btest", b_test},     {"extract", b_extract},  {"lrotate", b_lrot},
    {"lshift", b_lshift},   {"replace", b_replace}, {"rrotate", b_rrot},    {"rshift", b_rshift},
    {nullptr, nullptr},
};

}  // namespace

int luaopen_bit32(lua_State *L) {
  luaL_newlib(L, bitlib);
  return 1;
}
