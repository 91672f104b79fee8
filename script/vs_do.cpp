// Throws and protected runs, the stack, calls of every kind of function,
// protected calls and the loader's entry. Coroutines are in vs_coro.cpp.
//
// A protected run links an error-jump record, which lives in its own C
// frame, at L->errorJmp; a throw stores its status there and longjmps back.
// So a throw abandons every C frame above the innermost protected run,
// which is why no C++ object with a destructor may live in one.
//
// Depth counts: L->nCcalls counts the C calls in progress on this thread
// (luaD_call, handler calls, resumes), L->nny the ones during which the
// thread may not yield. Script-to-script calls nest inside one activation
// of the interpreter and count nothing.
#include <csetjmp>
#include <cstdlib>

#include "vs_debug.h"
#include "vs_do.h"
#include "vs_func.h"
#include "vs_gc.h"
#include "vs_mem.h"
#include "vs_parser.h"
#include "vs_string.h"
#include "vs_undump.h"
#include "vs_vm.h"

// ---- throws and protected runs ----

// The jump itself: the compiler's own non-local goto, which saves and
// restores only the frame, stack and resume address (the function that
// takes the jump is compiled to reload everything else) and so costs a few
// instructions where the C library's jumps also walk cleanup records. An
// address-sanitizing build must see every jump to forget the frames left
// behind: there the C library's _setjmp/_longjmp are used.
#if defined(__SANITIZE_ADDRESS__)
#define VS_LIBC_JUMPS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VS_LIBC_JUMPS 1
#endif
#endif

#ifdef VS_LIBC_JUMPS
using JumpTarget = std::jmp_buf;
#define VS_SET_TARGET(t) _setjmp(t)
#define VS_JUMP_TO(t) _longjmp(t, 1)
#else
using JumpTarget = void *[5];
#define VS_SET_TARGET(t) __builtin_setjmp(t)
#define VS_JUMP_TO(t) __builtin_longjmp(t, 1)
#endif

struct lua_longjmp {
  lua_longjmp *outer;  // the protected run this one is nested in
  JumpTarget where;
  volatile int code;   // the status thrown to it (LUA_OK while none)
};

void luaD_throw(lua_State *L, int errcode) {
  if (lua_longjmp *run = L->errorJmp) {
    run->code = errcode;
    VS_JUMP_TO(run->where);
  }
  // Nothing protects this thread: it dies with the status, and the error
  // goes on to the main thread when that one runs protected.
  L->status = lu_byte(errcode);
  lua_State *main = G(L)->mainthread;
  if (main != L && main->errorJmp != nullptr) {
    setobjs2s(L, main->top, L->top - 1);
    main->top++;
    luaD_throw(main, errcode);
  }
  if (G(L)->panic != nullptr) G(L)->panic(L);
  std::abort();
}

int luaD_rawrunprotected(lua_State *L, Pfunc body, void *arg) {
  const unsigned short depth = L->nCcalls;
  lua_longjmp run;
  run.code = LUA_OK;
  run.outer = L->errorJmp;
  L->errorJmp = &run;
  if (VS_SET_TARGET(run.where) == 0) body(L, arg);
  L->errorJmp = run.outer;
  L->nCcalls = depth;
  return run.code;
}

void vs_put_error(lua_State *L, int status, StkId at) {
  switch (status) {
    case LUA_ERRMEM: setsvalue2s(L, at, G(L)->memerrmsg); break;
    case LUA_ERRERR: setsvalue2s(L, at, luaS_newliteral(L, "error in error handling")); break;
    default: setobjs2s(L, at, L->top - 1); break;  // the thrown value
  }
  L->top = at + 1;
}

int luaD_pcall(lua_State *L, Pfunc body, void *arg, ptrdiff_t oldtop, ptrdiff_t ef) {
  // What an error must not leave changed.
  CallInfo *const rec = L->ci;
  const lu_byte hooks = L->allowhook;
  const unsigned short fence = L->nny;
  const ptrdiff_t handler = L->errfunc;
  L->errfunc = ef;
  const int outcome = luaD_rawrunprotected(L, body, arg);
  if (outcome != LUA_OK) {
    StkId mark = restorestack(L, oldtop);
    luaF_close(L, mark);  // the aborted calls' upvalues keep their last values
    vs_put_error(L, outcome, mark);
    L->ci = rec;
    L->allowhook = hooks;
    L->nny = fence;
    luaD_shrinkstack(L);  // the stack may have grown for nothing
  }
  L->errfunc = handler;
  return outcome;
}

