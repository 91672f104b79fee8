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
int32_t show_message(const char *text, int ms);
// Called with every overlay message text (the player's test harness records
// them); null: nobody watches.
extern void (*vorn5_message_watch)(const char *text);
void show_message_2(const char *format, int ms, int a, int b);
// One sample of the performance history.
void record_resource_data();
// Opens the pause menu when the pause button was pressed.
void update_paused_menu();
void build_paused_menu();
// The console screen (display 0-3) converted into the presented display
// bitmap (the display output stage, vorn5_display.h).
void blit_vorn5_back_page_to_vorn5_screen(int index);
void record_video_frame(cbitmap *bitmap);
// The path of a file in the per-cart output folder (the application-data
// folder, "appdata/", the program title, "/", name), the two folders made on
// the way; out holds 1,024 bytes. 0, or -1 (out empty) when it would not fit.
int prefix_with_file_output_path(const char *name, char *out);

// Captures. A screenshot of an 8-bit bitmap at scale 1-32 (0: the setting),
// to the desktop or (to_output_folder) the per-cart output folder: 0 when
// the file exists afterwards. The video clip: reset_video empties it,
// save_gif writes it (9 for an empty clip, positive on failure, 0 or less on
// success), get_current_gif_len is its length in whole seconds.
// save_stream_wav saves the audio capture.
int save_png_screenshot(cbitmap *bitmap, int scale, int to_output_folder);
void reset_video();
int save_gif(int scale, int to_output_folder);
int get_current_gif_len();
void save_stream_wav(int to_output_folder);

// Empty operations in the player (editor tab, map selection, editor view).
void set_code_tab(int tab);
void map_deselect();
void set_view(int view);
// A loaded cart starts with the editors' state block cleared.
void init_editor_state();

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

// Start-up's calls into modules not built yet (stand-ins in
// vorn5_frontend_pending.cpp, each reporting its call):
// the boot sequence's start (here: machine mode 2, frame counter -15, the
// runtime state reset);
void boot_init();
// the export of -export NAME (here: "export is unavailable"); 0 when it
// wrote its files;
int do_export(const char *name);

// The update hook's calls into modules not built yet (empty stand-ins in
// vorn5_frontend_pending.cpp, silent: most run every frame): the prompt's
// file listing; the global keys, the running keys, the stopped-screen keys
// and the capture keys; the boot's frame; the audio moment cache; the devkit
// mouse activity; the download's poll; the cart browser's update.
void vorn5_list_files(const char *pattern);
void process_global_keys();
void process_running_keypresses();
void process_immediate_mode_keypresses();
void process_capture_keys();
void move_boot();
void update_audio_moment_cache();
void process_devkit_mouse_activity();
void update_load_download();
void browse_update();

// The draw hook's calls into modules not built yet (stand-ins in
// vorn5_frontend_pending.cpp): the cart browser on the console screen; the
// performance overlay and the CPU spinner on the back page (here: nothing
// drawn).
void browse_draw();
void draw_resource_data(cbitmap *back_page);
void draw_cpu_spinner(cbitmap *back_page);
