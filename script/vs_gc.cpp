// The collector: incremental mark and sweep over three colours, with an
// optional generational kind.
//
// Colours and the rule everything here keeps. An object is white (not yet
// reached in this cycle), gray (reached; what it points at may still be
// unreached) or black (reached, and everything it points at reached or
// queued). While the collector marks (the propagate and atomic phases, and
// always in the generational kind) no black object points at a white one.
// The barriers of vs_gc.h keep that rule when the program stores into an
// object; objects whose contents change without barriers (threads, whose
// stacks are written freely, and weak tables, whose entries the atomic
// phase must see last) never turn black: they stay gray and are traversed
// once more in the atomic phase.
//
// Two whites alternate. The atomic phase ends by swapping the current
// white, so an object still painted with the other one was not reached:
// the sweeps free those and repaint everything else with the current white
// (objects made during the sweeps get it at birth and so survive).
//
// Queues. Gray objects wait in the gray list, linked through their gclist
// field; grayagain holds what the atomic phase must traverse again
// (threads, tables that a back barrier turned gray, and the weak tables
// met while propagating); the atomic phase sorts weak tables into weak
// (weak values), ephemeron (weak keys that still have entries of unreached
// key and unreached value) and allweak (everything else with a weak key).
// Strings, userdata and closed upvalues are marked on the spot (they hold
// at most a few references) and never queue.
//
// Phases: pause -> propagate -> atomic -> sweep strings -> sweep
// finalizable objects -> sweep others -> pause. Marking is paid for by the
// bytes it traverses, sweeping by the entries it visits (85 per step at 7
// units each); a step turns allocation debt into work units.
//
// Generational kind: the collector rests in the propagate phase. A minor
// collection runs a whole cycle from there: it traverses what the barriers
// and the last atomic phase left queued (the remembered set), the roots,
// and every young object they reach, and sweeps only the young objects at
// the front of each list (objects are always added at a list's head). The
// survivors get the old bit and stay black, so later minor collections
// neither traverse nor sweep them. A major collection (a full one) comes
// when the heap has grown past the major increment of the last estimate.
//
// "__gc": an object whose metatable gets a "__gc" field moves from allgc to
// finobj. When the atomic phase finds it unreachable it goes to tobefnz and
// is marked again (it and what it reaches live one more cycle). No handler
// is ever called: the object goes back to allgc, and a later cycle frees it
// if it is still unreachable.
#include "vs_gc.h"

#include <cstring>
#include <initializer_list>

#include "vs_do.h"
#include "vs_func.h"
#include "vs_mem.h"
#include "vs_string.h"
#include "vs_table.h"

