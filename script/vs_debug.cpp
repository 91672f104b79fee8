// Runtime errors. Positions ("chunk:line:"), the console's error line and
// the error handler of protected calls are added with the debug interface.
#include "vs_debug.h"

#include "vs_do.h"

void luaG_errormsg(lua_State *L) { luaD_throw(L, LUA_ERRRUN); }

void luaG_runerror(lua_State *L, const char *fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  luaO_pushvfstring(L, fmt, argp);
  va_end(argp);
  luaG_errormsg(L);
}
