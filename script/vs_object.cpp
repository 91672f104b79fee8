// Object helpers: the nil object, arithmetic on raw values, the size-hint
// byte, chunk names and formatted messages.
#include "vs_console.h"
#include "vs_debug.h"
#include "vs_do.h"
#include "vs_string.h"
#include "vs_vm.h"

const TValue luaO_nilobject_ = {{nullptr}, LUA_TNIL};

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
    default: lua_assert(0); return 0;
  }
}

int luaO_int2fb(unsigned int x) {
  if (x < 8) return int(x);
  int e = 0;
  while (x >= 0x10) {
    x = (x + 1) >> 1;  // halve, rounding up
    e++;
  }
  return ((e + 1) << 3) | (int(x) - 8);
}

int luaO_fb2int(int x) {
  int e = (x >> 3) & 0x1f;
  if (e == 0) return x;
  return int((unsigned(x & 7) + 8) << (e - 1));
}

namespace {
struct BitLengths {
  lu_byte v[256];
  constexpr BitLengths() : v() {
    for (int i = 1; i < 256; i++) v[i] = lu_byte(v[i / 2] + 1);
  }
};
constexpr BitLengths kBitLength;
}  // namespace

int luaO_ceillog2(unsigned int x) {
  int l = 0;
  x--;
  while (x >= 256) {
    l += 8;
    x >>= 8;
  }
  return l + kBitLength.v[x];
}

int luaO_hexavalue(int c) {
  if (vs_isdigit(c)) return c - '0';
  return vs_tolower(c) - 'a' + 10;
}

// ---- chunk names ----

void luaO_chunkid(char *out, const char *source, size_t bufflen) {
  size_t l = std::strlen(source);
  if (*source == '=') {  // literal name
    if (l <= bufflen) {
      std::memcpy(out, source + 1, l);  // with its terminating zero
    } else {
      std::memcpy(out, source + 1, bufflen - 1);
      out[bufflen - 1] = '\0';
    }
  } else if (*source == '@') {  // file name: keep its end
    if (l <= bufflen) {
      std::memcpy(out, source + 1, l);
    } else {
      std::memcpy(out, "...", 3);
      size_t keep = bufflen - 3;  // characters and the zero
      std::memcpy(out + 3, source + 1 + l - keep, keep);
    }
  } else {  // source text: [string "first line..."]
    const char *nl = std::strchr(source, '\n');
    size_t room = bufflen - (9 + 3 + 2) - 1;  // prefix, "...", suffix, zero
    char *p = out;
    std::memcpy(p, "[string \"", 9);
    p += 9;
    if (l < room && nl == nullptr) {
      std::memcpy(p, source, l);
      p += l;
    } else {
      if (nl != nullptr) l = size_t(nl - source);
      if (l > room) l = room;
      std::memcpy(p, source, l);
      p += l;
      std::memcpy(p, "...", 3);
      p += 3;
    }
    std::memcpy(p, "\"]", 3);
  }
}

// ---- formatted messages ----

namespace {

void pushstr(lua_State *L, const char *str, size_t l) {
  setsvalue2s(L, L->top, luaS_newlstr(L, str, l));
  L->top++;
}

}  // namespace

const char *luaO_pushvfstring(lua_State *L, const char *fmt, va_list argp) {
  // The pieces go on the stack and luaV_concat joins them (with its cost;
  // numbers become text there).
  int n = 0;
  for (;;) {
    const char *e = std::strchr(fmt, '%');
    if (e == nullptr) break;
    luaD_checkstack(L, 2);  // the piece and the item
    pushstr(L, fmt, size_t(e - fmt));
    switch (e[1]) {
      case 's': {
        const char *s = va_arg(argp, char *);
        if (s == nullptr) s = "(null)";
        pushstr(L, s, std::strlen(s));
        break;
      }
      case 'c': {
        char c = char(va_arg(argp, int));
        pushstr(L, &c, 1);
        break;
      }
      case 'd':
      case 'f':  // both take a raw 16.16 value
        setnvalue(L->top, lua_Number(va_arg(argp, int)));
        L->top++;
        break;
      case 'p': {
        uint32_t v = uint32_t(reinterpret_cast<uintptr_t>(va_arg(argp, void *)));
        char tmp[12];
        int k = sizeof tmp;
        do {
          tmp[--k] = "0123456789abcdef"[v & 15];
          v >>= 4;
        } while (v != 0);
        tmp[--k] = 'x';
        tmp[--k] = '0';
        pushstr(L, tmp + k, size_t(int(sizeof tmp) - k));
        break;
      }
      case '%':
        pushstr(L, "%", 1);
        break;
      default:
        luaG_runerror(L, "invalid option '%%%c' to 'lua_pushfstring'", e[1]);
    }
    n += 2;
    fmt = e + 2;
  }
  luaD_checkstack(L, 1);
  pushstr(L, fmt, std::strlen(fmt));
  if (n > 0) luaV_concat(L, n + 1);
  return svalue(L->top - 1);
}

const char *luaO_pushfstring(lua_State *L, const char *fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  const char *msg = luaO_pushvfstring(L, fmt, argp);
  va_end(argp);
  return msg;
}
