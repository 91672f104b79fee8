// Value helpers (module luaO_): the shared nil, arithmetic on raw 16.16
// values, the one-byte size hints of NEWTABLE, chunk names for messages
// and formatted messages. The number text is in vs_number.cpp.
#include "vs_console.h"
#include "vs_debug.h"
#include "vs_do.h"
#include "vs_string.h"
#include "vs_vm.h"

const TValue luaO_nilobject_ = {{nullptr}, LUA_TNIL};

// Operation op (LUA_OPADD .. LUA_OPUNM) on raw values; the unary ones
// ignore b. Everything wraps at 32 bits.
lua_Number luaO_arith(int op, lua_Number a, lua_Number b) {
  switch (op) {
    case LUA_OPADD: return fx_add(a, b);
    case LUA_OPSUB: return fx_sub(a, b);
    case LUA_OPMUL: return vn_fmul(a, b);
    case LUA_OPDIV: return vn_fdiv(a, b);
    case LUA_OPMOD: return vn_fmod(a, b);
    case LUA_OPPOW: return vn_fpow(a, b);
    case LUA_OPBAND: return a & b;
    case LUA_OPBOR: return a | b;
    case LUA_OPBXOR: return a ^ b;
    case LUA_OPSHL: return vorn5_shl(a, b);
    case LUA_OPSHR: return vorn5_ashr(a, b);
    case LUA_OPLSHR: return vorn5_lshr(a, b);
    case LUA_OPROTL: return vorn5_rotl(a, b);
    case LUA_OPROTR: return vorn5_rotr(a, b);
    case LUA_OPBNOT: return ~a;
    case LUA_OPIDIV: return fx_wrap(uint32_t(vn_fdiv(a, b)) & 0xffff0000u);
    case LUA_OPPEEK: return vorn5_peek_1(a);
    case LUA_OPPEEK2: return vorn5_peek_2(a);
    case LUA_OPPEEK4: return vorn5_peek_4(a);
    case LUA_OPUNM: return fx_neg(a);
  }
  return 0;  // no such operation
}

// ---- size hints ----
//
// A hint byte eeeeexxx stands for xxx when eeeee is 0, else for
// (8 + xxx) * 2^(eeeee - 1). Encoding rounds up, so the hint is never
// below the size it stands for.

int luaO_int2fb(unsigned int size) {
  if (size < 8) return int(size);
  int shift = 0;
  unsigned int mantissa = size;
  while (mantissa >= 16) {
    shift++;
    unsigned int dropped = size & ((1u << shift) - 1);
    mantissa = (size >> shift) + (dropped != 0 ? 1 : 0);  // size / 2^shift, rounded up
  }
  return int(unsigned(shift + 1) << 3 | (mantissa - 8));
}

int luaO_fb2int(int hint) {
  int exponent = (hint >> 3) & 0x1f;
  return exponent == 0 ? hint : int((unsigned(hint & 7) | 8u) << (exponent - 1));
}

// The least k with 2^k >= x (0 for x <= 1).
int luaO_ceillog2(unsigned int x) { return x <= 1 ? 0 : 32 - __builtin_clz(x - 1); }

int luaO_hexavalue(int digit) {
  if (vs_isdigit(digit)) return digit - '0';
  return vs_tolower(digit) - 'a' + 10;
}

// ---- chunk names ----
//
// Fits a source name into bufflen bytes (with the terminating zero):
// "=name" is shown as name, cut at the end; "@file" as file, cut at the
// front behind "..."; source text as [string "its first line"], cut (and
// ended with "...") at the first line end or when too long.

namespace {

// Appends n bytes at *out and moves it on.
void put(char **out, const char *text, size_t n) {
  std::memcpy(*out, text, n);
  *out += n;
}

}  // namespace

void luaO_chunkid(char *out, const char *name, size_t bufflen) {
  const char *rest = name + 1;
  size_t restlen = std::strlen(rest);
  size_t room = bufflen - 1;  // visible characters
  if (name[0] == '=') {
    put(&out, rest, restlen < room ? restlen : room);
  } else if (name[0] == '@') {
    if (restlen <= room) {
      put(&out, rest, restlen);
    } else {
      put(&out, "...", 3);
      size_t tail = room - 3;
      put(&out, rest + restlen - tail, tail);
    }
  } else {
    static const char kOpen[] = "[string \"", kDots[] = "...", kClose[] = "\"]";
    size_t textroom = bufflen - (sizeof kOpen - 1) - (sizeof kDots - 1) - (sizeof kClose - 1) - 1;
    size_t len = std::strlen(name);
    const char *eol = std::strchr(name, '\n');
    put(&out, kOpen, sizeof kOpen - 1);
    if (eol == nullptr && len < textroom) {
      put(&out, name, len);
    } else {
      size_t shown = eol != nullptr ? size_t(eol - name) : len;
      put(&out, name, shown < textroom ? shown : textroom);
      put(&out, kDots, sizeof kDots - 1);
    }
    put(&out, kClose, sizeof kClose - 1);
  }
  *out = '\0';
}

// ---- formatted messages ----
//
// The message is built on the stack: for every '%' item, the text before
// it and then the item itself (numbers stay numbers), and finally the
// text after the last item; luaV_concat then joins them, charging its
// cycles and turning the numbers into text.

namespace {

void push_text(lua_State *L, const char *text, size_t n) {
  setsvalue2s(L, L->top, luaS_newlstr(L, text, n));
  L->top++;
}

// An address as 0x and the lowercase hex digits of its low 32 bits.
void push_address(lua_State *L, const void *p) {
  char digits[10];
  char *end = digits + sizeof digits, *at = end;
  uint32_t bits = uint32_t(reinterpret_cast<uintptr_t>(p));
  do {
    *--at = "0123456789abcdef"[bits & 0xf];
    bits >>= 4;
  } while (bits != 0);
  *--at = 'x';
  *--at = '0';
  push_text(L, at, size_t(end - at));
}

}  // namespace

const char *luaO_pushvfstring(lua_State *L, const char *format, va_list args) {
  int items = 0;
  for (const char *c = format; *c != '\0'; c++)
    if (*c == '%' && c[1] != '\0') items++, c++;
  luaD_checkstack(L, 2 * items + 1);
  int pieces = 1;
  const char *from = format;
  for (const char *mark; (mark = std::strchr(from, '%')) != nullptr; from = mark + 2) {
    push_text(L, from, size_t(mark - from));
    const char option = mark[1];
    if (option == 's') {
      const char *text = va_arg(args, char *);
      if (text == nullptr) text = "(null)";
      push_text(L, text, std::strlen(text));
    } else if (option == 'c') {
      const char one = char(va_arg(args, int));
      push_text(L, &one, 1);
    } else if (option == 'd' || option == 'f') {
      setnvalue(L->top, lua_Number(va_arg(args, int)));  // a raw 16.16 value
      L->top++;
    } else if (option == 'p') {
      push_address(L, va_arg(args, void *));
    } else if (option == '%') {
      push_text(L, "%", 1);
    } else {
      luaG_runerror(L, "invalid option '%%%c' to 'lua_pushfstring'", option);
    }
    pieces += 2;
  }
  push_text(L, from, std::strlen(from));
  if (pieces > 1) luaV_concat(L, pieces);
  return getstr(tsvalue(L->top - 1));
}

const char *luaO_pushfstring(lua_State *L, const char *format, ...) {
  va_list args;
  va_start(args, format);
  const char *text = luaO_pushvfstring(L, format, args);
  va_end(args);
  return text;
}
