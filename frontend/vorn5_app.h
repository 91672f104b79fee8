// The front-end record `app`, as far as the console machine and the cart
// runtime read and write it, and the front-end operations they call.
//
// The groups follow the record's storage order (command line and settings,
// download, pause menu, run error state, printh files, glitch test, timing,
// display, performance history, run program state); the front-end fills in
// its own fields between them. One global, cleared at start-up.
#pragma once
#include <cstdint>

struct cfile;

// One sample of the performance history (32 bytes); the frame-rate control
// writes its event code into the eighth word.
struct vorn5_perf_sample {
  int32_t words[8];
};
enum : int32_t { VORN5_PERF_HISTORY = 64, VORN5_BUTTON_KEYS = 13, VORN5_PRINTH_FILES_BYTES = 65536 };

struct vorn5_app {
  // Cart state flags.
  int32_t sheet_backup_flag;   // set by the sprite-sheet backup, cleared when a cart is installed
  int32_t joystick_index;      // player p reads controller p - joystick_index

  // Console settings and command-line values.
  int32_t button_keys[VORN5_BUTTON_KEYS];  // scancodes; 0 = the built-in key
  int32_t record_frames;       // every flip appends the frame to the video clip
  int32_t global_api;          // the -global_api option: no local aliases
  uint8_t export_mode;         // the -export option ("export" is a C++ keyword)

  // Download state.
  int32_t download_state;      // 0 idle
  int32_t load_status;         // stat(107); 0 after every load
  int32_t listing_state;       // the listing word run_cart clears for a downloaded cart

  // Pause menu.
  int32_t menu_state;          // 0 closed, 1 main, 3 controls
  int32_t menu_item_count;
  int32_t menu_cursor;
  int32_t menu_item_chosen;    // a cart menu item was picked this frame
  int32_t audio_moment[11];    // snapshot of stat 16-26 for stat 46-56

  // Run error state, kept here by the console machine.
  int32_t error_line;          // the editor's error line (read by nothing in the player)
  int32_t error_tab;

  // printh files: "|path" entries and the bytes written since they were emptied.
  char printh_files[VORN5_PRINTH_FILES_BYTES];
  int64_t printh_bytes;

  // Glitch test: the -glitch_test value; random button input while positive.
  int32_t glitch_test;

  // Console settings.
  int32_t host_framerate_control;

  // Recording and timing.
  int32_t draw_ms;             // milliseconds of the last front-end draw
  int32_t halve_request;       // a slice ended inside a frame: the frame-rate control halves
  int32_t last_reset_ms;       // engine time of the last accepted extcmd "reset"

  // Boot and display.
  int32_t tv_frame;            // the TV-frame option: only one display is used

  // Performance history.
  vorn5_perf_sample perf_history[VORN5_PERF_HISTORY];
  int32_t perf_index;

  // Run program state, kept here by the cart runtime.
  int32_t resumable;           // the stopped cart can be resumed
  int32_t single_step;         // stepping one frame at a time
  int32_t has_draw;            // the program text contains " _draw"
  cfile *error_transcript;     // the run's error transcript (a growable memory stream)

  char *clip_text;             // the clipboard text the player holds (owned; null: none)
};

extern vorn5_app app;

// Starts the extended-palette screen effect (150 ms). Until the display
// stage exists this only counts the calls.
void activate_extpal_glitch();
extern int activate_extpal_glitch_calls;
