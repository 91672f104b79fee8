// The offline render of the sound export: the audio lock and the silence flag
// held for every tick of an sfx and released after it, the length rule, the
// raw bytes in the stream and the WAV file's header and size.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "vorn5_cart.h"
#include "vorn5_sound_export.h"
#include "vorn5_mixer.h"
#include "wexo_config.h"
#include "wexo_core.h"
#include "wexo_sound.h"
#include "wexo_stream.h"

namespace {

struct tick_seen {
  int lock_depth;
  int silence;
};
std::vector<tick_seen> ticks_seen;

void watch_tick(int16_t *, int) {
  const int depth = wexo_lock_audio();
  wexo_unlock_audio();
  ticks_seen.push_back({depth, int(wexo_state.audio_silence)});
}

class ExportRender : public testing::Test {
 protected:
  void SetUp() override {
    cconfig.headless = 1;  // no device: every mix pass is the render's
    wexo_sound_init(22050, 1);
    cart = wexo_create_vorn5_cart();
    saved = pitem->cart;
    pitem->cart = cart;
    ticks_seen.clear();
    wexo_set_post_mix_func(watch_tick);
  }
  void TearDown() override {
    wexo_set_post_mix_func(nullptr);
    pitem->cart = saved;
    wexo_destroy_vorn5_cart(cart);
  }
  vorn5_cart *cart = nullptr;
  vorn5_cart *saved = nullptr;
};

TEST_F(ExportRender, LockAndSilenceHeldForEachTickAndReleasedAfter) {
  const struct {
    int speed, ticks;
  } cases[] = {{16, 512}, {0, 32}, {-3, 32}, {1, 32}, {2, 64}};
  for (const auto &c : cases) {
    cart->sfx[5].speed = c.speed;
    EXPECT_EQ(vorn5_sfx_render_ticks(&cart->sfx[5]), c.ticks);
    ticks_seen.clear();
    cbuffer *out = wexo_create_buffer(16);
    ASSERT_EQ(export_raw(out, 5, -1), 0);
    EXPECT_EQ(out->length, c.ticks * VORN5_EXPORT_TICK_BYTES) << c.speed;
    wexo_destroy_buffer(out);
    ASSERT_GE(ticks_seen.size(), size_t(c.ticks));
    for (const tick_seen &t : ticks_seen) {
      EXPECT_GE(t.lock_depth, 2);  // the render's own hold, and the probe's
      EXPECT_EQ(t.silence, 1);
    }
    EXPECT_EQ(wexo_lock_audio(), 1);  // released after the sfx
    wexo_unlock_audio();
    EXPECT_EQ(wexo_state.audio_silence, 0);
  }
}

TEST_F(ExportRender, WavFileHeaderAndFailures) {
  cart->sfx[0].speed = 1;
  const std::string path = testing::TempDir() + "vorn5_export_test.wav";
  ASSERT_EQ(export_wav(path.c_str(), 0, -1), 0);
  FILE *f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> data(100000);
  data.resize(std::fread(data.data(), 1, data.size(), f));
  std::fclose(f);
  ASSERT_EQ(data.size(), 44u + 32u * 366u);
  EXPECT_EQ(std::string(data.begin(), data.begin() + 4), "RIFF");
  const uint32_t riff = data[4] | data[5] << 8 | data[6] << 16 | uint32_t(data[7]) << 24;
  const uint32_t body = data[40] | data[41] << 8 | data[42] << 16 | uint32_t(data[43]) << 24;
  EXPECT_EQ(riff, 32u * 366u + 36u);
  EXPECT_EQ(body, 32u * 366u);
  std::remove(path.c_str());
  // A folder that does not exist, and a full disk: nothing left behind.
  EXPECT_EQ(export_wav((testing::TempDir() + "no/such/folder/x.wav").c_str(), 0, -1), 1);
  wexo_fail_disk_writes = 1;
  EXPECT_EQ(export_wav(path.c_str(), 0, -1), 1);
  wexo_fail_disk_writes = 0;
  EXPECT_EQ(std::fopen(path.c_str(), "rb"), nullptr);
  // No capture running.
  EXPECT_EQ(export_wav(path.c_str(), -2, -1), 1);
}

}  // namespace
