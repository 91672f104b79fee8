// The least the engine needs of the synthesizer before it exists: no music
// plays, so there is nothing to stop or fade. The synthesizer's own files
// take the place of this one.
#include "wexo_sound.h"

#include "wexo_stub.h"

void cmusic_stop(int, int fade_ms) { wexo_stub_line("audio: cmusic_stop fade=%d", fade_ms); }

void wexo_update_music_fading() {
  wexo_lock_audio();
  wexo_unlock_audio();
}

int wexo_sound_exit() {
  wexo_close_audio_device();
  return 0;
}
