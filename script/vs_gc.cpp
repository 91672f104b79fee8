// The garbage collector: an incremental tri-colour mark and sweep with an
// optional generational kind.
//
// A cycle runs pause -> propagate -> atomic -> sweep strings -> sweep
// finalizable objects -> sweep others -> pause. Marking never recurses:
// a reached table, closure, prototype or thread is painted gray and linked
// into the gray list through its gclist field; propagatemark takes one gray
// object at a time, paints it black and marks what it points at. Strings,
// userdata and closed upvalues turn black at once (they hold at most a few
// pointers, marked on the spot). Threads stay gray (their stacks change
// without barriers) and weak tables stay gray (their entries are cleared in
// the atomic phase); both are traversed once more there.
//
// The atomic phase runs without the program in between: it marks the roots
// again, retraverses everything gray, lets ephemeron tables converge,
// clears weak entries, separates unreachable objects that have a "__gc"
// metamethod (they and what they reach live one more cycle), and flips the
// current white, so that every object still painted with the old white is
// dead. The sweeps then free dead objects and repaint live ones white,
// a bounded number of list entries per step.
//
// Generational kind: the collector rests in the propagate phase; a minor
// collection marks from the remembered set (the gray lists the last atomic
// phase left, the roots and what the barriers caught) and sweeps only the
// young objects at the front of each list; survivors get the old bit and
// stay black. A major collection (a full one) runs when the heap has grown
// by the major increment since the last one.
//
// "__gc" handlers are never called: where a finalizer would run, the object
// only goes back to the list of all objects, to be freed by a later cycle
// when it is still unreachable.
#include "vs_gc.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "vs_do.h"
#include "vs_func.h"
#include "vs_mem.h"
#include "vs_string.h"
#include "vs_table.h"

