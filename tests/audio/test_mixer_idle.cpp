// The idle path against the full pass: one random run of sound calls (sfx
// plays and stops, songs, fades, raw sounds, XM music), bank edits, audio
// register and volume writes and callbacks of random lengths (odd ones, and
// ones of several passes) made twice, with the idle path on and off, must
// leave every channel's state, the stream, the post-mix hook's input, the
// patterns-advanced counter and the capture the same after every callback.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "synth_fixture.h"
#include "vorn5_audio.h"
#include "wexo_csound.h"
#include "wexo_music.h"
#include "wexo_random.h"
#include "wexo_stream.h"

namespace {

// Plays one seeded random history twice on the same bank and sounds and compares what was seen
// after each callback. The idle_run::run method sets the mixer, clock, fade and generators to
// fixed values, then for each callback makes random calls, moves the test clock, mixes and lets
// record append its values. Big state goes in as a hash by fnv, whose h argument lets one hash
// continue another. Both lists are filled in the same order, so first_difference can compare them
// by position and name the first callback and channel that part.
uint64_t fnv(const void *p, size_t n, uint64_t h = 1469598103934665603ull) {
  const uint8_t *b = static_cast<const uint8_t *>(p);
  for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

// Chained over a whole run, so one differing sample alters this value in each later callback too.
// The hash goes byte by byte, so it depends on the samples in order and not on how they were
// divided between hook calls. The run method sets it to 0 before it installs the hook.
uint64_t hook_hash = 0;
void hashing_hook(int16_t *samples, int count) { hook_hash = fnv(samples, size_t(count) * 2, hook_hash); }

// One value after one callback, named for the report (channel -1: the mixer's).
struct seen {
  int callback, channel;
  const char *name;
  uint64_t value;
  // Names are compared as text, since equal literals need not share an address.
  bool operator==(const seen &o) const {
    return callback == o.callback && channel == o.channel && std::string(name) == o.name && value == o.value;
  }
};

// What a run's random choices are made of: the format, the seed, the number
// of callbacks.
struct run_case {
  uint32_t seed;
  int rate, channels;
  int callbacks;
};

// One object serves both runs of a case, so pointers into the bank and to the sounds mean the same
// in each. The pass counters are not cleared by run and add up over the runs.
struct idle_run {
  synth_bank b;
  std::vector<csound *> sounds;
  cmusic *music = wexo_create_music();
  // How often the run saw a silent pass and a busy one (the on-run's own).
  int silent_passes = 0, busy_passes = 0;

  idle_run() {
    for (int k = 0; k < 4; k++) {
      csound *s = wexo_create_sound(300 + 700 * k, 16);
      int16_t *d = static_cast<int16_t *>(wexo_sound_lock(s));
      // A square wave that changes sign every 7 + k samples. The loudest, k = 3, swings between
      // -10000 and 10000, well inside int16_t.
      for (int32_t i = 0; i < s->samples; i++) d[i] = int16_t((i / (7 + k)) % 2 ? 2500 * (k + 1) : -2500 * (k + 1));
      // Sounds 1 and 3 loop; 0 and 2 end by themselves.
      s->loop = k % 2;
      sounds.push_back(s);
    }
    cmusic_load(music, (std::string(VORN5_XM_FIXTURES) + "/one.xm").c_str());
  }
  // Playing stops before the sounds are destroyed, because a channel's raw_sound may still point
  // to one. The bank b is a member and goes only after this body has run.
  ~idle_run() {
    wexo_stop_all_sounds();
    for (csound *s : sounds) wexo_destroy_sound(s);
    wexo_destroy_music(music);
    wexo_set_post_mix_func(nullptr);
    wexo_set_test_clock(0, 0);
    mixer_reset();
  }

  // Writes anew each bank field that random_call edits (note volume, speed, pattern flags), so the
  // second run does not start from the first run's edits.
  void fill_bank(std::mt19937 &rng) {
    for (int i = 0; i < VORN5_SFX_COUNT; i++) {
      sfx_record &s = b.sfx(i);
      s.speed = 1 + int(rng() % 10);
      s.filter_bits = rng() % 3 ? int(rng() % 256) & 0xfe : 0;
      s.loop_start = int(rng() % 12);
      // Two thirds of the sfx get no loop end. The others end 0 to 19 notes after their start, so
      // an empty loop can occur, and 11 + 19 = 30 stays within the 32 notes.
      s.loop_end = rng() % 3 ? 0 : s.loop_start + int(rng() % 20);
      for (sfx_note &n : s.notes) {
        n.pitch = int(rng() % 64);
        n.waveform = int(rng() % 8);
        // At least a third of the notes are silent, which gives quiet stretches inside a playing
        // sfx as well.
        n.volume = rng() % 3 ? int(rng() % 8) : 0;
        n.effect = int(rng() % 8);
        n.custom = rng() % 6 == 0;
      }
    }
    for (int p = 0; p < VORN5_PATTERN_COUNT; p++) {
      // Values run from -4 to 75, so voices with a number outside the bank come up as well as
      // playing ones.
      for (int v = 0; v < 4; v++) b.cart->music[p].sfx[v] = int(rng() % 80) - 4;
      b.cart->pattern_flags[p] = int(rng() % 8);
    }
  }

  // Turns the pointer into a number that can be read in a report: 0 to 3 for this run's sounds, -1
  // for none, 99 for a pointer to something else.
  int sound_index(const csound *s) const {
    for (size_t i = 0; i < sounds.size(); i++)
      if (sounds[i] == s) return int(i);
    return s ? 99 : -1;
  }

  // Appends the same names in the same order at each callback, which the comparison by position
  // relies on. The zero_ticks count is left out of the list; run reads it only to count silent
  // passes.
  void record(std::vector<seen> &into, int callback, const std::vector<uint8_t> &stream) {
    auto put = [&](int ch, const char *name, uint64_t v) { into.push_back({callback, ch, name, v}); };
    // Widens with the sign, so -1 shows up in a report as 18446744073709551615.
    auto u = [](int64_t v) { return uint64_t(v); };
    for (int ch = 0; ch < VORN5_CHANNELS; ch++) {
      const mix_channel &c = ms0[ch];
      put(ch, "out", fnv(c.out, sizeof c.out));
      put(ch, "tick_buf", fnv(c.tick_buf, sizeof c.tick_buf));
      put(ch, "ring", fnv(c.ring, sizeof c.ring));
      put(ch, "ring_idx", u(c.ring_idx));
      put(ch, "read_pos", u(c.read_pos));
      put(ch, "tick", u(c.tick));
      put(ch, "ticks_left", u(c.ticks_left));
      put(ch, "inst_tick", u(c.inst_tick));
      put(ch, "osc", fnv(&c.osc, sizeof c.osc));
      put(ch, "reverb_level", u(c.reverb_level));
      put(ch, "dampen_weight", u(c.dampen_weight));
      put(ch, "cur_est", u(c.cur_est));
      put(ch, "prev_est", u(c.prev_est));
      put(ch, "prev_pitch", u(c.prev_pitch));
      put(ch, "prev_wave", u(c.prev_wave));
      put(ch, "prev_vol", u(c.prev_vol));
      // Three fields folded into one value, the waveform from bit 20 and the volume from bit 40. A
      // negative field also flips the bits above it, so this is good for comparing, not for
      // reading the fields back.
      put(ch, "prev_inst", u(c.prev_inst_pitch) ^ u(c.prev_inst_wave) << 20 ^ u(c.prev_inst_vol) << 40);
      put(ch, "sfx", u(c.sfx ? c.sfx - &b.sfx(0) : -1));
      put(ch, "music", u(c.music));
      put(ch, "pattern", u(c.pattern));
      put(ch, "looping", u(c.looping));
      put(ch, "raw_sound", u(sound_index(c.raw_sound)));
      put(ch, "raw_pos", u(c.raw_pos));
      put(ch, "hist_count", u(c.hist_count));
      uint64_t h = fnv(nullptr, 0);
      // Goes over the whole history, not just the first hist_count records, so leftovers of
      // earlier passes must agree too. The sfx pointer is hashed as its index in the bank.
      for (const mixer_state_record &r : c.hist) {
        const int64_t fields[5] = {r.tick, r.sfx ? r.sfx - &b.sfx(0) : -1, r.note, r.pattern, r.patterns_advanced};
        h = fnv(fields, sizeof fields, h);
      }
      put(ch, "hist", h);
    }
    put(-1, "stream", fnv(stream.data(), stream.size()));
    put(-1, "hook input", hook_hash);
    put(-1, "patterns_advanced", u(wexo_state.patterns_advanced));
    put(-1, "current_pattern", u(wexo_state.current_pattern));
    put(-1, "fade_vol", u(fade_vol));
    put(-1, "last_callback_len", u(last_callback_len));
    uint32_t high = 0, low = 0;
    wexo_random_get_seeds(&high, &low);
    // Catches a path that draws one random number more or less even when the output happens to
    // agree.
    put(-1, "random state", uint64_t(high) << 32 | low);
  }

  // Half of the draws fall to the default, 1 to 3000 bytes. The 366 bytes are 183 samples of 2
  // bytes at 22050 Hz mono; in the 44100 Hz stereo case, with 8 bytes a sample, they cut a sample
  // short.
  int callback_length(std::mt19937 &rng, int bytes_per_sample) {
    switch (rng() % 8) {
      case 0: return int(rng() % 40);                                    // 0 and a few bytes, odd ones too
      case 1: return 366;                                                // one tick
      case 2: return 2048;                                               // the device's
      case 3: return VORN5_MIX_MAX * bytes_per_sample + int(rng() % 5000);  // more than one pass
      default: return 1 + int(rng() % 3000);
    }
  }

  // Draws an sfx first, even for calls that do not use it, then one of 18 actions; 17 falls to the
  // default and does nothing.
  void random_call(std::mt19937 &rng) {
    sfx_record *sfx = &b.sfx(int(rng() % VORN5_SFX_COUNT));
    switch (rng() % 18) {
      case 0:
      // C++ leaves open in which order these arguments draw from rng, so a seed can mean another
      // history under another compiler. Channels run from -1, the automatic choice, to 15.
      case 1: wexo_play_sfx_ex(sfx, int(rng() % 32), int(rng() % 10) - 1, b.cart, int(rng() % 17) - 1); break;
      case 2: wexo_play_sfx(sfx, b.cart); break;
      case 3: wexo_stop_sfx(rng() % 4 ? sfx : nullptr); break;
      case 4: wexo_play_sfx_ex(nullptr, 0, 0, b.cart, int(rng() % 17) - 1); break;
      case 5: wexo_release_looping_vorn5_channel(int(rng() % 17) - 1); break;
      case 6: wexo_play_vorn5_song(b.cart, int(rng() % VORN5_PATTERN_COUNT), rng() % 2 ? 0 : int(rng() % 400)); break;
      case 7: wexo_stop_vorn5_song(rng() % 2 ? b.cart : nullptr); break;
      case 8: cmusic_stop(0, int(rng() % 400)); break;
      case 9:
      case 10: pstate.cart_state.audio_registers[rng() % 4] = rng() % 2 ? 0 : int(rng() % 256); break;
      case 11:
        cconfig.sound_volume = rng() % 2 ? 256 : int(rng() % 257);
        cconfig.music_volume = int(rng() % 257);
        break;
      case 12:
        if (rng() % 4 == 0) cconfig.console_audio_mode = !cconfig.console_audio_mode;
        else pstate.cart_state.music_channel_mask = int(rng() % 16);
        break;
      case 13: {
        sfx->notes[rng() % 32].volume = int(rng() % 8);
        sfx->speed = int(rng() % 12);
        if (rng() % 4 == 0) b.cart->pattern_flags[rng() % VORN5_PATTERN_COUNT] = int(rng() % 8);
        break;
      }
      case 14: {
        csound *s = sounds[rng() % sounds.size()];
        // The flag is raised for this call alone, so the rest of the run goes on as without a
        // device.
        wexo_sound_inited = 1;  // as an open device leaves it
        if (rng() % 3) wexo_play_sound(s);
        else wexo_stop_sound(s);
        wexo_sound_inited = 0;
        break;
      }
      case 15:
        if (rng() % 3 == 0) cmusic_play(music, int(rng() % 300), 0, int(rng() % 2));
        else disable_music(nullptr);
        break;
      case 16: wexo_stop_all_sounds(); break;
      default: break;
    }
  }

  // The whole run; each callback's values appended to into. The capture's
  // bytes come last.
  void run(const run_case &k, bool idle_path, std::vector<seen> &into) {
    // Whatever the run before left playing is stopped first. From here to fill_bank the start
    // state is fixed, so the two runs differ only in vorn5_mix_idle_path.
    wexo_stop_all_sounds();
    disable_music(nullptr);
    mixer_reset(k.rate, k.channels);
    vorn5_fade = vorn5_fade_state{};
    wexo_set_test_clock(1, 1000);
    vorn5_start_fade(0, 0, 0);
    wexo_state.current_pattern = -1;
    hook_hash = 0;
    wexo_set_post_mix_func(hashing_hook);
    vorn5_mix_idle_path = idle_path ? 1 : 0;
    // Drives the calls, lengths and clock steps. The mixer's noise has its own generator, so a
    // difference in mixing cannot shift the sequence of calls.
    std::mt19937 rng(k.seed);
    wexo_srand(k.seed);  // the noise's
    fill_bank(rng);
    wexo_audio_rec();
    // Output bytes for one sample at 22050 Hz: 2 in mono, and 2 * 2 * 2 = 8 for 44100 Hz stereo,
    // where each sample appears twice.
    const int bytes_per_sample = 2 * k.channels * (k.rate == 44100 ? 2 : 1);
    int32_t now = 1000;
    std::vector<uint8_t> stream;
    for (int cb = 0; cb < k.callbacks; cb++) {
      // Long stretches of nothing, so voices end and the channels fall idle.
      const int calls = rng() % 3 ? 0 : 1 + int(rng() % 3);
      for (int i = 0; i < calls; i++) random_call(rng);
      now += int32_t(rng() % 60);
      wexo_set_test_clock(1, now);
      wexo_update_music_fading();
      wexo_audio_upkeep();
      // The fill makes unwritten bytes visible: if one path writes zeros where the other leaves
      // the buffer alone, the stream hashes differ.
      stream.assign(size_t(callback_length(rng, bytes_per_sample)), 0x55);
      wexo_mixer_callback_0(nullptr, stream.data(), int(stream.size()));
      record(into, cb, stream);
      // Two independent tests, not opposites: silent needs every channel at VORN5_RING zero ticks,
      // busy needs one channel with an sfx set. A voice that has ended but still rings is neither.
      bool silent = true, busy = false;
      for (const mix_channel &c : ms0) {
        silent = silent && c.zero_ticks == VORN5_RING;
        busy = busy || c.sfx;
      }
      silent_passes += silent;
      busy_passes += busy;
    }
    cfile *captured = wexo_audio_end();
    into.push_back({k.callbacks, -1, "capture length", uint64_t(captured ? captured->length : -1)});
    into.push_back({k.callbacks, -1, "capture", captured ? fnv(captured->data, size_t(captured->length)) : 0});
    // Turns the path back on, as the switch is global and would outlast a run made without it.
    vorn5_mix_idle_path = 1;
  }
};

// The first difference of two runs, or "" when they agree.
std::string first_difference(const std::vector<seen> &on, const std::vector<seen> &off) {
  // Compares the common part first, so a real difference is reported before a mere difference in
  // length.
  for (size_t i = 0; i < std::min(on.size(), off.size()); i++)
    if (!(on[i] == off[i]))
      return "callback " + std::to_string(on[i].callback) + " channel " + std::to_string(on[i].channel) + ": " +
             on[i].name + " differs (" + std::to_string(on[i].value) + " with the idle path, " +
             std::to_string(off[i].value) + " without)";
  return on.size() == off.size() ? "" : "the runs differ in length";
}

TEST(IdlePath, LeavesEveryChannelAndTheOutputAsTheFullPass) {
  const run_case cases[] = {
      {1, 22050, 1, 1500},
      {2, 22050, 1, 1500},
      {3, 44100, 2, 1000},
      {4, 22050, 1, 1500},
  };
  for (const run_case &k : cases) {
    // A fresh object for each case, shared by its two runs.
    idle_run r;
    std::vector<seen> on, off;
    r.run(k, true, on);
    // Copied before the second run, which goes on adding to the same counters.
    const int silent = r.silent_passes, busy = r.busy_passes;
    r.run(k, false, off);
    EXPECT_EQ(first_difference(on, off), "") << "seed " << k.seed;
    // The run went through both paths, in and out of silence.
    EXPECT_GT(silent, k.callbacks / 20) << "seed " << k.seed;
    // For 1500 callbacks this asks for more than 300 busy passes, and the check before it for more
    // than 75 silent ones; a history that stayed in one state would prove little.
    EXPECT_GT(busy, k.callbacks / 5) << "seed " << k.seed;
  }
}

}  // namespace
