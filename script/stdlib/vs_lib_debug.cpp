// The debug library: the script core's introspection interface for a host
// that opens the libraries (no cart state and nothing in the player does).
//
// Invariants:
//   - A first argument that is a thread selects the thread described (T
//     below); the other arguments then move up by one. Values go between
//     the running thread and T only through lua_xmove, after T's stack has
//     room for them.
//   - Hooks are kept in the registry's "_HKEY" table (weak keys: its
//     metatable is itself with "__mode" "k"), made on first use, mapping a
//     thread to its hook function. The interpreter never calls hooks, so
//     the functions stored there never run; gethook reports them.
//   - Levels count down from the running function (level 0, this library's
//     own function); a level that does not exist is never followed.
//   - Errors unwind with longjmp through these frames: nothing here owns
//     an object with a destructor.
#include <cstdio>
#include <cstring>

#include "vlualib.h"
#include "vs_stdlib.h"

namespace {

constexpr char kHookKey[] = "_HKEY";
constexpr int kDebugLine = 250;  // bytes of one line read by debug.debug
constexpr char kInfoOptions[] = "SlutnfL";  // the letters getinfo knows

// The thread an argument list describes, and where its own arguments start
// (*first is 1 with no thread argument, 2 with one).
lua_State *described_thread(lua_State *L, int *first) {
  lua_State *T = lua_tothread(L, 1);
  *first = T != nullptr ? 2 : 1;
  return T != nullptr ? T : L;
}

// Room for n more values on T's stack, when T is not the running thread.
void make_room(lua_State *L, lua_State *T, int n) {
  if (L != T && !lua_checkstack(T, n)) luaL_error(L, "stack overflow");
}

// A script function (its closure has a prototype), as against C functions
// of every kind: light, fast and closures.
bool is_script_function(lua_State *L, int index) {
  lua_Debug ar;
  lua_pushvalue(L, index);
  lua_getinfo(L, ">S", &ar);
  return std::strcmp(ar.what, "C") != 0;
}

int db_getregistry(lua_State *L) {
  lua_pushvalue(L, LUA_REGISTRYINDEX);
  return 1;
}

int db_getmetatable(lua_State *L) {
  luaL_checkany(L, 1);
  if (!lua_getmetatable(L, 1)) lua_pushnil(L);
  return 1;
}

int db_setmetatable(lua_State *L) {
  const int kind = lua_type(L, 2);
  luaL_argcheck(L, kind == LUA_TNIL || kind == LUA_TTABLE, 2, "nil or table expected");
  lua_settop(L, 2);
  lua_setmetatable(L, 1);
  return 1;  // the value
}

int db_getuservalue(lua_State *L) {
  if (lua_type(L, 1) == LUA_TUSERDATA)
    lua_getuservalue(L, 1);
  else
    lua_pushnil(L);
  return 1;
}

int db_setuservalue(lua_State *L) {
  if (lua_islightuserdata(L, 1)) luaL_argerror(L, 1, "full userdata expected, got light userdata");
  luaL_checktype(L, 1, LUA_TUSERDATA);
  if (!lua_isnoneornil(L, 2)) luaL_checktype(L, 2, LUA_TTABLE);
  lua_settop(L, 2);
  lua_setuservalue(L, 1);
  return 1;  // the userdata
}

// ---- function information ----

void set_string(lua_State *L, const char *key, const char *value) {
  lua_pushstring(L, value);
  lua_setfield(L, -2, key);
}

void set_int(lua_State *L, const char *key, int value) {
  lua_pushinteger(L, value);
  lua_setfield(L, -2, key);
}

void set_bool(lua_State *L, const char *key, bool value) {
  lua_pushboolean(L, value);
  lua_setfield(L, -2, key);
}

// getinfo([thread,] function or level [, options]): a table of what the
// options ask for, or nil for a level the stack does not have.
int db_getinfo(lua_State *L) {
  int arg;
  lua_State *T = described_thread(L, &arg);
  const char *options = luaL_optstring(L, arg + 1, "flnStu");
  // Checked before anything is pushed on T, so a refusal leaves T as it
  // was; ">" is the interface's own mark for a function on the top.
  luaL_argcheck(L, std::strspn(options, kInfoOptions) == std::strlen(options), arg + 1, "invalid option");
  lua_Debug ar;
  make_room(L, T, 3);
  if (lua_isnumber(L, arg)) {
    if (!lua_getstack(T, int(lua_tointeger(L, arg)), &ar)) {
      lua_pushnil(L);
      return 1;
    }
  } else if (lua_isfunction(L, arg)) {
    options = lua_pushfstring(L, ">%s", options);
    lua_pushvalue(L, arg);
    lua_xmove(L, T, 1);
  } else {
    return luaL_argerror(L, arg, "function or level expected");
  }
  lua_getinfo(T, options, &ar);
  // What the options "f" and "L" pushed, in that order, comes over here.
  const int func_at = std::strchr(options, 'f') != nullptr ? 1 : 0;
  const int lines_at = std::strchr(options, 'L') != nullptr ? func_at + 1 : 0;
  const int pushed = lines_at != 0 ? lines_at : func_at;
  lua_xmove(T, L, pushed);
  const int base = lua_gettop(L) - pushed;
  lua_createtable(L, 0, 2);
  if (std::strchr(options, 'S') != nullptr) {
    set_string(L, "source", ar.source);
    set_string(L, "short_src", ar.short_src);
    set_int(L, "linedefined", ar.linedefined);
    set_int(L, "lastlinedefined", ar.lastlinedefined);
    set_string(L, "what", ar.what);
  }
  if (std::strchr(options, 'l') != nullptr) set_int(L, "currentline", ar.currentline);
  if (std::strchr(options, 'u') != nullptr) {
    set_int(L, "nups", ar.nups);
    set_int(L, "nparams", ar.nparams);
    set_bool(L, "isvararg", ar.isvararg != 0);
  }
  if (std::strchr(options, 'n') != nullptr) {
    set_string(L, "name", ar.name);
    set_string(L, "namewhat", ar.namewhat);
  }
  if (std::strchr(options, 't') != nullptr) set_bool(L, "istailcall", ar.istailcall != 0);
  if (lines_at != 0) {
    lua_pushvalue(L, base + lines_at);
    lua_setfield(L, -2, "activelines");
  }
  if (func_at != 0) {
    lua_pushvalue(L, base + func_at);
    lua_setfield(L, -2, "func");
  }
  return 1;
}

// ---- locals ----

// getlocal([thread,] function or level, n): with a function the name of
// its parameter n; with a level the name and value of its local n.
int db_getlocal(lua_State *L) {
  int arg;
  lua_State *T = described_thread(L, &arg);
  const int n = int(luaL_checkinteger(L, arg + 1));
  if (lua_isfunction(L, arg)) {
    lua_pushvalue(L, arg);
    lua_pushstring(L, lua_getlocal(L, nullptr, n));
    return 1;
  }
  lua_Debug ar;
  if (!lua_getstack(T, int(luaL_checkinteger(L, arg)), &ar)) return luaL_argerror(L, arg, "level out of range");
  make_room(L, T, 1);
  const char *name = lua_getlocal(T, &ar, n);
  if (name == nullptr) {
    lua_pushnil(L);
    return 1;
  }
  lua_xmove(T, L, 1);
  lua_pushstring(L, name);
  lua_insert(L, -2);
  return 2;
}

// setlocal([thread,] level, n, value): the local's name, or nil.
int db_setlocal(lua_State *L) {
  int arg;
  lua_State *T = described_thread(L, &arg);
  lua_Debug ar;
  if (!lua_getstack(T, int(luaL_checkinteger(L, arg)), &ar)) return luaL_argerror(L, arg, "level out of range");
  const int n = int(luaL_checkinteger(L, arg + 1));
  luaL_checkany(L, arg + 2);
  lua_settop(L, arg + 2);
  make_room(L, T, 1);
  lua_xmove(L, T, 1);
  lua_pushstring(L, lua_setlocal(T, &ar, n));
  return 1;
}

// ---- upvalues ----

// getupvalue(f, n) gives name and value, setupvalue(f, n, v) the name;
// nothing when f has no upvalue n.
int db_getupvalue(lua_State *L) {
  const int n = int(luaL_checkinteger(L, 2));
  luaL_checktype(L, 1, LUA_TFUNCTION);
  const char *name = lua_getupvalue(L, 1, n);
  if (name == nullptr) return 0;
  lua_pushstring(L, name);
  lua_insert(L, -2);
  return 2;
}

int db_setupvalue(lua_State *L) {
  luaL_checkany(L, 3);
  const int n = int(luaL_checkinteger(L, 2));
  luaL_checktype(L, 1, LUA_TFUNCTION);
  lua_settop(L, 3);
  const char *name = lua_setupvalue(L, 1, n);
  if (name == nullptr) return 0;
  lua_pushstring(L, name);
  return 1;
}

// The upvalue index at index_arg, checked to name an upvalue of the
// function at fn_arg.
int upvalue_index(lua_State *L, int fn_arg, int index_arg) {
  const int n = int(luaL_checkinteger(L, index_arg));
  luaL_checktype(L, fn_arg, LUA_TFUNCTION);
  luaL_argcheck(L, lua_getupvalue(L, fn_arg, n) != nullptr, index_arg, "invalid upvalue index");
  lua_pop(L, 1);
  return n;
}

int db_upvalueid(lua_State *L) {
  const int n = upvalue_index(L, 1, 2);
  lua_pushlightuserdata(L, lua_upvalueid(L, 1, n));
  return 1;
}

int db_upvaluejoin(lua_State *L) {
  const int n1 = upvalue_index(L, 1, 2);
  const int n2 = upvalue_index(L, 3, 4);
  luaL_argcheck(L, is_script_function(L, 1), 1, "Lua function expected");
  luaL_argcheck(L, is_script_function(L, 3), 3, "Lua function expected");
  lua_upvaluejoin(L, 1, n1, 3, n2);
  return 0;
}

// ---- hooks ----

// Pushes the hook table, made on first use.
void push_hook_table(lua_State *L) {
  if (luaL_getsubtable(L, LUA_REGISTRYINDEX, kHookKey)) return;
  lua_pushstring(L, "k");
  lua_setfield(L, -2, "__mode");
  lua_pushvalue(L, -1);
  lua_setmetatable(L, -2);
}

// Pushes T itself (as a value of the running thread's stack).
void push_thread_value(lua_State *L, lua_State *T) {
  make_room(L, T, 1);
  lua_pushthread(T);
  lua_xmove(T, L, 1);
}

// The hook sethook installs, were the interpreter to call it: the running
// thread's function from the hook table, called with the event's name and
// the current line (nil when it is not known).
void hookf(lua_State *L, lua_Debug *ar) {
  static const char *const events[] = {"call", "return", "line", "count", "tail call"};
  if (ar->event < 0 || ar->event >= int(sizeof events / sizeof events[0])) return;
  const int top = lua_gettop(L);
  push_hook_table(L);
  lua_pushthread(L);
  lua_rawget(L, -2);
  if (lua_isfunction(L, -1)) {
    lua_pushstring(L, events[ar->event]);
    lua_getinfo(L, "l", ar);
    if (ar->currentline >= 0)
      lua_pushinteger(L, ar->currentline);
    else
      lua_pushnil(L);
    lua_call(L, 2, 0);
  }
  lua_settop(L, top);
}

// sethook([thread,] function, mask [, count]): without a function the
// hooks are off.
int db_sethook(lua_State *L) {
  int arg;
  lua_State *T = described_thread(L, &arg);
  lua_Hook hook = nullptr;
  int mask = 0, count = 0;
  if (!lua_isnoneornil(L, arg)) {
    const char *letters = luaL_checkstring(L, arg + 1);
    luaL_checktype(L, arg, LUA_TFUNCTION);
    count = int(luaL_optinteger(L, arg + 2, 0));
    if (std::strchr(letters, 'c') != nullptr) mask |= LUA_MASKCALL;
    if (std::strchr(letters, 'r') != nullptr) mask |= LUA_MASKRET;
    if (std::strchr(letters, 'l') != nullptr) mask |= LUA_MASKLINE;
    if (count > 0) mask |= LUA_MASKCOUNT;
    hook = hookf;
  }
  lua_settop(L, arg);  // the function (or nil) on top
  push_hook_table(L);
  push_thread_value(L, T);
  lua_pushvalue(L, arg);
  lua_rawset(L, -3);
  lua_sethook(T, hook, mask, count);
  return 0;
}

// gethook([thread]): the hook function ("external hook" for one the host
// set), the mask letters in the order c, r, l, and the count.
int db_gethook(lua_State *L) {
  int arg;
  lua_State *T = described_thread(L, &arg);
  const lua_Hook hook = lua_gethook(T);
  const int mask = lua_gethookmask(T);
  if (hook == nullptr) {
    lua_pushnil(L);
  } else if (hook != hookf) {
    lua_pushstring(L, "external hook");
  } else {
    push_hook_table(L);
    push_thread_value(L, T);
    lua_rawget(L, -2);
    lua_remove(L, -2);
  }
  char letters[4];
  int k = 0;
  if (mask & LUA_MASKCALL) letters[k++] = 'c';
  if (mask & LUA_MASKRET) letters[k++] = 'r';
  if (mask & LUA_MASKLINE) letters[k++] = 'l';
  letters[k] = '\0';
  lua_pushstring(L, letters);
  lua_pushinteger(L, lua_gethookcount(T));
  return 3;
}

// ---- the interactive loop ----

// Each line of standard input runs as a chunk, protected, until end of
// input or a line "cont".
int db_debug(lua_State *L) {
  for (;;) {
    char line[kDebugLine];
    std::fputs("lua_debug> ", stderr);
    std::fflush(stderr);
    if (std::fgets(line, sizeof line, stdin) == nullptr || std::strcmp(line, "cont\n") == 0) return 0;
    if (luaL_loadbuffer(L, line, std::strlen(line), "=(debug command)") != LUA_OK ||
        lua_pcall(L, 0, 0, 0) != LUA_OK) {
      const char *message = lua_tostring(L, -1);
      std::fprintf(stderr, "%s\n", message != nullptr ? message : "(error object is not a string)");
      std::fflush(stderr);
    }
    lua_settop(L, 0);
  }
}

// Several entries a line, in the order of the table.
const luaL_Reg dblib[] = {
    {"debug", db_debug},               {"getuservalue", db_getuservalue}, {"gethook", db_gethook},
    {"getinfo", db_getinfo},           {"getlocal", db_getlocal},         {"getregistry", db_getregistry},
    {"getmetatable", db_getmetatable}, {"getupvalue", db_getupvalue},     {"upvaluejoin", db_upvaluejoin},
    {"upvalueid", db_upvalueid},       {"setuservalue", db_setuservalue}, {"sethook", db_sethook},
    {"setlocal", db_setlocal},         {"setmetatable", db_setmetatable}, {"setupvalue", db_setupvalue},
    {"traceback", db_traceback},       {nullptr, nullptr},
};

}  // namespace

int luaopen_debug(lua_State *L) {
  luaL_newlib(L, dblib);
  return 1;
}
