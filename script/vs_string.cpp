// Strings and userdata (module luaS_).
//
// Short strings (at most LUAI_MAXSHORTLEN bytes) are interned: the string
// table holds each text once, in the chain of bucket hash & (size - 1),
// so two equal short strings are one object and compare by address. A
// long string is an object of its own on allgc; its hash field holds the
// state's seed until a table first needs the real hash (extra set then).
//
// The string table keeps nuse < size after an insertion whenever it can
// grow (it doubles when full); the collector halves it at the end of a
// cycle while it is under a quarter full.
#include "vs_string.h"

#include <cstring>

#include "vs_mem.h"

unsigned int luaS_hash(const char *bytes, size_t len, unsigned int seed) {
  // Long texts are sampled: every step-th byte from the end.
  uint32_t h = uint32_t(seed) ^ uint32_t(len);
  const size_t step = (len >> 5) + 1;
  for (size_t at = len; at >= step; at -= step)
    h ^= (h << 5) + (h >> 2) + uint32_t(static_cast<unsigned char>(bytes[at - 1]));
  return h;
}

// Two different strings of one length are compared byte by byte, which
// is charged by their length.
int luaS_eqlngstr(TString *x, TString *y) {
  if (x->len != y->len) return 0;
  if (x == y) return 1;
  vs_charge_bulk(x->len);
  return std::memcmp(getstr(x), getstr(y), x->len) == 0;
}

int luaS_eqstr(TString *x, TString *y) {
  if (x->tt != y->tt) return 0;
  return x->tt == LUA_TSHRSTR ? x == y : luaS_eqlngstr(x, y);
}

// Rehashes the string table to newsize buckets, in place. Growing moves a
// string only to a bucket at or above its old one, so a string sweep in
// progress still finds every unswept string ahead of its position.
void luaS_resize(lua_State *L, int buckets) {
  stringtable *st = &G(L)->strt;
  const int old = st->size;
  auto rechain = [st](int bucket, int mod) {
    GCObject *chain = st->hash[bucket];
    st->hash[bucket] = nullptr;
    while (chain != nullptr) {
      GCObject *after = gch(chain)->next;
      int to = lmod(gco2ts(chain)->hash, mod);
      gch(chain)->next = st->hash[to];
      st->hash[to] = chain;
      chain = after;
    }
  };
  if (buckets > old) {
    luaM_reallocvector(L, st->hash, size_t(old), size_t(buckets));
    for (int b = old; b < buckets; b++) st->hash[b] = nullptr;
    for (int b = 0; b < old; b++) rechain(b, buckets);
  } else if (buckets < old) {
    for (int b = buckets; b < old; b++) rechain(b, buckets);
    luaM_reallocvector(L, st->hash, size_t(old), size_t(buckets));
  }
  st->size = buckets;
}

namespace {

// A new string object of kind tag holding the l bytes at str and a zero.
TString *createstrobj(lua_State *L, const char *str, size_t l, int tag, unsigned int h,
                      GCObject **list) {
  TString *ts = gco2ts(luaC_newobj(L, tag, sizestring(l), list, 0));
  ts->len = l;
  ts->hash = h;
  ts->extra = 0;
  char *bytes = getstr(ts);
  std::memcpy(bytes, str, l);
  bytes[l] = '\0';
  return ts;
}

// The interned string with these bytes, made when there is none. A match
// that the collector found dead but has not swept yet is revived.
TString *internshrstr(lua_State *L, const char *bytes, size_t len) {
  global_State *gs = G(L);
  const unsigned int h = luaS_hash(bytes, len, gs->seed);
  for (GCObject *o = gs->strt.hash[lmod(h, gs->strt.size)]; o != nullptr; o = gch(o)->next) {
    TString *known = gco2ts(o);
    if (known->len != len || std::memcmp(getstr(known), bytes, len) != 0) continue;
    if (isdead(gs, o)) changewhite(o);
    return known;
  }
  if (gs->strt.nuse >= lu_int32(gs->strt.size) && gs->strt.size <= MAX_INT / 2)
    luaS_resize(L, gs->strt.size * 2);
  GCObject **bucket = &gs->strt.hash[lmod(h, gs->strt.size)];
  TString *made = createstrobj(L, bytes, len, LUA_TSHRSTR, h, bucket);
  gs->strt.nuse++;
  return made;
}

}  // namespace

TString *luaS_newlstr(lua_State *L, const char *bytes, size_t len) {
  if (len <= LUAI_MAXSHORTLEN) return internshrstr(L, bytes, len);
  if (len >= MAX_SIZET - sizeof(TString)) luaM_toobig(L);
  unsigned int seed = G(L)->seed;  // the hash comes when a table needs it
  return createstrobj(L, bytes, len, LUA_TLNGSTR, seed, nullptr);
}

TString *luaS_new(lua_State *L, const char *bytes) { return luaS_newlstr(L, bytes, std::strlen(bytes)); }

Udata *luaS_newudata(lua_State *L, size_t size, Table *env) {
  if (size > MAX_SIZET - sizeof(Udata)) luaM_toobig(L);
  Udata *u = gco2u(luaC_newobj(L, LUA_TUSERDATA, sizeudata(size), nullptr, 0));
  u->len = size;
  u->metatable = nullptr;
  u->env = env;
  return u;
}