namespace {

constexpr int GCSWEEPMAX = 85;      // list entries or string buckets per sweep step
constexpr int GCSWEEPCOST = 7;      // work units of one swept entry
constexpr int GCFINALIZENUM = 4;    // finalizable objects returned per step
constexpr int STEPMULADJ = 200;     // bytes of debt per work unit
constexpr int PAUSEADJ = 100;       // the pause is a percentage
constexpr int MINSTEPMUL = 40;

// Colour bits that the sweep resets (and the old bit with them).
constexpr lu_byte maskcolors = lu_byte(~(bitmask(BLACKBIT) | bitmask(OLDBIT) | WHITEBITS));

inline bool isgenerational(const global_State *g) { return g->gckind == KGC_GEN; }
// While this holds no black object may point at a white one; outside it
// (the sweep phases of the incremental kind) a barrier may paint the black
// object white instead, since the sweep would do so anyway.
inline bool keepinvariant(const global_State *g) {
  return isgenerational(g) || g->gcstate <= GCSatomic;
}
inline bool issweepphase(const global_State *g) {
  return g->gcstate >= GCSsweepstring && g->gcstate <= GCSsweep;
}
// A collection that runs inside an allocation (the emergency kind) must
// leave every block where it is: no stack shrinking, no string-table or
// buffer resizing.
inline bool mustkeepsizes(const global_State *g) { return g->gckind == KGC_EMERGENCY; }

inline void white2gray(GCObject *o) { gch(o)->marked &= lu_byte(~WHITEBITS); }
inline void makewhite(global_State *g, GCObject *o) {
  gch(o)->marked = lu_byte((gch(o)->marked & maskcolors) | luaC_white(g));
}
inline bool isold(GCObject *o) { return testbit(gch(o)->marked, OLDBIT); }
inline void resetoldbit(GCObject *o) { gch(o)->marked &= lu_byte(~bitmask(OLDBIT)); }
inline bool valiswhite(const TValue *v) { return iscollectable(v) && iswhite(gcvalue(v)); }
inline bool deadmark(const global_State *g, lu_byte marked) {
  return !testbit(marked, FIXEDBIT) && (marked & otherwhite(g) & WHITEBITS) != 0;
}

// ---- gray lists ----

GCObject **gclistof(GCObject *o) {
  switch (gch(o)->tt) {
    case LUA_TTABLE: return &gco2t(o)->gclist;
    case LUA_TLCL: return &gco2lcl(o)->gclist;
    case LUA_TCCL: return &gco2ccl(o)->gclist;
    case LUA_TTHREAD: return &gco2th(o)->gclist;
    case LUA_TPROTO: return &gco2p(o)->gclist;
    default: lua_assert(0); return nullptr;
  }
}

inline void linkgray(GCObject *o, GCObject **list) {
  *gclistof(o) = *list;
  *list = o;
}
inline void linktable(Table *h, GCObject **list) {
  h->gclist = *list;
  *list = obj2gco(h);
}

// ---- marking ----

void reallymarkobject(global_State *g, GCObject *o);

inline void markvalue(global_State *g, const TValue *v) {
  if (valiswhite(v)) reallymarkobject(g, gcvalue(v));
}
template <class T> inline void markobject(global_State *g, T *t) {
  if (t != nullptr && iswhite(obj2gco(t))) reallymarkobject(g, obj2gco(t));
}

// Marks a white object: leaf objects turn black at once, the others go to
// the gray list to be traversed later.
void reallymarkobject(global_State *g, GCObject *o) {
  lua_assert(iswhite(o) && !isdead(g, o));
  white2gray(o);
  lu_mem size;
  switch (gch(o)->tt) {
    case LUA_TSHRSTR:
    case LUA_TLNGSTR: size = sizestring(gco2ts(o)->len); break;
    case LUA_TUSERDATA: {
      Udata *u = gco2u(o);
      markobject(g, u->metatable);
      markobject(g, u->env);
      size = sizeudata(u->len);
      break;
    }
    case LUA_TUPVAL: {
      UpVal *uv = gco2uv(o);
      markvalue(g, uv->v);
      if (uv->v != &uv->u.value) return;  // open upvalues stay gray
      size = sizeof(UpVal);
      break;
    }
    case LUA_TTABLE:
    case LUA_TLCL:
    case LUA_TCCL:
    case LUA_TTHREAD:
    case LUA_TPROTO: linkgray(o, &g->gray); return;
    default: lua_assert(0); return;
  }
  gray2black(o);
  g->GCmemtrav += size;
}

void markmt(global_State *g) {
  for (Table *mt : g->mt) markobject(g, mt);
}

// Objects waiting in tobefnz live until they are returned to allgc.
void markbeingfnz(global_State *g) {
  for (GCObject *o = g->tobefnz; o != nullptr; o = gch(o)->next) {
    makewhite(g, o);
    reallymarkobject(g, o);
  }
}

// Open upvalues of threads that may be dead: a reached (gray) one keeps
// its stack slot's value alive.
void remarkupvals(global_State *g) {
  for (UpVal *uv = g->uvhead.u.l.next; uv != &g->uvhead; uv = uv->u.l.next)
    if (isgray(obj2gco(uv))) markvalue(g, uv->v);
}

void restartcollection(global_State *g) {
  g->gray = g->grayagain = nullptr;
  g->weak = g->allweak = g->ephemeron = nullptr;
  markobject(g, g->mainthread);
  markvalue(g, &g->l_registry);
  markmt(g);
  markbeingfnz(g);
}

// ---- traversal ----

// True when a weak entry holding o must go. Strings are values, never
// collected from a weak table: they are marked here instead.
bool iscleared(global_State *g, const TValue *o) {
  if (!iscollectable(o)) return false;
  if (ttisstring(o)) {
    markobject(g, rawtsvalue(o));
    return false;
  }
  return iswhite(gcvalue(o));
}

// An entry whose value is nil: a key that is white is only kept as a dead
// key (it still ends the chain walk of a traversal).
void removeentry(Node *n) {
  lua_assert(ttisnil(gval(n)));
  if (valiswhite(gkey(n))) setdeadvalue(gkey(n));
}

inline Node *gnodelast(Table *h) { return gnode(h, sizenode(h)); }

// During the propagate phase a weak table only waits in grayagain: the
// program may still change it unseen (it is gray, so no barrier fires), so
// the atomic phase traverses it again and sorts it into its list then.
void traverseweakvalue(global_State *g, Table *h) {
  // An array part may hold white values: no need to look.
  bool hasclears = h->sizearray > 0;
  for (Node *n = gnode(h, 0); n < gnodelast(h); n++) {
    if (ttisnil(gval(n))) {
      removeentry(n);
    } else {
      markvalue(g, gkey(n));
      if (!hasclears && iscleared(g, gval(n))) hasclears = true;
    }
  }
  if (g->gcstate != GCSatomic)
    linktable(h, &g->grayagain);
  else if (hasclears)
    linktable(h, &g->weak);
  else
    linktable(h, &g->grayagain);
}

// Weak keys, strong values: a value is marked once its key is. Returns
// whether it marked anything (the ephemerons must then converge again).
bool traverseephemeron(global_State *g, Table *h) {
  bool marked = false;
  bool hasclears = false;   // some key is white
  bool white2white = false; // some white key has a white value
  for (int i = 0; i < h->sizearray; i++) {  // number keys are strong
    if (valiswhite(&h->array[i])) {
      marked = true;
      reallymarkobject(g, gcvalue(&h->array[i]));
    }
  }
  for (Node *n = gnode(h, 0); n < gnodelast(h); n++) {
    if (ttisnil(gval(n))) {
      removeentry(n);
    } else if (iscleared(g, gkey(n))) {
      hasclears = true;
      if (valiswhite(gval(n))) white2white = true;
    } else if (valiswhite(gval(n))) {
      marked = true;
      reallymarkobject(g, gcvalue(gval(n)));
    }
  }
  if (g->gcstate != GCSatomic)
    linktable(h, &g->grayagain);
  else if (white2white)
    linktable(h, &g->ephemeron);
  else if (hasclears)
    linktable(h, &g->allweak);
  else
    linktable(h, &g->grayagain);
  return marked;
}

void traversestrongtable(global_State *g, Table *h) {
  for (int i = 0; i < h->sizearray; i++) markvalue(g, &h->array[i]);
  for (Node *n = gnode(h, 0); n < gnodelast(h); n++) {
    if (ttisnil(gval(n))) {
      removeentry(n);
    } else {
      markvalue(g, gkey(n));
      markvalue(g, gval(n));
    }
  }
}

lu_mem traversetable(global_State *g, Table *h) {
  const TValue *mode = gfasttm(g, h->metatable, TM_MODE);
  markobject(g, h->metatable);
  bool weakkey = false;
  bool weakvalue = false;
  if (mode != nullptr && ttisstring(mode)) {
    weakkey = std::strchr(svalue(mode), 'k') != nullptr;
    weakvalue = std::strchr(svalue(mode), 'v') != nullptr;
  }
  if (weakkey || weakvalue) {
    black2gray(obj2gco(h));  // weak tables stay gray
    if (!weakkey)
      traverseweakvalue(g, h);
    else if (!weakvalue)
      traverseephemeron(g, h);
    else if (g->gcstate != GCSatomic)
      linktable(h, &g->grayagain);
    else
      linktable(h, &g->allweak);  // nothing to mark but the metatable
  } else {
    traversestrongtable(g, h);
  }
  return sizeof(Table) + sizeof(TValue) * size_t(h->sizearray) + sizeof(Node) * size_t(sizenode(h));
}

lu_mem traverseproto(global_State *g, Proto *f) {
  // The closure cache is weak: a white cached closure may go.
  if (f->cache != nullptr && iswhite(obj2gco(f->cache))) f->cache = nullptr;
  markobject(g, f->source);
  for (int i = 0; i < f->sizek; i++) markvalue(g, &f->k[i]);
  for (int i = 0; i < f->sizeupvalues; i++) markobject(g, f->upvalues[i].name);
  for (int i = 0; i < f->sizep; i++) markobject(g, f->p[i]);
  for (int i = 0; i < f->sizelocvars; i++) markobject(g, f->locvars[i].varname);
  return sizeof(Proto) + sizeof(Instruction) * size_t(f->sizecode) +
         sizeof(Proto *) * size_t(f->sizep) + sizeof(TValue) * size_t(f->sizek) +
         sizeof(int) * size_t(f->sizelineinfo) + sizeof(LocVar) * size_t(f->sizelocvars) +
         sizeof(Upvaldesc) * size_t(f->sizeupvalues);
}

lu_mem traverseCclosure(global_State *g, CClosure *cl) {
  for (int i = 0; i < cl->nupvalues; i++) markvalue(g, &cl->upvalue[i]);
  return sizeCclosure(cl->nupvalues);
}

lu_mem traverseLclosure(global_State *g, LClosure *cl) {
  markobject(g, cl->p);
  for (int i = 0; i < cl->nupvalues; i++) markobject(g, cl->upvals[i]);
  return sizeLclosure(cl->nupvalues);
}

lu_mem traversestack(global_State *g, lua_State *th) {
  StkId o = th->stack;
  if (o == nullptr) return 1;  // the stack is not built yet
  for (; o < th->top; o++) markvalue(g, o);
  int nci = 0;
  if (g->gcstate == GCSatomic) {
    // The last traversal of this cycle: the dead part of the stack is
    // cleared, so it keeps nothing alive later.
    for (StkId lim = th->stack + th->stacksize; o < lim; o++) setnilvalue(o);
  } else {
    for (CallInfo *ci = &th->base_ci; ci != th->ci; ci = ci->next) nci++;
  }
  return sizeof(lua_State) + sizeof(TValue) * size_t(th->stacksize) + sizeof(CallInfo) * size_t(nci);
}

// Traverses one gray object: black now (threads and weak tables back to
// gray), its references marked.
void propagatemark(global_State *g) {
  GCObject *o = g->gray;
  lua_assert(isgray(o));
  gray2black(o);
  lu_mem size = 0;
  switch (gch(o)->tt) {
    case LUA_TTABLE: {
      Table *h = gco2t(o);
      g->gray = h->gclist;
      size = traversetable(g, h);
      break;
    }
    case LUA_TLCL: {
      LClosure *cl = gco2lcl(o);
      g->gray = cl->gclist;
      size = traverseLclosure(g, cl);
      break;
    }
    case LUA_TCCL: {
      CClosure *cl = gco2ccl(o);
      g->gray = cl->gclist;
      size = traverseCclosure(g, cl);
      break;
    }
    case LUA_TTHREAD: {
      lua_State *th = gco2th(o);
      g->gray = th->gclist;
      linkgray(o, &g->grayagain);
      black2gray(o);
      size = traversestack(g, th);
      break;
    }
    case LUA_TPROTO: {
      Proto *p = gco2p(o);
      g->gray = p->gclist;
      size = traverseproto(g, p);
      break;
    }
    default: lua_assert(0); return;
  }
  g->GCmemtrav += size;
}

void propagateall(global_State *g) {
  while (g->gray != nullptr) propagatemark(g);
}

void propagatelist(global_State *g, GCObject *l) {
  lua_assert(g->gray == nullptr);
  g->gray = l;
  propagateall(g);
}

// Everything the last traversals left gray is traversed again: objects the
// back barriers caught, threads and weak tables. In generational mode the
// lists are those of the previous atomic phase, which makes them the
// remembered set of the minor collection.
void retraversegrays(global_State *g) {
  GCObject *weak = g->weak;
  GCObject *grayagain = g->grayagain;
  GCObject *ephemeron = g->ephemeron;
  GCObject *allweak = g->allweak;
  g->weak = g->grayagain = g->ephemeron = g->allweak = nullptr;
  propagatelist(g, grayagain);
  propagatelist(g, weak);
  propagatelist(g, ephemeron);
  propagatelist(g, allweak);
}

void convergeephemerons(global_State *g) {
  bool changed;
  do {
    GCObject *next = g->ephemeron;
    g->ephemeron = nullptr;  // traversal links each table back
    changed = false;
    GCObject *w;
    while ((w = next) != nullptr) {
      next = gco2t(w)->gclist;
      if (traverseephemeron(g, gco2t(w))) {
        propagateall(g);
        changed = true;  // a newly marked object may be the key of another entry
      }
    }
  } while (changed);
}

// ---- clearing weak tables ----

// Entries whose key is about to be collected, in the tables of l up to f.
void clearkeys(global_State *g, GCObject *l, GCObject *f) {
  for (; l != f; l = gco2t(l)->gclist) {
    Table *h = gco2t(l);
    for (Node *n = gnode(h, 0); n < gnodelast(h); n++) {
      if (!ttisnil(gval(n)) && iscleared(g, gkey(n))) {
        setnilvalue(gval(n));
        removeentry(n);
      }
    }
  }
}

// Entries whose value is about to be collected.
void clearvalues(global_State *g, GCObject *l, GCObject *f) {
  for (; l != f; l = gco2t(l)->gclist) {
    Table *h = gco2t(l);
    for (int i = 0; i < h->sizearray; i++) {
      TValue *o = &h->array[i];
      if (iscleared(g, o)) setnilvalue(o);
    }
    for (Node *n = gnode(h, 0); n < gnodelast(h); n++) {
      if (!ttisnil(gval(n)) && iscleared(g, gval(n))) {
        setnilvalue(gval(n));
        removeentry(n);
      }
    }
  }
}

// ---- finalizable objects ----

// Moves the unreachable (white) objects of finobj, or all of them, to the
// end of tobefnz. Each object is separated once: it keeps its finalized bit.
void separatetobefnz(lua_State *L, bool all) {
  global_State *g = G(L);
  GCObject **p = &g->finobj;
  GCObject **lastnext = &g->tobefnz;
  while (*lastnext != nullptr) lastnext = &gch(*lastnext)->next;
  GCObject *curr;
  while ((curr = *p) != nullptr) {
    lua_assert(!testbit(gch(curr)->marked, FINALIZEDBIT));
    lua_assert(testbit(gch(curr)->marked, SEPARATED));
    if (!(iswhite(curr) || all)) {
      p = &gch(curr)->next;
    } else {
      gch(curr)->marked |= bitmask(FINALIZEDBIT);
      *p = gch(curr)->next;
      gch(curr)->next = *lastnext;
      *lastnext = curr;
      lastnext = &gch(curr)->next;
    }
  }
}

// Where a finalizer would be called: the first waiting object only goes
// back to allgc. Outside the mark phases it is painted white, so the next
// cycle can free it; no handler runs.
void returnfinalizable(global_State *g) {
  GCObject *o = g->tobefnz;
  lua_assert(testbit(gch(o)->marked, FINALIZEDBIT));
  g->tobefnz = gch(o)->next;
  gch(o)->next = g->allgc;
  g->allgc = o;
  gch(o)->marked &= lu_byte(~bitmask(SEPARATED));
  resetoldbit(o);  // at the head of allgc, so young (old only when the state closes)
  if (!keepinvariant(g)) makewhite(g, o);
}

void returnallfinalizable(global_State *g) {
  while (g->tobefnz != nullptr) returnfinalizable(g);
}

// ---- sweeping ----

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

GCObject **sweeplist(lua_State *L, GCObject **p, lu_mem count);

inline void sweepwholelist(lua_State *L, GCObject **p) { sweeplist(L, p, MAX_LUMEM); }

void sweepthread(lua_State *L, lua_State *L1) {
  if (L1->stack == nullptr) return;  // not built yet
  sweepwholelist(L, &L1->openupval);
  luaE_freeCI(L1);  // call records beyond the current one
  if (!mustkeepsizes(G(L))) luaD_shrinkstack(L1);
}

// Sweeps at most count entries of the list at p: frees the dead, repaints
// the live (the incremental kind makes them white; the generational kind
// keeps their colour, makes them old and stops at the first old object,
// since everything behind it is old too). Returns where to go on, or null
// at the end of the list.
GCObject **sweeplist(lua_State *L, GCObject **p, lu_mem count) {
  global_State *g = G(L);
  lu_byte toclear, toset, tostop;
  if (isgenerational(g)) {
    toclear = 0xff;
    toset = bitmask(OLDBIT);
    tostop = bitmask(OLDBIT);
  } else {
    toclear = maskcolors;
    toset = luaC_white(g);
    tostop = 0;
  }
  while (*p != nullptr && count-- > 0) {
    GCObject *curr = *p;
    lu_byte marked = gch(curr)->marked;
    if (deadmark(g, marked)) {
      *p = gch(curr)->next;
      freeobj(L, curr);
    } else {
      if (marked & tostop) return nullptr;
      if (gch(curr)->tt == LUA_TTHREAD) sweepthread(L, gco2th(curr));
      gch(curr)->marked = lu_byte((marked & toclear) | toset);
      p = &gch(curr)->next;
    }
  }
  return *p == nullptr ? nullptr : p;
}

// Sweeps until the position rests on a live object (which the program
// cannot unlink from under the sweep); adds the entries swept to *n.
GCObject **sweeptolive(lua_State *L, GCObject **p, int *n) {
  GCObject **old = p;
  int i = 0;
  do {
    i++;
    p = sweeplist(L, p, 1);
  } while (p == old);
  if (n != nullptr) *n += i;
  return p;
}

void checkSizes(lua_State *L) {
  global_State *g = G(L);
  if (mustkeepsizes(g)) return;
  if (g->strt.nuse < lu_int32(g->strt.size / 4) && g->strt.size > MINSTRTABSIZE)
    luaS_resize(L, g->strt.size / 2);
  luaZ_freebuffer(L, &g->buff);
}

int entersweep(lua_State *L) {
  global_State *g = G(L);
  int n = 0;
  g->gcstate = GCSsweepstring;
  lua_assert(g->sweepgc == nullptr && g->sweepfin == nullptr);
  g->sweepstrgc = 0;
  g->sweepfin = sweeptolive(L, &g->finobj, &n);
  g->sweepgc = sweeptolive(L, &g->allgc, &n);
  return n;
}

// ---- the cycle ----

l_mem atomic(lua_State *L) {
  global_State *g = G(L);
  l_mem work = -l_mem(g->GCmemtrav);
  lua_assert(!iswhite(obj2gco(g->mainthread)));
  markobject(g, L);  // the running thread
  // The registry and the basic metatables may have changed unseen.
  markvalue(g, &g->l_registry);
  markmt(g);
  remarkupvals(g);
  propagateall(g);
  work += l_mem(g->GCmemtrav);  // the retraversal is not counted again
  retraversegrays(g);
  work -= l_mem(g->GCmemtrav);
  convergeephemerons(g);
  // Everything strongly reachable is marked. Weak values go before the
  // finalizable objects are kept alive, weak keys after.
  clearvalues(g, g->weak, nullptr);
  clearvalues(g, g->allweak, nullptr);
  GCObject *origweak = g->weak;
  GCObject *origall = g->allweak;
  work += l_mem(g->GCmemtrav);
  separatetobefnz(L, false);
  markbeingfnz(g);
  propagateall(g);
  work -= l_mem(g->GCmemtrav);
  convergeephemerons(g);
  clearkeys(g, g->ephemeron, nullptr);
  clearkeys(g, g->allweak, nullptr);
  // Weak tables reached only through the kept objects.
  clearvalues(g, g->weak, origweak);
  clearvalues(g, g->allweak, origall);
  g->currentwhite = otherwhite(g);  // what is left with the old white is dead
  work += l_mem(g->GCmemtrav);
  return work;
}

lu_mem singlestep(lua_State *L) {
  global_State *g = G(L);
  switch (g->gcstate) {
    case GCSpause: {
      g->GCmemtrav = lu_mem(g->strt.size) * sizeof(GCObject *);
      lua_assert(!isgenerational(g));
      restartcollection(g);
      g->gcstate = GCSpropagate;
      return g->GCmemtrav;
    }
    case GCSpropagate: {
      if (g->gray != nullptr) {
        lu_mem oldtrav = g->GCmemtrav;
        propagatemark(g);
        return g->GCmemtrav - oldtrav;
      }
      g->gcstate = GCSatomic;
      g->GCestimate = g->GCmemtrav;
      l_mem work = atomic(L);
      g->GCestimate = lu_mem(l_mem(g->GCestimate) + work);
      int sw = entersweep(L);
      return lu_mem(work + l_mem(sw) * GCSWEEPCOST);
    }
    case GCSsweepstring: {
      int i = 0;
      for (; i < GCSWEEPMAX && g->sweepstrgc + i < g->strt.size; i++)
        sweepwholelist(L, &g->strt.hash[g->sweepstrgc + i]);
      g->sweepstrgc += i;
      if (g->sweepstrgc >= g->strt.size) g->gcstate = GCSsweepudata;
      return lu_mem(i) * GCSWEEPCOST;
    }
    case GCSsweepudata: {
      if (g->sweepfin != nullptr) {
        g->sweepfin = sweeplist(L, g->sweepfin, GCSWEEPMAX);
        return GCSWEEPMAX * GCSWEEPCOST;
      }
      g->gcstate = GCSsweep;
      return 0;
    }
    case GCSsweep: {
      if (g->sweepgc != nullptr) {
        g->sweepgc = sweeplist(L, g->sweepgc, GCSWEEPMAX);
        return GCSWEEPMAX * GCSWEEPCOST;
      }
      // The main thread is in no list: sweep it as a list of one.
      GCObject *mt = obj2gco(g->mainthread);
      sweeplist(L, &mt, 1);
      checkSizes(L);
      g->gcstate = GCSpause;
      return GCSWEEPCOST;
    }
    default: lua_assert(0); return 0;
  }
}

// The next cycle starts when the heap reaches estimate / 100 x pause.
void setpause(global_State *g, l_mem estimate) {
  estimate /= PAUSEADJ;
  if (estimate < 1) estimate = 1;
  l_mem threshold = (g->gcpause < MAX_LMEM / estimate) ? estimate * g->gcpause : MAX_LMEM;
  luaE_setdebt(g, -(threshold - l_mem(gettotalbytes(g))));
}

// A minor collection of the generational kind (a whole cycle from the
// propagate phase back to it), or a major one when the heap has grown by
// the major increment since the last.
void generationalcollection(lua_State *L) {
  global_State *g = G(L);
  lua_assert(g->gcstate == GCSpropagate);
  if (g->GCestimate == 0) {
    luaC_fullgc(L, 0);
    g->GCestimate = gettotalbytes(g);
  } else {
    lu_mem estimate = g->GCestimate;
    luaC_runtilstate(L, bitmask(GCSpause));
    g->gcstate = GCSpropagate;  // no restart: the old objects stay marked
    if (gettotalbytes(g) > (estimate / 100) * lu_mem(g->gcmajorinc))
      g->GCestimate = 0;  // a major collection next time
    else
      g->GCestimate = estimate;
  }
  setpause(g, l_mem(gettotalbytes(g)));
  lua_assert(g->gcstate == GCSpropagate);
}

// Incremental work in proportion to the debt: single steps until the work
// is done (or the cycle ends), the rest carried over as debt.
void incstep(lua_State *L) {
  global_State *g = G(L);
  l_mem debt = g->GCdebt;
  int stepmul = g->gcstepmul;
  if (stepmul < MINSTEPMUL) stepmul = MINSTEPMUL;
  debt = debt / STEPMULADJ + 1;
  debt = (debt < MAX_LMEM / stepmul) ? debt * stepmul : MAX_LMEM;
  do {
    debt -= l_mem(singlestep(L));
  } while (debt > -GCSTEPSIZE && g->gcstate != GCSpause);
  if (g->gcstate == GCSpause)
    setpause(g, l_mem(g->GCestimate));
  else
    luaE_setdebt(g, (debt / stepmul) * STEPMULADJ);
}

// The test mode collects at every allocation and check while the heap is
// under 256 KiB; above that, once the heap has grown by an eighth since its
// last collection (or cycle), so that a program with a deep stack or a big
// heap (where every collection costs in proportion) stays linear.
constexpr lu_mem STRESSFULLHEAP = lu_mem(256) << 10;

bool stressdue(const global_State *g) {
  lu_mem total = gettotalbytes(g);
  return total < STRESSFULLHEAP || total >= g->gcstressnext;
}

void stressdone(global_State *g) {
  lu_mem total = gettotalbytes(g);
  g->gcstressnext = total + total / 8;
  luaE_setdebt(g, 1);  // the next collector check comes to luaC_step again
}

// The test mode's collection inside an allocation: a full one of the
// emergency kind, as a refused request runs, so it moves no block and
// leaves no object black (the code around an allocation may store the new
// object without a barrier, as everywhere in the core).
void stresscollect(lua_State *L) {
  global_State *g = G(L);
  luaC_fullgc(L, 1);
  if (isgenerational(g)) g->GCestimate = gettotalbytes(g);
  stressdone(g);
}

}  // namespace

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

