// Platform services over SDL and POSIX: start-up, the clock, signals, the
// program's own path, the clipboard, external programs and threads.
#include "wexo_system.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/wexo_video.h"
#include "wexo_config.h"
#include "wexo_core.h"
#include "wexo_mem.h"
#include "wexo_stream.h"

extern char **environ;

cthread *download_thread = nullptr;

// ---- start-up, clock ----

int wexo_system_init() {
  // Signals are the engine's own (see wexo_install_signal_handlers).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (cconfig.read_controllers_in_background) SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");

  if (cconfig.headless) {
    wexo_debug(" running in headless mode\n");
    if (SDL_Init(0) != 0) wexo_fatal_error("Unable to initialize SDL");
  } else {
    // Only the window is essential; audio and controllers that do not start
    // simply are not there.
    Uint32 core = SDL_INIT_TIMER | SDL_INIT_EVENTS;
    if (cconfig.framebuffer)
      wexo_debug(" running in framebuffer mode\n");
    else
      core |= SDL_INIT_VIDEO;
    if (SDL_Init(core) != 0) wexo_fatal_error("Unable to initialize SDL");
    static const struct {
      Uint32 flag;
      const char *name;
    } optional[] = {{SDL_INIT_AUDIO, "audio"},
                    {SDL_INIT_JOYSTICK, "joystick"},
                    {SDL_INIT_HAPTIC, "haptic"},
                    {SDL_INIT_GAMECONTROLLER, "game controller"},
                    {SDL_INIT_SENSOR, "sensor"}};
    for (const auto &o : optional)
      if (SDL_InitSubSystem(o.flag) != 0) {
        wexo_debugf(" no %s: %s\n", o.name, SDL_GetError());
        SDL_ClearError();
      }
  }
  SDL_version linked;
  SDL_GetVersion(&linked);
  wexo_debugf("Compiled against SDL version: %d.%d.%d\n", SDL_MAJOR_VERSION, SDL_MINOR_VERSION, SDL_PATCHLEVEL);
  wexo_debugf("Linked against SDL version:   %d.%d.%d\n", linked.major, linked.minor, linked.patch);
  if (cconfig.headless) return 0;
  if (cconfig.log_system_info) {
    log_system_info();
  } else {
    const char *driver = SDL_GetCurrentVideoDriver();
    wexo_debugf("Current video driver: %s\n", driver ? driver : "none");
  }
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  return 0;
}

int wexo_system_exit() { return 0; }

void checkSDLError() {
  const char *e = SDL_GetError();
  if (e && e[0]) {
    std::printf("SDL Error: %s\n", e);
    std::fflush(stdout);
    SDL_ClearError();
  }
}

int32_t wexo_virtual_clock_step = 0;

namespace {
// The clock tests set (wexo_set_test_clock); read by the audio thread too.
wexo_shared_i32 test_clock_on, test_clock_ms;

// The clock's zero: the program's start (this file's static start-up), or an
// earlier first reading from another file's, which then cannot come before it.
int64_t clock_origin_ns() {
  static const int64_t origin = wexo_monotonic_ns();
  return origin;
}
const int64_t clock_origin_at_start = clock_origin_ns();
}  // namespace

// Read straight from the C library rather than through SDL: the frame loop
// asks for the time every pass, right after a sleep, when every page the
// call touches has gone cold, and this way touches the fewest.
int64_t wexo_monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Milliseconds since the program started, wrapping at 32 bits.
int32_t wexo_get_time() {
  if (test_clock_on) return int32_t(test_clock_ms);
  const int64_t origin = clock_origin_ns();
  return int32_t(uint32_t(uint64_t((wexo_monotonic_ns() - origin) / 1000000)));
}

void wexo_set_test_clock(int on, int32_t ms) {
  test_clock_ms = ms;
  test_clock_on = on ? 1 : 0;
}

// The virtual clock is the test clock, started at 0 and moved by its step.
void wexo_set_virtual_clock(int32_t step_ms) {
  wexo_virtual_clock_step = step_ms > 0 ? step_ms : 0;
  wexo_set_test_clock(wexo_virtual_clock_step > 0, 0);
}

void wexo_advance_virtual_clock() {
  if (wexo_virtual_clock_step > 0)
    test_clock_ms = int32_t(uint32_t(int32_t(test_clock_ms)) + uint32_t(wexo_virtual_clock_step));
}

