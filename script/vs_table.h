// Tables with 16.16 number keys (module luaH_). The whole numbers 1.0 to
// 32767.0 are array indices: key k lives in array slot k - 1 while k is
// within the array size, otherwise in the node part with every other key.
// The array part never shrinks. vs_table.cpp states the rules the parts
// keep.
#pragma once
#include "vs_object.h"

inline Node *gnode(Table *t, int i) { return &t->node[i]; }
inline TValue *gkey(Node *n) { return &n->i_key; }
inline TValue *gval(Node *n) { return &n->i_val; }
inline Node *&gnext(Node *n) { return n->next; }
inline int sizenode(const Table *t) { return twoto(t->lsizenode); }

// A new empty table (no array, the shared empty node part) / its end.
Table *luaH_new(lua_State *);
void luaH_free(lua_State *, Table *t);

// Lookups give the value slot of the key, or luaO_nilobject. Host integers
// name array slot n - 1 inside the array part, else the number n << 16
// (wrapping, so 32768 is -32768.0 and 65537 is 1.0).
const TValue *luaH_getint(Table *t, int n);
const TValue *luaH_getstr(Table *t, TString *name);
const TValue *luaH_get(Table *t, const TValue *k);

// Stores: the slot of key k, made when absent (raises "table index is
// nil" for a nil key); luaH_setint stores v under the host integer n.
// Both run the table's back barrier for what they store.
TValue *luaH_set(lua_State *, Table *t, const TValue *k);
TValue *luaH_newkey(lua_State *, Table *t, const TValue *k);
void luaH_setint(lua_State *, Table *t, int n, TValue *v);

// The array grows to at least asize slots (never shrinks); the node part
// is rebuilt for hsize entries ("table overflow" past 2^30 nodes).
void luaH_resize(lua_State *, Table *t, int asize, int hsize);
void luaH_resizearray(lua_State *, Table *t, int asize);

// A border of the integer keys (a plain int; callers shift it left 16).
int luaH_getn(Table *tab);
// Traversal: the entry after the one whose key is at slot (nil: the
// first); key and value are written over slot and slot + 1. 0 at the end;
// "invalid key to 'next'" for a key that is not in the table.
int luaH_next(lua_State *, Table *t, StkId slot);
int luaH_next_vorn5_all(lua_State *, Table *t, StkId slot);

// For tests and the debugger: the home node of a key, and whether a node
// part is the shared empty one.
Node *luaH_mainposition(const Table *t, const TValue *k);
int luaH_isdummy(const Node *n);
