#include "test_globals.h"

#include <cstdio>
#include <cstring>

#include "vlauxlib.h"
#include "vlualib.h"

namespace vs_test {

bool print_to_stdout = false;

std::string &printed() {
  static std::string buffer;
  return buffer;
}

namespace {

void emit(const char *s, size_t n) {
  if (print_to_stdout)
    std::fwrite(s, 1, n, stdout);
  else
    printed().append(s, n);
}

}  // namespace

// No object with a destructor lives here: a "__tostring" handler may raise.
int test_print(lua_State *L) {
  int n = lua_gettop(L);
  for (int i = 1; i <= n; i++) {
    size_t len;
    const char *s = luaL_tolstring(L, i, &len);
    if (i > 1) emit("\t", 1);
    emit(s, len);
    lua_pop(L, 1);
  }
  emit("\n", 1);
  return 0;
}

// collectgarbage(option, argument): the stock base library's options over
// lua_gc (the base library remainder is never opened for carts). "count"
// gives the KiB in use with the remaining bytes as its fraction, and the
// remaining bytes; "step" and "isrunning" a boolean; the rest an integer.
int test_collectgarbage(lua_State *L) {
  static const char *const names[] = {"stop",     "restart",     "collect",      "count",
                                       "step",     "setpause",    "setstepmul",   "setmajorinc",
                                       "isrunning", "generational", "incremental"};
  static const int codes[] = {LUA_GCSTOP,        LUA_GCRESTART,  LUA_GCCOLLECT,
                              LUA_GCCOUNT,       LUA_GCSTEP,     LUA_GCSETPAUSE,
                              LUA_GCSETSTEPMUL,  LUA_GCSETMAJORINC, LUA_GCISRUNNING,
                              LUA_GCGEN,         LUA_GCINC};
  const char *name = lua_isnoneornil(L, 1) ? "collect" : luaL_checkstring(L, 1);
  int what = -1;
  for (size_t i = 0; i < sizeof names / sizeof names[0]; i++)
    if (std::strcmp(name, names[i]) == 0) what = codes[i];
  if (what < 0) luaL_argerror(L, 1, lua_pushfstring(L, "invalid option '%s'", name));
  int data = lua_isnoneornil(L, 2) ? 0 : int(luaL_checkinteger(L, 2));
  int res = lua_gc(L, what, data);
  switch (what) {
    case LUA_GCCOUNT: {
      int rest = lua_gc(L, LUA_GCCOUNTB, 0);
      lua_pushnumber(L, lua_Number(uint32_t(res) << 16 | uint32_t(rest) << 6));
      lua_pushinteger(L, rest);
      return 2;
    }
    case LUA_GCSTEP:
    case LUA_GCISRUNNING: lua_pushboolean(L, res); return 1;
    default: lua_pushinteger(L, res); return 1;
  }
}

namespace {

int register_body(lua_State *L) {
  struct Global {
    const char *name;
    lua_CFunction f;
  };
  static const Global globals[] = {
      // The core's script functions under their global names.
      {"getmetatable", luaB_getmetatable},
      {"setmetatable", luaB_setmetatable},
      {"rawequal", luaB_rawequal},
      {"rawlen", luaB_rawlen},
      {"rawget", luaB_rawget},
      {"rawset", luaB_rawset},
      {"__type", luaB_type},
      {"next", luaB_next},
      {"__pairs__", luaB_pairs},
      {"__ipairs__", luaB_ipairs},
      {"inext", ipairsaux},
      {"select", luaB_select},
      {"__select", luaB_select},
      {"tostring", luaB_tostring},
      {"__tostring__", luaB_tostring},
      {"cocreate", luaB_cocreate},
      {"__coresume", luaB_coresume},
      {"costatus", luaB_costatus},
      {"assert", luaB_assert},
      {"add", tinsert},
      {"deli", tremove},
      {"del", tdel},
      {"count", tcount},
      {"pack", pack},
      {"unpack", unpack},
      {"trace", db_traceback},
      {"__trace", db_traceback},
      // Test bindings.
      {"print", test_print},
      {"yield", luaB_yield},
      {"pairs", luaB_pairs},
      {"ipairs", luaB_ipairs},
      {"type", luaB_type},
      {"coresume", luaB_coresume},
      {"collectgarbage", test_collectgarbage},
  };
  for (const Global &g : globals) {
    lua_pushcfunction(L, g.f);
    lua_setglobal(L, g.name);
  }
  return 0;
}

}  // namespace

int register_test_globals(lua_State *L) { return luaL_hostcall(L, register_body, nullptr); }

}  // namespace vs_test
