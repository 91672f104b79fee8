// The auxiliary library: the part that the core's script functions and
// the console's bindings use (argument checks, positioned errors,
// metafields, value text, loading from memory).
#include "vlauxlib.h"

#include <cstring>

#include "vs_debug.h"
#include "vs_object.h"
#include "vs_state.h"

namespace {

// The call record `level` calls below the running one (0 = the running
// one), or null when the stack is not that deep.
CallInfo *ci_at_level(lua_State *L, int level) {
  CallInfo *ci = L->ci;
  for (; level > 0 && ci != &L->base_ci; ci = ci->previous) level--;
  return (level == 0 && ci != &L->base_ci) ? ci : nullptr;
}

// Finds the value at objidx among the string keys of the table on top,
// one table deep at most per level; leaves its name ("k" or "t.k").
int findfield(lua_State *L, int objidx, int level) {
  if (level == 0 || !lua_istable(L, -1)) return 0;
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    if (lua_type(L, -2) == LUA_TSTRING) {
      if (lua_rawequal(L, objidx, -1)) {
        lua_pop(L, 1);  // the value goes, the name stays
        return 1;
      }
      if (findfield(L, objidx, level - 1)) {
        lua_remove(L, -2);  // the table goes
        lua_pushliteral(L, ".");
        lua_insert(L, -2);
        lua_concat(L, 3);
        return 1;
      }
    }
    lua_pop(L, 1);
  }
  return 0;
}

// The global name of the function running at ci, left on the stack.
int pushglobalfuncname(lua_State *L, CallInfo *ci) {
  int top = lua_gettop(L);
  setobj2s(L, L->top, ci->func);
  L->top++;
  lua_pushglobaltable(L);
  if (findfield(L, top + 1, 2)) {
    lua_copy(L, -1, top + 1);
    lua_pop(L, 2);
    return 1;
  }
  lua_settop(L, top);
  return 0;
}

[[noreturn]] void typeerror(lua_State *L, int narg, const char *tname) {
  const char *msg = lua_pushfstring(L, "%s expected, got %s", tname, luaL_typename(L, narg));
  luaL_argerror(L, narg, msg);
}

[[noreturn]] void tag_error(lua_State *L, int narg, int tag) { typeerror(L, narg, lua_typename(L, tag)); }

struct LoadS {
  const char *s;
  size_t size;
};

const char *getS(lua_State *, void *ud, size_t *size) {
  LoadS *ls = static_cast<LoadS *>(ud);
  if (ls->size == 0) return nullptr;
  *size = ls->size;
  ls->size = 0;
  return ls->s;
}

}  // namespace

void luaL_where(lua_State *L, int level) {
  CallInfo *ci = ci_at_level(L, level);
  if (ci != nullptr && isLua(ci)) {
    int line = luaG_currentline(ci);
    if (line > 0) {
      const Proto *p = clLvalue(ci->func)->p;
      char short_src[LUA_IDSIZE];
      luaO_chunkid(short_src, p->source ? getstr(p->source) : "=?", LUA_IDSIZE);
      // The formatter takes 16.16 values: the line shows as a plain number.
      lua_pushfstring(L, "%s:%d: ", short_src, fx_from_int(line));
      vorn5_runtime_line = line;
      return;
    }
  }
  lua_pushliteral(L, "");
}

int luaL_error(lua_State *L, const char *fmt, ...) {
  luaL_where(L, 1);
  va_list argp;
  va_start(argp, fmt);
  lua_pushvfstring(L, fmt, argp);
  va_end(argp);
  lua_concat(L, 2);
  lua_error(L);
}

int luaL_argerror(lua_State *L, int narg, const char *extramsg) {
  CallInfo *ci = ci_at_level(L, 0);
  if (ci == nullptr) luaL_error(L, "bad argument #%d (%s)", fx_from_int(narg), extramsg);
  const char *name = nullptr;
  const char *namewhat = luaG_getfuncname(L, ci, &name);
  if (namewhat != nullptr && std::strcmp(namewhat, "method") == 0) {
    narg--;  // self does not count
    if (narg == 0) luaL_error(L, "calling '%s' on bad self (%s)", name, extramsg);
  }
  if (namewhat == nullptr) name = pushglobalfuncname(L, ci) ? lua_tostring(L, -1) : "?";
  luaL_error(L, "bad argument #%d to '%s' (%s)", fx_from_int(narg), name, extramsg);
}

