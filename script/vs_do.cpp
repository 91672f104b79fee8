// Protected runs, throws, stack growth, calls and coroutines.
//
// A protected run links an error-jump record into its thread and calls its
// body; a throw stores the status in the innermost record and jumps back to
// it. _setjmp/_longjmp keep the signal mask out of it, which makes both
// cheap: coroutine yields and budget suspensions are throws too.
#include "vs_do.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "vs_debug.h"
#include "vs_func.h"
#include "vs_gc.h"
#include "vs_mem.h"
#include "vs_meta.h"
#include "vs_parser.h"
#include "vs_string.h"
#include "vs_undump.h"
#include "vs_vm.h"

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

// ---- calls ----

namespace {

// The variadic entry: the fixed parameters move above the extra arguments,
// which stay below the new base for VARARG.
StkId adjust_varargs(lua_State *L, Proto *p, int actual) {
  int nfixargs = p->numparams;
  lua_assert(actual >= nfixargs);
  StkId fixed = L->top - actual;
  StkId base = L->top;
  for (int i = 0; i < nfixargs; i++) {
    setobjs2s(L, L->top++, fixed + i);
    setnilvalue(fixed + i);
  }
  return base;
}

// A value that is not a function: its "__call" handler takes its place,
// and the value becomes the handler's first argument.
StkId tryfuncTM(lua_State *L, StkId func) {
  const TValue *tm = luaT_gettmbyobj(L, func, TM_CALL);
  ptrdiff_t funcr = savestack(L, func);
  if (!ttisfunction(tm)) luaG_typeerror(L, func, "call");
  for (StkId p = L->top; p > func; p--) setobjs2s(L, p, p - 1);
  incr_top(L);
  func = restorestack(L, funcr);
  setobj2s(L, func, tm);
  return func;
}

// The call kind of a tag: ((tag & 0x3f) - 6) rotated right by 4 bits.
enum { KIND_LUA = 0, KIND_LCF = 1, KIND_CCL = 2, KIND_FCF = 3 };
inline uint32_t callkind(int tag) {
  uint32_t x = uint32_t((tag & 0x3f) - 6);
  return (x >> 4) | (x << 28);
}

}  // namespace

int luaD_precall(lua_State *L, StkId func, int nresults) {
  for (;;) {
    lua_CFunction f;
    switch (callkind(rttype(func))) {
      case KIND_LUA: {
        ptrdiff_t funcr = savestack(L, func);
        Proto *p = clLvalue(func)->p;
        luaD_checkstack(L, p->maxstacksize);
        func = restorestack(L, funcr);
        int n = cast_int(L->top - func) - 1;  // arguments given
        for (; n < p->numparams; n++) setnilvalue(L->top++);
        StkId base = func + 1;
        if (p->is_vararg) {
          // The frame starts above all the arguments: room for it there.
          luaD_checkstack(L, p->maxstacksize);
          func = restorestack(L, funcr);
          base = adjust_varargs(L, p, n);
        }
        CallInfo *ci = next_ci(L);
        ci->nresults = short(nresults);
        ci->func = func;
        ci->u.l.base = base;
        ci->top = base + p->maxstacksize;
        lua_assert(ci->top <= L->stack_last);
        ci->u.l.savedpc = p->code;
        ci->callstatus = CIST_LUA;
        L->top = ci->top;
        luaC_checkGC(L);
        return 0;
      }
      case KIND_LCF:
        f = fvalue(func);
        goto Cfunc;
      case KIND_CCL:
        f = clCvalue(func)->f;
      Cfunc: {
        L->nargs = int32_t(L->top - func - 1);
        ptrdiff_t funcr = savestack(L, func);
        luaD_checkstack(L, LUA_MINSTACK);
        CallInfo *ci = next_ci(L);
        ci->nresults = short(nresults);
        ci->func = restorestack(L, funcr);
        ci->top = L->top + LUA_MINSTACK;
        lua_assert(ci->top <= L->stack_last);
        ci->callstatus = 0;
        luaC_checkGC(L);
        int n = (*f)(L);
        lua_assert(n >= 0 && n <= L->top - (ci->func + 1));
        luaD_poscall(L, L->top - n);
        return 1;
      }
      case KIND_FCF: {
        // No call record, no stack check, no collector step: the function
        // reads its nargs arguments below the top and returns one number.
        L->nargs = int32_t(L->top - func - 1);
        ptrdiff_t funcr = savestack(L, func);
        lua_Number r = fvalue(func)(L);
        func = restorestack(L, funcr);
        setnvalue(func, r);
        for (int i = 1; i < nresults; i++) setnilvalue(func + i);
        // All results wanted: exactly the one. A fixed count n: the top
        // after n values, so that a caller in C finds what it asked for
        // (the interpreter resets the top itself).
        L->top = func + (nresults < 0 ? 1 : nresults);
        return 1;
      }
      default:
        func = tryfuncTM(L, func);  // then call the handler
        break;
    }
  }
}

