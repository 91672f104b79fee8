// Strings, userdata, closures, upvalues and streams.
#include <string>

#include "script_fixture.h"
#include "vs_lex.h"

namespace {

class Strings : public ScriptTest {};

TEST_F(Strings, ShortStringsAreInternedUpTo40Bytes) {
  std::string s40(40, 'a'), s41(41, 'a');
  std::string copy40 = s40, copy41 = s41;
  TString *a = luaS_newlstr(L, s40.data(), s40.size());
  // The copy lies at another address, so equal results come from interning by content. Longer
  // strings get a new object each time, and luaS_eqstr has to compare their bytes.
  TString *b = luaS_newlstr(L, copy40.data(), copy40.size());
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->tt, LUA_TSHRSTR);
  TString *c = luaS_newlstr(L, s41.data(), s41.size());
  TString *d = luaS_newlstr(L, copy41.data(), copy41.size());
  EXPECT_NE(c, d);
  EXPECT_EQ(c->tt, LUA_TLNGSTR);
  EXPECT_TRUE(luaS_eqstr(c, d));
  EXPECT_TRUE(luaS_eqstr(a, b));
  EXPECT_FALSE(luaS_eqstr(a, c));
  // Bytes are kept as they are, with a terminating zero.
  TString *z = luaS_newlstr(L, "a\0b", 3);
  EXPECT_EQ(z->len, 3u);
  // Four bytes are compared for a length of 3, which takes in the terminating zero.
  EXPECT_EQ(std::memcmp(getstr(z), "a\0b", 4), 0);
  EXPECT_NE(z, luaS_newlstr(L, "a\0c", 3));
  EXPECT_EQ(luaS_newlstr(L, "", 0), luaS_new(L, ""));
}

TEST_F(Strings, HashOfTheStateSeed) {
  // Short strings carry the seeded hash; long ones the seed until they are
  // first used as a key.
  unsigned seed = G(L)->seed;
  TString *s = luaS_new(L, "hello");
  EXPECT_EQ(s->hash, luaS_hash("hello", 5, seed));
  std::string text(50, 'q');
  TString *l = luaS_newlstr(L, text.data(), text.size());
  EXPECT_EQ(l->hash, seed);
  EXPECT_EQ(l->extra, 0);
  Table *t = luaH_new(L);
  TValue k;
  setsvalue(L, &k, l);
  // Use as a key makes the table hash the long string: extra turns to 1 to mark the hash as
  // computed, and the seed in hash is replaced.
  rawset(t, k, numi(1));
  EXPECT_EQ(l->extra, 1);
  EXPECT_EQ(l->hash, luaS_hash(text.data(), text.size(), seed));
}

TEST_F(Strings, TableGrowsWithTheStrings) {
  lu_int32 before = G(L)->strt.nuse;
  char name[32];
  std::vector<TString *> made;
  for (int i = 0; i < 5000; i++) {
    snprintf(name, sizeof name, "name%d", i);
    made.push_back(luaS_new(L, name));
  }
  // Exactly 5000 more entries, so none of these names was in the table before.
  EXPECT_EQ(G(L)->strt.nuse, before + 5000);
  EXPECT_GE(G(L)->strt.size, int(G(L)->strt.nuse));
  for (int i = 0; i < 5000; i++) {
    snprintf(name, sizeof name, "name%d", i);
    ASSERT_EQ(luaS_new(L, name), made[i]);
  }
  luaS_resize(L, 64);  // shrinking keeps every string findable
  EXPECT_EQ(luaS_new(L, "name4321"), made[4321]);
}

