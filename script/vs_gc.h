// What the rest of the core sees of the collector (module luaC_): the
// colour bits every object carries, object creation, steps and cycles,
// the test mode and the write barriers.
//
// The rule the barriers keep: while the collector marks, no black object
// (one it has finished with) refers to a white one (one it has not
// reached). A store of a collectable value into an object that may be
// black goes through one of the barriers below; each tests the colours
// inline and calls into the collector only when the rule is at stake.
// Stores into a new object, a stack slot or a gray object need none.
#pragma once
#include "vs_state.h"

// The bits of an object's marked byte. Two whites alternate between
// cycles: the current one (new objects) and the other one (objects the
// last mark did not reach, which the sweep frees). Neither white nor
// black is gray.
enum {
  WHITE0BIT = 0,
  WHITE1BIT = 1,
  BLACKBIT = 2,
  FINALIZEDBIT = 3,  // was separated for finalization (happens once)
  SEPARATED = 4,     // lives in finobj or tobefnz
  FIXEDBIT = 5,      // never collected (reserved words, event names, ...)
  OLDBIT = 6,        // generational kind: survived a minor collection
};
constexpr lu_byte bitmask(int b) { return lu_byte(1u << b); }
constexpr lu_byte bit2mask(int b1, int b2) { return lu_byte(bitmask(b1) | bitmask(b2)); }
constexpr lu_byte WHITEBITS = bit2mask(WHITE0BIT, WHITE1BIT);

inline bool testbit(lu_byte x, int b) { return (x & bitmask(b)) != 0; }
inline bool iswhite(GCObject *o) { return (gch(o)->marked & WHITEBITS) != 0; }
inline bool isblack(GCObject *o) { return testbit(gch(o)->marked, BLACKBIT); }
inline bool isgray(GCObject *o) {
  return (gch(o)->marked & lu_byte(WHITEBITS | bitmask(BLACKBIT))) == 0;
}
inline bool isfixed(GCObject *o) { return testbit(gch(o)->marked, FIXEDBIT); }
inline lu_byte luaC_white(const global_State *g) { return lu_byte(g->currentwhite & WHITEBITS); }
inline lu_byte otherwhite(const global_State *g) { return lu_byte(g->currentwhite ^ WHITEBITS); }
// Dead: painted with the other white and not fixed, so unreached by the
// last mark; it stays in its list until the sweep frees it.
inline bool isdead(const global_State *g, GCObject *o) {
  return !isfixed(o) && (gch(o)->marked & otherwhite(g) & WHITEBITS) != 0;
}
// Flips a dead object to the current white (it is in use again).
inline void changewhite(GCObject *o) { gch(o)->marked ^= WHITEBITS; }
inline void blacken(GCObject *o) { gch(o)->marked |= bitmask(BLACKBIT); }
inline void regray(GCObject *o) { gch(o)->marked &= lu_byte(~bitmask(BLACKBIT)); }
inline void luaS_fix(TString *s) { s->marked |= bitmask(FIXEDBIT); }

// A new collectable object of kind tt (variant included), painted with the
// current white and linked at the head of *list (allgc when list is null).
// offset: bytes of the block in front of the object (0 here).
GCObject *luaC_newobj(lua_State *, int tt, size_t sz, GCObject **list, int offset);

// Work in proportion to the debt; when stopped, only moves the next check
// GCSTEPSIZE bytes away.
void luaC_step(lua_State *);
void luaC_forcestep(lua_State *);
// A whole cycle now; the emergency kind moves no block and hands back no
// separated object.
void luaC_fullgc(lua_State *, int emergency);
// Runs until the phase is one of the set (a mask of bitmask(phase)).
void luaC_runtilstate(lua_State *, int phases);
void luaC_freeallobjects(lua_State *);
// After a metatable was set on o: moves o to finobj when mt has "__gc".
void luaC_checkfinalizer(lua_State *, GCObject *o, Table *mt);
// KGC_NORMAL (incremental) or KGC_GEN (generational).
void luaC_changemode(lua_State *, int kind);

// The test mode. With it on (and the collector running), every growing
// allocation first runs a full collection of the emergency kind (which
// moves no block and leaves nothing black, as a refused request does), and
// every collector check an incremental step of a few thousand work units
// (so the program runs on with black objects about and a missing barrier
// shows) or, in the generational kind, a whole minor or major collection.
// Above 256 KiB of heap a collection comes only once the heap has grown by
// an eighth since the last one, so big heaps and deep stacks stay linear.
// Builds with VORN5_GC_STRESS_ENV turn it on in every new state when the
// environment variable VORN5_GC_STRESS is "inc" or "gen" (the latter with
// the generational kind).
void luaC_setstress(lua_State *, int on);
void luaC_allocgc(lua_State *L);  // the test mode's collection before an allocation
#ifdef VORN5_GC_STRESS_ENV
void luaC_stressfromenv(lua_State *);
#endif

// Before an allocation: a step whenever the collector is in debt.
inline void luaC_checkGC(lua_State *L) {
  if (G(L)->GCdebt > 0) luaC_step(L);
}

// The barriers' slow paths. Forward: black holder now refers to white
// value (marks it, or while sweeping repaints holder). Back: black table
// changed (gray again, traversed once more). Prototype: black holder gets
// closure for its cache. Upvalue: uv was just closed.
void luaC_barrier_(lua_State *, GCObject *holder, GCObject *value);
void luaC_barrierback_(lua_State *, GCObject *table);
void luaC_barrierproto_(lua_State *, Proto *holder, Closure *closure);
void luaC_checkupvalcolor(global_State *gs, UpVal *uv);

// holder: the object stored into; v or o: what was stored.
template <class H> inline void luaC_barrier(lua_State *L, H *holder, const TValue *v) {
  if (iscollectable(v) && isblack(obj2gco(holder)) && iswhite(gcvalue(v)))
    luaC_barrier_(L, obj2gco(holder), gcvalue(v));
}
template <class H> inline void luaC_barrierback(lua_State *L, H *holder, const TValue *v) {
  if (iscollectable(v) && isblack(obj2gco(holder)) && iswhite(gcvalue(v)))
    luaC_barrierback_(L, obj2gco(holder));
}
template <class H, class O> inline void luaC_objbarrier(lua_State *L, H *holder, O *o) {
  if (isblack(obj2gco(holder)) && iswhite(obj2gco(o))) luaC_barrier_(L, obj2gco(holder), obj2gco(o));
}
template <class H, class O> inline void luaC_objbarrierback(lua_State *L, H *holder, O *o) {
  if (isblack(obj2gco(holder)) && iswhite(obj2gco(o))) luaC_barrierback_(L, obj2gco(holder));
}
inline void luaC_barrierproto(lua_State *L, Proto *holder, Closure *closure) {
  if (isblack(obj2gco(holder))) luaC_barrierproto_(L, holder, closure);
}
