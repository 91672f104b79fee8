// The bindings whose modules are not built yet (vorn5_api_pending.cpp).
#pragma once

struct lua_State;

int function(lua_State *L);
int vn_serial(lua_State *L);
int vn_btn(lua_State *L);
int vn_btnp(lua_State *L);