void luaC_freeallobjects(lua_State *L) {
  global_State *g = G(L);
  // Finalizable objects are separated and returned: no "__gc" handler runs.
  separatetobefnz(L, true);
  lua_assert(g->finobj == nullptr);
  returnallfinalizable(g);
  g->gckind = KGC_NORMAL;
  // Every object goes, whatever its colour. Freeing a thread closes its
  // upvalues, which links them at the head of allgc, so each list is taken
  // from its head.
  for (GCObject **list : {&g->allgc, &g->fixedgc}) {
    while (*list != nullptr) {
      GCObject *o = *list;
      *list = gch(o)->next;
      freeobj(L, o);
    }
  }
  for (int i = 0; i < g->strt.size; i++) {
    while (g->strt.hash[i] != nullptr) {
      GCObject *o = g->strt.hash[i];
      g->strt.hash[i] = gch(o)->next;
      freeobj(L, o);
    }
  }
  lua_assert(g->strt.nuse == 0);
}

// ---- steps and cycles ----

void luaC_runtilstate(lua_State *L, int statesmask) {
  global_State *g = G(L);
  while (!(statesmask & (1 << g->gcstate))) singlestep(L);
}

void luaC_forcestep(lua_State *L) {
  global_State *g = G(L);
  if (isgenerational(g))
    generationalcollection(L);
  else
    incstep(L);
  // A few finalizable objects go back per step, all at the end of a cycle.
  for (int i = 0; g->tobefnz != nullptr && (i < GCFINALIZENUM || g->gcstate == GCSpause); i++)
    returnfinalizable(g);
}

