// The note stage: once per tick, what a channel's oscillator plays: the note
// under the tick counter, its effect at this point of the note, a custom
// instrument (sfx 0-7 of the same bank played inside the note), the pitch as
// a phase increment, vibrato and drop, the song's fade and the filters.
//
// Every field read from a sound bank is masked to the width it has in
// memory (pitch 6 bits, waveform, volume and effect 3 bits, speed and loops
// 8 bits, filter bits 7 bits), so a bank written by any means keeps the
// products below within 32 bits.
#include "vorn5_synth.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "vorn5_cart.h"
#include "vorn5_machine.h"
#include "wexo_config.h"

namespace {

// The key frequencies of the octave from pitch 36, and the next C.
constexpr int32_t note_dx[13] = {523, 554, 587, 622, 659, 698, 740, 784, 831, 880, 932, 984, 1046};

bool reg_bit(int reg, int bit) { return (pstate.cart_state.audio_registers[reg] >> bit) & 1; }

// The arpeggio's ticks per step: 2 or 4 for the fast one, 4 or 8 for the
// slow one, the larger for a speed above 8.
int32_t arpeggio_ticks(int32_t effect, bool fast) { return (effect == 6 ? 2 : 4) * (fast ? 2 : 1); }

}  // namespace

// The table gives the frequency in the octave from pitch 36, mixed with the next semitone by the
// fraction, as a 16-bit phase step at 22050 Hz. Halving or doubling then reaches the octave: pitch
// 36 gives 65536 * 523 / 22050 = 1554, pitch 24 gives 777, pitch 48 gives 3108.
int32_t vorn5_phase_increment(int32_t pitch) {
  const int32_t p = vorn5_asr(pitch, 16);
  const int64_t f = pitch & 0xffff;
  const int32_t k = ((p % 12) + 12) % 12;
  int32_t base = int32_t(((0x10000 - f) * note_dx[k] + f * note_dx[k + 1]) / 22050);
  const int32_t octave = (p + 48) / 12 - 5;
  if (p < 36) {
    for (int32_t i = 0; i < 2 - octave && base > 0; i++) base /= 2;
  } else {
    for (int32_t i = 0; i < octave - 2 && base < 0x8000; i++) base *= 2;
  }
  return std::clamp(base, 8, 0x8000);
}

// Plays the instrument's own note inside the outer one. It expects o to hold the outer note's
// pitch and volume already, since it adds to one and scales the other; without a bank the outer
// note stays as it is.
void apply_meta_instrument(mix_channel *c, const vorn5_note &n, osc_state *o) {
  if (!c->bank) return;
  const sfx_record &inst = c->bank->sfx[std::clamp(n.waveform, 0, 7)];
  const vorn5_sfx_shape shape = vorn5_shape_of(inst);
  const int32_t si = shape.step;
  if (shape.loops() && c->inst_tick >= si * shape.loop_end) c->inst_tick = shape.loop_start * si;
  const int32_t j = c->inst_tick / si;
  // With no loop end, a loop start above 0 acts as the instrument's length. From there, or past
  // note 31, the instrument is silent.
  if (j > 31 || (shape.loop_end == 0 && shape.loop_start > 0 && j >= shape.loop_start)) {
    o->vol = 0;
    o->wave = 0;
    return;
  }
  const vorn5_note in = vorn5_note_of(inst, j);
  const int32_t oi = c->inst_tick % si, ri = si - oi;
  // Saved on the last tick for a slide in the next instrument note. As this comes before the
  // switch, a slide's own last tick gives exactly its target pitch and volume.
  if (oi == si - 1) {
    c->prev_inst_pitch = in.pitch;
    c->prev_inst_wave = in.waveform;
    c->prev_inst_vol = in.volume;
  }
  int32_t pitch = in.pitch << 16, vol = in.volume << 8;
  switch (in.effect) {
    case 1: {
      const int64_t from_pitch = j > 0 ? int64_t(c->prev_inst_pitch & 63) << 16 : 24 << 16;
      const int32_t from_vol = j > 0 ? (c->prev_inst_vol & 7) << 8 : vol;
      pitch = int32_t((from_pitch * ri + (int64_t(in.pitch) * oi << 16)) / si);
      vol = (vol * oi + ri * from_vol) / si;
      break;
    }
    // Only recorded here; the caller applies it to the phase increment. With a step of 4 it runs
    // 256, 192, 128, 64.
    case 3: o->drop = (ri << 8) / si; break;
    case 4: vol = vol * oi / si; break;
    case 5: vol = vol * ri / si; break;
    case 6:
    case 7: {
      const int32_t t = arpeggio_ticks(in.effect, shape.speed > 8);
      pitch = vorn5_note_of(inst, (j & 0x1c) + (c->inst_tick / t) % 4).pitch << 16;
      break;
    }
    default: break;
  }
  o->wave = in.waveform;
  // Pitch 24 is neutral: an instrument note at 24 keeps the outer pitch, one at 36 raises it an
  // octave.
  o->pitch += pitch - (24 << 16);
  o->pitch_int += in.pitch - 24;
  // Takes the note's volume out again and leaves its effect at full scale: 1792 for a plain note
  // of volume 1 to 7.
  o->spike = 7 * vol / std::max(1, in.volume);
  // 1792 is volume 7 << 8, so an instrument note at 7 leaves the outer volume unchanged.
  o->vol = vol * o->vol / 1792;
  o->inst_effect = in.effect;
  o->inst_filter = shape.filter_bits;
}

