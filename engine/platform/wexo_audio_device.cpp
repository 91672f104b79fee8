// The SDL audio device: opened once with the synthesizer's callback and kept
// open until the process ends. The device writes what it opened with into
// wexo_state; the callback compares it with what was asked for.
//
// The engine's exit only pauses the device: SDL's close waits for its audio
// thread to wake and then sleeps two more buffers to let them drain (about
// 140 ms at 1024 samples), and nothing needs the device closed before the
// process ends. Once paused, the callback has returned and never runs again,
// so the synthesizer's state may be torn down while SDL's thread plays
// silence until the end.
#include <SDL.h>

#include <algorithm>

#include "wexo_config.h"
#include "wexo_core.h"
#include "wexo_sound.h"

int wexo_sound_inited = 0;

namespace {

void log_drivers() {
  const int count = SDL_GetNumAudioDrivers();
  if (count <= 0) {
    wexo_debug("No built-in audio drivers\n");
  } else {
    wexo_debug("Built-in audio drivers:");
    for (int i = 0; i < count; i++) wexo_debugf(" %d %s", i, SDL_GetAudioDriver(i));
    wexo_debug("\n");
  }
  const char *current = SDL_GetCurrentAudioDriver();
  wexo_debugf("Current audio driver: %s\n", current ? current : "(none)");
}

}  // namespace

int wexo_sound_init_plat(int rate, int channels, wexo_audio_callback_func callback) {
  const int32_t buffer = cconfig.mix_buffer_size;
  if (buffer <= 0) return 0;
  if (wexo_audio_device) {
    // Still open from before an engine restart: it plays again.
    SDL_PauseAudioDevice(wexo_audio_device, 0);
    return 0;
  }
  wexo_debug("wexo_sound_init\n");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
  wexo_debug("SDL_INIT_AUDIO ok\n");
  SDL_AudioSpec want{}, have{};
  want.freq = rate;
  want.format = AUDIO_S16LSB;
  want.channels = Uint8(std::clamp(channels, 0, 255));
  want.samples = Uint16(std::min<int32_t>(buffer, 32768));
  want.callback = callback;
  want.userdata = nullptr;
  // No format changes allowed: SDL converts to whatever the hardware plays.
  const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (dev) {
    wexo_debug("SDL_OpenAudio ok\n");
    wexo_state.audio_rate = have.freq ? have.freq : rate;
    wexo_state.audio_channels = have.channels ? have.channels : channels;
    wexo_debugf(" freq:%d\n channels:%d\n", int32_t(wexo_state.audio_rate), int32_t(wexo_state.audio_channels));
    wexo_audio_device = dev;
    SDL_PauseAudioDevice(dev, 0);
    wexo_sound_inited = 1;
  } else {
    wexo_debug("SDL_OpenAudio failed\n");
    wexo_debugf(" %s\n", SDL_GetError());
    wexo_state.audio_rate = 0;
    wexo_state.audio_channels = 0;
  }
  log_drivers();
  return 0;
}

int wexo_sound_exit_plat() {
  if (wexo_audio_device) SDL_PauseAudioDevice(wexo_audio_device, 1);
  return 0;
}

int wexo_sound_exit() { return wexo_sound_exit_plat(); }
