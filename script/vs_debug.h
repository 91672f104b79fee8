// Runtime errors (module luaG_). Errors raised while a script function
// runs carry no position: the function's current line goes to
// vorn5_runtime_line instead.
#pragma once
#include "vs_state.h"

[[noreturn]] void luaG_runerror(lua_State *L, const char *fmt, ...);
// Throws the error object on top of the stack, through the error handler
// of the protected call when one is set.
[[noreturn]] void luaG_errormsg(lua_State *L);
// "attempt to <op> ..." with the variable that holds o when it has a name.
[[noreturn]] void luaG_typeerror(lua_State *L, const TValue *o, const char *op);
[[noreturn]] void luaG_concaterror(lua_State *L, StkId p1, StkId p2);
[[noreturn]] void luaG_aritherror(lua_State *L, const TValue *p1, const TValue *p2);
[[noreturn]] void luaG_ordererror(lua_State *L, const TValue *p1, const TValue *p2);

// Index of the instruction a script call is at, and its source line (0
// without line information).
int luaG_currentpc(CallInfo *ci);
int luaG_currentline(CallInfo *ci);
// The kind ("global", "local", "method", "field", "upvalue", "constant",
// "metamethod", "for iterator") and name of the function running at ci,
// taken from the instruction of its caller; null when it has none.
const char *luaG_getfuncname(lua_State *L, CallInfo *ci, const char **name);