// ---- the stack ----

namespace {

// Moves a pointer into the stack by `shift` bytes (the stack block moved).
inline void shift_slot(StkId &p, intptr_t shift) { p = reinterpret_cast<StkId>(intptr_t(p) + shift); }

// The slots any call record or the top reaches: a smaller stack must keep them.
int slots_in_use(lua_State *L) {
  StkId high = L->top;
  for (CallInfo *rec = L->ci; rec != nullptr; rec = rec->previous)
    if (rec->top > high) high = rec->top;
  return int(high - L->stack) + 1;
}

}  // namespace

void luaD_reallocstack(lua_State *L, int slots) {
  const intptr_t before = intptr_t(L->stack);
  const int had = L->stacksize;
  luaM_reallocvector(L, L->stack, size_t(had), size_t(slots));
  for (int n = had; n < slots; n++) setnilvalue(L->stack + n);
  L->stacksize = slots;
  L->stack_last = L->stack + (slots - EXTRA_STACK);
  const intptr_t shift = intptr_t(L->stack) - before;
  if (shift == 0) return;
  shift_slot(L->top, shift);
  for (GCObject *o = L->openupval; o != nullptr; o = gch(o)->next) shift_slot(gco2uv(o)->v, shift);
  for (CallInfo *rec = L->ci; rec != nullptr; rec = rec->previous) {
    shift_slot(rec->func, shift);
    shift_slot(rec->top, shift);
    if (isLua(rec)) shift_slot(rec->u.l.base, shift);
  }
}

void luaD_growstack(lua_State *L, int more) {
  if (L->stacksize > LUAI_MAXSTACK) luaD_throw(L, LUA_ERRERR);  // already overflowing
  const int needed = int(L->top - L->stack) + more + EXTRA_STACK;
  int size = L->stacksize < LUAI_MAXSTACK / 2 ? 2 * L->stacksize : LUAI_MAXSTACK;
  if (size < needed) size = needed;
  if (size <= LUAI_MAXSTACK) {
    luaD_reallocstack(L, size);
    return;
  }
  // Past the limit: a little more room, enough to raise the error in.
  luaD_reallocstack(L, int(ERRORSTACKSIZE));
  luaG_runerror(L, "%s", "stack overflow");
}

void luaD_shrinkstack(lua_State *thread) {
  const int used = slots_in_use(thread);
  if (used > LUAI_MAXSTACK) return;  // an overflow is being handled: keep the room
  int size = used + used / 8 + 2 * EXTRA_STACK;
  if (size > LUAI_MAXSTACK) size = LUAI_MAXSTACK;
  if (size < thread->stacksize) luaD_reallocstack(thread, size);
}

// ---- calls ----

namespace {

// How luaD_precall tells the kinds apart: the tag with its collectable bit
// dropped, less the function kind (6), rotated right by 4, is the variant
// number for the four kinds of function and something larger for every
// other value.
enum CallKind : uint32_t { kScript = 0, kLightC = 1, kClosureC = 2, kFastC = 3 };
inline uint32_t call_kind(int tag) {
  uint32_t v = uint32_t(tag & 0x3f) - uint32_t(LUA_TFUNCTION);
  return (v >> 4) | (v << 28);
}

}  // namespace

StkId vs_insert_call_handler(lua_State *L, StkId func) {
  const TValue *h = luaT_gettmbyobj(L, func, TM_CALL);
  if (!ttisfunction(h)) luaG_typeerror(L, func, "call");
  func = vs_reserve(L, 1, func);  // h lives in a metatable, not on the stack
  for (StkId s = L->top; s > func; s--) setobjs2s(L, s, s - 1);
  L->top++;
  setobj2s(L, func, h);
  return func;
}

int luaD_precall(lua_State *L, StkId func, int want) {
  for (;;) {
    switch (call_kind(rttype(func))) {
      case kScript: vs_open_frame(L, func, want, CIST_LUA); return 0;
      case kLightC: vs_call_c(L, func, want, fvalue(func)); return 1;
      case kClosureC: vs_call_c(L, func, want, clCvalue(func)->f); return 1;
      case kFastC: vs_call_fast(L, func, want); return 1;
      default: func = vs_insert_call_handler(L, func); break;
    }
  }
}

