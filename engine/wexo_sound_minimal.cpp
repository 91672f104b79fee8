// What the engine calls of the synthesizer, for programs that link the engine
// without it (engine tests, tools): no music plays, so there is nothing to
// stop, fade or keep up. The synthesizer's own definitions of these names take
// their place at link time.
#include "wexo_sound.h"

#include "wexo_stub.h"

__attribute__((weak)) void cmusic_stop(int, int fade_ms) { wexo_stub_line("audio: cmusic_stop fade=%d", fade_ms); }

__attribute__((weak)) void wexo_update_music_fading() {
  wexo_lock_audio();
  wexo_unlock_audio();
}

__attribute__((weak)) void wexo_audio_upkeep() {}