TEST_F(Strings, FixedNamesOfTheState) {
  for (int i = 0; i < TM_N; i++) {
    TString *name = G(L)->tmname[i];
    EXPECT_STREQ(getstr(name), luaT_eventname[i]);
    EXPECT_TRUE(isfixed(obj2gco(name)));
  }
  EXPECT_STREQ(getstr(G(L)->tmname[TM_PEEK4]), "__peek4");
  EXPECT_STREQ(getstr(G(L)->tmname[TM_CALL]), "__call");
  for (int i = 0; i < NUM_RESERVED; i++) {
    // Interning returns the very object that the state marked at startup. extra holds the token
    // index plus 1, so that 0 can mean an ordinary word.
    TString *w = luaS_new(L, luaX_tokens[i]);
    EXPECT_EQ(w->extra, i + 1);
    EXPECT_TRUE(isreserved(w));
  }
  EXPECT_FALSE(isreserved(luaS_new(L, "whilst")));
  // This message is made in advance, since no string could be created once memory has run out.
  EXPECT_STREQ(getstr(G(L)->memerrmsg), "not enough memory");
  EXPECT_TRUE(isfixed(obj2gco(G(L)->memerrmsg)));
}

TEST_F(Strings, Userdata) {
  Udata *u = luaS_newudata(L, 100, nullptr);
  EXPECT_EQ(u->len, 100u);
  EXPECT_EQ(u->metatable, nullptr);
  std::memset(getudatamem(u), 0x5a, 100);
  Udata *empty = luaS_newudata(L, 0, nullptr);
  EXPECT_EQ(empty->len, 0u);
  // Adding the header to this size would overflow, so it is refused before any allocation.
  EXPECT_EQ(protect(L, [&] { luaS_newudata(L, MAX_SIZET - 10, nullptr); }), LUA_ERRRUN);
  EXPECT_STREQ(top_message(L), "memory allocation error: block too big");
}

class Functions : public ScriptTest {};

TEST_F(Functions, OpenUpvaluesAreSharedAndCloseWithTheirSlots) {
  StkId base = L->top;
  for (int i = 0; i < 6; i++) setnvalue(L->top++, fx_from_int(i));
  // Asked for out of order (2, 4, 3), so the order checked below comes from sorted insertion.
  UpVal *u2 = luaF_findupval(L, base + 2);
  UpVal *u4 = luaF_findupval(L, base + 4);
  UpVal *u3 = luaF_findupval(L, base + 3);
  EXPECT_EQ(luaF_findupval(L, base + 4), u4);
  // The open list runs from the highest level down.
  EXPECT_EQ(gco2uv(L->openupval), u4);
  EXPECT_EQ(gco2uv(u4->next), u3);
  EXPECT_EQ(gco2uv(u3->next), u2);
  // Growing the stack moves what the open upvalues point at.
  luaD_reallocstack(L, 2000);
  // The old base points into the released stack block and must be computed again.
  base = L->stack + 1;
  EXPECT_EQ(u3->v, base + 3);
  EXPECT_EQ(nvalue(u3->v), fx_from_int(3));
  luaF_close(L, base + 3);  // closes u4 and u3, keeps u2 open
  // Closing copies the value into the upvalue and points v at that copy, so the write of 99 to the
  // slot below no longer shows through.
  EXPECT_EQ(u3->v, &u3->u.value);
  EXPECT_EQ(nvalue(u4->v), fx_from_int(4));
  setnvalue(base + 3, 99);
  EXPECT_EQ(nvalue(u3->v), fx_from_int(3));
  EXPECT_EQ(gco2uv(L->openupval), u2);
  EXPECT_EQ(u2->v, base + 2);
  luaD_shrinkstack(L);
  EXPECT_LT(L->stacksize, 2000);
  EXPECT_EQ(u2->v, L->stack + 3);
  // This is the slot that held 99, base + 3. Its former upvalue u3 is closed, so the search must
  // open a new one.
  EXPECT_EQ(nvalue(luaF_findupval(L, L->stack + 4)->v), 99);  // a new open one
  L->top = L->stack + 1;
}

