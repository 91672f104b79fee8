// The interpreter (module luaV_): the instruction loop (vs_exec.cpp) and the
// value helpers it falls back on (vs_vm.cpp): conversions, index chains,
// equality and order, length, concatenation and the slow path of every
// arithmetic operator.
//
// A helper may run a metamethod, and a handler may run any script code: it
// may move the stack, raise, or suspend the coroutine (which abandons the
// helper's C frame; luaV_finishOp then does what the helper would have done
// after the handler returned). So: stack pointers handed to a helper are
// stale once it returns, unless the helper says otherwise.
#pragma once
#include "vs_meta.h"
#include "vs_string.h"
#include "vs_table.h"

// Raw equality (no metamethods): the same tag, then numbers and booleans by
// their 32-bit values, long strings by their bytes, and every other kind by
// what the value word points at.
inline bool luaV_rawequalobj(const TValue *a, const TValue *b) {
  if (!ttisequal(a, b)) return false;
  switch (ttype(a)) {
    case LUA_TNIL: return true;
    case LUA_TNUMBER: return nvalue(a) == nvalue(b);
    case LUA_TBOOLEAN: return bvalue(a) == bvalue(b);
    case LUA_TLCF:
    case LUA_TFCF: return fvalue(a) == fvalue(b);
    case LUA_TLNGSTR: return luaS_eqlngstr(rawtsvalue(a), rawtsvalue(b)) != 0;
    default: return a->value_.p == b->value_.p;
  }
}

// Equality of two values that carry the same tag. With L, two different
// tables (or full userdata) are compared by a "__eq" handler that both
// metatables give; with a null L the comparison is raw.
int luaV_equalobj_(lua_State *L, const TValue *a, const TValue *b);
inline bool luaV_equalobj(lua_State *L, const TValue *a, const TValue *b) {
  return ttisequal(a, b) && luaV_equalobj_(L, a, b);
}
// a < b and a <= b: numbers as signed 32-bit values, strings by collation,
// everything else through "__lt" / "__le"; the order error when no handler.
int luaV_lessthan(lua_State *L, const TValue *a, const TValue *b);
int luaV_lessequal(lua_State *L, const TValue *a, const TValue *b);

// v itself when it is a number; the number a string spells, stored in
// *spare; else null.
const TValue *luaV_tonumber(const TValue *v, TValue *spare);
// Replaces a number in a stack slot by its text; 0 (and nothing changed)
// for any other kind.
int luaV_tostring(lua_State *L, StkId slot);

// result = t[key] and t[key] = value, through the handler chains. result
// must be a stack slot (it is found again after a handler ran).
void luaV_gettable(lua_State *L, const TValue *t, TValue *key, StkId result);
void luaV_settable(lua_State *L, const TValue *t, TValue *key, StkId val);
// The same, for a table t whose own entry for the key has been looked up
// already: `own` is what that lookup gave (nil, or the chain would not be
// needed); null when t is no table or nothing was looked up.
void vs_gettable_from(lua_State *L, const TValue *t, TValue *key, StkId result, const TValue *own);
void vs_settable_from(lua_State *L, const TValue *t, TValue *key, StkId val, const TValue *own);

// A table's raw entry for the interned string key: the node its hash
// selects when that node holds the key (a node holding the key is its
// entry wherever the table put it, so this is only a shortcut), else the
// table's own lookup.
inline const TValue *vs_string_entry(Table *t, TString *key) {
  Node *n = gnode(t, lmod(key->hash, sizenode(t)));
  if (ttisshrstring(gkey(n)) && rawtsvalue(gkey(n)) == key) return gval(n);
  return luaH_getstr(t, key);
}

// A table's raw entry for key: its array slot when key is a whole number
// within the array part (the table's own rule), else the lookup.
inline const TValue *vs_raw_get(Table *t, const TValue *key) {
  if (ttisshrstring(key)) return vs_string_entry(t, rawtsvalue(key));
  if (ttisnumber(key)) {
    const lua_Number n = nvalue(key);
    const uint32_t index = uint32_t(n >> 16) - 1u;  // a huge value for 0 and the negatives
    if ((n & 0xffff) == 0 && index < uint32_t(t->sizearray)) return &t->array[index];
  }
  return luaH_get(t, key);
}

// result = #v (result a stack slot).
void luaV_objlen(lua_State *L, StkId result, const TValue *v);
// Calls handler f: with (p1, p2) and one result stored into the stack slot
// p3 when hasres is set, else with (p1, p2, p3) and no result. The handler
// may yield when the running call is a script one.
void luaV_callTM(lua_State *L, const TValue *f, const TValue *p1, const TValue *p2, TValue *p3,
                 int hasres);
// Joins the top `count` values into one, left at top - count; pops the rest.
void luaV_concat(lua_State *L, int count);
// result = b op c for the arithmetic event ev (TM_ADD .. TM_UNM): numeric
// strings count as numbers, then the handler of either operand, then the
// arithmetic error. result is a stack slot.
void luaV_arith(lua_State *L, StkId result, const TValue *b, const TValue *c, TMS ev);

// Runs the script call at L->ci until a RETURN leaves a call that the
// interpreter did not enter itself.
void luaV_execute(lua_State *L);
// Completes the instruction whose handler was suspended, when the
// coroutine is resumed.
void luaV_finishOp(lua_State *L);

// Instruction counting for the test driver: while on, every executed
// instruction adds one to the count (the interpreter then runs a counting
// copy of its loop; the normal loop does no counting at all).
void luaV_setcounting(bool on);
uint64_t luaV_instructioncount();
