// Tables: an array part for the whole-number keys 1.0, 2.0, ... and a node
// part, a hash table with chained collisions kept inside the node vector
// (a colliding key takes a free node, free nodes are found by walking the
// last-free pointer down). When no node is free the table is rehashed: the
// array size becomes the largest power of two n such that more than n/2 of
// the keys 1..n are present, and the node part takes the rest.
#include "vs_table.h"

#include "vs_debug.h"
#include "vs_gc.h"
#include "vs_mem.h"
#include "vs_vm.h"

namespace {

enum { MAXBITS = 30 };  // at most 2^30 nodes; array slices up to 2^30

// The shared node part of every table without one. Never written: lookups
// that reach it find nil keys, and insertions always rehash first.
Node dummynode_ = {{{nullptr}, LUA_TNIL}, {{nullptr}, LUA_TNIL}, nullptr};
Node *const dummynode = &dummynode_;
inline bool isdummy(const Node *n) { return n == dummynode; }

inline Node *hashpow2(const Table *t, unsigned int h) {
  return &t->node[lmod(h, sizenode(t))];
}
// Hashes that are not well spread over the low bits (numbers and
// addresses) use a modulo by an odd number.
inline Node *hashmod(const Table *t, unsigned int h) {
  return &t->node[h % unsigned((sizenode(t) - 1) | 1)];
}
inline Node *hashpointer(const Table *t, const void *p) {
  return hashmod(t, unsigned(reinterpret_cast<uintptr_t>(p) & UINT_MAX));
}
// A number hashes by the magnitude of its raw value; -32768.0 as 0.
inline Node *hashnum(const Table *t, lua_Number r) {
  unsigned int h = r >= 0 ? unsigned(r) : (r == INT32_MIN ? 0u : 0u - unsigned(r));
  return hashmod(t, h);
}

// The array index of a key (1 to 32767), or 0 when it has none.
inline int arrayindex(const TValue *key) {
  if (ttisnumber(key)) {
    lua_Number r = nvalue(key);
    if (r > 0 && (r & 0xffff) == 0) return r >> 16;
  }
  return 0;
}

Node *mainposition(const Table *t, const TValue *key) {
  switch (ttype(key)) {
    case LUA_TNUMBER: return hashnum(t, nvalue(key));
    case LUA_TLNGSTR: {
      TString *s = rawtsvalue(key);
      if (s->extra == 0) {  // hash not computed yet: the seed is in hash
        s->hash = luaS_hash(getstr(s), s->len, s->hash);
        s->extra = 1;
      }
      return hashpow2(t, s->hash);
    }
    case LUA_TSHRSTR: return hashpow2(t, rawtsvalue(key)->hash);
    case LUA_TBOOLEAN: return hashpow2(t, unsigned(bvalue(key)));
    case LUA_TLIGHTUSERDATA: return hashpointer(t, pvalue(key));
    case LUA_TLCF:
    case LUA_TFCF: return hashpointer(t, reinterpret_cast<const void *>(fvalue(key)));
    default: return hashpointer(t, gcvalue(key));
  }
}

// Position of a traversal key: -1 for nil, array slots first, then nodes.
int findindex(lua_State *L, Table *t, StkId key) {
  if (ttisnil(key)) return -1;
  int i = arrayindex(key);
  if (i > 0 && i <= t->sizearray) return i - 1;
  Node *n = mainposition(t, key);
  for (;;) {
    // A key collected meanwhile is found as the dead key of its object.
    if (luaV_rawequalobj(gkey(n), key) ||
        (ttisdeadkey(gkey(n)) && iscollectable(key) && deadvalue(gkey(n)) == gcvalue(key)))
      return int(n - gnode(t, 0)) + t->sizearray;
    n = gnext(n);
    if (n == nullptr) luaG_runerror(L, "invalid key to 'next'");
  }
}

// ---- rehash ----

int computesizes(const int nums[], int *narray) {
  int a = 0;   // keys at most 2^i
  int na = 0;  // keys that go to the array
  int n = 0;   // the chosen array size
  int64_t twotoi = 1;
  for (int i = 0; i <= MAXBITS && twotoi / 2 < *narray; i++, twotoi *= 2) {
    if (nums[i] > 0) {
      a += nums[i];
      if (a > twotoi / 2) {  // more than half of 1..2^i in use
        n = int(twotoi);
        na = a;
      }
    }
    if (a == *narray) break;  // every key counted
  }
  *narray = n;
  lua_assert(*narray / 2 <= na && na <= *narray);
  return na;
}

int countint(const TValue *key, int nums[]) {
  int k = arrayindex(key);
  if (k == 0) return 0;
  nums[luaO_ceillog2(unsigned(k))]++;
  return 1;
}

// Counts the array part's keys per slice (2^(i-1), 2^i].
int numusearray(const Table *t, int nums[]) {
  int ause = 0;
  int64_t i = 1;
  int64_t ttlg = 1;
  for (int lg = 0; lg <= MAXBITS; lg++, ttlg *= 2) {
    int64_t lim = ttlg;
    if (lim > t->sizearray) {
      lim = t->sizearray;
      if (i > lim) break;
    }
    int lc = 0;
    for (; i <= lim; i++)
      if (!ttisnil(&t->array[i - 1])) lc++;
    nums[lg] += lc;
    ause += lc;
  }
  return ause;
}

int numusehash(const Table *t, int nums[], int *pnasize) {
  int totaluse = 0;
  int ause = 0;
  for (int i = sizenode(t) - 1; i >= 0; i--) {
    Node *n = &t->node[i];
    if (!ttisnil(gval(n))) {
      ause += countint(gkey(n), nums);
      totaluse++;
    }
  }
  *pnasize += ause;
  return totaluse;
}

void setarrayvector(lua_State *L, Table *t, int size) {
  luaM_reallocvector(L, t->array, size_t(t->sizearray), size_t(size));
  for (int i = t->sizearray; i < size; i++) setnilvalue(&t->array[i]);
  t->sizearray = size;
}

// A new node part of at least size nodes. The table keeps its old part
// when the new one cannot be had.
void setnodevector(lua_State *L, Table *t, int size) {
  int lsize;
  if (size == 0) {
    t->node = dummynode;
    lsize = 0;
  } else {
    lsize = luaO_ceillog2(unsigned(size));
    if (lsize > MAXBITS) luaG_runerror(L, "table overflow");
    size = twoto(lsize);
    Node *nodes = luaM_newvector<Node>(L, size_t(size));
    for (int i = 0; i < size; i++) {
      nodes[i].next = nullptr;
      setnilvalue(&nodes[i].i_key);
      setnilvalue(&nodes[i].i_val);
    }
    t->node = nodes;
  }
  t->lsizenode = lu_byte(lsize);
  t->lastfree = t->node + size;  // every node is free
}

void rehash(lua_State *L, Table *t, const TValue *ek) {
  int nums[MAXBITS + 1] = {};
  int nasize = numusearray(t, nums);
  int totaluse = nasize;
  totaluse += numusehash(t, nums, &nasize);
  nasize += countint(ek, nums);
  totaluse++;
  int na = computesizes(nums, &nasize);
  luaH_resize(L, t, nasize, totaluse - na);
}

Node *getfreepos(Table *t) {
  while (t->lastfree > t->node) {
    t->lastfree--;
    if (ttisnil(gkey(t->lastfree))) return t->lastfree;
  }
  return nullptr;
}

int unbound_search(Table *t, unsigned int j) {
  unsigned int i = j;  // i is 0 or a present key
  j++;
  while (!ttisnil(luaH_getint(t, int(j)))) {
    i = j;
    j *= 2;
    if (j > unsigned(MAX_INT)) {
      // Keys wrap at 16 bits, so a table can hold every whole number and
      // have no border at all: give up after one full turn.
      for (unsigned int k = 1; k <= 65536; k++)
        if (ttisnil(luaH_getint(t, int(k)))) return int(k - 1);
      return 32767;
    }
  }
  while (j - i > 1) {  // binary search between the present i and absent j
    unsigned int m = (i + j) / 2;
    if (ttisnil(luaH_getint(t, int(m))))
      j = m;
    else
      i = m;
  }
  return int(i);
}

}  // namespace

