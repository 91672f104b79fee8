// The garbage collector: reachability, barriers, weak tables and
// ephemerons, finalizable objects, emergency collections, the generational
// kind, the test mode that collects at every allocation, and lua_gc.
//
// Object graphs are built with the core's own functions. Every object is
// anchored (on the main thread's stack or in the globals table) before the
// next allocation, as C code that the collector may interrupt must do:
// with the test mode on, any allocation may free whatever is not anchored.
#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>

#include "script_fixture.h"

namespace {

bool flag_gc_called = false;
int gc_handler(lua_State *) {
  flag_gc_called = true;
  return 0;
}

class Gc : public ScriptTest {
 protected:
  void SetUp() override {
    alloc.quarantine = true;  // a freed object's address never comes back
    ScriptTest::SetUp();
  }
  global_State *g() { return G(L); }
  TValue tv(Table *t) {
    TValue v;
    sethvalue(L, &v, t);
    return v;
  }

  // ---- anchoring on the stack ----
  void push(const TValue &v) {
    luaD_checkstack(L, 1);
    setobj2s(L, L->top, &v);
    L->top++;
  }
  void pop(int n = 1) { L->top -= n; }
  TValue top(int i = -1) { return L->top[i]; }
  Table *newtable() {
    luaD_checkstack(L, 1);
    Table *t = luaH_new(L);
    sethvalue2s(L, L->top, t);
    L->top++;
    return t;
  }
  TString *newstr(const std::string &s) {
    luaD_checkstack(L, 1);
    TString *ts = luaS_newlstr(L, s.data(), s.size());
    setsvalue2s(L, L->top, ts);
    L->top++;
    return ts;
  }
  Udata *newudata(size_t n) {
    luaD_checkstack(L, 1);
    Udata *u = luaS_newudata(L, n, nullptr);
    setuvalue(L, L->top, u);
    L->top++;
    return u;
  }
  LClosure *newlclosure(int n) {
    luaD_checkstack(L, 1);
    LClosure *c = &luaF_newLclosure(L, n)->l;
    setclLvalue(L, L->top, c);
    L->top++;
    return c;
  }
  CClosure *newcclosure(int n) {
    luaD_checkstack(L, 1);
    CClosure *c = &luaF_newCclosure(L, n)->c;
    for (int i = 0; i < n; i++) setnilvalue(&c->upvalue[i]);
    setclCvalue(L, L->top, c);
    L->top++;
    return c;
  }
  Proto *newproto() {
    luaD_checkstack(L, 1);
    Proto *p = luaF_newproto(L);
    setptvalue2s(L, L->top, p);
    L->top++;
    return p;
  }

  // ---- tables ----
  Table *globals() { return hvalue(&registry_table(L)->array[LUA_RIDX_GLOBALS - 1]); }
  // t[k] = v with the two topmost stack values as key and value (so both
  // stay anchored while the table grows); pops them.
  void settop2(Table *t) {
    TValue k = top(-2), v = top(-1);
    rawset(t, k, v);
    pop(2);
  }
  void setfield(Table *t, const std::string &key, const TValue &v) {
    push(v);
    newstr(key);
    TValue k = top(-1), val = top(-2);
    rawset(t, k, val);
    pop(2);
  }
  void setkey(Table *t, const TValue &k, const TValue &v) {
    push(k);
    push(v);
    settop2(t);
  }
  const TValue *getfield(Table *t, const char *key) {
    // Looks a short key up without making a string (no allocation).
    for (int i = 0; i < sizenode(t); i++) {
      Node *n = gnode(t, i);
      if (ttisshrstring(gkey(n)) && std::strcmp(svalue(gkey(n)), key) == 0 && !ttisnil(gval(n)))
        return gval(n);
    }
    return luaO_nilobject;
  }
  void setmt(Table *t, Table *mt) {  // as lua_setmetatable does
    t->metatable = mt;
    luaC_objbarrierback(L, t, mt);
    luaC_checkfinalizer(L, obj2gco(t), mt);
  }
  // A new table (left on the stack) whose metatable has "__mode" = mode.
  Table *weaktable(const char *mode) {
    Table *t = newtable();
    Table *mt = newtable();
    TValue name;
    setsvalue(L, &name, g()->tmname[TM_MODE]);  // a fixed string
    newstr(mode);
    TValue m = top(-1);
    rawset(mt, name, m);
    pop();
    setmt(t, mt);
    pop();  // mt lives through t
    return t;
  }
  // A new table (left on the stack) whose metatable has "__gc".
  Table *finalizable() {
    Table *t = newtable();
    Table *mt = newtable();
    TValue name, handler;
    setsvalue(L, &name, g()->tmname[TM_GC]);
    setfvalue(&handler, gc_handler);
    rawset(mt, name, handler);
    setmt(t, mt);
    pop();
    return t;
  }
  int count(Table *t) {
    int n = 0;
    luaD_checkstack(L, 2);
    StkId key = L->top;
    setnilvalue(key);
    L->top += 2;
    while (luaH_next(L, t, key)) n++;
    L->top -= 2;
    return n;
  }

