// The dormant sound paths: raw sounds on channels 8-15 (SDL's dummy device
// open, every pass run by the test under the audio lock), the music handle
// and the XM step of the mix pass (offline render), the earlier oscillator
// and instrument forms, and the queries nothing in the player calls.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "synth_fixture.h"
#include "vorn5_audio.h"
#include "wexo_csound.h"
#include "wexo_mem.h"
#include "wexo_music.h"
#include "wexo_stream.h"
#include "wexo_text.h"
#include "wexo_xm.h"
#include "wexo_xm_player.h"

namespace {

// A 16-bit sound whose sample i is base + i.
csound *ramp_sound(int32_t count, int loop = 0, int16_t base = 1000) {
  // The caller owns the sound and must destroy it, unless it comes through the fixture's sound(),
  // which lists it for TearDown.
  csound *s = wexo_create_sound(count, 16);
  int16_t *d = static_cast<int16_t *>(wexo_sound_lock(s));
  // Consecutive values make an output sample tell its source position: with base 1000, a 1083 came
  // from sample 83. The longest ramp here, 5000 samples, stays inside 16 bits.
  for (int32_t i = 0; i < count; i++) d[i] = int16_t(base + i);
  s->loop = loop;
  return s;
}

// Holds an open device still: SetUp keeps the audio lock after opening it, so the callback cannot
// run and each pass() is one repeatable step of 183 samples. Tests can therefore read ms0 directly
// between steps.
struct RawSounds : ::testing::Test {
  // Taken after the sound init, so items made by the start-up are not counted against a test.
  int live_at_start = 0;
  // Owned here until TearDown. A test that destroys a sound itself must make it with ramp_sound,
  // or it would be freed twice.
  std::vector<csound *> made;
  void SetUp() override {
    mixer_reset();
    // Set after the reset and before the init: with headless on, or a mix buffer size of 0,
    // wexo_sound_init opens no device.
    cconfig.headless = 0;
    cconfig.mix_buffer_size = 256;
    wexo_sound_init(22050, 1);
    ASSERT_NE(wexo_audio_device, 0u) << SDL_GetError();
    ASSERT_EQ(wexo_sound_inited, 1);
    live_at_start = wexo_items_created;
    // From here on the device's own passes wait: the test runs each pass.
    wexo_lock_audio();
  }
  void TearDown() override {
    // Freed while the lock is still held, so no device pass can be reading them. The unlock loop
    // after it copes with any depth, including 0 when SetUp failed before locking.
    for (csound *s : made) wexo_destroy_sound(s);
    while (wexo_audio_lock_depth() > 0) wexo_unlock_audio();
    // Closed with the lock given up, because closing an SDL device waits for its audio thread,
    // which may itself be waiting for the lock.
    wexo_close_audio_device();
    cconfig.mix_buffer_size = 1024;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  csound *sound(int32_t count, int loop = 0, int16_t base = 1000) {
    made.push_back(ramp_sound(count, loop, base));
    return made.back();
  }
  // One 183-sample pass.
  void pass() { mix_bytes(366); }
};

// A 100-sample sound meets a 183-sample pass. Without a loop the last 83 samples are zeros and the
// channel lets go; with one, the sound starts over within the pass and ends at position 183 - 100
// = 83.
TEST_F(RawSounds, ThePassCopiesStopsAndWraps) {
  const struct {
    int loop;
    int32_t raw_pos_after;  // -1: the channel stopped
  } cases[] = {{0, -1}, {1, 83}};
  for (const auto &k : cases) {
    csound *s = sound(100, k.loop);
    wexo_play_sound(s);
    ASSERT_EQ(s->channel, 8) << "the first idle extra channel";
    ASSERT_EQ(wexo_sound_is_playing(s), 1);
    pass();
    const mix_channel &c = ms0[8];
    for (int i = 0; i < 100; i++) ASSERT_EQ(c.out[i], 1000 + i) << "loop " << k.loop << " sample " << i;
    for (int i = 100; i < 183; i++)
      ASSERT_EQ(c.out[i], k.loop ? 1000 + (i - 100) : 0) << "loop " << k.loop << " sample " << i;
    if (k.raw_pos_after < 0) {
      EXPECT_EQ(c.raw_sound, nullptr) << "stopped in the pass that used the last sample";
      EXPECT_EQ(s->channel, -1);
      EXPECT_EQ(wexo_sound_is_playing(s), 0);
      // A further pass must clear the channel's buffer, which still held the ramp's 100 samples.
      pass();
      for (int i = 0; i < 183; i++) ASSERT_EQ(c.out[i], 0);
    } else {
      EXPECT_EQ(c.raw_sound, s);
      EXPECT_EQ(c.raw_pos, k.raw_pos_after);
      wexo_stop_sound(s);
      EXPECT_EQ(wexo_sound_is_playing(s), 0);
      EXPECT_EQ(c.raw_sound, nullptr);
    }
  }
}

TEST_F(RawSounds, ChannelChoiceWhenAllAreBusy) {
  // Channels 8-15 hold sounds of these lengths; 12 and 14 are the shortest
  // of 12-15 (8 is shorter still, but only 12-15 give way).
  const int32_t lengths[8] = {10, 500, 500, 500, 300, 400, 300, 400};
  // The looping round comes first and expects a refusal, the other a replacement. Stopping
  // everything between them puts held[i] on channel 8 + i again.
  for (int looping = 1; looping >= 0; looping--) {
    wexo_stop_all_sounds();
    std::vector<csound *> held;
    for (int i = 0; i < 8; i++) {
      // Just the two shortest candidates, on channels 12 and 14, change between rounds; the other
      // six sounds loop in both.
      held.push_back(sound(lengths[i], i == 4 || i == 6 ? looping : 1));
      wexo_play_sound(held.back());
      ASSERT_EQ(held.back()->channel, 8 + i);
    }
    csound *extra = sound(1000);
    wexo_play_sound(extra);
    if (looping) {
      EXPECT_EQ(wexo_sound_is_playing(extra), 0) << "the shortest sound on 12-15 loops";
      for (int i = 0; i < 8; i++) EXPECT_EQ(ms0[8 + i].raw_sound, held[i]);
    } else {
      // No pass has run, so 12 and 14 both still have their full 300 samples and the tie goes to
      // 12.
      EXPECT_EQ(extra->channel, 12) << "replaces the shortest, the lower channel on equal counts";
      EXPECT_EQ(ms0[12].raw_sound, extra);
      EXPECT_EQ(ms0[12].raw_pos, 0);
      EXPECT_EQ(held[4]->channel, -1);
      EXPECT_EQ(wexo_sound_is_playing(held[4]), 0);
      EXPECT_EQ(ms0[14].raw_sound, held[6]);
    }
  }
  // Channels 8-15 busy with sfx and no raw sound on 12-15: nothing plays.
  wexo_stop_all_sounds();
  synth_bank b;
  b.fill(0, 4, 30, 0, 5);
  for (int c = 8; c < 16; c++) wexo_play_sfx_ex(&b.sfx(0), 0, 0, b.cart, c);
  csound *s = sound(50);
  wexo_play_sound(s);
  EXPECT_EQ(wexo_sound_is_playing(s), 0);
  // The channels point into bank b, which is destroyed at the end of this scope, so they are
  // released first.
  wexo_stop_all_sounds();
}

TEST_F(RawSounds, PlayRestartsAndRefusesWhatItCannotPlay) {
  csound *s = sound(1000);
  wexo_play_sound(s);
  pass();
  EXPECT_EQ(ms0[8].raw_pos, 183);
  wexo_play_sound(s);
  EXPECT_EQ(s->channel, 8);
  EXPECT_EQ(ms0[8].raw_pos, 0) << "a playing sound starts over";

  // Channel 8 is taken, so 9 is where this sound would have gone had it been accepted.
  csound *eight = wexo_create_sound(100, 8);
  made.push_back(eight);
  wexo_play_sound(eight);
  EXPECT_EQ(wexo_sound_is_playing(eight), 0) << "16-bit sounds only";
  EXPECT_EQ(ms0[9].raw_sound, nullptr);

  // Play accepts a sound of no samples, and the pass has to end it: wrapping to the start would
  // never yield a sample, however often it was repeated.
  csound *empty = sound(0, 1);
  wexo_play_sound(empty);
  ASSERT_EQ(empty->channel, 9);
  pass();
  EXPECT_EQ(wexo_sound_is_playing(empty), 0) << "an empty looping sound ends at once";

  wexo_play_sound(nullptr);
  wexo_stop_sound(nullptr);
  EXPECT_EQ(wexo_sound_is_playing(nullptr), 0);
  wexo_sound_inited = 0;  // as before the device opened
  csound *later = sound(10);
  wexo_play_sound(later);
  EXPECT_EQ(wexo_sound_is_playing(later), 0);
  wexo_stop_sound(s);
  EXPECT_EQ(wexo_sound_is_playing(s), 1) << "stop does nothing without a device";
  // Without the device flag the volume call is ignored like play and stop, so the sound keeps the
  // 256 it was created with. The playing query above still answers.
  csound_set_volume(s, 99);
  EXPECT_EQ(s->volume, 256);
  wexo_sound_inited = 1;
  csound_set_volume(s, 99);
  EXPECT_EQ(s->volume, 99);
}

TEST_F(RawSounds, DestroyingAPlayingSoundStopsItsChannel) {
  // Made with ramp_sound because the test destroys it. At 5000 samples and looping, it is still on
  // its channel after a pass.
  csound *s = ramp_sound(5000, 1);
  wexo_play_sound(s);
  pass();
  ASSERT_EQ(ms0[8].raw_sound, s);
  EXPECT_EQ(wexo_any_sound_is_playing(), 1);
  wexo_destroy_sound(s);
  EXPECT_EQ(ms0[8].raw_sound, nullptr);
  EXPECT_EQ(wexo_items_created, live_at_start);
  EXPECT_EQ(wexo_any_sound_is_playing(), 0);
  pass();  // nothing reads the freed sound (the sanitizer build checks)

  // Also when the device is gone in between (the offline render still
  // runs the pass over the channels).
  csound *t = ramp_sound(5000, 1);
  wexo_play_sound(t);
  wexo_sound_inited = 0;
  // wexo_stop_sound does nothing while the flag is 0, so destroying has to detach the channel
  // regardless of it; otherwise ms0[8] would keep a pointer to freed memory.
  wexo_destroy_sound(t);
  wexo_sound_inited = 1;
  EXPECT_EQ(ms0[8].raw_sound, nullptr);
  pass();
  EXPECT_EQ(wexo_items_created, live_at_start);
}

TEST_F(RawSounds, RawSamplesReplaceTheSfxOnTheirChannel) {
  synth_bank b;
  b.fill(0, 4, 30, 0, 7);
  // Console audio mode leaves channels 8-15 out of the output. The setting is global, so it is put
  // back at the end for later tests.
  cconfig.console_audio_mode = 0;
  wexo_play_sfx_ex(&b.sfx(0), 0, 0, b.cart, 8);
  // The sfx occupies channel 8, which sends this sound to 9. Its 183 samples fill one pass
  // exactly, and the loop keeps it on the channel afterwards.
  csound *s = sound(183, 1, -500);
  wexo_play_sound(s);
  ASSERT_EQ(s->channel, 9);
  // Channel 9 now holds the sound; the sfx goes on channel 9 too.
  wexo_play_sfx_ex(&b.sfx(0), 0, 0, b.cart, 9);
  pass();
  // An exact match shows that the ramp replaces the sfx's samples; a sum of the two would differ
  // wherever the sfx is not zero.
  for (int i = 0; i < 183; i++) ASSERT_EQ(ms0[9].out[i], -500 + i);
  EXPECT_EQ(wexo_sfx_is_playing(&b.sfx(0)), 1);
  EXPECT_EQ(wexo_sfx_is_playing(&b.sfx(1)), 0);
  EXPECT_EQ(wexo_sfx_is_playing(nullptr), 0);
  wexo_stop_all_sounds();
  EXPECT_EQ(s->channel, -1) << "a stopped channel lets its sound go";
  cconfig.console_audio_mode = 1;
}

// The music handle, rendered offline (no device).
struct Music : ::testing::Test {
  // Owned by the fixture. A test that destroys it must set it to null, which TearDown's destroy
  // accepts.
  cmusic *music = nullptr;
  int live_at_start = 0;
  void SetUp() override {
    mixer_reset();
    // A fade left by an earlier song would hide the music handle's own state, since the fading
    // query looks at the song first.
    vorn5_fade = vorn5_fade_state{};
    // The clock stands at 1000 ms until a test moves it, so fade levels come out exact.
    wexo_set_test_clock(1, 1000);
    live_at_start = wexo_items_created;
    music = wexo_create_music();
    ASSERT_EQ(cmusic_load(music, fixture("one.xm").c_str()), 0);
  }
  void TearDown() override {
    // Destroyed before the count is compared, so that a module left behind would show up as a live
    // item.
    wexo_destroy_music(music);
    wexo_set_test_clock(0, 0);
    cconfig.music_volume = 256;
    EXPECT_EQ(wexo_items_created, live_at_start);
  }
  static std::string fixture(const char *name) { return std::string(VORN5_XM_FIXTURES) + "/" + name; }
  // The first count samples of the song as the media tool renders it.
  std::vector<int16_t> reference(int count) {
    // Renders the whole song straight from the module, without handle or mixer, and keeps the
    // start. A song shorter than count gives a shorter result, so callers check the size.
    csound *s = wexo_create_sound(wexo_calculate_xm_length(music->module), 16);
    wexo_mix_xm(music->module, s);
    const int16_t *d = static_cast<const int16_t *>(wexo_sound_lock(s));
    std::vector<int16_t> r(d, d + std::min(count, s->samples));
    wexo_destroy_sound(s);
    return r;
  }
  std::vector<int16_t> render(int count) {
    wexo_lock_audio();
    // Rounds up to whole passes and trims the excess: 44100 samples need 241 passes, 44103
    // samples, of which 3 are dropped.
    std::vector<int16_t> all = run_ticks((count + 182) / 183);
    wexo_unlock_audio();
    all.resize(size_t(count));
    return all;
  }
};

TEST_F(Music, TheOfflineRenderIsTheSongAtFullLevel) {
  EXPECT_EQ(wexo_music_is_playing(), 0);
  // After the handle come the fade-in time in milliseconds, the start position in the order table
  // and the loop flag.
  cmusic_play(music, 0, 0, 0);
  EXPECT_EQ(wexo_get_current_music(), music);
  EXPECT_EQ(wexo_get_xm_playstate(), &ps0);
  EXPECT_EQ(int32_t(fade_vol), 0x10000);
  EXPECT_EQ(wexo_music_is_playing(), 1);
  const std::vector<int16_t> want = reference(44100);
  ASSERT_EQ(want.size(), 44100u);
  const std::vector<int16_t> got = render(44100);
  int nonzero = 0;
  for (size_t i = 0; i < want.size(); i++) {
    ASSERT_EQ(got[i], want[i]) << "sample " << i;
    nonzero += want[i] != 0;
  }
  // Two silent renders would also compare equal, so the reference has to contain real sound.
  EXPECT_GT(nonzero, 1000) << "the fixture sounds";

  // Half the music volume: each sample halved (rounded down).
  cmusic_play(music, 0, 0, 0);
  // The song was just restarted, so half[i] lines up with want[i].
  cconfig.music_volume = 128;
  const std::vector<int16_t> half = render(4000);
  // The arithmetic shift rounds towards minus infinity: -3 becomes -2, where a division would give
  // -1.
  for (int i = 0; i < 4000; i++) ASSERT_EQ(half[i], vorn5_asr(want[i], 1)) << i;
}

TEST_F(Music, FadesStopsAndPositions) {
  cmusic_play(music, 0, 0, 0);
  cmusic_stop(0, 100);
  EXPECT_EQ(wexo_music_is_playing(), 1) << "fading out";
  // The states are 0 for no fade, 1 for fading in and 2 for fading out.
  EXPECT_EQ(wexo_music_get_fading_state(), 2);
  wexo_set_test_clock(1, 1050);
  // Moving the clock changes nothing until this update. At 50 of 100 ms the level is half of
  // 0x10000, which is 0x8000.
  wexo_update_music_fading();
  EXPECT_EQ(int32_t(fade_vol), 0x8000);
  wexo_set_test_clock(1, 1100);
  wexo_update_music_fading();
  EXPECT_EQ(int32_t(fade_vol), 0);
  EXPECT_EQ(ps0.active, 0) << "a completed fade to silence ends the player";
  EXPECT_EQ(wexo_music_is_playing(), 0);
  EXPECT_EQ(wexo_music_get_fading_state(), 0);
  for (int16_t v : render(500)) ASSERT_EQ(v, 0);

  // A fade in from silence over 1000 ms.
  cmusic_play(music, 1000, 0, 1);
  EXPECT_EQ(ps0.loop, 1);
  EXPECT_EQ(wexo_music_get_fading_state(), 1);
  // The fade in began at 1100, so 2100 is the end of its 1000 ms.
  wexo_set_test_clock(1, 2100);
  wexo_update_music_fading();
  EXPECT_EQ(int32_t(fade_vol), 0x10000);
  EXPECT_EQ(wexo_music_get_fading_state(), 0);

  // Positions: past the order table (2 entries) starts at the last entry,
  // below it at the first.
  const struct { int asked, position; } positions[] = {{99, 1}, {1, 1}, {0, 0}, {-5, 0}, {1 << 30, 1}};
  for (const auto &p : positions) {
    cmusic_play(music, 0, p.asked, 0);
    EXPECT_EQ(ps0.position, p.position) << p.asked;
  }
  cmusic_play(music, 0, 99, 0);
  for (int16_t v : render(2000)) ASSERT_EQ(v, 0) << "order 1 is the empty pattern";
}

TEST_F(Music, DisableAndDestroy) {
  cmusic *other = wexo_create_music();
  cmusic_play(music, 0, 0, 0);
  // Disabling acts when the handle is the current one; null, used below, disables whatever is
  // playing.
  disable_music(other);
  EXPECT_EQ(ps0.active, 1) << "another handle changes nothing";
  EXPECT_EQ(ps0.module, music->module);
  EXPECT_EQ(wexo_get_current_music(), music);
  cmusic_play(other, 0, 0, 0);
  EXPECT_EQ(wexo_get_current_music(), music) << "a handle without a module plays nothing";
  disable_music(nullptr);
  EXPECT_EQ(ps0.active, 0);
  EXPECT_EQ(ps0.module, nullptr);
  EXPECT_EQ(wexo_music_is_playing(), 0);

  // Loading into the current handle stops it; a failed load leaves none.
  cmusic_play(music, 0, 0, 0);
  // The old module is dropped before the new one is known to load, so after a failure the handle
  // is empty and the player stopped.
  EXPECT_EQ(cmusic_load(music, fixture("no_such.xm").c_str()), 1);
  EXPECT_EQ(music->module, nullptr);
  EXPECT_EQ(ps0.active, 0);
  EXPECT_EQ(cmusic_load(nullptr, fixture("one.xm").c_str()), 1);
  EXPECT_EQ(cmusic_load_from_file(music, nullptr), 1);
  cfile *f = wexo_fopen(fixture("one.xm").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(cmusic_load_from_file(music, f), 0);
  wexo_fclose(f);

  // Destroying the current handle stops it under the lock.
  cmusic_play(other, 0, 0, 0);
  cmusic_play(music, 0, 0, 0);
  ASSERT_EQ(ps0.active, 1);
  wexo_destroy_music(music);
  // Keeps TearDown from destroying the handle a second time.
  music = nullptr;
  EXPECT_EQ(ps0.active, 0);
  EXPECT_EQ(ps0.module, nullptr);
  EXPECT_EQ(wexo_get_current_music(), nullptr);
  for (int16_t v : render(400)) ASSERT_EQ(v, 0);
  wexo_destroy_music(other);
  wexo_destroy_music(nullptr);
}

TEST_F(Music, SoundInitClearsTheBufferAndThePlayersModule) {
  cmusic_play(music, 0, 0, 0);
  // Runs the song through the buffer first, so the zeros checked below come from the init. The
  // module itself still belongs to the handle, which frees it in TearDown.
  render(400);
  wexo_sound_init(22050, 1);
  EXPECT_EQ(ps0.module, nullptr);
  for (int i = 0; i < VORN5_MIX_MAX; i++) ASSERT_EQ(xmbuf[i], 0);
  EXPECT_EQ(wexo_music_is_playing(), 0);
}

TEST_F(Music, TheSongsFadeStateComesFirst) {
  synth_bank b;
  for (int v = 0; v < 4; v++) b.fill(v, 4, 30, 0, 5), b.cart->music[0].sfx[v] = v;
  wexo_play_vorn5_song(b.cart, 0, 1000);
  EXPECT_EQ(wexo_music_get_fading_state(), 1);
  // The song's fade ran from 1000 to 2000 ms, so at 3000 it is over and the handle's own fade can
  // show through the query.
  wexo_set_test_clock(1, 3000);
  wexo_update_music_fading();
  EXPECT_EQ(wexo_music_get_fading_state(), 0);
  cmusic_stop(0, 1000);
  EXPECT_EQ(wexo_music_get_fading_state(), 2);
  wexo_stop_all_sounds();
}

TEST(EarlierForms, OldOscillator) {
  osc_state o{};
  int16_t buf[64];
  o.vol = 0;
  o.phase_a = 0x1234;
  o.phase_b = 0x777;
  // The filler shows that a silent tick writes zeros and does not simply leave the buffer alone.
  // Such a tick also resets phase A but keeps phase B.
  std::fill(std::begin(buf), std::end(buf), int16_t(99));
  mix_osc_tick_old(&o, buf, 64);
  for (int16_t v : buf) ASSERT_EQ(v, 0);
  EXPECT_EQ(o.phase_a, 0);
  EXPECT_EQ(o.phase_b, 0x777);

  // Square at vol 4: w = 6, 6 x 6143 / 2048 = 17.
  o = osc_state{};
  o.wave = 3;
  o.vol = 4;
  o.inc_a = 0x1000;
  mix_osc_tick_old(&o, buf, 32);
  // An increment of 0x1000 gives 16 samples per cycle, 8 of each sign, so 32 samples are two full
  // cycles and phase A ends back at 0.
  for (int i = 0; i < 32; i++) ASSERT_EQ(buf[i], (i % 16) < 8 ? -17 : 17) << i;
  EXPECT_EQ(o.phase_a, 0);

  // Every waveform runs phase A by its increment.
  for (int wave = 0; wave < 8; wave++) {
    o = osc_state{};
    o.wave = wave;
    o.vol = 2240;
    o.inc_a = 777;
    o.spike = 2240;
    mix_osc_tick_old(&o, buf, 64);
    // 64 x 777 = 49728, still below one turn of 0x10000.
    EXPECT_EQ(o.phase_a, 64 * 777 % 0x10000) << wave;
  }
  // Triangle at A = 0x8000: tri 49152 / 4 x 2688 / 2048 = 16128.
  o = osc_state{};
  // The weight w is one and a half times vol, as in the square case where 4 gave 6, so 1792 gives
  // 2688.
  o.vol = 1792;
  o.phase_a = 0x8000;
  mix_osc_tick_old(&o, buf, 1);
  EXPECT_EQ(buf[0], 16128);
}

TEST(EarlierForms, SmallOperations) {
  // Two bumps per cycle, the second reaching just 2730 at 0xc000. The cycle starts and ends at
  // -8192, so the wrap makes no step.
  const struct { int32_t x, v; } organ[] = {
      {0, -8192}, {0x2000, 0}, {0x4000, 8192}, {0x6000, 0}, {0x8000, -8192}, {0xc000, 10922 - 8192}, {0xffff, -8192},
  };
  for (const auto &k : organ) EXPECT_EQ(inst5(k.x), k.v) << k.x;

  int16_t a[5] = {24000, -24000, 100, 32767, -32768};
  const int16_t b[5] = {24000, -24000, -50, 32767, -32768};
  // Adds b into a through the soft clip: 48000 is 23424 over the knee at 24576 and keeps a fifth
  // of that, 4684, giving 29260. The sum 50 lies below the knee and passes unchanged.
  mix_down(a, b, 5);
  const int16_t want[5] = {29260, -29260, 50, int16_t(softclip(65534)), int16_t(softclip(-65536))};
  for (int i = 0; i < 5; i++) EXPECT_EQ(a[i], want[i]) << i;

  // Whole notes: the fine form at fraction 0, without its limits.
  for (int32_t note = 0; note < 64; note++) {
    EXPECT_EQ(get_dx_for_note(note), vorn5_phase_increment(note << 16)) << note;
    EXPECT_EQ(get_dx_for_note_fine(note << 16), vorn5_phase_increment(note << 16));
  }
  EXPECT_EQ(get_dx_for_note(36), 1554);
  // Note 120 is 84 semitones, or 7 octaves, above 36, and each octave doubles the increment.
  EXPECT_EQ(get_dx_for_note(120), 1554 << 7) << "past 0x8000";
  EXPECT_EQ(get_dx_for_note(-100), 1) << "below 8";
  // Extreme notes would need shifts far wider than 32 bits, so the result is held at INT32_MAX at
  // the top and 0 at the bottom.
  EXPECT_EQ(get_dx_for_note(INT32_MAX), INT32_MAX);
  EXPECT_EQ(get_dx_for_note(INT32_MIN), 0);
}

TEST(EarlierForms, InstrumentNote) {
  mixer_reset();
  mix_channel c{};
  const mix_note parent{40, 3, 6, 0};
  testing::internal::CaptureStdout();
  // With no bank on the channel there is no instrument to read, so the parent note itself comes
  // back.
  EXPECT_EQ(generate_sfx_inst_note(&c, &parent, 40), &parent);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "no cart!\n");

  synth_bank b;
  // The parent's 3 selects this sfx as its instrument. At speed 4, inst_tick / 4 is the
  // instrument's note and the remainder the tick within it.
  sfx_record &inst = b.fill(3, 4, 30, 5, 4);
  inst.notes[1].effect = 4;
  inst.notes[2].effect = 5;
  c.bank = b.cart;
  c.tick = 7;
  c.inst_tick = 1;  // note 0, tick 1 of 4
  const mix_note *n = generate_sfx_inst_note(&c, &parent, 40);
  // The result lives in the channel, in the slot chosen by the parity of c.tick, so a later call
  // with the same parity overwrites it.
  EXPECT_EQ(n, &c.scratch[1]) << "odd tick";
  // The instrument sounds as written at pitch 24; a parent at 40 raises it by 16, to 46.
  EXPECT_EQ(n->pitch, 30 + 40 - 24);
  EXPECT_EQ(n->waveform, 5);
  EXPECT_EQ(n->volume, 4 * 6 * 256);
  c.tick = 8;
  c.inst_tick = 5;  // note 1 (fade in), tick 1 of 4
  n = generate_sfx_inst_note(&c, &parent, 30);
  EXPECT_EQ(n, &c.scratch[0]);
  // Both volumes multiply, and the fade in has reached (256 + 256) / 4 = 128 of 256: 24 x 128 =
  // 3072.
  EXPECT_EQ(n->volume, 4 * 6 * ((1 * 256 + 256) / 4));
  c.inst_tick = 9;  // note 2 (fade out), tick 1 of 4
  // The fade out has 3 of 4 ticks left, 192 of 256: 24 x 192 = 4608.
  EXPECT_EQ(generate_sfx_inst_note(&c, &parent, 30)->volume, 4 * 6 * ((3 << 8) / 4));
  // A looping instrument wraps first; past note 31 it is silent.
  inst.loop_start = 2;
  inst.loop_end = 4;
  // Tick 16 is note 4, the loop end, so it goes back the loop's 2 notes, 8 ticks, to note 2 with
  // its effect 5. The wrapped tick is stored in the channel.
  c.inst_tick = 16;
  EXPECT_EQ(generate_sfx_inst_note(&c, &parent, 24)->effect, 5);
  EXPECT_EQ(c.inst_tick, 8);
  inst.loop_end = 0;
  inst.loop_start = 0;
  // Note 40, past the last one. The loop was cleared first, as it would have wrapped this tick
  // back into range.
  c.inst_tick = 4 * 40;
  EXPECT_EQ(generate_sfx_inst_note(&c, &parent, 24)->volume, 0);
  c.inst_tick = -3;
  EXPECT_EQ(generate_sfx_inst_note(&c, &parent, 24)->volume, 0);
}

TEST(Queries, ChannelLinesOnTheBackPage) {
  mixer_reset();
  wexo_text_init();
  wexo_back_page = wexo_create_bitmap(128, 128, 8);
  cbitmap *want = wexo_create_bitmap(128, 128, 8);
  synth_bank b;
  b.fill(0, 4, 30, 0, 5);
  // Voice 1 gets 64, one past the last sfx index, so channel 5 belongs to the song but has nothing
  // to play.
  for (int v = 0; v < 4; v++) b.cart->music[0].sfx[v] = v == 1 ? 64 : 0;
  wexo_play_vorn5_song(b.cart, 0, 0);
  wexo_play_sfx_ex(&b.sfx(0), 0, 3, b.cart, 2);
  EXPECT_EQ(wexo_any_sound_is_playing(), 1);
  debug_vorn5_channels();
  for (int i = 0; i < 16; i++) {
    char line[32];
    // Channel 2 plays an sfx outside the song and shows P alone. The song's channels 4-7 show P
    // and S, except the empty voice on 5, which has no S.
    const char p = i == 2 || (i >= 4 && i < 8) ? 'P' : '-';
    const char s = i >= 4 && i < 8 && i != 5 ? 'S' : '-';
    std::snprintf(line, sizeof line, "chan %d %c %c %d", i, p, s, ms0[i].ticks_left);
    // Sixteen lines of 8 pixels fill the 128-pixel page exactly.
    wexo_draw_text(want, line, wexo_font2, 0, 8 * i);
  }
  int lit = 0;
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++) {
      ASSERT_EQ(wexo_row8(wexo_back_page, y)[x], wexo_row8(want, y)[x]) << x << "," << y;
      lit += wexo_row8(want, y)[x] != 0;
    }
  // Guards against two blank pages comparing equal.
  EXPECT_GT(lit, 500);
  wexo_stop_all_sounds();
  EXPECT_EQ(wexo_any_sound_is_playing(), 0);
  wexo_destroy_bitmap(want);
  wexo_destroy_bitmap(wexo_back_page);
  // Cleared before the next call, which would otherwise draw into the bitmap just destroyed.
  wexo_back_page = nullptr;
  debug_vorn5_channels();  // no page: nothing drawn
  wexo_text_exit();
}

}  // namespace
