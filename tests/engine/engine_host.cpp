// A stand-in application for driving the engine's life cycle headless: it
// supplies the four hooks, opens the audio device as the front-end does, prints one line per hook call, and takes its own
// options besides the engine's:
//   -frames N   quit after N passes of the frame loop (0: run until told to quit)
//   -skip K     the update hook skips every K-th frame
//   -exit_hook_exits  the exit hook calls wexo_exit again (it must do nothing)
//   -fatal      a fatal error at the first update
//   -print_program_folder  prints the folder data.pod would be read from
//   -pattern    palette entry i is (i, 255 - i, 37i mod 256) and every frame
//               draws back-page pixel (x, y) = (x + 3y) mod 256
//   -watch_keys LIST  (comma-separated codes, pseudo-codes allowed) prints one
//               line per update: "keys T S1 .. Sn typed E1 .. Ek", T the engine
//               time, S the key state of each code, E the typed entries read
//   -watch_mouse  ends each such line with " mouse X Y B"
// Its config.txt section is one key, host_key, read from the lines the engine
// hands over and written back after the engine's section.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vorn5_mixer.h"
#include "wexo.h"

namespace {
long frames = 0, skip_every = 0, passes = 0, draws = 0;
bool nested_exit = false, fatal = false, pattern = false;

int32_t host_key = 0;
std::vector<int> watched_keys;
bool watch_keys = false, watch_mouse = false;

void print_watch_line() {
  std::string line = "keys " + std::to_string(wexo_get_time());
  for (int code : watched_keys) line += " " + std::to_string(wexo_get_key_state(code));
  line += " typed";
  while (wexo_keypressed()) line += " " + std::to_string(wexo_readkey());
  if (watch_mouse) {
    int x = 0, y = 0, b = 0;
    wexo_get_mouse(&x, &y, &b);
    line += " mouse " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(b);
  }
  std::printf("%s\n", line.c_str());
}

void host_load_config(const char *line) {
  if (std::strncmp(line, "host_key", 8) == 0) host_key = static_cast<int32_t>(std::strtol(line + 8, nullptr, 10));
}
void host_save_config(cfile *out) {
  wexo_fprintf_1d(out, "// engine_host\nhost_key %d\n", host_key);
}
}  // namespace

int wexo_main_init(int argc, char **argv) {
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "-frames") == 0 && i + 1 < argc) frames = std::atol(argv[++i]);
    else if (std::strcmp(argv[i], "-skip") == 0 && i + 1 < argc) skip_every = std::atol(argv[++i]);
    else if (std::strcmp(argv[i], "-exit_hook_exits") == 0) nested_exit = true;
    else if (std::strcmp(argv[i], "-fatal") == 0) fatal = true;
    else if (std::strcmp(argv[i], "-pattern") == 0) pattern = true;
    else if (std::strcmp(argv[i], "-watch_mouse") == 0) watch_keys = watch_mouse = true;
    else if (std::strcmp(argv[i], "-watch_keys") == 0 && i + 1 < argc) {
      watch_keys = true;
      for (const char *p = argv[++i]; *p;) {
        char *end;
        watched_keys.push_back(int(std::strtol(p, &end, 10)));
        p = *end == ',' ? end + 1 : end + std::strlen(end);
      }
    }
    else if (std::strcmp(argv[i], "-print_program_folder") == 0) std::printf("program folder: %s\n", wexo_program_folder());
  }
  wexo_set_application_title("engine_host");
  wexo_set_load_config_func(host_load_config);
  wexo_set_save_config_func(host_save_config);
  wexo_init();
  std::printf("wexo_main_init\n");
  std::fflush(stdout);
  wexo_set_window_title("engine host");
  // As the front-end does: the configured window size, then the screen.
  wexo_set_window_size(cconfig.window_w, cconfig.window_h);
  wexo_set_screen(128, 128, 8, 0x100);
  // As the front-end's start-up: the audio device at 22050 Hz mono.
  wexo_sound_init(22050, 1);
  if (pattern) {
    uint8_t palette[WEXO_PALETTE_BYTES];
    for (int i = 0; i < 256; i++) {
      palette[3 * i] = uint8_t(i);
      palette[3 * i + 1] = uint8_t(255 - i);
      palette[3 * i + 2] = uint8_t(37 * i % 256);
    }
    wexo_set_palette(palette);
  }
  return 0;
}

int wexo_main_update() {
  passes++;
  std::printf("wexo_main_update %ld\n", passes);
  if (watch_keys) print_watch_line();
  std::fflush(stdout);
  if (fatal) wexo_fatal_error("asked for by -fatal");
  if (skip_every > 0 && passes % skip_every == 0) wexo_skip_frame();
  if (frames > 0 && passes >= frames) wexo_quit = 1;
  return 0;
}

int wexo_main_draw() {
  draws++;
  if (pattern && wexo_back_page && wexo_back_page->depth == 8)
    for (int y = 0; y < wexo_back_page->height; y++)
      for (int x = 0; x < wexo_back_page->width; x++) wexo_back_page->rows[y][x] = uint8_t((x + 3 * y) % 256);
  std::printf("wexo_main_draw %ld\n", passes);
  std::fflush(stdout);
  return 0;
}

int wexo_main_exit() {
  std::printf("wexo_main_exit\n");
  std::fflush(stdout);
  if (nested_exit) wexo_exit();
  return 0;
}

int main(int argc, char **argv) { return wexo_main(argc, argv); }
