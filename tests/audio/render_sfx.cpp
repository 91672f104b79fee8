// carttool's render-sfx: the offline render and the WAV writer of the
// player's sound export (vorn5_sound_export.h) over a cart of the caller's.
#include "render_sfx.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vorn5_audio.h"
#include "vorn5_cart.h"
#include "vorn5_sound_export.h"
#include "vorn5_mixer.h"
#include "wexo_config.h"
#include "wexo_core.h"

namespace {

// Renders sfx index into a memory stream and writes it as a WAV file, both
// through the player's export.
bool render_to_wav(vorn5_cart *cart, int index, const std::string &path) {
  std::printf("sfx %d :: ticks %d\n", index, int(vorn5_sfx_render_ticks(&cart->sfx[index])));
  std::fflush(stdout);
  cbuffer *samples = wexo_create_buffer(1 << 20);
  bool ok = samples && vorn5_render_sfx(cart, index, samples) == 0 &&
            vorn5_write_wav(path.c_str(), samples->data, samples->length) == 0;
  wexo_destroy_buffer(samples);
  return ok;
}

// The name with its "%d" (the first one) replaced by the index.
std::string numbered(const std::string &pattern, int index) {
  const size_t at = pattern.find("%d");
  if (at == std::string::npos) return pattern;
  return pattern.substr(0, at) + std::to_string(index) + pattern.substr(at + 2);
}

}  // namespace

int render_sfx_command(vorn5_cart *cart, const std::string &which, const std::string &out) {
  int first, last;
  if (which == "all") {
    if (out.find("%d") == std::string::npos) {
      std::fprintf(stderr, "carttool: render-sfx all needs %%d in the output name\n");
      return 1;
    }
    first = 0;
    last = 63;
  } else {
    char *end = nullptr;
    const long n = std::strtol(which.c_str(), &end, 10);
    if (which.empty() || *end || n < 0 || n > 63) {
      std::fprintf(stderr, "carttool: render-sfx: no sfx %s (0-63 or all)\n", which.c_str());
      return 1;
    }
    first = last = int(n);
  }
  // As the player's start-up: the mixer at 22050 Hz mono, console audio mode.
  cconfig.console_audio_mode = 1;
  wexo_sound_init(22050, 1);
  for (int i = first; i <= last; i++) {
    const std::string path = numbered(out, i);
    if (!render_to_wav(cart, i, path)) {
      std::fprintf(stderr, "carttool: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
