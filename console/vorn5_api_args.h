// How the script bindings read their arguments and adjust the cycle charge
// (inside console/ only).
//
// Every argument is the cart's and may be anything. The readers never fail:
// - raw k: argument k as a 16.16 number; a missing argument, or one that is
//   neither a number nor a string that is wholly a number, reads as 0;
// - int k: the integer part of raw k (rounded toward minus infinity);
// - a default applies when the argument is missing or nil.
// Ordinary C functions count from 1 (stack index k); fast C functions read
// their `nargs` slots just below the stack top, counting from 0, and never
// look above them, where stale values of earlier calls may lie.
#pragma once
#include <cstdint>

#include "vlua.h"
#include "vorn5_fixmath.h"
#include "vs_state.h"

inline int32_t api_raw(lua_State *L, int k) { return lua_tonumber(L, k); }
inline int32_t api_int(lua_State *L, int k) { return fx_to_int(lua_tonumber(L, k)); }
inline bool api_given(lua_State *L, int k) { return !lua_isnoneornil(L, k); }
inline int32_t api_raw_or(lua_State *L, int k, int32_t fallback) {
  return api_given(L, k) ? api_raw(L, k) : fallback;
}
// Whether argument k has a string form (a string, or a number and its text).
inline bool api_has_text(lua_State *L, int k) {
  const int t = lua_type(L, k);
  return t == LUA_TSTRING || t == LUA_TNUMBER;
}

// A value in an argument slot as raw 16.16: a number as it is, anything
// else through the API's reader.
inline int32_t slot_raw(const TValue *v) { return ttisnumber(v) ? nvalue(v) : lua_tonumber_from_tvalue(v); }

// Argument i (0 = the first) of a fast C function as raw 16.16; 0 at or past
// nargs.
inline int32_t fast_raw(lua_State *L, int i) { return i < L->nargs ? slot_raw(L->top - L->nargs + i) : 0; }

// Takes r cycles off the charge of the current slice (not off the API
// share): the binding's own call then costs about as much as an operator.
inline void api_refund(int r) { cpu_cycles_slice = fx_sub(cpu_cycles_slice, r); }
