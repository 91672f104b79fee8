// Runtime errors and what the debug interface reads of a running call
// (module luaG_). The interpreter's errors carry no position in their
// text: the line of the failing script function goes to
// vorn5_runtime_line instead (the console shows it as a code tab and line).
#pragma once
#include "vs_state.h"

// Formats the message (luaO_pushvfstring's directives), records the line
// when a script function runs, and raises it (luaG_errormsg).
[[noreturn]] void luaG_runerror(lua_State *L, const char *fmt, ...);
// Raises the value on top of the stack, through the error handler of the
// innermost protected call when one is set.
[[noreturn]] void luaG_errormsg(lua_State *L);
// "attempt to <op> ...", naming the variable that holds v when it has a
// name (an upvalue or a register of the running script function).
[[noreturn]] void luaG_typeerror(lua_State *L, const TValue *v, const char *op);
// The type errors of "..", arithmetic and order, each blaming the right
// operand.
[[noreturn]] void luaG_concaterror(lua_State *L, StkId a, StkId b);
[[noreturn]] void luaG_aritherror(lua_State *L, const TValue *a, const TValue *b);
[[noreturn]] void luaG_ordererror(lua_State *L, const TValue *a, const TValue *b);

// The index of the instruction a script call is at (its saved counter
// points past it) and that instruction's source line (0 without lines).
int luaG_currentpc(CallInfo *ci);
int luaG_currentline(CallInfo *ci);
// How the function running at ci was called: the kind ("global", "local",
// "method", "field", "upvalue", "constant", "metamethod", "for iterator")
// with the name in *name, read from its caller's calling instruction; null
// when the caller is no script function or the call was a tail call.
const char *luaG_getfuncname(lua_State *L, CallInfo *ci, const char **name);
