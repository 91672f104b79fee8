// The mix pass: soft clip, the tick stream of the offline render, passes
// split at 4,096 samples, the callback's silence rules, volume, the console
// audio mode and the summing tree, the post-mix hook and the capture, bad
// buffer sizes and volumes, and the lock against a running dummy device.
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "mixer_fixture.h"
#include "wexo_stream.h"

namespace {

TEST(Softclip, Table) {
  const struct { int32_t in, out; } cases[] = {
      {48000, 29260}, {24575, 24575}, {24576, 24576}, {65534, 32767}, {-24576, -24576},
      {-65536, -32768}, {0, 0}, {-24575, -24575}, {-24577, -24576}, {24581, 24577},
  };
  for (const auto &c : cases) EXPECT_EQ(softclip(c.in), c.out) << c.in;
  for (int32_t x = -65536; x <= 65534; x++) {
    const int32_t y = softclip(x);
    ASSERT_TRUE(y >= -32768 && y <= 32767) << x;
  }
}

TEST(OfflineRender, OneTickPer366ByteCall) {
  mixer_reset();
  for (int call = 1; call <= 5; call++) {
    const std::vector<int16_t> out = mix_bytes(366);
    EXPECT_EQ(out.size(), 183u);
    for (int c = 0; c < VORN5_CHANNELS; c++) {
      EXPECT_EQ(ms0[c].tick, call) << "channel " << c;
      EXPECT_EQ(ms0[c].read_pos, VORN5_TICK);
    }
  }
}

TEST(OfflineRender, PassOf2048BytesKeeps74Samples) {
  mixer_reset();
  mix_bytes(2048);
  EXPECT_EQ(ms0[0].tick, 6) << "1,024 samples take 5 whole ticks and part of a sixth";
  EXPECT_EQ(ms0[0].read_pos, 109);
  // The 74 samples left open the next pass.
  for (int i = 109; i < VORN5_TICK; i++) ms0[0].tick_buf[i] = int16_t(i);
  ms0[0].zero_ticks = 0;
  const std::vector<int16_t> next = mix_bytes(366);
  for (int i = 0; i < 74; i++) ASSERT_EQ(next[i], 109 + i) << i;
  EXPECT_EQ(ms0[0].tick, 7);
  EXPECT_EQ(ms0[0].read_pos, 109);
}

// A hook that numbers every output value in order, so a stream made of
// several passes shows where each pass began and how long it was.
std::vector<int> hook_lengths;
int hook_counter = 0;
void numbering_hook(int16_t *samples, int count) {
  hook_lengths.push_back(count);
  for (int i = 0; i < count; i++) samples[i] = int16_t(hook_counter++);
}

TEST(OfflineRender, LongCallIsSplitIntoPassesOf4096) {
  mixer_reset();
  wexo_set_post_mix_func(numbering_hook);
  hook_lengths.clear();
  hook_counter = 0;
  const std::vector<int16_t> one = mix_bytes(8192 * 2);
  const std::vector<int> one_lengths = hook_lengths;
  const int32_t one_tick = ms0[3].tick, one_pos = ms0[3].read_pos;

  mixer_reset();
  wexo_set_post_mix_func(numbering_hook);
  hook_lengths.clear();
  hook_counter = 0;
  std::vector<int16_t> two = mix_bytes(4096 * 2);
  const std::vector<int16_t> second = mix_bytes(4096 * 2);
  two.insert(two.end(), second.begin(), second.end());

  EXPECT_EQ(one, two);
  EXPECT_EQ(one_lengths, (std::vector<int>{4096, 4096}));
  EXPECT_EQ(hook_lengths, one_lengths);
  EXPECT_EQ(ms0[3].tick, one_tick);
  EXPECT_EQ(ms0[3].read_pos, one_pos);
  wexo_set_post_mix_func(nullptr);
}

TEST(Callback, SilenceAndPausedWriteZerosAndAdvanceNothing) {
  for (int which = 0; which < 3; which++) {
    mixer_reset();
    wexo_state.audio_rate = 22050;
    wexo_state.audio_channels = 1;
    inject(0, {1000, 2000, 3000});
    if (which == 0) wexo_state.audio_silence = 1;
    if (which == 1) wexo_state.paused = 1;
    if (which == 2) wexo_state.audio_rate = 44100;  // the device plays another format
    std::vector<int16_t> stream(1024, 0x5555);
    wexo_mixer_callback(nullptr, reinterpret_cast<uint8_t *>(stream.data()), 2048);
    for (int16_t s : stream) ASSERT_EQ(s, 0) << which;
    for (const mix_channel &c : ms0) EXPECT_EQ(c.tick, 0) << which;
    EXPECT_EQ(ms0[0].read_pos, 0) << which;
  }
  // With the flags clear and the formats equal the pass runs.
  mixer_reset();
  wexo_state.audio_rate = 22050;
  wexo_state.audio_channels = 1;
  inject(0, {1000, 2000, 3000});
  std::vector<int16_t> stream(1024, 0x5555);
  wexo_mixer_callback(nullptr, reinterpret_cast<uint8_t *>(stream.data()), 2048);
  EXPECT_EQ(stream[0], 1000);
  EXPECT_EQ(stream[2], 3000);
  EXPECT_EQ(ms0[0].tick, 5);
}

TEST(Mix, SoundVolume) {
  // Values below the soft clip's knee pass the summing tree unchanged.
  const std::vector<int16_t> in = {-1, 3, 1000, -1000, 24000, -24001};
  const struct { int32_t volume; std::vector<int16_t> out; } cases[] = {
      {0, {0, 0, 0, 0, 0, 0}},
      {256, in},
      {128, {-1, 1, 500, -500, 12000, -12001}},
      {-7, {0, 0, 0, 0, 0, 0}},                    // below the range: muted
      {100000, in},                                // above: as 256
  };
  for (const auto &c : cases) {
    mixer_reset();
    cconfig.sound_volume = c.volume;
    inject(0, in);
    const std::vector<int16_t> out = mix_bytes(int(in.size()) * 2);
    EXPECT_EQ(out, c.out) << c.volume;
  }
  cconfig.sound_volume = 256;
}

sfx_record quiet_sfx;  // a record whose presence on a voice is all that matters here

TEST(Mix, ConsoleAudioModeSilencesTheSongVoiceAndLeavesOutExtraChannels) {
  mixer_reset();
  for (int c = 0; c < VORN5_CHANNELS; c++) inject(c, {int16_t(c < 15 ? 1 << c : 1000)});
  ms0[2].sfx = &quiet_sfx;
  std::vector<int16_t> out = mix_bytes(2);
  EXPECT_EQ(out[0], 0xff & ~(1 << 6)) << "channels 0-7 without song channel 6";
  ms0[2].sfx = nullptr;

  // Channels 8-15 still step: a pass of two ticks renders one on each.
  mixer_reset();
  mix_bytes(366 * 2);
  for (int c = 8; c < VORN5_CHANNELS; c++) EXPECT_EQ(ms0[c].tick, 2);

  mixer_reset();
  cconfig.console_audio_mode = 0;
  for (int c = 0; c < VORN5_CHANNELS; c++) inject(c, {int16_t((c + 1) * 100)});
  ms0[2].sfx = &quiet_sfx;
  out = mix_bytes(2);
  EXPECT_EQ(out[0], 13600) << "all 16, nothing silenced";
  ms0[2].sfx = nullptr;
  cconfig.console_audio_mode = 1;
}

TEST(Mix, PairwiseTree) {
  // Saturating values show the order of the sums: sequential accumulation
  // with a clip at each step would give other results.
  mixer_reset();
  inject(0, {20000});
  inject(1, {20000});
  inject(2, {-20000});
  inject(3, {-20000});
  EXPECT_EQ(mix_bytes(2)[0], 0) << "(0,1) and (2,3) first, then (0,2)";

  mixer_reset();
  inject(0, {30000});
  inject(4, {30000});
  inject(1, {-30000});
  // (0,1) = 0, then channel 4's value passes (4,5), (4,6) and (0,4), each
  // level clipping it again.
  EXPECT_EQ(mix_bytes(2)[0], softclip(softclip(softclip(30000))));

  // Outside console audio mode the last step pairs channel 0 with channel 8.
  mixer_reset();
  cconfig.console_audio_mode = 0;
  inject(0, {30000});
  inject(1, {30000});
  inject(8, {30000});
  inject(9, {30000});
  const int32_t quarter = softclip(softclip(softclip(60000)));  // (0,1), (0,2), (0,4)
  EXPECT_EQ(mix_bytes(2)[0], softclip(2 * quarter)) << "(0,8) last";
  cconfig.console_audio_mode = 1;
}

TEST(Mix, Stereo44100WritesEachSampleFourTimes) {
  mixer_reset(44100, 2);
  inject(0, {100, -200, 300});
  const std::vector<int16_t> out = mix_bytes(24);  // n = 3
  EXPECT_EQ(out, (std::vector<int16_t>{100, 100, 100, 100, -200, -200, -200, -200, 300, 300, 300, 300}));
  EXPECT_EQ(ms0[0].read_pos, 3);
}

TEST(Mix, OtherFormatsAndOddLengthsGiveZerosNotGarbage) {
  const struct { int rate, channels, len; } cases[] = {
      {48000, 1, 512}, {22050, 2, 512}, {22050, 0, 300}, {22050, -3, 300}, {44100, 1, 200},
      {22050, 1, 7}, {22050, 1, 1}, {44100, 2, 13}, {22050, 1, 1 << 20}, {0, 1, 64},
  };
  for (const auto &c : cases) {
    mixer_reset(c.rate, c.channels);
    std::vector<uint8_t> stream(size_t(c.len), 0x55);
    wexo_mixer_callback_0(nullptr, stream.data(), c.len);
    if (!(c.rate == 22050 && c.channels == 1)) {
      for (uint8_t b : stream) ASSERT_EQ(b, 0) << c.rate << " " << c.channels << " " << c.len;
    } else {
      EXPECT_EQ(stream.back(), c.len % 2 ? 0 : stream.back()) << "an odd last byte is zeroed";
    }
  }
}

TEST(PostMixHook, OncePerPassBeforeCapture) {
  mixer_reset();
  EXPECT_EQ(wexo_audio_end(), nullptr) << "no capture running";
  wexo_set_post_mix_func(numbering_hook);
  hook_lengths.clear();
  hook_counter = 0;
  wexo_audio_rec();
  std::vector<int16_t> all;
  for (int pass = 0; pass < 100; pass++) {
    const std::vector<int16_t> out = mix_bytes(2048);
    all.insert(all.end(), out.begin(), out.end());
  }
  cfile *rec = wexo_audio_end();
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(hook_lengths, std::vector<int>(100, 1024));
  ASSERT_EQ(rec->length, 102400 * 2);
  EXPECT_EQ(std::memcmp(rec->data, all.data(), all.size() * 2), 0);
  EXPECT_EQ(wexo_audio_end(), nullptr) << "ended";
  // The next capture starts empty in the same stream.
  wexo_audio_rec();
  mix_bytes(366);
  EXPECT_EQ(wexo_audio_end(), rec);
  EXPECT_EQ(rec->length, 366);
  wexo_set_post_mix_func(nullptr);
}

TEST(Capture, DropsWhatDoesNotFitUntilTheMainThreadMakesRoom) {
  mixer_reset();
  wexo_audio_rec();
  for (int pass = 0; pass < 400; pass++) mix_bytes(2048);  // 819,200 bytes
  cfile *rec = wexo_audio_end();
  ASSERT_NE(rec, nullptr);
  EXPECT_LE(rec->length, rec->capacity);
  EXPECT_LT(rec->length, 819200) << "no room was made";

  wexo_audio_rec();
  for (int pass = 0; pass < 400; pass++) {
    mix_bytes(2048);
    wexo_audio_upkeep();  // the frame loop's part
  }
  rec = wexo_audio_end();
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->length, 819200);
}

