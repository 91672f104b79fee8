// Sound banks made in code for the synthesizer's tests: notes set field by
// field, sfx and songs started, and ticks run through the offline render's
// 366-byte passes.
#pragma once
#include "mixer_fixture.h"
#include "vorn5_audio.h"
#include "vorn5_cart.h"
#include "vorn5_synth.h"

struct synth_bank {
  vorn5_cart *cart = wexo_create_vorn5_cart();
  ~synth_bank() { wexo_destroy_vorn5_cart(cart); }
  sfx_record &sfx(int i) { return cart->sfx[i]; }
  // Every note of sfx i the same.
  sfx_record &fill(int i, int speed, int pitch, int wave, int vol, int effect = 0, int custom = 0) {
    sfx_record &s = cart->sfx[i];
    s.speed = speed;
    for (sfx_note &n : s.notes) n.pitch = pitch, n.waveform = wave, n.volume = vol, n.effect = effect, n.custom = custom;
    return s;
  }
};

// An sfx started on a channel (offset and length in notes; length 0: no
// limit), and a song at pattern p at full level, through the sound control.
inline void start_sfx(int channel, vorn5_cart *bank, sfx_record *sfx, int offset = 0, int length = 0) {
  wexo_play_sfx_ex(sfx, offset, length, bank, channel);
}

inline void start_song(vorn5_cart *bank, int p) { wexo_play_vorn5_song(bank, p, 0); }

// n ticks of output through 366-byte passes.
inline std::vector<int16_t> run_ticks(int n) {
  std::vector<int16_t> all;
  for (int i = 0; i < n; i++) {
    const std::vector<int16_t> t = mix_bytes(366);
    all.insert(all.end(), t.begin(), t.end());
  }
  return all;
}

// Ticks until channel c has no sfx (at most limit; limit + 1 when it never ends).
inline int ticks_until_silent(int channel, int limit) {
  for (int t = 1; t <= limit; t++) {
    mix_bytes(366);
    if (!ms0[channel].sfx) return t;
  }
  return limit + 1;
}