void luaC_step(lua_State *L) {
  global_State *g = G(L);
  if (!g->gcrunning) {
    luaE_setdebt(g, -GCSTEPSIZE);  // the next check is GCSTEPSIZE bytes away
  } else if (g->gcstress) {
    // Test mode: every collector check runs a small incremental step (so
    // that the program runs with black objects about and a missing barrier
    // shows), or a whole generational cycle.
    if (isgenerational(g)) {
      if (!stressdue(g)) return;
      luaC_forcestep(L);
      stressdone(g);
    } else {
      if (g->gcstate == GCSpause && !stressdue(g)) return;  // a big heap: wait for growth
      luaE_setdebt(g, 0);
      luaC_forcestep(L);
      if (g->gcstate == GCSpause)
        stressdone(g);
      else
        luaE_setdebt(g, 1);
    }
  } else {
    luaC_forcestep(L);
  }
}

void luaC_fullgc(lua_State *L, int isemergency) {
  global_State *g = G(L);
  int origkind = g->gckind;
  lua_assert(origkind != KGC_EMERGENCY);
  if (isemergency) {
    g->gckind = KGC_EMERGENCY;  // nothing moves, no finalizable object returns
  } else {
    g->gckind = KGC_NORMAL;
    returnallfinalizable(g);
  }
  // Black objects may exist: a sweep first paints them white (the white
  // has not flipped, so it frees nothing still reachable).
  if (keepinvariant(g)) entersweep(L);
  luaC_runtilstate(L, bitmask(GCSpause));   // finish any sweep
  luaC_runtilstate(L, ~bitmask(GCSpause));  // start a cycle
  luaC_runtilstate(L, bitmask(GCSpause));   // run it whole
  if (origkind == KGC_GEN) luaC_runtilstate(L, bitmask(GCSpropagate));
  g->gckind = lu_byte(origkind);
  setpause(g, l_mem(gettotalbytes(g)));
  if (!isemergency) returnallfinalizable(g);
}

