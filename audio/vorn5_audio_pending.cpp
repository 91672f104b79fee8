// The synthesizer is not built yet: its operations report their calls
// (wexo_stub_line, "audio: NAME FIELD=VALUE ...") and do nothing, as no voice
// plays. A sound effect is named by its index among the 64 records of the
// cart it belongs to (the bank given, else the machine cart), -1 for none.
#include "vorn5_audio.h"

#include <cstdint>

#include "vorn5_machine.h"
#include "wexo_stub.h"

namespace {

int sfx_index(const vorn5_cart *bank, const sfx_record *sfx) {
  if (!bank || !sfx) return -1;
  const uintptr_t first = reinterpret_cast<uintptr_t>(&bank->sfx[0]);
  const uintptr_t at = reinterpret_cast<uintptr_t>(sfx);
  if (at < first || at >= first + sizeof bank->sfx) return -1;
  return int((at - first) / sizeof(sfx_record));
}

}  // namespace

void wexo_stop_all_sounds() { wexo_stub_line("audio: stop_all_sounds"); }

void wexo_play_sfx_ex(sfx_record *sfx, int start, int count, vorn5_cart *bank, int channel) {
  wexo_stub_line("audio: play_sfx_ex sfx=%d start=%d count=%d ch=%d", sfx_index(bank, sfx), start, count, channel);
}

void wexo_stop_sfx(sfx_record *sfx) {
  wexo_stub_line("audio: stop_sfx sfx=%d", sfx_index(pstate.cart_state.machine_cart, sfx));
}

// No song plays yet, so a cart's destruction has nothing to stop.
void wexo_stop_vorn5_song(vorn5_cart *) {}

void wexo_play_vorn5_song(vorn5_cart *, int pattern, int fade_ms) {
  wexo_stub_line("audio: play_vorn5_song pattern=%d fade=%d", pattern, fade_ms);
}

void wexo_release_looping_vorn5_channel(int channel) {
  wexo_stub_line("audio: release_looping_vorn5_channel ch=%d", channel);
}

// No voice plays: every channel is idle and no song runs. Queries report
// nothing (stat asks them many times a frame).
sfx_record *wexo_get_vorn5_channel_sfx(int) { return nullptr; }
int wexo_get_sfx_playing_note(const sfx_record *) { return -1; }
int wexo_music_is_playing() { return 0; }
int wexo_get_vorn5_song_ticks() { return 0; }
