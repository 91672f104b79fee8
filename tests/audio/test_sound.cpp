// Sound control: the voice allocation, lengths, stops and loop release,
// songs and the patterns-advanced counter, fades on the test clock, the
// queries and the history query, the volume setters.
#include <SDL.h>
#include <gtest/gtest.h>

#include "synth_fixture.h"
#include "vorn5_audio.h"

namespace {

// Checks the control calls mostly by reading the channel array ms0 straight after them, and mixes
// a few ticks only where time has to pass. Each fixture test starts from a reset mixer, an idle
// fade, a test clock at 1000 ms and sixteen filled sfx. Sfx go to channels 0-3, or 8-15 outside
// console audio mode, and songs to 4-7. A timed fade moves only when a test sets the clock and
// then calls wexo_update_music_fading. The last test does without the fixture and runs a real SDL
// device, so there the channels are read under the audio lock.
struct SoundControl : ::testing::Test {
  synth_bank b;
  void SetUp() override {
    mixer_reset();
    wexo_set_test_clock(1, 1000);
    vorn5_fade = vorn5_fade_state{};
    // Sfx i gets speed 4 + i, pitch 30, waveform 0 and volume 5, so no two start out with the same
    // speed.
    for (int i = 0; i < 16; i++) b.fill(i, 4 + i, 30, 0, 5);
  }
  void TearDown() override {
    wexo_stop_all_sounds();
    wexo_set_test_clock(0, 0);
    // The mask is global state and would reserve voices in later tests.
    pstate.cart_state.music_channel_mask = 0;
  }
  // Takes the channel before the length, the other way round from wexo_play_sfx_ex. Returns the
  // channel that was used, or -1 when nothing was started.
  int play(int i, int channel = -1, int length = 0) { return wexo_play_sfx_ex(&b.sfx(i), 0, length, b.cart, channel); }
  // A song on channels 4-7 from pattern 0, every voice on.
  void song() {
    for (int v = 0; v < 4; v++) b.cart->music[0].sfx[v] = 10 + v;
    wexo_play_vorn5_song(b.cart, 0, 0);
  }
};

TEST_F(SoundControl, AllocationInConsoleAudioMode) {
  EXPECT_EQ(play(0), 0);
  EXPECT_EQ(play(1), 1);
  EXPECT_EQ(play(2), 2) << "idle voices in order";
  wexo_stop_all_sounds();

  song();
  // Bits 0 and 1 reserve voices 0 and 1 for the song. Both are idle, yet the automatic choice
  // passes them over.
  pstate.cart_state.music_channel_mask = 0b0011;
  EXPECT_EQ(play(0), 2) << "rule c: the first voice the song does not reserve";
  wexo_stop_all_sounds();

  // Speeds 8, 4, 4 and 9: the smallest, the higher voice on equal speeds.
  const int speeds[4] = {8, 4, 4, 9};
  for (int v = 0; v < 4; v++) {
    b.sfx(v).speed = speeds[v];
    ASSERT_EQ(play(v, v), v);
  }
  // Voices 1 and 2 share the smallest speed, 4, and the higher one gives way.
  EXPECT_EQ(play(5), 2) << "rule d";
  EXPECT_EQ(ms0[2].sfx, &b.sfx(5));

  song();
  pstate.cart_state.music_channel_mask = 0b1111;
  // A named channel is granted even though the mask reserves it; only the automatic choice below
  // is refused.
  for (int v = 0; v < 4; v++) ASSERT_EQ(play(v, v), v);
  EXPECT_EQ(play(6), -1) << "every voice busy and reserved";
  // A refused start must leave the playing voices as they were.
  for (int v = 0; v < 4; v++) EXPECT_NE(ms0[v].sfx, &b.sfx(6));
}

TEST_F(SoundControl, AllocationOfTheExtraChannels) {
  cconfig.console_audio_mode = 0;
  const int speeds[8] = {5, 3, 3, 7, 7, 7, 7, 7};
  for (int c = 0; c < 8; c++) {
    b.sfx(c).speed = speeds[c];
    ASSERT_EQ(play(c), 8 + c) << "the first idle extra channel";
  }
  // Channels 9 and 10 share the smallest speed, 3. Here the lower one gives way, unlike in console
  // audio mode.
  EXPECT_EQ(play(9), 9) << "the smallest speed, the lower channel on equal speeds";
  EXPECT_EQ(wexo_play_sfx_ex(&b.sfx(1), 0, 0, b.cart, 16), -1);
  EXPECT_EQ(wexo_play_sfx_ex(&b.sfx(1), 0, 0, b.cart, -2), -1);
  // The mode is global and TearDown does not restore it.
  cconfig.console_audio_mode = 1;
}

TEST_F(SoundControl, LengthsStopsAndTakeOver) {
  b.sfx(0).speed = 10;
  ASSERT_EQ(play(0, -1, 3), 0);
  EXPECT_EQ(ticks_until_silent(0, 100), 30) << "3 notes of speed 10";

  b.sfx(1).speed = 2;
  b.sfx(1).loop_start = 8;
  wexo_play_sfx(&b.sfx(1), b.cart);
  // 8 notes of speed 2 make 16 ticks.
  EXPECT_EQ(ms0[0].ticks_left, 16) << "loop start 8 and end 0: 8 notes";
  EXPECT_EQ(ticks_until_silent(0, 100), 16);

  for (int v = 0; v < 4; v++) play(v, v);
  song();
  // A null sfx with channel -1 stops voices 0-3 and leaves the song's channels alone.
  wexo_play_sfx_ex(nullptr, 0, 0, b.cart, -1);
  for (int v = 0; v < 4; v++) {
    EXPECT_EQ(ms0[v].sfx, nullptr) << v;
    EXPECT_NE(ms0[v + 4].sfx, nullptr) << "the song plays on " << v;
  }
  play(3, 5);
  EXPECT_EQ(ms0[5].sfx, &b.sfx(3)) << "an explicit channel takes over";
  // The channel has left the song, so it no longer counts as a song voice.
  EXPECT_EQ(ms0[5].music, 0);

  // Release: a looping sfx plays on past its loop end.
  sfx_record &loop = b.fill(7, 1, 30, 0, 5);
  loop.loop_start = 0;
  loop.loop_end = 4;
  wexo_play_sfx(&loop, b.cart);
  run_ticks(20);
  // The loop is 4 notes of speed 1, so tick keeps returning to 0 and never reaches 4. After the
  // release it counts on, and 20 more ticks bring it to at least 20.
  EXPECT_LT(ms0[0].tick, 4);
  wexo_release_looping_vorn5_channel(0);
  run_ticks(20);
  EXPECT_GE(ms0[0].tick, 20);
  wexo_release_looping_vorn5_channel(99);  // nothing
  wexo_stop_sfx(&loop);
  EXPECT_EQ(ms0[0].sfx, nullptr);
}

TEST_F(SoundControl, SongsAndThePatternCounter) {
  for (int p = 0; p < 3; p++)
    for (int v = 0; v < 4; v++) b.cart->music[p].sfx[v] = v == 2 ? 64 : v;
  // This sfx sets the pattern's length, 32 notes of speed 1. Sfx 1 and 3 would need 5 * 32 = 160
  // and 7 * 32 = 224 ticks and are cut off by the step to the next pattern.
  b.fill(0, 1, 30, 0, 5);  // 32 ticks a pattern
  wexo_play_vorn5_song(b.cart, 0, 0);
  EXPECT_EQ(int32_t(wexo_state.patterns_advanced), 0);
  EXPECT_EQ(int32_t(wexo_state.current_pattern), 0);
  // A voice that is off still belongs to the song: music is set while sfx stays null.
  EXPECT_EQ(ms0[6].music, 1);
  EXPECT_EQ(ms0[6].sfx, nullptr) << "voice 2 is off";
  // The result is 0 although the song is playing, so 0 from this call does not mean stopped.
  EXPECT_EQ(wexo_vorn5_song_is_playing(b.cart), 0);
  EXPECT_EQ(wexo_music_is_playing(), 1);
  run_ticks(31);
  EXPECT_EQ(ms0[6].tick, 31) << "the silent voice keeps time";
  // 366 bytes are 183 samples, one tick: the 32nd, which ends the pattern.
  mix_bytes(366);
  EXPECT_EQ(int32_t(wexo_state.patterns_advanced), 1) << "once a pass, whatever the voices";
  EXPECT_EQ(int32_t(wexo_state.current_pattern), 1);
  EXPECT_EQ(ms0[4].pattern, 1);
  EXPECT_EQ(ms0[6].pattern, 1);
  run_ticks(32);
  EXPECT_EQ(int32_t(wexo_state.patterns_advanced), 2);
  wexo_play_vorn5_song(b.cart, 1, 0);
  // A new start sets the counter back to 0, whichever pattern it begins with.
  EXPECT_EQ(int32_t(wexo_state.patterns_advanced), 0);
  EXPECT_EQ(int32_t(wexo_state.current_pattern), 1);
  wexo_stop_vorn5_song(b.cart);
  EXPECT_EQ(wexo_music_is_playing(), 0);

  // Out of range and empty patterns start nothing.
  wexo_play_vorn5_song(b.cart, 64, 0);
  wexo_play_vorn5_song(b.cart, -1, 0);
  wexo_play_vorn5_song(nullptr, 0, 0);
  wexo_play_vorn5_song(b.cart, 9, 0);  // every voice off
  EXPECT_EQ(wexo_music_is_playing(), 0);
}

TEST_F(SoundControl, FadesOnTheTestClock) {
  song();
  EXPECT_EQ(int32_t(fade_vol), 0x10000) << "fade 0: full at once";
  cmusic_stop(0, 1000);
  wexo_set_test_clock(1, 1500);
  wexo_update_music_fading();
  // 500 of 1000 ms have passed, so half of the full 0x10000 is left.
  EXPECT_EQ(int32_t(fade_vol), 0x8000);
  EXPECT_EQ(wexo_music_is_playing(), 1);
  wexo_set_test_clock(1, 2000);
  wexo_update_music_fading();
  // The update that reaches 0 also stops the song's voices; no further call is needed.
  EXPECT_EQ(int32_t(fade_vol), 0);
  EXPECT_EQ(wexo_music_is_playing(), 0) << "the song voices stopped";

  // At rest at 0 nothing sounds without a start, and every start plays,
  // however the starts and stops follow each other between two updates.
  wexo_update_music_fading();
  EXPECT_EQ(wexo_music_is_playing(), 0);
  song();
  EXPECT_EQ(wexo_music_is_playing(), 1) << "a start after silence plays";
  wexo_update_music_fading();
  EXPECT_EQ(wexo_music_is_playing(), 1);
  cmusic_stop(0, 0);
  EXPECT_EQ(wexo_music_is_playing(), 0) << "a stop with fade 0 at once";
  song();
  cmusic_stop(0, 0);
  song();
  wexo_update_music_fading();
  EXPECT_EQ(wexo_music_is_playing(), 1) << "stop, start, stop, start: the last start plays";
  cmusic_stop(0, 500);
  // The stop was made at 2000 ms with a fade of 500, so 2600 lies past its end.
  wexo_set_test_clock(1, 2600);
  wexo_update_music_fading();
  EXPECT_EQ(wexo_music_is_playing(), 0) << "and its fade to silence stops it";

  // A fade in over 1,000 ms, and a clock that wraps during a fade.
  wexo_set_test_clock(1, 0x7fffff00);
  for (int v = 0; v < 4; v++) b.cart->music[0].sfx[v] = 10 + v;
  wexo_play_vorn5_song(b.cart, 0, 1000);
  EXPECT_EQ(int32_t(fade_vol), 0);
  EXPECT_EQ(wexo_music_is_playing(), 1) << "a fade under way stops nothing";
  wexo_set_test_clock(1, int32_t(0x7fffff00u + 250u));  // past the wrap
  wexo_update_music_fading();
  EXPECT_EQ(int32_t(fade_vol), 0x4000);
  // Any length: no overflow.
  cmusic_stop(0, 0x7fffffff);
  wexo_set_test_clock(1, int32_t(0x7fffff00u + 250u + 0x40000000u));
  wexo_update_music_fading();
  EXPECT_NEAR(int32_t(fade_vol), 0x4000 / 2, 2);
}

TEST_F(SoundControl, Queries) {
  b.sfx(3).speed = 4;
  play(3, 1);
  play(3, 2);
  // At speed 4, tick 20 is note 5 and tick 9 is note 2. Channel 1 decides, though channel 2 is
  // further on.
  ms0[2].tick = 20;
  ms0[1].tick = 9;
  EXPECT_EQ(wexo_get_sfx_playing_note(&b.sfx(3)), 2) << "the lower channel's note";
  EXPECT_EQ(wexo_get_sfx_playing_note(&b.sfx(4)), -1);
  EXPECT_EQ(wexo_get_sfx_playing_note(nullptr), -1);
  EXPECT_EQ(wexo_get_vorn5_channel_sfx(2), &b.sfx(3));
  EXPECT_EQ(wexo_get_vorn5_channel_sfx(16), nullptr);
  EXPECT_EQ(wexo_get_vorn5_channel_sfx(-1), nullptr);

  const mixer_state_record none = *wexo_get_vorn5_mixer_state(-1, 5000);
  EXPECT_EQ(none.sfx, nullptr);
  EXPECT_EQ(none.tick, 0);
  EXPECT_EQ(none.pattern, 0);
  EXPECT_EQ(wexo_get_vorn5_song_ticks(), 0);

  song();
  for (int v = 0; v < 4; v++) ms0[4 + v].tick = 3 * v;
  // The song voices stand at ticks 0, 3, 6 and 9.
  EXPECT_EQ(wexo_get_vorn5_song_ticks(), 9);
  // One pass of 1,024 samples (46 ms): its records spread over the pass.
  mix_bytes(2048);
  const mix_channel &c = ms0[4];
  ASSERT_GT(c.hist_count, 2);
  // Integer division gives 46 ms. A query 23 ms into the pass should therefore hit the middle one
  // of its records.
  const int32_t d = 1024 * 1000 / 22050;
  const mixer_state_record mid = *wexo_get_vorn5_mixer_state(-1, c.cur_est + d / 2);
  const mixer_state_record &want = c.hist[(c.hist_count - 1) / 2];
  EXPECT_EQ(mid.tick, want.tick);
  EXPECT_EQ(mid.sfx, want.sfx);
  // A time before the pass gives its first record, and a time after it the last one.
  EXPECT_EQ(wexo_get_vorn5_mixer_state(-1, c.cur_est - 100)->tick, c.hist[0].tick);
  EXPECT_EQ(wexo_get_vorn5_mixer_state(-1, c.cur_est + 10000)->tick, c.hist[c.hist_count - 1].tick);
  EXPECT_EQ(wexo_get_vorn5_mixer_state(99, 0)->tick, 0);
  // A pass shorter than a millisecond: the first record, no division by 0.
  mix_bytes(20);
  EXPECT_EQ(wexo_get_vorn5_mixer_state(4, c.cur_est + 5)->tick, c.hist[0].tick);
}

TEST_F(SoundControl, VolumeSetters) {
  ASSERT_EQ(wexo_sound_inited, 0);
  cconfig.sound_volume = 200;
  wexo_set_sound_volume(100);
  EXPECT_EQ(int32_t(cconfig.sound_volume), 200) << "no device yet";
  wexo_sound_inited = 1;  // as an open device leaves it
  wexo_set_sound_volume(100);
  EXPECT_EQ(int32_t(cconfig.sound_volume), 100);
  wexo_sound_inited = 0;
  // The music volume is taken without a device, unlike the sound volume above.
  wexo_set_music_volume(77);
  EXPECT_EQ(int32_t(cconfig.music_volume), 77);
  cconfig.sound_volume = 256;
  cconfig.music_volume = 256;
}

TEST_F(SoundControl, BadValuesFromCarts) {
  for (int ch : {-100, -2, 16, 1 << 30}) EXPECT_EQ(play(0, ch), -1) << ch;
  // Oversized and negative start notes and lengths do not refuse the start: the channel comes back
  // as usual, and the ticks below must cope with the values.
  EXPECT_EQ(wexo_play_sfx_ex(&b.sfx(0), 1 << 30, 1 << 30, b.cart, 0), 0);
  EXPECT_EQ(wexo_play_sfx_ex(&b.sfx(1), -5, -7, b.cart, 1), 1);
  run_ticks(3);
  wexo_release_looping_vorn5_channel(-5);
  wexo_release_looping_vorn5_channel(16);
  wexo_play_vorn5_song(b.cart, 1 << 20, 1 << 30);
  // A negative fade time works like 0, and the volume is down at once.
  cmusic_stop(0, -100);
  wexo_update_music_fading();
  EXPECT_EQ(int32_t(fade_vol), 0);
}

// The device's callback reads the cart's records from SDL's audio thread, so destroying the cart
// has to take its voices off the channels. Song voices and plain sfx are both playing when that
// happens.
TEST(SoundControlDevice, DestroyingAPlayingCartStopsItsVoicesFirst) {
  mixer_reset();
  cconfig.headless = 0;
  cconfig.mix_buffer_size = 256;
  wexo_sound_init(22050, 1);
  ASSERT_NE(wexo_audio_device, 0u);
  vorn5_cart *cart = wexo_create_vorn5_cart();
  for (int i = 0; i < 8; i++) {
    cart->sfx[i].speed = 3;
    for (sfx_note &n : cart->sfx[i].notes) n.pitch = 30, n.waveform = i, n.volume = 5;
  }
  for (int v = 0; v < 4; v++) cart->music[0].sfx[v] = 4 + v;
  wexo_play_vorn5_song(cart, 0, 0);
  wexo_play_sfx(&cart->sfx[1], cart);
  wexo_play_sfx(&cart->sfx[2], cart);
  SDL_Delay(30);
  wexo_destroy_vorn5_cart(cart);
  // The device is still running, so the channels may only be read while its callback is locked
  // out.
  wexo_lock_audio();
  for (const mix_channel &c : ms0) {
    EXPECT_EQ(c.bank, nullptr);
    EXPECT_EQ(c.sfx, nullptr);
  }
  wexo_unlock_audio();
  SDL_Delay(30);  // the device runs on over the freed record's old place
  wexo_close_audio_device();
  cconfig.mix_buffer_size = 1024;
}

}  // namespace
