// Strings and userdata (module luaS_). Strings of at most 40 bytes are
// interned, so equal short strings are one object; longer ones are objects
// of their own, compared by their bytes.
#pragma once
#include "vs_gc.h"

// The seeded hash of a text (long texts are sampled, see vs_string.cpp).
unsigned int luaS_hash(const char *bytes, size_t len, unsigned int seed);
// The string table rehashed to a number of buckets (a power of 2).
void luaS_resize(lua_State *, int buckets);
TString *luaS_newlstr(lua_State *, const char *bytes, size_t len);
TString *luaS_new(lua_State *, const char *text);
#define luaS_newliteral(L, s) (luaS_newlstr(L, "" s, sizeof(s) - 1))
// Equality of two long strings / of two strings of any length.
int luaS_eqlngstr(TString *x, TString *y);
int luaS_eqstr(TString *x, TString *y);
// A full userdata of size bytes with the given environment table.
Udata *luaS_newudata(lua_State *, size_t size, Table *env);

inline bool eqshrstr(const TString *a, const TString *b) { return a == b; }
// A reserved word of the lexer: interned with its token index + 1 in extra.
inline bool isreserved(const TString *s) { return s->tt == LUA_TSHRSTR && s->extra > 0; }
