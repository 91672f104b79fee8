// Runtime errors (module luaG_). The message is formatted with
// luaO_pushvfstring and thrown as LUA_ERRRUN.
#pragma once
#include "vs_state.h"

[[noreturn]] void luaG_runerror(lua_State *L, const char *fmt, ...);
// Throws the error object on top of the stack.
[[noreturn]] void luaG_errormsg(lua_State *L);
