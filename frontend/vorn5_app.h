// The front-end record `app`, as far as the console machine and the cart
// runtime read and write it, and the front-end operations they call.
//
// The groups follow the record's storage order (command line and settings,
// download, pause menu, run error state, printh files, glitch test, timing,
// display, performance history, run program state); the front-end fills in
// its own fields between them. One global, cleared at start-up.
#pragma once
#include <cstdint>

#include <cstdio>

#include "vorn5_mixer.h"
#include "wexo_atomic.h"

struct cbitmap;
struct cfile;
struct cthread;

// One sample of the performance history (32 bytes); the frame-rate control
// writes its event code into the eighth word.
struct vorn5_perf_sample {
  int32_t words[8];
};
enum : int32_t {
  VORN5_PERF_HISTORY = 64,
  VORN5_BUTTON_KEYS = 13,
  VORN5_PRINTH_FILES_BYTES = 65536,
  VORN5_NAME_BYTES = 1024,
  VORN5_URL_BYTES = 2048,
};

// One pause-menu item: the label (at most 16 characters; the bytes after it
// stay zero, so a 16-character label still ends) and its action code.
struct vorn5_menu_item {
  char label[24];
  int32_t action;
};
enum : int32_t { VORN5_MENU_ITEMS = 16 };

struct vorn5_app {
  // Command-line cart.
  char cart_name[VORN5_NAME_BYTES];  // the command line's cart, at most 1023 characters
  int32_t cart_loaded;         // the command-line cart was loaded (exec mode, boot)
  int32_t run_flag;            // -run, -x, -exec
  char cart_id[256];           // -cid (nothing reads it)
  int32_t kiosk[2];            // -kiosk sets both

  // Cart state flags.
  int32_t sheet_backup_flag;   // set by the sprite-sheet backup, cleared when a cart is installed
  int32_t app_mode;            // never set in the player
  int32_t accept_future;       // -accept_future
  int32_t joystick_index;      // player p reads controller p - joystick_index
  int32_t png_load_error;      // 0-5: why the last PNG cart did not load

  // Console settings (config.txt keys) and command-line values.
  int32_t button_keys[VORN5_BUTTON_KEYS];  // scancodes; 0 = the built-in key
  int32_t button_keys_backup[VORN5_BUTTON_KEYS];  // the key configuration screen's copy
  int32_t live_notes, cursor_snap, gui_theme;
  int32_t screenshot_scale, gif_scale, gif_len, gif_reset_mode;
  int32_t browse_filter, tab_width, draw_tabs, record_activity_log;
  int32_t allow_function_keys, check_for_cart_updates, flip_ampersand;
  int32_t auto_hide_mouse_cursor, aggressive_backups, periodic_backups;
  int32_t transform_screen, gfx_grid_lines;
  int32_t shift_glyphs, enable_gpio;  // read, never written
  int32_t gpio_base;           // -gpio_base (nothing reads it)
  int32_t play_source;         // sent with online cart requests; 2
  int32_t sfx_filters;
  int32_t record_frames;       // every flip appends the frame to the video clip
  int32_t global_api;          // the -global_api option: no local aliases
  uint8_t export_mode;         // the -export option ("export" is a C++ keyword)
  char service_address[256];   // config.txt service_address: the online service, no trailing '/';
                               // empty: no request leaves the machine (read, never written)

  // Download state (vorn5_download.h). The worker thread shares only the
  // state word with the main thread; everything else is main-thread data.
  cthread *download_thread;    // the worker of the last download started (null: none)
  wexo_shared_i32 download_state;  // 0 idle, 1 running, 2 finished and good, 3 failed, -1 running silently
  int32_t download_start_ms;   // wexo_get_time at the start
  int32_t download_update_check;  // 1: the download is the background info-file check
  int32_t load_status;         // the last download result (stat(107)); 0 after every load
  char download_url[VORN5_NAME_BYTES];
  char download_destination[VORN5_NAME_BYTES];
  char download_list_copy[VORN5_NAME_BYTES];  // where a finished first listing page is copied
  char download_title[VORN5_NAME_BYTES];      // title of the cart being downloaded
  int32_t update_available;    // a newer revision of the running cart exists
  int32_t return_mode;         // where the browser returns to (2: the running cart)
  int32_t listing_state;       // the listing word run_cart clears for a downloaded cart

