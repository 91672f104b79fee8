// String and conversion bindings: tonum, sub, chr, ord, split, type, yield.
//
// Every argument is the cart's and may be any value or any bytes. None of
// these functions fails on one: a value with no string form (anything but a
// string or a number) gives the documented "nothing" result, positions are
// computed in 64 bits and clamped to the string before any byte is read, and
// number text is read only by the script core's number reader or by the
// bounded digit loops here. The one error is ord's "too many ord results",
// raised when the stack cannot take the values asked for.
#include <algorithm>
#include <cstring>

#include "vlauxlib.h"
#include "vlua.h"
#include "vlualib.h"
#include "vorn5_api.h"
#include "vorn5_api_args.h"
#include "vorn5_fixmath.h"
#include "vorn5_frontend.h"
#include "vs_object.h"

namespace {

int hex_digit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// Hex digits, four bits per character (a character that is no digit still
// shifts, as a 0); the bits that move past 32 are lost.
uint32_t read_hex_bits(const char *s, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; i++) v = (v << 4) | uint32_t(hex_digit(static_cast<unsigned char>(s[i])));
  return v;
}

// A decimal integer as "%d" reads one: blanks, a sign, digits; 0 when no
// digit follows. The value wraps to 32 bits instead of overflowing.
uint32_t read_decimal_bits(const char *s, size_t n) {
  size_t i = 0;
  while (i < n && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) i++;
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  uint32_t v = 0;
  for (; i < n && s[i] >= '0' && s[i] <= '9'; i++) v = v * 10u + uint32_t(s[i] - '0');
  return negative ? 0u - v : v;
}

}  // namespace

// tonum(v, [flags]): numbers as they are; booleans 0 and 1 (raw 1 with flag
// bit 1); strings by the flags' low bits: 1 hex digits as the integer part,
// 3 hex digits as the raw bits, 2 a decimal integer as the raw bits, 0 the
// number reader, whose failure gives 0 with flag bit 2 and nothing without.
int vn_tonum(lua_State *L) {
  const uint32_t flags = lua_gettop(L) >= 2 ? uint32_t(api_int(L, 2)) & 0xffu : 0u;
  switch (lua_type(L, 1)) {
    case LUA_TNUMBER:
      lua_pushvalue(L, 1);
      return 1;
    case LUA_TBOOLEAN:
      lua_pushnumber(L, !lua_toboolean(L, 1) ? 0 : (flags & 2) ? 1 : FX_ONE);
      return 1;
    case LUA_TSTRING: break;
    default: return 0;
  }
  spend_cpu(2);
  size_t n = 0;
  const char *s = lua_tolstring(L, 1, &n);
  switch (flags & 3) {
    case 1: lua_pushnumber(L, fx_wrap(read_hex_bits(s, n) << 16)); return 1;
    case 3: lua_pushnumber(L, fx_wrap(read_hex_bits(s, n))); return 1;
    case 2: lua_pushnumber(L, fx_wrap(read_decimal_bits(s, n))); return 1;
    default: break;
  }
  lua_Number v = 0;
  if (luaO_str2d(s, n, &v)) {
    lua_pushnumber(L, v);
    return 1;
  }
  if (flags & 4) {
    lua_pushnumber(L, 0);
    return 1;
  }
  return 0;
}

// sub(s, [i], [j]): characters i..j, negative positions counted from the
// end; empty unless i <= length, j >= i and j > 0, the ends then clamped
// to 1..length.
int vn_sub(lua_State *L) {
  if (!api_has_text(L, 1)) return 0;
  size_t n = 0;
  const char *s = lua_tolstring(L, 1, &n);
  const int64_t len = int64_t(n);
  int64_t i = fx_to_int(api_raw_or(L, 2, FX_ONE));
  int64_t j = lua_type(L, 3) == LUA_TNUMBER ? api_int(L, 3) : len;
  if (i < 0) i += len + 1;
  if (j < 0) j += len + 1;
  if (i > len || j < i || j <= 0) {
    lua_pushliteral(L, "");
    return 1;
  }
  const int64_t first = std::max<int64_t>(std::min(i, len), 1);
  const int64_t last = std::max<int64_t>(std::min(j, len), 1);
  const int64_t count = last - first + 1;
  lua_pushlstring(L, s + first - 1, size_t(count));
  spend_cpu(int(std::min<int64_t>(count / 2, 0x40000000)));
  return 1;
}

