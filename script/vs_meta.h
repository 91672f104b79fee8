// Metamethod events and their lookup (module luaT_).
#pragma once
#include "vs_object.h"

// Events in numbering order. The first six keep an absence cache in the
// metatable's flag byte; the event of arithmetic operation k is k + 6.
enum TMS {
  TM_INDEX,
  TM_NEWINDEX,
  TM_GC,
  TM_MODE,
  TM_LEN,
  TM_EQ,  // last event with the absence cache
  TM_ADD,
  TM_SUB,
  TM_MUL,
  TM_DIV,
  TM_MOD,
  TM_POW,
  TM_AND,
  TM_OR,
  TM_XOR,
  TM_SHL,
  TM_SHR,
  TM_LSHR,
  TM_ROTL,
  TM_ROTR,
  TM_NOT,
  TM_IDIV,
  TM_PEEK,
  TM_PEEK2,
  TM_PEEK4,
  TM_UNM,
  TM_LT,
  TM_LE,
  TM_CONCAT,
  TM_CALL,
  TM_N  // number of events
};
static_assert(TM_ADD + LUA_OPUNM == TM_UNM, "event of an arithmetic operation");

extern const char *const luaT_eventname[TM_N];
// The names of the value kinds, indexed by kind + 1 ("no value" first).
extern const char *const luaT_typenames_[LUA_TOTALTAGS + 1];
inline const char *ttypename(int kind) { return luaT_typenames_[kind + 1]; }
inline const char *objtypename(const TValue *o) { return ttypename(ttypenv(o)); }

// Interns the event names into the global state (fixed, never collected).
void luaT_init(lua_State *);
// The handler of a cached event (0-5) in metatable mt, or null; an
// absence is remembered in mt's flags.
const TValue *luaT_gettm(Table *mt, TMS event, TString *name);
// The handler of any event for a value (luaO_nilobject when none).
const TValue *luaT_gettmbyobj(lua_State *, const TValue *v, TMS event);
// The fast path of luaT_gettm: null at once when mt is null or its flags
// already say the event is absent.
#define gfasttm(g, mt, e) \
  ((mt) == nullptr ? nullptr \
   : ((mt)->flags & (1u << (e))) ? nullptr : luaT_gettm((mt), (e), (g)->tmname[e]))
#define fasttm(L, mt, e) gfasttm(G(L), (mt), (e))