namespace {

// ---- tuning ----

constexpr int kSweepBatch = 85;        // list entries or string buckets per sweep step
constexpr int kSweepEntryWork = 7;     // work units of one visited entry
constexpr int kReturnsPerStep = 4;     // separated objects handed back per step
constexpr l_mem kDebtPerUnit = 200;    // bytes of debt that buy one work unit
constexpr int kLeastStepMul = 40;
constexpr l_mem kStressStepWork = 5000;             // test mode: work units of one check
constexpr lu_mem kStressSmallHeap = lu_mem(256) << 10;  // test mode: below this, always

// Prefetch distance (in slots) for the scans of table parts, and (in
// objects) for the parts and the headers of the mark window.
constexpr int kAhead = 8;
constexpr int kPartsAhead = 2;
constexpr int kHeaderAhead = 6;
// How deep the traversals that make room in a full window may nest.
constexpr int kMaxRelief = 4;

// ---- colours and phases ----

inline void run_to(lua_State *L, int phase) { luaC_runtilstate(L, bitmask(phase)); }

constexpr lu_byte kColourBits = lu_byte(WHITEBITS | bitmask(BLACKBIT) | bitmask(OLDBIT));

inline lu_byte marks(GCObject *o) { return gch(o)->marked; }
inline lu_byte kind_of(GCObject *o) { return gch(o)->tt; }
inline bool marking(const global_State *gs) { return gs->gcstate <= GCSatomic; }
inline bool sweeping(const global_State *gs) {
  return gs->gcstate >= GCSsweepstring && gs->gcstate <= GCSsweep;
}
inline bool young_only(const global_State *gs) { return gs->gckind == KGC_GEN; }
// Whether no black object may point at a white one now: while marking, and
// always in the generational kind, whose sweeps keep black objects black
// (old ones are never traversed again).
inline bool keeps_rule(const global_State *gs) { return marking(gs) || young_only(gs); }
inline void unwhite(GCObject *o) { gch(o)->marked &= lu_byte(~WHITEBITS); }
inline void drop_old(GCObject *o) { gch(o)->marked &= lu_byte(~bitmask(OLDBIT)); }
// Back to the current white, no longer old.
inline void repaint(const global_State *gs, GCObject *o) {
  gch(o)->marked = lu_byte((marks(o) & ~kColourBits) | luaC_white(gs));
}
inline bool white_value(const TValue *v) { return iscollectable(v) && iswhite(gcvalue(v)); }

// ---- queues ----

// The gclist field of the kinds that queue.
GCObject **queue_link(GCObject *o) {
  switch (kind_of(o)) {
    case LUA_TTABLE: return &gco2t(o)->gclist;
    case LUA_TLCL: return &gco2lcl(o)->gclist;
    case LUA_TCCL: return &gco2ccl(o)->gclist;
    case LUA_TPROTO: return &gco2p(o)->gclist;
    case LUA_TTHREAD: return &gco2th(o)->gclist;
    default: return nullptr;  // no other kind ever queues
  }
}
inline void enqueue(GCObject *o, GCObject **queue) {
  *queue_link(o) = *queue;
  *queue = o;
}
// Moves every entry of *from to the front of *to.
void splice(GCObject **from, GCObject **to) {
  while (*from != nullptr) {
    GCObject *o = *from;
    *from = *queue_link(o);
    enqueue(o, to);
  }
}

// ---- marking ----

void reallymarkobject(global_State *gs, GCObject *o);

inline void mark_ref(global_State *gs, GCObject *o) {
  if (o != nullptr && iswhite(o)) reallymarkobject(gs, o);
}
inline void mark_tv(global_State *gs, const TValue *v) {
  if (white_value(v)) reallymarkobject(gs, gcvalue(v));
}
template <class T> inline void mark_obj(global_State *gs, T *p) {
  if (p != nullptr) mark_ref(gs, obj2gco(p));
}

// Paints a white object gray. The small kinds are finished at once; the
// others queue, and their contents are marked by propagatemark.
void reallymarkobject(global_State *gs, GCObject *o) {
  lua_assert(iswhite(o) && !isdead(gs, o));
  unwhite(o);
  switch (kind_of(o)) {
    case LUA_TSHRSTR:
    case LUA_TLNGSTR:
      blacken(o);
      gs->GCmemtrav += sizestring(gco2ts(o)->len);
      return;
    case LUA_TUSERDATA: {
      Udata *u = gco2u(o);
      mark_obj(gs, u->metatable);
      mark_obj(gs, u->env);
      blacken(o);
      gs->GCmemtrav += sizeudata(u->len);
      return;
    }
    case LUA_TUPVAL: {
      // An open upvalue stays gray: its value is a stack slot, which the
      // atomic phase marks again while the upvalue is still open.
      UpVal *up = gco2uv(o);
      mark_tv(gs, up->v);
      if (up->v == &up->u.value) blacken(o);
      gs->GCmemtrav += sizeof(UpVal);
      return;
    }
    default:
      if (MarkWindow *w = gs->markwindow; w != nullptr && w->top < MarkWindow::kSize)
        w->slot[w->top++] = o;
      else
        enqueue(o, &gs->gray);
      return;
  }
}

// The per-kind metatables are roots.
void markmt(global_State *gs) {
  for (Table *mt : gs->mt) mark_obj(gs, mt);
}

void mark_separated(global_State *gs) {
  for (GCObject *o = gs->tobefnz; o != nullptr; o = gch(o)->next) mark_ref(gs, o);
}

// Open upvalues reached by marking are still gray; their values are stack
// slots of threads that may be unreachable themselves.
void mark_open_values(global_State *gs) {
  for (UpVal *uv = gs->uvhead.u.l.next; uv != &gs->uvhead; uv = uv->u.l.next)
    if (isgray(obj2gco(uv))) mark_tv(gs, uv->v);
}

// ---- traversal ----

void relieve(global_State *gs);

// Marks n values, fetching the objects a few slots ahead.
void mark_run(global_State *gs, const TValue *v, int n) {
  for (int i = 0; i < n; i++) {
    if (i + kAhead < n && iscollectable(v + i + kAhead)) __builtin_prefetch(gcvalue(v + i + kAhead));
    mark_tv(gs, v + i);
    if ((i & 31) == 31) relieve(gs);
  }
}

// A node whose value is nil is no entry: its key may go, but stays as a
// dead key so that a traversal can still step past it.
inline void drop_key(Node *n) {
  if (iscollectable(gkey(n))) setdeadvalue(gkey(n));
}

inline void clear_entry(Node *n) {
  setnilvalue(gval(n));
  drop_key(n);
}

// Weak entries: a value that may be cleared. Strings are values, not
// references to objects: they are marked, never cleared.
bool iscleared(global_State *gs, const TValue *v) {
  if (!iscollectable(v)) return false;
  if (ttisstring(v)) {
    mark_ref(gs, gcvalue(v));
    return false;
  }
  return iswhite(gcvalue(v));
}

void mark_strong_nodes(global_State *gs, Table *t) {
  Node *end = gnode(t, sizenode(t));
  for (Node *n = gnode(t, 0); n < end; n++) {
    if (n + kAhead < end) {
      Node *a = n + kAhead;
      if (iscollectable(gval(a))) __builtin_prefetch(gcvalue(gval(a)));
      if (iscollectable(gkey(a))) __builtin_prefetch(gcvalue(gkey(a)));
    }
    if (ttisnil(gval(n))) {
      drop_key(n);
    } else {
      mark_tv(gs, gkey(n));
      mark_tv(gs, gval(n));
    }
    if (((n - gnode(t, 0)) & 31) == 31) relieve(gs);
  }
}

// Weak values, strong keys.
void mark_keys_only(global_State *gs, Table *t) {
  Node *end = gnode(t, sizenode(t));
  for (Node *n = gnode(t, 0); n < end; n++) {
    if (ttisnil(gval(n)))
      drop_key(n);
    else
      mark_tv(gs, gkey(n));
  }
  enqueue(obj2gco(t), &gs->weak);
}

// Weak keys: a value is reached only once its key is. Marks the values of
// reached keys and the array part; true when it marked anything. The table
// goes to the ephemeron list while it has an entry whose key and value are
// both unreached (a later mark may reach that key), else to allweak.
bool traverseephemeron(global_State *gs, Table *t) {
  bool marked = false;
  bool pending = false;
  for (int i = 0; i < t->sizearray; i++) {
    if (white_value(&t->array[i])) {
      marked = true;
      reallymarkobject(gs, gcvalue(&t->array[i]));
    }
  }
  Node *end = gnode(t, sizenode(t));
  for (Node *n = gnode(t, 0); n < end; n++) {
    if (ttisnil(gval(n))) {
      drop_key(n);
    } else if (iscleared(gs, gkey(n))) {
      if (white_value(gval(n))) pending = true;
    } else if (white_value(gval(n))) {
      marked = true;
      reallymarkobject(gs, gcvalue(gval(n)));
    }
  }
  enqueue(obj2gco(t), pending ? &gs->ephemeron : &gs->allweak);
  return marked;
}

lu_mem table_bytes(const Table *t) {
  lu_mem bytes = sizeof(Table) + sizeof(TValue) * lu_mem(t->sizearray);
  if (!luaH_isdummy(t->node)) bytes += sizeof(Node) * lu_mem(sizenode(t));
  return bytes;
}

void scan_table(global_State *gs, Table *t) {
  mark_obj(gs, t->metatable);
  bool weakkeys = false, weakvalues = false;
  const TValue *mode = gfasttm(gs, t->metatable, TM_MODE);
  if (mode != nullptr && ttisstring(mode)) {
    weakkeys = std::strchr(svalue(mode), 'k') != nullptr;
    weakvalues = std::strchr(svalue(mode), 'v') != nullptr;
  }
  if (!weakkeys && !weakvalues) {
    mark_run(gs, t->array, t->sizearray);
    mark_strong_nodes(gs, t);
    return;
  }
  // A weak table stays gray; while the program still runs it only waits
  // for the atomic phase.
  regray(obj2gco(t));
  if (gs->gcstate == GCSpropagate)
    enqueue(obj2gco(t), &gs->grayagain);
  else if (weakkeys && weakvalues)
    enqueue(obj2gco(t), &gs->allweak);
  else if (weakvalues)
    mark_keys_only(gs, t);
  else
    traverseephemeron(gs, t);
}

lu_mem scan_proto(global_State *gs, Proto *p) {
  if (p->cache != nullptr && iswhite(obj2gco(p->cache))) p->cache = nullptr;  // the cache is weak
  mark_obj(gs, p->source);
  mark_run(gs, p->k, p->sizek);
  for (int i = 0; i < p->sizeupvalues; i++) mark_obj(gs, p->upvalues[i].name);
  for (int i = 0; i < p->sizep; i++) mark_obj(gs, p->p[i]);
  for (int i = 0; i < p->sizelocvars; i++) mark_obj(gs, p->locvars[i].varname);
  return sizeof(Proto) + sizeof(Instruction) * lu_mem(p->sizecode) +
         sizeof(TValue) * lu_mem(p->sizek) + sizeof(Proto *) * lu_mem(p->sizep) +
         sizeof(int) * lu_mem(p->sizelineinfo) + sizeof(LocVar) * lu_mem(p->sizelocvars) +
         sizeof(Upvaldesc) * lu_mem(p->sizeupvalues);
}

// The live part of a stack is below its top. In the atomic phase the rest
// is cleared, so that a later growth of the top finds no stale references.
lu_mem scan_thread(global_State *gs, lua_State *th) {
  if (th->stack == nullptr) return sizeof(lua_State);  // still being made
  mark_run(gs, th->stack, int(th->top - th->stack));
  if (gs->gcstate == GCSatomic)
    for (StkId s = th->top; s < th->stack + th->stacksize; s++) setnilvalue(s);
  return sizeof(lua_State) + sizeof(TValue) * lu_mem(th->stacksize);
}

// Takes one gray object, paints it black (or keeps it gray, for threads
// and weak tables) and marks what it refers to.
// Starts fetching the parts of a queued object whose header is at hand.
inline void fetch_parts(GCObject *o) {
  if (kind_of(o) == LUA_TTABLE) {
    __builtin_prefetch(gco2t(o)->array);
    __builtin_prefetch(gco2t(o)->node);
  }
}

void scan_gray(global_State *gs, GCObject *o) {
  blacken(o);
  switch (kind_of(o)) {
    case LUA_TTABLE: {
      Table *t = gco2t(o);
      scan_table(gs, t);
      gs->GCmemtrav += table_bytes(t);
      return;
    }
    case LUA_TLCL: {
      LClosure *c = gco2lcl(o);
      mark_obj(gs, c->p);
      for (int i = 0; i < c->nupvalues; i++) mark_obj(gs, c->upvals[i]);
      gs->GCmemtrav += sizeLclosure(c->nupvalues);
      return;
    }
    case LUA_TCCL: {
      CClosure *c = gco2ccl(o);
      mark_run(gs, c->upvalue, c->nupvalues);
      gs->GCmemtrav += sizeCclosure(c->nupvalues);
      return;
    }
    case LUA_TPROTO: gs->GCmemtrav += scan_proto(gs, gco2p(o)); return;
    case LUA_TTHREAD:
      regray(o);
      enqueue(o, &gs->grayagain);
      gs->GCmemtrav += scan_thread(gs, gco2th(o));
      return;
  }
}

void propagatemark(global_State *gs) {
  GCObject *o = gs->gray;
  gs->gray = *queue_link(o);
  // Fetch ahead along the queue: the next object's parts and the header of
  // the one after it (the queue's objects were pushed long ago).
  if (GCObject *next = gs->gray) {
    fetch_parts(next);
    if (GCObject *after = *queue_link(next)) __builtin_prefetch(after);
  }
  scan_gray(gs, o);
}

// Traverses the window's objects, the newest first, until level are left.
void drain_window(global_State *gs, MarkWindow *w, int level) {
  while (w->top > level) {
    GCObject *o = w->slot[--w->top];
    if (w->top >= kPartsAhead) fetch_parts(w->slot[w->top - kPartsAhead]);
    if (w->top >= kHeaderAhead) __builtin_prefetch(w->slot[w->top - kHeaderAhead]);
    scan_gray(gs, o);
  }
}

// Called now and then by the scans of long runs of values: when the window
// is nearly full, its newest objects are traversed at once (any gray
// object may go at any time), so that a table with many children does not
// spill them to the gray list. The nesting is bounded.
void relieve(global_State *gs) {
  MarkWindow *w = gs->markwindow;
  if (w == nullptr || w->top < MarkWindow::kSize - MarkWindow::kSize / 4 ||
      w->depth >= kMaxRelief)
    return;
  w->depth++;
  drain_window(gs, w, MarkWindow::kSize / 4);
  w->depth--;
}

// Propagates until nothing is gray. Meanwhile newly reached objects go to
// a window on the C stack rather than the gray list (which takes over when
// the window is full): there the objects that come next can be fetched a
// few steps ahead, which a linked list does not allow.
void drain(global_State *gs) {
  MarkWindow window;
  MarkWindow *outer = gs->markwindow;
  gs->markwindow = &window;
  for (;;) {
    drain_window(gs, &window, 0);
    if (gs->gray == nullptr) break;
    propagatemark(gs);
  }
  gs->markwindow = outer;
}

// Marking through weak keys can reach new keys of other tables: traverse
// the ephemeron tables again until a whole round marks nothing.
void settle_ephemerons(global_State *gs) {
  bool again;
  do {
    again = false;
    GCObject *list = gs->ephemeron;
    gs->ephemeron = nullptr;
    while (list != nullptr) {
      Table *t = gco2t(list);
      list = t->gclist;
      if (traverseephemeron(gs, t)) {
        drain(gs);
        again = true;
      }
    }
  } while (again);
}

// ---- clearing weak entries ----

void clear_keys(global_State *gs, GCObject *list) {
  for (; list != nullptr; list = gco2t(list)->gclist) {
    Table *t = gco2t(list);
    Node *end = gnode(t, sizenode(t));
    for (Node *n = gnode(t, 0); n < end; n++) {
      if (!ttisnil(gval(n)) && iscleared(gs, gkey(n))) clear_entry(n);
    }
  }
}

// Clears the unreached values of the tables of list, up to stop.
void clearvalues(global_State *gs, GCObject *list, GCObject *stop) {
  for (; list != stop; list = gco2t(list)->gclist) {
    Table *t = gco2t(list);
    for (int i = 0; i < t->sizearray; i++)
      if (iscleared(gs, &t->array[i])) setnilvalue(&t->array[i]);
    Node *end = gnode(t, sizenode(t));
    for (Node *n = gnode(t, 0); n < end; n++) {
      if (!ttisnil(gval(n)) && iscleared(gs, gval(n))) clear_entry(n);
    }
  }
}

// ---- finalizable objects ----

// Moves the unreached objects of finobj (all of them when everything goes)
// to the end of tobefnz, in their order.
void separate(global_State *gs, bool everything) {
  GCObject **tail = &gs->tobefnz;
  while (*tail != nullptr) tail = &gch(*tail)->next;
  GCObject **link = &gs->finobj;
  while (GCObject *o = *link) {
    if (!everything && !iswhite(o)) {
      link = &gch(o)->next;
      continue;
    }
    *link = gch(o)->next;
    gch(o)->next = nullptr;
    gch(o)->marked |= bitmask(FINALIZEDBIT);
    *tail = o;
    tail = &gch(o)->next;
  }
}

// Where a finalizer would run: the first separated object goes back to
// allgc, no longer separated. Outside the mark phases it gets the current
// white (it was never swept); during marking it keeps its colour, which
// the marking of tobefnz gave it.
void hand_back(global_State *gs) {
  GCObject *o = gs->tobefnz;
  gs->tobefnz = gch(o)->next;
  gch(o)->next = gs->allgc;
  gs->allgc = o;
  gch(o)->marked &= lu_byte(~bitmask(SEPARATED));
  drop_old(o);
  if (!marking(gs)) repaint(gs, o);
}

void hand_back_all(global_State *gs) {
  while (gs->tobefnz != nullptr) hand_back(gs);
}

// ---- freeing and sweeping ----

// Gives an object's memory back: the kinds with parts through their own
// module, the others by their size.
void freeobj(lua_State *L, GCObject *victim) {
  size_t bytes = 0;
  switch (kind_of(victim)) {
    case LUA_TTABLE: return luaH_free(L, gco2t(victim));
    case LUA_TPROTO: return luaF_freeproto(L, gco2p(victim));
    case LUA_TUPVAL: return luaF_freeupval(L, gco2uv(victim));
    case LUA_TTHREAD: return luaE_freethread(L, gco2th(victim));
    case LUA_TLCL: bytes = sizeLclosure(gco2lcl(victim)->nupvalues); break;
    case LUA_TCCL: bytes = sizeCclosure(gco2ccl(victim)->nupvalues); break;
    case LUA_TUSERDATA: bytes = sizeudata(gco2u(victim)->len); break;
    case LUA_TSHRSTR:
      G(L)->strt.nuse--;  // its chain link was cut by the sweep
      bytes = sizestring(gco2ts(victim)->len);
      break;
    case LUA_TLNGSTR: bytes = sizestring(gco2ts(victim)->len); break;
  }
  luaM_freemem(L, victim, bytes);
}

// The verdict of a sweep on one object: free it, or keep it repainted.
// In the generational kind survivors become old and keep their colour, and
// an old object ends the sweep of a list kept in age order (everything
// behind it is old); the string chains, which a resize of the table
// reorders, are swept whole.
enum class Verdict { Free, Kept, OldRest };

inline Verdict judge(global_State *gs, GCObject *o, lu_byte deadwhite, bool gen, bool aged) {
  lu_byte m = marks(o);
  if ((m & deadwhite) != 0 && !testbit(m, FIXEDBIT)) return Verdict::Free;
  if (gen) {
    if (testbit(m, OLDBIT)) return aged ? Verdict::OldRest : Verdict::Kept;
    gch(o)->marked = lu_byte(m | bitmask(OLDBIT));
  } else {
    gch(o)->marked = lu_byte((m & ~kColourBits) | luaC_white(gs));
  }
  return Verdict::Kept;
}

GCObject **sweep_list(lua_State *L, GCObject **link, lu_mem budget, bool aged = true);

// A live thread: its open upvalues (the whole list, which is kept in stack
// order rather than age order) and, outside emergencies, its stack size.
void sweepthread(lua_State *L, lua_State *th) {
  sweep_list(L, &th->openupval, MAX_LUMEM, false);
  if (G(L)->gckind != KGC_EMERGENCY) luaD_shrinkstack(th);
}

// Sweeps up to budget entries from *link; returns where to go on, or null
// when the list is done. aged: the list is in age order (newest first).
GCObject **sweep_list(lua_State *L, GCObject **link, lu_mem budget, bool aged) {
  global_State *gs = G(L);
  const lu_byte deadwhite = lu_byte(otherwhite(gs) & WHITEBITS);
  const bool gen = young_only(gs);
  for (; budget > 0; budget--) {
    GCObject *o = *link;
    if (o == nullptr) return nullptr;
    switch (judge(gs, o, deadwhite, gen, aged)) {
      case Verdict::Free:
        *link = gch(o)->next;
        freeobj(L, o);
        break;
      case Verdict::OldRest: return nullptr;
      case Verdict::Kept:
        if (kind_of(o) == LUA_TTHREAD) sweepthread(L, gco2th(o));
        link = &gch(o)->next;
        break;
    }
  }
  return *link != nullptr ? link : nullptr;
}

// ---- whole sweeps of allgc, in lanes ----
//
// A list walk is a chain of dependent loads: with a heap bigger than the
// caches, one miss per object. A sweep of allgc that runs in one go (any
// sweep reached through luaC_runtilstate, such as a full collection's)
// therefore walks several stretches of the list at once, a step of each
// in turn, so that their misses overlap. The stretches start at bookmarks,
// survivors of the previous whole sweep picked evenly along the list.
//
// A bookmark stays valid while only whole sweeps take objects out of
// allgc: a sweep in steps, a generational sweep, moving a bookmark to
// finobj and closing the state drop them all (lanemarks = 0). New objects
// go in front of the first stretch and do not matter.

constexpr int kLaneSamples = 32;         // bookmark candidates kept per stretch
constexpr lu_mem kLeastPerLane = 1024;   // fewer survivors a stretch: no bookmarks

// Every stride-th survivor of a stretch, thinned out (stride doubled) to
// stay within kLaneSamples.
struct LaneSamples {
  GCObject *obj[kLaneSamples];
  lu_mem pos[kLaneSamples];
  int n = 0;
  lu_mem stride = 1;
  void offer(GCObject *o, lu_mem index) {
    if (index % stride != 0) return;
    if (n == kLaneSamples) {
      int k = 0;
      for (int i = 0; i < n; i += 2, k++) {
        obj[k] = obj[i];
        pos[k] = pos[i];
      }
      n = k;
      stride *= 2;
      if (index % stride != 0) return;
    }
    obj[n] = o;
    pos[n] = index;
    n++;
  }
};

struct Lane {
  GCObject **link = nullptr;  // where the stretch's next object is linked
  GCObject *end = nullptr;    // the next stretch's bookmark (null: the list's end)
  lu_mem kept = 0;
  LaneSamples samples;
};

// Judges one object of a lane: freed, or kept and offered as a bookmark.
// gen: survivors become old (every object is young in such a sweep).
inline void lane_step(lua_State *L, Lane &lane, GCObject *o, lu_byte deadwhite, bool gen) {
  global_State *gs = G(L);
  if (judge(gs, o, deadwhite, gen, false) == Verdict::Free) {
    *lane.link = gch(o)->next;
    freeobj(L, o);
    return;
  }
  if (kind_of(o) == LUA_TTHREAD) sweepthread(L, gco2th(o));
  lane.samples.offer(o, lane.kept++);
  lane.link = &gch(o)->next;
}

// New bookmarks from the lanes' samples: the first candidate at or past
// each k / VS_GCLANES of the survivors.
void pick_bookmarks(global_State *gs, Lane *lanes, int count) {
  lu_mem total = 0;
  for (int i = 0; i < count; i++) total += lanes[i].kept;
  gs->lanemarks = 0;
  if (total < kLeastPerLane * VS_GCLANES) return;
  lu_mem offset = 0;
  int want = 1;
  for (int i = 0; i < count && want < VS_GCLANES; i++) {
    const LaneSamples &s = lanes[i].samples;
    for (int j = 0; j < s.n && want < VS_GCLANES; j++) {
      if (offset + s.pos[j] >= total / VS_GCLANES * lu_mem(want)) {
        gs->lanemark[gs->lanemarks++] = s.obj[j];
        want++;
      }
    }
    offset += lanes[i].kept;
  }
}

void sweep_allgc_whole(lua_State *L, bool gen) {
  global_State *gs = G(L);
  const lu_byte deadwhite = lu_byte(otherwhite(gs) & WHITEBITS);
  Lane lanes[VS_GCLANES];
  const int count = gs->lanemarks + 1;
  for (int i = 0; i < count; i++) {
    lanes[i].link = i == 0 ? &gs->allgc : &gch(gs->lanemark[i - 1])->next;
    lanes[i].end = i + 1 < count ? gs->lanemark[i] : nullptr;
  }
  for (bool busy = true; busy;) {
    busy = false;
    for (int i = 0; i < count; i++) {
      GCObject *o = *lanes[i].link;
      if (o == lanes[i].end) continue;
      busy = true;
      lane_step(L, lanes[i], o, deadwhite, gen);
    }
  }
  // The bookmarks themselves, the last one first: each sits at the end of
  // the stretch before it (whose link the fix-up may write).
  for (int i = count - 1; i >= 1; i--) {
    lua_assert(*lanes[i - 1].link == gs->lanemark[i - 1]);
    lane_step(L, lanes[i - 1], gs->lanemark[i - 1], deadwhite, gen);
  }
  pick_bookmarks(gs, lanes, count);
}

// One bucket of the string table.
void sweep_bucket(lua_State *L, int i) {
  stringtable *st = &G(L)->strt;
  if (i + kAhead < st->size) __builtin_prefetch(st->hash[i + kAhead]);
  sweep_list(L, &st->hash[i], MAX_LUMEM, false);
}

// At the end of a cycle (not in an emergency): the string table halves
// while under a quarter full, and the shared buffer is given back.
void trim(lua_State *L) {
  global_State *gs = G(L);
  if (gs->gckind == KGC_EMERGENCY) return;
  int size = gs->strt.size;
  if (gs->strt.nuse < lu_int32(size / 4) && size / 2 >= MINSTRTABSIZE) luaS_resize(L, size / 2);
  luaZ_freebuffer(L, &gs->buff);
}

// ---- the cycle ----

void begin_cycle(global_State *gs) {
  gs->gray = gs->grayagain = nullptr;
  gs->weak = gs->ephemeron = gs->allweak = nullptr;
  gs->GCmemtrav = 0;
  mark_obj(gs, gs->mainthread);
  mark_tv(gs, &gs->l_registry);
  markmt(gs);
  mark_separated(gs);
  gs->gcstate = GCSpropagate;
}

// The atomic phase: with the program held, finish marking, settle the weak
// tables, separate unreached finalizable objects and swap the whites.
lu_mem finish_marking(lua_State *L) {
  global_State *gs = G(L);
  gs->gcstate = GCSatomic;
  lu_mem before = gs->GCmemtrav;
  mark_obj(gs, L);
  mark_tv(gs, &gs->l_registry);
  markmt(gs);
  mark_open_values(gs);
  drain(gs);
  // Everything that waited, and (generational kind) the weak tables the
  // last atomic phase sorted, are traversed again.
  splice(&gs->weak, &gs->grayagain);
  splice(&gs->ephemeron, &gs->grayagain);
  splice(&gs->allweak, &gs->grayagain);
  gs->gray = gs->grayagain;
  gs->grayagain = nullptr;
  drain(gs);
  settle_ephemerons(gs);
  // Weak values of unreached objects go now, before the separated objects
  // are marked; keys go only when their object is really collected.
  clearvalues(gs, gs->weak, nullptr);
  clearvalues(gs, gs->allweak, nullptr);
  GCObject *weak_seen = gs->weak, *allweak_seen = gs->allweak;
  separate(gs, false);
  mark_separated(gs);
  drain(gs);
  settle_ephemerons(gs);
  clear_keys(gs, gs->ephemeron);
  clear_keys(gs, gs->allweak);
  clearvalues(gs, gs->weak, weak_seen);
  clearvalues(gs, gs->allweak, allweak_seen);
  gs->currentwhite = otherwhite(gs);
  return gs->GCmemtrav - before;
}

// Starts the sweeps. Also used without a swap of the whites, to repaint
// every object white (nothing then counts as dead).
void entersweep(global_State *gs) {
  gs->sweepstrgc = 0;
  gs->sweepfin = &gs->finobj;
  gs->sweepgc = &gs->allgc;
  gs->gcstate = GCSsweepstring;
}

// The end of the sweeps: the main thread (which lives outside the lists)
// is swept too, the tables trimmed, the estimate taken.
void end_sweep(lua_State *L) {
  global_State *gs = G(L);
  lua_State *main = gs->mainthread;
  if (young_only(gs))
    main->marked |= bitmask(OLDBIT);
  else
    repaint(gs, obj2gco(main));
  sweepthread(L, main);
  trim(L);
  gs->gcstate = GCSpause;
  if (!young_only(gs)) gs->GCestimate = gettotalbytes(gs);
}

// The single steps of the phases; each returns its cost in work units.
l_mem propagate_step(global_State *gs) {
  if (gs->gray == nullptr) {
    gs->gcstate = GCSatomic;  // nothing left to propagate
    return 0;
  }
  lu_mem before = gs->GCmemtrav;
  propagatemark(gs);
  return l_mem(gs->GCmemtrav - before);
}

l_mem string_sweep_step(lua_State *L) {
  global_State *gs = G(L);
  int from = gs->sweepstrgc;
  int to = from + kSweepBatch < gs->strt.size ? from + kSweepBatch : gs->strt.size;
  for (int b = from; b < to; b++) sweep_bucket(L, b);
  gs->sweepstrgc = to;
  if (to == gs->strt.size) gs->gcstate = GCSsweepudata;
  return l_mem(to - from) * kSweepEntryWork;
}

constexpr l_mem kListSweepWork = l_mem(kSweepBatch) * kSweepEntryWork;

// One bounded piece of work of the current phase.
l_mem singlestep(lua_State *L) {
  global_State *gs = G(L);
  switch (gs->gcstate) {
    case GCSpause:
      begin_cycle(gs);
      return l_mem(gs->GCmemtrav);
    case GCSpropagate: return propagate_step(gs);
    case GCSatomic: {
      l_mem work = l_mem(finish_marking(L));
      entersweep(gs);
      return work;
    }
    case GCSsweepstring: return string_sweep_step(L);
    case GCSsweepudata:
      gs->sweepfin = sweep_list(L, gs->sweepfin, kSweepBatch);
      if (gs->sweepfin == nullptr) gs->gcstate = GCSsweep;
      return kListSweepWork;
    case GCSsweep:
      gs->lanemarks = 0;  // a sweep in steps may free a bookmark
      gs->sweepgc = sweep_list(L, gs->sweepgc, kSweepBatch);
      if (gs->sweepgc == nullptr) end_sweep(L);
      return kListSweepWork;
  }
  return 0;
}

// The next cycle starts when the heap reaches estimate / 100 * pause.
void setpause(global_State *gs, lu_mem estimate) {
  l_mem base = l_mem(estimate / 100);
  if (base < 1) base = 1;
  l_mem threshold = gs->gcpause < MAX_LMEM / base ? base * gs->gcpause : MAX_LMEM;
  luaE_setdebt(gs, l_mem(gettotalbytes(gs)) - threshold);
}

// The incremental kind: work in proportion to the debt, the rest carried.
void incremental_step(lua_State *L) {
  global_State *gs = G(L);
  l_mem mul = gs->gcstepmul < kLeastStepMul ? kLeastStepMul : gs->gcstepmul;
  l_mem units = gs->GCdebt / kDebtPerUnit + 1;
  l_mem work = units < MAX_LMEM / mul ? units * mul : MAX_LMEM;
  do {
    work -= singlestep(L);
  } while (work > -GCSTEPSIZE && gs->gcstate != GCSpause);
  if (gs->gcstate == GCSpause)
    setpause(gs, gs->GCestimate);
  else
    luaE_setdebt(gs, (work / mul) * kDebtPerUnit);
}

// The generational kind: a minor collection, or a major one when the last
// minor found the heap past the major increment (GCestimate 0 marks that).
void generational_step(lua_State *L) {
  global_State *gs = G(L);
  lua_assert(gs->gcstate == GCSpropagate);
  if (gs->GCestimate == 0) {
    luaC_fullgc(L, 0);
    gs->GCestimate = gettotalbytes(gs);
  } else {
    lu_mem estimate = gs->GCestimate;
    run_to(L, GCSpause);
    hand_back_all(gs);
    gs->gcstate = GCSpropagate;  // the old objects stay marked: no new cycle
    bool grown = gettotalbytes(gs) > (estimate / 100) * lu_mem(gs->gcmajorinc);
    gs->GCestimate = grown ? 0 : estimate;
  }
  setpause(gs, gettotalbytes(gs));
}

// ---- the test mode ----
//
// With the heap under 256 KiB every allocation and check collects; above
// that only once the heap has grown by an eighth since the last time.

bool stress_due(const global_State *gs) {
  lu_mem total = gettotalbytes(gs);
  return total < kStressSmallHeap || total >= gs->gcstressnext;
}

void stress_rearm(global_State *gs) {
  lu_mem total = gettotalbytes(gs);
  gs->gcstressnext = total + total / 8;
  luaE_setdebt(gs, 1);  // every check comes back to luaC_step
}

void stress_check(lua_State *L) {
  global_State *gs = G(L);
  if (young_only(gs)) {
    if (stress_due(gs)) {
      generational_step(L);
      stress_rearm(gs);
    } else {
      luaE_setdebt(gs, 1);
    }
    return;
  }
  if (gs->gcstate == GCSpause && !stress_due(gs)) {
    luaE_setdebt(gs, 1);
    return;
  }
  l_mem done = 0;
  do {
    done += singlestep(L);
  } while (done < kStressStepWork && gs->gcstate != GCSpause);
  if (gs->gcstate == GCSpause) {
    hand_back_all(gs);
    stress_rearm(gs);
  } else {
    luaE_setdebt(gs, 1);
  }
}

// Unlinks o from allgc, keeping the sweep position valid.
void unlink_from_allgc(global_State *gs, GCObject *o) {
  GCObject **link = &gs->allgc;
  while (*link != o) link = &gch(*link)->next;
  if (gs->sweepgc == &gch(o)->next) gs->sweepgc = link;
  gs->lanemarks = 0;  // o may be a bookmark
  *link = gch(o)->next;
}

}  // namespace