void luaC_changemode(lua_State *L, int mode) {
  global_State *g = G(L);
  if (mode == g->gckind) return;
  if (mode == KGC_GEN) {
    // The generational kind rests in the propagate phase.
    luaC_runtilstate(L, bitmask(GCSpropagate));
    g->GCestimate = gettotalbytes(g);
    g->gckind = KGC_GEN;
  } else {
    // A sweep paints every object white again and clears the old bits.
    g->gckind = KGC_NORMAL;
    entersweep(L);
    luaC_runtilstate(L, ~(bitmask(GCSsweepstring) | bitmask(GCSsweepudata) | bitmask(GCSsweep)));
  }
}

void luaC_allocgc(lua_State *L) {
  if (stressdue(G(L))) stresscollect(L);
}

void luaC_setstress(lua_State *L, int on) {
  global_State *g = G(L);
  g->gcstress = lu_byte(on != 0);
  if (on) luaE_setdebt(g, 1);
}

#ifdef VORN5_GC_STRESS_ENV
void luaC_stressfromenv(lua_State *L) {
  const char *mode = std::getenv("VORN5_GC_STRESS");
  if (mode == nullptr || *mode == '\0') return;
  if (std::strcmp(mode, "gen") == 0) luaC_changemode(L, KGC_GEN);
  luaC_setstress(L, 1);
}
#endif

