// The list of the standard libraries and the opening of them all, as a
// stand-alone interpreter does it. The player never calls this (no cart
// state has the libraries); luaL_openlibs, which it does have, opens none.
#include "vs_stdlib.h"

const luaL_Reg vs_stdlib_libraries[] = {
    {"_G", luaopen_base},
    {"package", luaopen_package},
    {"coroutine", luaopen_coroutine},
    {"table", luaopen_table},
    {"string", luaopen_string},
    {"bit32", luaopen_bit32},
    {"math", luaopen_math},
    {"os", luaopen_os},
    {"debug", luaopen_debug},
    {nullptr, nullptr},
};

void vs_stdlib_openall(lua_State *L) {
  for (const luaL_Reg *lib = vs_stdlib_libraries; lib->name != nullptr; lib++) {
    luaL_requiref(L, lib->name, lib->func, 1);
    lua_pop(L, 1);
  }
}