  // Pause menu.
  int32_t menu_state;          // 0 closed, 1 main, 2 key configuration, 3 controls, 4 options
  int32_t menu_item_count;
  int32_t menu_cursor;
  int32_t menu_item_chosen;    // a cart menu item was picked this frame
  vorn5_menu_item menu_items[VORN5_MENU_ITEMS];
  int32_t update_cart_flag;    // open the menu with the update-cart prompt (nothing sets it)
  int32_t menu_held_frames;    // the emergency opening: updates with pause held
  int32_t menu_release_ms;     // and the time the pause button was last up
  int32_t key_index;           // key configuration: the binding asked for, 13 when done
  uint8_t keyconfig_ready;     // 1 once no key is held
  // The audio moment cache: what channels 0-3 play (each its music voice
  // when it has no sfx), then the song-wide record; stat 46-56 read it.
  mixer_state_record audio_moment[5];

  // Run error state, kept here by the console machine.
  int32_t error_line;          // the editor's error line (read by nothing in the player)
  int32_t error_tab;

  // printh files: "|path" entries and the bytes written since they were emptied.
  char printh_files[VORN5_PRINTH_FILES_BYTES];
  int64_t printh_bytes;

  // Text-code mode: the code tabs' letter style (never set in the player).
  int32_t punycode_mode;

  // Glitch test: the -glitch_test value; random button input while positive.
  int32_t glitch_test;
  int32_t glitch_screenshots;  // screenshots the glitch test has saved

  // Two more console settings.
  int32_t show_backup_messages;
  int32_t host_framerate_control;

  // Overlay message.
  char message[256];
  int32_t message_start_ms, message_end_ms;
  int32_t message_colour;
  char message_hover[256];

  // Recording and timing.
  cbitmap *recording_bitmap;   // 128 x 128, made by start-up
  int32_t draw_ms;             // milliseconds of the last front-end draw
  int32_t halve_request;       // a slice ended inside a frame: the frame-rate control halves
  int32_t last_reset_ms;       // engine time of the last accepted extcmd "reset"
  int32_t clock_accumulator;   // 16.16 console frames due (the update hook's clock)

  // Console volume and export.
  int32_t console_volume;      // the level unmuting restores (config key volume)
  char export_target[VORN5_NAME_BYTES];  // -export NAME, at most 1023 characters

  // Boot and display.
  int32_t boot_position;
  int32_t tv_frame;            // the TV-frame option: only one display is used
  int32_t extpal_deadline_ms;
  int32_t displays_x, displays_y;  // -displays_x, -displays_y

  // Performance history.
  vorn5_perf_sample perf_history[VORN5_PERF_HISTORY];
  int32_t perf_index;
  int32_t perf_overlay_visible;  // the performance overlay shows

  // Run program state, kept here by the cart runtime.
  int32_t resumable;           // the stopped cart can be resumed
  int32_t single_step;         // stepping one frame at a time
  int32_t has_draw;            // the program text contains " _draw"
  cfile *error_transcript;     // the run's error transcript (a growable memory stream)

  // Serial files of -i and -o.
  FILE *input_file;
  FILE *output_file;

  // Cart URL data of -url_code and -url_gfx.
  char url_code[VORN5_URL_BYTES];
  char url_gfx[VORN5_URL_BYTES];
  int32_t url_data_loaded;
  int32_t url_safe_b64;

  char *clip_text;             // the paste buffer: the clipboard text the player holds (owned; null: none)
};

extern vorn5_app app;

// Starts the extended-palette screen effect (150 ms; the display stage,
// vorn5_display.h).
void activate_extpal_glitch();