void luaC_checkfinalizer(lua_State *L, GCObject *o, Table *mt) {
  global_State *g = G(L);
  if (testbit(gch(o)->marked, SEPARATED) || testbit(gch(o)->marked, FINALIZEDBIT) ||
      gfasttm(g, mt, TM_GC) == nullptr)
    return;
  GCheader *ho = gch(o);
  if (g->sweepgc == &ho->next) {  // do not unlink the sweep position
    lua_assert(issweepphase(g));
    g->sweepgc = sweeptolive(L, g->sweepgc, nullptr);
  }
  GCObject **p = &g->allgc;
  while (*p != o) p = &gch(*p)->next;
  *p = ho->next;
  ho->next = g->finobj;
  g->finobj = o;
  ho->marked |= bitmask(SEPARATED);
  if (!keepinvariant(g))
    makewhite(g, o);
  else
    resetoldbit(o);  // at the head of a list, so young again
}

// ---- barriers ----

void luaC_barrier_(lua_State *L, GCObject *o, GCObject *v) {
  global_State *g = G(L);
  lua_assert(isblack(o) && iswhite(v) && !isdead(g, v) && !isdead(g, o));
  if (keepinvariant(g))
    reallymarkobject(g, v);  // forward: v is reached now
  else
    makewhite(g, o);  // sweeping: o is white already as far as barriers go
}

