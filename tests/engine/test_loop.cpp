// The frame loop in-process, with hooks of this test program.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "wexo.h"

namespace {
int updates = 0, draws = 0;
int skip_on_even = 0;
}  // namespace

int wexo_main_init(int, char **) { return 0; }
int wexo_main_update() {
  updates++;
  // Updates count from 1, so passes 1, 3 and 5 draw while 2, 4 and 6 are skipped.
  if (skip_on_even && updates % 2 == 0) wexo_skip_frame();
  return 0;
}
int wexo_main_draw() {
  draws++;
  return 0;
}
int wexo_main_exit() { return 0; }

namespace {

class FrameLoop : public testing::Test {
 protected:
  void SetUp() override {
    wexo_config_default();
    cconfig.headless = 1;
    cconfig.foreground_sleep_ms = 0;
    cconfig.background_sleep_ms = 0;
    wexo_system_active = 1;
    // The counters outlive each test, so they restart here to keep the odd and even passes
    // predictable.
    updates = draws = skip_on_even = 0;
  }
  double pass_ms() {
    auto t0 = std::chrono::steady_clock::now();
    wexo_frame_pass();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
};

TEST_F(FrameLoop, SkippedFramesAreNotDrawn) {
  skip_on_even = 1;
  for (int i = 0; i < 6; i++) wexo_frame_pass();
  EXPECT_EQ(updates, 6);
  EXPECT_EQ(draws, 3);
  // Update 6 was even, so the flag is still set here; the next pass must clear it before deciding
  // whether to draw.
  EXPECT_EQ(skip_frame, 1) << "the flag stays until the next pass clears it";
  skip_on_even = 0;
  wexo_frame_pass();
  EXPECT_EQ(draws, 4);
}

TEST_F(FrameLoop, PerformanceLineCountsDrawnUpdates) {
  cconfig.perf_timing = 3;
  perf_timing_frame = 0;
  // The statistics are engine globals that SetUp leaves alone, so samples from an earlier test
  // would otherwise count.
  for (int i = 0; i < 4; i++) stage_samples[i] = 0, stage_ms[i] = 0, stage_max_ms[i] = 0;
  skip_on_even = 1;
  testing::internal::CaptureStdout();
  for (int i = 0; i < 7; i++) wexo_frame_pass();
  std::string out = testing::internal::GetCapturedStdout();
  // Passes 1-3 draw 1 and 3; passes 4-6 draw 5.
  EXPECT_EQ(out.find("[wexo] "), 0u) << out;
  EXPECT_NE(out.find("   2/3\n[wexo] "), std::string::npos) << out;
  // The searched text is seven characters long, so a distance of 7 from the end means the second
  // line closes the output. Pass 7 prints nothing but draws, which leaves the single sample
  // checked below.
  EXPECT_EQ(out.size() - out.rfind("   1/3\n"), 7u) << out;
  EXPECT_EQ(stage_samples[0], 1) << "the statistics start again after each line";
}

TEST_F(FrameLoop, SleepFollowsFocus) {
  cconfig.foreground_sleep_ms = 40;
  cconfig.background_sleep_ms = 0;
  // One millisecond of slack allows for a sleep that measures slightly short.
  EXPECT_GE(pass_ms(), 39.0);
  wexo_system_active = 0;
  EXPECT_LT(pass_ms(), 39.0) << "in the background the background setting holds";
  cconfig.background_sleep_ms = 1000;
  // The bound lies well above the 200 ms clamp to tolerate a slow machine, yet below the 1000 ms
  // an unclamped sleep would take.
  EXPECT_LT(pass_ms(), 600.0) << "sleeps are clamped to 200 ms";
}

}  // namespace
