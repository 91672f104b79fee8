// The memory and cart-data bindings: peek, peek2, peek4, the poke family,
// memcpy, memset, reload and cstore.
//
// Addresses are the integer part of an argument; every address reached is
// taken modulo 65536 (vorn5_peek and vorn5_poke keep the low 16 bits), so no
// argument can reach outside console memory.
//
// Costs: peek and poke refund 2 cycles when given arguments and charge one
// unit per value beyond the first, so a one-value call costs about what an
// instruction does; memcpy and memset charge (len + 1) / 4 units and nothing
// when they do nothing; reload and cstore charge by length (capped at 4,096
// bytes) or their whole-image price.
//
// File names of reload and cstore are the cart's and never become a path of
// their own: a name is either a cart of the data container (looked up by
// name) or a file below the application-data folder's "cstore/", after one
// leading "/" is dropped; a name that still begins with "/" or holds ".."
// is refused (no result at all), one of 512 characters or more, or one that
// begins with "__", gives 0, and a path that would not fit its buffer gives
// 0. Names keep their case and characters otherwise.
#include <cstdio>
#include <cstring>

#include "vlua.h"
#include "vorn5_api_args.h"
#include "vorn5_api_memory.h"
#include "vorn5_cart_partial.h"
#include "vorn5_embedded_carts.h"
#include "vorn5_frontend.h"
#include "vorn5_memory.h"
#include "vorn5_memory_stores.h"
#include "wexo_core.h"
#include "wexo_file.h"

namespace {

vorn5_cart *machine_cart() { return pstate.cart_state.machine_cart; }

uint32_t peek_byte(uint32_t a) { return uint32_t(vorn5_peek(&pstate, machine_cart(), int(a & 0xffff))); }

// ------------------------------------------------------------ peek

// One value of a peek of Width bytes at a: the byte as an integer, two bytes
// as a signed 16-bit integer, four bytes as raw 16.16 bits.
template <int Width>
int32_t peek_value(uint32_t a) {
  if (Width == 1) return fx_from_int(peek_byte(a));
  if (Width == 2) return fx_from_int(int16_t(uint16_t(peek_byte(a) | peek_byte(a + 1) << 8)));
  return fx_wrap(peek_byte(a) | peek_byte(a + 1) << 8 | peek_byte(a + 2) << 16 | peek_byte(a + 3) << 24);
}

// peek(a, [n]): n values (default 1, at most 32767 by its integer part; a
// count below 1.0 gives none) from a onwards, Width bytes apart. The
// arguments are read in their slots before anything is pushed, as a fast
// function reads them: these are the hottest ordinary calls of many carts.
template <int Width>
int peek_multiple(lua_State *L) {
  const int nargs = L->nargs;
  int32_t n = 1;
  if (nargs >= 2 && !ttisnil(L->top - nargs + 1)) {
    const int32_t raw = fast_raw(L, 1);
    if (raw < FX_ONE) {
      api_refund(2);
      return 0;
    }
    n = fx_to_int(raw);
  }
  uint32_t a = uint32_t(fx_to_int(fast_raw(L, 0)));
  if (nargs > 0) api_refund(2);
  spend_cpu(n - 1);
  // A C function is called with LUA_MINSTACK free slots: only a larger
  // count needs room made.
  if (n > LUA_MINSTACK && !lua_checkstack(L, n)) return vorn5_runtime_error(L, "too many peek results");
  for (int32_t i = 0; i < n; i++, a += Width) lua_pushnumber(L, peek_value<Width>(a));
  return n;
}

// ------------------------------------------------------------ poke

// Width bytes of v, little-endian, written at a: straight into the current
// screen bitmap as pixel pairs (low nibble left) when the whole value lies
// on the screen and the bitmap has the screen's shape, else byte by byte
// through vorn5_poke (which ignores screen bytes without such a bitmap).
template <int Width>
void poke_value(uint32_t a, uint32_t v) {
  a &= 0xffff;
  if (a >= 0x6000 && a <= 0x8000 - Width) {
    if (uint8_t *screen = vorn5_pair_store(pstate.screen_bitmap, 128)) {
      uint8_t *p = screen + 2 * (a - 0x6000);
      for (int k = 0; k < Width; k++, v >>= 8) {
        p[2 * k] = uint8_t(v & 0xf);
        p[2 * k + 1] = uint8_t((v >> 4) & 0xf);
      }
      return;
    }
  }
  vorn5_cart *cart = machine_cart();
  for (int k = 0; k < Width; k++, v >>= 8) vorn5_poke(&pstate, cart, int(a + uint32_t(k)), int(v & 0xff));
}

// The bits of a value that a poke of Width bytes writes: the integer part
// for one and two bytes, the raw 16.16 bits for four.
template <int Width>
uint32_t poke_bits(int32_t raw) {
  return Width == 4 ? uint32_t(raw) : uint32_t(fx_to_int(raw));
}

// poke(a, v1, v2, ...): value i at a + Width(i - 1), at most 32767 values;
// without values a single 0 (so poke() writes 0 at address 0).
template <int Width>
int poke_multiple(lua_State *L) {
  const int nargs = L->nargs;
  const TValue *arg = L->top - nargs;
  uint32_t a = nargs > 0 ? uint32_t(fx_to_int(slot_raw(arg))) : 0;
  if (nargs < 2) {
    poke_value<Width>(a, 0);
    spend_cpu(0);
    return 0;
  }
  api_refund(2);
  const int32_t k = nargs - 1 < 32767 ? nargs - 1 : 32767;
  for (int32_t i = 1; i <= k; i++, a += Width) poke_value<Width>(a, poke_bits<Width>(slot_raw(arg + i)));
  spend_cpu(k - 1);
  return 0;
}

// ------------------------------------------------------------ cart file names

enum name_rule { NAME_OK, NAME_ZERO, NAME_REFUSED };

// Copies a path that fits the engine's path size into out.
bool take_path(char *out, const char *path) {
  const size_t n = std::strlen(path);
  if (n == 0 || n >= size_t(WEXO_PATH_SIZE)) return false;
  std::memcpy(out, path, n + 1);
  return true;
}

// The application-data folder's "cstore/" followed by the name, one leading
// "/" dropped. NAME_REFUSED for a name that still begins with "/" or holds
// "..", NAME_ZERO when the path would not fit.
name_rule cstore_folder_path(const char *name, char *out) {
  if (name[0] == '/') name++;
  if (name[0] == '/' || std::strstr(name, "..")) return NAME_REFUSED;
  char relative[WEXO_PATH_SIZE];
  const int n = std::snprintf(relative, sizeof relative, "cstore/%s", name);
  if (n < 0 || size_t(n) >= sizeof relative) return NAME_ZERO;
  return wexo_prefix_with_appdata_path(relative, out) == 0 ? NAME_OK : NAME_ZERO;
}

// The file a cart-given name stands for, into file: a cart of the data
// container is its sandboxed cstore file (*sandboxed 1), where a reload
// reads the container cart itself until that file exists; any other name
// is a file under "cstore/" (*sandboxed 0).
name_rule cart_name_file(const char *name, size_t length, bool reading, char *file, int *sandboxed) {
  if (length >= 512 || (name[0] == '_' && name[1] == '_')) return NAME_ZERO;
  const char *hash = get_embedded_cart_hash_for_filename(name, 1);
  *sandboxed = hash ? 1 : 0;
  if (!hash) return cstore_folder_path(name, file);
  if (!take_path(file, get_sandboxed_cstore_filename(hash))) return NAME_ZERO;
  if (reading && !wexo_file_exists(file)) {
    wexo_debugf("sandboxed_cstore file not found: %s\n", file);
    wexo_debugf("  --> using internal file: %s\n", name);
    if (!take_path(file, name)) return NAME_ZERO;
  }
  return NAME_OK;
}

// dst, src and len of reload and cstore: the integer parts of the first
// three arguments, or the whole cart image 0..0x4300 with fewer than three.
struct transfer {
  int32_t dst, src, len;
  bool given;
};
transfer read_transfer(lua_State *L) {
  if (lua_gettop(L) < 3) return {0, 0, VORN5_CART_IMAGE_BYTES, false};
  return {api_int(L, 1), api_int(L, 2), api_int(L, 3), true};
}

// The cost of a transfer: per byte (at most 4,096 counted) when its length
// was given, else the whole-image price.
int transfer_units(const transfer &t, int per_byte, int whole) {
  return t.given ? (t.len < 4096 ? t.len : 4096) * per_byte : whole;
}

int push_count(lua_State *L, int32_t n) {
  lua_pushinteger(L, n);
  return 1;
}

}  // namespace

// ------------------------------------------------------------ bindings

int vn_peek_multiple(lua_State *L) { return peek_multiple<1>(L); }
int vn_peek2_multiple(lua_State *L) { return peek_multiple<2>(L); }
int vn_peek4_multiple(lua_State *L) { return peek_multiple<4>(L); }

int vnf_poke(lua_State *L) { return poke_multiple<1>(L); }
int vnf_poke2(lua_State *L) { return poke_multiple<2>(L); }
int vnf_poke4(lua_State *L) { return poke_multiple<4>(L); }

int vn_memcpy(lua_State *L) {
  const int32_t dst = api_int(L, 1), src = api_int(L, 2), len = api_int(L, 3);
  if (len < 1 || dst == src) return 0;
  spend_cpu((len + 1) / 4);
  vorn5_memcpy(&pstate, machine_cart(), dst, src, len);
  return 0;
}

int vn_memset(lua_State *L) {
  const int32_t dst = api_int(L, 1), value = api_int(L, 2), len = api_int(L, 3);
  if (len < 1) return 0;
  spend_cpu((len + 1) / 4);
  vorn5_memset(&pstate, machine_cart(), dst, value, len);
  return 0;
}

// reload([dst, src, len, [file]]): from the working cart's image, or with
// exactly four arguments and a text as the fourth, from that cart's file.
int vn_reload(lua_State *L) {
  const transfer t = read_transfer(L);
  spend_cpu(transfer_units(t, 8, 0x8000));
  if (lua_gettop(L) != 4 || lua_type(L, 4) != LUA_TSTRING) {
    vorn5_reload(&pstate, machine_cart(), t.dst, t.src, t.len);
    return push_count(L, t.len);
  }
  size_t length = 0;
  const char *name = lua_tolstring(L, 4, &length);
  char file[WEXO_PATH_SIZE];
  int sandboxed = 0;
  const name_rule rule = cart_name_file(name, length, true, file, &sandboxed);
  if (rule == NAME_REFUSED) return 0;
  if (rule == NAME_ZERO) return push_count(L, 0);
  return push_count(L, reload_cart_partial(file, t.dst, t.src, t.len) == 0 ? t.len : 0);
}

// cstore([dst, src, len, [file]]): into the working cart's own sandboxed
// cstore file, or with a text as the fourth argument into that cart's file.
int vn_cstore(lua_State *L) {
  const transfer t = read_transfer(L);
  spend_cpu(transfer_units(t, 64, 0x40000));
  char file[WEXO_PATH_SIZE];
  int working_cart = 1, sandboxed = 1;
  if (lua_gettop(L) > 3 && lua_type(L, 4) == LUA_TSTRING) {
    size_t length = 0;
    const char *name = lua_tolstring(L, 4, &length);
    working_cart = 0;
    const name_rule rule = cart_name_file(name, length, false, file, &sandboxed);
    if (rule == NAME_REFUSED) return 0;
    if (rule == NAME_ZERO) return push_count(L, 0);
  } else if (!take_path(file, get_sandboxed_cstore_filename(pstate.cart_state.hash_at_save))) {
    return push_count(L, 0);
  }
  const int failed = cstore_cart_partial(file, t.dst, t.src, t.len, working_cart, sandboxed);
  return push_count(L, failed == 0 ? t.len : 0);
}
