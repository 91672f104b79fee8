// States and threads: creation and closing (module luaE_).
//
// A state is one main block, asked of the allocator as a thread (kind 8),
// that holds the main thread and the global state side by side; the main
// thread is fixed and in no collector list. Every other thread is an
// ordinary collectable object sharing that global state.
//
// Everything a new state needs beyond the main block (the main stack, the
// registry, the string table, the event names, the reserved words, the
// memory-error message) is built inside a protected run, so a failed
// allocation anywhere unwinds to one place that frees what was built.
#include "vs_state.h"

#include <ctime>

#include "vs_do.h"
#include "vs_func.h"
#include "vs_gc.h"
#include "vs_lex.h"
#include "vs_mem.h"
#include "vs_string.h"
#include "vs_table.h"

namespace {

struct MainBlock {
  lua_State thread;
  global_State global;
};

MainBlock *block_of(lua_State *main) { return reinterpret_cast<MainBlock *>(main); }

// The hash seed: the clock and a few addresses (the block, a local, code),
// run through the string hash.
unsigned int new_seed(MainBlock *block) {
  unsigned int clock = unsigned(std::time(nullptr));
  int local = 0;
  uintptr_t mix[4] = {uintptr_t(block), uintptr_t(&local), reinterpret_cast<uintptr_t>(&new_seed), uintptr_t(clock)};
  return luaS_hash(reinterpret_cast<const char *>(mix), sizeof mix, clock);
}

// The fields every thread starts with; no stack yet.
void blank_thread(lua_State *th, global_State *gs) {
  th->l_G = gs;
  th->status = LUA_OK;
  th->stack = th->top = th->stack_last = nullptr;
  th->stacksize = 0;
  th->ci = &th->base_ci;
  th->oldpc = nullptr;
  th->nny = 1;
  th->nCcalls = 0;
  th->hookmask = 0;
  th->allowhook = 1;
  th->basehookcount = th->hookcount = 0;
  th->hook = nullptr;
  th->openupval = nullptr;
  th->gclist = nullptr;
  th->errorJmp = nullptr;
  th->errfunc = 0;
  th->nargs = 0;
  th->yielded_to_escape_slice = 0;
}

// A first stack of BASIC_STACK_SIZE slots (EXTRA_STACK of them above the
// usable end) and the base call record: the function slot (nil) and
// LUA_MINSTACK slots of room. Allocated through owner, which may be
// another thread of the state.
void give_stack(lua_State *th, lua_State *owner) {
  th->stack = luaM_newvector<TValue>(owner, BASIC_STACK_SIZE);
  th->stacksize = BASIC_STACK_SIZE;
  for (StkId s = th->stack; s < th->stack + BASIC_STACK_SIZE; s++) setnilvalue(s);
  th->stack_last = th->stack + BASIC_STACK_SIZE - EXTRA_STACK;
  CallInfo *base = &th->base_ci;
  base->previous = base->next = nullptr;
  base->callstatus = 0;
  base->nresults = 0;
  base->extra = 0;
  base->func = th->stack;
  th->top = th->stack + 1;
  base->top = th->top + LUA_MINSTACK;
  th->ci = base;
}

void take_stack(lua_State *owner, lua_State *th) {
  if (th->stack == nullptr) return;  // never got one
  th->ci = &th->base_ci;
  luaE_freeCI(th);
  luaM_freearray(owner, th->stack, size_t(th->stacksize));
  th->stack = nullptr;
}

// The registry: entry 1.0 the main thread, entry 2.0 the table of globals.
void make_registry(lua_State *L) {
  global_State *gs = G(L);
  Table *reg = luaH_new(L);
  sethvalue(L, &gs->l_registry, reg);
  luaH_resize(L, reg, LUA_RIDX_LAST, 0);
  TValue entry;
  setthvalue(L, &entry, L);
  luaH_setint(L, reg, LUA_RIDX_MAINTHREAD, &entry);
  sethvalue(L, &entry, luaH_new(L));
  luaH_setint(L, reg, LUA_RIDX_GLOBALS, &entry);
}

// The protected part of a new state; the collector runs from its end on.
void f_luaopen(lua_State *L, void *) {
  global_State *gs = G(L);
  give_stack(L, L);
  make_registry(L);
  luaS_resize(L, MINSTRTABSIZE);
  luaT_init(L);
  luaX_init(L);
  gs->memerrmsg = luaS_newlstr(L, MEMERRMSG, sizeof MEMERRMSG - 1);
  luaS_fix(gs->memerrmsg);
  gs->gcrunning = 1;
}

void init_global(global_State *gs, lua_State *main, lua_Alloc f, void *ud) {
  gs->frealloc = f;
  gs->ud = ud;
  gs->mainthread = main;
  gs->totalbytes = sizeof(MainBlock);
  gs->GCdebt = 0;
  gs->GCmemtrav = gs->GCestimate = 0;
  gs->strt.hash = nullptr;
  gs->strt.nuse = 0;
  gs->strt.size = 0;
  setnilvalue(&gs->l_registry);
  gs->gcrunning = 0;  // not before the state is complete
  gs->gcstate = GCSpause;
  gs->gckind = KGC_NORMAL;
  gs->gcstress = 0;
  gs->gcstressnext = 0;
  gs->sweepstrgc = 0;
  gs->allgc = gs->finobj = gs->tobefnz = gs->fixedgc = nullptr;
  gs->sweepgc = gs->sweepfin = nullptr;
  gs->lanemarks = 0;
  gs->markwindow = nullptr;
  gs->gray = gs->grayagain = nullptr;
  gs->weak = gs->ephemeron = gs->allweak = nullptr;
  gs->uvhead.u.l.prev = gs->uvhead.u.l.next = &gs->uvhead;
  luaZ_initbuffer(main, &gs->buff);
  gs->gcpause = LUAI_GCPAUSE;
  gs->gcmajorinc = LUAI_GCMAJOR;
  gs->gcstepmul = LUAI_GCMUL;
  gs->panic = nullptr;
  gs->version = nullptr;
  gs->memerrmsg = nullptr;
  for (TString *&name : gs->tmname) name = nullptr;
  for (Table *&mt : gs->mt) mt = nullptr;
}

// Frees everything of a state, complete or half-built, the main block last.
void close_state(lua_State *main) {
  global_State *gs = G(main);
  luaF_close(main, main->stack);  // the main thread's open upvalues first
  luaC_freeallobjects(main);
  if (gs->strt.hash != nullptr) luaM_freearray(main, gs->strt.hash, size_t(gs->strt.size));
  luaZ_freebuffer(main, &gs->buff);
  take_stack(main, main);
  lua_assert(gettotalbytes(gs) == sizeof(MainBlock));
  gs->frealloc(gs->ud, block_of(main), sizeof(MainBlock), 0);
}

}  // namespace

