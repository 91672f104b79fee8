// The traceback function that carts see ("trace", "__trace").
#include "vlauxlib.h"
#include "vlualib.h"

int db_traceback(lua_State *L) {
  // An optional thread first: the one to describe.
  int arg = 0;
  lua_State *L1 = L;
  if (lua_isthread(L, 1)) {
    L1 = lua_tothread(L, 1);
    arg = 1;
  }
  const char *msg = lua_tostring(L, arg + 1);
  if (msg == nullptr && !lua_isnoneornil(L, arg + 1)) {
    lua_pushvalue(L, arg + 1);  // a message of another kind comes back as it is
  } else {
    int level = luaL_optint(L, arg + 2, (L == L1) ? 1 : 0);
    luaL_traceback(L, L1, msg, level);
  }
  return 1;
}
