// The standard libraries of the script core. Nothing in the player opens
// them: luaL_openlibs only makes the registry's "_PRELOAD" table, and no
// cart state ever calls an opener. A host that wants them (the test
// driver's "run --libs") calls the openers, each inside a protected call,
// one by one or all through vs_stdlib_openall.
//
// Every opener builds its library's table (the base library fills the
// globals table instead) and returns it as its one result. Library tables
// are made with no array part and one hash slot per entry of their list.
#pragma once
#include "vlauxlib.h"

int luaopen_base(lua_State *L);       // the globals: 22 functions, "_G", "_VERSION"
int luaopen_package(lua_State *L);    // 8 fields; the global "require"
int luaopen_coroutine(lua_State *L);  // 6 functions
int luaopen_table(lua_State *L);      // 6 functions
int luaopen_string(lua_State *L);     // 14 functions; the strings' metatable
int luaopen_io(lua_State *L);         // nothing: there is no io library
int luaopen_bit32(lua_State *L);      // 12 functions
int luaopen_math(lua_State *L);       // 27 functions, "pi" and "huge"
int luaopen_os(lua_State *L);         // 11 functions
int luaopen_debug(lua_State *L);      // 16 functions, traceback the core's own

// A double as a number of the math library: truncated toward zero to a
// multiple of 1/65536, saturated at the ends of the range, 0 for NaN.
lua_Number vs_math_fixed(double v);

// collectgarbage(option, argument), the base library's collector control:
// "count" gives the KiB in use (the remaining bytes as the fraction) and the
// remaining bytes, "step" and "isrunning" a boolean, the rest an integer.
int luaB_collectgarbage(lua_State *L);

// The libraries a stand-alone interpreter opens, in order: the name each is
// kept under in registry._LOADED and in the globals, and its opener
// (null-terminated).
extern const luaL_Reg vs_stdlib_libraries[];

// Opens every library of the list as a stand-alone interpreter does (each
// through luaL_requiref, stored under its name in _LOADED and as a
// global). Leaves the stack as it found it; call it protected.
void vs_stdlib_openall(lua_State *L);

// The load mode of every chunk read from a file by name (dofile,
// loadfile without a mode, require): source text or a binary chunk, which
// passes the checking chunk reader.
constexpr const char *VS_STDLIB_FILE_MODE = "bt";