// Moves the threshold: the total (counted bytes plus debt) stays the same.
void luaE_setdebt(global_State *gs, l_mem debt) {
  gs->totalbytes = lu_mem(l_mem(gs->totalbytes) + gs->GCdebt - debt);
  gs->GCdebt = debt;
}

CallInfo *luaE_extendCI(lua_State *L) {
  CallInfo *fresh = luaM_new<CallInfo>(L);
  fresh->previous = L->ci;
  fresh->next = nullptr;
  L->ci->next = fresh;
  return fresh;
}

// Frees the call records above the current one.
void luaE_freeCI(lua_State *L) {
  CallInfo *spare = L->ci->next;
  L->ci->next = nullptr;
  while (spare != nullptr) {
    CallInfo *after = spare->next;
    luaM_free(L, spare);
    spare = after;
  }
}

void luaE_freethread(lua_State *L, lua_State *dying) {
  luaF_close(dying, dying->stack);
  take_stack(L, dying);
  luaM_free(L, dying);
}

lua_State *lua_newthread(lua_State *L) {
  luaC_checkGC(L);
  lua_State *th = gco2th(luaC_newobj(L, LUA_TTHREAD, sizeof(lua_State), nullptr, 0));
  setthvalue(L, L->top, th);
  L->top++;
  blank_thread(th, G(L));
  th->hookmask = L->hookmask;
  th->basehookcount = L->basehookcount;
  th->hook = L->hook;
  th->hookcount = th->basehookcount;
  give_stack(th, L);
  return th;
}

lua_State *lua_newstate(lua_Alloc f, void *ud) {
  void *raw = f(ud, nullptr, LUA_TTHREAD, sizeof(MainBlock));
  if (raw == nullptr) return nullptr;
  MainBlock *block = static_cast<MainBlock *>(raw);
  lua_State *L = &block->thread;
  global_State *gs = &block->global;
  gs->currentwhite = bitmask(WHITE0BIT);
  L->next = nullptr;
  L->tt = lu_byte(LUA_TTHREAD);
  L->marked = lu_byte(luaC_white(gs) | bitmask(FIXEDBIT));
  blank_thread(L, gs);
  init_global(gs, L, f, ud);
  gs->seed = new_seed(block);
  int opened = luaD_rawrunprotected(L, f_luaopen, nullptr);
  if (opened != LUA_OK) {
    close_state(L);
    return nullptr;
  }
  gs->version = lua_version(nullptr);
#ifdef VORN5_GC_STRESS_ENV
  luaC_stressfromenv(L);
#endif
  return L;
}

void lua_close(lua_State *L) { close_state(G(L)->mainthread); }