// ---- entry points ----

GCObject *luaC_newobj(lua_State *L, int tt, size_t sz, GCObject **list, int offset) {
  global_State *gs = G(L);
  char *block = static_cast<char *>(luaM_newobject(L, tt & 0x0f, sz));
  GCObject *o = reinterpret_cast<GCObject *>(block + offset);
  GCObject **head = list != nullptr ? list : &gs->allgc;
  gch(o)->marked = luaC_white(gs);
  gch(o)->tt = lu_byte(tt);
  gch(o)->next = *head;
  *head = o;
  return o;
}

// Runs phases until one of the set of phases is reached. A phase that is passed
// whole runs in one go (the same work as its single steps, without their
// bookkeeping).
void luaC_runtilstate(lua_State *L, int phases) {
  global_State *gs = G(L);
  while ((phases & bitmask(gs->gcstate)) == 0) {
    switch (gs->gcstate) {
      case GCSpropagate:
        drain(gs);
        gs->gcstate = GCSatomic;
        break;
      case GCSsweepudata:
        sweep_list(L, gs->sweepfin, MAX_LUMEM);
        gs->sweepfin = nullptr;
        gs->gcstate = GCSsweep;
        break;
      case GCSsweep:
        if (!young_only(gs) && gs->sweepgc == &gs->allgc) {
          sweep_allgc_whole(L, false);
        } else {
          gs->lanemarks = 0;
          sweep_list(L, gs->sweepgc, MAX_LUMEM);
        }
        gs->sweepgc = nullptr;
        end_sweep(L);
        break;
      default: singlestep(L); break;
    }
  }
}