Node *luaH_mainposition(const Table *t, const TValue *key) { return mainposition(t, key); }
int luaH_isdummy(const Node *n) { return isdummy(n); }

int luaH_next(lua_State *L, Table *t, StkId key) {
  int i = findindex(L, t, key);
  for (i++; i < t->sizearray; i++) {
    if (!ttisnil(&t->array[i])) {
      setnvalue(key, fx_from_int(int64_t(i) + 1));
      setobj2s(L, key + 1, &t->array[i]);
      return 1;
    }
  }
  for (i -= t->sizearray; i < sizenode(t); i++) {
    if (!ttisnil(gval(gnode(t, i)))) {
      setobj2s(L, key, gkey(gnode(t, i)));
      setobj2s(L, key + 1, gval(gnode(t, i)));
      return 1;
    }
  }
  return 0;
}

int luaH_next_vorn5_all(lua_State *L, Table *t, StkId key) { return luaH_next(L, t, key); }

void luaH_resize(lua_State *L, Table *t, int nasize, int nhsize) {
  int oldhsize = sizenode(t);
  Node *nold = t->node;
  // The array part only grows: its keys never move back to the nodes.
  if (nasize > t->sizearray) setarrayvector(L, t, nasize);
  setnodevector(L, t, nhsize);
  if (!isdummy(nold)) {
    for (int i = oldhsize - 1; i >= 0; i--) {
      Node *old = nold + i;
      if (!ttisnil(gval(old))) setobjt2t(L, luaH_set(L, t, gkey(old)), gval(old));
    }
    luaM_freearray(L, nold, size_t(oldhsize));
  }
}

