// The oscillator: samples from an osc_state, one of eight waveforms drawn
// from two phase accumulators (phase A 16 bits, phase B 17 bits), changed by
// the buzz, detune and noiz filters, then mixed with an echo of the channel's
// own earlier ticks. Integer arithmetic only, divisions truncate; every
// product is bounded by the ranges the note stage keeps (vol at most 2240).
// Also the oscillator's earlier single-phase form, which nothing calls.
#include <cstring>

#include "vorn5_synth.h"
#include "wexo_random.h"

namespace {

inline int32_t tri(int32_t x) { return x < 0x8000 ? 3 * x - 0xc000 : 0x24000 - 3 * x; }

inline int32_t tilt(int32_t x, int32_t k) {
  return x < k ? x * 24572 / k : (0xffff - x) * 24572 / (0x10000 - k);
}

// x, 0x8000 - x, (x - 0x8000) x 2 / 3 and (0x10000 - x) x 2 / 3 by quarter:
// the same fold of the low 15 bits in both halves, the second scaled.
inline int32_t org(int32_t x) {
  const int32_t t = x & 0x7fff;
  const int32_t fold = t < 0x4000 ? t : 0x8000 - t;
  return x < 0x8000 ? fold : fold * 2 / 3;
}

inline int16_t low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

// The tone waveforms: V from the phases, then V x w / 3072.
// The phases are computed from the start of the run (i x increment stays
// below 2^23), so the samples are independent and the loop vectorizes.
template <typename Shape>
void render_tone(osc_state *o, int16_t *buffer, int count, int32_t w, int d, Shape shape) {
  const int32_t a0 = o->phase_a & 0xffff, b0 = o->phase_b & 0x1ffff;
  const int32_t ia = o->inc_a, ib = o->inc_b;
  for (int i = 0; i < count; i++) {
    const int32_t a = (a0 + i * ia) & 0xffff, b = (b0 + i * ib) & 0x1ffff;
    const int32_t bv = b << d, bs = bv & 0xffff, b16 = b & 0xffff;
    buffer[i] = low16(shape(a, bv, bs, b16) * w / 3072);
  }
  o->phase_a = (a0 + count * ia) & 0xffff;
  o->phase_b = (b0 + count * ib) & 0x1ffff;
}

void render_noiz(osc_state *o, int16_t *buffer, int count, int32_t w) {
  const int32_t period = vorn5_hold_period(o->pitch);
  for (int i = 0; i < count; i++) {
    const int32_t hc = o->hold_count;
    int32_t v;
    if (hc == 0) {
      o->hold_prev = o->hold_next;
      o->hold_next = int32_t(wexo_random(12286)) - 6143;
      v = o->hold_prev * w / 2048;
    } else if (o->noiz == 2) {
      v = (((period - hc) * w / period) * o->hold_prev + (hc * w / period) * o->hold_next) / 2048;
    } else {
      v = o->hold_prev * w / 2048;
    }
    buffer[i] = low16(v);
    o->hold_count = ((hc + 1) % period + period) % period;
  }
}

// The spiked random walk; spikes at the given level (0: none).
void render_walk(osc_state *o, int16_t *buffer, int count, int32_t w, int32_t spikes) {
  const int32_t ia = o->inc_a;
  const int32_t range = vorn5_walk_range(ia);
  const int32_t gain = vorn5_walk_gain(o->pitch_int);
  const uint32_t spike_below = uint32_t((ia + 500) / 3);
  int32_t a = o->phase_a & 0xffff;
  for (int i = 0; i < count; i++) {
    if (o->walk_toggle == 0) o->walk += int32_t(wexo_random(uint32_t(range))) - range / 2;
    o->walk_toggle ^= 1;
    if (spikes > 0) {
      const uint32_t mix = (uint32_t(a) + 101u) * (uint32_t(a) + 317u);
      if ((mix & 0x1fff) < spike_below) o->walk += (int32_t(wexo_random(12286)) - 6143) * spikes / 1792;
    }
    buffer[i] = low16(vorn5_asr(o->walk, 6) * w * gain / 2048);
    if (o->walk > 6143) o->walk = 6143;
    if (o->walk < -6143) o->walk = -6143;
    a = (a + ia) & 0xffff;
  }
  o->phase_a = a;
}

// A ramp folded at its middle: 0 up to 0x7fff and back.
inline int32_t fold(int32_t x) { return x < 0x8000 ? x : 0xffff - x; }

}  // namespace

int32_t inst5(int32_t x) { return org(x) - 8192; }

