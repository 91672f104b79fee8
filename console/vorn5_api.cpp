// The script API's registration and the frame hooks the script texts call.
//
// The registration table is the one list of the script API: every global in
// its order, the function it binds, whether it is a fast C function (pushed
// with LUA_FASTCALL) and whether its name is an API word for the tokenizer.
#include "vorn5_api.h"

#include <algorithm>
#include <cstring>

#include "vlauxlib.h"
#include "vlualib.h"
#include "vorn5_api_draw.h"
#include "vorn5_api_memory.h"
#include "vorn5_app.h"
#include "vorn5_buttons.h"
#include "vorn5_frontend.h"
#include "vorn5_memory.h"
#include "vorn5_runtime.h"
#include "vorn5_serial.h"
#include "vorn5_tokenizer.h"
#include "vs_state.h"
#include "wexo_core.h"

namespace {

// Tells register_entries how to push a row's function. The enums are unscoped so that the table
// rows can use the bare words, and uint8_t matches the fields they fill.
enum : uint8_t { C = 0, FAST = 1 };
// Read only when register_entries is asked to collect API words, so a NOT_API row still becomes an
// ordinary global and is merely left out of the tokenizer's list.
enum : uint8_t { NOT_API = 0, API = 1 };

// One row of either table. The global is set under this exact string, and the same string goes to
// the tokenizer, so one spelling serves both.
struct api_entry {
  const char *global;
  lua_CFunction function;
  uint8_t kind;
  uint8_t api_word;
};

// Several globals may bind one function: flip and __flip both reach vn_flip, and a change to that
// function affects both names. The API mark belongs to the name, not the function, so time is an
// API word while t, bound to the same vn_time, is not.
const api_entry registration[] = {
    {"deli", tremove, C, API},
    {"add", tinsert, C, API},
    {"del", tdel, C, API},
    {"count", tcount, C, API},
    {"flip", vn_flip, C, API},
    {"__flip", vn_flip, C, NOT_API},
    {"__superyield", vn_superyield, C, NOT_API},
    {"reset", vn_reset, C, API},
    {"camera", vn_camera, C, API},
    {"clip", vn_clip, C, API},
    {"cls", vn_cls, C, API},
    {"folder", vn_folder, C, NOT_API},
    {"ls", vn_ls, C, API},
    {"dir", vn_ls, C, NOT_API},
    {"cd", vn_cd, C, NOT_API},
    {"mkdir", vn_mkdir, C, NOT_API},
    {"backup", vn_backup, C, NOT_API},
    {"install_demos", vn_install_demos, C, NOT_API},
    {"install_games", vn_install_games, C, NOT_API},
    {"keyconfig", vn_keyconfig, C, NOT_API},
    {"browse", vn_browse, C, NOT_API},
    {"pset", vnf_pset, FAST, API},
    {"pget", vnf_pget, FAST, API},
    {"color", vn_color, C, API},
    {"print", vn_print, C, API},
    {"printh", vn_printh, C, API},
    {"tostr", vn_tostr, C, API},
    {"__tostr", vn_tostr, C, NOT_API},
    {"__print", vn_print, C, NOT_API},
    {"__printh", vn_printh, C, NOT_API},
    {"cursor", vn_cursor, C, API},
    {"tonum", vn_tonum, C, API},
    {"spr", vn_spr, C, API},
    {"sspr", vn_sspr, C, API},
    {"rect", vnf_rect, FAST, API},
    {"rectfill", vnf_rectfill, FAST, API},
    {"circ", vn_circ, C, API},
    {"circfill", vn_circfill, C, API},
    {"oval", vn_oval, C, API},
    {"ovalfill", vn_ovalfill, C, API},
    {"line", vn_line, C, API},
    {"tline", vn_tline, C, API},
    {"pal", vn_pal, C, API},
    {"palt", vn_palt, C, API},
    {"fillp", vn_fillp, C, API},
    {"mapdraw", vn_map, C, API},
    {"map", vn_map, C, API},
    {"mget", vn_mget, C, API},
    {"mset", vn_mset, C, API},
    {"fget", vn_fget, C, API},
    {"fset", vn_fset, C, API},
    {"sget", vn_sget, C, API},
    {"sset", vn_sset, C, API},
    {"music", vn_music, C, API},
    {"sfx", vn_sfx, C, API},
    {"serial", vn_serial, C, API},
    {"memcpy", vn_memcpy, C, API},
    {"memset", vn_memset, C, API},
    {"reload", vn_reload, C, API},
    {"cstore", vn_cstore, C, API},
    {"rnd", vn_rnd, C, API},
    {"srand", vnf_srand, FAST, API},
    {"ceil", vnf_ceil, FAST, API},
    {"sgn", vnf_sgn, FAST, API},
    {"abs", vnf_abs, FAST, API},
    {"mid", vnf_mid, FAST, API},
    {"cos", vnf_cos, FAST, API},
    {"sin", vnf_sin, FAST, API},
    {"sqrt", vnf_sqrt, FAST, API},
    {"atan2", vnf_atan2, FAST, API},
    {"bnot", vnf_bnot, FAST, API},
    {"flr", vnf_flr, FAST, API},
    {"band", vnf_band, FAST, API},
    {"bor", vnf_bor, FAST, API},
    {"bxor", vnf_bxor, FAST, API},
    {"shl", vnf_shl, FAST, API},
    {"shr", vnf_shr, FAST, API},
    {"lshr", vnf_lshr, FAST, API},
    {"rotl", vnf_rotl, FAST, API},
    {"rotr", vnf_rotr, FAST, API},
    {"min", vnf_min, FAST, API},
    {"max", vnf_max, FAST, API},
    {"peek", vn_peek_multiple, C, API},
    {"peek2", vn_peek2_multiple, C, API},
    {"peek4", vn_peek4_multiple, C, API},
    {"poke", vnf_poke, FAST, API},
    {"poke2", vnf_poke2, FAST, API},
    {"poke4", vnf_poke4, FAST, API},
    {"__load", vn_load, C, NOT_API},
    {"load", vn_load, C, API},
    {"save", vn_save, C, NOT_API},
    {"run", vn_run, C, API},
    {"stop", vn_stop, C, API},
    {"reboot", vn_reboot, C, NOT_API},
    {"shutdown", vn_shutdown, C, NOT_API},
    {"exit", vn_shutdown, C, NOT_API},
    {"info", vn_info, C, NOT_API},
    {"export", vn_export, C, NOT_API},
    {"import", vn_import, C, NOT_API},
    {"help", vn_help, C, NOT_API},
    {"time", vn_time, C, API},
    {"t", vn_time, C, NOT_API},
    {"login", vn_login, C, API},
    {"logout", vn_logout, C, API},
    {"forumreq", vn_forumreq, C, API},
    {"scoresub", vn_scoresub, C, API},
    {"extcmd", vn_extcmd, C, API},
    {"__extcmd", vn_extcmd, C, NOT_API},
    {"radio", vn_radio, C, NOT_API},
    {"set_draw_slice", vn_set_draw_slice, C, API},
    {"btn", vn_btn, C, API},
    {"btnp", vn_btnp, C, API},
    {"_menuitem", vn_menuitem, C, NOT_API},
    {"cartdata", vn_cartdata, C, API},
    {"dget", vn_dget, C, API},
    {"dset", vn_dset, C, API},
    {"stat", vn_stat, C, API},
    {"sub", vn_sub, C, API},
    {"chr", vn_chr, C, API},
    {"ord", vn_ord, C, API},
    {"split", vn_split, C, API},
    {"__pairs__", luaB_pairs, C, NOT_API},
    {"__ipairs__", luaB_ipairs, C, NOT_API},
    {"type", vn_type, C, API},
    {"next", luaB_next, C, API},
    {"inext", ipairsaux, C, API},
    {"setmetatable", luaB_setmetatable, C, API},
    {"getmetatable", luaB_getmetatable, C, API},
    {"rawequal", luaB_rawequal, C, API},
    {"rawlen", luaB_rawlen, C, API},
    {"rawget", luaB_rawget, C, API},
    {"rawset", luaB_rawset, C, API},
    {"assert", luaB_assert, C, API},
    {"cocreate", luaB_cocreate, C, API},
    {"coresume", vn_coresume, C, API},
    {"yield", vn_yield, C, API},
    {"costatus", luaB_costatus, C, API},
    {"unpack", unpack, C, API},
    {"pack", pack, C, API},
    {"select", luaB_select, C, API},
    {"__trace", db_traceback, C, NOT_API},
    {"trace", db_traceback, C, NOT_API},
    {"holdframe", vn_holdframe, C, NOT_API},
    {"_startframe", vn_holdframe, C, NOT_API},
    {"_get_menu_item_selected", vn_get_menu_item_selected, C, NOT_API},
    {"_update_buttons", vn_update_buttons, C, NOT_API},
    {"_update_framerate", vn_update_frame_rate, C, NOT_API},
    {"_set_mainloop_exists", vn_set_mainloop_exists, C, NOT_API},
    {"_set_fps", vn_set_fps, C, NOT_API},
    {"_mark_cpu", vn_mark_cpu, C, NOT_API},
    {"_map_display", vn_map_display, C, NOT_API},
    {"__refund_cpu__", vn_refund_cpu, C, NOT_API},
};
// Adding or removing a row stops the build until this number is changed. Only the rows are counted
// here; the numbers of fast functions and API words are not checked, so a changed kind or mark
// goes unnoticed.
static_assert(sizeof registration / sizeof registration[0] == 152, "152 globals");

// Before every program: the globals the header hid, and the system commands.
const api_entry system_registration[] = {
    {"__refund_cpu__", vn_refund_cpu, C, NOT_API},
    {"__pairs__", luaB_pairs, C, NOT_API},
    {"__ipairs__", luaB_ipairs, C, NOT_API},
    {"__stop", vn_stop, C, NOT_API},
    {"__print", vn_print, C, NOT_API},
    {"__printh", vn_printh, C, NOT_API},
    {"__tostr", vn_tostr, C, NOT_API},
    {"__load", vn_load, C, NOT_API},
    {"__extcmd", vn_extcmd, C, NOT_API},
    {"__tostring__", luaB_tostring, C, NOT_API},
    {"tostring", luaB_tostring, C, NOT_API},
    {"__type", luaB_type, C, NOT_API},
    {"__select", luaB_select, C, NOT_API},
    {"__coresume", vn_coresume, C, NOT_API},
    {"__yielded_to_escape_slice", vn__yielded_to_escape_slice, C, NOT_API},
    {"cd", vn_cd, C, NOT_API},
    {"mkdir", vn_mkdir, C, NOT_API},
    {"run", vn_run, C, NOT_API},
    {"ls", vn_ls, C, NOT_API},
    {"login", vn_login, C, NOT_API},
    {"load", vn_load, C, NOT_API},
    {"save", vn_save, C, NOT_API},
    {"help", vn_help, C, NOT_API},
    {"reboot", vn_reboot, C, NOT_API},
    {"reset", vn_reset, C, NOT_API},
    {"shutdown", vn_shutdown, C, NOT_API},
    {"exit", vn_shutdown, C, NOT_API},
    {"info", vn_info, C, NOT_API},
    {"export", vn_export, C, NOT_API},
    {"import", vn_import, C, NOT_API},
};
// Rows that repeat a name from the first table, such as load or run, set that global again, so
// whatever a program assigned to it is replaced.
static_assert(sizeof system_registration / sizeof system_registration[0] == 30, "30 system globals");

// Taking the array by reference lets N be deduced from each table, so the loop covers exactly its
// rows and needs no end marker or separate count.
template <size_t N>
int register_entries(lua_State *L, const api_entry (&entries)[N], bool api_words) {
  for (const api_entry &e : entries) {
    // LUA_FASTCALL goes where the number of upvalues is normally passed. An ordinary function gets
    // 0 there because no upvalues are pushed before it.
    lua_pushcclosure(L, e.function, e.kind == FAST ? LUA_FASTCALL : 0);
    lua_setglobal(L, e.global);
    // Both conditions must hold: the caller wants the words collected and this row is marked API.
    if (api_words && e.api_word) add_api_function_name(e.global);
  }
  // The value becomes the result count of the Lua C functions below, which leave nothing for their
  // caller.
  return 0;
}

int register_api(lua_State *L) {
  // Has to come before the loop, which adds the words one by one through add_api_function_name.
  init_api_function_names();
  return register_entries(L, registration, true);
}
// Leaves the tokenizer's word list as register_api filled it: there is no init call here, and
// false keeps the loop from adding words.
int register_system(lua_State *L) { return register_entries(L, system_registration, false); }

// The integer part of argument k (0 when missing or no number).
int32_t int_arg(lua_State *L, int k) { return lua_type(L, k) == LUA_TNUMBER ? fx_to_int(lua_tonumber(L, k)) : 0; }

}  // namespace

