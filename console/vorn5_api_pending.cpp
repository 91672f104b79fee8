// Bindings whose modules are not built yet. Each is registered under its
// final name and kind and raises "NAME: not implemented yet" (NAME its first
// global); the module that builds it takes its line away.
#include "vlua.h"
#include "vorn5_api.h"
#include "vorn5_api_pending.h"
#include "vorn5_frontend.h"

int vorn5_not_implemented(lua_State *L, const char *name) {
  char message[96];
  int n = 0;
  for (const char *p = name; *p && n < 64; p++) message[n++] = *p;
  const char suffix[] = ": not implemented yet";
  for (const char *p = suffix; *p; p++) message[n++] = *p;
  message[n] = '\0';
  return vorn5_runtime_error(L, message);
}

#define VORN5_NOT_YET(function, name) \
  int function(lua_State *L) { return vorn5_not_implemented(L, name); }

// Serial channels and buttons.
VORN5_NOT_YET(vn_serial, "serial")
VORN5_NOT_YET(vn_btn, "btn")
VORN5_NOT_YET(vn_btnp, "btnp")