void wexo_delay(int32_t ms) {
  if (ms > 0 && wexo_virtual_clock_step == 0) SDL_Delay(Uint32(ms));
}

const char *wexo_get_key_name(int scancode) {
  static char name[256];
  const char *n = scancode >= 0 && scancode < SDL_NUM_SCANCODES ? SDL_GetScancodeName(SDL_Scancode(scancode)) : "";
  if (!n || !n[0]) n = "?";
  std::snprintf(name, sizeof name, "%s", n);
  for (char *p = name; *p; p++)
    if (*p >= 'a' && *p <= 'z') *p = char(*p - 32);
  return name;
}

// ---- signals ----

namespace {
volatile sig_atomic_t quit_signal = 0;
extern "C" void on_quit_signal(int sig) { quit_signal = sig; }
}  // namespace

void wexo_install_signal_handlers() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_quit_signal;
  sigemptyset(&sa.sa_mask);
  // A second signal of the same kind ends the process at once.
  sa.sa_flags = SA_RESETHAND;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

int wexo_take_quit_signal() {
  int s = quit_signal;
  quit_signal = 0;
  return s;
}

// ---- the program's own path ----

namespace {
char program_path[WEXO_PATH_SIZE];
}  // namespace

// The real executable (through symbolic links and PATH), so data.pod and a
// second config.txt are found beside it however the program was started.
const char *wexo_program_path() {
  if (!program_path[0]) {
    ssize_t n = readlink("/proc/self/exe", program_path, sizeof program_path - 1);
    if (n > 0) {
      program_path[n] = 0;
    } else {
      program_path[0] = 0;
      char *real = wexo_argv0[0] ? realpath(wexo_argv0, nullptr) : nullptr;
      std::snprintf(program_path, sizeof program_path, "%s", real ? real : wexo_argv0);
      std::free(real);
    }
  }
  return program_path;
}

void wexo_set_argv0(const char *path) {
  if (!path) return;
  std::snprintf(wexo_argv0, sizeof wexo_argv0, "%s", path);
  std::snprintf(program_path, sizeof program_path, "%s", path);
}

// ---- clipboard ----

namespace {
// Without a window system (headless runs) the clipboard lives in the process.
std::string local_clipboard;
bool have_platform_clipboard() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }
}  // namespace

int wexo_set_clipboard_text(const char *text) {
  if (!text) text = "";
  if (have_platform_clipboard()) return SDL_SetClipboardText(text);
  local_clipboard = text;
  return 0;
}

int wexo_set_clipboard_text_preemptive(const char *) { return 0; }