// Registration runs protected: a memory error leaves the state without some
// globals instead of ending in the panic function.
void add_c_functions(lua_State *L) { luaL_hostcall(L, register_api, nullptr); }
// Globals are set one at a time, so an error at the tenth row leaves the first nine in place and
// the rest as they were. The status luaL_hostcall returns is dropped, so callers get no sign of
// it.
void add_c_functions_system(lua_State *L) { luaL_hostcall(L, register_system, nullptr); }

// ------------------------------------------------------------ frame hooks

int vn_flip(lua_State *) {
  vorn5_cart_state &cs = pstate.cart_state;
  const int samples = cs.current_fps == 15 ? 3 : cs.current_fps == 30 ? 2 : 1;
  for (int i = 0; i < samples; i++) record_resource_data();
  update_paused_menu();
  read_buttons();
  pstate.frame_started = 0;
  serial_end_frame();
  // Both cycle counts are cleared before the yield at the end, so the code that runs after this
  // flip starts from fresh counts.
  lua_reset_cpu_cycles();
  pstate.api_cycles = 0;
  // Single stepping leaves the same pending command as vn_stop, and puts the print cursor and its
  // home column back at the origin.
  if (app.single_step) {
    cs.pending_command = 2;
    cs.draw_state.cursor_x = cs.draw_state.cursor_y = cs.draw_state.print_home_x = 0;
  }
  if (app.record_frames) {
    // The blit must come first, since the recorder is handed output_bitmap and would otherwise
    // miss the page just drawn.
    blit_vorn5_back_page_to_vorn5_screen(0);
    record_video_frame(pstate.output_bitmap);
  }
  lua_cpu_superyield();
  return 0;
}

