// Tables with 16.16 number keys (module luaH_). An array index is a whole
// number 1.0 to 32767.0; it lives in array slot k - 1 while k is within the
// array size, else in the node part like every other key. The array part
// never shrinks.
#pragma once
#include "vs_object.h"

inline Node *gnode(Table *t, int i) { return &t->node[i]; }
inline TValue *gkey(Node *n) { return &n->i_key; }
inline TValue *gval(Node *n) { return &n->i_val; }
inline Node *&gnext(Node *n) { return n->next; }
inline int sizenode(const Table *t) { return twoto(t->lsizenode); }

// Host integer keys: slot n - 1 inside the array, else the number n << 16.
const TValue *luaH_getint(Table *t, int key);
void luaH_setint(lua_State *L, Table *t, int key, TValue *value);
const TValue *luaH_getstr(Table *t, TString *key);
const TValue *luaH_get(Table *t, const TValue *key);
TValue *luaH_newkey(lua_State *L, Table *t, const TValue *key);
TValue *luaH_set(lua_State *L, Table *t, const TValue *key);
Table *luaH_new(lua_State *L);
void luaH_resize(lua_State *L, Table *t, int nasize, int nhsize);
void luaH_resizearray(lua_State *L, Table *t, int nasize);
void luaH_free(lua_State *L, Table *t);
int luaH_next(lua_State *L, Table *t, StkId key);
int luaH_next_vorn5_all(lua_State *L, Table *t, StkId key);
int luaH_getn(Table *t);

// For tests and the debugger: the main position of a key and whether the
// node part is the shared empty one.
Node *luaH_mainposition(const Table *t, const TValue *key);
int luaH_isdummy(const Node *n);
