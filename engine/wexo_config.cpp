#include "wexo_config.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

wexo_config_record cconfig;
wexo_config_record cconfig0;
wexo_load_config_func wexo_load_config_handler = nullptr;
wexo_save_config_func wexo_save_config_writer = nullptr;

void wexo_config_default() { cconfig = wexo_config_record{}; }

void wexo_set_load_config_func(wexo_load_config_func handler) { wexo_load_config_handler = handler; }
void wexo_set_save_config_func(wexo_save_config_func writer) { wexo_save_config_writer = writer; }

// config.txt is read and written by the configuration module; until then the
// defaults and the command line are all there is.
int wexo_config_load() { return 0; }
int wexo_config_save() { return 0; }

namespace {

enum option_id {
  OPT_WIDTH, OPT_HEIGHT, OPT_SHOW_FPS, OPT_WINDOWED, OPT_WINDOW_X, OPT_WINDOW_Y, OPT_FRAMELESS,
  OPT_FULLSCREEN_METHOD, OPT_FOREGROUND_SLEEP, OPT_BACKGROUND_SLEEP, OPT_SOUND_VOLUME,
  OPT_MUSIC_VOLUME, OPT_MIX_BUFFER_SIZE, OPT_SOFTWARE_BLIT, OPT_HOME, OPT_DESKTOP,
  OPT_PIXEL_PERFECT, OPT_DRAW_RECT, OPT_TIMEOUT, OPT_HEADLESS, OPT_FRAMEBUFFER, OPT_PERF_TIMING,
  OPT_EMULATE_TEXTINPUT, OPT_DEFERRED_DEALLOC, OPT_EXT_DISPLAY, OPT_PREBLIT_SCALE, OPT_DISPLAY,
  OPT_LOG_SYSTEM_INFO, OPT_NONE,
};

struct option_word {
  const char *word;
  option_id id;
};

// Matched in this order over each word's length, so "-sound_volume" and
// "-software_blitter" find their fields through their shorter words too.
const option_word option_words[] = {
    {"width", OPT_WIDTH},
    {"height", OPT_HEIGHT},
    {"show_fps", OPT_SHOW_FPS},
    {"windowed", OPT_WINDOWED},
    {"window_x", OPT_WINDOW_X},
    {"window_y", OPT_WINDOW_Y},
    {"frameless", OPT_FRAMELESS},
    {"fullscreen_method", OPT_FULLSCREEN_METHOD},
    {"foreground_sleep_ms", OPT_FOREGROUND_SLEEP},
    {"background_sleep_ms", OPT_BACKGROUND_SLEEP},
    {"sound_volume", OPT_SOUND_VOLUME},
    {"sound", OPT_SOUND_VOLUME},
    {"music_volume", OPT_MUSIC_VOLUME},
    {"music", OPT_MUSIC_VOLUME},
    {"mix_buffer_size", OPT_MIX_BUFFER_SIZE},
    {"software_blit", OPT_SOFTWARE_BLIT},
    {"home", OPT_HOME},
    {"desktop", OPT_DESKTOP},
    {"pixel_perfect", OPT_PIXEL_PERFECT},
    {"draw_rect", OPT_DRAW_RECT},
    {"timeout", OPT_TIMEOUT},
    {"headless", OPT_HEADLESS},
    {"framebuffer", OPT_FRAMEBUFFER},
    {"perf_timing", OPT_PERF_TIMING},
    {"emulate_textinput", OPT_EMULATE_TEXTINPUT},
    {"deferred_dealloc", OPT_DEFERRED_DEALLOC},
    {"ext_display", OPT_EXT_DISPLAY},
    {"preblit_scale", OPT_PREBLIT_SCALE},
    {"display", OPT_DISPLAY},
    {"log_system_info", OPT_LOG_SYSTEM_INFO},
    // The console's exec and export modes run without a window; they are
    // seen here so the decision is made before the platform layer starts.
    {"exec", OPT_HEADLESS},
    {"export", OPT_HEADLESS},
};

// "%d" without its undefined overflow: leading blanks and a sign are taken,
// digits up to the first other character, the value clamped to 32 bits; text
// that is not a number gives 0.
int32_t parse_int(const char *text) {
  errno = 0;
  char *end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text) return 0;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// A folder given on the command line is kept whole or not at all.
void set_path(char *field, const char *text) {
  size_t n = std::strlen(text);
  if (n >= WEXO_PATH_SIZE) return;
  std::memcpy(field, text, n + 1);
}

void set_value(option_id id, const char *text) {
  wexo_config_record &c = cconfig;
  int32_t v = parse_int(text);
  switch (id) {
    case OPT_WIDTH: c.window_w = v; break;
    case OPT_HEIGHT: c.window_h = v; break;
    case OPT_SHOW_FPS: c.show_fps = v; break;
    case OPT_WINDOWED: c.windowed = v; break;
    case OPT_WINDOW_X: c.window_x = v; break;
    case OPT_WINDOW_Y: c.window_y = v; break;
    case OPT_FRAMELESS: c.frameless = v; break;
    case OPT_FULLSCREEN_METHOD: c.fullscreen_method = v; break;
    case OPT_FOREGROUND_SLEEP: c.foreground_sleep_ms = v; break;
    case OPT_BACKGROUND_SLEEP: c.background_sleep_ms = v; break;
    case OPT_SOUND_VOLUME: c.sound_volume = v; break;
    case OPT_MUSIC_VOLUME: c.music_volume = v; break;
    case OPT_MIX_BUFFER_SIZE: c.mix_buffer_size = v; break;
    case OPT_SOFTWARE_BLIT: c.software_blit = v; break;
    case OPT_HOME: set_path(c.home_path, text); break;
    case OPT_DESKTOP: set_path(c.desktop_path, text); break;
    case OPT_PIXEL_PERFECT: c.pixel_perfect = v; break;
    case OPT_DRAW_RECT: {
      int r[4] = {0, 0, 4096, 4096};
      std::sscanf(text, "%d,%d,%d,%d", &r[0], &r[1], &r[2], &r[3]);
      for (int i = 0; i < 4; i++) c.draw_rect[i] = r[i];
      break;
    }
    case OPT_TIMEOUT: c.timeout = clamp(v, 1, 240); break;
    case OPT_PERF_TIMING: c.perf_timing = v; break;
    case OPT_EMULATE_TEXTINPUT: c.emulate_textinput = v; break;
    case OPT_DEFERRED_DEALLOC: c.deferred_dealloc = v; break;
    case OPT_EXT_DISPLAY: c.ext_display = v; break;
    case OPT_PREBLIT_SCALE: c.preblit_scale = clamp(v, 0, 8); break;
    case OPT_DISPLAY: c.display = v; break;
    case OPT_LOG_SYSTEM_INFO: c.log_system_info = v; break;
    case OPT_HEADLESS: case OPT_FRAMEBUFFER: case OPT_NONE: break;
  }
}

}  // namespace

int wexo_process_arguments(int argc, char **argv) {
  if (argc <= 0 || !argv) return 0;
  option_id pending = OPT_NONE;
  for (int i = 1; i < argc && argv[i]; i++) {
    const char *a = argv[i];
    if (a[0] == '>' || a[0] == '|' || a[0] == '&') break;
    if (a[0] == '-') {
      const char *w = a + 1;
      if (w[0] == 'x') {
        cconfig.headless = 1;
        pending = OPT_NONE;
        continue;
      }
      for (const option_word &o : option_words) {
        if (std::strncmp(w, o.word, std::strlen(o.word)) != 0) continue;
        if (o.id == OPT_HEADLESS) {
          cconfig.headless = 1;
          pending = OPT_NONE;
        } else if (o.id == OPT_FRAMEBUFFER) {
          cconfig.framebuffer = 1;
          pending = OPT_NONE;
        } else {
          pending = o.id;
        }
        break;
      }
      continue;
    }
    if (pending != OPT_NONE) {
      set_value(pending, a);
      pending = OPT_NONE;
    }
  }
  return 0;
}
