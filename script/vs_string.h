// Strings and userdata (module luaS_). Strings of at most 40 bytes are
// interned, so equal short strings are one object; longer ones are separate
// objects compared by their bytes.
#pragma once
#include "vs_gc.h"

// Seeded string hash; every byte counts for strings under 32 bytes.
unsigned int luaS_hash(const char *str, size_t l, unsigned int seed);
void luaS_resize(lua_State *L, int newsize);
TString *luaS_newlstr(lua_State *L, const char *str, size_t l);
TString *luaS_new(lua_State *L, const char *str);
#define luaS_newliteral(L, s) (luaS_newlstr(L, "" s, sizeof(s) - 1))
int luaS_eqlngstr(TString *a, TString *b);
int luaS_eqstr(TString *a, TString *b);
Udata *luaS_newudata(lua_State *L, size_t s, Table *e);

inline bool eqshrstr(const TString *a, const TString *b) { return a == b; }
// A reserved word of the lexer (interned with its token index in extra).
inline bool isreserved(const TString *s) { return s->tt == LUA_TSHRSTR && s->extra > 0; }
