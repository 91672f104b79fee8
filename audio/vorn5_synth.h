// The synthesizer's stages below the mix pass: the sequencer's tick, the
// note stage and the oscillator, and the views of a sound bank they read.
//
// A bank is read field by field while the main thread may change it: each
// view below takes a field once and masks it to its width in memory, so
// whatever a bank holds, the stages see values in range.
#pragma once
#include <algorithm>
#include <cstdint>

#include "vorn5_cart.h"
#include "vorn5_mixer.h"

// One note of an sfx, its fields in range.
struct vorn5_note {
  int32_t pitch, waveform, volume, effect, custom;
};

inline vorn5_note vorn5_note_of(const sfx_record &s, int32_t i) {
  const sfx_note &n = s.notes[i & 31];
  return {n.pitch & 63, n.waveform & 7, n.volume & 7, n.effect & 7, n.custom ? 1 : 0};
}

// The base-3 digit of the filter bits: detune (place 1), reverb (3), dampen (9).
inline int32_t vorn5_digit(int32_t filter_bits, int32_t place) { return ((filter_bits & 0xfe) >> 3) / place % 3; }

// Speed, loops and filters of an sfx.
struct vorn5_sfx_shape {
  int32_t speed = 0;        // the raw speed byte
  int32_t step = 1;         // ticks per note: max(1, speed)
  int32_t loop_start = 0, loop_end = 0;
  int32_t filter_bits = 0;
  bool loops() const { return loop_end > loop_start; }
  // Notes an sfx plays without looping: loop start when only it is set.
  int32_t length() const { return loop_end == 0 && loop_start > 0 ? loop_start : 32; }
  int32_t detune() const { return vorn5_digit(filter_bits, 1); }
  int32_t reverb() const { return vorn5_digit(filter_bits, 3); }
  int32_t dampen() const { return vorn5_digit(filter_bits, 9); }
};

inline vorn5_sfx_shape vorn5_shape_of(const sfx_record &s) {
  vorn5_sfx_shape r;
  r.speed = s.speed & 0xff;
  r.step = std::max(1, r.speed);
  r.loop_start = s.loop_start & 0xff;
  r.loop_end = s.loop_end & 0xff;
  r.filter_bits = s.filter_bits & 0xfe;
  return r;
}

// The phase increment of a 16.16 pitch: the octave from pitch 36 by the key
// table, interpolated, halved or doubled per octave, within 8..0x8000.
int32_t vorn5_phase_increment(int32_t pitch);
// Fills the oscillator for the channel's current tick.
void calculate_osc_state(mix_channel *c, osc_state *o);
// Applies the custom instrument of the note to the oscillator.
void apply_meta_instrument(mix_channel *c, const vorn5_note &n, osc_state *o);
// Renders count samples (at most 183) of the oscillator.
void mix_osc_tick_new(osc_state *o, int16_t *buffer, int count, const mix_channel *c);
// Renders one tick into the buffer and steps the channel by one tick.
void mix_sfx_tick(mix_channel *c, int16_t *buffer);
// The length of a music pattern in ticks (0: every voice off).
int32_t get_pattern_ticks_length(const vorn5_cart *bank, int32_t pattern);
// Stops a channel: no song flag, raw sound, loop, sound bank or sfx (a raw
// sound it held is on no channel after).
void vorn5_stop_channel(mix_channel *c);
// Copies the channel's raw sound over its first n samples of out, wrapping a
// looping sound; a sound that has run out stops the channel.
void mix_raw_sound(mix_channel *c, int n);

// The earlier forms of the stages, which nothing calls.
// The single-phase oscillator: V by waveform from phase A (a phaser's second
// phase runs at 127/128 of its rate), each sample vol x 3 / 2 x V / 2048; no
// buzz, detune, noiz or reverb. vol 0 zeroes the buffer and phase A.
void mix_osc_tick_old(osc_state *o, int16_t *buffer, int count);
// The organ shape less 8192.
int32_t inst5(int32_t x);
// The phase increment of a whole note by the octave rule, not interpolated
// and not limited to 8..0x8000 (kept within 32 bits); the fine form is
// vorn5_phase_increment itself.
int32_t get_dx_for_note(int32_t note);
int32_t get_dx_for_note_fine(int32_t pitch);
// The earlier instrument step: the instrument note (sfx waveform 0-7 of the
// bank) under the channel's inst_tick, in the channel's scratch record of
// the tick's parity: its pitch shifted by pitch - 24, its volume times the
// parent's and a fade factor in 256ths. No bank: "no cart!" on standard
// output and the parent note back.
const mix_note *generate_sfx_inst_note(mix_channel *c, const mix_note *note, int32_t pitch);

// Pieces of the stages with values worth checking on their own.
// The noise walk's step range for an increment, and its gain for a pitch.
int32_t vorn5_walk_range(int32_t inc_a);
int32_t vorn5_walk_gain(int32_t pitch_int);
// The sample-and-hold period of filtered noise at a 16.16 pitch.
int32_t vorn5_hold_period(int32_t pitch);
// Distortion of register 0x5f42: truncation to a multiple of 4096 toward
// zero (bit v), or the 0xf007 mask (bit v + 4 alone).
inline int16_t vorn5_distort(int32_t x) { return int16_t(x >= 0 ? x & 0xf000 : -((-x) & 0xf000)); }
inline int16_t vorn5_mask_f007(int32_t x) { return int16_t(uint16_t(x) & 0xf007); }
// The low-pass of weight w over a tick, from the last sample y before it.
void vorn5_dampen(int16_t *tick, int32_t y, int32_t w);
