// A clean mixer for tests: the engine and machine state the mix pass reads
// reset, the channels zeroed by wexo_sound_init at 22050 Hz mono with no
// device (headless), no post-mix hook, no capture.
#pragma once
#include <algorithm>
#include <cstring>
#include <vector>

#include "vorn5_machine.h"
#include "vorn5_mixer.h"
#include "wexo_config.h"
#include "wexo_core.h"

inline void mixer_reset(int rate = 22050, int channels = 1) {
  cconfig.headless = 1;
  cconfig.sound_volume = 256;
  cconfig.music_volume = 256;
  cconfig.console_audio_mode = 1;
  wexo_state.audio_silence = 0;
  wexo_state.paused = 0;
  wexo_state.audio_capture = 0;
  wexo_state.patterns_advanced = 0;
  for (wexo_shared_i32 &r : pstate.cart_state.audio_registers) r = 0;
  pstate.cart_state.music_channel_mask = 0;
  wexo_set_post_mix_func(nullptr);
  wexo_sound_init(rate, channels);
  fade_vol = 0;
}

// One pass of len bytes through the mix pass (as the offline render calls it).
inline std::vector<int16_t> mix_bytes(int len) {
  std::vector<int16_t> out(size_t(len + 1) / 2 + 1, int16_t(0x5555));
  wexo_mixer_callback_0(nullptr, reinterpret_cast<uint8_t *>(out.data()), len);
  out.resize(size_t(len) / 2);
  return out;
}

// Puts samples at the start of a channel's current tick: the next pass
// copies them out before it renders anything.
inline void inject(int channel, const std::vector<int16_t> &samples) {
  mix_channel &c = ms0[channel];
  std::memset(c.tick_buf, 0, sizeof c.tick_buf);
  std::memcpy(c.tick_buf, samples.data(), sizeof(int16_t) * std::min<size_t>(samples.size(), VORN5_TICK));
  c.read_pos = 0;
  c.zero_ticks = 0;
}
