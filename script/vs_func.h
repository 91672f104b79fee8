// Prototypes, closures and upvalues (module luaF_).
#pragma once
#include "vs_object.h"

// Largest number of upvalues of a closure.
enum { MAXUPVAL = 255 };

Proto *luaF_newproto(lua_State *L);
Closure *luaF_newCclosure(lua_State *L, int nelems);
Closure *luaF_newLclosure(lua_State *L, int nelems);
UpVal *luaF_newupval(lua_State *L);
// The open upvalue of stack level `level`, made when there is none.
UpVal *luaF_findupval(lua_State *L, StkId level);
// Closes every open upvalue at or above level.
void luaF_close(lua_State *L, StkId level);
void luaF_freeproto(lua_State *L, Proto *f);
void luaF_freeupval(lua_State *L, UpVal *uv);
// Name of the local_number-th local active at pc, or null.
const char *luaF_getlocalname(const Proto *func, int local_number, int pc);