TEST_F(Functions, ClosuresAndPrototypes) {
  Closure *c = luaF_newCclosure(L, 3);
  EXPECT_EQ(c->c.nupvalues, 3);
  for (int i = 0; i < 3; i++) setnvalue(&c->c.upvalue[i], i);
  Closure *l = luaF_newLclosure(L, 2);
  EXPECT_EQ(l->l.upvals[0], nullptr);
  l->l.upvals[0] = luaF_newupval(L);
  EXPECT_TRUE(ttisnil(l->l.upvals[0]->v));
  Proto *p = luaF_newproto(L);
  l->l.p = p;
  p->sizelocvars = 3;
  p->locvars = luaM_newvector<LocVar>(L, 3);
  const char *names[] = {"a", "b", "c"};
  int ranges[][2] = {{0, 10}, {2, 5}, {6, 9}};
  for (int i = 0; i < 3; i++) {
    p->locvars[i].varname = luaS_new(L, names[i]);
    p->locvars[i].startpc = ranges[i][0];
    p->locvars[i].endpc = ranges[i][1];
  }
  // Local numbers count only the variables live at the given pc, in order of declaration. At pc 3
  // these are a and b; at pc 7 b has ended (2 to 5) and c (6 to 9) takes number 2, so number 3 has
  // no name.
  EXPECT_STREQ(luaF_getlocalname(p, 1, 3), "a");
  EXPECT_STREQ(luaF_getlocalname(p, 2, 3), "b");
  EXPECT_STREQ(luaF_getlocalname(p, 2, 7), "c");
  EXPECT_EQ(luaF_getlocalname(p, 3, 7), nullptr);
  p->sizecode = 10;
  p->code = luaM_newvector<Instruction>(L, 10);
  p->sizek = 2;
  p->k = luaM_newvector<TValue>(L, 2);
  Closure *c0 = luaF_newCclosure(L, 0);
  EXPECT_EQ(c0->c.nupvalues, 0);
}

struct Chunks {
  const char *parts[4];
  int next = 0;
};

// Hands out one part per call. At the null entry next stays put, so further calls report the end
// again. An empty part is different: a valid pointer with size 0.
const char *read_chunks(lua_State *, void *ud, size_t *sz) {
  Chunks *c = static_cast<Chunks *>(ud);
  const char *p = c->parts[c->next];
  if (p == nullptr) return nullptr;
  c->next++;
  *sz = std::strlen(p);
  return p;
}

TEST_F(Functions, StreamsAcrossBlocks) {
  Chunks chunks{{"abc", "", "defgh", nullptr}};
  ZIO z;
  luaZ_init(L, &z, read_chunks, &chunks);
  EXPECT_EQ(zgetc(&z), 'a');
  char buf[8] = {};
  // luaZ_read returns the number of bytes it could not deliver, so 0 means success.
  EXPECT_EQ(luaZ_read(&z, buf, 2), 0u);
  EXPECT_STREQ(buf, "bc");
  // The empty block ends the stream.
  EXPECT_EQ(luaZ_read(&z, buf, 3), 3u);
  EXPECT_EQ(zgetc(&z), 'd');  // the reader goes on after that, as it likes

  Chunks more{{"xy", "zw", nullptr}};
  luaZ_init(L, &z, read_chunks, &more);
  char out[8] = {};
  EXPECT_EQ(luaZ_read(&z, out, 6), 2u);  // 4 read, 2 missing
  EXPECT_STREQ(out, "xyzw");
  EXPECT_EQ(zgetc(&z), EOZ);

  Mbuffer b;
  luaZ_initbuffer(L, &b);
  // The 5 bytes asked for are raised to the minimum size, while 100 is above it and taken as it
  // is.
  EXPECT_NE(luaZ_openspace(L, &b, 5), nullptr);
  EXPECT_EQ(luaZ_sizebuffer(&b), size_t(LUA_MINBUFFER));
  luaZ_openspace(L, &b, 100);
  EXPECT_EQ(luaZ_sizebuffer(&b), 100u);
  // The buffer does not belong to the collector, so it must be freed before the state closes.
  luaZ_freebuffer(L, &b);
  EXPECT_EQ(luaZ_sizebuffer(&b), 0u);
}

}  // namespace
