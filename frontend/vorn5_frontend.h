// The front-end operations that the console machine and the cart runtime
// call, and the system commands the script API binds.
#pragma once
#include <cstdint>

struct cbitmap;
struct lua_State;

// Print cursor newline: cursor_y += print_line_h; past camera_y + 122 the
// screen scrolls up 6 rows (unless a running cart turned scrolling off
// with bit 6 of 0x5f36), which costs 0x10000 units.
void cursor_cr();
// Scrolls the screen up n rows and moves the cursor with it (same rule).
void scroll_immediate_mode_screen(int n);
// Raises a script error with the message on the running thread L (does not
// return), unless the reset glitch runs: then it returns 0 and nothing
// happens. L is the thread of the binding that reports the error.
int vorn5_runtime_error(lua_State *L, const char *message);
// Cycles as a 16.16 share of one frame's budget, 0x800000 / target_fps
// (30 when the target is 0): (cycles x 65536) / budget, 64-bit, truncated.
int32_t cycles_2_frame_capacity(int64_t cycles);

// Overlay messages.
void show_message(const char *text, int ms);
void show_message_2(const char *format, int ms, int a, int b);
// The prompt's config command (shows or sets a setting).
void run_config(const char *arguments);
// One sample of the performance history.
void record_resource_data();
// Opens the pause menu when the pause button was pressed.
void update_paused_menu();
void build_paused_menu();
// The console screen converted into the presented display bitmap.
void blit_vorn5_back_page_to_vorn5_screen(int unused);
void record_video_frame(cbitmap *bitmap);
// Empty operations in the player (editor tab and map selection).
void set_code_tab(int tab);
void map_deselect();

// System commands (script functions). They act only in exec mode or while
// no program runs, unless said otherwise.
int vn_reset(lua_State *L);
int vn_run(lua_State *L);
int vn_login(lua_State *L);
int vn_ls(lua_State *L);
int vn_cd(lua_State *L);
int vn_mkdir(lua_State *L);
int vn_folder(lua_State *L);
int vn_backup(lua_State *L);
int vn_install_demos(lua_State *L);
int vn_install_games(lua_State *L);
int vn_keyconfig(lua_State *L);
int vn_browse(lua_State *L);
int vn_save(lua_State *L);
int vn_reboot(lua_State *L);
int vn_shutdown(lua_State *L);
int vn_info(lua_State *L);
int vn_help(lua_State *L);
int vn_export(lua_State *L);
int vn_import(lua_State *L);
