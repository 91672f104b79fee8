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

char get_output_filename_buffer[WEXO_PATH_SIZE];

// The program title with every character but letters, digits, space, '-' and
// '_' made a space ("VORN-5" when there is no title).
std::string get_output_file_name_base() {
  std::string base = wexo_state.app_title[0] ? wexo_state.app_title : "VORN-5";
  for (char &c : base) {
    const bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ' ||
                      c == '-' || c == '_';
    if (!keep) c = ' ';
  }
  return base;
}

const char *get_output_filename(const char *extension, int to_output_folder) {
  get_output_filename_buffer[0] = '\0';
  const std::string base = get_output_file_name_base();
  char path[WEXO_PATH_SIZE];
  for (int n = 0; n < 1 << 20; n++) {
    const std::string name = base + "_" + std::to_string(n) + "." + extension;
    const int built = to_output_folder ? prefix_with_file_output_path(name.c_str(), path)
                                       : wexo_prefix_with_desktop_path(name.c_str(), path);
    if (built != 0) return get_output_filename_buffer;
    if (!wexo_file_exists(path)) break;
  }
  std::memcpy(get_output_filename_buffer, path, sizeof path);
  return get_output_filename_buffer;
}