// Each stage works on the result of the one before: note, effect, instrument, octave register,
// increment, fade, filters. It also changes the channel itself, through inst_tick and
// dampen_weight.
void calculate_osc_state(mix_channel *c, osc_state *o) {
  const sfx_record *sfx = c->sfx;
  const vorn5_sfx_shape shape = sfx ? vorn5_shape_of(*sfx) : vorn5_sfx_shape{};
  const int32_t s = shape.step;
  const int32_t i = sfx ? c->tick / s : -1;
  // Only these three fields are silenced; the rest of o keeps its values from the previous tick.
  if (!sfx || i < 0 || i > 31) {
    o->vol = 0;
    o->wave = 0;
    o->inc_a = 0;
    return;
  }
  const vorn5_note n = vorn5_note_of(*sfx, i);
  const int32_t tick_in = c->tick % s, rest = s - tick_in;
  o->wave = n.waveform;
  o->vol = n.volume << 8;
  o->pitch = n.pitch << 16;
  o->note_pitch = n.pitch;
  o->note_wave = n.waveform;
  o->note_vol = n.volume;
  switch (n.effect) {
    // Slides from the previous note, or from pitch 24 at its own volume for note 0. From 24 to 36
    // at tick 2 of 8: (6 * 24 + 2 * 36) / 8 = 27.
    case 1: {
      const int64_t from_pitch = i > 0 ? (c->prev_pitch & 63) : 24;
      const int32_t from_vol = i > 0 ? (c->prev_vol & 7) << 8 : n.volume << 8;
      o->pitch = int32_t((rest * from_pitch * 65536 + int64_t(tick_in) * n.pitch * 65536) / s);
      o->vol = (o->vol * tick_in + rest * from_vol) / s;
      break;
    }
    case 4: o->vol = o->vol * tick_in / s; break;
    case 5: o->vol = o->vol * rest / s; break;
    case 6:
    case 7: {
      const int32_t t = arpeggio_ticks(n.effect, shape.speed > 8);
      // Cycles through the pitches of the aligned group of four notes, counting from the sfx's
      // start. Effect 7 at speed 16 has t = 8, so tick 40 (note 2) takes the pitch of note 1.
      o->pitch = vorn5_note_of(*sfx, (i & 0x1c) + (c->tick / t) % 4).pitch << 16;
      break;
    }
    default: break;
  }
  o->pitch_int = n.pitch;
  o->spike = o->vol;
  // Cleared because the instrument step can return early, which would leave the previous
  // instrument's effect and filters in force.
  o->inst_effect = 0;
  o->inst_filter = 0;

  if (n.custom) {
    if (tick_in == 0) {
      // A slide or a repeated pitch lets a sounding instrument run on, unless the effect is 3 or 4
      // or the instrument changed. Otherwise it restarts, except for effect 3 on the same
      // instrument.
      const bool legato = n.effect == 1 || (i != 0 && n.pitch == c->prev_pitch);
      bool playing = false;
      if (c->bank) {
        const vorn5_sfx_shape inst = vorn5_shape_of(c->bank->sfx[std::clamp(n.waveform, 0, 7)]);
        playing = c->inst_tick < (inst.loops() ? 0x1000000 : inst.step * inst.length());
      }
      bool restart;
      if (legato && playing)
        restart = n.effect == 3 || n.effect == 4 || n.waveform != c->prev_wave;
      else
        restart = !(n.effect == 3 && n.waveform == c->prev_wave);
      if (restart) c->inst_tick = 0;
    }
    apply_meta_instrument(c, n, o);
  } else {
    c->inst_tick = 0;
  }

  const int v = c->voice & 3;
  if (reg_bit(0, v + 4)) o->pitch -= 12 << 16;

  int32_t b = vorn5_phase_increment(o->pitch);
  const bool vib_note = n.effect == 2, vib_inst = o->inst_effect == 2;
  const int32_t phase = (c->tick / 2) & 7;
  // Two vibratos become one of double depth. An increment of 1554 peaks at 1578 with the light
  // table and at 1602 with the deep one.
  if (vib_note && vib_inst) {
    static constexpr int32_t deep[8] = {128, 130, 132, 130, 128, 126, 124, 126};
    b = b * deep[phase] >> 7;
  } else {
    if (vib_note || vib_inst) {
      static constexpr int32_t light[8] = {128, 129, 130, 129, 128, 127, 126, 127};
      b = b * light[phase] >> 7;
    }
    if (n.effect == 3 && !n.custom) b = b * rest / s;
    if (o->inst_effect == 3) b = b * std::clamp(o->drop, 0, 256) / 256;
  }
  o->inc_a = b;

  if (c->music) {
    // Both levels can change during a pass, so each is read once and clamped. Volume 1792 at half
    // fade and music volume 128 gives 896, then 448.
    const int32_t fade = std::clamp(int32_t(fade_vol), 0, 0x10000);
    const int32_t music_volume = std::clamp(int32_t(cconfig.music_volume), 0, 256);
    o->vol = ((fade >> 8) * o->vol / 256) * music_volume / 256;
  }

  const int32_t inst_bits = o->inst_filter & 0xfe;
  o->detune = std::max(shape.detune(), vorn5_digit(inst_bits, 1));
  o->buzz = ((shape.filter_bits | inst_bits) & 4) ? 1 : 0;
  o->noiz = ((shape.filter_bits | inst_bits) & 2) ? 1 : 0;
  o->inc_b = o->detune ? b * 255 / 256 : b;
  if (o->wave == 6 && o->noiz) {
    // Heavy dampening is traded for noise mode 2. The weight must be set before this call, or the
    // clearing is lost.
    if (c->dampen_weight >= 12) {
      o->noiz = 2;
      c->dampen_weight = 0;
    }
  } else if (o->wave == 7) {
    static constexpr int32_t phaser[3] = {254, 250, 508};
    o->inc_b = b * phaser[o->detune] / 256;
  } else if (o->detune && o->wave >= 1 && o->wave <= 5) {
    o->vol = o->vol * 5 / 4;
  } else if (o->detune && o->wave == 0) {
    // The second oscillator runs about a fourth below (1554 gives 1171) or a fifth above (2331).
    o->inc_b = b * (o->detune == 1 ? 193 : 384) / 256;
    o->vol = o->vol * 5 / 4;
  }

  o->reverb = std::max(shape.reverb(), vorn5_digit(inst_bits, 3));
  // The high register bits raise the reverb to at least 1; the low ones come last and force 2.
  if (reg_bit(1, v + 4)) o->reverb = std::max(o->reverb, 1);
  if (reg_bit(1, v)) o->reverb = 2;
}

