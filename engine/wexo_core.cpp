/*
 * Brings the engine up, runs its frames and takes it down again, logging the steps to as many as
 * two files. wexo_main stores the arguments, calls the application's init hook and repeats
 * wexo_frame_pass until wexo_quit is set; a pass steps the clock, handles input, updates, draws
 * and blits. wexo_init and wexo_exit pair up through wexo_inited, so repeated or nested calls fall
 * through. The log files, indentation and stamp flag are shared between threads, which is why
 * wexo_debug holds log_mutex for its whole run. The stage counters fill during passes and are
 * emptied when a performance line is printed.
 */
#include "wexo_core.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include <sys/utsname.h>

#include "platform/wexo_events.h"
#include "platform/wexo_joystick.h"
#include "platform/wexo_video.h"
#include "wexo_config.h"
#include "wexo_gui.h"
#include "wexo_mem.h"
#include "wexo_random.h"
#include "wexo_sound.h"
#include "wexo_system.h"
#include "wexo_text.h"

wexo_state_record wexo_state;

int wexo_quit = 0;
int wexo_inited = 0;
int wexo_console = 0;
int skip_frame = 0;
int wexo_processing_gui = 0;
int wexo_system_active = 1;
int wexo_argc = 0;
char **wexo_argv = nullptr;
char wexo_argv0[512];
char app_title_pending[256] = "wexo";
int32_t wexo_start_time = 0;
int32_t wexo_last_mouse_x = 0, wexo_last_mouse_y = 0;
int print_debug_timestamp = 1;
int wexo_debug_indentation = 0;
char wexo_debug_string[4096];
int32_t stage_samples[4];
int64_t stage_ms[4];
int64_t stage_max_ms[4];
int32_t perf_timing_frame = 0;