void luaH_resizearray(lua_State *L, Table *t, int nasize) {
  int nsize = isdummy(t->node) ? 0 : sizenode(t);
  luaH_resize(L, t, nasize, nsize);
}

Table *luaH_new(lua_State *L) {
  Table *t = gco2t(luaC_newobj(L, LUA_TTABLE, sizeof(Table), nullptr, 0));
  t->metatable = nullptr;
  t->flags = lu_byte(~0);
  t->array = nullptr;
  t->sizearray = 0;
  t->gclist = nullptr;
  setnodevector(L, t, 0);
  return t;
}

void luaH_free(lua_State *L, Table *t) {
  if (!isdummy(t->node)) luaM_freearray(L, t->node, size_t(sizenode(t)));
  luaM_freearray(L, t->array, size_t(t->sizearray));
  luaM_free(L, t);
}

TValue *luaH_newkey(lua_State *L, Table *t, const TValue *key) {
  if (ttisnil(key)) luaG_runerror(L, "table index is nil");
  Node *mp = mainposition(t, key);
  if (!ttisnil(gval(mp)) || isdummy(mp)) {  // main position taken?
    Node *f = getfreepos(t);
    if (f == nullptr) {
      rehash(L, t, key);
      return luaH_set(L, t, key);  // the key may now go to the array part
    }
    lua_assert(!isdummy(f));
    Node *othern = mainposition(t, gkey(mp));
    if (othern != mp) {
      // The colliding node is out of its main position: move it to the
      // free node and take its place.
      while (gnext(othern) != mp) othern = gnext(othern);
      gnext(othern) = f;
      *f = *mp;
      gnext(mp) = nullptr;
      setnilvalue(gval(mp));
    } else {
      // The colliding node is in its own main position: chain the new key
      // through the free node.
      gnext(f) = gnext(mp);
      gnext(mp) = f;
      mp = f;
    }
  }
  setobj2t(L, gkey(mp), key);
  luaC_barrierback(L, t, key);
  lua_assert(ttisnil(gval(mp)));
  return gval(mp);
}

const TValue *luaH_getint(Table *t, int key) {
  if (unsigned(key) - 1u < unsigned(t->sizearray)) return &t->array[key - 1];
  lua_Number r = fx_from_int(key);
  // Past the array, key names the number key << 16, which may itself be an
  // array index (65537 names 1.0): look where luaH_get would.
  unsigned int k = unsigned(r) >> 16;
  if ((r & 0xffff) == 0 && k - 1u < unsigned(t->sizearray) && k <= 32767u) return &t->array[k - 1];
  for (Node *n = hashnum(t, r); n != nullptr; n = gnext(n))
    if (ttisnumber(gkey(n)) && nvalue(gkey(n)) == r) return gval(n);
  return luaO_nilobject;
}

const TValue *luaH_getstr(Table *t, TString *key) {
  lua_assert(key->tt == LUA_TSHRSTR);
  for (Node *n = hashpow2(t, key->hash); n != nullptr; n = gnext(n))
    if (ttisshrstring(gkey(n)) && eqshrstr(rawtsvalue(gkey(n)), key)) return gval(n);
  return luaO_nilobject;
}

const TValue *luaH_get(Table *t, const TValue *key) {
  switch (ttype(key)) {
    case LUA_TSHRSTR: return luaH_getstr(t, rawtsvalue(key));
    case LUA_TNIL: return luaO_nilobject;
    case LUA_TNUMBER:
      // Whole numbers take the integer path (array slot or node).
      if ((nvalue(key) & 0xffff) == 0) return luaH_getint(t, nvalue(key) >> 16);
      break;
    default: break;
  }
  for (Node *n = mainposition(t, key); n != nullptr; n = gnext(n))
    if (luaV_rawequalobj(gkey(n), key)) return gval(n);
  return luaO_nilobject;
}

TValue *luaH_set(lua_State *L, Table *t, const TValue *key) {
  const TValue *p = luaH_get(t, key);
  if (p != luaO_nilobject) return const_cast<TValue *>(p);
  return luaH_newkey(L, t, key);
}

void luaH_setint(lua_State *L, Table *t, int key, TValue *value) {
  const TValue *p = luaH_getint(t, key);
  TValue *cell;
  if (p != luaO_nilobject) {
    cell = const_cast<TValue *>(p);
  } else {
    TValue k;
    setnvalue(&k, fx_from_int(key));
    cell = luaH_newkey(L, t, &k);
  }
  setobj2t(L, cell, value);
  luaC_barrierback(L, t, value);
}

int luaH_getn(Table *t) {
  unsigned int j = unsigned(t->sizearray);
  if (j > 0 && ttisnil(&t->array[j - 1])) {
    // A border inside the array: binary search.
    unsigned int i = 0;
    while (j - i > 1) {
      unsigned int m = (i + j) / 2;
      if (ttisnil(&t->array[m - 1]))
        j = m;
      else
        i = m;
    }
    return int(i);
  }
  if (isdummy(t->node)) return int(j);
  return unbound_search(t, j);
}