char *wexo_get_clipboard_text() {
  std::string text;
  if (have_platform_clipboard()) {
    char *t = SDL_GetClipboardText();
    if (t) text = t;
    SDL_free(t);
  } else {
    text = local_clipboard;
  }
  char *out = static_cast<char *>(wexo_malloc(text.size() + 1));
  if (out) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

int wexo_has_clipboard_text() {
  if (have_platform_clipboard()) return SDL_HasClipboardText() ? 1 : 0;
  return local_clipboard.empty() ? 0 : 1;
}

int wexo_save_clipboard_to_file(const char *path) {
  if (!wexo_has_clipboard_text()) return 1;
  char *text = wexo_get_clipboard_text();
  cfile *f = text ? wexo_fopen(path, "wb") : nullptr;
  if (!f) {
    wexo_free(text);
    return 1;
  }
  size_t n = std::strlen(text);
  bool ok = wexo_fwrite(text, 1, n, f) == n;
  if (wexo_fclose(f) != 0) ok = false;
  wexo_free(text);
  return ok ? 0 : 1;
}

int wexo_load_clipboard_from_file(const char *path) {
  cfile *f = wexo_fopen(path, "rb");
  if (!f) return 1;
  std::vector<char> text(0x100000 + 1, 0);
  size_t got = wexo_fread(text.data(), 1, 0x100000, f);
  text[got] = 0;
  wexo_fclose(f);
  wexo_set_clipboard_text(text.data());
  return 0;
}

// ---- external programs ----

namespace {

// Runs a program found on PATH with exactly these arguments (no shell) and
// waits for it. Its exit status; 128 + the signal that ended it; -1 when it
// could not be started.
int run_program(const std::vector<std::string> &args) {
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

bool starts_with(const char *s, const char *prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// A path that begins with '-' would be read as an option; "./" keeps it a path.
std::string as_path_argument(const char *path) {
  return path[0] == '-' ? std::string("./") + path : std::string(path);
}

}  // namespace

void wexo_create_osx_launch_html_string(const char *url, char *out, int room) {
  if (!out || room <= 0) return;
  out[0] = 0;
  if (!url) return;
  static const char keep[] = "&-./:=?_";
  int limit = room - 4, n = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(url); *p; p++) {
    unsigned char c = *p;
    bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || std::strchr(keep, c);
    int width = plain ? 1 : 3;
    if (n + width > limit) break;
    if (plain)
      out[n++] = char(c);
    else
      n += std::snprintf(out + n, 4, "%%%02x", c);
  }
  out[n] = 0;
}

int wexo_launch_html(const char *target) {
  if (!target || !target[0]) return -1;
  std::string arg;
  if (starts_with(target, "http:") || starts_with(target, "https:")) {
    char encoded[1024];
    wexo_create_osx_launch_html_string(target, encoded, sizeof encoded);
    arg = encoded;
  } else {
    arg = as_path_argument(target);
  }
  wexo_debugf("launch: [%s] ", arg.c_str());
  int result = run_program({"xdg-open", arg});
  wexo_debugf("result: %d\n", result);
  return result;
}

int wexo_wget_limited(const char *url, const char *destination, int32_t max_seconds, int64_t max_bytes) {
  if (!url || !destination || !destination[0] || std::strlen(url) > 256) return 1;
  if (!starts_with(url, "http://") && !starts_with(url, "https://")) return 1;
  static const char keep[] = ":&-./=?_";
  std::string fixed;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(url); *p; p++) {
    unsigned char c = *p;
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || std::strchr(keep, c)) {
      fixed += char(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02x", c);
      fixed += hex;
    }
  }
  // "--disable" first: no user's .curlrc can change what the fetch does.
  std::vector<std::string> args = {"curl", "--disable", "--silent", "--show-error", "--fail", "-L", "--proto", "=http,https",
                                   "--proto-redir", "=http,https"};
  if (max_seconds > 0) {
    args.push_back("--max-time");
    args.push_back(std::to_string(max_seconds));
  }
  if (max_bytes > 0) {
    args.push_back("--max-filesize");
    args.push_back(std::to_string(max_bytes));
  }
  args.push_back("-o");
  args.push_back(as_path_argument(destination));
  args.push_back(fixed);
  return run_program(args);
}

int wexo_wget(const char *url, const char *destination) { return wexo_wget_limited(url, destination, 0, 0); }

int wexo_wget_ex(const char *url, const char *destination) { return wexo_wget(url, destination); }

namespace {

struct download_job {
  char url[1024];
  char destination[1024];
  void (*on_load)(const char *);
  void (*on_error)(const char *);
};

int wexo_wget_worker(void *data) {
  download_job *job = static_cast<download_job *>(data);
  int r = wexo_wget(job->url, job->destination);
  if (r == 0) {
    if (job->on_load) job->on_load(job->destination);
  } else if (job->on_error) {
    job->on_error(job->destination);
  }
  delete job;
  return r;
}

}  // namespace

int wexo_wget_with_callbacks(const char *url, const char *destination, void (*on_load)(const char *),
                             void (*on_error)(const char *)) {
  if (!url || !destination) return 1;
  // Each download gets its own copy, so a second one cannot change what a
  // running worker reads.
  download_job *job = new download_job{};
  std::snprintf(job->url, sizeof job->url, "%s", url);
  std::snprintf(job->destination, sizeof job->destination, "%s", destination);
  job->on_load = on_load;
  job->on_error = on_error;
  if (download_thread) wexo_destroy_thread(download_thread);
  download_thread = wexo_create_thread(wexo_wget_worker, job);
  if (!download_thread || !download_thread->handle) {
    delete job;
    return 1;
  }
  return 0;
}

// ---- threads ----

cthread *wexo_create_thread(int (*function)(void *), void *data) {
  cthread *t = static_cast<cthread *>(wexo_calloc(sizeof(cthread)));
  if (!t) return nullptr;
  t->handle = SDL_CreateThread(function, "wexo_thread", data);
  return t;
}

int wexo_destroy_thread(cthread *thread) {
  if (!thread) return 0;
  if (thread->handle) SDL_DetachThread(static_cast<SDL_Thread *>(thread->handle));
  wexo_free(thread);
  return 0;
}
