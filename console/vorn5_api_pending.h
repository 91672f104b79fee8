// The bindings whose modules are not built yet (vorn5_api_pending.cpp).
#pragma once

struct lua_State;

int function(lua_State *L);
int vn_serial(lua_State *L);
int vn_btn(lua_State *L);
int vn_btnp(lua_State *L);
int vn_print(lua_State *L);
int vn_tonum(lua_State *L);
int vn_load(lua_State *L);
int vn_logout(lua_State *L);
int vn_forumreq(lua_State *L);
int vn_scoresub(lua_State *L);
int vn_extcmd(lua_State *L);
int vn_radio(lua_State *L);
int vn_set_draw_slice(lua_State *L);
int vn_menuitem(lua_State *L);
int vn_cartdata(lua_State *L);
int vn_dget(lua_State *L);
int vn_dset(lua_State *L);
int vn_sub(lua_State *L);
int vn_chr(lua_State *L);
int vn_ord(lua_State *L);
int vn_split(lua_State *L);
int vn_type(lua_State *L);
int vn_yield(lua_State *L);
