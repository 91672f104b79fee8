// Protected runs, throws and the stack (module luaD_). Errors unwind with
// setjmp/longjmp: no object with a destructor may live in a C++ frame that
// a throw can cross.
#pragma once
#include "vs_state.h"

typedef void (*Pfunc)(lua_State *L, void *ud);

// Unwinds to the innermost protected run with the status (LUA_YIELD, ...).
[[noreturn]] void luaD_throw(lua_State *L, int errcode);
// Runs f(L, ud); returns 0, or the status of a throw out of it.
int luaD_rawrunprotected(lua_State *L, Pfunc f, void *ud);

void luaD_reallocstack(lua_State *L, int newsize);
void luaD_growstack(lua_State *L, int n);
void luaD_shrinkstack(lua_State *L);
// Ensures n free slots above the top.
inline void luaD_checkstack(lua_State *L, int n) {
  if (L->stack_last - L->top <= n) luaD_growstack(L, n);
}
inline void incr_top(lua_State *L) {
  L->top++;
  luaD_checkstack(L, 0);
}
// Stack positions as offsets, which survive a reallocation of the stack.
inline ptrdiff_t savestack(lua_State *L, const TValue *p) {
  return reinterpret_cast<const char *>(p) - reinterpret_cast<const char *>(L->stack);
}
inline TValue *restorestack(lua_State *L, ptrdiff_t n) {
  return reinterpret_cast<TValue *>(reinterpret_cast<char *>(L->stack) + n);
}
