// The channel sequencer: a channel's out filled from its stream of 183-sample
// ticks, a new tick rendered whenever the last one is used up, and the
// history of where the channel was during the pass.
#include <algorithm>
#include <cstring>

#include "vorn5_cart.h"
#include "vorn5_machine.h"
#include "vorn5_mixer.h"
#include "wexo_core.h"

namespace {

void add_history(mix_channel *c) {
  if (c->hist_count >= VORN5_HISTORY) return;
  mixer_state_record &r = c->hist[c->hist_count++];
  r.tick = c->tick;
  r.sfx = c->sfx;
  r.note = c->sfx ? c->tick / std::max<int32_t>(1, c->sfx->speed) : 0;
  r.pattern = c->pattern;
  r.patterns_advanced = wexo_state.patterns_advanced;
}

// The engine time at which this pass's first sample is heard: the previous
// estimate plus one pass, pulled a quarter of the way toward the present,
// never more than 200 ms behind it.
void estimate_play_out(mix_channel *c, int n) {
  c->prev_est = c->cur_est;
  const int32_t ch = wexo_state.wanted_audio_channels;
  const int32_t rate = wexo_state.wanted_audio_rate;
  const int64_t d = rate > 0 ? int64_t(2 * n) / (ch > 0 ? 2 * ch : 1) * 1000 / rate : 0;
  const int64_t t = wexo_get_time();
  const int64_t pulled = (2 * t + 6 * (int64_t(c->prev_est) + d)) / 8;
  c->cur_est = int32_t(std::max(t - 200, pulled));
}

// One tick of an idle channel until the note stages exist: silence, and the
// counters step as for any tick.
void mix_sfx_tick(mix_channel *c, int16_t *buffer) {
  std::memset(buffer, 0, sizeof(int16_t) * VORN5_TICK);
  c->tick++;
  c->ticks_left--;
  c->inst_tick++;
}

void render_tick(mix_channel *c) {
  mix_sfx_tick(c, c->tick_buf);
  c->read_pos = 0;
  std::memcpy(c->ring[c->ring_idx], c->tick_buf, sizeof c->tick_buf);
  c->ring_idx = (c->ring_idx + 1) % VORN5_RING;
}

void mix_sfx_channel(mix_channel *c, int n) {
  if (n <= 0) {
    add_history(c);
    return;
  }
  estimate_play_out(c, n);
  // Records past hist_count are never read: only the used ones are cleared.
  std::memset(c->hist, 0, sizeof(mixer_state_record) * size_t(std::clamp(c->hist_count, 0, int32_t(VORN5_HISTORY))));
  c->hist_count = 0;
  int done = 0;
  for (;;) {
    if (c->read_pos >= 0 && c->read_pos < VORN5_TICK) {
      const int k = std::min(VORN5_TICK - c->read_pos, n - done);
      std::memcpy(c->out + done, c->tick_buf + c->read_pos, sizeof(int16_t) * size_t(k));
      c->read_pos = int16_t(c->read_pos + k);
      done += k;
    }
    add_history(c);
    if (done >= n) break;
    render_tick(c);
  }
  add_history(c);
}

}  // namespace

// Only the samples this pass writes are cleared: nothing reads out past n.
void update_mix_channel(mix_channel *c, int n) {
  n = std::clamp(n, 0, int(VORN5_MIX_MAX));
  std::memset(c->out, 0, sizeof(int16_t) * size_t(std::max(n, n / 2 + 1)));
  if (pstate.cart_state.audio_registers[0] & (1 << (c->voice & 3))) {
    mix_sfx_channel(c, n / 2 + 1);
    for (int i = n - 1; i >= 0; i--) c->out[i] = c->out[i / 2];
  } else {
    mix_sfx_channel(c, n);
  }
}