int luaD_poscall(lua_State *L, StkId firstResult) {
  CallInfo *ci = L->ci;
  StkId res = ci->func;
  int wanted = ci->nresults;
  L->ci = ci->previous;
  int i = wanted;
  for (; i != 0 && firstResult < L->top; i--) setobjs2s(L, res++, firstResult++);
  while (i-- > 0) setnilvalue(res++);
  L->top = res;
  return wanted - LUA_MULTRET;
}

void luaD_call(lua_State *L, StkId func, int nresults, int allowyield) {
  if (++L->nCcalls >= LUAI_MAXCCALLS) {
    if (L->nCcalls == LUAI_MAXCCALLS)
      luaG_runerror(L, "C stack overflow");
    else if (L->nCcalls >= (LUAI_MAXCCALLS + (LUAI_MAXCCALLS >> 3)))
      luaD_throw(L, LUA_ERRERR);  // an error while handling the overflow
  }
  if (!allowyield) L->nny++;
  if (!luaD_precall(L, func, nresults)) luaV_execute(L);
  if (!allowyield) L->nny--;
  L->nCcalls--;
}

// ---- protected calls ----

namespace {

void seterrorobj(lua_State *L, int errcode, StkId oldtop) {
  switch (errcode) {
    case LUA_ERRMEM: setsvalue2s(L, oldtop, G(L)->memerrmsg); break;
    case LUA_ERRERR: setsvalue2s(L, oldtop, luaS_newliteral(L, "error in error handling")); break;
    default: setobjs2s(L, oldtop, L->top - 1); break;
  }
  L->top = oldtop + 1;
}

}  // namespace

int luaD_pcall(lua_State *L, Pfunc func, void *u, ptrdiff_t old_top, ptrdiff_t ef) {
  CallInfo *old_ci = L->ci;
  lu_byte old_allowhooks = L->allowhook;
  unsigned short old_nny = L->nny;
  ptrdiff_t old_errfunc = L->errfunc;
  L->errfunc = ef;
  int status = luaD_rawrunprotected(L, func, u);
  if (status != LUA_OK) {
    StkId oldtop = restorestack(L, old_top);
    luaF_close(L, oldtop);
    seterrorobj(L, status, oldtop);
    L->ci = old_ci;
    L->allowhook = old_allowhooks;
    L->nny = old_nny;
    luaD_shrinkstack(L);
  }
  L->errfunc = old_errfunc;
  return status;
}

// ---- coroutines ----

