// The traceback function carts see ("trace", "__trace"): trace([thread,]
// [message [, level]]). The console's error report calls "__trace" with no
// arguments on the thread whose program failed and reads the lines.
//
// T is the thread that runs the function; the thread described is T itself
// unless a thread comes first, and then the other arguments move up by one.
#include "vlualib.h"

#include "vlauxlib.h"

int db_traceback(lua_State *T) {
  lua_State *described = lua_tothread(T, 1);
  const int message = described != nullptr ? 2 : 1;  // the argument holding it
  if (described == nullptr) described = T;
  const int kind = lua_type(T, message);
  const bool has_text = kind == LUA_TSTRING || kind == LUA_TNUMBER;
  if (!has_text && kind > LUA_TNIL) {
    lua_pushvalue(T, message);  // a message of another kind comes back unchanged
    return 1;
  }
  // The own thread starts above this function's level; another thread at
  // its top level.
  const int level = int(luaL_optinteger(T, message + 1, described == T ? 1 : 0));
  luaL_traceback(T, described, has_text ? lua_tolstring(T, message, nullptr) : nullptr, level);
  return 1;
}
