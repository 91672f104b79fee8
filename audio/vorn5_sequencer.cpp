// The channel sequencer: a channel's out filled from its stream of 183-sample
// ticks. A new tick is rendered whenever the last one is used up: the
// per-voice effects of the audio registers (half speed, reverb, distortion,
// dampening) around the note stage and the oscillator, the 64-sample
// crossfade from the previous tick's state, the loop and end rules of an
// sfx and the song's step from pattern to pattern. The history of where the
// channel was during the pass is kept for the "stat" queries.
//
// The channel's `osc` holds the state of the tick last rendered; `tick_buf`
// its samples and `ring` the last eight of them, after the filters.
//
// The idle path (vorn5_mixer.h): every tick written sets `zero_ticks` from
// what it holds, and every write into `out` lowers `zero_out` to where it
// began, whether or not the idle path is on, so both only understate.
#include <algorithm>
#include <cstring>

#include "vorn5_cart.h"
#include "vorn5_machine.h"
#include "vorn5_synth.h"
#include "wexo_csound.h"
#include "wexo_core.h"

namespace {

enum : int32_t { RAMP = 64 };

bool reg_bit(int reg, int bit) { return (pstate.cart_state.audio_registers[reg] >> bit) & 1; }

void add_history(mix_channel *c) {
  if (c->hist_count < 0 || c->hist_count >= VORN5_HISTORY) return;
  mixer_state_record &r = c->hist[c->hist_count++];
  r.tick = c->tick;
  r.sfx = c->sfx;
  r.note = c->sfx ? c->tick / vorn5_shape_of(*c->sfx).step : 0;
  r.pattern = c->pattern;
  r.patterns_advanced = wexo_state.patterns_advanced;
}

// The engine time at which this pass's first sample is heard: the previous
// estimate plus one pass, pulled a quarter of the way toward the present,
// never more than 200 ms behind it (64-bit: the sums outgrow 32 bits after
// days of uptime).
void estimate_play_out(mix_channel *c, int n, int64_t now) {
  c->prev_est = c->cur_est;
  const int64_t ch = wexo_state.wanted_audio_channels;
  const int64_t rate = wexo_state.wanted_audio_rate;
  const int64_t d = rate > 0 ? int64_t(2 * n) / (ch > 0 ? 2 * ch : 1) * 1000 / rate : 0;
  const int64_t pulled = (2 * now + 6 * (int64_t(c->prev_est) + d)) / 8;
  c->cur_est = int32_t(std::max(now - 200, pulled));
}

// The song's step at the end of a pattern.
void song_step(mix_channel *c) {
  vorn5_cart *bank = c->bank;
  advanced_pattern = 1;
  const int32_t flags = bank->pattern_flags[c->pattern];
  if (flags & 4) {
    c->pattern = -1;
    wexo_state.current_pattern = -1;
    vorn5_stop_channel(c);
    return;
  }
  int32_t next;
  if (flags & 2) {
    next = 0;
    for (int32_t p = c->pattern; p >= 1; p--)
      if (p == c->pattern ? (flags & 1) : (bank->pattern_flags[p] & 1)) {
        next = p;
        break;
      }
  } else {
    next = c->pattern + 1;
  }
  c->pattern = next;
  wexo_state.current_pattern = next;
  if (next >= VORN5_PATTERN_COUNT) {
    vorn5_stop_channel(c);
    return;
  }
  const int32_t idx = bank->music[next].sfx[c->voice & 3];
  if (get_pattern_ticks_length(bank, next) == 0) {
    vorn5_stop_channel(c);
    return;
  }
  c->sfx = idx >= 0 && idx < VORN5_SFX_COUNT ? &bank->sfx[idx] : nullptr;
  c->tick = 0;
  c->ticks_left = get_pattern_ticks_length(bank, next);
}

// Whether the sfx has ended after the tick that played note index i - 1.
bool sfx_ends(const mix_channel *c, const vorn5_sfx_shape &shape, int32_t i) {
  if (c->ticks_left == 0) return true;
  if (shape.loops()) return false;
  if (i >= shape.length()) return true;
  bool audible = i <= 30 && vorn5_note_of(*c->sfx, i).effect == 1;
  for (int32_t j = std::max(i, 0); j < 32 && !audible; j++) audible = vorn5_note_of(*c->sfx, j).volume > 0;
  if (audible) return false;
  return c->reverb_level == 0 || c->tick >= 32 * shape.step + 128;
}

bool all_zero(const int16_t *t) {
  int32_t any = 0;
  for (int i = 0; i < VORN5_TICK; i++) any |= t[i];
  return any == 0;
}

// mix_sfx_tick, told whether the buffer holds zeros already.
void sfx_tick(mix_channel *c, int16_t *buffer, bool zeroed) {
  if (!zeroed) std::memset(buffer, 0, sizeof(int16_t) * VORN5_TICK);
  const sfx_record *sfx = c->sfx;
  const vorn5_sfx_shape shape = sfx ? vorn5_shape_of(*sfx) : vorn5_sfx_shape{};
  const int32_t s = shape.step;
  if (sfx) {
    const osc_state before = c->osc;
    if (c->tick % s == 0) {
      c->prev_pitch = c->osc.note_pitch;
      c->prev_wave = c->osc.note_wave;
      c->prev_vol = c->osc.note_vol;
    }
    calculate_osc_state(c, &c->osc);
    mix_osc_tick_new(&c->osc, buffer, VORN5_TICK, c);
    // The same phases from the previous state, faded out under the new tick.
    osc_state old = before;
    int16_t ramp[RAMP];
    mix_osc_tick_new(&old, ramp, RAMP, c);
    for (int i = 0; i < RAMP; i++) buffer[i] = int16_t((buffer[i] * i + ramp[i] * (RAMP - i)) / RAMP);
  } else {
    if (c->osc.inc_a && c->osc.vol) {
      mix_osc_tick_new(&c->osc, buffer, RAMP, c);
      for (int i = 0; i < RAMP; i++) buffer[i] = int16_t(buffer[i] * (RAMP - i) / RAMP);
    }
    c->osc.vol = 0;
    c->inst_tick = 0;
  }
  const int32_t old_tick = c->tick;
  c->tick++;
  c->ticks_left--;
  c->inst_tick++;
  if (sfx && c->looping && shape.loops() && c->tick >= shape.loop_end * s) c->tick = shape.loop_start * s;
  if (sfx && !c->music && sfx_ends(c, shape, (old_tick + 1) / s)) c->sfx = nullptr;
  if (c->bank && c->ticks_left == 0 && c->music && c->pattern >= 0 && c->pattern < VORN5_PATTERN_COUNT) song_step(c);
}

void render_tick(mix_channel *c) {
  const int v = c->voice & 3;
  const vorn5_sfx_shape shape = c->sfx ? vorn5_shape_of(*c->sfx) : vorn5_sfx_shape{};
  const int32_t inst_bits = c->osc.inst_filter;

  int32_t reverb = std::max(shape.reverb(), vorn5_digit(inst_bits, 3));
  if (reg_bit(1, v + 4)) reverb = std::max(reverb, 1);
  if (reg_bit(1, v)) reverb = 2;
  c->reverb_level = reverb;

  static constexpr int32_t weights[3] = {0, 8, 12};
  int32_t weight = weights[std::max(shape.dampen(), vorn5_digit(inst_bits, 9))];
  if (reg_bit(3, v + 4) && weight < 8) weight = 8;
  if (reg_bit(3, v)) weight = reg_bit(3, v + 4) ? 15 : 12;
  c->dampen_weight = weight;

  // Nothing to play and nothing fading out, over a zero tick: zeros.
  const bool idle = vorn5_mix_idle_path && c->zero_ticks > 0 && !c->sfx && !(c->osc.inc_a && c->osc.vol);
  int16_t *t = c->tick_buf;
  const int32_t y0 = idle ? 0 : t[VORN5_TICK - 1];
  sfx_tick(c, t, idle);

  if (!idle) {
    if (reg_bit(2, v)) {
      for (int i = 0; i < VORN5_TICK; i++) t[i] = vorn5_distort(t[i]);
    } else if (reg_bit(2, v + 4)) {
      for (int i = 0; i < VORN5_TICK; i++) t[i] = vorn5_mask_f007(t[i]);
    }
    if (c->dampen_weight > 0) vorn5_dampen(t, y0, c->dampen_weight);
  }
  c->read_pos = 0;
  // The slot written now held the tick eight ticks back.
  const bool zero = idle || all_zero(t);
  const bool slot_zero = zero && c->zero_ticks >= VORN5_RING;
  if (!slot_zero || !vorn5_mix_idle_path) std::memcpy(c->ring[c->ring_idx & (VORN5_RING - 1)], t, sizeof c->tick_buf);
  c->ring_idx = (c->ring_idx + 1) & (VORN5_RING - 1);
  c->zero_ticks = zero ? std::min(c->zero_ticks + 1, int32_t(VORN5_RING)) : 0;
}

void mix_sfx_channel(mix_channel *c, int n, int64_t now) {
  if (n <= 0) {
    add_history(c);
    return;
  }
  estimate_play_out(c, n, now);
  // Records past hist_count are never read: only the used ones are cleared.
  std::memset(c->hist, 0, sizeof(mixer_state_record) * size_t(std::clamp(c->hist_count, 0, int32_t(VORN5_HISTORY))));
  c->hist_count = 0;
  int done = 0;
  for (;;) {
    if (c->read_pos >= 0 && c->read_pos < VORN5_TICK) {
      const int k = std::min(VORN5_TICK - c->read_pos, n - done);
      // Zeros need no copy: out was cleared up to n.
      const bool zeros = c->zero_ticks > 0;
      if (!zeros || !vorn5_mix_idle_path) std::memcpy(c->out + done, c->tick_buf + c->read_pos, sizeof(int16_t) * size_t(k));
      if (!zeros) c->zero_out = std::min(c->zero_out, int32_t(done));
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

void vorn5_dampen(int16_t *tick, int32_t y, int32_t w) {
  for (int i = 0; i < VORN5_TICK; i++) tick[i] = int16_t(y = (tick[i] * (16 - w) + y * w) / 16);
}

void vorn5_stop_channel(mix_channel *c) {
  c->music = 0;
  if (c->raw_sound) c->raw_sound->channel = -1;
  c->raw_sound = nullptr;
  c->looping = 0;
  c->bank = nullptr;
  c->sfx = nullptr;
}

int32_t get_pattern_ticks_length(const vorn5_cart *bank, int32_t pattern) {
  if (!bank || pattern < 0 || pattern >= VORN5_PATTERN_COUNT) return 0;
  int32_t longest = 0;
  for (int v = 0; v < 4; v++) {
    const int32_t idx = bank->music[pattern].sfx[v];
    if (idx < 0 || idx >= VORN5_SFX_COUNT) continue;
    const vorn5_sfx_shape shape = vorn5_shape_of(bank->sfx[idx]);
    if (!shape.loops()) return shape.step * shape.length();
    longest = std::max(longest, shape.step * 32);
  }
  return longest;
}

void mix_sfx_tick(mix_channel *c, int16_t *buffer) { sfx_tick(c, buffer, false); }

// Only the samples this pass writes are cleared: nothing reads out past n.
void update_mix_channel(mix_channel *c, int n) {
  n = std::clamp(n, 0, int(VORN5_MIX_MAX));
  const int32_t m = std::max(n, n / 2 + 1);
  const int32_t from = vorn5_mix_idle_path ? std::min(c->zero_out, m) : 0;
  std::memset(c->out + from, 0, sizeof(int16_t) * size_t(m - from));
  c->zero_out = std::max(c->zero_out, m);
  const int64_t now = wexo_get_time();
  if (reg_bit(0, c->voice & 3)) {
    mix_sfx_channel(c, n / 2 + 1, now);
    // Zeros spread out are zeros (and the zeros below zero_out stay).
    if (c->zero_out < m || !vorn5_mix_idle_path)
      for (int i = n - 1; i >= 0; i--) c->out[i] = c->out[i / 2];
  } else {
    mix_sfx_channel(c, n, now);
  }
  if (c->raw_sound) c->zero_out = 0;
  mix_raw_sound(c, n);
}
