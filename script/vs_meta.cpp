// Metamethod events: their names, interned once per state, and the two
// lookups (module luaT_).
//
// The first six events (up to "__eq") are looked for so often that a
// metatable remembers their absence: bit e of its flags byte is set once a
// lookup of event e found nothing, and cleared again (all bits) whenever
// the table is stored into through the interpreter. gfasttm in vs_meta.h
// reads that bit before it looks.
#include "vs_meta.h"

#include "vs_gc.h"
#include "vs_string.h"
#include "vs_table.h"

const char *const luaT_eventname[TM_N] = {
    "__index", "__newindex", "__gc",   "__mode",  "__len",    "__eq",    //
    "__add",   "__sub",      "__mul",  "__div",   "__mod",    "__pow",   //
    "__and",   "__or",       "__xor",  "__shl",   "__shr",    "__lshr",  //
    "__rotl",  "__rotr",     "__not",  "__idiv",  "__peek",   "__peek2", //
    "__peek4", "__unm",      "__lt",   "__le",    "__concat", "__call",
};

// Indexed by kind + 1: "no value" is the kind -1 of an absent argument.
const char *const luaT_typenames_[LUA_TOTALTAGS + 1] = {
    "no value", "nil",   "boolean", "userdata", "number", "string", "table",
    "function", "userdata", "thread", "proto",  "upval",
};

// Interns the event names; they live as long as the state.
void luaT_init(lua_State *L) {
  global_State *gs = G(L);
  for (int e = 0; e < TM_N; e++) {
    TString *name = luaS_new(L, luaT_eventname[e]);
    luaS_fix(name);
    gs->tmname[e] = name;
  }
}

const TValue *luaT_gettm(Table *mt, TMS event, TString *name) {
  const TValue *handler = luaH_getstr(mt, name);
  if (!ttisnil(handler)) return handler;
  mt->flags = lu_byte(mt->flags | (1u << event));  // remember the absence
  return nullptr;
}

// The handler of event for any value: a table's or full userdata's own
// metatable, else the metatable of the value's kind.
const TValue *luaT_gettmbyobj(lua_State *L, const TValue *v, TMS event) {
  global_State *gs = G(L);
  Table *events;
  if (ttistable(v))
    events = hvalue(v)->metatable;
  else if (ttisuserdata(v))
    events = uvalue(v)->metatable;
  else
    events = gs->mt[ttypenv(v)];
  if (events == nullptr) return luaO_nilobject;
  return luaH_getstr(events, gs->tmname[event]);
}
