// Calls, protected runs, throws and the stack (module luaD_).
//
// Errors and yields leave C frames with longjmp (vs_do.cpp): no object with
// a destructor may live in a C++ frame that a throw can cross.
//
// The stack of a thread is one array of stacksize slots; the last
// EXTRA_STACK of them lie past stack_last and take the few pushes made
// without a check (a handler and its operands). L->top, every active call
// record's func, top and base, and every open upvalue point into it; a
// reallocation corrects them all, but a pointer held anywhere else goes
// stale. C code keeps stack positions across anything that may grow or
// shrink the stack (a call, a collector step, a growth) as offsets:
// savestack / restorestack.
#pragma once
#include "vs_gc.h"
#include "vs_state.h"

// A body for a protected run.
using Pfunc = void (*)(lua_State *L, void *arg);

// Unwinds to the innermost protected run with the status (LUA_YIELD, ...).
[[noreturn]] void luaD_throw(lua_State *L, int errcode);
// Runs f(L, ud); returns 0, or the status of a throw out of it. The
// C-call depth is what it was before, whatever happened.
int luaD_rawrunprotected(lua_State *L, Pfunc body, void *arg);
// Runs f protected; on an error closes the upvalues down to oldtop, puts
// the error object there and restores the call state. ef: stack offset of
// the error handler (0 for none).
int luaD_pcall(lua_State *L, Pfunc body, void *arg, ptrdiff_t oldtop, ptrdiff_t ef);
// Puts the error object of status at slot `at` and sets the top just above
// it: the fixed memory message, "error in error handling", or the value
// on top of the stack.
void vs_put_error(lua_State *L, int status, StkId at);

// Calls. luaD_precall prepares the call of the value at func with the
// arguments above it: 0 for a script closure (the caller runs
// luaV_execute), 1 when a C function, C closure or fast C function has run
// and its results are in place. luaD_poscall moves the results of the
// current call (from firstResult to the top) to its function slot, pads
// them with nil to the wanted count and pops the call record; 0 when all
// results were wanted.
int luaD_precall(lua_State *L, StkId func, int want);
int luaD_poscall(lua_State *L, StkId results);
// A complete call from C, counting the C-call depth; with allowyield 0 the
// thread cannot yield until it returns.
void luaD_call(lua_State *L, StkId func, int want, int allowyield);
// Calls the installed hook (if any, and while hooks are allowed) with 20
// free slots and hooks off during the call. The interpreter never calls it.
void luaD_hook(lua_State *L, int event, int atline);

// Loads the chunk read from z: source text, or a binary chunk when mode
// has "b" (mode: which of "b" and "t" are allowed; null reads text only);
// the new closure on top of the stack on success.
int luaD_protectedparser(lua_State *L, ZIO *z, const char *name, const char *mode);

// The stack becomes `slots` long; grows it for `more` slots above the top
// (doubling, at most LUAI_MAXSTACK; "stack overflow" past that); shrinks
// it towards what the top and the call records use.
void luaD_reallocstack(lua_State *L, int slots);
void luaD_growstack(lua_State *L, int more);
void luaD_shrinkstack(lua_State *thread);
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

// ---- the call protocol, shared with the interpreter's own calls ----

// Makes room for n more slots and gives p back at its (possibly new) place.
inline StkId vs_reserve(lua_State *L, int n, StkId p) {
  if (L->stack_last - L->top > n) return p;
  ptrdiff_t at = savestack(L, p);
  luaD_growstack(L, n);
  return restorestack(L, at);
}