int32_t get_dx_for_note_fine(int32_t pitch) { return vorn5_phase_increment(pitch); }

// Whole semitones without the clamp to 0x8000: note 96 gives 1554 * 32 = 49728. The 64-bit base
// leaves room for the last doubling before the cap.
int32_t get_dx_for_note(int32_t note) {
  const int64_t p = note;
  const int32_t k = int32_t(((p % 12) + 12) % 12);
  int64_t base = int64_t(0x10000) * note_dx[k] / 22050;
  const int64_t octave = (p + 48) / 12 - 5;
  if (p < 36) {
    for (int64_t i = 0; i < 2 - octave && base > 0; i++) base /= 2;
  } else {
    for (int64_t i = 0; i < octave - 2 && base <= INT32_MAX; i++) base *= 2;
  }
  return int32_t(std::min<int64_t>(base, INT32_MAX));
}

// The result lies in the channel's scratch, or is the input note itself when there is no bank. The
// two slots alternate by tick, so the previous tick's result survives one more call.
const mix_note *generate_sfx_inst_note(mix_channel *c, const mix_note *note, int32_t pitch) {
  if (!c->bank) {
    std::printf("no cart!\n");
    return note;
  }
  const sfx_record &inst = c->bank->sfx[std::clamp(note->waveform, 0, 7)];
  const vorn5_sfx_shape shape = vorn5_shape_of(inst);
  const int32_t si = shape.step;
  if (shape.loops() && c->inst_tick >= si * shape.loop_end) c->inst_tick = shape.loop_start * si;
  mix_note &r = c->scratch[c->tick & 1];
  const int32_t j = c->inst_tick / si, oi = c->inst_tick % si;
  if (c->inst_tick < 0 || j > 31) {
    r = mix_note{note->pitch, note->waveform, 0, 0};
    return &r;
  }
  const vorn5_note in = vorn5_note_of(inst, j);
  int32_t p = in.pitch;
  if (in.effect == 6 || in.effect == 7) {
    const int32_t t = arpeggio_ticks(in.effect, shape.speed > 8);
    p = vorn5_note_of(inst, (j & 0x1c) + (c->inst_tick / t) % 4).pitch;
  }
  int32_t factor = 256;
  // This fade-in ends at full level, unlike the one in apply_meta_instrument, which starts at 0: a
  // step of 4 gives 64, 128, 192, 256.
  if (in.effect == 4) factor = (oi * 256 + 256) / si;
  if (in.effect == 5) factor = ((si - oi) << 8) / si;
  const int64_t shifted = int64_t(p) + pitch - 24;
  r.pitch = int32_t(std::clamp<int64_t>(shifted, INT32_MIN, INT32_MAX));
  r.waveform = in.waveform;
  // The product of two volumes up to 7 and a factor up to 256, so it ranges from 0 to 12544.
  r.volume = in.volume * (note->volume & 7) * factor;
  r.effect = in.effect;
  return &r;
}
