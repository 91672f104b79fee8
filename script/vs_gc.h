// The garbage collector's interface (module luaC_): object creation, the
// colour bits, the debt check and the write barriers.
//
// Colours: white objects are not yet reached in the current cycle (two
// whites alternate between cycles, so objects made during a sweep get the
// new white and survive), gray ones are reached but not traversed, black ones
// traversed. The invariant: no black object points at a white one. Every
// store of a collectable value into an object that may be black goes
// through a barrier below; the barrier macros test the colours inline and
// call the out-of-line entry point only when the invariant is at stake.
#pragma once
#include "vs_state.h"

// Bits of the marked byte.
enum {
  WHITE0BIT = 0,
  WHITE1BIT = 1,
  BLACKBIT = 2,
  FINALIZEDBIT = 3,  // separated for finalization once
  SEPARATED = 4,     // in the finobj or tobefnz list
  FIXEDBIT = 5,      // never collected
  OLDBIT = 6,        // generational mode: survived a minor collection
};
constexpr lu_byte bitmask(int b) { return lu_byte(1u << b); }
constexpr lu_byte bit2mask(int b1, int b2) { return lu_byte(bitmask(b1) | bitmask(b2)); }
constexpr lu_byte WHITEBITS = bit2mask(WHITE0BIT, WHITE1BIT);

inline bool testbit(lu_byte x, int b) { return (x & bitmask(b)) != 0; }
inline bool iswhite(GCObject *o) { return (gch(o)->marked & WHITEBITS) != 0; }
inline bool isblack(GCObject *o) { return testbit(gch(o)->marked, BLACKBIT); }
inline bool isgray(GCObject *o) {
  return (gch(o)->marked & (WHITEBITS | bitmask(BLACKBIT))) == 0;
}
inline bool isfixed(GCObject *o) { return testbit(gch(o)->marked, FIXEDBIT); }
inline lu_byte luaC_white(const global_State *g) { return lu_byte(g->currentwhite & WHITEBITS); }
inline lu_byte otherwhite(const global_State *g) { return lu_byte(g->currentwhite ^ WHITEBITS); }
// Dead: still painted with the white of the previous cycle (and not fixed).
inline bool isdead(const global_State *g, GCObject *o) {
  return !isfixed(o) && (gch(o)->marked & otherwhite(g) & WHITEBITS) != 0;
}
inline void changewhite(GCObject *o) { gch(o)->marked ^= WHITEBITS; }
inline void gray2black(GCObject *o) { gch(o)->marked |= bitmask(BLACKBIT); }
inline void black2gray(GCObject *o) { gch(o)->marked &= lu_byte(~bitmask(BLACKBIT)); }
inline void luaS_fix(TString *s) { s->marked |= bitmask(FIXEDBIT); }

// Allocates a collectable object of kind tt (with variant) and links it at
// *list, or at the head of allgc when list is null. offset: bytes in front
// of the object inside the block (0 in this build).
GCObject *luaC_newobj(lua_State *L, int tt, size_t sz, GCObject **list, int offset);

// Collector steps and cycles.
void luaC_step(lua_State *L);
void luaC_forcestep(lua_State *L);
void luaC_fullgc(lua_State *L, int isemergency);
void luaC_runtilstate(lua_State *L, int statesmask);
void luaC_freeallobjects(lua_State *L);
void luaC_checkfinalizer(lua_State *L, GCObject *o, Table *mt);
// Switches between the incremental (KGC_NORMAL) and generational (KGC_GEN) kinds.
void luaC_changemode(lua_State *L, int mode);

// Test mode: with it on (and the collector running) every allocation that
// grows memory first runs a full collection of the emergency kind (which
// moves no block), and every collector check an incremental step of 2600
// work units (the program then runs with black objects about, so a missing
// barrier shows) or, for the generational kind, a whole minor or major
// collection. Above 256 KiB of heap a new cycle starts only when the heap
// has grown by an eighth since the last one ended, so big heaps and deep
// stacks stay affordable. Builds with VORN5_GC_STRESS_ENV turn it on for
// each new state when the environment variable VORN5_GC_STRESS is "inc"
// or "gen" (the latter also picks the generational kind).
void luaC_setstress(lua_State *L, int on);
void luaC_allocgc(lua_State *L);  // the collection before an allocation
#ifdef VORN5_GC_STRESS_ENV
void luaC_stressfromenv(lua_State *L);
#endif

// A collector step before allocating whenever the collector is in debt.
inline void luaC_checkGC(lua_State *L) {
  if (G(L)->GCdebt > 0) luaC_step(L);
}

// Barrier entry points.
void luaC_barrier_(lua_State *L, GCObject *o, GCObject *v);  // forward: o now points at v
void luaC_barrierback_(lua_State *L, GCObject *o);            // back: o (a table) changed
void luaC_barrierproto_(lua_State *L, Proto *p, Closure *c);  // p caches closure c
void luaC_checkupvalcolor(global_State *g, UpVal *uv);        // uv was just closed

// p is the object stored into, v the value stored.
template <class P> inline void luaC_barrier(lua_State *L, P *p, const TValue *v) {
  if (iscollectable(v) && isblack(obj2gco(p)) && iswhite(gcvalue(v)))
    luaC_barrier_(L, obj2gco(p), gcvalue(v));
}
template <class P> inline void luaC_barrierback(lua_State *L, P *p, const TValue *v) {
  if (iscollectable(v) && isblack(obj2gco(p)) && iswhite(gcvalue(v)))
    luaC_barrierback_(L, obj2gco(p));
}
template <class P, class O> inline void luaC_objbarrier(lua_State *L, P *p, O *o) {
  if (isblack(obj2gco(p)) && iswhite(obj2gco(o))) luaC_barrier_(L, obj2gco(p), obj2gco(o));
}
template <class P, class O> inline void luaC_objbarrierback(lua_State *L, P *p, O *o) {
  if (isblack(obj2gco(p)) && iswhite(obj2gco(o))) luaC_barrierback_(L, obj2gco(p));
}
inline void luaC_barrierproto(lua_State *L, Proto *p, Closure *c) {
  if (isblack(obj2gco(p))) luaC_barrierproto_(L, p, c);
}
