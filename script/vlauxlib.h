// The auxiliary library (luaL_): argument checks, errors with a position,
// metafields, text of values and loading from memory. Integer arguments
// are the integer part (floor) of the number; integer defaults are plain.
#pragma once
#include "vlua.h"

// Pushes "source:line: " of the script function at level (1 = the caller
// of the running C function) and stores the line in vorn5_runtime_line;
// pushes "" when that level is no script function with a line.
void luaL_where(lua_State *L, int level);
[[noreturn]] int luaL_error(lua_State *L, const char *fmt, ...);
[[noreturn]] int luaL_argerror(lua_State *L, int narg, const char *extramsg);

void luaL_checkany(lua_State *L, int narg);
void luaL_checktype(lua_State *L, int narg, int t);
lua_Number luaL_checknumber(lua_State *L, int narg);
lua_Number luaL_optnumber(lua_State *L, int narg, lua_Number def);
lua_Integer luaL_checkinteger(lua_State *L, int narg);
lua_Integer luaL_optinteger(lua_State *L, int narg, lua_Integer def);
const char *luaL_checklstring(lua_State *L, int narg, size_t *len);
const char *luaL_optlstring(lua_State *L, int narg, const char *def, size_t *len);
void luaL_checkstack(lua_State *L, int space, const char *msg);

// Pushes field `event` of obj's metatable (raw) and returns 1, or pushes
// nothing and returns 0.
int luaL_getmetafield(lua_State *L, int obj, const char *event);
// Calls that field with obj and one result; 0 when there is none.
int luaL_callmeta(lua_State *L, int obj, const char *event);
// Pushes the text of the value ("__tostring", numbers, strings, booleans,
// nil, else "type: 0x..."); returns it.
const char *luaL_tolstring(lua_State *L, int idx, size_t *len);

int luaL_loadbufferx(lua_State *L, const char *buff, size_t sz, const char *name, const char *mode);
// Loads s with s itself as the chunk name.
int luaL_loadstring(lua_State *L, const char *s);

inline void luaL_argcheck(lua_State *L, bool cond, int narg, const char *extramsg) {
  if (!cond) luaL_argerror(L, narg, extramsg);
}
inline const char *luaL_checkstring(lua_State *L, int n) { return luaL_checklstring(L, n, nullptr); }
inline const char *luaL_typename(lua_State *L, int i) { return lua_typename(L, lua_type(L, i)); }
inline int luaL_loadbuffer(lua_State *L, const char *s, size_t sz, const char *n) {
  return luaL_loadbufferx(L, s, sz, n, nullptr);
}
