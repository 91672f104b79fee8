// Sound banks made in code for the synthesizer's tests: notes set field by
// field, an sfx started on a channel as the sound control starts one, and
// ticks run through the offline render's 366-byte passes.
#pragma once
#include "mixer_fixture.h"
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

// The fields a start on an explicit channel sets (offset and length in notes;
// length 0: no limit).
inline void start_sfx(int channel, vorn5_cart *bank, sfx_record *sfx, int offset = 0, int length = 0) {
  mix_channel &c = ms0[channel];
  const int32_t s = std::max<int32_t>(1, sfx->speed);
  c.sfx = sfx;
  c.voice = channel % 4;
  c.tick = offset * s;
  c.ticks_left = length ? length * s : -s;
  c.bank = bank;
  c.music = 0;
  c.looping = 1;
}

// A song started at pattern p as the sound control starts one: channels
// 4-7 with the pattern's sfx (none for a voice that is off), the song flag
// and the pattern's length.
inline void start_song(vorn5_cart *bank, int p) {
  const int32_t len = get_pattern_ticks_length(bank, p);
  if (len == 0) return;
  wexo_state.patterns_advanced = 0;
  wexo_state.current_pattern = p;
  for (int v = 0; v < 4; v++) {
    const int32_t idx = bank->music[p].sfx[v];
    sfx_record *sfx = &bank->sfx[std::clamp(idx, 0, 63)];
    start_sfx(4 + v, bank, sfx, 0, 32);
    mix_channel &c = ms0[4 + v];
    if (idx >= 64) c.sfx = nullptr;
    c.music = 1;
    c.pattern = p;
    c.voice = v;
    c.ticks_left = len;
    c.hist_count = 0;
  }
  fade_vol = 0x10000;
}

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
