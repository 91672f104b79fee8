// Protected runs, throws and stack growth.
//
// A protected run links an error-jump record into its thread and calls its
// body; a throw stores the status in the innermost record and jumps back to
// it. _setjmp/_longjmp keep the signal mask out of it, which makes both
// cheap: coroutine yields and budget suspensions are throws too.
#include "vs_do.h"

#include <csetjmp>
#include <cstdlib>

#include "vs_debug.h"
#include "vs_func.h"
#include "vs_mem.h"

struct lua_longjmp {
  lua_longjmp *previous;
  jmp_buf b;
  volatile int status;
};

void luaD_throw(lua_State *L, int errcode) {
  if (L->errorJmp != nullptr) {
    L->errorJmp->status = errcode;
    _longjmp(L->errorJmp->b, 1);
  }
  // No protected run on this thread: it dies with the status.
  L->status = cast_byte(errcode);
  lua_State *mainthread = G(L)->mainthread;
  if (mainthread->errorJmp != nullptr) {
    // Carry the error object over and throw it on the main thread.
    setobjs2s(L, mainthread->top, L->top - 1);
    mainthread->top++;
    luaD_throw(mainthread, errcode);
  }
  if (G(L)->panic != nullptr) G(L)->panic(L);
  std::abort();
}

int luaD_rawrunprotected(lua_State *L, Pfunc f, void *ud) {
  unsigned short oldnCcalls = L->nCcalls;
  lua_longjmp lj;
  lj.status = LUA_OK;
  lj.previous = L->errorJmp;
  L->errorJmp = &lj;
  if (_setjmp(lj.b) == 0) f(L, ud);
  L->errorJmp = lj.previous;
  L->nCcalls = oldnCcalls;
  return lj.status;
}

// ---- the stack ----

namespace {

// Moves a pointer into the old stack block to the same slot of the new one.
// The old block is gone, so only its address is used, as a number.
inline TValue *moved(TValue *p, uintptr_t oldstack, TValue *newstack) {
  return newstack + (reinterpret_cast<uintptr_t>(p) - oldstack) / sizeof(TValue);
}

void correctstack(lua_State *L, uintptr_t oldstack) {
  L->top = moved(L->top, oldstack, L->stack);
  for (GCObject *up = L->openupval; up != nullptr; up = gch(up)->next)
    gco2uv(up)->v = moved(gco2uv(up)->v, oldstack, L->stack);
  for (CallInfo *ci = L->ci; ci != nullptr; ci = ci->previous) {
    ci->top = moved(ci->top, oldstack, L->stack);
    ci->func = moved(ci->func, oldstack, L->stack);
    if (isLua(ci)) ci->u.l.base = moved(ci->u.l.base, oldstack, L->stack);
  }
}

int stackinuse(lua_State *L) {
  StkId lim = L->top;
  for (CallInfo *ci = L->ci; ci != nullptr; ci = ci->previous)
    if (lim < ci->top) lim = ci->top;
  return cast_int(lim - L->stack) + 1;
}

}  // namespace

void luaD_reallocstack(lua_State *L, int newsize) {
  lua_assert(newsize <= LUAI_MAXSTACK || newsize == ERRORSTACKSIZE);
  lua_assert(L->stack_last - L->stack == L->stacksize - EXTRA_STACK);
  uintptr_t oldstack = reinterpret_cast<uintptr_t>(L->stack);
  int oldsize = L->stacksize;
  luaM_reallocvector(L, L->stack, size_t(oldsize), size_t(newsize));
  for (int i = oldsize; i < newsize; i++) setnilvalue(L->stack + i);
  L->stacksize = newsize;
  L->stack_last = L->stack + newsize - EXTRA_STACK;
  correctstack(L, oldstack);
}

void luaD_growstack(lua_State *L, int n) {
  int size = L->stacksize;
  if (size > LUAI_MAXSTACK) luaD_throw(L, LUA_ERRERR);  // already handling an overflow
  int needed = cast_int(L->top - L->stack) + n + EXTRA_STACK;
  int newsize = 2 * size;
  if (newsize > LUAI_MAXSTACK) newsize = LUAI_MAXSTACK;
  if (newsize < needed) newsize = needed;
  if (newsize > LUAI_MAXSTACK) {
    luaD_reallocstack(L, ERRORSTACKSIZE);  // room for the error handling
    luaG_runerror(L, "stack overflow");
  }
  luaD_reallocstack(L, newsize);
}

void luaD_shrinkstack(lua_State *L) {
  int inuse = stackinuse(L);
  int goodsize = inuse + inuse / 8 + 2 * EXTRA_STACK;
  if (goodsize > LUAI_MAXSTACK) goodsize = LUAI_MAXSTACK;
  // Not while an overflow is handled, and never to grow.
  if (inuse <= LUAI_MAXSTACK && goodsize < L->stacksize) luaD_reallocstack(L, goodsize);
}
