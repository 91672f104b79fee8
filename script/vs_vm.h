// The interpreter and its helpers (module luaV_): conversions, indexing
// with metamethods, comparisons, length, concatenation and arithmetic.
#pragma once
#include "vs_meta.h"
#include "vs_string.h"

// Raw equality: same tag, then numbers and booleans by their 32-bit values,
// long strings by their bytes, everything else by identity.
inline bool luaV_rawequalobj(const TValue *t1, const TValue *t2) {
  if (!ttisequal(t1, t2)) return false;
  switch (ttype(t1)) {
    case LUA_TNIL: return true;
    case LUA_TNUMBER: return nvalue(t1) == nvalue(t2);
    case LUA_TBOOLEAN: return bvalue(t1) == bvalue(t2);
    case LUA_TLIGHTUSERDATA: return pvalue(t1) == pvalue(t2);
    case LUA_TLCF:
    case LUA_TFCF: return fvalue(t1) == fvalue(t2);
    case LUA_TLNGSTR: return luaS_eqlngstr(rawtsvalue(t1), rawtsvalue(t2)) != 0;
    default: return gcvalue(t1) == gcvalue(t2);
  }
}

// Equality of two values with the same tag; with a state, tables and full
// userdata that differ are compared through a common "__eq" handler.
int luaV_equalobj_(lua_State *L, const TValue *t1, const TValue *t2);
inline bool luaV_equalobj(lua_State *L, const TValue *t1, const TValue *t2) {
  return ttisequal(t1, t2) && luaV_equalobj_(L, t1, t2);
}
int luaV_lessthan(lua_State *L, const TValue *l, const TValue *r);
int luaV_lessequal(lua_State *L, const TValue *l, const TValue *r);

// v itself when a number, else the number of a string that is wholly a
// number (stored in n), else null.
const TValue *luaV_tonumber(const TValue *obj, TValue *n);
// Turns a number in a stack slot into its text; 0 for other kinds.
int luaV_tostring(lua_State *L, StkId obj);
inline bool vs_tostring(lua_State *L, StkId o) { return ttisstring(o) || luaV_tostring(L, o); }

void luaV_gettable(lua_State *L, const TValue *t, TValue *key, StkId val);
void luaV_settable(lua_State *L, const TValue *t, TValue *key, StkId val);
void luaV_objlen(lua_State *L, StkId ra, const TValue *rb);
// Calls handler f with (p1, p2) and one result stored in p3, or with
// (p1, p2, p3) and no result; yieldable when the running call is a script one.
void luaV_callTM(lua_State *L, const TValue *f, const TValue *p1, const TValue *p2, TValue *p3,
                 int hasres);
// Joins the top `total` values into one at top - total and pops the rest.
void luaV_concat(lua_State *L, int total);
// The slow path of every arithmetic, bitwise, shift, rotate, integer
// division, peek and minus operator; event is TM_ADD .. TM_UNM.
void luaV_arith(lua_State *L, StkId ra, const TValue *rb, const TValue *rc, TMS event);

// Runs the script call at L->ci until a RETURN leaves a call that the
// interpreter did not enter itself.
void luaV_execute(lua_State *L);
// Completes the instruction interrupted by a yield inside a metamethod.
void luaV_finishOp(lua_State *L);

// Instruction counting for the test driver: while on, every executed
// instruction adds one to the count (the interpreter then runs a counting
// copy of its loop; the normal loop does no counting at all).
void luaV_setcounting(bool on);
uint64_t luaV_instructioncount();
