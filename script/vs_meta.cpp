// Metamethod event names and lookup.
#include "vs_meta.h"

#include "vs_gc.h"
#include "vs_string.h"
#include "vs_table.h"

const char *const luaT_eventname[TM_N] = {
    "__index", "__newindex", "__gc",   "__mode",  "__len",    "__eq",   "__add",  "__sub",
    "__mul",   "__div",      "__mod",  "__pow",   "__and",    "__or",   "__xor",  "__shl",
    "__shr",   "__lshr",     "__rotl", "__rotr",  "__not",    "__idiv", "__peek", "__peek2",
    "__peek4", "__unm",      "__lt",   "__le",    "__concat", "__call",
};

const char *const luaT_typenames_[LUA_TOTALTAGS + 1] = {
    "no value", "nil",      "boolean", "userdata", "number", "string",
    "table",    "function", "userdata", "thread",  "proto",  "upval",
};

void luaT_init(lua_State *L) {
  for (int i = 0; i < TM_N; i++) {
    G(L)->tmname[i] = luaS_new(L, luaT_eventname[i]);
    luaS_fix(G(L)->tmname[i]);  // never collected
  }
}

const TValue *luaT_gettm(Table *events, TMS event, TString *ename) {
  lua_assert(event <= TM_EQ);
  const TValue *tm = luaH_getstr(events, ename);
  if (ttisnil(tm)) {
    events->flags |= lu_byte(1u << event);  // cache the absence
    return nullptr;
  }
  return tm;
}

const TValue *luaT_gettmbyobj(lua_State *L, const TValue *o, TMS event) {
  Table *mt;
  switch (ttypenv(o)) {
    case LUA_TTABLE: mt = hvalue(o)->metatable; break;
    case LUA_TUSERDATA: mt = uvalue(o)->metatable; break;
    default: mt = G(L)->mt[ttypenv(o)];
  }
  return mt ? luaH_getstr(mt, G(L)->tmname[event]) : luaO_nilobject;
}
