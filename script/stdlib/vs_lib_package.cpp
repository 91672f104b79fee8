// The package library: module search and "require".
//
// What holds here:
//   - the package table has eight fields (loadlib, searchpath, searchers,
//     path, cpath, config, loaded, preload); "require" (a global) and the
//     four searchers hold the package table as their one upvalue, and
//     read "searchers", "path" and "cpath" from it at each call;
//   - no C library is ever loaded: registry._CLIBS stays empty, so every
//     attempt (loadlib, the two C searchers) ends in the fixed text of
//     kNoDynamicLibraries; a file found on "cpath" is only opened to see
//     that it is readable;
//   - files are looked for by name through the path templates and loaded
//     as text or binary chunks (VS_STDLIB_FILE_MODE);
//   - searchers and loaders are called without a continuation: code they
//     run cannot yield.
// Messages are collected as strings on the stack and joined with
// lua_concat, so no buffer box lies between the values being pushed.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vs_stdlib.h"

namespace {

const char *const kNoDynamicLibraries = "dynamic libraries not enabled; check your Lua installation";

const char *const kDefaultPath =
    "/usr/local/share/lua/5.2/?.lua;/usr/local/share/lua/5.2/?/init.lua;"
    "/usr/local/lib/lua/5.2/?.lua;/usr/local/lib/lua/5.2/?/init.lua;./?.lua";
const char *const kDefaultCPath = "/usr/local/lib/lua/5.2/?.so;/usr/local/lib/lua/5.2/loadall.so;./?.so";

// Directory separator, path separator, substitution mark, executable
// directory mark, ignore mark.
const char *const kConfig = "/\n;\n?\n!\n-\n";

// What looking for a C function can end in.
enum CLookup { kFound = 0, kNoLibrary = 1, kNoFunction = 2 };

// ---- C libraries (never loaded) ----

// Looks for function `symbol` of the C library at `path`: pushes the
// function (or true, for a symbol starting with '*', which only asks for
// the library) and gives kFound, or pushes the reason.
CLookup find_c_function(lua_State *L, const char *path, const char *symbol) {
  lua_getfield(L, LUA_REGISTRYINDEX, "_CLIBS");
  lua_getfield(L, -1, path);
  const bool have_handle = lua_touserdata(L, -1) != nullptr;
  lua_pop(L, 2);
  if (have_handle && symbol[0] == '*') {
    lua_pushboolean(L, 1);
    return kFound;
  }
  // Only a loaded library could hold the symbol, and none ever loads.
  lua_pushstring(L, kNoDynamicLibraries);
  return have_handle ? kNoFunction : kNoLibrary;
}

int ll_loadlib(lua_State *L) {
  const char *path = luaL_checkstring(L, 1);
  const char *symbol = luaL_checkstring(L, 2);
  const CLookup found = find_c_function(L, path, symbol);
  if (found == kFound) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  lua_pushstring(L, found == kNoLibrary ? "absent" : "init");
  return 3;
}

// The finaliser of registry._CLIBS: nothing to unload, as nothing loaded.
int gctm(lua_State *L) {
  for (int n = luaL_len(L, 1); n >= 1; n--) {
    lua_rawgeti(L, 1, n);
    lua_pop(L, 1);
  }
  return 0;
}

// The open function of module `module` in the library `file`: "luaopen_"
// and the name with its dots made underscores; with a '-' in it, the part
// before the '-' is tried first and, when only the function was missing,
// the part after it. Pushes the function or the reason.
CLookup find_open_function(lua_State *L, const char *file, const char *module) {
  const char *name = luaL_gsub(L, module, ".", "_");
  const char *dash = std::strchr(name, '-');
  if (dash != nullptr) {
    lua_pushlstring(L, name, size_t(dash - name));
    const char *symbol = lua_pushfstring(L, "luaopen_%s", lua_tostring(L, -1));
    const CLookup found = find_c_function(L, file, symbol);
    if (found != kNoFunction) return found;
    name = dash + 1;  // still anchored by the string below
  }
  const char *symbol = lua_pushfstring(L, "luaopen_%s", name);
  return find_c_function(L, file, symbol);
}

// ---- searching the path ----

bool readable(const char *file) {
  FILE *f = std::fopen(file, "r");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

// Tries each template of `path` with every '?' replaced by `name` (in
// which each `separator` first became `replacement`, unless the separator
// is empty). Leaves one value pushed: the first readable file name, which
// it returns; or the "\n\tno file '...'" lines of all the names tried,
// and returns null.
const char *search_path(lua_State *L, const char *name, const char *path, const char *separator,
                        const char *replacement) {
  const int base = lua_gettop(L);
  if (separator[0] != '\0')
    name = luaL_gsub(L, name, separator, replacement);
  else
    lua_pushstring(L, name);
  lua_pushliteral(L, "");  // the misses, at base + 2
  const char *p = path;
  for (;;) {
    while (*p == ';') p++;
    if (*p == '\0') break;
    const char *end = std::strchr(p, ';');
    if (end == nullptr) end = p + std::strlen(p);
    lua_pushlstring(L, p, size_t(end - p));
    const char *file = luaL_gsub(L, lua_tostring(L, -1), "?", name);
    if (readable(file)) {
      lua_replace(L, base + 1);
      lua_settop(L, base + 1);
      return lua_tostring(L, base + 1);
    }
    lua_pushfstring(L, "\n\tno file '%s'", file);
    lua_replace(L, -3);  // over the template
    lua_pop(L, 1);
    lua_concat(L, 2);  // onto the misses
    p = end;
  }
  lua_replace(L, base + 1);
  lua_settop(L, base + 1);
  return nullptr;
}

int ll_searchpath(lua_State *L) {
  const char *found = search_path(L, luaL_checkstring(L, 1), luaL_checkstring(L, 2), luaL_optstring(L, 3, "."),
                                  luaL_optstring(L, 4, "/"));
  if (found != nullptr) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

// Searches the package field `field` ("path" or "cpath") for `name` as
// search_path does, with the separator "." and the replacement "/".
const char *find_file(lua_State *L, const char *name, const char *field) {
  lua_getfield(L, lua_upvalueindex(1), field);
  const char *path = lua_tostring(L, -1);
  if (path == nullptr) luaL_error(L, "'package.%s' must be a string", field);
  const char *found = search_path(L, name, path, ".", "/");
  lua_remove(L, -2);  // the path
  return found;
}

// The end of a searcher that found `file` (on top of the stack): on
// success the loader (below the file name) and the file name; else the
// error with the reason on top.
int loader_found(lua_State *L, bool ok, const char *file) {
  if (!ok)
    luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", lua_tostring(L, 1), file, lua_tostring(L, -1));
  lua_pushstring(L, file);
  return 2;
}

// ---- the searchers ----

int searcher_preload(lua_State *L) {
  const char *name = luaL_checkstring(L, 1);
  lua_getfield(L, LUA_REGISTRYINDEX, "_PRELOAD");
  lua_getfield(L, -1, name);
  if (lua_isnil(L, -1)) lua_pushfstring(L, "\n\tno field package.preload['%s']", name);
  return 1;
}

int searcher_Lua(lua_State *L) {
  const char *name = luaL_checkstring(L, 1);
  const char *file = find_file(L, name, "path");
  if (file == nullptr) return 1;  // the misses
  return loader_found(L, luaL_loadfilex(L, file, VS_STDLIB_FILE_MODE) == LUA_OK, file);
}

int searcher_C(lua_State *L) {
  const char *name = luaL_checkstring(L, 1);
  const char *file = find_file(L, name, "cpath");
  if (file == nullptr) return 1;
  return loader_found(L, find_open_function(L, file, name) == kFound, file);
}

// A submodule "a.b.c" may live in the library of its root "a".
int searcher_Croot(lua_State *L) {
  const char *name = luaL_checkstring(L, 1);
  const char *dot = std::strchr(name, '.');
  if (dot == nullptr) return 0;
  lua_pushlstring(L, name, size_t(dot - name));
  const char *file = find_file(L, lua_tostring(L, -1), "cpath");
  if (file == nullptr) return 1;
  const CLookup found = find_open_function(L, file, name);
  if (found == kNoFunction) {
    lua_pushfstring(L, "\n\tno module '%s' in file '%s'", name, file);
    return 1;
  }
  return loader_found(L, found == kFound, file);
}

// ---- require ----

// Stack of require: 1 the name, 2 _LOADED, then the searchers table, the
// collected misses and each searcher's results.
int ll_require(lua_State *L) {
  const char *name = luaL_checkstring(L, 1);
  lua_settop(L, 1);
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  lua_getfield(L, 2, name);
  if (lua_toboolean(L, -1)) return 1;  // loaded before
  lua_pop(L, 1);
  lua_getfield(L, lua_upvalueindex(1), "searchers");
  if (!lua_istable(L, 3)) luaL_error(L, "'package.searchers' must be a table");
  lua_pushliteral(L, "");  // the misses, at 4
  for (int k = 1;; k++) {
    lua_rawgeti(L, 3, k);
    if (lua_isnil(L, -1)) luaL_error(L, "module '%s' not found:%s", name, lua_tostring(L, 4));
    lua_pushstring(L, name);
    lua_call(L, 1, 2);
    if (lua_isfunction(L, -2)) break;  // the loader and its extra value
    if (lua_isstring(L, -2)) {
      lua_pop(L, 1);
      lua_concat(L, 2);  // onto the misses
    } else {
      lua_pop(L, 2);
    }
  }
  lua_pushstring(L, name);
  lua_insert(L, -2);  // loader, name, extra value
  lua_call(L, 2, 1);
  if (!lua_isnil(L, -1)) lua_setfield(L, 2, name);
  lua_getfield(L, 2, name);
  if (!lua_isnil(L, -1)) return 1;
  // Nothing stored: the module's value is true.
  lua_pushboolean(L, 1);
  lua_setfield(L, 2, name);
  lua_pushboolean(L, 1);
  return 1;
}

// ---- opening ----

bool environment_ignored(lua_State *L) {
  lua_getfield(L, LUA_REGISTRYINDEX, "LUA_NOENV");
  const bool ignored = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return ignored;
}

// Sets package[field] (the package table on top) from the first set
// variable of the two, or to the default; ";;" in a variable's value
// stands for the default path.
void set_path(lua_State *L, const char *field, const char *variable, const char *fallback_variable,
              const char *fallback) {
  const char *value = std::getenv(variable);
  if (value == nullptr) value = std::getenv(fallback_variable);
  if (value == nullptr || environment_ignored(L)) {
    lua_pushstring(L, fallback);
  } else {
    const char *marked = luaL_gsub(L, value, ";;", ";\1;");
    luaL_gsub(L, marked, "\1", fallback);
    lua_remove(L, -2);
  }
  lua_setfield(L, -2, field);
}

const luaL_Reg pk_funcs[] = {
    {"loadlib", ll_loadlib},
    {"searchpath", ll_searchpath},
    {nullptr, nullptr},
};

const luaL_Reg ll_funcs[] = {
    {"require", ll_require},
    {nullptr, nullptr},
};

const luaL_Reg clibs_meta[] = {
    {"__gc", gctm},
    {nullptr, nullptr},
};

const lua_CFunction kSearchers[] = {searcher_preload, searcher_Lua, searcher_C, searcher_Croot};

}  // namespace

int luaopen_package(lua_State *L) {
  // The handles of loaded C libraries, with the finaliser that would
  // unload them.
  luaL_getsubtable(L, LUA_REGISTRYINDEX, "_CLIBS");
  luaL_newlib(L, clibs_meta);
  lua_setmetatable(L, -2);
  lua_pop(L, 1);

  luaL_newlib(L, pk_funcs);
  const int package = lua_gettop(L);
  lua_createtable(L, 4, 0);
  for (int k = 0; k < 4; k++) {
    lua_pushvalue(L, package);
    lua_pushcclosure(L, kSearchers[k], 1);
    lua_rawseti(L, -2, k + 1);
  }
  lua_setfield(L, package, "searchers");
  set_path(L, "path", "LUA_PATH_5_2", "LUA_PATH", kDefaultPath);
  set_path(L, "cpath", "LUA_CPATH_5_2", "LUA_CPATH", kDefaultCPath);
  lua_pushstring(L, kConfig);
  lua_setfield(L, package, "config");
  luaL_getsubtable(L, LUA_REGISTRYINDEX, "_LOADED");
  lua_setfield(L, package, "loaded");
  luaL_getsubtable(L, LUA_REGISTRYINDEX, "_PRELOAD");
  lua_setfield(L, package, "preload");

  lua_pushglobaltable(L);
  lua_pushvalue(L, package);
  luaL_setfuncs(L, ll_funcs, 1);
  lua_pop(L, 1);
  return 1;
}

int luaopen_io(lua_State *) { return 0; }
