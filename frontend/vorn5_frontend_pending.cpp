// Front-end operations whose modules are not built yet: each reports its
// call (wexo_stub_line: "msg: TEXT" for overlay messages, "system: NAME ARG"
// for the system commands and the config command, "stub: NAME" otherwise)
// and does nothing more.
#include <cstdio>

#include "vlua.h"
#include "vorn5_app.h"
#include "vorn5_frontend.h"
#include "vorn5_machine.h"
#include "vorn5_memory.h"
#include "vorn5_report.h"
#include "wexo_bitmap.h"
#include "wexo_core.h"
#include "wexo_stub.h"

void vorn5_list_files(const char *) {}

void record_video_frame(cbitmap *) { wexo_stub_line("stub: record_video_frame"); }

// Captures write nothing yet, and say so through their results: no
// screenshot file exists, the clip holds no frame.
int save_png_screenshot(cbitmap *, int scale, int to_output_folder) {
  wexo_stub_line("stub: save_png_screenshot scale=%d folder=%d", scale, to_output_folder);
  return 1;
}
void reset_video() { wexo_stub_line("stub: reset_video"); }
int save_gif(int scale, int to_output_folder) {
  wexo_stub_line("stub: save_gif scale=%d folder=%d", scale, to_output_folder);
  return 9;
}
int get_current_gif_len() { return 0; }

namespace {

// "system: NAME" and the text of the first argument when it has one.
int system_command(lua_State *L, const char *name) {
  const int t = lua_type(L, 1);
  const char *arg = (t == LUA_TSTRING || t == LUA_TNUMBER) ? lua_tostring(L, 1) : nullptr;
  if (arg)
    wexo_stub_line("system: %s %s", name, arg);
  else
    wexo_stub_line("system: %s", name);
  return 0;
}

}  // namespace

int vn_reset(lua_State *L) { return system_command(L, "reset"); }
int vn_run(lua_State *L) { return system_command(L, "run"); }
int vn_login(lua_State *L) { return system_command(L, "login"); }
int vn_ls(lua_State *L) { return system_command(L, "ls"); }
int vn_cd(lua_State *L) { return system_command(L, "cd"); }
int vn_mkdir(lua_State *L) { return system_command(L, "mkdir"); }
int vn_folder(lua_State *L) { return system_command(L, "folder"); }
int vn_backup(lua_State *L) { return system_command(L, "backup"); }
int vn_install_demos(lua_State *L) { return system_command(L, "install_demos"); }
int vn_install_games(lua_State *L) { return system_command(L, "install_games"); }
int vn_keyconfig(lua_State *L) { return system_command(L, "keyconfig"); }
int vn_browse(lua_State *L) { return system_command(L, "browse"); }
int vn_save(lua_State *L) { return system_command(L, "save"); }
// Asks for the reboot machine command (in exec mode, or while no program
// runs) and ends the slice at once. Nothing is ever unsaved in the player, so
// it neither asks nor backs up.
int vn_reboot(lua_State *) {
  if (!pstate.exec_mode && pstate.cart_state.cart_program) return 0;
  pstate.cart_state.pending_command = 3;
  app.kiosk[0] = 0;
  lua_cpu_superyield();
  return 0;
}
int vn_shutdown(lua_State *L) { return system_command(L, "shutdown"); }
int vn_info(lua_State *L) { return system_command(L, "info"); }
int vn_help(lua_State *L) { return system_command(L, "help"); }
int vn_export(lua_State *L) { return system_command(L, "export"); }
int vn_import(lua_State *L) { return system_command(L, "import"); }
