// The engine's life cycle: the process entry and frame loop, start-up and
// shut-down, the engine state record, the clock, the debug log and the fatal
// error path. The application plugs in through four hooks of fixed names.
#pragma once
#include <cstdint>
#include <cstdio>

#include "wexo_atomic.h"
#include "wexo_file.h"

struct wexo_state_record {
  char app_title[256];        // names the application-data folder, the user log, config.txt's header
  char window_title[256];
  char *window_title_ptr;     // the window title, or null when none is set
  FILE *log_file;             // log.txt in the application-data folder
  FILE *log_file2;            // <title>.log in the user's log folder
  int32_t wheel_x, wheel_y;   // wheel movement, taken by the GUI and the button reader
  int32_t rel_frame_x, rel_frame_y;  // locked-mouse motion of this pump
  int32_t rel_x, rel_y;       // locked-mouse motion not yet taken
  int32_t clicked_button;     // press and release within one pump
  int32_t click_time;
  int32_t mouse_locked;
  wexo_shared_i32 paused;         // read by the audio callback
  wexo_shared_i32 audio_silence;  // read by the audio callback
  int32_t lmb_key, rmb_key;   // scancodes that count as mouse buttons while held
  int32_t window_size_set;
  wexo_shared_i32 audio_capture;      // read by the audio callback
  wexo_shared_i32 patterns_advanced;  // written by the audio thread
  wexo_shared_i32 current_pattern;    // written by the audio thread
  int (*present_hook)(void);  // replaces the texture presentation when set
  // Requested (wexo_sound_init) and obtained (device open) format; the mixer reads them.
  wexo_shared_i32 wanted_audio_rate, wanted_audio_channels;
  wexo_shared_i32 audio_rate, audio_channels;
  int32_t controller_added, controller_removed;
  char dropped_file[1024];
  int32_t scancode_viewer;    // wexo_exit does nothing while it is set
};
extern wexo_state_record wexo_state;

// The application's hooks (fixed names). Programs without an application
// (tests, benchmarks) get empty ones from the engine.
int wexo_main_init(int argc, char **argv);
int wexo_main_update();
int wexo_main_draw();
int wexo_main_exit();

extern int wexo_quit;   // the frame loop ends at the first test that finds it set
extern int wexo_inited;
extern int wexo_console;
extern int skip_frame;
extern int wexo_processing_gui;
extern int wexo_system_active;   // window shown and focused (the event pump keeps it)
extern int wexo_argc;
extern char **wexo_argv;
extern char wexo_argv0[512];
extern char app_title_pending[256];
extern int32_t wexo_start_time;
extern int32_t wexo_last_mouse_x, wexo_last_mouse_y;
extern int print_debug_timestamp;
extern int wexo_debug_indentation;
extern char wexo_debug_string[4096];
extern int32_t stage_samples[4];
extern int64_t stage_ms[4];
extern int64_t stage_max_ms[4];
extern int32_t perf_timing_frame;

// Process entry: keeps the arguments, calls wexo_main_init, runs the frame
// loop until wexo_quit, then wexo_exit. Returns the exit status (0).
int wexo_main(int argc, char **argv);
// The scancode viewer; never returns (the process ends with status 0).
[[noreturn]] void do_scancode_tester();
// One pass of the frame loop.
void wexo_frame_pass();
int wexo_init();
int wexo_exit();
int wexo_restart();
int wexo_console_program();
void wexo_set_application_title(const char *title);
void wexo_set_window_title(const char *title);
int wexo_handle_messages();
void wexo_skip_frame();
void wexo_set_paused(int paused);
void wexo_set_argv0(const char *path);
int32_t wexo_reset_timer();
int32_t wexo_get_elapsed_time();
int32_t wexo_get_time();   // milliseconds since the program started
int64_t wexo_monotonic_ns();  // the monotonic clock in nanoseconds
// Tests only: while on, wexo_get_time returns ms instead of the real clock.
void wexo_set_test_clock(int on, int32_t ms);
void wexo_delay(int32_t ms);
// The virtual clock of test runs: with a step above 0, wexo_get_time starts
// at 0 and moves only by the step at the start of each frame-loop pass, and
// wexo_delay never sleeps. A step of 0 gives the real clock back.
void wexo_set_virtual_clock(int32_t step_ms);
void wexo_advance_virtual_clock();
extern int32_t wexo_virtual_clock_step;
void wexo_timer_start();
int64_t wexo_timer_end();  // nanoseconds since the last start

// One write to both logs: "[%06d] " stamps at line starts, two spaces per
// level, a leading '>' opens a level for the lines after it, a leading '<'
// closes one; texts over 900 characters are replaced by a notice.
void wexo_debug(const char *text);
void wexo_debugf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Logs and prints "** FATAL ERROR", shuts the engine down, exits with status 1.
[[noreturn]] void wexo_fatal_error(const char *message);
