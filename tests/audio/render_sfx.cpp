// The offline render of one sfx, as the sound export drives the mixer:
// every voice stopped, the music faded with 0, the audio lock taken, the sfx
// started on its own, the silence flag set for a running device, then one
// 366-byte mix call per tick.
#include "render_sfx.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vorn5_audio.h"
#include "vorn5_cart.h"
#include "vorn5_mixer.h"
#include "wexo_config.h"
#include "wexo_core.h"

namespace {

std::vector<uint8_t> render(vorn5_cart *cart, int index) {
  sfx_record *sfx = &cart->sfx[index];
  const int32_t speed = sfx->speed;
  const int ticks = speed > 0 ? 32 * speed : 32;
  std::printf("sfx %d :: ticks %d\n", index, ticks);
  std::fflush(stdout);
  wexo_stop_all_sounds();
  cmusic_stop(0, 0);
  wexo_lock_audio();
  wexo_play_sfx(sfx, cart);
  wexo_state.audio_silence = 1;
  std::vector<uint8_t> data;
  data.reserve(size_t(ticks) * 366);
  uint8_t chunk[366];
  for (int t = 0; t < ticks; t++) {
    std::memset(chunk, 0, sizeof chunk);
    wexo_mixer_callback_0(nullptr, chunk, sizeof chunk);
    data.insert(data.end(), chunk, chunk + sizeof chunk);
  }
  wexo_state.audio_silence = 0;
  wexo_stop_all_sounds();
  wexo_unlock_audio();
  return data;
}

void put32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

bool write_wav(const std::string &path, const std::vector<uint8_t> &data) {
  uint8_t header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                        16, 0, 0, 0, 1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xac, 0, 0,
                        2, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
  put32(header + 4, uint32_t(data.size()) + 36);
  put32(header + 40, uint32_t(data.size()));
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header &&
            std::fwrite(data.data(), 1, data.size(), f) == data.size();
  ok = std::fclose(f) == 0 && ok;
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
    if (!write_wav(path, render(cart, i))) {
      std::fprintf(stderr, "carttool: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