void luaC_forcestep(lua_State *L) {
  global_State *gs = G(L);
  if (young_only(gs)) {
    generational_step(L);
    return;
  }
  incremental_step(L);
  if (gs->gcstate == GCSpause) {
    hand_back_all(gs);
  } else {
    for (int i = 0; i < kReturnsPerStep && gs->tobefnz != nullptr; i++) hand_back(gs);
  }
}

void luaC_step(lua_State *L) {
  global_State *gs = G(L);
  if (!gs->gcrunning) {
    luaE_setdebt(gs, -GCSTEPSIZE);  // look again in a while
  } else if (gs->gcstress) {
    stress_check(L);
  } else {
    luaC_forcestep(L);
  }
}

// A whole cycle now. A half-done mark is thrown away first (a sweep with
// no swap of the whites repaints everything). The emergency kind moves no
// block and hands nothing back. In the generational kind the final sweep
// makes every survivor old and the collector rests in the propagate phase.
void luaC_fullgc(lua_State *L, int isemergency) {
  global_State *gs = G(L);
  int kind = gs->gckind;
  gs->gckind = isemergency ? KGC_EMERGENCY : KGC_NORMAL;
  if (marking(gs)) entersweep(gs);
  run_to(L, GCSpause);
  run_to(L, GCSpropagate);
  if (kind == KGC_GEN && !isemergency) {
    // Every object is young now: the final sweep walks all of allgc (in
    // lanes) and makes the survivors old.
    gs->gckind = KGC_GEN;
    run_to(L, GCSsweep);
    sweep_allgc_whole(L, true);
    gs->sweepgc = nullptr;
    end_sweep(L);
  } else {
    run_to(L, GCSpause);
  }
  gs->gckind = kind;
  if (kind == KGC_GEN) {
    if (isemergency)
      run_to(L, GCSpropagate);
    else
      gs->gcstate = GCSpropagate;
    gs->GCestimate = gettotalbytes(gs);
  }
  if (!isemergency) hand_back_all(gs);
  setpause(gs, gettotalbytes(gs));
}

