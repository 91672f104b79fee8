// The runtime-error entry the console machine's file functions report
// through.
#include "vorn5_frontend.h"

#include "vlua.h"
#include "vorn5_machine.h"

int vorn5_runtime_error(lua_State *L, const char *message) {
  if (pstate.reset_glitch_counter > 0) return 0;
  lua_checkstack(L, 1);
  lua_pushstring(L, message);
  lua_error(L);
}
