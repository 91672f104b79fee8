// The front-end operations that the console machine and the cart runtime
// call, and the system commands the script API binds.
#pragma once
#include <cstdint>

// The performance samplers, the keys while a cart runs and the prompt
// pieces (print scrolling, empty hooks) are declared by their modules.
#include "vorn5_keys.h"
#include "vorn5_perf.h"
#include "vorn5_prompt.h"

struct cbitmap;
struct lua_State;

// Raises a script error with the message on the running thread L (does not
// return), unless the reset glitch runs: then it returns 0 and nothing
// happens. L is the thread of the binding that reports the error.
int vorn5_runtime_error(lua_State *L, const char *message);
// Overlay messages.
int32_t show_message(const char *text, int ms);
// Called with every overlay message text (the player's test harness records
// them); null: nobody watches.
extern void (*vorn5_message_watch)(const char *text);
void show_message_2(const char *format, int ms, int a, int b);
// Opens the pause menu when the pause button was pressed.
void update_paused_menu();
void build_paused_menu();
// The console screen (display 0-3) converted into the presented display
// bitmap (the display output stage, vorn5_display.h).
void blit_vorn5_back_page_to_vorn5_screen(int index);
// Output files (vorn5_capture.h). The path of a file in the per-cart output
// folder (the application-data folder, "appdata/", the base name of the
// title, "/", name), the two folders made on the way; out holds 1,024
// bytes. 0, or -1 (out empty) when it would not fit.
int prefix_with_file_output_path(const char *name, char *out);
// The full path of the next output file: the cart's output name, or
// "TITLE_N.EXT" with the smallest free N (the title with characters unfit
// for a file name made spaces), on the desktop or (to_output_folder) in the
// per-cart output folder; empty when no path fits. The result lies in a
// buffer the next call rewrites.
const char *get_output_filename(const char *extension, int to_output_folder);

// Captures. A screenshot of an 8-bit bitmap at scale 1-32 (0 or less: the
// setting), to the desktop or (to_output_folder) the per-cart output folder:
// 0 when the file was written whole, 1 otherwise. The video clip:
// record_video_frame adds a frame, reset_video empties it, save_gif writes
// it (0 written, 9 for an empty clip, 1 on failure), get_current_gif_len is
// its length in whole seconds. save_stream_wav saves the audio capture.
int save_png_screenshot(cbitmap *bitmap, int scale, int to_output_folder);
void record_video_frame(cbitmap *bitmap);
void reset_video();
int save_gif(int scale, int to_output_folder);
int get_current_gif_len();
void save_stream_wav(int to_output_folder);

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

// The export of -export NAME (vorn5_sound_export.cpp): 0 when it wrote its
// files.
int do_export(const char *name);

// The prompt's file listing (vorn5_syscmd.cpp), which the update hook
// continues. The cart browser's hooks are in vorn5_browse_screen.h.
void vorn5_list_files(const char *pattern);