namespace {

// Keeps at most size - 1 bytes and then the zero, so a 300-character title in a 256-byte field
// keeps 255. size must be at least 1. memmove allows src to lie inside dst, as when a title is set
// from the record itself.
void copy_text(char *dst, size_t size, const char *src) {
  size_t n = std::strlen(src);
  if (n >= size) n = size - 1;
  std::memmove(dst, src, n);
  dst[n] = 0;
}

// ---- debug log ----

std::mutex log_mutex;  // the logs are also written from worker threads

// Called with log_mutex held. A log that could not be opened is null and is skipped, the other one
// still gets the text.
void log_write(const char *text, size_t n) {
  if (n == 0) return;
  if (wexo_state.log_file) std::fwrite(text, 1, n, wexo_state.log_file);
  if (wexo_state.log_file2) std::fwrite(text, 1, n, wexo_state.log_file2);
}

void log_stamp() {
  char stamp[32];
  // Six digits is a minimum width: the longest int32 gives 14 characters, so n stays within the
  // buffer.
  int n = std::snprintf(stamp, sizeof stamp, "[%06d] ", wexo_get_time());
  log_write(stamp, size_t(n));
}

void log_indent() {
  static const char spaces[] = "                                                                ";
  // Deep levels are written in several pieces of the constant. The level must not be negative, as
  // it would become a huge size_t; wexo_debug lowers it only when it is above 0.
  size_t n = size_t(wexo_debug_indentation) * 2;
  while (n > 0) {
    size_t k = n < sizeof spaces - 1 ? n : sizeof spaces - 1;
    log_write(spaces, k);
    n -= k;
  }
}

void log_flush() {
  if (wexo_state.log_file) std::fflush(wexo_state.log_file);
  if (wexo_state.log_file2) std::fflush(wexo_state.log_file2);
}

// ---- the frame loop ----

int64_t timer_start_ns = 0;

// Ends one stage and restarts the timer, so the next stage begins where this one stopped.
// wexo_frame_pass must start the timer before stage 0.
void record_stage(int stage) {
  int64_t elapsed = wexo_timer_end();
  stage_samples[stage]++;
  // The sum is kept in microseconds and the maximum in nanoseconds. A stage of 2,500,000 ns adds
  // 2500 here, and both values print as 2.500 milliseconds.
  stage_ms[stage] += elapsed / 1000;
  if (elapsed > stage_max_ms[stage]) stage_max_ms[stage] = elapsed;
  wexo_timer_start();
}

void print_performance_line() {
  double avg[4], mx[4];
  for (int i = 0; i < 4; i++) {
    // The divisor is at least 1, so a stage without samples prints 0. Skipped frames leave stages
    // 1 to 3 with fewer samples than stage 0.
    avg[i] = double(stage_ms[i]) / (double(stage_samples[i] > 1 ? stage_samples[i] : 1) * 1000.0);
    mx[i] = double(stage_max_ms[i]) / 1000000.0;
  }
  // The last pair is frames drawn out of passes made, since stage 1 is recorded only for frames
  // that are not skipped.
  std::printf("[wexo] %6.3f[%6.3f] %6.3f[%6.3f] %6.3f[%6.3f] %6.3f[%6.3f]   %d/%d\n", avg[0], mx[0], avg[1], mx[1],
              avg[2], mx[2], avg[3], mx[3], stage_samples[1], stage_samples[0]);
  std::fflush(stdout);
  for (int i = 0; i < 4; i++) stage_samples[i] = 0, stage_ms[i] = 0, stage_max_ms[i] = 0;
}

// Event pump, GUI dispatch, mouse sample, music fade, audio upkeep.
int input_steps() {
  int result = wexo_handle_system_messages();
  // A GUI handler may call wexo_handle_messages. The flag keeps that nested call out of
  // wexo_process_gui while events, music and audio are still served.
  if (!wexo_processing_gui) {
    wexo_processing_gui = 1;
    wexo_process_gui();
    wexo_processing_gui = 0;
  }
  wexo_get_mouse(&wexo_last_mouse_x, &wexo_last_mouse_y, nullptr);
  wexo_update_music_fading();
  wexo_audio_upkeep();
  return result;
}

void open_logs() {
  char path[WEXO_PATH_SIZE];
  if (wexo_prefix_with_appdata_path("log.txt", path) == 0 && path[0]) wexo_state.log_file = std::fopen(path, "w");
  const char *home = std::getenv("HOME");
  const char *state = std::getenv("XDG_STATE_HOME");
  // Without a non-empty HOME or an absolute XDG_STATE_HOME there is no folder for the user log, so
  // it is not tried. Its name comes from app_title, which must be filled before this runs.
  if ((home && home[0]) || (state && state[0] == '/')) {
    char name[300];
    std::snprintf(name, sizeof name, "%s.log", wexo_state.app_title);
    if (wexo_prefix_with_state_path(name, path) == 0) wexo_state.log_file2 = std::fopen(path, "w");
  }
}

// The pointers are cleared under the lock, so a thread that logs later finds both null in
// wexo_debug and returns instead of writing to a closed stream.
void close_logs() {
  std::lock_guard<std::mutex> hold(log_mutex);
  if (wexo_state.log_file) std::fclose(wexo_state.log_file);
  if (wexo_state.log_file2) std::fclose(wexo_state.log_file2);
  wexo_state.log_file = nullptr;
  wexo_state.log_file2 = nullptr;
}

}  // namespace

void wexo_debug(const char *text) {
  if (!text) return;
  std::lock_guard<std::mutex> hold(log_mutex);
  if (!wexo_state.log_file && !wexo_state.log_file2) return;
  if (print_debug_timestamp) log_stamp();
  // Tested before the markers are read, so an overlong text starting with '>' or '<' leaves the
  // level as it was. The notice ends its line, hence the stamp for the next text.
  if (std::strlen(text) > 900) {
    static const char notice[] = "[debug string too long!]\n";
    log_write(notice, sizeof notice - 1);
    print_debug_timestamp = 1;
    log_flush();
    return;
  }
  // '<' acts before the indentation is written and '>' after it. From level 1, ">a" is written at
  // level 1 and raises it to 2, then "<b" drops back to 1 and is written there.
  if (text[0] == '<') {
    if (wexo_debug_indentation > 0) wexo_debug_indentation--;
    text++;
  }
  log_indent();
  if (text[0] == '>') {
    wexo_debug_indentation++;
    text++;
  }
  // Every line gets its stamp and indentation, also the lines after a line
  // feed inside one text.
  const char *p = text;
  while (const char *lf = std::strchr(p, '\n')) {
    log_write(p, size_t(lf + 1 - p));
    p = lf + 1;
    // A line feed that ends the text gets no stamp behind it; the flag set below leaves that to
    // the next call.
    if (!*p) break;
    log_stamp();
    log_indent();
  }
  log_write(p, std::strlen(p));
  size_t n = std::strlen(text);
  // A text without a final line feed leaves its line open, and the next call continues it without
  // a stamp.
  print_debug_timestamp = n > 0 && text[n - 1] == '\n';
  log_flush();
}

