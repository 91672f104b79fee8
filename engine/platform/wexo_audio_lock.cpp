// The recursive audio lock over the SDL audio device.
#include <SDL.h>

#include "wexo_sound.h"

uint32_t wexo_audio_device = 0;

namespace {
int lock_depth = 0;
SDL_AudioDeviceID locked_device = 0;  // the device locked by the first level, if any
}  // namespace

int wexo_lock_audio() {
  if (++lock_depth == 1 && wexo_audio_device) {
    locked_device = wexo_audio_device;
    SDL_LockAudioDevice(locked_device);
  }
  return lock_depth;
}

void wexo_unlock_audio() {
  if (lock_depth <= 0) return;
  if (--lock_depth == 0 && locked_device) {
    SDL_UnlockAudioDevice(locked_device);
    locked_device = 0;
  }
}

int wexo_audio_lock_depth() { return lock_depth; }

// Closes the open device, first releasing it when the lock holds it.
void wexo_close_audio_device() {
  if (!wexo_audio_device) return;
  if (locked_device == wexo_audio_device) {
    SDL_UnlockAudioDevice(locked_device);
    locked_device = 0;
  }
  SDL_CloseAudioDevice(wexo_audio_device);
  wexo_audio_device = 0;
  wexo_sound_inited = 0;
}
