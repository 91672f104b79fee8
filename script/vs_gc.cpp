// Object creation and release, and the collector's entry points.
//
// This build creates, links and frees objects and keeps the debt; the
// collection phases (marking, the sweeps, weak tables, generational mode)
// plug into the entry points below, whose callers are already in place.
#include "vs_gc.h"

#include "vs_func.h"
#include "vs_mem.h"
#include "vs_string.h"
#include "vs_table.h"

GCObject *luaC_newobj(lua_State *L, int tt, size_t sz, GCObject **list, int offset) {
  global_State *g = G(L);
  char *raw = static_cast<char *>(luaM_newobject(L, tt & 0x0f, sz));
  GCObject *o = reinterpret_cast<GCObject *>(raw + offset);
  if (list == nullptr) list = &g->allgc;
  gch(o)->marked = luaC_white(g);
  gch(o)->tt = lu_byte(tt);
  gch(o)->next = *list;
  *list = o;
  return o;
}

namespace {

void freeobj(lua_State *L, GCObject *o) {
  switch (gch(o)->tt) {
    case LUA_TPROTO: luaF_freeproto(L, gco2p(o)); break;
    case LUA_TLCL: luaM_freemem(L, o, sizeLclosure(gco2lcl(o)->nupvalues)); break;
    case LUA_TCCL: luaM_freemem(L, o, sizeCclosure(gco2ccl(o)->nupvalues)); break;
    case LUA_TUPVAL: luaF_freeupval(L, gco2uv(o)); break;
    case LUA_TTABLE: luaH_free(L, gco2t(o)); break;
    case LUA_TTHREAD: luaE_freethread(L, gco2th(o)); break;
    case LUA_TUSERDATA: luaM_freemem(L, o, sizeudata(gco2u(o)->len)); break;
    case LUA_TSHRSTR:
      G(L)->strt.nuse--;
      luaM_freemem(L, o, sizestring(gco2ts(o)->len));
      break;
    case LUA_TLNGSTR: luaM_freemem(L, o, sizestring(gco2ts(o)->len)); break;
    default: lua_assert(0);
  }
}

// Frees every object of a list. Freeing a thread closes its upvalues, which
// links them at the head of allgc, so the list is taken from its head.
void freelist(lua_State *L, GCObject **list) {
  while (*list != nullptr) {
    GCObject *o = *list;
    *list = gch(o)->next;
    freeobj(L, o);
  }
}

}  // namespace

void luaC_freeallobjects(lua_State *L) {
  global_State *g = G(L);
  // Finalizable objects go back to the object list: no "__gc" handler runs.
  freelist(L, &g->tobefnz);
  freelist(L, &g->finobj);
  freelist(L, &g->allgc);
  freelist(L, &g->fixedgc);
  lua_assert(g->allgc == nullptr);
  for (int i = 0; i < g->strt.size; i++) freelist(L, &g->strt.hash[i]);
  lua_assert(g->strt.nuse == 0);
}

// ---- steps and cycles ----

void luaC_step(lua_State *L) {
  global_State *g = G(L);
  if (g->gcrunning)
    luaC_forcestep(L);
  else
    luaE_setdebt(g, -GCSTEPSIZE);  // the next check is GCSTEPSIZE bytes away
}

void luaC_forcestep(lua_State *L) {
  // No collection phases yet: only push the next step away.
  luaE_setdebt(G(L), -GCSTEPSIZE);
}

void luaC_fullgc(lua_State *, int) {
  // No collection phases yet: nothing can be freed before the state closes.
}

void luaC_runtilstate(lua_State *L, int statesmask) {
  // With no collection phases the collector stays in the pause phase.
  (void)L;
  (void)statesmask;
  lua_assert(statesmask & (1 << G(L)->gcstate));
}

void luaC_checkfinalizer(lua_State *, GCObject *, Table *) {
  // Objects stay in allgc until finalizable objects get their own list.
}

// ---- barriers ----
// Nothing is black while no cycle runs, so the barrier tests never call
// these yet; the collection phases give them their bodies.

void luaC_barrier_(lua_State *L, GCObject *o, GCObject *v) {
  (void)L;
  (void)o;
  (void)v;
  lua_assert(isblack(o) && iswhite(v));
}

void luaC_barrierback_(lua_State *L, GCObject *o) {
  // A changed black table turns gray again and is traversed once more in
  // the atomic phase.
  global_State *g = G(L);
  lua_assert(isblack(o) && gch(o)->tt == LUA_TTABLE);
  black2gray(o);
  gco2t(o)->gclist = g->grayagain;
  g->grayagain = o;
}

void luaC_barrierproto_(lua_State *L, Proto *p, Closure *c) {
  (void)L;
  (void)p;
  (void)c;
  lua_assert(isblack(obj2gco(p)));
}

void luaC_checkupvalcolor(global_State *g, UpVal *uv) {
  (void)g;
  // A closed upvalue that is gray must be marked or whitened; nothing is
  // gray outside a cycle.
  lua_assert(!isblack(obj2gco(uv)));
  (void)uv;
}