// Opens the frame of the script closure at func, whose arguments run from
// func + 1 to L->top, and makes it the current call (status `status`,
// which includes CIST_LUA). Missing parameters become nil; a vararg
// function's fixed parameters move above its extra arguments, which stay
// where the caller put them. The stack top becomes the frame's end, and a
// collector step runs when the collector is in debt: stack pointers the
// caller holds are stale afterwards; the new record has them right.
inline CallInfo *vs_open_frame(lua_State *L, StkId func, int want, int status) {
  const Proto *fp = clLvalue(func)->p;
  const int given = int(L->top - func) - 1;
  const int fixed = fp->numparams;
  int missing = given < fixed ? fixed - given : 0;
  func = vs_reserve(L, fp->maxstacksize + (fp->is_vararg ? missing : 0), func);
  for (; missing > 0; missing--) setnilvalue(L->top++);
  StkId frame = func + 1;
  if (fp->is_vararg) {
    // The frame starts above the extra arguments. The moved parameters stay
    // below the top: the record taken next may allocate, and a collection
    // clears the stack above the top.
    frame = L->top;
    for (int n = 1; n <= fixed; n++) {
      setobjs2s(L, L->top++, func + n);
      setnilvalue(func + n);
    }
  }
  CallInfo *rec = next_ci(L);
  rec->func = func;
  rec->nresults = short(want);
  rec->callstatus = lu_byte(status);
  rec->u.l.base = frame;
  rec->u.l.savedpc = &fp->code[0];
  L->top = rec->top = frame + fp->maxstacksize;
  luaC_checkGC(L);
  return rec;
}

// The results from `first` to the top go to the current call's function
// slot, nil-padded to the wanted count; the record is popped. Returns the
// wanted count (LUA_MULTRET when all were wanted).
inline int vs_close_frame(lua_State *L, StkId first) {
  CallInfo *done = L->ci;
  StkId to = done->func;
  const int wanted = done->nresults;
  if (wanted == 1) {  // the common cases, on their own
    if (first < L->top)
      *to = *first;
    else
      setnilvalue(to);
    L->top = to + 1;
    L->ci = done->previous;
    return 1;
  }
  if (wanted == 0) {
    L->top = to;
    L->ci = done->previous;
    return 0;
  }
  const int have = int(L->top - first);
  const int moved = (wanted != LUA_MULTRET && wanted < have) ? wanted : have;
  for (int n = 0; n < moved; n++) setobjs2s(L, to + n, first + n);
  for (int n = moved; n < wanted; n++) setnilvalue(to + n);
  L->top = to + (wanted == LUA_MULTRET ? have : wanted);
  L->ci = done->previous;
  return wanted;
}

// Runs a light C function or the function f of a C closure at func, with
// its own call record and 20 free slots, then moves its results into
// place (many of them are charged as bulk work).
[[gnu::always_inline]] inline void vs_call_c(lua_State *L, StkId func, int want, lua_CFunction f) {
  L->nargs = int32_t(L->top - func - 1);
  func = vs_reserve(L, LUA_MINSTACK, func);
  CallInfo *rec = next_ci(L);
  rec->func = func;
  rec->nresults = short(want);
  rec->callstatus = 0;
  rec->top = L->top + int(LUA_MINSTACK);
  luaC_checkGC(L);
  const int results = f(L);
  // A yield that returned (vs_coro.cpp) leaves the record for the resume.
  if (__builtin_expect(L->status == LUA_YIELD, 0)) return;
  if (__builtin_expect(results > int(2 * kFreeBulkUnits), 0)) vs_charge_bulk(size_t(results));
  vs_close_frame(L, L->top - results);
}

// Runs a fast C function: no record, no room ensured, no collector step.
// Its one result (a raw number) replaces the function slot; the slots of
// further wanted results get the nil tag. The top ends after the wanted
// count (after the one result when all are wanted), so a C caller gets
// exactly what it asked for; the interpreter resets the top anyway.
inline void vs_call_fast(lua_State *L, StkId func, int want) {
  const ptrdiff_t at = savestack(L, func);
  L->nargs = int32_t(L->top - func - 1);
  const lua_Number r = fvalue(func)(L);
  func = restorestack(L, at);
  setnvalue(func, r);
  for (int n = 1; n < want; n++) func[n].tt_ = LUA_TNIL;
  L->top = func + (want == LUA_MULTRET ? 1 : want);
}

// The value at func is no function: its "__call" handler takes its place
// (the value becomes the first argument), or the "call" type error is
// raised. Returns where the handler now is.
StkId vs_insert_call_handler(lua_State *L, StkId func);
