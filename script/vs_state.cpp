// Creating and closing states and threads.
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

// The main block: the main thread and the global state.
struct LX {
  lua_State l;
};
struct LG {
  LX l;
  global_State g;
};

LX *fromstate(lua_State *L) { return reinterpret_cast<LX *>(L); }

// A seed that differs between runs and states: the time and a few
// addresses, mixed by the string hash.
unsigned int makeseed(lua_State *L) {
  char buff[4 * sizeof(size_t)];
  unsigned int h = unsigned(std::time(nullptr));
  size_t p = 0;
  const void *addr[] = {&h, &luaO_nilobject_, reinterpret_cast<const void *>(&lua_newstate), L};
  for (const void *a : addr) {
    uintptr_t v = reinterpret_cast<uintptr_t>(a);
    std::memcpy(buff + p, &v, sizeof v);
    p += sizeof v;
  }
  return luaS_hash(buff, p, h);
}

void stack_init(lua_State *L1, lua_State *L) {
  // The stack is asked of L, which may be another thread of the state.
  L1->stack = luaM_newvector<TValue>(L, BASIC_STACK_SIZE);
  L1->stacksize = BASIC_STACK_SIZE;
  for (int i = 0; i < BASIC_STACK_SIZE; i++) setnilvalue(L1->stack + i);
  L1->top = L1->stack;
  L1->stack_last = L1->stack + L1->stacksize - EXTRA_STACK;
  CallInfo *ci = &L1->base_ci;
  ci->next = ci->previous = nullptr;
  ci->callstatus = 0;
  ci->func = L1->top;
  setnilvalue(L1->top++);  // the function slot of the base call
  ci->top = L1->top + LUA_MINSTACK;
  L1->ci = ci;
}

void freestack(lua_State *L) {
  if (L->stack == nullptr) return;  // never fully built
  L->ci = &L->base_ci;
  luaE_freeCI(L);
  luaM_freearray(L, L->stack, size_t(L->stacksize));
}

// The registry: array slot 1 the main thread, slot 2 the table of globals.
void init_registry(lua_State *L, global_State *g) {
  Table *registry = luaH_new(L);
  sethvalue(L, &g->l_registry, registry);
  luaH_resize(L, registry, LUA_RIDX_LAST, 0);
  TValue mt;
  setthvalue(L, &mt, L);
  luaH_setint(L, registry, LUA_RIDX_MAINTHREAD, &mt);
  TValue globals;
  sethvalue(L, &globals, luaH_new(L));
  luaH_setint(L, registry, LUA_RIDX_GLOBALS, &globals);
}

// The part of opening that can fail; run protected.
void f_luaopen(lua_State *L, void *) {
  global_State *g = G(L);
  stack_init(L, L);
  init_registry(L, g);
  luaS_resize(L, MINSTRTABSIZE);
  luaT_init(L);
  luaX_init(L);
  g->memerrmsg = luaS_newliteral(L, MEMERRMSG);
  luaS_fix(g->memerrmsg);
  g->gcrunning = 1;
  g->version = lua_version(nullptr);
}

// Everything a thread needs before it has a stack; its added fields are 0.
void preinit_state(lua_State *L, global_State *g) {
  L->l_G = g;
  L->stack = nullptr;
  L->ci = nullptr;
  L->stacksize = 0;
  L->errorJmp = nullptr;
  L->nCcalls = 0;
  L->hook = nullptr;
  L->hookmask = 0;
  L->basehookcount = 0;
  L->allowhook = 1;
  L->hookcount = L->basehookcount;
  L->openupval = nullptr;
  L->nny = 1;
  L->status = LUA_OK;
  L->errfunc = 0;
  L->oldpc = nullptr;
  L->gclist = nullptr;
  L->nargs = 0;
  L->yielded_to_escape_slice = 0;
}

void close_state(lua_State *L) {
  global_State *g = G(L);
  luaF_close(L, L->stack);  // close the main thread's upvalues
  luaC_freeallobjects(L);
  luaM_freearray(L, g->strt.hash, size_t(g->strt.size));
  luaZ_freebuffer(L, &g->buff);
  freestack(L);
  lua_assert(gettotalbytes(g) == sizeof(LG));
  g->frealloc(g->ud, fromstate(L), sizeof(LG), 0);
}

}  // namespace

