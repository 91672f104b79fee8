// The presentation rules: pixel perfect, pre-scale, the destination
// rectangle, the window size and the frames-per-second value.
#include <gtest/gtest.h>

#include <climits>

#include "wexo.h"

namespace {

// Feeds sizes and settings to the wexo_view functions and compares the results with fixed figures.
// The pixel-perfect decision comes first, since its result is an argument of both the pre-blit
// scale and the destination rectangle. The tests share no state: each builds its own config
// records, so a setting changed in one cannot reach another. A table covers the ordinary choices,
// and later tests cover overrides, window size, frame rate and extreme sizes.
struct view_case {
  const char *what;
  wexo_view_sizes sizes;  // window, wexo_screen, page, windowed
  // -1 leaves the choice to the automatic rule; 0 and 1 force it off and on.
  int pixel_perfect_setting;
  int pp, pre;
  wexo_view_rect rect;
};

// In the 1920x1080 row with a 144x136 page, the height limits the fit: 1080 * 144 / 136 gives 1143
// after truncation, and x is (1920 - 1143) / 2 = 388. Forced pixel perfect never goes below one
// page, so a 100x60 window gets 128x128 at (100 - 128) / 2 = -14 and (60 - 128) / 2 = -34: the
// origin may be negative.
TEST(View, DecisionTable) {
  const view_case cases[] = {
      {"full screen 1280x720, screen 640x540", {1280, 720, 640, 540, 128, 128, 0}, -1, 0, 4, {280, 0, 720, 720}},
      {"windowed 1024x768", {1024, 768, 1024, 768, 128, 128, 1}, -1, 1, 1, {128, 0, 768, 768}},
      {"windowed 1024x768, pixel_perfect 0", {1024, 768, 1024, 768, 128, 128, 1}, 0, 0, 4, {128, 0, 768, 768}},
      {"windowed 1024x768, 144x136 page", {1024, 768, 1024, 768, 144, 136, 1}, -1, 1, 1, {152, 44, 720, 680}},
      {"full screen 1920x1080", {1920, 1080, 640, 540, 128, 128, 0}, -1, 1, 1, {448, 28, 1024, 1024}},
      {"full screen 1920x1080, 144x136 page", {1920, 1080, 640, 540, 144, 136, 0}, -1, 0, 4, {388, 0, 1143, 1080}},
      {"pixel_perfect 1 forces nearest", {1280, 720, 640, 540, 128, 128, 0}, 1, 1, 1, {320, 40, 640, 640}},
      {"window smaller than the page", {100, 60, 100, 60, 128, 128, 1}, -1, 0, 1, {20, 0, 60, 60}},
      {"the same, forced nearest: at least one page", {100, 60, 100, 60, 128, 128, 1}, 1, 1, 1, {-14, -34, 128, 128}},
      {"width-limited, a multiple fits", {1024, 2000, 1024, 2000, 128, 128, 0}, -1, 1, 1, {0, 488, 1024, 1024}},
      {"width-limited, too much lost", {1000, 2000, 1000, 2000, 128, 128, 0}, -1, 0, 4, {0, 500, 1000, 1000}},
      {"no window", {0, 0, 640, 540, 128, 128, 1}, -1, 0, 4, {0, 0, 0, 0}},
      {"no page", {1024, 768, 1024, 768, 0, 0, 1}, -1, 0, 4, {0, 0, 0, 0}},
  };
  for (const view_case &c : cases) {
    SCOPED_TRACE(c.what);
    // A new record for each row, so that only pixel_perfect differs from the defaults.
    wexo_config_record cfg;
    cfg.pixel_perfect = c.pixel_perfect_setting;
    const int pp = wexo_view_pixel_perfect(c.sizes, cfg);
    EXPECT_EQ(pp, c.pp);
    EXPECT_EQ(wexo_view_preblit_scale(c.sizes, cfg, pp), c.pre);
    const wexo_view_rect r = wexo_view_dest_rect(c.sizes, cfg, pp);
    EXPECT_EQ(r.x, c.rect.x);
    EXPECT_EQ(r.y, c.rect.y);
    EXPECT_EQ(r.w, c.rect.w);
    EXPECT_EQ(r.h, c.rect.h);
  }
}

TEST(View, SettingsThatOverrideTheRules) {
  const wexo_view_sizes full = {1280, 720, 640, 540, 128, 128, 0};
  wexo_config_record cfg;
  // draw_rect wins over every rule, centring included.
  cfg.draw_rect[0] = 10, cfg.draw_rect[1] = 10, cfg.draw_rect[2] = 300, cfg.draw_rect[3] = 200;
  for (int pp : {0, 1}) {
    const wexo_view_rect r = wexo_view_dest_rect(full, cfg, pp);
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, 10);
    EXPECT_EQ(r.w, 300);
    EXPECT_EQ(r.h, 200);
  }
  // Only with a positive width and height.
  cfg.draw_rect[3] = 0;
  // A zero height discards the whole draw_rect, its width of 300 included, and the fitted 720
  // comes back.
  EXPECT_EQ(wexo_view_dest_rect(full, cfg, 0).w, 720);

