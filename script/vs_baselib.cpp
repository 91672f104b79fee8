// The core's script functions: metatables, raw access, types, traversal,
// select, tostring, assert, the coroutine functions and the table
// functions. Counts and indices cross as 16.16 numbers (an index argument
// is its integer part).
#include "vlualib.h"

#include "vlauxlib.h"
#include "vs_console.h"
#include "vs_state.h"

int luaB_getmetatable(lua_State *L) {
  luaL_checkany(L, 1);
  if (!lua_getmetatable(L, 1)) {
    lua_pushnil(L);
    return 1;
  }
  luaL_getmetafield(L, 1, "__metatable");
  return 1;  // the "__metatable" field when present, else the metatable
}

int luaB_setmetatable(lua_State *L) {
  int t = lua_type(L, 2);
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_argcheck(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table expected");
  if (luaL_getmetafield(L, 1, "__metatable")) luaL_error(L, "cannot change a protected metatable");
  lua_settop(L, 2);
  lua_setmetatable(L, 1);
  return 1;
}

int luaB_rawequal(lua_State *L) {
  luaL_checkany(L, 1);
  luaL_checkany(L, 2);
  lua_pushboolean(L, lua_rawequal(L, 1, 2));
  return 1;
}

int luaB_rawlen(lua_State *L) {
  int t = lua_type(L, 1);
  luaL_argcheck(L, t == LUA_TTABLE || t == LUA_TSTRING, 1, "table or string expected");
  lua_pushinteger(L, lua_Integer(lua_rawlen(L, 1)));
  return 1;
}

int luaB_rawget(lua_State *L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checkany(L, 2);
  lua_settop(L, 2);
  lua_rawget(L, 1);
  return 1;
}

int luaB_rawset(lua_State *L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checkany(L, 2);
  luaL_checkany(L, 3);
  lua_settop(L, 3);
  lua_rawset(L, 1);
  return 1;
}

int luaB_type(lua_State *L) {
  luaL_checkany(L, 1);
  lua_pushstring(L, luaL_typename(L, 1));
  return 1;
}

int luaB_next(lua_State *L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_settop(L, 2);  // a nil key when none is given
  if (lua_next(L, 1)) return 2;
  lua_pushnil(L);
  return 1;
}

namespace {

// The handler `method` of the argument's metatable gives the three values
// of a generic for; without one, the argument must be a table.
int pairsmeta(lua_State *L, const char *method, bool iszero, lua_CFunction iter) {
  if (!luaL_getmetafield(L, 1, method)) {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_pushcfunction(L, iter);
    lua_pushvalue(L, 1);
    if (iszero)
      lua_pushinteger(L, 0);
    else
      lua_pushnil(L);
  } else {
    lua_pushvalue(L, 1);
    lua_call(L, 1, 3);
  }
  return 3;
}

}  // namespace

int luaB_pairs(lua_State *L) { return pairsmeta(L, "__pairs", false, luaB_next); }

// The step of ipairs: the next index and its value, or a single nil when
// that value is nil, which ends a generic for (the index alone would not:
// a number is a true control value, and the loop would never end).
int ipairsaux(lua_State *L) {
  // The control value is optional; only a number (not a numeric string)
  // moves the index on.
  lua_Integer i = lua_type(L, 2) == LUA_TNUMBER ? lua_tointeger(L, 2) + 1 : 1;
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_pushinteger(L, i);
  lua_rawgeti(L, 1, int(i));
  return lua_isnil(L, -1) ? 1 : 2;  // 1: only the nil on top
}

int luaB_ipairs(lua_State *L) { return pairsmeta(L, "__ipairs", true, ipairsaux); }

int luaB_select(lua_State *L) {
  int n = lua_gettop(L);
  if (lua_type(L, 1) == LUA_TSTRING && *lua_tostring(L, 1) == '#') {
    lua_pushinteger(L, n - 1);
    return 1;
  }
  lua_Integer i = luaL_checkinteger(L, 1);
  if (i < 0)
    i = n + i;
  else if (i > n)
    i = n;
  luaL_argcheck(L, 1 <= i, 1, "index out of range");
  return n - int(i);
}

int luaB_tostring(lua_State *L) {
  luaL_checkany(L, 1);
  luaL_tolstring(L, 1, nullptr);
  return 1;
}

int luaB_assert(lua_State *L) {
  if (lua_toboolean(L, 1)) return lua_gettop(L);
  // The console shows the text of a failed assert apart from the error.
  int t = lua_type(L, 2);
  vorn5_assert_message(t == LUA_TSTRING || t == LUA_TNUMBER ? lua_tostring(L, 2) : nullptr);
  luaL_error(L, "%s", luaL_optlstring(L, 2, "assertion failed!", nullptr));
}

// ---- coroutines ----

namespace {

lua_State *getco(lua_State *L) {
  lua_State *co = lua_tothread(L, 1);
  luaL_argcheck(L, co != nullptr, 1, "coroutine expected");
  return co;
}

// Resumes co with narg arguments from L; the count of results moved to L,
// or -1 with the error value on L.
int auxresume(lua_State *L, lua_State *co, int narg) {
  if (!lua_checkstack(co, narg)) {
    lua_pushliteral(L, "corolib: too many arguments to resume");
    return -1;
  }
  if (lua_status(co) == LUA_OK && lua_gettop(co) == 0) {
    lua_pushliteral(L, "corolib: cannot resume dead coroutine");
    return -1;
  }
  lua_xmove(L, co, narg);
  int status = lua_resume(co, L, narg);
  if (status == LUA_OK || status == LUA_YIELD) {
    int nres = lua_gettop(co);
    if (!lua_checkstack(L, nres + 1)) {
      lua_pop(co, nres);  // the results go anyway
      lua_pushliteral(L, "corolib: too many results to resume");
      return -1;
    }
    lua_xmove(co, L, nres);
    return nres;
  }
  lua_xmove(co, L, 1);  // the error value
  return -1;
}

}  // namespace

int luaB_cocreate(lua_State *L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  lua_State *NL = lua_newthread(L);
  lua_pushvalue(L, 1);
  lua_xmove(L, NL, 1);  // the body goes to the new thread
  return 1;
}

int luaB_coresume(lua_State *L) {
  lua_State *co = getco(L);
  int r = auxresume(L, co, lua_gettop(L) - 1);
  if (r < 0) {
    lua_pushboolean(L, 0);
    lua_insert(L, -2);
    return 2;  // false and the error value
  }
  lua_pushboolean(L, 1);
  lua_insert(L, -(r + 1));
  return r + 1;  // true and what co yielded or returned
}

int luaB_costatus(lua_State *L) {
  lua_State *co = getco(L);
  if (L == co) {
    lua_pushliteral(L, "running");
    return 1;
  }
  switch (lua_status(co)) {
    case LUA_YIELD: lua_pushliteral(L, "suspended"); break;
    case LUA_OK:
      if (co->ci != &co->base_ci)
        lua_pushliteral(L, "normal");  // it resumed another
      else if (lua_gettop(co) == 0)
        lua_pushliteral(L, "dead");
      else
        lua_pushliteral(L, "suspended");  // not started yet
      break;
    default: lua_pushliteral(L, "dead"); break;
  }
  return 1;
}

int luaB_yield(lua_State *L) { return lua_yield(L, lua_gettop(L)); }

// ---- table functions ----
//
// All element access is raw. add, deli, del and count ignore a first
// argument that is no table; their work is charged through spend_cpu.
// Lengths are those of the length operator (luaL_len).

namespace {

// The integer part of argument narg when it is a number or a string that
// converts, else 0.
int position_arg(lua_State *L, int narg) {
  int isnum;
  lua_Integer i = lua_tointegerx(L, narg, &isnum);
  return isnum ? int(i) : 0;
}

// Moves t[k + 1] to t[k] for k from pos to n - 1 and clears t[n].
void close_gap(lua_State *L, int pos, int n) {
  for (; pos < n; pos++) {
    lua_rawgeti(L, 1, pos + 1);
    lua_rawseti(L, 1, pos);
  }
  lua_pushnil(L);
  lua_rawseti(L, 1, n);
}

// The first index k in 1..n with t[k] == v (the == operator, "__eq"
// included), or 0.
int find_equal(lua_State *L, int v, int n) {
  for (int k = 1; k <= n; k++) {
    lua_rawgeti(L, 1, k);
    bool eq = lua_compare(L, -1, v, LUA_OPEQ);
    lua_pop(L, 1);
    if (eq) return k;
  }
  return 0;
}

}  // namespace

int tinsert(lua_State *L) {
  if (lua_type(L, 1) != LUA_TTABLE) return 0;
  int n = luaL_len(L, 1);
  int nargs = lua_gettop(L);
  if (nargs < 2) return 0;
  if (nargs == 2) {
    lua_pushvalue(L, 2);
    lua_rawseti(L, 1, n + 1);
  } else {
    int i = position_arg(L, 3);
    if (i < 1 || i > n + 1) luaL_argerror(L, 3, "position out of bounds");
    for (int k = n; k >= i; k--) {
      lua_rawgeti(L, 1, k);
      lua_rawseti(L, 1, k + 1);
    }
    spend_cpu(n + 1 - i);
    lua_pushvalue(L, 2);
    lua_rawseti(L, 1, i);
  }
  lua_pushvalue(L, 2);
  return 1;
}

int tremove(lua_State *L) {
  if (lua_type(L, 1) != LUA_TTABLE) return 0;
  int n = luaL_len(L, 1);
  int pos = lua_gettop(L) < 2 ? n : position_arg(L, 2);  // an explicit nil removes nothing
  if (pos < 1 || pos > n) return 0;
  lua_rawgeti(L, 1, pos);
  spend_cpu(n - pos);
  close_gap(L, pos, n);
  return 1;
}

int tdel(lua_State *L) {
  if (lua_gettop(L) < 2 || lua_type(L, 1) != LUA_TTABLE) return 0;
  int n = luaL_len(L, 1);
  if (n < 1) {
    spend_cpu(n);
    return 0;
  }
  int k = find_equal(L, 2, n);
  spend_cpu(n);  // found or not
  if (k == 0) return 0;
  lua_rawgeti(L, 1, k);
  close_gap(L, k, n);
  return 1;
}

int tcount(lua_State *L) {
  if (lua_type(L, 1) != LUA_TTABLE) return 0;
  int n = luaL_len(L, 1);
  if (lua_gettop(L) < 2) {
    spend_cpu(0);
    lua_pushinteger(L, n);
    return 1;
  }
  int count = 0;
  if (n < 1) {
    spend_cpu(0);
  } else {
    for (int k = 1; k <= n; k++) {
      lua_rawgeti(L, 1, k);
      if (lua_compare(L, -1, 2, LUA_OPEQ)) count++;
      lua_pop(L, 1);
    }
    spend_cpu(n);
  }
  lua_pushinteger(L, count);
  return 1;
}

int pack(lua_State *L) {
  int n = lua_gettop(L);
  lua_createtable(L, n, 1);
  lua_insert(L, 1);  // the table below the values
  lua_pushinteger(L, n);
  lua_setfield(L, 1, "n");
  for (int i = n; i >= 1; i--) lua_rawseti(L, 1, i);
  spend_cpu(2 * n);
  return 1;
}

int unpack(lua_State *L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_Integer i = luaL_optinteger(L, 2, 1);
  lua_Integer e = lua_isnoneornil(L, 3) ? luaL_len(L, 1) : luaL_checkinteger(L, 3);
  if (i > e) return 0;
  lua_Integer count = e - i + 1;
  if (count >= 0x7fffffff || !lua_checkstack(L, int(count))) luaL_error(L, "too many results to unpack");
  for (lua_Integer k = i; k <= e; k++) lua_rawgeti(L, 1, int(k));
  spend_cpu(int(2 * count));
  return int(count);
}
