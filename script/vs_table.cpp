// Tables (module luaH_): an array part for the whole-number keys 1.0,
// 2.0, ... and a node part, a hash table whose collision chains run
// through the node vector itself.
//
// The rules this file keeps:
// - Array rule: slot i of the array part holds the key i + 1 (a number
//   with raw value (i + 1) << 16). A key k of 1..sizearray never lives in
//   the node part. The array part only grows.
// - Chain rule: every key of the node part is reached by following the
//   next links from its home (main position). A node that holds a key away
//   from that key's home was taken as a spare; when a key arrives whose
//   home is such a node, the displaced key moves to a new spare and the
//   newcomer takes its home.
// - Spare rule: spare nodes are looked for only below lastfree, which
//   moves down and never up; when none is left the table is rebuilt.
// - A node with a nil value is no entry. Its key stays (turned into a dead
//   key by the collector when it was an object), so chains and traversals
//   that pass through it keep working; a new key whose home it is reuses it.
//
// Homes: a number hashes by its raw 32-bit value (negated when negative;
// -32768.0 as 0), addresses by their low 32 bits, both modulo
// (node count - 1) | 1; short strings and booleans by their value masked
// to the node count; long strings by a hash made when first used as a key.
#include "vs_table.h"

#include <cstring>

#include "vs_debug.h"
#include "vs_gc.h"
#include "vs_mem.h"
#include "vs_string.h"