void luaC_changemode(lua_State *L, int mode) {
  global_State *gs = G(L);
  if (mode == gs->gckind) return;
  if (mode == KGC_GEN) {
    run_to(L, GCSpause);
    run_to(L, GCSpropagate);
    gs->GCestimate = gettotalbytes(gs);
    gs->gckind = KGC_GEN;
  } else {
    // Repaint everything white and young.
    gs->gckind = KGC_NORMAL;
    entersweep(gs);
    run_to(L, GCSpause);
  }
}

// Everything goes when the state closes: separated or not, fixed or not.
// The phase is set to the pause and the kind to the incremental one first,
// so that closing the upvalues of a freed thread marks nothing: the value
// in such an upvalue's slot may be freed already.
void luaC_freeallobjects(lua_State *L) {
  global_State *gs = G(L);
  separate(gs, true);
  hand_back_all(gs);
  gs->gcstate = GCSpause;
  gs->gckind = KGC_NORMAL;
  gs->lanemarks = 0;
  for (GCObject **list : {&gs->finobj, &gs->allgc}) {
    while (GCObject *o = *list) {
      *list = gch(o)->next;
      freeobj(L, o);
    }
  }
  for (int i = 0; i < gs->strt.size; i++) {
    while (GCObject *o = gs->strt.hash[i]) {
      gs->strt.hash[i] = gch(o)->next;
      freeobj(L, o);
    }
  }
}