void mix_osc_tick_old(osc_state *o, int16_t *buffer, int count) {
  if (count <= 0) return;
  if (o->vol == 0) {
    o->phase_a = 0;
    std::memset(buffer, 0, sizeof(int16_t) * size_t(count));
    return;
  }
  const int64_t w = int64_t(o->vol) * 3 / 2;
  const int32_t wave = o->wave & 7;
  if (wave == 6) {
    render_walk(o, buffer, count, int32_t(w), o->spike);
    return;
  }
  int32_t a = o->phase_a & 0xffff, b = o->phase_b & 0xffff;
  const int32_t ia = o->inc_a, ib = int32_t(int64_t(ia) * 127 / 128);
  for (int i = 0; i < count; i++) {
    int32_t v = 0;
    switch (wave) {
      case 0: v = tri(a) / 4; break;
      case 1: v = tilt(a, 0xe000) - 12286; break;
      case 2: v = (a - 0x8000) / 4; break;
      case 3: v = a < 0x8000 ? -6143 : 6143; break;
      case 4: v = a < 0xb000 ? -6143 : 6143; break;
      case 5: v = org(a) - 8192; break;
      case 7: v = (fold(a) + fold(b)) / 2 - 0x4000; break;
    }
    buffer[i] = low16(int32_t(w * v / 2048));
    a = int32_t((uint32_t(a) + uint32_t(ia)) & 0xffff);
    b = int32_t((uint32_t(b) + uint32_t(ib)) & 0xffff);
  }
  o->phase_a = a;
  if (wave == 7) o->phase_b = b;
}

int32_t vorn5_hold_period(int32_t pitch) {
  const int32_t p = vorn5_asr(pitch, 16);
  const int32_t period = p <= 63 ? 64 - p : 1;
  return period > 63 ? 4 * period - 192 : period;
}

int32_t vorn5_walk_range(int32_t inc_a) {
  const int32_t range = inc_a < 79 ? 60 * inc_a - 2988 : 8 * inc_a + 1120;
  return range < 0 ? 0 : range;
}

int32_t vorn5_walk_gain(int32_t pitch_int) {
  const int32_t gain = 2048 / (pitch_int < 48 ? 64 : pitch_int + 16);
  return (gain < 16 ? 16 : gain) + 48;
}

void mix_osc_tick_new(osc_state *o, int16_t *buffer, int count, const mix_channel *c) {
  if (o->vol == 0 && c->reverb_level == 0) {
    o->phase_a = 0;
    std::memset(buffer, 0, sizeof(int16_t) * size_t(count));
    return;
  }
  const int32_t w = o->vol * 3 / 2;
  if (o->inc_a == o->inc_b) o->phase_b = o->phase_a;
  const int d = o->detune == 2 ? 1 : 0;
  const bool buzz = o->buzz != 0;
  switch (o->wave & 7) {
    case 0:
    case 7:
      if (!buzz)
        render_tone(o, buffer, count, w, d, [](int32_t a, int32_t, int32_t, int32_t b16) { return tri(a) / 4 + tri(b16) / 8; });
      else
        render_tone(o, buffer, count, w, d, [](int32_t a, int32_t, int32_t, int32_t b16) {
          const int32_t x = 3 * (tri(a) / 4) + tilt(a, 0xe000) - 12286;
          const int32_t y = 3 * (tri(b16) / 4) + tilt(b16, 0xe000) - 12286;
          return x / 4 + y / 8;
        });
      break;
    case 1:
      if (!buzz)
        render_tone(o, buffer, count, w, d, [](int32_t a, int32_t, int32_t bs, int32_t) {
          return tilt(a, 0xe000) - 12286 + (tilt(bs, 0xe000) - 12286) / 2;
        });
      else
        render_tone(o, buffer, count, w, d, [](int32_t a, int32_t, int32_t bs, int32_t) {
          return tilt(a, 0xf000) - 12286 + (tilt(bs, 0xf000) - 12286) / 2;
        });
      break;
    case 2:
      if (!buzz)
        render_tone(o, buffer, count, w, d, [](int32_t a, int32_t, int32_t bs, int32_t) {
          return (a - 0x8000) / 4 + ((bs - 0x8000) / 4) / 2;
        });
      else
        render_tone(o, buffer, count, w, d, [](int32_t a, int32_t bv, int32_t bs, int32_t) {
          return ((a / 2 - 0x8000) / 4 + (a - 0x8000) / 4) / 2 + (((bv / 2 - 0x8000) / 4 + (bs - 0x8000) / 4) / 2) / 2;
        });
      break;
    case 3:
    case 4: {
      const int32_t t = ((o->wave & 7) == 3 ? 0x8000 : 0xb000) + (buzz ? 0x1800 : 0);
      render_tone(o, buffer, count, w, d, [t](int32_t a, int32_t, int32_t bs, int32_t) {
        return (a < t ? -6143 : 6143) + (bs < t ? -3071 : 3071);
      });
      break;
    }
    case 5:
      if (!buzz)
        render_tone(o, buffer, count, w, d, [](int32_t a, int32_t, int32_t bs, int32_t) {
          return org(a) - 8192 + (org(bs) - 8192) / 2;
        });
      else
        render_tone(o, buffer, count, w, d, [](int32_t a, int32_t bv, int32_t, int32_t) {
          return org(a) + ((bv & 0x8000) ? 1535 : -1535) - 8192;
        });
      break;
    case 6:
      if (o->noiz == 1 || o->noiz == 2)
        render_noiz(o, buffer, count, w);
      else
        render_walk(o, buffer, count, w, o->buzz ? 0 : o->spike);
      break;
  }
  // The echo of the tick two or four ticks back, after its filters.
  if (o->reverb == 1 || o->reverb == 2) {
    const int16_t *echo = c->ring[(c->ring_idx - (o->reverb == 1 ? 2 : 4) + VORN5_RING) & (VORN5_RING - 1)];
    for (int i = 0; i < count; i++) buffer[i] = low16((buffer[i] * 4 + echo[i] * 2) / 4);
  }
}
