// Coroutines: resume, yield, and the completion of the calls a yield
// interrupted.
//
// A thread suspends in one of two ways:
//  - a C function yields (lua_yieldk): its call record keeps the
//    continuation, its function slot is moved to just below the yielded
//    values (so the resumer sees exactly them as the thread's stack), and
//    the yield status is thrown out to lua_resume;
//  - the interpreter's budget check suspends a script call (vs_exec.cpp):
//    the record is marked CIST_BUDGET, its counter moved back to the
//    instruction that was about to run, and no values are yielded.
// Either way the real function slot waits in ci->extra (as an offset) for
// the next resume. That resume finishes the suspended record, and then
// every record between it and the thread's base one, from the top down
// (unroll): a script call completes the instruction that was waiting on a
// handler (luaV_finishOp) and runs on; a C call that made its call with a
// continuation gets the continuation called in place of its own rest.
//
// A C function's yield normally needs no throw: when nothing but
// interpreter activations lies between it and the resume (the thread's
// C-call depth is the one the resume set up), lua_yieldk returns, the C
// function returns that at once, and each level returns in turn while
// the thread's status says it is suspended: the call machinery after a C
// function, the interpreter after a call, the resume's body and unroll.
// Deeper yields (inside a handler, an iterator, a lua_callk) still throw.
//
// An error inside a resumed thread unwinds to the innermost protected call
// that was made with a continuation (CIST_YPCALL); that call's record is
// made current again and its continuation later sees the error status.
// Without one the thread dies and keeps its records, so a traceback can
// still read where it failed.
#include "vs_debug.h"
#include "vs_do.h"
#include "vs_func.h"
#include "vs_opcodes.h"
#include "vs_vm.h"

