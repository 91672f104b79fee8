// The string library: its opener with the strings' shared metatable, the
// byte and text functions, format and dump. The pattern functions live in
// vs_lib_pattern.cpp.
//
// What holds here:
//   - positions, lengths, counts and byte codes are read as the floor of
//     the number and returned through lua_pushinteger, so 32,768 and more
//     wrap; bytes past 32,767 are reached through negative positions;
//   - every size (rep's result, the buffer) is computed in size_t with an
//     overflow check, and every format item is written by a bounded
//     snprintf into its own 512-byte area; a result the allocator refuses
//     raises "not enough memory";
//   - format reads numbers as 16.16: d and i the value truncated toward
//     zero as a 64-bit integer, o u x X the same as 64-bit unsigned, e E f
//     g G the value (raw / 65536) as a double; a conversion has at most
//     five flags, two width and two precision digits;
//   - case mapping is the "C" locale's.
// The metatable's "__index" is the library table, although the
// interpreter answers every index of a string itself and never reaches it.
// Errors unwind with longjmp: nothing here owns an object with a
// destructor.
#include <climits>
#include <cstdio>
#include <cstring>

#include "vorn5_fixmath.h"
#include "vs_lib_string.h"
#include "vs_stdlib.h"

namespace {

// ---- bytes and texts ----

int str_len(lua_State *L) {
  size_t length = 0;
  luaL_checklstring(L, 1, &length);
  lua_pushinteger(L, lua_Integer(length));
  return 1;
}

int str_sub(lua_State *L) {
  size_t length = 0;
  const char *s = luaL_checklstring(L, 1, &length);
  size_t first = vs_absolute_position(luaL_checkinteger(L, 2), length);
  size_t last = vs_absolute_position(luaL_optinteger(L, 3, -1), length);
  if (first < 1) first = 1;
  if (last > length) last = length;
  if (first <= last)
    lua_pushlstring(L, s + first - 1, last - first + 1);
  else
    lua_pushliteral(L, "");
  return 1;
}

int str_byte(lua_State *L) {
  size_t length = 0;
  const char *s = luaL_checklstring(L, 1, &length);
  size_t first = vs_absolute_position(luaL_optinteger(L, 2, 1), length);
  size_t last = vs_absolute_position(luaL_optinteger(L, 3, lua_Integer(first)), length);
  if (first < 1) first = 1;
  if (last > length) last = length;
  if (first > last) return 0;
  if (last - first >= size_t(INT_MAX)) luaL_error(L, "string slice too long");
  const int count = int(last - first + 1);
  luaL_checkstack(L, count, "string slice too long");
  for (int k = 0; k < count; k++) lua_pushinteger(L, (unsigned char)s[first - 1 + size_t(k)]);
  return count;
}

int str_char(lua_State *L) {
  const int count = lua_gettop(L);
  luaL_Buffer b;
  char *out = luaL_buffinitsize(L, &b, size_t(count));
  for (int k = 1; k <= count; k++) {
    const int code = luaL_checkint(L, k);
    luaL_argcheck(L, code >= 0 && code <= 255, k, "value out of range");
    out[k - 1] = char(code);
  }
  luaL_pushresultsize(&b, size_t(count));
  return 1;
}

// The largest size a string may have, as the limit rep checks against.
constexpr size_t kMaxSize = ~size_t(0) >> 1;

int str_rep(lua_State *L) {
  size_t length = 0, separator_length = 0;
  const char *s = luaL_checklstring(L, 1, &length);
  const int n = luaL_checkint(L, 2);
  const char *separator = luaL_optlstring(L, 3, "", &separator_length);
  if (n <= 0) {
    lua_pushliteral(L, "");
    return 1;
  }
  const size_t piece = length + separator_length;
  if (piece < length || piece >= kMaxSize / size_t(n)) luaL_error(L, "resulting string too large");
  const size_t total = size_t(n) * length + size_t(n - 1) * separator_length;
  luaL_Buffer b;
  char *out = luaL_buffinitsize(L, &b, total);
  for (int k = 0; k < n; k++) {
    std::memcpy(out, s, length);
    out += length;
    if (k + 1 < n) {
      std::memcpy(out, separator, separator_length);
      out += separator_length;
    }
  }
  luaL_pushresultsize(&b, total);
  return 1;
}

// The string argument with each byte put through map.
int mapped(lua_State *L, char (*map)(char)) {
  size_t length = 0;
  const char *s = luaL_checklstring(L, 1, &length);
  luaL_Buffer b;
  char *out = luaL_buffinitsize(L, &b, length);
  for (size_t k = 0; k < length; k++) out[k] = map(s[k]);
  luaL_pushresultsize(&b, length);
  return 1;
}

char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }
char to_upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - ('a' - 'A')) : c; }

int str_lower(lua_State *L) { return mapped(L, to_lower); }
int str_upper(lua_State *L) { return mapped(L, to_upper); }

int str_reverse(lua_State *L) {
  size_t length = 0;
  const char *s = luaL_checklstring(L, 1, &length);
  luaL_Buffer b;
  char *out = luaL_buffinitsize(L, &b, length);
  for (size_t k = 0; k < length; k++) out[k] = s[length - 1 - k];
  luaL_pushresultsize(&b, length);
  return 1;
}

// ---- dump ----

int add_to_buffer(lua_State *, const void *block, size_t size, void *ud) {
  luaL_addlstring(static_cast<luaL_Buffer *>(ud), static_cast<const char *>(block), size);
  return 0;
}

int str_dump(lua_State *L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  lua_settop(L, 1);  // the function stays below the buffer's box
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  if (lua_dump(L, add_to_buffer, &b) != 0) luaL_error(L, "unable to dump given function");
  luaL_pushresult(&b);
  return 1;
}

