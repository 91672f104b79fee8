// The stages below the mix pass: oscillator spot values, phase increments,
// the sequencer's loop and end rules and song steps, the note effects and
// custom instruments, and the independence of the output from pass sizes.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "synth_fixture.h"
#include "wexo_random.h"

namespace {

osc_state tone(int wave, int32_t vol) {
  osc_state o{};
  o.wave = wave;
  o.vol = vol;
  o.inc_a = o.inc_b = 1000;
  return o;
}

TEST(Oscillator, SpotValues) {
  mixer_reset();
  mix_channel &c = ms0[0];
  int16_t out[183];

  osc_state o = tone(0, 1792);
  o.phase_a = 0x8000;
  mix_osc_tick_new(&o, out, 1, &c);
  EXPECT_EQ(out[0], 16128) << "triangle at volume 7, locked phases at 0x8000";

  o = tone(3, 256);
  o.inc_b = 999;
  o.phase_a = 0x1000;
  o.phase_b = 0x9000;
  mix_osc_tick_new(&o, out, 1, &c);
  EXPECT_EQ(out[0], -384) << "square: A below the threshold, B above";

  o = tone(0, 0);
  o.phase_a = 0x1234;
  o.phase_b = 0x5678;
  mix_osc_tick_new(&o, out, 64, &c);
  for (int i = 0; i < 64; i++) ASSERT_EQ(out[i], 0);
  EXPECT_EQ(o.phase_a, 0);
  EXPECT_EQ(o.phase_b, 0x5678);

  // Reverb 2 over a ring that held 1000 four ticks back: a silent voice
  // whose channel still rings.
  for (auto &tick : c.ring)
    for (int16_t &s : tick) s = 0;
  c.ring_idx = 5;
  for (int16_t &s : c.ring[1]) s = 1000;
  c.reverb_level = 2;
  o = tone(0, 0);
  o.reverb = 2;
  mix_osc_tick_new(&o, out, 183, &c);
  for (int i = 0; i < 183; i++) ASSERT_EQ(out[i], 500) << i;
  c.reverb_level = 0;

  EXPECT_EQ(vorn5_phase_increment(0), 194);
  EXPECT_EQ(vorn5_walk_range(194), 2672);
  EXPECT_EQ(vorn5_walk_gain(0), 80);
  EXPECT_EQ(vorn5_walk_range(49), 0) << "no steps at all";
  EXPECT_EQ(vorn5_hold_period(60 << 16), 4);
}

TEST(Oscillator, FilteredNoiseHoldsForItsPeriod) {
  mixer_reset();
  osc_state o = tone(6, 1792);
  o.pitch = 60 << 16;
  o.noiz = 1;
  int16_t out[183];
  mix_osc_tick_new(&o, out, 183, &ms0[0]);
  for (int i = 1; i < 180; i++) {
    if (i % 4 != 0) {
      ASSERT_EQ(out[i], out[i - 1]) << i;
    }
  }
  // Interpolated: a straight line from each held value to the next.
  o.noiz = 2;
  o.hold_count = 0;
  mix_osc_tick_new(&o, out, 183, &ms0[0]);
  for (int i = 4; i + 4 < 183; i += 4) {
    const int step1 = out[i + 1] - out[i], step2 = out[i + 2] - out[i + 1];
    ASSERT_LE(std::abs(step1 - step2), 2) << i;
  }
}

TEST(Filters, DistortionMaskAndDampen) {
  EXPECT_EQ(vorn5_distort(-3000), 0);
  EXPECT_EQ(vorn5_distort(-6000), -4096);
  EXPECT_EQ(vorn5_distort(6000), 4096);
  EXPECT_EQ(vorn5_distort(-32768), -32768);
  EXPECT_EQ(vorn5_mask_f007(3000), 0);
  EXPECT_EQ(vorn5_mask_f007(-1), -4089);
  int16_t t[183];
  for (int16_t &s : t) s = 16000;
  vorn5_dampen(t, 0, 8);
  EXPECT_EQ(t[0], 8000);
  EXPECT_EQ(t[1], 12000);
  EXPECT_EQ(t[2], 14000);
}

TEST(NoteStage, PhaseIncrements) {
  const struct { int32_t pitch, inc; } cases[] = {
      {0, 194}, {12 << 16, 388}, {24 << 16, 777}, {33 << 16, 1307}, {(35 << 16) + 0x8000, 1508},
      {36 << 16, 1554}, {48 << 16, 3108}, {60 << 16, 6216}, {63 << 16, 7392}, {-12 * 65536, 97},
      {200 << 16, 0x8000}, {-100 * 65536, 8},
  };
  for (const auto &c : cases) EXPECT_EQ(vorn5_phase_increment(c.pitch), c.inc) << (c.pitch / 65536.0);

  mixer_reset();
  synth_bank b;
  b.fill(0, 4, 0, 0, 5);
  start_sfx(0, b.cart, &b.sfx(0));
  pstate.cart_state.audio_registers[0] = 1 << 4;  // voice 0 an octave down
  calculate_osc_state(&ms0[0], &ms0[0].osc);
  EXPECT_EQ(ms0[0].osc.inc_a, 97);
  pstate.cart_state.audio_registers[0] = 0;
}

TEST(Sequencer, TimingTable) {
  mixer_reset();
  synth_bank b;
  b.fill(0, 16, 33, 3, 7);
  start_sfx(0, b.cart, &b.sfx(0));
  EXPECT_EQ(ticks_until_silent(0, 600), 512) << "speed 16, 32 notes";

  mixer_reset();
  b.fill(1, 1, 30, 1, 5).loop_start = 8;
  start_sfx(0, b.cart, &b.sfx(1));
  EXPECT_EQ(ticks_until_silent(0, 100), 8) << "loop start 8 and end 0: 8 notes";

  // Loop 4-8 repeats; after a release notes 8-31 play once, then the sfx
  // stays set on a silent channel.
  mixer_reset();
  sfx_record &loop = b.fill(2, 2, 30, 2, 5);
  loop.loop_start = 4;
  loop.loop_end = 8;
  start_sfx(0, b.cart, &loop);
  int max_note = 0;
  for (int t = 0; t < 200; t++) {
    mix_bytes(366);
    max_note = std::max(max_note, ms0[0].tick / 2);
  }
  EXPECT_LT(max_note, 8);
  EXPECT_GE(ms0[0].tick, 8);
  ms0[0].looping = 0;
  const std::vector<int16_t> after = run_ticks(2 * 24 + 60);
  EXPECT_EQ(ms0[0].sfx, &loop);
  EXPECT_GE(ms0[0].tick, 64);
  for (size_t i = after.size() - 183 * 4; i < after.size(); i++) ASSERT_EQ(after[i], 0) << "silent after note 31";

  // Notes 5-31 silent: over after note 4; with reverb 1 it rings to note 31.
  for (int reverb = 0; reverb < 2; reverb++) {
    mixer_reset();
    sfx_record &s = b.fill(3, 3, 30, 0, 0);
    for (int i = 0; i < 5; i++) s.notes[i].volume = 6;
    s.filter_bits = reverb ? 3 << 3 : 0;
    start_sfx(0, b.cart, &s);
    EXPECT_EQ(ticks_until_silent(0, 200), reverb ? 96 : 15) << "reverb " << reverb;
  }
}

TEST(Sequencer, PatternLengthsAndFlags) {
  synth_bank b;
  b.cart->sfx[3].speed = 10;
  b.cart->sfx[5].speed = 20;
  b.cart->sfx[5].loop_start = 0;
  b.cart->sfx[5].loop_end = 8;
  b.cart->music[0].sfx[0] = 3;
  b.cart->music[0].sfx[1] = 5;
  EXPECT_EQ(get_pattern_ticks_length(b.cart, 0), 320);
  b.cart->sfx[3].loop_end = 4;
  EXPECT_EQ(get_pattern_ticks_length(b.cart, 0), 640) << "both looping: the longest at 32 notes";
  EXPECT_EQ(get_pattern_ticks_length(b.cart, 1), 0) << "every voice off";
  EXPECT_EQ(get_pattern_ticks_length(b.cart, 64), 0);
  EXPECT_EQ(get_pattern_ticks_length(nullptr, 0), 0);

  // A song voice at the end of pattern 2 (loop-end flag, no loop start
  // before it) goes back to pattern 0; a stop flag ends the song.
  mixer_reset();
  b.fill(7, 1, 20, 0, 3);
  for (int p = 0; p < 4; p++) b.cart->music[p].sfx[0] = 7;
  b.cart->pattern_flags[2] = 2;
  mix_channel &c = ms0[4];
  start_sfx(4, b.cart, &b.sfx(7));
  c.music = 1;
  c.pattern = 2;
  c.ticks_left = 1;
  mix_bytes(366 * 2);
  EXPECT_EQ(c.pattern, 0);
  EXPECT_EQ(int32_t(wexo_state.current_pattern), 0);
  EXPECT_EQ(c.ticks_left, 32 - 1);
  EXPECT_EQ(int32_t(wexo_state.patterns_advanced), 1);

  b.cart->pattern_flags[1] = 1;
  b.cart->pattern_flags[3] = 2;
  c.pattern = 3;
  c.ticks_left = 1;
  mix_bytes(366);
  EXPECT_EQ(c.pattern, 1) << "back to the nearest loop start";

  b.cart->pattern_flags[1] = 4;
  c.ticks_left = 1;
  mix_bytes(366);
  EXPECT_EQ(c.pattern, -1);
  EXPECT_EQ(int32_t(wexo_state.current_pattern), -1);
  EXPECT_EQ(c.music, 0);
  EXPECT_EQ(c.bank, nullptr);
}

TEST(NoteStage, EffectsTable) {
  mixer_reset();
  synth_bank b;
  mix_channel &c = ms0[0];

  // A slide on note 0 starts from pitch 24.
  b.fill(0, 4, 36, 0, 5, 1);
  start_sfx(0, b.cart, &b.sfx(0));
  calculate_osc_state(&c, &c.osc);
  EXPECT_EQ(c.osc.pitch, 24 << 16);
  c.tick = 2;
  calculate_osc_state(&c, &c.osc);
  EXPECT_EQ(c.osc.pitch, 30 << 16);

  // Arpeggios on note 6 cycle notes 4-7, t ticks each.
  const struct { int speed, effect, t; } arps[] = {{8, 6, 2}, {8, 7, 4}, {9, 6, 4}, {9, 7, 8}};
  for (const auto &a : arps) {
    sfx_record &s = b.fill(1, a.speed, 0, 0, 5);
    for (int i = 0; i < 32; i++) s.notes[i].pitch = 10 + i;
    s.notes[6].effect = a.effect;
    start_sfx(0, b.cart, &s);
    for (int k = 0; k < a.speed; k++) {
      c.tick = 6 * a.speed + k;
      calculate_osc_state(&c, &c.osc);
      EXPECT_EQ(c.osc.pitch >> 16, 10 + 4 + (c.tick / a.t) % 4) << a.speed << " " << a.effect << " " << k;
    }
  }

  // Drop at speed 10: 10/10 down to 1/10 of the note's increment.
  b.fill(2, 10, 36, 0, 5, 3);
  start_sfx(0, b.cart, &b.sfx(2));
  for (int k = 0; k < 10; k++) {
    c.tick = k;
    calculate_osc_state(&c, &c.osc);
    EXPECT_EQ(c.osc.inc_a, 1554 * (10 - k) / 10) << k;
  }

  // A song voice at half fade plays at half volume.
  b.fill(3, 4, 36, 0, 7);
  start_sfx(4, b.cart, &b.sfx(3));
  ms0[4].music = 1;
  fade_vol = 0x8000;
  calculate_osc_state(&ms0[4], &ms0[4].osc);
  EXPECT_EQ(ms0[4].osc.vol, 1792 / 2);
  fade_vol = 0;
}

TEST(NoteStage, CustomInstruments) {
  mixer_reset();
  synth_bank b;
  mix_channel &c = ms0[0];
  // Instrument sfx 2: loop start 4 and end 0, so 4 notes of speed 2.
  sfx_record &inst = b.fill(2, 2, 24, 1, 7);
  inst.loop_start = 4;
  // The parent: long notes of instrument 2.
  b.fill(10, 20, 36, 2, 7, 0, 1);
  start_sfx(0, b.cart, &b.sfx(10));
  for (int t = 0; t < 20; t++) {
    mix_bytes(366);
    EXPECT_EQ(c.osc.vol > 0, t < 8) << "the instrument plays 8 ticks; tick " << t;
  }
  // Instrument 3 plays long (speed 255): a note of another waveform
  // restarts it, the next note of the same pitch and waveform without effect
  // runs it on, and another waveform restarts it again.
  b.fill(3, 255, 24, 1, 7);
  b.sfx(10).notes[1].waveform = 3;
  b.sfx(10).notes[2].waveform = 3;
  b.sfx(10).notes[3].waveform = 2;
  mix_bytes(366);  // tick 20, note 1
  EXPECT_EQ(c.inst_tick, 1);
  EXPECT_GT(c.osc.vol, 0);
  run_ticks(20);   // through tick 40, note 2
  EXPECT_EQ(c.inst_tick, 21) << "ran on";
  run_ticks(20);   // through tick 60, note 3
  EXPECT_EQ(c.inst_tick, 1) << "restarted";
}

TEST(Sequencer, OutputDoesNotDependOnThePassSize) {
  synth_bank b;
  sfx_record &s = b.fill(0, 5, 20, 0, 6);
  for (int i = 0; i < 32; i++) {
    s.notes[i].pitch = 10 + (i * 7) % 40;
    s.notes[i].waveform = i % 8;
    s.notes[i].effect = i % 8;
  }
  s.filter_bits = (1 + 3 + 9) << 3 | 4;
  const int ticks = 5 * 32;
  mixer_reset();
  wexo_random_set_seeds(1, 2);
  start_sfx(0, b.cart, &s);
  std::vector<int16_t> small = run_ticks(ticks);
  mixer_reset();
  wexo_random_set_seeds(1, 2);
  start_sfx(0, b.cart, &s);
  std::vector<int16_t> big;
  while (big.size() < small.size()) {
    const std::vector<int16_t> p = mix_bytes(2048);
    big.insert(big.end(), p.begin(), p.end());
  }
  big.resize(small.size());
  EXPECT_EQ(small, big);
  EXPECT_GT(*std::max_element(small.begin(), small.end()), 1000) << "it made a sound";
}

}  // namespace