// Yields without any of vn_flip's end-of-frame work: buttons are not read, cycle counts are not
// reset and no frame is recorded.
int vn_superyield(lua_State *) {
  lua_cpu_superyield();
  return 0;
}

int vn_stop(lua_State *L) {
  // While the counter is above zero the whole call is ignored: nothing is printed, no command is
  // left pending and there is no yield.
  if (pstate.reset_glitch_counter > 0) return 0;
  vorn5_cart_state &cs = pstate.cart_state;
  cs.pending_command = 2;
  // Done before the print below, so that a camera offset the cart left behind does not apply to
  // the message.
  cs.draw_state.camera_x = cs.draw_state.camera_y = 0;
  // Print takes the arguments as they are; without any it prints nothing.
  if (lua_gettop(L) > 0) vn_print(L);
  // Drops the arguments, and anything the print left on the stack, before control leaves through
  // the yield.
  lua_settop(L, 0);
  lua_cpu_superyield();
  return 0;
}

// Does nothing unless refund_allowed is set, whatever the argument.
int vn_refund_cpu(lua_State *L) {
  if (!pstate.refund_allowed) return 0;
  const int32_t n = int_arg(L, 1);
  // The argument is doubled: 10 adds 20 cycles and -17, the lowest value accepted, adds -34. A
  // lower value such as -18 is ignored, not clamped.
  if (n >= -17) lua_add_cpu_cycles(2 * n);
  return 0;
}

