// Prototypes, closures and upvalues (module luaF_).
#pragma once
#include "vs_object.h"

// The most upvalues a closure can have.
enum { MAXUPVAL = 255 };

// New objects: an empty prototype; closures for count upvalues (C ones
// start nil, script ones unbound); a closed upvalue holding nil.
Proto *luaF_newproto(lua_State *);
Closure *luaF_newCclosure(lua_State *, int count);
Closure *luaF_newLclosure(lua_State *, int count);
UpVal *luaF_newupval(lua_State *);
// The open upvalue of a stack slot, made when there is none.
UpVal *luaF_findupval(lua_State *, StkId slot);
// Closes every open upvalue of the slots from `from` up.
void luaF_close(lua_State *, StkId from);
void luaF_freeproto(lua_State *, Proto *p);
void luaF_freeupval(lua_State *, UpVal *up);
// The name of the n-th local variable active at pc (from 1), or null.
const char *luaF_getlocalname(const Proto *func, int n, int pc);