void luaC_checkfinalizer(lua_State *L, GCObject *o, Table *mt) {
  global_State *gs = G(L);
  lu_byte m = marks(o);
  if (testbit(m, SEPARATED) || testbit(m, FINALIZEDBIT) || gfasttm(gs, mt, TM_GC) == nullptr) return;
  unlink_from_allgc(gs, o);
  // finobj may be swept already: an object not yet swept is repainted now.
  if (sweeping(gs)) repaint(gs, o);
  drop_old(o);
  gch(o)->next = gs->finobj;
  gs->finobj = o;
  gch(o)->marked |= bitmask(SEPARATED);
}

// ---- barriers ----

void luaC_barrier_(lua_State *L, GCObject *o, GCObject *v) {
  global_State *gs = G(L);
  lua_assert(isblack(o) && iswhite(v) && !isdead(gs, v) && !isdead(gs, o));
  if (keeps_rule(gs))
    reallymarkobject(gs, v);  // keep the rule: v is reached now
  else
    repaint(gs, o);  // sweeping: o stops being black instead
}

void luaC_barrierback_(lua_State *L, GCObject *o) {
  global_State *gs = G(L);
  lua_assert(isblack(o) && !isdead(gs, o) && gch(o)->tt == LUA_TTABLE);
  regray(o);
  enqueue(o, &gs->grayagain);
}