namespace {

constexpr int kMaxNodeBits = 30;  // at most 2^30 nodes
constexpr int kSizeSlices = 31;   // key slices (2^(s-1), 2^s] for s = 0..30
// The largest key a script number names as an array index. A rebuild never
// makes the array part longer: a slot past it would hold a key that only
// host integers and traversal reach (host code and constructors may still
// ask for a longer array).
constexpr int kMaxScriptIndex = 32767;

// The node part of every table without one: read-only, a nil key and
// value. Its lastfree is the node itself, so no spare is ever found there.
Node dummynode_ = {{{nullptr}, LUA_TNIL}, {{nullptr}, LUA_TNIL}, nullptr};

inline bool has_no_nodes(const Table *t) { return t->node == &dummynode_; }

// What a failed lookup returns.
const TValue *const kAbsent = luaO_nilobject;

// k when the raw number is the whole number k of 1..32767, else 0.
inline int whole_index(lua_Number raw) {
  return (uint32_t(raw) & 0xffffu) == 0 && raw > 0 ? int(uint32_t(raw) >> 16) : 0;
}
inline int key_index(const TValue *key) { return ttisnumber(key) ? whole_index(nvalue(key)) : 0; }

inline uint32_t number_hash(lua_Number raw) {
  uint32_t bits = uint32_t(raw);
  if (raw >= 0) return bits;
  return bits == 0x80000000u ? 0u : 0u - bits;
}
template <class P> inline uint32_t address_hash(P p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

inline Node *odd_slot(const Table *t, uint32_t h) {
  return &t->node[h % uint32_t((sizenode(t) - 1) | 1)];
}
inline Node *masked_slot(const Table *t, uint32_t h) { return &t->node[lmod(h, sizenode(t))]; }

uint32_t long_string_hash(TString *s) {
  if (s->extra == 0) {  // the seed is in hash until then
    s->hash = luaS_hash(getstr(s), s->len, s->hash);
    s->extra = 1;
  }
  return s->hash;
}

Node *home(const Table *t, const TValue *key) {
  const int tag = ttype(key);
  switch (tag) {
    case LUA_TNUMBER: return odd_slot(t, number_hash(nvalue(key)));
    case LUA_TSHRSTR: return masked_slot(t, rawtsvalue(key)->hash);
    case LUA_TLNGSTR: return masked_slot(t, long_string_hash(rawtsvalue(key)));
    case LUA_TBOOLEAN: return masked_slot(t, uint32_t(bvalue(key)));
    case LUA_TLIGHTUSERDATA: return odd_slot(t, address_hash(pvalue(key)));
    case LUA_TLCF:
    case LUA_TFCF: return odd_slot(t, address_hash(fvalue(key)));
    default: return odd_slot(t, address_hash(gcvalue(key)));
  }
}

// Raw equality of a stored key and a looked-for one (dead keys match
// nothing here).
bool same_key(const TValue *stored, const TValue *key) {
  if (rttype(stored) != rttype(key)) return false;
  const int tag = ttype(key);
  switch (tag) {
    case LUA_TNIL: return true;
    case LUA_TNUMBER: return nvalue(stored) == nvalue(key);
    case LUA_TBOOLEAN: return bvalue(stored) == bvalue(key);
    case LUA_TLIGHTUSERDATA: return pvalue(stored) == pvalue(key);
    case LUA_TLCF:
    case LUA_TFCF: return fvalue(stored) == fvalue(key);
    case LUA_TLNGSTR: return luaS_eqlngstr(rawtsvalue(stored), rawtsvalue(key)) != 0;
    default: return gcvalue(stored) == gcvalue(key);
  }
}

// A number key: its array slot when it is an array index within the
// array part, else its node.
const TValue *number_lookup(const Table *t, lua_Number raw) {
  int k = whole_index(raw);
  if (k != 0 && k <= t->sizearray) return &t->array[k - 1];
  for (const Node *n = odd_slot(t, number_hash(raw)); n != nullptr; n = n->next)
    if (ttisnumber(&n->i_key) && nvalue(&n->i_key) == raw) return &n->i_val;
  return kAbsent;
}

const TValue *chain_lookup(const Table *t, const TValue *key) {
  for (const Node *n = home(t, key); n != nullptr; n = n->next)
    if (same_key(&n->i_key, key)) return &n->i_val;
  return kAbsent;
}

Node *take_spare(Table *t) {
  while (t->lastfree != t->node) {
    Node *candidate = --t->lastfree;
    if (ttisnil(gkey(candidate))) return candidate;
  }
  return nullptr;
}

// ---- rebuilding ----

// Counts the non-nil array slots into their key slices; returns the total.
int count_array(const Table *t, int slices[]) {
  int total = 0;
  int key = 1;
  long long slice_end = 1;
  for (int s = 0; s < kSizeSlices && key <= t->sizearray; s++, slice_end *= 2) {
    long long last = slice_end < t->sizearray ? slice_end : t->sizearray;
    int present = 0;
    for (; key <= last; key++)
      if (!ttisnil(&t->array[key - 1])) present++;
    slices[s] += present;
    total += present;
  }
  return total;
}

// Counts the entries of the node part; those with an array-index key go
// into their slices and into *indexed too.
int count_nodes(const Table *t, int slices[], int *indexed) {
  int entries = 0;
  for (int i = sizenode(t) - 1; i >= 0; i--) {
    const Node *n = &t->node[i];
    if (ttisnil(&n->i_val)) continue;
    entries++;
    if (int k = key_index(&n->i_key)) {
      slices[luaO_ceillog2(unsigned(k))]++;
      (*indexed)++;
    }
  }
  return entries;
}

// The array size: the largest power of two n for which more than n / 2 of
// the keys 1..n are among the candidates. *taken: how many candidates
// then go to the array part.
int best_array_size(const int slices[], int candidates, int *taken) {
  int best = 0;
  int seen = 0;
  *taken = 0;
  for (int s = 0; s < kSizeSlices; s++) {
    int span = 1 << s;
    if (span / 2 >= candidates) break;
    seen += slices[s];
    if (slices[s] > 0 && seen > span / 2) {
      best = span;
      *taken = seen;
    }
    if (seen == candidates) break;
  }
  return best;
}

// No spare node is left for key: size both parts for what the table holds
// plus key.
void rebuild_for(lua_State *L, Table *t, const TValue *key) {
  int slices[kSizeSlices] = {};
  int indexed = count_array(t, slices);
  int entries = indexed + count_nodes(t, slices, &indexed);
  if (int k = key_index(key)) {
    slices[luaO_ceillog2(unsigned(k))]++;
    indexed++;
  }
  entries++;
  int taken = 0;
  int asize = best_array_size(slices, indexed, &taken);
  // What was counted still goes to the array when the power of two is cut
  // down: a node key is an index of at most kMaxScriptIndex, and a counted
  // slot past it belongs to an array a host made longer, which stays.
  if (asize > kMaxScriptIndex) asize = kMaxScriptIndex;
  luaH_resize(L, t, asize, entries - taken);
}

// A fresh node part for at least n entries (none for 0).
void install_nodes(lua_State *L, Table *t, int n) {
  if (n == 0) {
    t->node = &dummynode_;
    t->lsizenode = 0;
    t->lastfree = &dummynode_;
    return;
  }
  int bits = luaO_ceillog2(unsigned(n));
  if (bits > kMaxNodeBits) luaG_runerror(L, "table overflow");
  int count = 1 << bits;
  Node *nodes = luaM_newvector<Node>(L, size_t(count));
  for (Node *n2 = nodes; n2 < nodes + count; n2++) {
    n2->next = nullptr;
    setnilvalue(&n2->i_key);
    setnilvalue(&n2->i_val);
  }
  t->node = nodes;
  t->lsizenode = lu_byte(bits);
  t->lastfree = nodes + count;
}

// The traversal position after key: 0 for nil, k for the array key k,
// sizearray + i + 1 for the key of node i (also when that key is dead and
// was the same object).
unsigned position_after(lua_State *L, Table *t, const TValue *key) {
  if (ttisnil(key)) return 0;
  int k = key_index(key);
  if (k != 0 && k <= t->sizearray) return unsigned(k);
  for (Node *n = home(t, key); n != nullptr; n = n->next) {
    bool dead_same = ttisdeadkey(gkey(n)) && iscollectable(key) && deadvalue(gkey(n)) == gcvalue(key);
    if (dead_same || same_key(gkey(n), key)) return unsigned(t->sizearray) + unsigned(n - t->node) + 1;
  }
  luaG_runerror(L, "invalid key to 'next'");
}

// Host integers wrap at 16 bits: 1 .. 65536 name every whole number once
// (32768 is -32768, 65536 is 0), and the next ones name the same keys again.
constexpr unsigned kHostTurn = 65536;

// The host integer 1 .. kHostTurn that names the whole-number key raw.
inline unsigned host_index(lua_Number raw) {
  const unsigned k = uint32_t(raw) >> 16;
  return k == 0 ? kHostTurn : k;
}

// Scans of table memory are charged as bulk work by the bytes they read:
// a slot of the array part, a node of the node part.
constexpr size_t kSlotBytes = sizeof(TValue);
constexpr size_t kNodeBytes = sizeof(Node);

// The first absent host integer key from 1 on, less one (the linear end of
// the border search); 32767 when the table holds every whole number and so
// has no border. The array part is read in order; beyond it, a node part
// no larger than twice the keys left is read once into a bitmap of the
// keys present, a larger one is probed key by key.
int first_gap(Table *t) {
  const unsigned asize = unsigned(t->sizearray) < kHostTurn ? unsigned(t->sizearray) : kHostTurn;
  size_t read = 0;  // bytes
  int gap = -1;
  for (unsigned k = 1; k <= asize && gap < 0; k++, read += kSlotBytes)
    if (ttisnil(&t->array[k - 1])) gap = int(k - 1);
  if (gap < 0 && asize < kHostTurn) {
    const unsigned left = kHostTurn - asize;
    if (unsigned(sizenode(t)) <= 2 * left) {
      uint64_t present[kHostTurn / 64] = {};
      // Without branches: every node yields a bit position (any value
      // word gives one in range), which is set only for a whole number.
      for (int i = 0; i < sizenode(t); i++, read += kNodeBytes) {
        const Node *n = &t->node[i];
        uint32_t word;
        std::memcpy(&word, &n->i_key.value_, sizeof word);
        const bool whole = !ttisnil(&n->i_val) & ttisnumber(&n->i_key) & ((word & 0xffffu) == 0);
        const unsigned k = host_index(lua_Number(word)) - 1;
        present[k / 64] |= uint64_t(whole) << (k % 64);
      }
      // The first clear bit from asize on, a word at a time.
      for (unsigned w = asize / 64; w < kHostTurn / 64 && gap < 0; w++, read += sizeof present[0]) {
        uint64_t absent = ~present[w];
        if (w == asize / 64) absent &= ~uint64_t(0) << (asize % 64);
        if (absent != 0) gap = int(w * 64 + unsigned(__builtin_ctzll(absent)));
      }
    } else {
      for (unsigned k = asize + 1; k <= kHostTurn && gap < 0; k++, read += kNodeBytes)
        if (ttisnil(luaH_getint(t, int(k)))) gap = int(k - 1);
    }
  }
  vs_charge_bulk(read);
  return gap < 0 ? 32767 : gap;
}

// Length past the array part: double j while the key j is present, then
// search between the last present and the first absent one.
int border_beyond(Table *t, unsigned int present) {
  unsigned int absent = present + 1;
  while (!ttisnil(luaH_getint(t, int(absent)))) {
    present = absent;
    absent *= 2;
    // Past the largest int the search goes on linearly.
    if (absent > unsigned(MAX_INT)) return first_gap(t);
  }
  while (absent - present > 1) {
    unsigned int mid = present + (absent - present) / 2;
    if (ttisnil(luaH_getint(t, int(mid))))
      absent = mid;
    else
      present = mid;
  }
  return int(present);
}

}  // namespace

// ---- creation and freeing ----

Table *luaH_new(lua_State *L) {
  Table *fresh = gco2t(luaC_newobj(L, LUA_TTABLE, sizeof(Table), nullptr, 0));
  fresh->flags = lu_byte(~0u);  // no metatable yet: every cached event absent
  fresh->metatable = nullptr;
  fresh->array = nullptr;
  fresh->sizearray = 0;
  install_nodes(L, fresh, 0);
  return fresh;
}

void luaH_free(lua_State *L, Table *dead) {
  if (!has_no_nodes(dead)) luaM_freearray(L, dead->node, size_t(sizenode(dead)));
  if (dead->sizearray > 0) luaM_freearray(L, dead->array, size_t(dead->sizearray));
  luaM_free(L, dead);
}

// ---- lookups ----

// A host integer: slot key - 1 inside the array part, else the number
// key << 16 (wrapped), which may name an array slot again.
const TValue *luaH_getint(Table *t, int n) {
  if (uint32_t(n) - 1u < uint32_t(t->sizearray)) return &t->array[n - 1];
  return number_lookup(t, fx_from_int(n));
}

namespace {

// A long string's entry, out of the way of the short-string search (which
// then needs no frame of its own).
[[gnu::noinline]] const TValue *long_string_lookup(Table *t, TString *name) {
  TValue k;
  setsvalue(nullptr, &k, name);
  return chain_lookup(t, &k);
}

}  // namespace

const TValue *luaH_getstr(Table *t, TString *name) {
  if (name->tt == LUA_TLNGSTR) return long_string_lookup(t, name);
  for (const Node *n = masked_slot(t, name->hash); n != nullptr; n = n->next)
    if (ttisshrstring(&n->i_key) && rawtsvalue(&n->i_key) == name) return &n->i_val;
  return kAbsent;
}

const TValue *luaH_get(Table *t, const TValue *k) {
  const int tag = ttype(k);
  switch (tag) {
    case LUA_TNIL: return kAbsent;
    case LUA_TSHRSTR: return luaH_getstr(t, tsvalue(k));
    case LUA_TNUMBER: return number_lookup(t, nvalue(k));
    default: return chain_lookup(t, k);
  }
}

// ---- stores ----

TValue *luaH_newkey(lua_State *L, Table *t, const TValue *k) {
  if (ttisnil(k)) luaG_runerror(L, "table index is nil");  // no other key is invalid
  Node *slot = home(t, k);
  if (has_no_nodes(t) || !ttisnil(gval(slot))) {
    Node *spare = take_spare(t);
    if (spare == nullptr) {
      rebuild_for(L, t, k);
      return luaH_set(L, t, k);
    }
    Node *owner = home(t, gkey(slot));
    if (owner == slot) {
      // The occupant is at home: the newcomer hangs behind it in the spare.
      spare->next = slot->next;
      slot->next = spare;
      slot = spare;
    } else {
      // The occupant was displaced here: it moves to the spare (the link
      // that led to it follows), and the newcomer takes its home.
      while (owner->next != slot) owner = owner->next;
      owner->next = spare;
      *spare = *slot;
      slot->next = nullptr;
      setnilvalue(gval(slot));
    }
  }
  setobj2t(L, gkey(slot), k);
  luaC_barrierback(L, t, k);
  return gval(slot);
}

TValue *luaH_set(lua_State *L, Table *t, const TValue *k) {
  const TValue *found = luaH_get(t, k);
  if (found != kAbsent) return const_cast<TValue *>(found);
  return luaH_newkey(L, t, k);
}

void luaH_setint(lua_State *L, Table *t, int n, TValue *v) {
  TValue *slot = const_cast<TValue *>(luaH_getint(t, n));
  if (slot == kAbsent) {
    TValue made;
    setnvalue(&made, fx_from_int(n));
    slot = luaH_newkey(L, t, &made);
  }
  setobj2t(L, slot, v);
  luaC_barrierback(L, t, v);
}

// ---- sizes ----

// The array grows to nasize (a smaller size keeps it as it is); the node
// part is rebuilt for nhsize entries and the old entries are put back in,
// from the last node to the first. Both new parts are allocated before any
// entry moves, so a failed allocation leaves every entry where it was.
void luaH_resize(lua_State *L, Table *t, int asize, int hsize) {
  int had = t->sizearray;
  if (asize > had) {
    luaM_reallocvector(L, t->array, size_t(had), size_t(asize));
    for (int i = had; i < asize; i++) setnilvalue(&t->array[i]);
    t->sizearray = asize;
  }
  Node *old = t->node;
  int old_count = has_no_nodes(t) ? 0 : sizenode(t);
  install_nodes(L, t, hsize);
  for (Node *n = old + old_count; n-- != old;)
    if (!ttisnil(gval(n))) setobjt2t(L, luaH_set(L, t, gkey(n)), gval(n));
  if (old_count > 0) luaM_freearray(L, old, size_t(old_count));
}

void luaH_resizearray(lua_State *L, Table *t, int asize) {
  luaH_resize(L, t, asize, has_no_nodes(t) ? 0 : sizenode(t));
}

// ---- length and traversal ----

int luaH_getn(Table *tab) {
  unsigned int size = unsigned(tab->sizearray);
  if (size > 0 && ttisnil(&tab->array[size - 1])) {
    // A border inside the array: slot lo - 1 present (or lo = 0), slot
    // hi - 1 absent.
    unsigned int lo = 0, hi = size;
    while (hi - lo > 1) {
      unsigned int mid = lo + (hi - lo) / 2;
      if (ttisnil(&tab->array[mid - 1]))
        hi = mid;
      else
        lo = mid;
    }
    return int(lo);
  }
  if (has_no_nodes(tab)) return int(size);
  return border_beyond(tab, size);
}

// The bytes of the empty slots passed on the way to the next entry are
// charged (a long run of them is a long search for one step).
namespace {
size_t passed_bytes(unsigned from, unsigned to, unsigned asize) {
  const unsigned in_array = (to < asize ? to : asize) - (from < asize ? from : asize);
  return in_array * kSlotBytes + (to - from - in_array) * kNodeBytes;
}
}  // namespace

int luaH_next(lua_State *L, Table *t, StkId slot) {
  const unsigned int from = position_after(L, t, slot);
  unsigned int at = from;
  unsigned int asize = unsigned(t->sizearray);
  for (; at < asize; at++) {
    if (!ttisnil(&t->array[at])) {
      vs_charge_bulk(passed_bytes(from, at, asize));
      setnvalue(slot, fx_from_int(int64_t(at) + 1));
      setobj2s(L, slot + 1, &t->array[at]);
      return 1;
    }
  }
  for (unsigned int i = at - asize; i < unsigned(sizenode(t)); i++) {
    Node *cell = &t->node[i];
    if (!ttisnil(gval(cell))) {
      vs_charge_bulk(passed_bytes(from, asize + i, asize));
      setobj2s(L, slot, gkey(cell));
      setobj2s(L, slot + 1, gval(cell));
      return 1;
    }
  }
  vs_charge_bulk(passed_bytes(from, asize + unsigned(sizenode(t)), asize));
  return 0;
}

int luaH_next_vorn5_all(lua_State *L, Table *t, StkId slot) { return luaH_next(L, t, slot); }

Node *luaH_mainposition(const Table *t, const TValue *k) { return home(t, k); }

int luaH_isdummy(const Node *n) { return n == &dummynode_; }