  // A page 800 wide is never pixel perfect by the automatic rule.
  wexo_config_record plain;
  // 800 * 5 fills the 4000 window exactly, so it is the page width alone that rules this out.
  EXPECT_EQ(wexo_view_pixel_perfect({4000, 4000, 4000, 4000, 800, 400, 1}, plain), 0);
  EXPECT_EQ(wexo_view_pixel_perfect({4000, 4000, 4000, 4000, 719, 400, 1}, plain), 1);

  // preblit_scale 3 gives 3 unless pixel perfect or software blit apply.
  wexo_config_record three;
  three.preblit_scale = 3;
  EXPECT_EQ(wexo_view_preblit_scale(full, three, 0), 3);
  EXPECT_EQ(wexo_view_preblit_scale(full, three, 1), 1);
  three.software_blit = 1;
  EXPECT_EQ(wexo_view_pixel_perfect(full, three), 1);
  // Passing 0 for pixel perfect shows that software blit alone holds the scale at 1.
  EXPECT_EQ(wexo_view_preblit_scale(full, three, 0), 1);
  three.software_blit = 0;
  three.framebuffer = 1;
  EXPECT_EQ(wexo_view_preblit_scale(full, three, 0), 1);
}

TEST(View, WindowSizeAndFps) {
  int32_t w, h;
  wexo_view_window_size(1, 20, 20, 128, 128, 640, 540, &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 540);
  wexo_view_window_size(1, 20, 20, 128, 128, 640, 480, &w, &h);  // the software path's fallback
  EXPECT_EQ(h, 480);
  // One side too small is enough to reject the pair: the width becomes 640 although 1024 was
  // usable.
  wexo_view_window_size(1, 1024, 31, 128, 128, 640, 540, &w, &h);
  EXPECT_EQ(w, 640);
  wexo_view_window_size(1, 1024, 768, 128, 128, 640, 540, &w, &h);
  EXPECT_EQ(w, 1024);
  // With a first argument of 0 the requested size is ignored and the page size is returned.
  wexo_view_window_size(0, 1024, 768, 128, 120, 640, 540, &w, &h);
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, 120);

  const struct {
    int64_t dt;
    int fps;
  } frames[] = {{0, 1000}, {1, 1000}, {2, 500}, {16, 62}, {1000, 1}, {1500, 1}, {-5, 1000}};
  // The value is 16.16 fixed point, so the shift drops the fraction: 1000 / 16 = 62.5 reads as 62.
  // Zero and negative times give 1000, and 1500 ms gives 1, not 0.
  for (const auto &f : frames) EXPECT_EQ(wexo_view_fps(f.dt) >> 16, f.fps) << f.dt;
}

TEST(View, ExtremeSizesStayInRange) {
  // Sizes from config.txt and the command line are outside input: nothing
  // may overflow, and a rectangle never comes out negative in size.
  const int32_t values[] = {1, 2, 31, 127, 128, 719, 720, 65535, INT32_MAX};
  wexo_config_record cfg;
  cfg.preblit_scale = 8;
  for (int32_t ww : values)
    for (int32_t wh : values)
      for (int32_t pw : values)
        for (int32_t ph : {1, 128, 65535, INT32_MAX})
          for (int windowed : {0, 1}) {
            const wexo_view_sizes v = {ww, wh, ww, wh, pw, ph, windowed};
            const int pp = wexo_view_pixel_perfect(v, wexo_config_record{});
            const wexo_view_rect r = wexo_view_dest_rect(v, cfg, pp);
            ASSERT_GE(r.w, 0);
            ASSERT_GE(r.h, 0);
            const int pre = wexo_view_preblit_scale(v, cfg, pp);
            ASSERT_GE(pre, 1);
            ASSERT_LE(pre, 8);
            if (pre > 1) {
              // Widened to 64 bits because INT32_MAX * 8 would overflow the check itself. A scale
              // of 1 is exempt, as the page may already be wider than the limit.
              ASSERT_LE(int64_t(pw) * pre, int64_t(WEXO_VIEW_MAX_SCALED));
            }
          }
}

}  // namespace