namespace {

// Completes the C call interrupted by a yield: its protected call, its
// results, then its continuation.
void finishCcall(lua_State *L) {
  CallInfo *ci = L->ci;
  lua_assert(ci->u.c.k != nullptr && L->nny == 0);
  if (ci->callstatus & CIST_YPCALL) {
    ci->callstatus &= lu_byte(~CIST_YPCALL);
    L->errfunc = ci->u.c.old_errfunc;
  }
  if (ci->nresults == LUA_MULTRET && ci->top < L->top) ci->top = L->top;
  if (!(ci->callstatus & CIST_STAT)) ci->u.c.status = LUA_YIELD;
  lua_assert(ci->u.c.status != LUA_OK);
  ci->callstatus = lu_byte((ci->callstatus & ~(CIST_YPCALL | CIST_STAT)) | CIST_YIELDED);
  int n = (*ci->u.c.k)(L);
  lua_assert(n >= 0 && n <= L->top - (ci->func + 1));
  luaD_poscall(L, L->top - n);
}

// Runs the interrupted calls of a resumed thread down to its base.
void unroll(lua_State *L, void *) {
  for (;;) {
    if (L->ci == &L->base_ci) return;  // the coroutine has finished
    if (!isLua(L->ci)) {
      finishCcall(L);
    } else {
      luaV_finishOp(L);  // the instruction that called a metamethod
      luaV_execute(L);
    }
  }
}

// The innermost yieldable protected call, or null.
CallInfo *findpcall(lua_State *L) {
  for (CallInfo *ci = L->ci; ci != nullptr; ci = ci->previous)
    if (ci->callstatus & CIST_YPCALL) return ci;
  return nullptr;
}

// An error inside a coroutine that a yieldable protected call catches:
// finish that call as luaD_pcall would and mark it with the status.
int recover(lua_State *L, int status) {
  CallInfo *ci = findpcall(L);
  if (ci == nullptr) return 0;
  StkId oldtop = restorestack(L, ci->extra);
  luaF_close(L, oldtop);
  seterrorobj(L, status, oldtop);
  L->ci = ci;
  L->allowhook = ci->u.c.old_allowhook;
  L->nny = 0;
  luaD_shrinkstack(L);
  L->errfunc = ci->u.c.old_errfunc;
  ci->callstatus |= CIST_STAT;
  ci->u.c.status = lu_byte(status);
  return 1;
}

// An error of lua_resume itself: the message replaces the arguments.
[[noreturn]] void resume_error(lua_State *L, const char *msg, StkId firstArg) {
  L->top = firstArg;
  setsvalue2s(L, L->top, luaS_new(L, msg));
  incr_top(L);
  luaD_throw(L, -1);
}

void resume(lua_State *L, void *ud) {
  int nCcalls = L->nCcalls;
  StkId firstArg = static_cast<StkId>(ud);
  CallInfo *ci = L->ci;
  if (nCcalls >= LUAI_MAXCCALLS) resume_error(L, "C stack overflow", firstArg);
  if (L->status == LUA_OK) {  // starting the coroutine
    if (ci != &L->base_ci) resume_error(L, "cannot resume non-suspended coroutine", firstArg);
    if (!luaD_precall(L, firstArg - 1, LUA_MULTRET)) luaV_execute(L);
  } else if (L->status != LUA_YIELD) {
    resume_error(L, "cannot resume dead coroutine", firstArg);
  } else {  // resuming after a yield
    L->status = LUA_OK;
    ci->func = restorestack(L, ci->extra);
    if (isLua(ci)) {
      // Suspended by the budget check: the suspension passed no values and
      // the script takes none back, so the arguments go (the moved-back
      // instruction may read the top, as an open call's arguments end).
      L->top = firstArg;
      luaV_execute(L);  // takes the moved-back instruction again
    } else {
      if (ci->u.c.k != nullptr) {
        ci->u.c.status = LUA_YIELD;
        ci->callstatus |= CIST_YIELDED;
        int n = (*ci->u.c.k)(L);
        lua_assert(n >= 0 && n <= L->top - (ci->func + 1));
        firstArg = L->top - n;  // the continuation's results
      }
      luaD_poscall(L, firstArg);  // the results of the yielding C call
    }
    unroll(L, nullptr);
  }
  lua_assert(nCcalls == L->nCcalls);
}

}  // namespace