TEST(Device, HeadlessOrNoBufferOpensNothingAndTheRenderStillWorks) {
  for (int variant = 0; variant < 2; variant++) {
    cconfig.mix_buffer_size = variant == 0 ? 1024 : 0;
    mixer_reset();  // headless for variant 0
    if (variant == 1) {
      cconfig.headless = 0;
      wexo_sound_init(22050, 1);
    }
    EXPECT_EQ(wexo_audio_device, 0u);
    EXPECT_EQ(wexo_sound_inited, 0);
    EXPECT_EQ(int32_t(wexo_state.wanted_audio_rate), 22050);
    EXPECT_EQ(int32_t(wexo_state.wanted_audio_channels), 1);
    EXPECT_EQ(mix_bytes(366).size(), 183u);
    EXPECT_EQ(ms0[0].tick, 1);
  }
  cconfig.mix_buffer_size = 1024;
}

int32_t locked_tick() {
  wexo_lock_audio();
  const int32_t t = ms0[0].tick;
  wexo_unlock_audio();
  return t;
}

bool wait_for_ticks(int32_t from, int32_t more) {
  for (int i = 0; i < 400; i++) {
    if (locked_tick() >= from + more) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(Device, TheRecursiveLockHoldsARunningDummyDevice) {
  mixer_reset();
  cconfig.headless = 0;
  cconfig.mix_buffer_size = 256;
  wexo_sound_init(22050, 1);
  ASSERT_NE(wexo_audio_device, 0u) << SDL_GetError();
  EXPECT_EQ(wexo_sound_inited, 1);
  EXPECT_EQ(int32_t(wexo_state.audio_rate), 22050);
  EXPECT_EQ(int32_t(wexo_state.audio_channels), 1);
  ASSERT_TRUE(wait_for_ticks(locked_tick(), 3)) << "the dummy device runs the mix pass";

  EXPECT_EQ(wexo_lock_audio(), 1);
  EXPECT_EQ(wexo_lock_audio(), 2);
  wexo_unlock_audio();
  const int32_t held = ms0[0].tick;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(ms0[0].tick, held) << "one unlock of two keeps the callback blocked";
  wexo_unlock_audio();
  EXPECT_TRUE(wait_for_ticks(held, 3)) << "the second unlock lets it run";

  // Silenced, the running device advances nothing.
  wexo_state.audio_silence = 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  const int32_t silent = locked_tick();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(locked_tick(), silent);
  wexo_state.audio_silence = 0;

  // The engine's exit pauses the device and leaves it open: no mix pass
  // runs after it returns, and the process ends without SDL's drain.
  const SDL_AudioDeviceID open = wexo_audio_device;
  EXPECT_EQ(wexo_sound_exit(), 0);
  EXPECT_EQ(wexo_audio_device, open);
  EXPECT_EQ(SDL_GetAudioDeviceStatus(open), SDL_AUDIO_PAUSED);
  const int32_t stopped = ms0[0].tick;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(ms0[0].tick, stopped) << "the callback runs no more";
  // A restart's start-up plays the same device again.
  wexo_sound_init(22050, 1);
  EXPECT_EQ(wexo_audio_device, open);
  EXPECT_TRUE(wait_for_ticks(locked_tick(), 3));

  wexo_close_audio_device();
  EXPECT_EQ(wexo_audio_device, 0u);
  EXPECT_EQ(wexo_sound_inited, 0);
  cconfig.mix_buffer_size = 1024;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace
