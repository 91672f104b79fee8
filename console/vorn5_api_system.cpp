// System bindings: printh to standard output, tostr, time, and the stat
// indices of the runtime (memory, CPU, displays, frame rates).
#include <cstdio>
#include <cstring>

#include "platform/wexo_video.h"
#include "vlua.h"
#include "vorn5_api.h"
#include "vorn5_app.h"
#include "vorn5_fixmath.h"
#include "vorn5_frontend.h"
#include "vorn5_memory.h"
#include "vorn5_runtime.h"

namespace {

// The text of a value as print and printh take it: strings and numbers as
// their text, booleans as "true"/"false", anything else its type name in
// square brackets. Converting a number allocates (inside the binding's call).
const char *value_text(lua_State *L, int k, size_t *len) {
  switch (lua_type(L, k)) {
    case LUA_TSTRING:
    case LUA_TNUMBER: return lua_tolstring(L, k, len);
    case LUA_TBOOLEAN: {
      const char *s = lua_toboolean(L, k) ? "true" : "false";
      *len = std::strlen(s);
      return s;
    }
    default: {
      const char *s = lua_pushfstring(L, "[%s]", lua_typename(L, lua_type(L, k)));
      *len = std::strlen(s);
      return s;
    }
  }
}

}  // namespace

int vn_printh(lua_State *L) {
  const int n = lua_gettop(L);
  if (n == 0) return 0;
  size_t len = 0;
  const char *text = value_text(L, 1, &len);
  if (n >= 2) {
    // A target with no text form means nothing happens.
    const int t = lua_type(L, 2);
    if (t != LUA_TSTRING && t != LUA_TNUMBER) return 0;
    return vorn5_not_implemented(L, "printh");
  }
  // The text goes out as it is: the conversion of glyphs to the file
  // encoding comes with the code store.
  std::fwrite(text, 1, len, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  return 0;
}

int vn_tostr(lua_State *L) {
  spend_cpu(2);
  const int n = lua_gettop(L);
  if (n == 0) {
    lua_pushliteral(L, "");
    return 1;
  }
  switch (lua_type(L, 1)) {
    case LUA_TBOOLEAN: lua_pushstring(L, lua_toboolean(L, 1) ? "true" : "false"); return 1;
    case LUA_TSTRING: lua_pushvalue(L, 1); return 1;
    case LUA_TNUMBER: break;
    default: lua_pushfstring(L, "[%s]", lua_typename(L, lua_type(L, 1))); return 1;
  }
  const uint32_t raw = uint32_t(lua_tonumber(L, 1));
  uint32_t flags = 0;
  if (n >= 2) {
    flags = lua_type(L, 2) == LUA_TBOOLEAN ? (lua_toboolean(L, 2) ? 1u : 0u)
                                            : uint32_t(fx_to_int(lua_tonumber(L, 2))) & 0xff;
  }
  char text[32];
  if (flags & 1) {
    if (flags & 2)
      std::snprintf(text, sizeof text, "0x%08x", raw);
    else
      std::snprintf(text, sizeof text, "0x%04x.%04x", raw >> 16, raw & 0xffff);
  } else if (flags & 2) {
    std::snprintf(text, sizeof text, "%d", int32_t(raw));
  } else {
    lua_pushvalue(L, 1);
    lua_tolstring(L, -1, nullptr);  // the number text, in place
    return 1;
  }
  lua_pushstring(L, text);
  return 1;
}

// Seconds at 1/60 s resolution: ticks x 65536 / 60 as a raw 16.16 value,
// wrapping after 32767 seconds of ticks.
int vn_time(lua_State *L) {
  const int64_t raw = int64_t(pstate.ticks) * 65536 / 60;
  lua_pushnumber(L, fx_wrap(uint32_t(uint64_t(raw))));
  return 1;
}

namespace {

// Memory in KiB: heap + token overhead in bytes, capped at 0x200000, as
// bytes x 64 in raw 16.16.
void push_memory(lua_State *L) {
  int64_t bytes = pstate.cart_state.heap_bytes + pstate.cart_state.token_overhead;
  if (bytes < 0) bytes = 0;
  if (bytes > 0x200000) bytes = 0x200000;
  lua_pushnumber(L, lua_Number(bytes * 64));
}

// The stat indices whose modules are not built yet.
bool later_stat(int n) {
  return (n >= 4 && n <= 6) || (n >= 12 && n <= 26) || (n >= 28 && n <= 39) || (n >= 46 && n <= 57) ||
         (n >= 64 && n <= 71) || (n >= 80 && n <= 85) || (n >= 90 && n <= 95) || n == 100 || n == 101 ||
         (n >= 103 && n <= 110) || n == 120 || n == 121 || n == 122 || n == 124;
}

}  // namespace

int vn_stat(lua_State *L) {
  spend_cpu(16);
  const int n = lua_gettop(L) == 0 ? 1 : (lua_type(L, 1) == LUA_TNUMBER ? fx_to_int(lua_tonumber(L, 1)) : 0);
  const vorn5_cart_state &cs = pstate.cart_state;
  switch (n) {
    case 0:
      lua_gc(L, LUA_GCCOLLECT, 0);
      push_memory(L);
      return 1;
    case 99: push_memory(L); return 1;
    case 1: lua_pushnumber(L, cycles_2_frame_capacity(get_cpu_cycles_since_flip(0))); return 1;
    case 2: lua_pushnumber(L, cycles_2_frame_capacity(get_cpu_cycles_since_flip(1))); return 1;
    case 3: lua_pushinteger(L, pstate.display_index); return 1;
    case 7: lua_pushinteger(L, cs.current_fps); return 1;
    case 8: lua_pushinteger(L, cs.target_fps); return 1;
    case 9: lua_pushinteger(L, wexo_get_fps()); return 1;
    case 10: lua_pushinteger(L, cs.fps_strikes); return 1;
    case 11: lua_pushinteger(L, get_number_of_displays()); return 1;
    default: break;
  }
  if (later_stat(n)) return vorn5_not_implemented(L, "stat");
  lua_pushinteger(L, 0);
  return 1;
}