// A black prototype gets a closure for its cache. Its first one is simply
// reached (a forward barrier). A replaced one makes the prototype gray
// again, so that the atomic phase drops the cache when nothing else held
// the closure; while sweeping nothing is needed then (the closure has the
// current white).
void luaC_barrierproto_(lua_State *L, Proto *p, Closure *c) {
  global_State *gs = G(L);
  GCObject *holder = obj2gco(p);
  if (p->cache == nullptr) {
    if (iswhite(obj2gco(c))) luaC_barrier_(L, holder, obj2gco(c));
  } else if (keeps_rule(gs)) {
    regray(holder);
    enqueue(holder, &gs->grayagain);
  }
}

// An upvalue just closed holds its value itself; where the rule is kept, a
// gray one turns black with its value marked, otherwise it is repainted
// white. A generational sweep that frees a dead thread closes its upvalues
// too: one that an old closure holds must stay black, or the next minor
// collection, which never traverses that closure, would free it under it.
void luaC_checkupvalcolor(global_State *gs, UpVal *uv) {
  GCObject *self = obj2gco(uv);
  if (!isgray(self)) return;
  if (keeps_rule(gs)) {
    blacken(self);
    mark_tv(gs, uv->v);
  } else {
    repaint(gs, self);
  }
}

// ---- the test mode ----