void luaC_barrierback_(lua_State *L, GCObject *o) {
  // A changed black table turns gray again and is traversed once more in
  // the atomic phase.
  global_State *g = G(L);
  lua_assert(isblack(o) && !isdead(g, o) && gch(o)->tt == LUA_TTABLE);
  black2gray(o);
  gco2t(o)->gclist = g->grayagain;
  g->grayagain = o;
}

void luaC_barrierproto_(lua_State *L, Proto *p, Closure *c) {
  global_State *g = G(L);
  lua_assert(isblack(obj2gco(p)));
  if (p->cache == nullptr) {  // the first cached closure: a forward barrier
    luaC_objbarrier(L, p, c);
  } else {  // replacing one: traverse the prototype again
    black2gray(obj2gco(p));
    p->gclist = g->grayagain;
    g->grayagain = obj2gco(p);
  }
}

void luaC_checkupvalcolor(global_State *g, UpVal *uv) {
  GCObject *o = obj2gco(uv);
  lua_assert(!isblack(o));  // open upvalues are never black
  if (isgray(o)) {
    if (keepinvariant(g)) {
      resetoldbit(o);  // now at the head of allgc
      gray2black(o);
      markvalue(g, uv->v);
    } else {
      lua_assert(issweepphase(g));
      makewhite(g, o);
    }
  }
}