// chr(...): one byte per argument, the low byte of its integer part.
int vn_chr(lua_State *L) {
  const int n = lua_gettop(L);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (int k = 1; k <= n; k++) {
    const char c = char(uint32_t(api_int(L, k)) & 0xffu);
    luaL_addlstring(&b, &c, 1);
  }
  luaL_pushresult(&b);
  spend_cpu(n);
  return 1;
}

// ord(s, [i], [n]): the bytes at i .. i + n - 1, nil outside the string
// (or for every position when s has no string form); nothing for a given
// count below 1.
int vn_ord(lua_State *L) {
  size_t len = 0;
  const char *s = api_has_text(L, 1) ? lua_tolstring(L, 1, &len) : nullptr;
  const int64_t i = fx_to_int(api_raw_or(L, 2, FX_ONE));
  int count = 1;
  if (api_given(L, 3)) {
    const lua_Number raw = api_raw(L, 3);
    if (raw < FX_ONE) return 0;
    count = fx_to_int(raw);
  }
  if (!lua_checkstack(L, count)) return vorn5_runtime_error(L, "too many ord results");
  for (int k = 0; k < count; k++) {
    const int64_t at = i + k;
    if (s && at >= 1 && at <= int64_t(len))
      lua_pushinteger(L, static_cast<unsigned char>(s[at - 1]));
    else
      lua_pushnil(L);
  }
  spend_cpu(count);
  return count;
}

namespace {

// One piece of split: a number when conversion is on and the number reader
// takes the whole piece, else the text; stored at index k of the table on
// top of the stack.
void store_piece(lua_State *L, int k, const char *p, size_t n, bool convert) {
  lua_Number v = 0;
  if (convert && luaO_str2d(p, n, &v))
    lua_pushnumber(L, v);
  else
    lua_pushlstring(L, p, n);
  lua_rawseti(L, -2, k);
}

}  // namespace

// split(s, [sep], [convert]): a table of the pieces of s. A number sep cuts
// pieces of that many characters (at least 1, at most the length); the
// empty string cuts every character; any other text separates at its first
// character (adjacent separators give empty pieces); no text means ",".
int vn_split(lua_State *L) {
  if (lua_gettop(L) == 0 || !api_has_text(L, 1)) return 0;
  size_t len = 0;
  const char *s = lua_tolstring(L, 1, &len);
  const bool convert = !(lua_gettop(L) >= 3 && !lua_toboolean(L, 3));
  spend_cpu(int(std::min<size_t>(len, 0x40000000)));
  char sep = ',';
  bool by_count = false, by_char = false;
  size_t width = 1;
  if (lua_type(L, 2) == LUA_TNUMBER) {
    by_count = true;
    width = size_t(std::max<int64_t>(std::min<int64_t>(api_int(L, 2), int64_t(len)), 1));
  } else if (api_has_text(L, 2)) {
    size_t sep_len = 0;
    const char *t = lua_tolstring(L, 2, &sep_len);
    if (sep_len == 0) by_char = true;
    else sep = t[0];
  }
  lua_createtable(L, 0, 0);
  int k = 1;
  if (by_char) {
    // Every character a piece; with conversion the digits 0-9 are numbers.
    for (size_t at = 0; at < len; at++) {
      const bool digit = s[at] >= '0' && s[at] <= '9';
      if (convert && digit)
        lua_pushinteger(L, s[at] - '0');
      else
        lua_pushlstring(L, s + at, 1);
      lua_rawseti(L, -2, k++);
    }
    return 1;
  }
  if (by_count) {
    for (size_t at = 0; at < len; at += width) store_piece(L, k++, s + at, std::min(width, len - at), convert);
    return 1;
  }
  size_t start = 0;
  for (size_t at = 0; at < len; at++) {
    if (s[at] != sep) continue;
    store_piece(L, k++, s + start, at - start, convert);
    start = at + 1;
  }
  store_piece(L, k, s + start, len - start, convert);
  return 1;
}

// type(v): nothing without an argument, else the base type function.
int vn_type(lua_State *L) {
  if (lua_gettop(L) == 0) return 0;
  return luaB_type(L);
}

// yield(...): the running coroutine yields all its arguments.
int vn_yield(lua_State *L) { return lua_yieldk(L, lua_gettop(L), 0, nullptr); }