int lua_resume(lua_State *L, lua_State *from, int nargs) {
  unsigned short oldnny = L->nny;
  L->nCcalls = (from) ? from->nCcalls + 1 : 1;
  L->nny = 0;  // yields are allowed
  api_check(L, L->top - L->stack >= ((L->status == LUA_OK) ? nargs + 1 : nargs), "not enough elements");
  int status = luaD_rawrunprotected(L, resume, L->top - nargs);
  if (status == -1) {
    status = LUA_ERRRUN;
  } else {
    while (status != LUA_OK && status != LUA_YIELD) {
      if (recover(L, status)) {
        status = luaD_rawrunprotected(L, unroll, nullptr);
      } else {
        L->status = cast_byte(status);  // the thread is dead
        seterrorobj(L, status, L->top);
        L->ci->top = L->top;
        break;
      }
    }
    lua_assert(status == L->status);
  }
  L->nny = oldnny;
  L->nCcalls--;
  return status;
}

int lua_yieldk(lua_State *L, int nresults, int ctx, lua_CFunction k) {
  CallInfo *ci = L->ci;
  api_check(L, L->top - (ci->func + 1) >= nresults, "not enough elements");
  if (L->nny > 0) {
    if (L != G(L)->mainthread)
      luaG_runerror(L, "attempt to yield across a C-call boundary");
    else
      luaG_runerror(L, "attempt to yield from outside a coroutine");
  }
  L->status = LUA_YIELD;
  ci->extra = savestack(L, ci->func);
  if (isLua(ci)) {
    // The budget check: it finishes the suspension itself.
    lua_assert(k == nullptr);
    return 0;
  }
  if ((ci->u.c.k = k) != nullptr) ci->u.c.ctx = ctx;
  ci->func = L->top - nresults - 1;  // the yielded values are the results
  luaD_throw(L, LUA_YIELD);
}

// ---- loading ----

namespace {

struct SParser {
  ZIO *z;
  Mbuffer buff;
  Dyndata dyd;
  const char *mode;
  const char *name;
};

void checkmode(lua_State *L, const char *mode, const char *x) {
  if (mode && std::strchr(mode, x[0]) == nullptr) {
    luaO_pushfstring(L, "attempt to load a %s chunk (mode is '%s')", x, mode);
    luaD_throw(L, LUA_ERRSYNTAX);
  }
}

void f_parser(lua_State *L, void *ud) {
  SParser *p = static_cast<SParser *>(ud);
  int c = zgetc(p->z);
  Closure *cl;
  if (c == LUA_SIGNATURE[0]) {
    // Binary chunks only when the caller asks for them: a load without a
    // mode reads text.
    checkmode(L, p->mode ? p->mode : "t", "binary");
    cl = luaU_undump(L, p->z, &p->buff, p->name);
  } else {
    checkmode(L, p->mode, "text");
    cl = luaY_parser(L, p->z, &p->buff, &p->dyd, p->name, c);
  }
  lua_assert(cl->l.nupvalues == cl->l.p->sizeupvalues);
  for (int i = 0; i < cl->l.nupvalues; i++) {
    UpVal *up = luaF_newupval(L);
    cl->l.upvals[i] = up;
    luaC_objbarrier(L, cl, up);
  }
}

}  // namespace

int luaD_protectedparser(lua_State *L, ZIO *z, const char *name, const char *mode) {
  SParser p;
  L->nny++;  // no yield while compiling
  p.z = z;
  p.name = name;
  p.mode = mode;
  p.dyd.actvar.arr = nullptr;
  p.dyd.actvar.size = 0;
  p.dyd.gt.arr = nullptr;
  p.dyd.gt.size = 0;
  p.dyd.label.arr = nullptr;
  p.dyd.label.size = 0;
  luaZ_initbuffer(L, &p.buff);
  int status = luaD_pcall(L, f_parser, &p, savestack(L, L->top), L->errfunc);
  luaZ_freebuffer(L, &p.buff);
  luaM_freearray(L, p.dyd.actvar.arr, size_t(p.dyd.actvar.size));
  luaM_freearray(L, p.dyd.gt.arr, size_t(p.dyd.gt.size));
  luaM_freearray(L, p.dyd.label.arr, size_t(p.dyd.label.size));
  L->nny--;
  return status;
}
