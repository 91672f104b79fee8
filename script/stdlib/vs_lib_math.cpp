// The math library on 16.16 numbers. Every function reads its numbers
// with luaL_checknumber, works in double precision on their values
// (raw / 65536) and gives each number back through vs_math_fixed:
// truncated toward zero to a multiple of 1/65536, a result beyond the
// range of numbers saturated (to raw 0x7fffffff or 0x80000000: the
// infinities of exp, log and the like) and not-a-number given as 0, since
// turning such a double into an integer would be undefined. Random numbers
// come from the C library's rand(), one draw a call.
#include <cmath>
#include <cstdlib>

#include "vs_stdlib.h"

namespace {

constexpr double kOne = 65536.0;  // raw per unit
constexpr double kPi = 3.141592653589793238462643383279502884;

double value_of(lua_Number raw) { return double(raw) / kOne; }
double number_arg(lua_State *L, int arg) { return value_of(luaL_checknumber(L, arg)); }

}  // namespace

lua_Number vs_math_fixed(double v) {
  if (std::isnan(v)) return 0;
  const double raw = std::trunc(v * kOne);
  if (raw >= double(INT32_MAX)) return INT32_MAX;
  if (raw <= double(INT32_MIN)) return INT32_MIN;
  return lua_Number(raw);
}

namespace {

int give(lua_State *L, double v) {
  lua_pushnumber(L, vs_math_fixed(v));
  return 1;
}

double x_of(lua_State *L) { return number_arg(L, 1); }
double y_of(lua_State *L) { return number_arg(L, 2); }

int math_abs(lua_State *L) { return give(L, std::fabs(x_of(L))); }
int math_acos(lua_State *L) { return give(L, std::acos(x_of(L))); }
int math_asin(lua_State *L) { return give(L, std::asin(x_of(L))); }
int math_atan(lua_State *L) { return give(L, std::atan(x_of(L))); }
// The angle of the point (x = argument 2, y = argument 1).
int math_atan2(lua_State *L) {
  const double y = x_of(L);
  return give(L, std::atan2(y, y_of(L)));
}
int math_ceil(lua_State *L) { return give(L, std::ceil(x_of(L))); }
int math_floor(lua_State *L) { return give(L, std::floor(x_of(L))); }
int math_cos(lua_State *L) { return give(L, std::cos(x_of(L))); }
int math_sin(lua_State *L) { return give(L, std::sin(x_of(L))); }
int math_tan(lua_State *L) { return give(L, std::tan(x_of(L))); }
int math_cosh(lua_State *L) { return give(L, std::cosh(x_of(L))); }
int math_sinh(lua_State *L) { return give(L, std::sinh(x_of(L))); }
int math_tanh(lua_State *L) { return give(L, std::tanh(x_of(L))); }
int math_deg(lua_State *L) { return give(L, x_of(L) * (180.0 / kPi)); }
int math_rad(lua_State *L) { return give(L, x_of(L) * (kPi / 180.0)); }
int math_exp(lua_State *L) { return give(L, std::exp(x_of(L))); }
int math_sqrt(lua_State *L) { return give(L, std::sqrt(x_of(L))); }

int math_fmod(lua_State *L) {
  const double x = x_of(L);
  return give(L, std::fmod(x, y_of(L)));
}

int math_pow(lua_State *L) {
  const double x = x_of(L);
  return give(L, std::pow(x, y_of(L)));
}

// The natural logarithm, or the one of a base (exactly 10: the C
// library's own base-10 logarithm).
int math_log(lua_State *L) {
  const double x = x_of(L);
  if (lua_isnoneornil(L, 2)) return give(L, std::log(x));
  const double base = y_of(L);
  return give(L, base == 10.0 ? std::log10(x) : std::log(x) / std::log(base));
}

// The whole part toward zero, then what is left.
int math_modf(lua_State *L) {
  const double x = x_of(L);
  const double whole = std::trunc(x);
  give(L, whole);
  give(L, x - whole);
  return 2;
}

int math_frexp(lua_State *L) {
  int exponent = 0;
  const double m = std::frexp(x_of(L), &exponent);
  give(L, m);
  lua_pushinteger(L, exponent);
  return 2;
}

// The exponent is a whole part, so it lies well within an int.
int math_ldexp(lua_State *L) {
  const double x = x_of(L);
  return give(L, std::ldexp(x, int(luaL_checkinteger(L, 2))));
}

// The extreme of one or more numbers, compared as raw values (their order).
int extreme(lua_State *L, bool largest) {
  const int n = lua_gettop(L);
  lua_Number best = luaL_checknumber(L, 1);
  for (int i = 2; i <= n; i++) {
    const lua_Number v = luaL_checknumber(L, i);
    if (largest ? v > best : v < best) best = v;
  }
  lua_pushnumber(L, best);
  return 1;
}

int math_max(lua_State *L) { return extreme(L, true); }
int math_min(lua_State *L) { return extreme(L, false); }

// One draw on every call, before the arguments are read; r lies in [0, 1).
int math_random(lua_State *L) {
  const double r = double(std::rand() % RAND_MAX) / double(RAND_MAX);
  double low = 1, high;
  switch (lua_gettop(L)) {
    case 0: return give(L, r);
    case 1:
      high = x_of(L);
      luaL_argcheck(L, low <= high, 1, "interval is empty");
      break;
    case 2:
      low = x_of(L);
      high = y_of(L);
      luaL_argcheck(L, low <= high, 2, "interval is empty");
      break;
    default: return luaL_error(L, "wrong number of arguments");
  }
  return give(L, std::floor(r * (high - low + 1)) + low);
}

int math_randomseed(lua_State *L) {
  std::srand(static_cast<unsigned>(luaL_checkunsigned(L, 1)));
  (void)std::rand();  // the first draw after a seed is dropped
  return 0;
}

// Several entries a line, in the order of the table.
const luaL_Reg mathlib[] = {
    {"abs", math_abs},     {"acos", math_acos},   {"asin", math_asin},   {"atan2", math_atan2},
    {"atan", math_atan},   {"ceil", math_ceil},   {"cosh", math_cosh},   {"cos", math_cos},
    {"deg", math_deg},     {"exp", math_exp},     {"floor", math_floor}, {"fmod", math_fmod},
    {"frexp", math_frexp}, {"ldexp", math_ldexp}, {"log", math_log},     {"max", math_max},
    {"min", math_min},     {"modf", math_modf},   {"pow", math_pow},     {"rad", math_rad},
    {"random", math_random}, {"randomseed", math_randomseed}, {"sinh", math_sinh},
    {"sin", math_sin},     {"sqrt", math_sqrt},   {"tanh", math_tanh},   {"tan", math_tan},
    {nullptr, nullptr},
};

}  // namespace

int luaopen_math(lua_State *L) {
  luaL_newlib(L, mathlib);
  lua_pushnumber(L, 205887);  // pi, the number nearest below it
  lua_setfield(L, -2, "pi");
  lua_pushnumber(L, INT32_MAX);  // the largest number
  lua_setfield(L, -2, "huge");
  return 1;
}
