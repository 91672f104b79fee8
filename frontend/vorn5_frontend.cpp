// The front-end operations the console machine relies on, in the form the
// player needs before the front-end's own modules exist.
#include "vorn5_frontend.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "vlua.h"
#include "vorn5_fixmath.h"
#include "vorn5_machine.h"
#include "wexo_core.h"
#include "wexo_file.h"

int vorn5_runtime_error(lua_State *L, const char *message) {
  if (pstate.reset_glitch_counter > 0) return 0;
  lua_checkstack(L, 1);
  lua_pushstring(L, message);
  lua_error(L);
}

// The program title names the output folder as it stands (the data
// container's title is the game's own): the application title until the
// front-end reads the container's.
int prefix_with_file_output_path(const char *name, char *out) {
  out[0] = '\0';
  char folder[WEXO_PATH_SIZE];
  if (wexo_prefix_with_appdata_path("", folder) != 0) return -1;
  std::string path = std::string(folder) + "appdata";
  wexo_mkdir(path.c_str());
  path += "/";
  path += wexo_state.app_title;
  wexo_mkdir(path.c_str());
  path += "/";
  path += name ? name : "";
  if (path.size() >= size_t(WEXO_PATH_SIZE)) return -1;
  std::memcpy(out, path.c_str(), path.size() + 1);
  wexo_debugf("file output path: %s\n", out);
  return 0;
}

