// String interning and userdata.
#include "vs_string.h"

#include "vs_mem.h"

unsigned int luaS_hash(const char *str, size_t l, unsigned int seed) {
  unsigned int h = seed ^ unsigned(l);
  size_t step = (l >> 5) + 1;  // long strings hash only every step-th byte
  for (size_t l1 = l; l1 >= step; l1 -= step)
    h ^= (h << 5) + (h >> 2) + static_cast<unsigned char>(str[l1 - 1]);
  return h;
}

int luaS_eqlngstr(TString *a, TString *b) {
  size_t len = a->len;
  return a == b || (len == b->len && std::memcmp(getstr(a), getstr(b), len) == 0);
}

int luaS_eqstr(TString *a, TString *b) {
  return a->tt == b->tt && (a->tt == LUA_TSHRSTR ? eqshrstr(a, b) : luaS_eqlngstr(a, b));
}

void luaS_resize(lua_State *L, int newsize) {
  // Never while the collector sweeps the strings.
  luaC_runtilstate(L, ~(1 << GCSsweepstring));
  stringtable *tb = &G(L)->strt;
  if (newsize > tb->size) {
    luaM_reallocvector(L, tb->hash, size_t(tb->size), size_t(newsize));
    for (int i = tb->size; i < newsize; i++) tb->hash[i] = nullptr;
  }
  // Rehash every chain. Growing moves strings only to buckets not yet
  // visited or to their own; shrinking only to buckets already visited.
  for (int i = 0; i < tb->size; i++) {
    GCObject *p = tb->hash[i];
    tb->hash[i] = nullptr;
    while (p != nullptr) {
      GCObject *next = gch(p)->next;
      int h = lmod(gco2ts(p)->hash, newsize);
      gch(p)->next = tb->hash[h];
      tb->hash[h] = p;
      p = next;
    }
  }
  if (newsize < tb->size) {
    lua_assert(tb->hash[newsize] == nullptr && tb->hash[tb->size - 1] == nullptr);
    luaM_reallocvector(L, tb->hash, size_t(tb->size), size_t(newsize));
  }
  tb->size = newsize;
}

namespace {

TString *createstrobj(lua_State *L, const char *str, size_t l, int tag, unsigned int h,
                      GCObject **list) {
  GCObject *o = luaC_newobj(L, tag, sizestring(l), list, 0);
  TString *ts = gco2ts(o);
  ts->len = l;
  ts->hash = h;
  ts->extra = 0;
  if (l > 0) std::memcpy(getstr(ts), str, l);
  getstr(ts)[l] = '\0';
  return ts;
}

TString *newshrstr(lua_State *L, const char *str, size_t l, unsigned int h) {
  stringtable *tb = &G(L)->strt;
  if (tb->nuse >= lu_int32(tb->size) && tb->size <= MAX_INT / 2) luaS_resize(L, tb->size * 2);
  GCObject **list = &tb->hash[lmod(h, tb->size)];
  TString *s = createstrobj(L, str, l, LUA_TSHRSTR, h, list);
  tb->nuse++;
  return s;
}

TString *internshrstr(lua_State *L, const char *str, size_t l) {
  global_State *g = G(L);
  unsigned int h = luaS_hash(str, l, g->seed);
  for (GCObject *o = g->strt.hash[lmod(h, g->strt.size)]; o != nullptr; o = gch(o)->next) {
    TString *ts = gco2ts(o);
    if (h == ts->hash && l == ts->len && (l == 0 || std::memcmp(str, getstr(ts), l) == 0)) {
      if (isdead(g, o)) changewhite(o);  // collected but not yet swept: revive
      return ts;
    }
  }
  return newshrstr(L, str, l, h);
}

}  // namespace

TString *luaS_newlstr(lua_State *L, const char *str, size_t l) {
  if (l <= LUAI_MAXSHORTLEN) return internshrstr(L, str, l);
  if (l + 1 > MAX_SIZET - sizeof(TString)) luaM_toobig(L);
  // The real hash of a long string is computed when it is first a key.
  return createstrobj(L, str, l, LUA_TLNGSTR, G(L)->seed, nullptr);
}

TString *luaS_new(lua_State *L, const char *str) { return luaS_newlstr(L, str, std::strlen(str)); }

Udata *luaS_newudata(lua_State *L, size_t s, Table *e) {
  if (s > MAX_SIZET - sizeof(Udata)) luaM_toobig(L);
  Udata *u = gco2u(luaC_newobj(L, LUA_TUSERDATA, sizeudata(s), nullptr, 0));
  u->len = s;
  u->metatable = nullptr;
  u->env = e;
  return u;
}
