// Engine configuration: the cconfig record, its defaults, the engine
// command-line options, and config.txt (read at start, written at exit).
#pragma once
#include <cstddef>
#include <cstdint>

#include "wexo_atomic.h"
#include "wexo_file.h"
#include "wexo_stream.h"

// Every engine setting. Fields that the audio thread reads without a lock
// (the two volumes, the mixer buffer size and the console audio mode) are wexo_shared_i32: read and
// assign them as ints, but parse into a local first (no int pointer to them).
struct wexo_config_record {
  int32_t screen_w = 0, screen_h = 0;        // screen_size, video_mode
  int32_t window_w = 0, window_h = 0;        // window_size, video_mode; -width -height
  int32_t windowed = 0;                      // windowed
  wexo_shared_i32 sound_volume = 256;        // 0..256
  wexo_shared_i32 music_volume = 256;        // 0..256
  int32_t foreground_sleep_ms = 2;           // 0..200
  int32_t background_sleep_ms = 10;          // 0..200
  int32_t emulate_textinput = 0;
  int32_t read_controllers_in_background = 0;
  int32_t frameless = 0;
  int32_t window_x = -1, window_y = -1;      // -1: the window manager decides
  int32_t display = -1;                      // -1: none chosen
  wexo_shared_i32 mix_buffer_size = 1024;    // samples, 512..8192 from config.txt
  int32_t windib = -1;                       // stored, not read
  int32_t opengl_blit = 0;                   // stored, not read
  int32_t show_fps = 0;
  int32_t compress_pods = 0;                 // written pods use LZ4 chunks
  int32_t large_window = 0;                  // stored, not read
  wexo_shared_i32 console_audio_mode = 0;    // the front-end sets 1; the mixer reads it
  int32_t rmb_key = 0;                       // scancode, 0 = none
  int32_t fullscreen_method = 1;             // 0 maximized, 1 borderless desktop, 2 hardware
  int32_t software_blit = 0;
  int32_t preblit_scale = 0;                 // 0..8
  int32_t pixel_perfect = -1;                // -1: automatic
  int32_t letterbox = 1;
  int32_t draw_rect[4] = {0, 0, 0, 0};       // x, y, width, height
  int32_t sessions = 0;                      // +1 at every start
  int32_t timeout = 30;                      // download timeout, seconds 1..240
  int32_t headless = 0;                      // no window, no audio device
  int32_t framebuffer = 0;
  int32_t perf_timing = 0;                   // frames between performance lines, 0 = off
  char home_path[WEXO_PATH_SIZE] = {};       // -home: the application-data folder
  char desktop_path[WEXO_PATH_SIZE] = {};    // desktop_path, -desktop
  int32_t deferred_dealloc = 0;              // wexo_free keeps every block
  int32_t ext_display = 0;
  int32_t log_system_info = 0;
  int32_t accept_future = 0;                 // copied from the front-end's option
  char config_path[WEXO_PATH_SIZE] = {};     // the config.txt that was read
  char config_digest[41] = {};               // its SHA-1 at load, 40 hex digits
  int32_t map_scancodes[512] = {};           // pressing a produces map[a]
  int32_t reverse_map_scancodes[512] = {};   // reverse[map[a]] = a
};

extern wexo_config_record cconfig;
// The snapshot taken right after config.txt is read; most keys are written
// back from it, so command-line overrides are not saved.
extern wexo_config_record cconfig0;

using wexo_load_config_func = void (*)(const char *line);
using wexo_save_config_func = void (*)(cfile *out);

// Clears cconfig and sets the defaults.
void wexo_config_default();
// The engine command-line options (run twice by start-up). Returns 0.
int wexo_process_arguments(int argc, char **argv);
// Reads config.txt (application-data folder, else program folder), once per
// process; lines that are not engine keys go to the application's handler.
// Keeps the path and the SHA-1 of the file that was read.
int wexo_config_load();
// Set by the first wexo_config_load; a test may clear it to load again.
extern int wexo_config_loaded;
// Reads the lines of a config.txt text into cconfig: engine keys matched by
// prefix in their fixed order, other lines to the application's handler, a
// line longer than 254 characters dropped whole; then clamps the volumes,
// sleep times and mixer buffer size. Returns 0.
int wexo_config_read(const char *data, size_t size);
// Writes config.txt in the application-data folder: the engine section, then
// the application's writer. Nothing is written when the file changed on disk
// since it was read. When config.txt is a symbolic link, the file at the end
// of its links is written and the links stay. The text goes to a temporary
// file in that file's folder, with that file's permission bits, which
// replaces it only when every write and the close succeeded.
// 0 when written or left alone on purpose, -1 on failure.
int wexo_config_save();
// The engine section (snapshot keys from cconfig0, the others from cconfig)
// ending with the separator before the application's section; 0, or -1 when
// a write failed.
int wexo_config_write(cfile *out);
void wexo_set_load_config_func(wexo_load_config_func handler);
void wexo_set_save_config_func(wexo_save_config_func writer);
extern wexo_load_config_func wexo_load_config_handler;
extern wexo_save_config_func wexo_save_config_writer;
