// The core's script functions that carts see; the console registers them
// one by one under their global names (the comments). All are ordinary C
// functions without upvalues; they take index arguments as their integer
// part and give counts and indices as numbers (raw n << 16).
#pragma once
#include "vlua.h"

int luaB_getmetatable(lua_State *L);  // "getmetatable"
int luaB_setmetatable(lua_State *L);  // "setmetatable"
int luaB_rawequal(lua_State *L);      // "rawequal"
int luaB_rawlen(lua_State *L);        // "rawlen"
int luaB_rawget(lua_State *L);        // "rawget"
int luaB_rawset(lua_State *L);        // "rawset"
int luaB_type(lua_State *L);          // "__type"
int luaB_next(lua_State *L);          // "next"
int luaB_pairs(lua_State *L);         // "__pairs__"
int luaB_ipairs(lua_State *L);        // "__ipairs__"
int ipairsaux(lua_State *L);          // "inext"
int luaB_select(lua_State *L);        // "select", "__select"
int luaB_tostring(lua_State *L);      // "tostring", "__tostring__"
int luaB_assert(lua_State *L);        // "assert"
int luaB_cocreate(lua_State *L);      // "cocreate"
int luaB_coresume(lua_State *L);      // "__coresume"
int luaB_costatus(lua_State *L);      // "costatus"
int luaB_yield(lua_State *L);         // the coroutine yield
// The resume routine of coresume (and of the library's coroutine.wrap):
// hands the top narg values of L to co and resumes it; the number of
// values co yielded or returned, now on L's top, or -1 with the error value
// (or a "corolib: " refusal) on L's top in their place.
int auxresume(lua_State *L, lua_State *co, int narg);
int db_traceback(lua_State *L);       // "trace", "__trace" ([thread,] message, level)

// Table functions; add, deli, del, count, pack and unpack charge their
// work through spend_cpu.
int tinsert(lua_State *L);  // "add"
int tremove(lua_State *L);  // "deli"
int tdel(lua_State *L);     // "del"
int tcount(lua_State *L);   // "count"
int pack(lua_State *L);     // "pack"
int unpack(lua_State *L);   // "unpack"