namespace {

// The status resume_error throws: lua_resume itself refuses, and the
// thread stays as it was (the caller sees LUA_ERRRUN).
constexpr int kRefused = -1;

// The thread of the innermost lua_resume running, and its depth there:
// where a yield may return instead of throwing.
lua_State *resumed_thread = nullptr;
unsigned short resumed_depth = 0;

inline bool suspended(lua_State *L) { return L->status == LUA_YIELD; }

[[noreturn]] void resume_error(lua_State *L, const char *msg, StkId firstarg) {
  L->top = firstarg;  // the arguments go; the message is the one value left
  TString *text = luaS_new(L, msg);
  setsvalue2s(L, firstarg, text);
  incr_top(L);
  luaD_throw(L, kRefused);
}

// The continuation of the C call `rec` runs in place of the rest of the C
// function, seeing `status` through lua_getctx; what it returns ends the
// call.
void run_continuation(lua_State *L, CallInfo *rec, int status) {
  rec->u.c.status = lu_byte(status);
  rec->callstatus |= CIST_YIELDED;
  const int results = rec->u.c.k(L);
  if (!suspended(L)) luaD_poscall(L, L->top - results);
}

// A C record below the one that suspended: the call it made through
// lua_callk or lua_pcallk has returned (or failed, when CIST_STAT says so).
void inner_call_returned(lua_State *L, CallInfo *rec) {
  lua_assert(rec->u.c.k != nullptr && L->nny == 0);
  if (rec->callstatus & CIST_YPCALL) {  // the protected call is over
    rec->callstatus &= lu_byte(~CIST_YPCALL);
    L->errfunc = rec->u.c.old_errfunc;
  }
  if (L->top > rec->top) rec->top = L->top;  // room for what the call left
  run_continuation(L, rec, (rec->callstatus & CIST_STAT) ? int(rec->u.c.status) : int(LUA_YIELD));
}

// Finishes every interrupted call above the base record.
void unroll(lua_State *L, void *) {
  for (CallInfo *rec = L->ci; rec != &L->base_ci && !suspended(L); rec = L->ci) {
    if (!isLua(rec)) {
      inner_call_returned(L, rec);
      continue;
    }
    luaV_finishOp(L);
    luaV_execute(L);
  }
}

// The common resume of a coroutine whose C function yielded by returning,
// with no continuation, from a plain CALL of a script function: the values
// given are the call's results, the script call goes on, and the rest is
// unrolled as usual.
[[gnu::always_inline]] inline void resume_plain_yield(lua_State *L, StkId args) {
  luaD_poscall(L, args);
  CallInfo *caller = L->ci;
  if (caller != &L->base_ci && isLua(caller)) {
    const Instruction call = caller->u.l.savedpc[-1];
    if (GET_OPCODE(call) == OP_CALL) {  // what luaV_finishOp would do for it
      if (GETARG_C(call) != 0) L->top = caller->top;
      luaV_execute(L);
    }
  }
  unroll(L, nullptr);
}

// After an error in a resumed thread: makes the innermost protected call
// with a continuation current again, with the error object at the top it
// had. False when there is no such call.
bool reopen_protected_call(lua_State *L, int status) {
  CallInfo *rec = L->ci;
  while (rec != nullptr && (rec->callstatus & CIST_YPCALL) == 0) rec = rec->previous;
  if (rec == nullptr) return false;
  StkId mark = restorestack(L, rec->extra);
  luaF_close(L, mark);
  vs_put_error(L, status, mark);
  L->ci = rec;
  L->errfunc = rec->u.c.old_errfunc;
  L->allowhook = rec->u.c.old_allowhook;
  L->nny = 0;  // the continuation runs in a resumed thread
  luaD_shrinkstack(L);
  rec->u.c.status = lu_byte(status);
  rec->callstatus |= CIST_STAT;
  return true;
}

// The body of a resume, run protected: starts the thread's function, or
// ends the suspension of its current record and unrolls the rest.
void resume(lua_State *L, void *firstarg) {
  StkId args = static_cast<StkId>(firstarg);
  if (L->nCcalls >= LUAI_MAXCCALLS) resume_error(L, "C stack overflow", args);
  CallInfo *rec = L->ci;
  switch (L->status) {
    case LUA_OK:  // not started (the function lies below its arguments), or running
      if (rec != &L->base_ci) resume_error(L, "cannot resume non-suspended coroutine", args);
      if (luaD_precall(L, args - 1, LUA_MULTRET) == 0) luaV_execute(L);
      return;  // finished, or suspended
    case LUA_YIELD: break;
    default: resume_error(L, "cannot resume dead coroutine", args);
  }
  L->status = LUA_OK;
  rec->func = restorestack(L, rec->extra);
  if (isLua(rec)) {
    // Suspended by the budget check: the values given are dropped (the
    // instruction taken again may read the top as it was), and the call
    // goes on where it stopped.
    L->top = args;
    luaV_execute(L);
    if (suspended(L)) return;
    unroll(L, nullptr);
  } else if (rec->u.c.k != nullptr) {
    run_continuation(L, rec, LUA_YIELD);
    unroll(L, nullptr);
  } else {
    resume_plain_yield(L, args);  // the values given are the C function's results
  }
}

// The thread dies of the error: its status says why, the error object is
// on top, and its records stay (ci->top covering the object) for a
// traceback.
void die(lua_State *L, int status) {
  L->status = lu_byte(status);
  if (status == LUA_ERRMEM || status == LUA_ERRERR) vs_put_error(L, status, L->top);
  L->ci->top = L->top;
}

// A protected part of a resume; a yield that returned shows as LUA_YIELD.
inline int run_part(lua_State *L, Pfunc body, void *arg) {
  const int outcome = luaD_rawrunprotected(L, body, arg);
  return (outcome == LUA_OK && suspended(L)) ? int(LUA_YIELD) : outcome;
}

// After a resume failed with `outcome`: refusals leave the thread as it
// was; an error goes on in a protected call that can take it, if any, and
// otherwise kills the thread.
[[gnu::noinline]] int after_failed_part(lua_State *L, int outcome) {
  if (outcome == kRefused) return LUA_ERRRUN;
  while (outcome > LUA_YIELD && reopen_protected_call(L, outcome)) outcome = run_part(L, unroll, nullptr);
  if (outcome > LUA_YIELD) die(L, outcome);
  return outcome;
}

}  // namespace

int lua_resume(lua_State *L, lua_State *from, int narg) {
  const unsigned short outer_nny = L->nny;
  lua_State *const outer_thread = resumed_thread;
  const unsigned short outer_depth = resumed_depth;
  L->nCcalls = from != nullptr ? from->nCcalls + 1 : 1;
  L->nny = 0;  // a resumed thread may yield
  resumed_thread = L;
  resumed_depth = L->nCcalls;
  int outcome = run_part(L, resume, L->top - narg);
  if (outcome != LUA_OK && outcome != LUA_YIELD) outcome = after_failed_part(L, outcome);
  resumed_thread = outer_thread;
  resumed_depth = outer_depth;
  L->nny = outer_nny;
  L->nCcalls--;
  return outcome;
}

int lua_yieldk(lua_State *L, int count, int ctx, lua_CFunction cont) {
  CallInfo *rec = L->ci;
  if (L->nny > 0) {
    luaG_runerror(L, "%s", L == G(L)->mainthread ? "attempt to yield from outside a coroutine"
                                                 : "attempt to yield across a C-call boundary");
  }
  L->status = LUA_YIELD;
  rec->extra = savestack(L, rec->func);
  if (isLua(rec)) return 0;  // the budget check finishes its own suspension
  rec->u.c.k = cont;
  rec->u.c.ctx = ctx;  // read only when there is a continuation
  rec->func = L->top - (count + 1);  // the resumer sees the yielded values as the stack
  if (L->nCcalls == resumed_depth && L == resumed_thread) return -1;  // the C function returns this
  luaD_throw(L, LUA_YIELD);
}