// ---- the C API's door to the collector ----

int lua_gc(lua_State *L, int what, int data) {
  global_State *g = G(L);
  int res = 0;
  switch (what) {
    case LUA_GCSTOP: g->gcrunning = 0; break;
    case LUA_GCRESTART:
      luaE_setdebt(g, 0);
      g->gcrunning = 1;
      break;
    case LUA_GCCOLLECT: luaC_fullgc(L, 0); break;
    case LUA_GCCOUNT: res = int(gettotalbytes(g) >> 10); break;
    case LUA_GCCOUNTB: res = int(gettotalbytes(g) & 0x3ff); break;
    case LUA_GCSTEP:
      if (isgenerational(g)) {
        res = g->GCestimate == 0;  // a major collection comes
        luaC_forcestep(L);
      } else {
        l_mem debt = l_mem(data) * 1024 - GCSTEPSIZE;
        if (g->gcrunning) debt += g->GCdebt;
        luaE_setdebt(g, debt);
        luaC_forcestep(L);
        if (g->gcstate == GCSpause) res = 1;  // the step ended a cycle
      }
      break;
    case LUA_GCSETPAUSE:
      res = g->gcpause;
      g->gcpause = data;
      break;
    case LUA_GCSETSTEPMUL:
      res = g->gcstepmul;
      g->gcstepmul = data;
      break;
    case LUA_GCSETMAJORINC:
      res = g->gcmajorinc;
      g->gcmajorinc = data;
      break;
    case LUA_GCISRUNNING: res = g->gcrunning; break;
    case LUA_GCGEN: luaC_changemode(L, KGC_GEN); break;
    case LUA_GCINC: luaC_changemode(L, KGC_NORMAL); break;
    default: res = -1;
  }
  return res;
}