// ---- format ----

constexpr size_t kItemSize = 512;
const char kFlags[] = "-+ #0";
constexpr size_t kMaxFlags = sizeof kFlags - 1;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads the conversion after a '%' at p (the end of the format at
// end reads as byte 0) into spec as "%..." with its conversion letter;
// returns where the letter is.
const char *read_spec(lua_State *L, const char *p, const char *end, char *spec) {
  auto at = [end](const char *q) { return q < end ? *q : '\0'; };
  const char *q = p;
  while (at(q) != '\0' && std::strchr(kFlags, at(q)) != nullptr) q++;
  if (size_t(q - p) > kMaxFlags) luaL_error(L, "invalid format (repeated flags)");
  for (int k = 0; k < 2 && is_digit(at(q)); k++) q++;
  if (at(q) == '.') {
    q++;
    for (int k = 0; k < 2 && is_digit(at(q)); k++) q++;
  }
  if (is_digit(at(q))) luaL_error(L, "invalid format (width or precision too long)");
  spec[0] = '%';
  const size_t n = size_t(q - p);
  std::memcpy(spec + 1, p, n);
  spec[1 + n] = at(q);
  spec[2 + n] = '\0';
  return q;
}

// Puts "ll" before the conversion letter at the end of spec.
void widen_to_64_bits(char *spec) {
  const size_t n = std::strlen(spec);
  const char letter = spec[n - 1];
  spec[n - 1] = 'l';
  spec[n] = 'l';
  spec[n + 1] = letter;
  spec[n + 2] = '\0';
}

void add_quoted(lua_State *L, luaL_Buffer *b, int arg) {
  size_t length = 0;
  const char *s = luaL_checklstring(L, arg, &length);
  luaL_addchar(b, '"');
  for (size_t k = 0; k < length; k++) {
    const unsigned char c = (unsigned char)s[k];
    if (c == '"' || c == '\\' || c == '\n') {
      luaL_addchar(b, '\\');
      luaL_addchar(b, char(c));
    } else if (c < 32 || c == 127) {
      // A digit after the code would read as part of it: then three digits.
      const bool digit_next = k + 1 < length && is_digit(s[k + 1]);
      char code[8];
      const int n = std::snprintf(code, sizeof code, digit_next ? "\\%03u" : "\\%u", unsigned(c));
      luaL_addlstring(b, code, size_t(n));
    } else {
      luaL_addchar(b, char(c));
    }
  }
  luaL_addchar(b, '"');
}

// Writes one item with snprintf into item; its length.
template <class T> size_t write_item(char *item, const char *spec, T value) {
  const int n = std::snprintf(item, kItemSize, spec, value);
  if (n < 0) return 0;
  return size_t(n) < kItemSize ? size_t(n) : kItemSize - 1;
}

int str_format(lua_State *L) {
  const int top = lua_gettop(L);
  size_t format_length = 0;
  const char *p = luaL_checklstring(L, 1, &format_length);
  const char *const end = p + format_length;
  int arg = 1;
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  while (p < end) {
    if (*p != '%') {
      luaL_addchar(&b, *p++);
      continue;
    }
    p++;
    if (p < end && *p == '%') {
      luaL_addchar(&b, *p++);
      continue;
    }
    if (++arg > top) luaL_argerror(L, arg, "no value");
    char spec[32];
    p = read_spec(L, p, end, spec);
    const char letter = p < end ? *p : '\0';
    p++;
    char item[kItemSize];
    size_t n = 0;
    switch (letter) {
      case 'c':
        n = write_item(item, spec, luaL_checkint(L, arg));
        break;
      case 'd':
      case 'i': {
        const long long whole = luaL_checknumber(L, arg) / 65536;  // toward zero
        widen_to_64_bits(spec);
        n = write_item(item, spec, whole);
        break;
      }
      case 'o':
      case 'u':
      case 'x':
      case 'X': {
        const long long whole = luaL_checknumber(L, arg) / 65536;
        widen_to_64_bits(spec);
        n = write_item(item, spec, static_cast<unsigned long long>(whole));
        break;
      }
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G':
        n = write_item(item, spec, double(luaL_checknumber(L, arg)) / 65536.0);
        break;
      case 'q':
        add_quoted(L, &b, arg);
        continue;
      case 's': {
        size_t length = 0;
        const char *s = luaL_tolstring(L, arg, &length);
        if (std::strchr(spec, '.') == nullptr && length >= 100) {
          luaL_addvalue(&b);  // too long to format: as it is
          continue;
        }
        n = write_item(item, spec, s);
        lua_pop(L, 1);
        break;
      }
      default:
        luaL_error(L, "invalid option '%%%c' to 'format'", letter);
    }
    luaL_addlstring(&b, item, n);
  }
  luaL_pushresult(&b);
  return 1;
}

const luaL_Reg strlib[] = {
    {"byte", str_byte},   {"char", str_char},     {"dump", str_dump},   {"find", str_find},
    {"format", str_format}, {"gmatch", gmatch},   {"gsub", str_gsub},   {"len", str_len},
    {"lower", str_lower}, {"match", str_match},   {"rep", str_rep},     {"reverse", str_reverse},
    {"sub", str_sub},     {"upper", str_upper},   {nullptr, nullptr},
};

}  // namespace

int luaopen_string(lua_State *L) {
  luaL_newlib(L, strlib);
  const int library = lua_gettop(L);
  // The one metatable of all strings: {__index = the library}.
  lua_createtable(L, 0, 1);
  lua_pushvalue(L, library);
  lua_setfield(L, -2, "__index");
  lua_pushliteral(L, "");
  lua_insert(L, -2);
  lua_setmetatable(L, -2);
  lua_settop(L, library);
  return 1;
}