// vsnprintf cuts at 4095 characters. Such a text is still over the limit of wexo_debug and comes
// out as the notice.
void wexo_debugf(const char *format, ...) {
  char text[4096];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  wexo_debug(text);
}

void wexo_fatal_error(const char *message) {
  checkSDLError();
  std::printf("\n\n** FATAL ERROR: %s\n\n", message ? message : "");
  std::fflush(stdout);
  // Logged before wexo_exit, which closes the logs. When the engine is not up, or is already going
  // down, wexo_exit returns at once and the process still ends.
  wexo_debugf("\n\n** FATAL ERROR: %s\n\n", message ? message : "");
  wexo_exit();
  std::exit(1);
}

// The pending copy lets a title set before wexo_init survive, because wexo_init clears the whole
// record and fills the title from that copy.
void wexo_set_application_title(const char *title) {
  if (!title) return;
  copy_text(wexo_state.app_title, sizeof wexo_state.app_title, title);
  copy_text(app_title_pending, sizeof app_title_pending, title);
}

void wexo_set_window_title(const char *title) {
  if (!title) {
    wexo_state.window_title_ptr = nullptr;
    return;
  }
  copy_text(wexo_state.window_title, sizeof wexo_state.window_title, title);
  wexo_state.window_title_ptr = wexo_state.window_title;
  update_sdl_window_title(wexo_state.window_title);
}

// Takes effect when called from wexo_main_update: the frame pass clears the flag after the input
// steps and tests it before drawing.
void wexo_skip_frame() { skip_frame = 1; }
void wexo_set_paused(int paused) { wexo_state.paused = paused; }

int32_t wexo_reset_timer() {
  wexo_start_time = wexo_get_time();
  return wexo_start_time;
}

int32_t wexo_get_elapsed_time() {
  int32_t now = wexo_get_time();
  // The unsigned subtraction is defined even when the clock wraps. A negative result means the
  // clock went back, and the measurement restarts from now.
  int32_t d = int32_t(uint32_t(now) - uint32_t(wexo_start_time));
  if (d < 0) {
    wexo_start_time = now;
    return 0;
  }
  return d;
}

// There is one start time for all users. With performance timing on, a call from a hook also moves
// the start of the stage being measured.
void wexo_timer_start() { timer_start_ns = wexo_monotonic_ns(); }
int64_t wexo_timer_end() { return wexo_monotonic_ns() - timer_start_ns; }

int wexo_handle_messages() { return input_steps(); }

int wexo_console_program() {
  wexo_console = 1;
  return 0;
}

void wexo_frame_pass() {
  const bool perf = cconfig.perf_timing > 0;
  wexo_advance_virtual_clock();
  wexo_register_frame_start_for_fps();
  if (perf) wexo_timer_start();
  input_steps();
  skip_frame = 0;
  if (perf) record_stage(0);
  wexo_main_update();
  if (!skip_frame) {
    if (perf) record_stage(1);
    wexo_main_draw();
    if (perf) record_stage(2);
    if (!cconfig.headless) wexo_blit_back_page();
    if (perf) record_stage(3);
    wexo_register_frame_end_for_fps();
  }
  // Skipped frames count too. With perf_timing 60 a line comes on every 60th pass.
  if (perf && ++perf_timing_frame % cconfig.perf_timing == 0) print_performance_line();
}

int wexo_main(int argc, char **argv) {
  copy_text(wexo_argv0, sizeof wexo_argv0, argc > 0 && argv && argv[0] ? argv[0] : "");
  // Stored before the init hook runs, because wexo_init and wexo_restart take the arguments from
  // here.
  wexo_argc = argc;
  wexo_argv = argv;
  wexo_install_signal_handlers();
  if (argc >= 2 && argv && argv[1] && std::strcmp(argv[1], "-scancodes") == 0) do_scancode_tester();
  wexo_main_init(argc, argv);
  // A quit request made during the init hook is dropped, and the loop makes at least one pass.
  wexo_quit = 0;
  do wexo_frame_pass();
  while (!wexo_quit);
  wexo_exit();
  return 0;
}