int luaD_poscall(lua_State *L, StkId results) { return vs_close_frame(L, results) != LUA_MULTRET; }

void luaD_call(lua_State *L, StkId func, int want, int allowyield) {
  const unsigned short depth = ++L->nCcalls;
  if (depth >= LUAI_MAXCCALLS) {
    if (depth == LUAI_MAXCCALLS) luaG_runerror(L, "%s", "C stack overflow");
    // Still deeper while the overflow is reported: give up on it.
    if (depth >= LUAI_MAXCCALLS + LUAI_MAXCCALLS / 8) luaD_throw(L, LUA_ERRERR);
  }
  const unsigned short fence = allowyield ? 0 : 1;  // 1: no yield until it returns
  L->nny = static_cast<unsigned short>(L->nny + fence);
  if (luaD_precall(L, func, want) == 0) luaV_execute(L);
  L->nny = static_cast<unsigned short>(L->nny - fence);
  L->nCcalls--;
}

void luaD_hook(lua_State *L, int event, int atline) {
  if (L->hook == nullptr || L->allowhook == 0) return;
  CallInfo *rec = L->ci;
  const ptrdiff_t was_top = savestack(L, L->top), was_limit = savestack(L, rec->top);
  vs_reserve(L, LUA_MINSTACK, L->top);
  StkId room = L->top + int(LUA_MINSTACK);
  if (rec->top < room) rec->top = room;
  lua_Debug info;
  info.event = event;
  info.currentline = atline;
  info.i_ci = rec;
  L->allowhook = 0;  // no hook runs inside a hook
  rec->callstatus |= CIST_HOOKED;
  L->hook(L, &info);
  rec->callstatus &= lu_byte(~CIST_HOOKED);
  L->allowhook = 1;
  rec->top = restorestack(L, was_limit);
  L->top = restorestack(L, was_top);
}

// ---- loading ----

namespace {

struct LoadJob {  // what f_parser needs; its caller frees the buffers
  ZIO *z;
  const char *name;
  const char *mode;  // null: text only
  Mbuffer buff;
  Dyndata dyd;
};

// Raises the syntax error when the mode does not allow a chunk of this kind
// ("binary" or "text").
void require_mode(lua_State *L, const char *mode, char letter, const char *kind) {
  if (mode == nullptr) mode = "t";
  for (const char *m = mode; *m != '\0'; m++)
    if (*m == letter) return;
  luaO_pushfstring(L, "attempt to load a %s chunk (mode is '%s')", kind, mode);
  luaD_throw(L, LUA_ERRSYNTAX);
}

void f_parser(lua_State *L, void *job) {
  LoadJob *lj = static_cast<LoadJob *>(job);
  const int first = zgetc(lj->z);
  Closure *made;
  if (first == LUA_SIGNATURE[0]) {
    require_mode(L, lj->mode, 'b', "binary");
    made = luaU_undump(L, lj->z, &lj->buff, lj->name);
  } else {
    require_mode(L, lj->mode, 't', "text");
    made = luaY_parser(L, lj->z, &lj->buff, &lj->dyd, lj->name, first);
  }
  // Every upvalue of the new function starts closed (and nil).
  for (int n = 0; n < made->l.nupvalues; n++) {
    UpVal *fresh = luaF_newupval(L);
    made->l.upvals[n] = fresh;
    luaC_objbarrier(L, made, fresh);
  }
}

}  // namespace

int luaD_protectedparser(lua_State *L, ZIO *z, const char *name, const char *mode) {
  LoadJob lj;
  lj.z = z;
  lj.name = name;
  lj.mode = mode;
  lj.dyd = Dyndata{};
  luaZ_initbuffer(L, &lj.buff);
  L->nny++;  // no yield while the compiler runs
  const int outcome = luaD_pcall(L, f_parser, &lj, savestack(L, L->top), L->errfunc);
  luaZ_freebuffer(L, &lj.buff);
  luaM_freearray(L, lj.dyd.actvar.arr, size_t(lj.dyd.actvar.size));
  luaM_freearray(L, lj.dyd.gt.arr, size_t(lj.dyd.gt.size));
  luaM_freearray(L, lj.dyd.label.arr, size_t(lj.dyd.label.size));
  L->nny--;
  return outcome;
}