void luaC_setstress(lua_State *L, int on) {
  global_State *gs = G(L);
  gs->gcstress = lu_byte(on != 0);
  gs->gcstressnext = 0;
  if (on) luaE_setdebt(gs, 1);
}

void luaC_allocgc(lua_State *L) {
  global_State *gs = G(L);
  if (!stress_due(gs)) return;
  luaC_fullgc(L, 1);
  if (young_only(gs)) gs->GCestimate = gettotalbytes(gs);
  stress_rearm(gs);
}

#ifdef VORN5_GC_STRESS_ENV
#include <cstdlib>
void luaC_stressfromenv(lua_State *L) {
  const char *mode = std::getenv("VORN5_GC_STRESS");
  if (mode == nullptr) return;
  if (std::strcmp(mode, "gen") == 0) {
    luaC_changemode(L, KGC_GEN);
    luaC_setstress(L, 1);
  } else if (std::strcmp(mode, "inc") == 0) {
    luaC_setstress(L, 1);
  }
}
#endif

// ---- lua_gc ----

// The setting options answer with the value they replace.
static int exchange_setting(int &setting, int value) {
  int old = setting;
  setting = value;
  return old;
}

int lua_gc(lua_State *L, int what, int data) {
  global_State *gs = G(L);
  switch (what) {
    case LUA_GCSTOP: gs->gcrunning = 0; return 0;
    case LUA_GCRESTART:
      luaE_setdebt(gs, 0);
      gs->gcrunning = 1;
      return 0;
    case LUA_GCCOLLECT: luaC_fullgc(L, 0); return 0;
    case LUA_GCCOUNT: return int(gettotalbytes(gs) >> 10);
    case LUA_GCCOUNTB: return int(gettotalbytes(gs) & 0x3ff);
    case LUA_GCSTEP: {
      if (young_only(gs)) {
        bool major = gs->GCestimate == 0;  // this step is a major collection
        luaC_forcestep(L);
        return major ? 1 : 0;
      }
      // data KiB of debt on top of what is owed (while running).
      l_mem debt = l_mem(data) * 1024 - GCSTEPSIZE;
      if (gs->gcrunning) debt += gs->GCdebt;
      luaE_setdebt(gs, debt);
      luaC_forcestep(L);
      return gs->gcstate == GCSpause ? 1 : 0;
    }
    case LUA_GCSETPAUSE: return exchange_setting(gs->gcpause, data);
    case LUA_GCSETSTEPMUL: return exchange_setting(gs->gcstepmul, data);
    case LUA_GCSETMAJORINC: return exchange_setting(gs->gcmajorinc, data);
    case LUA_GCISRUNNING: return gs->gcrunning;
    case LUA_GCGEN: luaC_changemode(L, KGC_GEN); return 0;
    case LUA_GCINC: luaC_changemode(L, KGC_NORMAL); return 0;
    default: return -1;
  }
}
