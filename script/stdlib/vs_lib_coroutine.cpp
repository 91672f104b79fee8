// The coroutine library: its opener, running and wrap. create, resume,
// status and yield are the core's own (vlualib.h); wrap resumes through
// the core's resume routine, so its refusals are the "corolib: " texts.
#include "vlualib.h"
#include "vs_stdlib.h"

namespace {

int luaB_corunning(lua_State *L) {
  const int is_main = lua_pushthread(L);
  lua_pushboolean(L, is_main);
  return 2;
}

// The function wrap returns: each call resumes its coroutine (upvalue 1)
// with all the call's arguments and gives back what the coroutine yields
// or returns; an error comes out of the call, a text one with the
// caller's position in front.
int wrapped_resume(lua_State *L) {
  lua_State *co = lua_tothread(L, lua_upvalueindex(1));
  const int given = auxresume(L, co, lua_gettop(L));
  if (given >= 0) return given;
  if (lua_isstring(L, -1)) {
    luaL_where(L, 1);
    lua_insert(L, -2);
    lua_concat(L, 2);
  }
  return lua_error(L);
}

int luaB_cowrap(lua_State *L) {
  luaB_cocreate(L);  // the new coroutine on top
  lua_pushcclosure(L, wrapped_resume, 1);
  return 1;
}

const luaL_Reg co_funcs[] = {
    {"create", luaB_cocreate}, {"resume", luaB_coresume}, {"running", luaB_corunning},
    {"status", luaB_costatus}, {"wrap", luaB_cowrap},     {"yield", luaB_yield},
    {nullptr, nullptr},
};

}  // namespace

int luaopen_coroutine(lua_State *L) {
  luaL_newlib(L, co_funcs);
  return 1;
}