int wexo_init() {
  if (wexo_inited) return 0;
  wexo_items_created = 0;
  wexo_state = wexo_state_record{};
  copy_text(wexo_state.app_title, sizeof wexo_state.app_title, app_title_pending);
  copy_text(wexo_state.window_title, sizeof wexo_state.window_title, app_title_pending);
  wexo_state.window_title_ptr = wexo_state.window_title;
  update_sdl_window_title(wexo_state.window_title);

  wexo_config_default();
  // The arguments are applied over the defaults first, so they hold while the logs are opened and
  // the configuration is read. They are applied again after the load, which may replace them.
  if (wexo_argc > 0 && wexo_argv) wexo_process_arguments(wexo_argc, wexo_argv);
  print_debug_timestamp = 1;
  wexo_debug_indentation = 0;
  open_logs();

  struct utsname u;
  char platform[400] = "Linux";
  if (uname(&u) == 0) std::snprintf(platform, sizeof platform, "%s %s %s", u.sysname, u.release, u.machine);
  wexo_debug(">wexo_init\n");
  wexo_debugf("platform: %s\n", platform);

  wexo_config_load();
  // Taken before the second round of arguments and before the session count rises, so cconfig0 has
  // neither change.
  cconfig0 = cconfig;
  if (wexo_argc > 0 && wexo_argv) wexo_process_arguments(wexo_argc, wexo_argv);

  // Console programs skip all of this. wexo_console_program has to be called before wexo_init to
  // have that effect.
  if (!wexo_console) {
    wexo_debug("wexo_system_init\n");
    wexo_system_init();
    wexo_debug("wexo_reset_timer\n");
    wexo_reset_timer();
    wexo_debug("wexo_gui_init\n");
    wexo_gui_init();
    wexo_debug("wexo_keys_init\n");
    wexo_keys_init();
    wexo_debug("wexo_text_init\n");
    wexo_text_init();
    wexo_debug("wexo_video_init\n");
    wexo_video_init();
    wexo_debug("wexo_mouse_init\n");
    wexo_mouse_init();
    wexo_debug("wexo_joystick_init\n");
    wexo_joystick_init();
  }
  wexo_srand(0);
  cconfig.sessions++;
  wexo_debug("<ok\n");
  // Set last, so a fatal error during start-up finds wexo_exit doing nothing.
  wexo_inited = 1;
  return 0;
}

int wexo_exit() {
  if (wexo_inited != 1 || wexo_state.scancode_viewer) return 0;
  wexo_inited = 0;  // a nested call (from the exit hook) does nothing
  wexo_debug(">wexo_exit\n");
  wexo_debug("cmusic_stop\n");
  cmusic_stop(0, 0);
  wexo_debug("wexo_main_exit\n");
  // The application's hook runs before the configuration is saved and while sound, video and GUI
  // are still up.
  wexo_main_exit();
  wexo_debug("wexo_config_save\n");
  wexo_config_save();
  wexo_debug("wexo_sound_exit\n");
  wexo_sound_exit();
  wexo_debug("wexo_video_exit\n");
  wexo_video_exit();
  wexo_debug("wexo_joystick_exit\n");
  wexo_joystick_exit();
  wexo_debug("wexo_system_exit\n");
  // Mirrors the test in wexo_init: a console program never started these four.
  if (!wexo_console) {
    wexo_text_exit();
    wexo_keys_exit();
    wexo_gui_exit();
    wexo_system_exit();
  }
  wexo_debugf("wexo_items_created: %d\n", wexo_items_created);
  wexo_debug("<ok\n");
  // Closed after the last message, since wexo_debug drops texts once both files are null.
  close_logs();
  wexo_inited = 0;
  return 0;
}

// wexo_quit is left alone, so a restart from inside a frame goes on in the same loop.
int wexo_restart() {
  wexo_exit();
  wexo_main_init(wexo_argc, wexo_argv);
  return 0;
}