  // ---- the collector ----
  void fullgc() { lua_gc(L, LUA_GCCOLLECT, 0); }
  long long accounted() {
    return (long long)lua_gc(L, LUA_GCCOUNT, 0) * 1024 + lua_gc(L, LUA_GCCOUNTB, 0);
  }
  // Is o still an object of the state? (Compares addresses only; the
  // allocator never hands a freed address out again.)
  bool live(const void *p) {
    const GCObject *o = static_cast<const GCObject *>(p);
    auto in = [o](GCObject *l) {
      for (; l != nullptr; l = gch(l)->next)
        if (l == o) return true;
      return false;
    };
    if (in(g()->allgc) || in(g()->finobj) || in(g()->tobefnz) || in(L->openupval)) return true;
    for (GCObject *l = g()->allgc; l != nullptr; l = gch(l)->next)
      if (gch(l)->tt == LUA_TTHREAD && in(gco2th(l)->openupval)) return true;
    for (int i = 0; i < g()->strt.size; i++)
      if (in(g()->strt.hash[i])) return true;
    return false;
  }
  bool black(const void *p) { return isblack(reinterpret_cast<GCObject *>(const_cast<void *>(p))); }
  // Small steps with the collector stopped (each lua_gc step then does a
  // little work) until pred holds.
  template <class F> bool step_until(F pred) {
    lua_gc(L, LUA_GCSTOP, 0);
    for (int i = 0; i < 100000; i++) {
      if (pred()) return true;
      lua_gc(L, LUA_GCSTEP, 0);
    }
    return pred();
  }
  void finish_cycle() { luaC_runtilstate(L, bitmask(GCSpause)); }
  // Anchored tables that keep the propagate phase busy for a while.
  void ballast(int n) {
    for (int i = 0; i < n; i++) {
      Table *t = newtable();
      luaH_resize(L, t, 8, 0);
    }
  }
};

// ---- every kind, with and without the test mode ----

class GcKinds : public Gc, public ::testing::WithParamInterface<std::tuple<int, bool>> {
 protected:
  int kind() const { return std::get<0>(GetParam()); }
  bool stress() const { return std::get<1>(GetParam()); }
  void SetUp() override {
    Gc::SetUp();
    luaC_changemode(L, kind());
    if (stress()) luaC_setstress(L, 1);
  }
};

TEST_P(GcKinds, ReachableObjectsStayAndTheRestIsFreed) {
  // Reachable: globals.root -> table -> closure -> closed upvalue ->
  // userdata with metatable and environment; a prototype with a constant,
  // a nested prototype and a source name; a thread whose stack holds a table.
  Table *root = newtable();
  setfield(globals(), "root", top());
  pop();
  Table *inner = newtable();
  setkey(root, numi(1), top());
  pop();
  LClosure *cl = newlclosure(1);
  setkey(inner, numi(1), top());
  pop();
  cl->upvals[0] = luaF_newupval(L);
  luaC_objbarrier(L, cl, cl->upvals[0]);
  UpVal *uv = cl->upvals[0];
  Udata *ud = newudata(16);
  setobj(L, uv->v, L->top - 1);
  luaC_barrier(L, uv, uv->v);
  pop();
  Table *mt = newtable();
  ud->metatable = mt;
  luaC_objbarrier(L, ud, mt);
  pop();
  Table *env = newtable();
  ud->env = env;
  luaC_objbarrier(L, ud, env);
  pop();
  Proto *p = newproto();
  cl->p = p;
  luaC_objbarrier(L, cl, p);
  pop();
  p->k = luaM_newvector<TValue>(L, 1);
  setnilvalue(&p->k[0]);
  p->sizek = 1;
  TString *konst = newstr(std::string(60, 'k'));
  setsvalue(L, &p->k[0], konst);
  luaC_objbarrier(L, p, konst);
  pop();
  p->p = luaM_newvector<Proto *>(L, 1);
  p->p[0] = nullptr;
  p->sizep = 1;
  Proto *nested = newproto();
  p->p[0] = nested;
  luaC_objbarrier(L, p, nested);
  pop();
  TString *source = newstr("=source");
  p->source = source;
  luaC_objbarrier(L, p, source);
  pop();
  lua_State *th = lua_newthread(L);
  setkey(root, numi(2), top());
  pop();
  luaD_checkstack(th, 1);
  Table *onstack = luaH_new(L);
  sethvalue(L, th->top, onstack);
  th->top++;

  // Unreachable: a cycle of two tables, a thread with an open upvalue, a
  // closure, a userdata, strings short and long.
  std::vector<const void *> garbage;
  {
    Table *a = newtable();
    Table *b = newtable();
    setkey(a, numi(1), top());
    setkey(b, numi(1), top(-2));
    garbage.push_back(a);
    garbage.push_back(b);
    pop(2);
    lua_State *dead = lua_newthread(L);
    garbage.push_back(dead);
    luaD_checkstack(dead, 1);
    setnvalue(dead->top, 1);
    dead->top++;
    garbage.push_back(luaF_findupval(dead, dead->top - 1));
    pop();
    garbage.push_back(newcclosure(2));
    garbage.push_back(newudata(100));
    garbage.push_back(newstr("short garbage"));
    garbage.push_back(newstr(std::string(100, 'g')));
    pop(4);
  }
  fullgc();
  for (const void *o : {(const void *)root, (const void *)inner, (const void *)cl, (const void *)uv,
                        (const void *)ud, (const void *)mt, (const void *)env, (const void *)p,
                        (const void *)konst, (const void *)nested, (const void *)source,
                        (const void *)th, (const void *)onstack})
    EXPECT_TRUE(live(o));
  for (const void *o : garbage) EXPECT_FALSE(live(o));
  EXPECT_EQ(accounted(), alloc.live_bytes);
  EXPECT_EQ(thvalue(luaH_getint(root, 2)), th);

  // Cutting the root frees the whole graph.
  setfield(globals(), "root", TValue{{nullptr}, LUA_TNIL});
  fullgc();
  EXPECT_FALSE(live(root));
  EXPECT_FALSE(live(cl));
  EXPECT_FALSE(live(th));
  EXPECT_FALSE(live(onstack));
  EXPECT_EQ(accounted(), alloc.live_bytes);
}

TEST_P(GcKinds, LongChainsAreMarkedWithoutRecursion) {
  if (stress()) GTEST_SKIP() << "quadratic with a collection at every allocation";
  // 200,000 nested tables and as many closures chained through upvalues:
  // a recursive marker would overflow the C stack.
  Table *head = newtable();
  Table *t = head;
  for (int i = 0; i < 200000; i++) {
    Table *next = newtable();
    setkey(t, numi(1), top());
    pop();
    t = next;
    if (i % 50000 == 0) {
      EXPECT_EQ(accounted(), alloc.live_bytes);
    }
  }
  LClosure *c = newlclosure(1);
  for (int i = 0; i < 200000; i++) {
    UpVal *uv = luaF_newupval(L);
    c->upvals[0] = uv;
    luaC_objbarrier(L, c, uv);
    LClosure *next = &luaF_newLclosure(L, 1)->l;
    setclLvalue(L, uv->v, next);
    luaC_barrier(L, uv, uv->v);
    c = next;
  }
  fullgc();
  EXPECT_TRUE(live(t));  // the far ends are still reached
  EXPECT_TRUE(live(c));
  long long before = alloc.live_bytes;
  pop(2);
  fullgc();
  EXPECT_FALSE(live(head));
  EXPECT_FALSE(live(t));
  EXPECT_FALSE(live(c));
  EXPECT_LT(alloc.live_bytes, before / 100);
  EXPECT_EQ(accounted(), alloc.live_bytes);
}

TEST_P(GcKinds, WeakValues) {
  Table *keep = newtable();  // stays on the stack
  Table *w = weaktable("v");
  luaH_resize(L, w, 4, 0);
  // Array part and node part alike: collectable values that nothing else
  // holds are cleared; strings, numbers, booleans, light userdata stay.
  newtable();
  setkey(w, numi(1), top());
  pop();
  setkey(w, numi(2), tv(keep));
  newstr("a short string");
  setkey(w, numi(3), top());
  pop();
  newudata(8);
  setkey(w, numi(100), top());
  pop();
  newcclosure(1);
  setfield(w, "closure", top());
  pop();
  setfield(w, "number", numi(5));
  TValue b, lud;
  setbvalue(&b, 1);
  setpvalue(&lud, &b);
  setfield(w, "bool", b);
  setfield(w, "light", lud);
  newstr(std::string(80, 'L'));
  setfield(w, "long", top());
  pop();
  fullgc();
  EXPECT_TRUE(ttisnil(luaH_getint(w, 1)));
  EXPECT_EQ(hvalue(luaH_getint(w, 2)), keep);
  EXPECT_STREQ(svalue(luaH_getint(w, 3)), "a short string");
  EXPECT_TRUE(ttisnil(luaH_getint(w, 100)));
  EXPECT_TRUE(ttisnil(getfield(w, "closure")));
  EXPECT_EQ(nvalue(getfield(w, "number")), fx_from_int(5));
  EXPECT_TRUE(ttisboolean(getfield(w, "bool")));
  EXPECT_TRUE(ttislightuserdata(getfield(w, "light")));
  EXPECT_EQ(tsvalue(getfield(w, "long"))->len, 80u);
  EXPECT_EQ(count(w), 6);
  EXPECT_EQ(accounted(), alloc.live_bytes);
}

TEST_P(GcKinds, WeakKeysAreEphemerons) {
  Table *e = weaktable("k");
  Table *e2 = weaktable("k");
  // An anchored key keeps its value, which nothing else holds.
  Table *key = newtable();  // stays on the stack
  newtable();
  setkey(e, tv(key), top());
  pop();
  // A value that refers to its own key keeps nothing alive.
  Table *k2 = newtable();
  Table *v2 = newtable();
  setkey(v2, numi(1), tv(k2));
  setkey(e, tv(k2), tv(v2));
  pop(2);
  // Chains across two tables, so that marking needs several passes:
  // anchored c1 -> c2 -> c3 -> c4 stays whole; loose d1 -> d2 -> d3 goes.
  Table *c1 = newtable();  // stays on the stack
  Table *c2 = newtable();
  Table *c3 = newtable();
  Table *c4 = newtable();
  setkey(e2, tv(c3), tv(c4));
  setkey(e, tv(c2), tv(c3));
  setkey(e2, tv(c1), tv(c2));
  pop(3);
  Table *d1 = newtable();
  Table *d2 = newtable();
  Table *d3 = newtable();
  setkey(e, tv(d2), tv(d3));
  setkey(e2, tv(d1), tv(d2));
  pop(3);
  // Strings and numbers are never collected as keys; values stay strong.
  newstr("skey");
  newtable();
  settop2(e);
  newtable();
  setkey(e, numi(7), top());
  pop();
  fullgc();
  EXPECT_TRUE(ttistable(luaH_get(e, &(const TValue &)tv(key))));
  EXPECT_EQ(hvalue(luaH_get(e2, &(const TValue &)tv(c1))), c2);
  EXPECT_EQ(hvalue(luaH_get(e, &(const TValue &)tv(c2))), c3);
  EXPECT_EQ(hvalue(luaH_get(e2, &(const TValue &)tv(c3))), c4);
  EXPECT_TRUE(ttistable(getfield(e, "skey")));
  EXPECT_TRUE(ttistable(luaH_getint(e, 7)));
  EXPECT_FALSE(live(k2));
  EXPECT_FALSE(live(v2));
  EXPECT_FALSE(live(d1));
  EXPECT_FALSE(live(d2));
  EXPECT_FALSE(live(d3));
  EXPECT_EQ(count(e), 4);   // key, c2, "skey", 7
  EXPECT_EQ(count(e2), 2);  // c1, c3
  EXPECT_EQ(accounted(), alloc.live_bytes);
}

TEST_P(GcKinds, AllWeakAndModeStrings) {
  struct Case {
    const char *mode;
    bool key_cleared;    // entry of a loose key with a kept value
    bool value_cleared;  // entry of a kept key with a loose value
  };
  const Case cases[] = {
      {"kv", true, true},  {"vk", true, true}, {"k", true, false}, {"v", false, true},
      {"K", false, false}, {"x", false, false}, {"", false, false},
  };
  for (const Case &c : cases) {
    Table *keptkey = newtable();
    Table *keptvalue = newtable();
    Table *w = weaktable(c.mode);
    newtable();
    setkey(w, top(), tv(keptvalue));
    pop();
    newtable();
    setkey(w, tv(keptkey), top());
    pop();
    fullgc();
    EXPECT_EQ(count(w), 2 - int(c.key_cleared) - int(c.value_cleared)) << c.mode;
    EXPECT_EQ(ttisnil(luaH_get(w, &(const TValue &)tv(keptkey))), c.value_cleared) << c.mode;
    pop(3);
  }
  // A "__mode" that is no string makes no table weak; neither does a zero
  // byte in front of the letters.
  Table *w = newtable();
  Table *mt = newtable();
  TValue name;
  setsvalue(L, &name, g()->tmname[TM_MODE]);
  rawset(mt, name, numi(1));
  setmt(w, mt);
  newtable();
  setkey(w, numi(1), top());
  pop();
  newstr(std::string("\0kv", 3));
  TValue m = top();
  rawset(mt, name, m);
  pop();
  newtable();
  setkey(w, numi(2), top());
  pop();
  fullgc();
  EXPECT_EQ(count(w), 2);
  pop(2);
}

TEST_P(GcKinds, ClearedEntriesKeepTraversalWorking) {
  Table *w = weaktable("k");
  Table *hold = newtable();  // holds the even keys for a while
  std::set<const void *> odd;
  for (int i = 0; i < 200; i++) {
    Table *k = newtable();
    setkey(w, tv(k), numi(i));
    if (i % 2) {
      odd.insert(k);  // stays on the stack
    } else {
      setkey(hold, numi(i + 1), tv(k));
      pop();
    }
  }
  fullgc();
  EXPECT_EQ(count(w), 200);
  // A traversal that began before the even keys died goes on past their
  // dead entries and still meets every odd key once.
  luaD_checkstack(L, 2);
  StkId key = L->top;
  setnilvalue(key);
  L->top += 2;
  std::set<const void *> seen_odd;
  int seen = 0;
  while (seen < 20 && luaH_next(L, w, key)) {
    seen++;
    if (odd.count(gcvalue(key))) {
      EXPECT_TRUE(seen_odd.insert(gcvalue(key)).second);
    }
  }
  for (int i = 1; i <= 200; i++) {
    TValue *slot = const_cast<TValue *>(luaH_getint(hold, i));
    if (!ttisnil(slot)) setnilvalue(slot);
  }
  bool holds_even = !odd.count(gcvalue(key));  // the traversal's key stays alive
  fullgc();
  while (luaH_next(L, w, key)) {
    seen++;
    if (odd.count(gcvalue(key))) {
      EXPECT_TRUE(seen_odd.insert(gcvalue(key)).second);
    }
  }
  L->top -= 2;
  EXPECT_EQ(seen_odd.size(), odd.size());
  EXPECT_EQ(count(w), 100 + int(holds_even));
}

TEST_P(GcKinds, GcHandlersNeverRunAndTheMemoryReturnsAfterTheNextCycle) {
  flag_gc_called = false;
  Table *x = finalizable();
  luaH_resize(L, x, 64, 0);
  EXPECT_TRUE(testbit(x->marked, SEPARATED));
  // Weak entries that refer to it: the weak value goes in the first cycle,
  // the weak key only when the object is collected.
  Table *wv = weaktable("v");
  Table *wk = weaktable("k");
  setkey(wv, numi(1), tv(x));
  setkey(wk, tv(x), numi(1));
  // Unanchor x: move the two weak tables down over its slot.
  setobj(L, L->top - 3, L->top - 2);
  setobj(L, L->top - 2, L->top - 1);
  pop();
  long long before = alloc.live_bytes;
  fullgc();
  EXPECT_FALSE(flag_gc_called);
  EXPECT_TRUE(live(x));  // kept for this cycle, back among all objects
  EXPECT_FALSE(testbit(x->marked, SEPARATED));
  EXPECT_EQ(count(wv), 0);
  EXPECT_EQ(count(wk), 1);
  EXPECT_GT(alloc.live_bytes, before - 56 - 64 * 16);
  fullgc();
  EXPECT_FALSE(flag_gc_called);
  EXPECT_FALSE(live(x));
  EXPECT_EQ(count(wk), 0);
  EXPECT_LE(alloc.live_bytes, before - 56 - 64 * 16);
  EXPECT_EQ(accounted(), alloc.live_bytes);
}

TEST_P(GcKinds, AnObjectIsSeparatedForFinalizationOnce) {
  Table *x = finalizable();
  Table *mt = x->metatable;
  pop();
  fullgc();
  ASSERT_TRUE(live(x));
  EXPECT_TRUE(testbit(x->marked, FINALIZEDBIT));
  // Setting a "__gc" metatable again does not make it finalizable again.
  push(tv(x));
  setmt(x, mt);
  EXPECT_FALSE(testbit(x->marked, SEPARATED));
  pop();
  fullgc();
  EXPECT_FALSE(live(x));
}

TEST_P(GcKinds, APendingFinalizableObjectIsFreedOnClose) {
  for (int i = 0; i < 10; i++) {
    finalizable();
    pop();
  }
  Table *kept = finalizable();  // still on the stack when the state closes
  (void)kept;
  lua_close(L);
  L = nullptr;
  EXPECT_FALSE(flag_gc_called);
  // TearDown checks that every byte came back.
}

TEST_P(GcKinds, ThreadsAndOpenUpvalues) {
  // A dead thread's open upvalue that a live closure holds is closed with
  // its value when the thread is freed.
  lua_State *th = lua_newthread(L);
  LClosure *c = newlclosure(1);  // first, as the interpreter makes closures
  luaD_checkstack(th, 2);
  Table *v = luaH_new(L);
  sethvalue(L, th->top, v);
  th->top++;
  UpVal *uv = luaF_findupval(th, th->top - 1);
  c->upvals[0] = uv;
  luaC_objbarrier(L, c, uv);
  setobj(L, L->top - 2, L->top - 1);  // drop the thread, keep the closure
  pop();
  fullgc();
  EXPECT_FALSE(live(th));
  EXPECT_TRUE(live(uv));
  EXPECT_EQ(uv->v, &uv->u.value);
  EXPECT_EQ(hvalue(uv->v), v);
  EXPECT_TRUE(live(v));
  // A live thread's stack keeps what is below its top, and nothing above.
  lua_State *t2 = lua_newthread(L);
  luaD_checkstack(t2, 2);
  Table *below = luaH_new(L);
  sethvalue(L, t2->top, below);
  t2->top++;
  Table *above = luaH_new(L);
  sethvalue(L, t2->top, above);  // above the top
  fullgc();
  EXPECT_TRUE(live(below));
  EXPECT_FALSE(live(above));
  EXPECT_TRUE(ttisnil(t2->top));  // the dead part of the stack was cleared
  pop(2);
  EXPECT_EQ(accounted(), alloc.live_bytes);
}

TEST_P(GcKinds, MakingAnOpenUpvalueSurvivesACollectionOfItsNeighbours) {
  // Dead open upvalues above the new one's level: the allocation of the
  // new one may free them, and it must not link itself through them.
  luaC_setstress(L, 1);
  for (int i = 0; i < 6; i++) push(numi(i));
  StkId base = L->top - 6;
  luaF_findupval(L, base + 5);
  luaF_findupval(L, base + 4);  // no closure holds these two
  ptrdiff_t low = savestack(L, base + 1);
  LClosure *c = newlclosure(1);
  UpVal *uv = luaF_findupval(L, restorestack(L, low));
  c->upvals[0] = uv;
  luaC_objbarrier(L, c, uv);
  int n = 0;
  for (GCObject *o = L->openupval; o != nullptr; o = gch(o)->next) {
    n++;
    if (gch(o)->next != nullptr) {
      EXPECT_GT(gco2uv(o)->v, gco2uv(gch(o)->next)->v);
    }
  }
  if (stress()) {
    EXPECT_EQ(n, 1);
  }
  EXPECT_EQ(luaF_findupval(L, restorestack(L, low)), uv);
  luaF_close(L, base);
  L->top = base;
}

TEST_P(GcKinds, MemoryCountFollowsTheAllocatorThroughCycles) {
  for (int round = 0; round < 5; round++) {
    for (int i = 0; i < 300; i++) {
      Table *t = newtable();
      luaH_resize(L, t, i % 9, i % 5);
      newstr("str" + std::to_string(i * round));
      push(numi(i));
      settop2(t);
      if (i % 3) pop();
      EXPECT_EQ(accounted(), alloc.live_bytes);
    }
    for (int s = 0; s < 20; s++) {
      lua_gc(L, LUA_GCSTEP, 1);
      EXPECT_EQ(accounted(), alloc.live_bytes);
    }
    fullgc();
    EXPECT_EQ(accounted(), alloc.live_bytes);
  }
}

TEST_P(GcKinds, TheTestModeCollectsAtEveryAllocation) {
  luaC_setstress(L, 1);
  Table *kept = newtable();
  Table *loose = luaH_new(L);  // never anchored
  EXPECT_TRUE(live(loose));
  newstr(std::string(50, 'z'));  // the allocation collects first
  EXPECT_FALSE(live(loose));
  EXPECT_TRUE(live(kept));
  // A collector check collects too (a step ends a cycle on a small heap).
  Table *loose2 = luaH_new(L);
  luaC_checkGC(L);
  EXPECT_FALSE(live(loose2));
  // Above 256 KiB of heap, when the heap has grown by an eighth.
  Table *big = newtable();
  luaH_resize(L, big, 80000, 0);  // 1.25 MiB
  Table *loose4 = luaH_new(L);     // (this allocation collected: the heap had grown)
  newstr(std::string(52, 'z'));    // the heap has not grown by an eighth since
  EXPECT_TRUE(live(loose4));
  luaH_resize(L, big, 100000, 0);  // now it has
  newstr(std::string(53, 'z'));
  EXPECT_FALSE(live(loose4));
  pop(3);
  // Not while the collector is stopped.
  lua_gc(L, LUA_GCSTOP, 0);
  Table *loose3 = luaH_new(L);
  newstr(std::string(51, 'z'));
  EXPECT_TRUE(live(loose3));
  lua_gc(L, LUA_GCRESTART, 0);
  pop(3);
}

INSTANTIATE_TEST_SUITE_P(Kinds, GcKinds,
                         ::testing::Combine(::testing::Values(int(KGC_NORMAL), int(KGC_GEN)),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>> &info) {
                           return std::string(std::get<0>(info.param) == KGC_GEN ? "Gen" : "Inc") +
                                  (std::get<1>(info.param) ? "Stress" : "");
                         });

// ---- the incremental kind step by step ----

TEST_F(Gc, StepsGoThroughThePhasesInOrderAndSweepInBoundedSlices) {
  for (int i = 0; i < 3000; i++) {
    newtable();
    if (i % 3) pop();  // two thirds are garbage
  }
  lua_gc(L, LUA_GCSTOP, 0);
  std::vector<int> phases;
  int sweep_calls = 0;
  bool cycle_ended = false;
  for (int i = 0; i < 10000 && !cycle_ended; i++) {
    int before_state = g()->gcstate;
    long long frees_before = alloc.frees;
    cycle_ended = lua_gc(L, LUA_GCSTEP, 0) == 1;
    if (phases.empty() || phases.back() != g()->gcstate) phases.push_back(g()->gcstate);
    if (before_state == GCSsweep && g()->gcstate == GCSsweep) {
      sweep_calls++;
      EXPECT_LE(alloc.frees - frees_before, 85);  // at most 85 list entries per step
    }
    EXPECT_EQ(accounted(), alloc.live_bytes);
  }
  ASSERT_TRUE(cycle_ended);
  EXPECT_EQ(g()->gcstate, GCSpause);
  EXPECT_GE(sweep_calls, 2000 / 85);
  // Phases only move forward.
  for (size_t i = 1; i < phases.size(); i++) EXPECT_GT(phases[i], phases[i - 1]);
  EXPECT_EQ(phases.front(), GCSpropagate);
  EXPECT_EQ(phases.back(), GCSpause);
}

TEST_F(Gc, BackBarrierOnABlackTable) {
  Table *t = nullptr;
  Table *t2 = nullptr;
  ballast(200);
  t2 = newtable();
  luaH_resize(L, t2, 1, 0);
  t = newtable();
  ASSERT_TRUE(step_until([&] { return black(t) && black(t2) && g()->gcstate == GCSpropagate; }));
  // With the barrier the new string survives the cycle.
  TString *s = luaS_newlstr(L, std::string(60, 's').data(), 60);
  TValue sv;
  setsvalue(L, &sv, s);
  luaH_setint(L, t, 1, &sv);  // stores and runs the back barrier
  EXPECT_TRUE(isgray(obj2gco(t)));
  // Without it a black table would lose its new value.
  TString *s2 = luaS_newlstr(L, std::string(61, 's').data(), 61);
  setsvalue(L, &t2->array[0], s2);
  finish_cycle();
  EXPECT_TRUE(live(s));
  EXPECT_EQ(tsvalue(luaH_getint(t, 1)), s);
  EXPECT_FALSE(live(s2));
  setnilvalue(&t2->array[0]);  // the dangling value is never read
  lua_gc(L, LUA_GCRESTART, 0);
  fullgc();
  EXPECT_TRUE(live(s));
}

TEST_F(Gc, ForwardBarriers) {
  // A closed upvalue turns black as soon as it is reached.
  ballast(200);
  LClosure *c = newlclosure(1);
  UpVal *uv = luaF_newupval(L);
  c->upvals[0] = uv;
  Udata *u = newudata(4);
  ASSERT_TRUE(step_until([&] { return black(uv) && black(u) && g()->gcstate == GCSpropagate; }));
  Table *n = luaH_new(L);
  sethvalue(L, uv->v, n);
  luaC_barrier(L, uv, uv->v);  // marks the new value at once
  EXPECT_FALSE(iswhite(obj2gco(n)));
  Table *mt = luaH_new(L);
  u->metatable = mt;
  luaC_objbarrier(L, u, mt);
  EXPECT_FALSE(iswhite(obj2gco(mt)));
  finish_cycle();
  EXPECT_TRUE(live(n));
  EXPECT_TRUE(live(mt));
  lua_gc(L, LUA_GCRESTART, 0);
}

TEST_F(Gc, ApiStoresIntoTheUpvaluesOfABlackCClosure) {
  // Through its upvalue indices a C closure turns a number upvalue into a
  // new string (lua_tostring) and stores a new table (lua_replace): both
  // stores into an object that may be black need the forward barrier.
  ballast(200);
  ASSERT_TRUE(lua_checkstack(L, 4));  // room above the ballast
  lua_pushinteger(L, 3);
  lua_pushnil(L);
  lua_pushcclosure(L, [](lua_State *L) -> int {
    lua_tostring(L, lua_upvalueindex(1));
    lua_newtable(L);
    lua_replace(L, lua_upvalueindex(2));
    return 0;
  }, 2);
  CClosure *c = clCvalue(L->top - 1);
  ASSERT_TRUE(step_until([&] { return black(c) && g()->gcstate == GCSpropagate; }));
  lua_pushvalue(L, -1);
  lua_call(L, 0, 0);
  ASSERT_TRUE(ttisstring(&c->upvalue[0]) && ttistable(&c->upvalue[1]));
  finish_cycle();
  EXPECT_TRUE(live(tsvalue(&c->upvalue[0])));
  EXPECT_TRUE(live(hvalue(&c->upvalue[1])));
  EXPECT_STREQ(svalue(&c->upvalue[0]), "3");
  lua_pop(L, 1);
  lua_gc(L, LUA_GCRESTART, 0);
}

TEST_F(Gc, ABarrierInTheSweepPhasePaintsTheObjectWhite) {
  Udata *u = newudata(4);
  ballast(20);  // newer objects in front of u in the list of all objects
  lua_gc(L, LUA_GCSTOP, 0);
  luaC_runtilstate(L, bitmask(GCSsweepstring));
  ASSERT_TRUE(black(u));
  Table *mt = luaH_new(L);
  u->metatable = mt;
  luaC_objbarrier(L, u, mt);
  EXPECT_TRUE(iswhite(obj2gco(u)));
  finish_cycle();
  EXPECT_TRUE(live(mt));
  fullgc();
  EXPECT_TRUE(live(mt));
  EXPECT_EQ(u->metatable, mt);
  lua_gc(L, LUA_GCRESTART, 0);
}

TEST_F(Gc, ThePrototypeCacheIsWeakAndHasItsBarriers) {
  ballast(200);
  Proto *p = newproto();
  LClosure *c2 = newlclosure(0);
  c2->p = p;
  p->cache = reinterpret_cast<Closure *>(c2);
  // Replacing the cache of a black prototype turns it gray again: the
  // atomic phase then drops a cached closure that nothing else holds.
  ASSERT_TRUE(step_until([&] { return black(p) && g()->gcstate == GCSpropagate; }));
  Closure *c3 = luaF_newLclosure(L, 0);
  c3->l.p = p;
  luaC_barrierproto(L, p, c3);
  p->cache = c3;
  EXPECT_TRUE(isgray(obj2gco(p)));
  finish_cycle();
  EXPECT_EQ(p->cache, nullptr);
  EXPECT_FALSE(live(c3));
  EXPECT_TRUE(live(c2));
  // The first cache of a black prototype: the closure is marked at once.
  ASSERT_TRUE(step_until([&] { return black(p) && g()->gcstate == GCSpropagate; }));
  Closure *c = luaF_newLclosure(L, 0);
  c->l.p = p;
  luaC_barrierproto(L, p, c);
  p->cache = c;
  EXPECT_FALSE(iswhite(obj2gco(c)));
  finish_cycle();
  EXPECT_TRUE(live(c));
  EXPECT_EQ(p->cache, c);
  // Held by nothing but the cache, it goes in the next cycle.
  lua_gc(L, LUA_GCRESTART, 0);
  fullgc();
  EXPECT_EQ(p->cache, nullptr);
  EXPECT_FALSE(live(c));
}

TEST_F(Gc, ClosingAGrayUpvalueMarksItsValue) {
  ballast(200);
  LClosure *c = newlclosure(1);
  newtable();
  StkId slot = L->top - 1;
  ptrdiff_t off = savestack(L, slot);
  UpVal *uv = luaF_findupval(L, slot);
  c->upvals[0] = uv;
  ASSERT_TRUE(step_until([&] { return isgray(obj2gco(uv)) && black(c) && g()->gcstate == GCSpropagate; }));
  slot = restorestack(L, off);
  Table *n = luaH_new(L);  // white, held only by the upvalue once closed
  sethvalue(L, slot, n);
  luaF_close(L, slot);
  L->top = slot;
  EXPECT_TRUE(black(uv));
  EXPECT_FALSE(iswhite(obj2gco(n)));
  finish_cycle();
  EXPECT_TRUE(live(n));
  EXPECT_EQ(hvalue(uv->v), n);
  lua_gc(L, LUA_GCRESTART, 0);
}

TEST_F(Gc, ADeadShortStringIsRevivedWhenMadeAgainBeforeItsSweep) {
  TString *s = luaS_new(L, "revive me");
  lua_gc(L, LUA_GCSTOP, 0);
  luaC_runtilstate(L, bitmask(GCSsweepstring));
  ASSERT_TRUE(isdead(g(), obj2gco(s)));
  TString *again = newstr("revive me");
  EXPECT_EQ(again, s);
  EXPECT_FALSE(isdead(g(), obj2gco(s)));
  finish_cycle();
  EXPECT_TRUE(live(s));
  pop();
  lua_gc(L, LUA_GCRESTART, 0);
  fullgc();
  EXPECT_FALSE(live(s));
}

TEST_F(Gc, StringTableShrinksByHalvesAtTheEndOfCycles) {
  int size0 = g()->strt.size;
  for (int i = 0; i < 5000; i++) luaS_new(L, ("garbage string " + std::to_string(i)).c_str());
  int grown = g()->strt.size;
  ASSERT_GE(grown, 4096);
  int size = grown;
  while (true) {
    fullgc();
    if (g()->strt.size == size) break;
    EXPECT_EQ(g()->strt.size, size / 2);  // one halving per cycle
    size = g()->strt.size;
  }
  // It stops once a quarter or more is in use, never below its first size.
  EXPECT_GE(g()->strt.nuse, lu_int32(g()->strt.size / 4));
  EXPECT_LE(g()->strt.size, 4 * size0);
  EXPECT_GE(g()->strt.size, MINSTRTABSIZE);
  EXPECT_EQ(accounted(), alloc.live_bytes);
}

// ---- whole sweeps in stretches ----

// A heap big enough for a whole sweep to leave bookmarks: n tables held by
// one anchored table.
class GcStretches : public Gc {
 protected:
  Table *root = nullptr;
  static constexpr int kTables = 20000;
  void SetUp() override {
    Gc::SetUp();
    root = newtable();
    luaH_resize(L, root, kTables, 0);
    for (int i = 1; i <= kTables; i++) {
      TValue v = tv(luaH_new(L));
      luaH_setint(L, root, i, &v);
    }
    fullgc();
  }
  long allgc_length() {
    long n = 0;
    for (GCObject *o = g()->allgc; o != nullptr; o = gch(o)->next) n++;
    return n;
  }
  bool bookmarked(const void *p) {
    return std::count(g()->lanemark, g()->lanemark + g()->lanemarks, p) > 0;
  }
  void drop(int i) { setnilvalue(&root->array[i - 1]); }
};

TEST_F(GcStretches, GarbageAtAndBetweenBookmarksIsFreedAndBookmarksStayInTheList) {
  for (int kind : {int(KGC_NORMAL), int(KGC_GEN)}) {
    luaC_changemode(L, kind);
    fullgc();
    ASSERT_GT(g()->lanemarks, 0) << kind;
    // Every third table and every bookmarked one become garbage.
    long before = allgc_length();
    int dropped = 0;
    for (int i = 1; i <= kTables; i++) {
      if (ttisnil(&root->array[i - 1])) continue;
      if (i % 3 == 0 || bookmarked(hvalue(&root->array[i - 1]))) {
        drop(i);
        dropped++;
      }
    }
    fullgc();
    EXPECT_EQ(allgc_length(), before - dropped) << kind;
    EXPECT_EQ(accounted(), alloc.live_bytes) << kind;
    for (int m = 0; m < g()->lanemarks; m++) EXPECT_TRUE(live(g()->lanemark[m])) << kind;
  }
}

TEST_F(GcStretches, BookmarksGoWhenAnotherWayTakesObjectsOutOfTheList) {
  ASSERT_GT(g()->lanemarks, 0);
  // Moving an object to the finalizable list.
  Table *mt = finalizable()->metatable;
  pop();
  fullgc();
  ASSERT_GT(g()->lanemarks, 0);
  Table *t = hvalue(&root->array[0]);
  setmt(t, mt);
  EXPECT_EQ(g()->lanemarks, 0);
  drop(1);
  fullgc();
  fullgc();
  EXPECT_FALSE(live(t));
  // A sweep in steps.
  ASSERT_GT(g()->lanemarks, 0);
  for (int i = 2; i <= kTables; i += 2) drop(i);
  ASSERT_TRUE(step_until([&] { return g()->gcstate == GCSsweep; }));
  lua_gc(L, LUA_GCSTEP, 0);
  EXPECT_EQ(g()->lanemarks, 0);
  lua_gc(L, LUA_GCRESTART, 0);
  fullgc();
  EXPECT_EQ(accounted(), alloc.live_bytes);
  // A minor collection of the generational kind.
  luaC_changemode(L, KGC_GEN);
  fullgc();
  ASSERT_GT(g()->lanemarks, 0);
  lua_gc(L, LUA_GCSTEP, 0);
  EXPECT_EQ(g()->lanemarks, 0);
}

// ---- emergency collections ----

TEST_F(Gc, ARefusedRequestWithTheCollectorStoppedFailsAtOnce) {
  for (int i = 0; i < 10; i++) {
    newtable();
    pop();
  }
  lua_gc(L, LUA_GCSTOP, 0);
  long long frees = alloc.frees;
  alloc.refuse_next = 1;
  int status = protect(L, [&] { luaS_newudata(L, 100, nullptr); });
  EXPECT_EQ(status, LUA_ERRMEM);
  EXPECT_STREQ(getstr(g()->memerrmsg), "not enough memory");
  EXPECT_EQ(alloc.refused, 1);
  EXPECT_EQ(alloc.frees, frees);  // no collection
  EXPECT_EQ(accounted(), alloc.live_bytes);
  lua_gc(L, LUA_GCRESTART, 0);
}

TEST_F(Gc, ARefusedRequestWithTheCollectorRunningCollectsOnceAndRetries) {
  std::vector<const void *> garbage;
  for (int i = 0; i < 10; i++) {
    garbage.push_back(newtable());
    pop();
  }
  lu_byte white = g()->currentwhite;
  long long frees = alloc.frees;
  alloc.refuse_next = 1;
  Udata *u = nullptr;
  EXPECT_EQ(protect(L, [&] { u = luaS_newudata(L, 100, nullptr); }), LUA_OK);
  EXPECT_NE(u, nullptr);
  EXPECT_EQ(alloc.refused, 1);
  EXPECT_GE(alloc.frees - frees, 10);
  for (const void *o : garbage) EXPECT_FALSE(live(o));
  EXPECT_EQ(g()->currentwhite, lu_byte(white ^ WHITEBITS));  // exactly one cycle
  EXPECT_EQ(g()->gckind, KGC_NORMAL);
  // Refused again after the collection: "not enough memory".
  alloc.refuse_next = 2;
  EXPECT_EQ(protect(L, [&] { luaS_newudata(L, 100, nullptr); }), LUA_ERRMEM);
  EXPECT_EQ(alloc.refused, 3);
  EXPECT_EQ(g()->currentwhite, white);
  EXPECT_EQ(accounted(), alloc.live_bytes);
}

TEST_F(Gc, EmergencyCollectionsMoveNoBlock) {
  luaD_growstack(L, 5000);
  int bigstack = L->stacksize;
  for (int i = 0; i < 3000; i++) luaS_new(L, ("s" + std::to_string(i)).c_str());
  int bigtable = g()->strt.size;
  luaZ_openspace(L, &g()->buff, 10000);
  luaC_fullgc(L, 1);
  EXPECT_EQ(L->stacksize, bigstack);
  EXPECT_EQ(g()->strt.size, bigtable);
  EXPECT_EQ(luaZ_sizebuffer(&g()->buff), 10000u);
  fullgc();
  EXPECT_LT(L->stacksize, bigstack);
  EXPECT_EQ(g()->strt.size, bigtable / 2);
  EXPECT_EQ(luaZ_sizebuffer(&g()->buff), 0u);
  EXPECT_EQ(accounted(), alloc.live_bytes);
}

// ---- the generational kind ----

TEST_F(Gc, GenerationalMinorCollections) {
  luaC_changemode(L, KGC_GEN);
  EXPECT_EQ(g()->gcstate, GCSpropagate);
  lua_gc(L, LUA_GCSETMAJORINC, 100000);  // no major collection in this test
  Table *old = newtable();
  lua_gc(L, LUA_GCSTEP, 0);
  EXPECT_TRUE(testbit(old->marked, OLDBIT));
  EXPECT_EQ(g()->gcstate, GCSpropagate);
  // Young garbage goes in a minor collection.
  Table *young = luaH_new(L);
  lua_gc(L, LUA_GCSTEP, 0);
  EXPECT_FALSE(live(young));
  // An old table that gets a young value keeps it (back barrier).
  Table *n = luaH_new(L);
  TValue nv;
  sethvalue(L, &nv, n);
  luaH_setint(L, old, 1, &nv);
  for (int i = 0; i < 3; i++) lua_gc(L, LUA_GCSTEP, 0);
  EXPECT_TRUE(live(n));
  // So does an old upvalue (forward barrier).
  LClosure *c = newlclosure(1);
  UpVal *uv = luaF_newupval(L);
  c->upvals[0] = uv;
  lua_gc(L, LUA_GCSTEP, 0);
  ASSERT_TRUE(testbit(uv->marked, OLDBIT));
  Table *n2 = luaH_new(L);
  sethvalue(L, uv->v, n2);
  luaC_barrier(L, uv, uv->v);
  for (int i = 0; i < 3; i++) lua_gc(L, LUA_GCSTEP, 0);
  EXPECT_TRUE(live(n2));
  pop();
  // Old garbage waits for a major collection.
  pop();
  lua_gc(L, LUA_GCSTEP, 0);
  EXPECT_TRUE(live(old));
  fullgc();
  EXPECT_FALSE(live(old));
  EXPECT_FALSE(live(n));
  EXPECT_EQ(g()->gcstate, GCSpropagate);
  EXPECT_EQ(g()->gckind, KGC_GEN);
  EXPECT_EQ(accounted(), alloc.live_bytes);
}

TEST_F(Gc, GenerationalMajorCollectionWhenTheHeapGrows) {
  luaC_changemode(L, KGC_GEN);
  lua_gc(L, LUA_GCSETMAJORINC, 50);
  Table *keep = newtable();
  lua_gc(L, LUA_GCSTEP, 0);  // keep is old
  pop();                     // and garbage now
  // Grow the heap past half of the estimate: the next step is a major one.
  for (int i = 0; i < 2000; i++) newstr("grow " + std::to_string(i));
  bool major = false;
  for (int i = 0; i < 3 && !major; i++) major = lua_gc(L, LUA_GCSTEP, 0) == 1;
  EXPECT_TRUE(major);
  lua_gc(L, LUA_GCSTEP, 0);
  EXPECT_FALSE(live(keep));
  pop(2000);
}

TEST_F(Gc, SwitchingKinds) {
  Table *t = newtable();
  EXPECT_EQ(lua_gc(L, LUA_GCGEN, 0), 0);
  EXPECT_EQ(g()->gckind, KGC_GEN);
  lua_gc(L, LUA_GCSTEP, 0);
  EXPECT_TRUE(testbit(t->marked, OLDBIT));
  EXPECT_EQ(lua_gc(L, LUA_GCINC, 0), 0);
  EXPECT_EQ(g()->gckind, KGC_NORMAL);
  EXPECT_EQ(g()->gcstate, GCSpause);
  EXPECT_FALSE(testbit(t->marked, OLDBIT));
  EXPECT_TRUE(iswhite(obj2gco(t)));
  // Switching in the middle of an incremental cycle.
  lua_gc(L, LUA_GCSTOP, 0);
  lua_gc(L, LUA_GCSTEP, 0);
  lua_gc(L, LUA_GCGEN, 0);
  EXPECT_EQ(g()->gcstate, GCSpropagate);
  pop();
  fullgc();
  EXPECT_FALSE(live(t));
  lua_gc(L, LUA_GCINC, 0);
  lua_gc(L, LUA_GCRESTART, 0);
}

// ---- lua_gc ----

TEST_F(Gc, LuaGcOptions) {
  EXPECT_EQ(lua_gc(L, LUA_GCISRUNNING, 0), 1);
  EXPECT_EQ(lua_gc(L, LUA_GCSTOP, 0), 0);
  EXPECT_EQ(lua_gc(L, LUA_GCISRUNNING, 0), 0);
  luaH_new(L);
  EXPECT_GT(g()->GCdebt, 0);
  luaC_checkGC(L);  // stopped: only moves the next check away
  EXPECT_EQ(g()->GCdebt, -GCSTEPSIZE);
  EXPECT_EQ(lua_gc(L, LUA_GCRESTART, 0), 0);
  EXPECT_EQ(lua_gc(L, LUA_GCISRUNNING, 0), 1);
  EXPECT_EQ(g()->GCdebt, 0);
  EXPECT_EQ(lua_gc(L, LUA_GCSETPAUSE, 100), 200);
  EXPECT_EQ(lua_gc(L, LUA_GCSETPAUSE, 150), 100);
  EXPECT_EQ(lua_gc(L, LUA_GCSETSTEPMUL, 300), 200);
  EXPECT_EQ(lua_gc(L, LUA_GCSETSTEPMUL, 200), 300);
  EXPECT_EQ(lua_gc(L, LUA_GCSETMAJORINC, 50), 200);
  EXPECT_EQ(lua_gc(L, LUA_GCSETMAJORINC, 200), 50);
  for (int what : {-1, 12, 100}) EXPECT_EQ(lua_gc(L, what, 0), -1);
  // The step: data KiB of debt; 1 when it ended a cycle.
  int steps = 0;
  while (lua_gc(L, LUA_GCSTEP, 0) == 0 && steps < 10000) steps++;
  EXPECT_EQ(g()->gcstate, GCSpause);
  EXPECT_GE(steps, 1);
  EXPECT_EQ(lua_gc(L, LUA_GCSTEP, 100000), 1);  // a big step runs a whole cycle
  EXPECT_EQ(lua_gc(L, LUA_GCCOLLECT, 0), 0);
  EXPECT_EQ(accounted(), alloc.live_bytes);
  EXPECT_EQ(lua_gc(L, LUA_GCCOUNT, 0), int(alloc.live_bytes / 1024));
  EXPECT_EQ(lua_gc(L, LUA_GCCOUNTB, 0), int(alloc.live_bytes % 1024));
}

TEST_F(Gc, ConsoleScheduleKeepsAChurningHeapBounded) {
  // The cart runtime's schedule around each slice: restart, a step of 200
  // KiB, stop; in between the program allocates with the collector stopped.
  lua_gc(L, LUA_GCSETPAUSE, 100);
  lua_gc(L, LUA_GCSETSTEPMUL, 200);
  Table *live_set = newtable();
  long long peak = 0;
  for (int slice = 0; slice < 400; slice++) {
    lua_gc(L, LUA_GCRESTART, 0);
    if (lua_gc(L, LUA_GCISRUNNING, 0)) lua_gc(L, LUA_GCSTEP, 200);
    lua_gc(L, LUA_GCSTOP, 0);
    for (int i = 0; i < 300; i++) {  // about 60 KB of tables per slice
      Table *t = newtable();
      luaH_resize(L, t, 8, 2);
      setkey(live_set, numi((slice * 300 + i) % 500 + 1), top());
      pop();
      luaC_checkGC(L);
    }
    peak = std::max(peak, alloc.live_bytes);
  }
  lua_gc(L, LUA_GCRESTART, 0);
  EXPECT_LT(peak, 2 * 1024 * 1024);  // 24 MB allocated in all
  EXPECT_EQ(accounted(), alloc.live_bytes);
}

#ifdef VORN5_GC_STRESS_ENV
TEST(GcStressEnvironment, NewStatesFollowTheVariable) {
  const char *old = std::getenv("VORN5_GC_STRESS");
  std::string saved = old ? old : "";
  for (const char *mode : {"gen", "inc", ""}) {
    setenv("VORN5_GC_STRESS", mode, 1);
    CountingAlloc a;
    lua_State *L = lua_newstate(CountingAlloc::fn, &a);
    ASSERT_NE(L, nullptr);
    EXPECT_EQ(G(L)->gcstress, *mode ? 1 : 0) << mode;
    EXPECT_EQ(G(L)->gckind, std::string(mode) == "gen" ? KGC_GEN : KGC_NORMAL) << mode;
    lua_close(L);
    EXPECT_EQ(a.live_bytes, 0);
  }
  if (old)
    setenv("VORN5_GC_STRESS", saved.c_str(), 1);
  else
    unsetenv("VORN5_GC_STRESS");
}
#endif

}  // namespace
