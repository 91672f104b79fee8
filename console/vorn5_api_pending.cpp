// The stand-in form of a binding whose module is not built yet: registered
// under its final name and kind, it raises "NAME: not implemented yet" (NAME
// its first global); the module that builds it takes its line away. Every
// binding has its module now.
#include "vlua.h"
#include "vorn5_api.h"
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