void luaL_checkany(lua_State *L, int narg) {
  if (lua_type(L, narg) == LUA_TNONE) luaL_argerror(L, narg, "value expected");
}

void luaL_checktype(lua_State *L, int narg, int t) {
  if (lua_type(L, narg) != t) tag_error(L, narg, t);
}

lua_Number luaL_checknumber(lua_State *L, int narg) {
  int isnum;
  lua_Number d = lua_tonumberx(L, narg, &isnum);
  if (!isnum) tag_error(L, narg, LUA_TNUMBER);
  return d;
}

lua_Number luaL_optnumber(lua_State *L, int narg, lua_Number def) {
  return lua_isnoneornil(L, narg) ? def : luaL_checknumber(L, narg);
}

lua_Integer luaL_checkinteger(lua_State *L, int narg) {
  int isnum;
  lua_Integer d = lua_tointegerx(L, narg, &isnum);
  if (!isnum) tag_error(L, narg, LUA_TNUMBER);
  return d;
}

lua_Integer luaL_optinteger(lua_State *L, int narg, lua_Integer def) {
  return lua_isnoneornil(L, narg) ? def : luaL_checkinteger(L, narg);
}

const char *luaL_checklstring(lua_State *L, int narg, size_t *len) {
  const char *s = lua_tolstring(L, narg, len);
  if (!s) tag_error(L, narg, LUA_TSTRING);
  return s;
}

const char *luaL_optlstring(lua_State *L, int narg, const char *def, size_t *len) {
  if (lua_isnoneornil(L, narg)) {
    if (len) *len = def ? std::strlen(def) : 0;
    return def;
  }
  return luaL_checklstring(L, narg, len);
}

void luaL_checkstack(lua_State *L, int space, const char *msg) {
  if (!lua_checkstack(L, space + LUA_MINSTACK)) {  // room for the error too
    if (msg) luaL_error(L, "stack overflow (%s)", msg);
    luaL_error(L, "stack overflow");
  }
}

int luaL_getmetafield(lua_State *L, int obj, const char *event) {
  if (!lua_getmetatable(L, obj)) return 0;
  lua_pushstring(L, event);
  lua_rawget(L, -2);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 2);
    return 0;
  }
  lua_remove(L, -2);
  return 1;
}

int luaL_callmeta(lua_State *L, int obj, const char *event) {
  obj = lua_absindex(L, obj);
  if (!luaL_getmetafield(L, obj, event)) return 0;
  lua_pushvalue(L, obj);
  lua_call(L, 1, 1);
  return 1;
}

const char *luaL_tolstring(lua_State *L, int idx, size_t *len) {
  if (!luaL_callmeta(L, idx, "__tostring")) {
    switch (lua_type(L, idx)) {
      case LUA_TNUMBER:
      case LUA_TSTRING: lua_pushvalue(L, idx); break;
      case LUA_TBOOLEAN: lua_pushstring(L, lua_toboolean(L, idx) ? "true" : "false"); break;
      case LUA_TNIL: lua_pushliteral(L, "nil"); break;
      default: lua_pushfstring(L, "%s: %p", luaL_typename(L, idx), lua_topointer(L, idx)); break;
    }
  }
  return lua_tolstring(L, -1, len);
}

int luaL_loadbufferx(lua_State *L, const char *buff, size_t size, const char *name, const char *mode) {
  LoadS ls;
  ls.s = buff;
  ls.size = size;
  return lua_load(L, getS, &ls, name, mode);
}

int luaL_loadstring(lua_State *L, const char *s) { return luaL_loadbuffer(L, s, std::strlen(s), s); }
