// Tables with 16.16 number keys.
#include "script_fixture.h"
#include "vs_vm.h"

namespace {

class Tables : public ScriptTest {
 protected:
  bool in_nodes(Table *t, const TValue *slot) {
    return !luaH_isdummy(t->node) && slot >= &t->node[0].i_val &&
           slot < &t->node[sizenode(t) - 1].i_val + 1;
  }
  bool in_array(Table *t, const TValue *slot) {
    return t->sizearray > 0 && slot >= t->array && slot < t->array + t->sizearray;
  }
  void setint(Table *t, int k, int v) {
    TValue val = numi(v);
    luaH_setint(L, t, k, &val);
  }
  int getint(Table *t, int k) {
    const TValue *v = luaH_getint(t, k);
    return ttisnumber(v) ? fx_to_int(nvalue(v)) : -99999;
  }
};

TEST_F(Tables, NumberKeysAndHostIntegers) {
  Table *t = luaH_new(L);
  setint(t, 1, 10);
  EXPECT_EQ(fx_to_int(nvalue(rawget(t, numi(1)))), 10);
  EXPECT_EQ(getint(t, 65537), 10);  // 65537 << 16 wraps to 1.0
  EXPECT_EQ(getint(t, 1 - 65536), 10);

  // Host key 32768 is the script key -32768.0 (raw 0x80000000).
  setint(t, 32768, 7);
  EXPECT_EQ(fx_to_int(nvalue(rawget(t, num(INT32_MIN)))), 7);
  EXPECT_EQ(getint(t, -32768), 7);
  EXPECT_TRUE(in_nodes(t, rawget(t, num(INT32_MIN))));
  // Other whole numbers past the array name n + 65536 alike.
  setint(t, 40000, 8);
  EXPECT_EQ(fx_to_int(nvalue(rawget(t, numi(40000 - 65536)))), 8);
  EXPECT_EQ(getint(t, 40000 + 65536), 8);

  // Keys compare by raw value: 1.5 and 1.5000153 are two keys.
  rawset(t, num(0x18000), numi(1));
  rawset(t, num(0x18001), numi(2));
  EXPECT_EQ(nvalue(rawget(t, num(0x18000))), fx_from_int(1));
  EXPECT_EQ(nvalue(rawget(t, num(0x18001))), fx_from_int(2));
  EXPECT_TRUE(ttisnil(rawget(t, num(0x18002))));
}

TEST_F(Tables, FractionsZeroAndNegativesStayInTheNodes) {
  Table *t = luaH_new(L);
  luaH_resize(L, t, 4, 0);
  for (int i = 1; i <= 4; i++) setint(t, i, i);
  // Many keys that are no array index: rehashes must not grow the array.
  for (int i = 0; i < 200; i++) {
    rawset(t, num(0x8000 + i * 0x10000), numi(i));  // i + 0.5
    rawset(t, numi(-i), numi(i));                     // 0, -1, -2, ...
  }
  EXPECT_EQ(t->sizearray, 4);
  EXPECT_TRUE(in_nodes(t, rawget(t, num(0x18000))));
  EXPECT_TRUE(in_nodes(t, rawget(t, numi(0))));
  EXPECT_TRUE(in_nodes(t, rawget(t, numi(-7))));
  EXPECT_TRUE(in_array(t, rawget(t, numi(3))));
  EXPECT_EQ(luaH_getn(t), 4);
  // Zero and -32768.0 share a main position; so do 3.0 and -3.0.
  EXPECT_EQ(luaH_mainposition(t, &(const TValue &)numi(0)),
            luaH_mainposition(t, &(const TValue &)num(INT32_MIN)));
  EXPECT_EQ(luaH_mainposition(t, &(const TValue &)numi(3)),
            luaH_mainposition(t, &(const TValue &)numi(-3)));
}

TEST_F(Tables, ArrayPartNeverShrinks) {
  for (bool presized : {true, false}) {
    Table *t = luaH_new(L);
    if (presized) luaH_resize(L, t, 100, 0);  // as a constructor does
    for (int i = 1; i <= 100; i++) setint(t, i, i);
    int size = t->sizearray;
    EXPECT_GE(size, 100);
    for (int i = 11; i <= 100; i++) setnilvalue(const_cast<TValue *>(luaH_getint(t, i)));
    EXPECT_EQ(luaH_getn(t), 10);
    // Rehashes triggered by other keys keep the array.
    char name[16];
    for (int i = 0; i < 300; i++) {
      snprintf(name, sizeof name, "k%d", i);
      rawset(t, str(name), numi(i));
    }
    EXPECT_EQ(t->sizearray, size);
    EXPECT_EQ(luaH_getn(t), 10);
    EXPECT_EQ(getint(t, 10), 10);
  }
}

TEST_F(Tables, ArrayGrowsByTheHalfRule) {
  Table *t = luaH_new(L);
  for (int i = 1; i <= 1000; i++) setint(t, i, i);
  EXPECT_EQ(t->sizearray, 1024);
  EXPECT_TRUE(luaH_isdummy(t->node));
  EXPECT_EQ(luaH_getn(t), 1000);
  for (int i = 1; i <= 1000; i++) ASSERT_EQ(getint(t, i), i);
  // Sparse keys never make an array.
  Table *s = luaH_new(L);
  for (int i = 1; i <= 10; i++) setint(s, i * 1000, i);
  EXPECT_EQ(s->sizearray, 0);
  // The largest array index can be in the array part, and a rebuild makes
  // the array no longer than that: the key after it (host 32768) is the
  // number -32768, which lives in the node part.
  Table *big = luaH_new(L);
  for (int i = 1; i <= 32767; i++) setint(big, i, i);
  EXPECT_EQ(big->sizearray, 32767);
  EXPECT_TRUE(in_array(big, rawget(big, numi(32767))));
  EXPECT_EQ(luaH_getn(big), 32767);
  setint(big, 32768, 7);
  EXPECT_EQ(big->sizearray, 32767);
  EXPECT_EQ(getint(big, -32768), 7);
  EXPECT_EQ(luaH_getn(big), 32768);
  // An array a host made longer stays so through rebuilds.
  Table *host = luaH_new(L);
  luaH_resize(L, host, 40000, 0);
  for (int i = 1; i <= 40000; i++) setint(host, i, i & 0x3fff);
  for (int i = 0; i < 100; i++) rawset(host, numi(-i - 1), numi(i));
  EXPECT_EQ(host->sizearray, 40000);
  EXPECT_EQ(getint(host, 40000), 40000 & 0x3fff);
}

TEST_F(Tables, Length) {
  // Keys 1..5 all in the node part.
  Table *t = luaH_new(L);
  luaH_resize(L, t, 0, 8);
  for (int i = 1; i <= 5; i++) rawset(t, numi(i), numi(i));
  EXPECT_EQ(t->sizearray, 0);
  EXPECT_EQ(luaH_getn(t), 5);
  // A full array followed by node keys.
  Table *u = luaH_new(L);
  luaH_resize(L, u, 4, 4);
  for (int i = 1; i <= 7; i++) setint(u, i, i);
  EXPECT_EQ(luaH_getn(u), 7);
  EXPECT_EQ(luaH_getn(luaH_new(L)), 0);
}

TEST_F(Tables, LengthOfATableWithEveryWholeNumberEnds) {
  Table *t = luaH_new(L);
  luaH_resize(L, t, 0, 65536);  // every key in the node part
  for (int k = -32768; k <= 32767; k++) rawset(t, numi(k), numi(1));
  EXPECT_EQ(luaH_getn(t), 32767);
  // The same with the positive keys in the array part.
  Table *u = luaH_new(L);
  luaH_resize(L, u, 32767, 32769);
  for (int k = -32768; k <= 32767; k++) rawset(u, numi(k), numi(1));
  EXPECT_EQ(u->sizearray, 32767);
  EXPECT_EQ(luaH_getn(u), 32767);
  // One missing key gives a border again.
  rawset(u, numi(-5), TValue{{nullptr}, LUA_TNIL});
  EXPECT_NE(luaH_getn(u), 32767);
}

TEST_F(Tables, Traversal) {
  Table *t = luaH_new(L);
  luaH_resize(L, t, 2, 1);
  setint(t, 1, 10);
  setint(t, 2, 20);
  rawset(t, str("x"), numi(1));
  TValue kv[2];
  setnilvalue(&kv[0]);
  int status = protect(L, [&] {
    ASSERT_EQ(luaH_next(L, t, kv), 1);
    EXPECT_TRUE(ttisnumber(&kv[0]));
    EXPECT_EQ(nvalue(&kv[0]), 0x10000);
    EXPECT_EQ(nvalue(&kv[1]), fx_from_int(10));
    ASSERT_EQ(luaH_next(L, t, kv), 1);
    EXPECT_EQ(nvalue(&kv[0]), 0x20000);
    ASSERT_EQ(luaH_next(L, t, kv), 1);
    EXPECT_TRUE(ttisshrstring(&kv[0]));
    EXPECT_STREQ(svalue(&kv[0]), "x");
    EXPECT_EQ(luaH_next(L, t, kv), 0);
  });
  EXPECT_EQ(status, LUA_OK);

  kv[0] = num(0x8000);  // 0.5: not in the table
  EXPECT_EQ(protect(L, [&] { luaH_next(L, t, kv); }), LUA_ERRRUN);
  EXPECT_STREQ(top_message(L), "invalid key to 'next'");
}

TEST_F(Tables, TraversalPastSlot32767) {
  Table *t = luaH_new(L);
  luaH_resize(L, t, 32770, 0);
  setint(t, 32768, 5);  // slot 32767: no script number names it
  TValue kv[2];
  setnilvalue(&kv[0]);
  ASSERT_EQ(protect(L, [&] { EXPECT_EQ(luaH_next(L, t, kv), 1); }), LUA_OK);
  EXPECT_EQ(nvalue(&kv[0]), INT32_MIN);  // handed out as -32768.0
  EXPECT_EQ(nvalue(&kv[1]), fx_from_int(5));
  EXPECT_EQ(protect(L, [&] { luaH_next(L, t, kv); }), LUA_ERRRUN);
  EXPECT_STREQ(top_message(L), "invalid key to 'next'");
}

TEST_F(Tables, NilKeyIsAnError) {
  Table *t = luaH_new(L);
  TValue nil;
  setnilvalue(&nil);
  EXPECT_TRUE(ttisnil(luaH_get(t, &nil)));
  EXPECT_EQ(protect(L, [&] { luaH_set(L, t, &nil); }), LUA_ERRRUN);
  EXPECT_STREQ(top_message(L), "table index is nil");
}

TEST_F(Tables, KeysOfEveryKind) {
  Table *t = luaH_new(L);
  static int dummy;
  auto f = [](lua_State *) { return 0; };
  TValue lud, lcf, fcf, yes, no, tab, lng1, lng2;
  setpvalue(&lud, &dummy);
  setfvalue(&lcf, f);
  setfcfvalue(&fcf, f);
  setbvalue(&yes, 1);
  setbvalue(&no, 0);
  sethvalue(L, &tab, luaH_new(L));
  std::string text(100, 'z');
  setsvalue(L, &lng1, luaS_newlstr(L, text.data(), text.size()));
  setsvalue(L, &lng2, luaS_newlstr(L, text.data(), text.size()));
  EXPECT_NE(tsvalue(&lng1), tsvalue(&lng2));
  const TValue *keys[] = {&lud, &lcf, &fcf, &yes, &no, &tab, &lng1};
  int i = 0;
  for (const TValue *k : keys) rawset(t, *k, numi(++i));
  i = 0;
  for (const TValue *k : keys) EXPECT_EQ(nvalue(rawget(t, *k)), fx_from_int(++i));
  // A long string finds the entry of another with the same bytes; a light
  // and a fast C function of one address are two keys.
  EXPECT_EQ(nvalue(rawget(t, lng2)), fx_from_int(7));
  EXPECT_NE(nvalue(rawget(t, lcf)), nvalue(rawget(t, fcf)));
  EXPECT_FALSE(luaV_rawequalobj(&lcf, &fcf));
}

TEST_F(Tables, KeepsItsPartsWhenMemoryRunsOut) {
  Table *t = luaH_new(L);
  for (int i = 0; i < 64; i++) rawset(t, numi(-i), numi(i));  // exactly full nodes
  ASSERT_EQ(sizenode(t), 64);
  alloc.fail_countdown = 0;
  L->l_G->gcrunning = 0;
  EXPECT_EQ(protect(L, [&] { rawset(t, numi(-100), numi(1)); }), LUA_ERRMEM);
  alloc.fail_countdown = -1;
  EXPECT_EQ(sizenode(t), 64);
  for (int i = 0; i < 64; i++) ASSERT_EQ(nvalue(rawget(t, numi(-i))), fx_from_int(i));
  rawset(t, numi(-100), numi(1));
  EXPECT_EQ(sizenode(t), 128);
}

TEST_F(Tables, AbsenceCacheOfEvents) {
  Table *mt = luaH_new(L);
  EXPECT_EQ(mt->flags, 0xff);
  mt->flags = 0;
  EXPECT_EQ(luaT_gettm(mt, TM_EQ, G(L)->tmname[TM_EQ]), nullptr);
  EXPECT_EQ(mt->flags, 1 << TM_EQ);
  TValue handler;
  setbvalue(&handler, 1);
  rawset(mt, str("__index"), handler);  // rawset clears the cache
  EXPECT_EQ(mt->flags, 0);
  EXPECT_NE(gfasttm(G(L), mt, TM_INDEX), nullptr);
  EXPECT_EQ(gfasttm(G(L), mt, TM_LEN), nullptr);
  EXPECT_EQ(mt->flags, 1 << TM_LEN);
  Table *t = luaH_new(L);
  t->metatable = mt;
  TValue tv;
  sethvalue(L, &tv, t);
  EXPECT_TRUE(ttisboolean(luaT_gettmbyobj(L, &tv, TM_INDEX)));
  EXPECT_TRUE(ttisnil(luaT_gettmbyobj(L, &tv, TM_ROTL)));
  TValue n = numi(1);
  EXPECT_TRUE(ttisnil(luaT_gettmbyobj(L, &n, TM_ADD)));  // no per-type metatable
}

}  // namespace