// Both tables bind this wrapper, as coresume and __coresume, so a change here reaches both names.
int vn_coresume(lua_State *L) { return luaB_coresume(L); }

int vn__yielded_to_escape_slice(lua_State *L) {
  // Exactly one numeric argument sets the flag and returns nothing. Any other call, including one
  // with a single non-number, reads it as a boolean. The flag lives in the lua_State making the
  // call, so each coroutine has its own.
  if (lua_gettop(L) == 1 && lua_type(L, 1) == LUA_TNUMBER) {
    L->yielded_to_escape_slice = int_arg(L, 1);
    return 0;
  }
  lua_pushboolean(L, L->yielded_to_escape_slice);
  return 1;
}

int vn_holdframe(lua_State *) {
  pstate.frame_started = 1;
  // Moves hold_frame only from 0 to 1, so another value already there survives repeated calls. The
  // frame_started mark set above is cleared again by vn_flip.
  if (pstate.cart_state.hold_frame == 0) pstate.cart_state.hold_frame = 1;
  return 0;
}

int vn_get_menu_item_selected(lua_State *L) {
  const lua_Number raw = lua_type(L, 1) == LUA_TNUMBER ? lua_tonumber(L, 1) : 0;
  // The limits are raw fixed-point values for 1 and 6, so the index below stays within 1 to 5. For
  // example, 2.5 is raw 0x28000 and selects entry 2. A missing or non-numeric argument counts as 0
  // and returns nothing.
  if (raw < 0x10000 || raw >= 0x60000) return 0;
  int8_t &selected = pstate.cart_state.menu_selected[fx_to_int(raw)];
  // Copied before the entry is cleared, because selected is a reference into the array. Clearing
  // it makes each selection reported once: a second call finds 0 and returns nothing.
  const int v = selected;
  if (v == 0) return 0;
  selected = 0;
  lua_pushinteger(L, v);
  return 1;
}

