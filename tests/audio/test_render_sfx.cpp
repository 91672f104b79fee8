// The offline render of one sfx into a WAV file, as the sound export does
// it: a square and a triangle at pitch 33 (440 Hz), volume 7, speed 16.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "render_sfx.h"
#include "synth_fixture.h"

namespace {

std::vector<uint8_t> read_all(const std::string &path) {
  std::vector<uint8_t> data;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return data;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  std::fclose(f);
  return data;
}

uint32_t le32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

TEST(RenderSfx, SquareAndTriangleAt440Hz) {
  mixer_reset();
  synth_bank b;
  b.fill(0, 16, 33, 3, 7);
  b.fill(1, 16, 33, 0, 7);
  const std::string path = ::testing::TempDir() + "vorn5_render_%d.wav";
  ASSERT_EQ(render_sfx_command(b.cart, "0", path), 0);
  ASSERT_EQ(render_sfx_command(b.cart, "1", path), 0);
  for (int which = 0; which < 2; which++) {
    const std::vector<uint8_t> wav = read_all(::testing::TempDir() + "vorn5_render_" + std::to_string(which) + ".wav");
    ASSERT_EQ(wav.size(), 187436u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(le32(&wav[4]), 187428u);
    EXPECT_EQ(le32(&wav[24]), 22050u);
    EXPECT_EQ(le32(&wav[40]), 187392u);
    std::vector<int16_t> s((wav.size() - 44) / 2);
    std::memcpy(s.data(), wav.data() + 44, s.size() * 2);
    ASSERT_EQ(s.size(), 93696u);
    EXPECT_EQ(s[0], 0) << "the first sample";
    const int16_t peak = which == 0 ? 8062 : 16128;
    EXPECT_EQ(*std::max_element(s.begin(), s.end()), peak);
    if (which == 0) {
      EXPECT_EQ(*std::min_element(s.begin(), s.end()), -peak);
    }
    // The first 64 samples ramp in from the silent state before.
    for (int i = 0; i < 64; i++) ASSERT_LE(std::abs(s[i]), peak * i / 64 + 1) << i;
    // Frequency from the sign changes over the whole sfx.
    int changes = 0;
    for (size_t i = 1; i < s.size(); i++) changes += (s[i - 1] < 0) != (s[i] < 0);
    const double hz = changes / 2.0 / (double(s.size()) / 22050.0);
    EXPECT_NEAR(hz, 439.75, 439.75 * 0.005) << which;
  }
}

}  // namespace