void luaE_setdebt(global_State *g, l_mem debt) {
  // Moves bytes between the count and the debt; their sum stays.
  g->totalbytes = lu_mem(l_mem(g->totalbytes) - (debt - g->GCdebt));
  g->GCdebt = debt;
}

CallInfo *luaE_extendCI(lua_State *L) {
  CallInfo *ci = luaM_new<CallInfo>(L);
  lua_assert(L->ci->next == nullptr);
  L->ci->next = ci;
  ci->previous = L->ci;
  ci->next = nullptr;
  return ci;
}

void luaE_freeCI(lua_State *L) {
  CallInfo *ci = L->ci;
  CallInfo *next = ci->next;
  ci->next = nullptr;
  while ((ci = next) != nullptr) {
    next = ci->next;
    luaM_free(L, ci);
  }
}

void luaE_freethread(lua_State *L, lua_State *L1) {
  luaF_close(L1, L1->stack);
  lua_assert(L1->openupval == nullptr);
  freestack(L1);
  luaM_free(L, L1);
}

lua_State *lua_newthread(lua_State *L) {
  luaC_checkGC(L);
  lua_State *L1 = gco2th(luaC_newobj(L, LUA_TTHREAD, sizeof(lua_State), nullptr, 0));
  setthvalue(L, L->top, L1);
  L->top++;
  api_check(L, L->top <= L->ci->top, "stack overflow");
  preinit_state(L1, G(L));
  L1->hookmask = L->hookmask;
  L1->basehookcount = L->basehookcount;
  L1->hook = L->hook;
  L1->hookcount = L1->basehookcount;
  stack_init(L1, L);
  return L1;
}

lua_State *lua_newstate(lua_Alloc f, void *ud) {
  void *block = f(ud, nullptr, LUA_TTHREAD, sizeof(LG));
  if (block == nullptr) return nullptr;
  LG *l = static_cast<LG *>(block);
  lua_State *L = &l->l.l;
  global_State *g = &l->g;
  L->next = nullptr;
  L->tt = LUA_TTHREAD;
  g->currentwhite = bitmask(WHITE0BIT);
  L->marked = lu_byte(luaC_white(g) | bitmask(FIXEDBIT));  // lives in the main block
  g->gckind = KGC_NORMAL;
  preinit_state(L, g);
  g->frealloc = f;
  g->ud = ud;
  g->mainthread = L;
  g->seed = makeseed(L);
  g->uvhead.u.l.prev = &g->uvhead;
  g->uvhead.u.l.next = &g->uvhead;
  g->gcrunning = 0;  // no collection while the state is being built
  g->gcstress = 0;
  g->gcstressnext = 0;
  g->GCestimate = 0;
  g->GCmemtrav = 0;
  g->strt.size = 0;
  g->strt.nuse = 0;
  g->strt.hash = nullptr;
  setnilvalue(&g->l_registry);
  luaZ_initbuffer(L, &g->buff);
  g->panic = nullptr;
  g->version = nullptr;
  g->memerrmsg = nullptr;
  for (TString *&name : g->tmname) name = nullptr;
  g->gcstate = GCSpause;
  g->sweepstrgc = 0;
  g->allgc = nullptr;
  g->finobj = nullptr;
  g->tobefnz = nullptr;
  g->fixedgc = nullptr;
  g->sweepgc = nullptr;
  g->sweepfin = nullptr;
  g->gray = g->grayagain = nullptr;
  g->weak = g->ephemeron = g->allweak = nullptr;
  g->totalbytes = sizeof(LG);
  g->GCdebt = 0;
  g->gcpause = LUAI_GCPAUSE;
  g->gcmajorinc = LUAI_GCMAJOR;
  g->gcstepmul = LUAI_GCMUL;
  for (Table *&mt : g->mt) mt = nullptr;
  if (luaD_rawrunprotected(L, f_luaopen, nullptr) != LUA_OK) {
    close_state(L);
    return nullptr;
  }
#ifdef VORN5_GC_STRESS_ENV
  luaC_stressfromenv(L);
#endif
  return L;
}

void lua_close(lua_State *L) {
  L = G(L)->mainthread;  // closing any thread closes the whole state
  close_state(L);
}