int vn_update_buttons(lua_State *L) {
  // Ticks advance by the argument's integer part before update_buttons runs, so it sees the new
  // count. A missing argument adds 0.
  pstate.ticks = fx_add(pstate.ticks, int_arg(L, 1));
  update_buttons();
  return 0;
}

int vn_update_frame_rate(lua_State *) {
  update_frame_rate();
  return 0;
}

int vn_set_mainloop_exists(lua_State *L) {
  pstate.cart_state.mainloop_kind = int_arg(L, 1);
  return 0;
}

int vn_set_fps(lua_State *L) {
  // Sets both rates together. vn_flip reads current_fps to decide how many resource samples to
  // record per frame.
  pstate.cart_state.current_fps = pstate.cart_state.target_fps = int_arg(L, 1);
  return 0;
}

int vn_mark_cpu(lua_State *L) {
  // Out-of-range indexes land on the nearest slot: -1 becomes 0 and 7 becomes 2. The cycle count
  // and the clock time are stored under the same index, so the two marks form a pair.
  const int index = std::clamp(int_arg(L, 1), 0, 2);
  pstate.cart_state.cpu_marks[index] = get_cpu_cycles_since_flip(0);
  pstate.cart_state.time_marks[index] = wexo_get_time();
  return 0;
}

int vn_map_display(lua_State *L) {
  const lua_Number d = lua_type(L, 1) == LUA_TNUMBER ? lua_tonumber(L, 1) : 0;
  // Anything below 1, including a negative or missing argument, selects display 0 and returns
  // true, whether or not the bit tested next is set.
  if (d < 0x10000) {
    set_draw_display(0);
  } else if (pstate.cart_state.ram_mirror[0x5f36] & 1) {
    // Higher displays need bit 0 of the byte at 0x5f36, and numbers above 7 are held at 7, so 9
    // selects display 7. Without the bit the current display is left alone and false is returned.
    set_draw_display(std::min(fx_to_int(d), 7));
  } else {
    lua_pushboolean(L, 0);
    return 1;
  }
  lua_pushboolean(L, 1);
  return 1;
}
