/*
 * Installs the script functions a test program calls and captures what it prints. Registration
 * runs one table of names and C functions through a protected call, so a failure comes back as a
 * status. Printed text gathers in one buffer shared by every state in the process until a caller
 * takes it.
 */
#include "test_globals.h"

#include <cstdio>
#include <cstring>

#include "vlauxlib.h"
#include "vlualib.h"
#include "vs_stdlib.h"

namespace vs_test {

bool print_to_stdout = false;

std::string &printed() {
  // Built on the first call and kept across states, so untaken text runs into the next program's
  // output.
  static std::string buffer;
  return buffer;
}

namespace {

void emit(const char *s, size_t n) {
  // The explicit length keeps zero bytes inside a string in both branches.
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
    // Converting before the tab is written means that if argument 2 raises, print('a', x) leaves
    // just "a", without tab or newline.
    const char *s = luaL_tolstring(L, i, &len);
    if (i > 1) emit("\t", 1);
    emit(s, len);
    // Popped only after emit, since s points into the string on the stack.
    lua_pop(L, 1);
  }
  emit("\n", 1);
  return 0;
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
      {"collectgarbage", luaB_collectgarbage},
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
