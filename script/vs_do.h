// Protected runs, throws and the stack (module luaD_). Errors unwind with
// setjmp/longjmp: no object with a destructor may live in a C++ frame that
// a throw can cross.
#pragma once
#include "vs_state.h"

typedef void (*Pfunc)(lua_State *L, void *ud);

// Calls. luaD_precall prepares the call of the value at func with the
// arguments above it: 0 for a script closure (the caller runs
// luaV_execute), 1 when a C function, C closure or fast C function has run
// and its results are in place. luaD_poscall moves the results of the
// current call to its function slot, pads them with nil to the wanted
// count and pops the call record; 0 when all results were wanted.
int luaD_precall(lua_State *L, StkId func, int nresults);
int luaD_poscall(lua_State *L, StkId firstResult);
// A complete call from C, counting the C-call depth; with allowyield 0 the
// thread cannot yield until it returns.
void luaD_call(lua_State *L, StkId func, int nresults, int allowyield);
// Runs f protected; on an error closes the upvalues down to oldtop, puts
// the error object there and restores the call state. ef: stack offset of
// the error handler (0 for none).
int luaD_pcall(lua_State *L, Pfunc f, void *u, ptrdiff_t oldtop, ptrdiff_t ef);
// Loads the chunk read from z: source text, or a binary chunk when mode
// has "b" (mode: which of "b" and "t" are allowed; null reads text only);
// the new closure on top of the stack on success.
int luaD_protectedparser(lua_State *L, ZIO *z, const char *name, const char *mode);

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
