// Presentation under SDL's dummy video driver (a window surface and the
// software renderer, nothing on a screen): the software path's nearest
// neighbour copy, and settings of any size that must never make the
// presentation write outside a buffer (the sanitizer build checks).
#include <gtest/gtest.h>

#include <SDL.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "test_util.h"
#include "wexo.h"

namespace {

class Present : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    cconfig = wexo_config_record{};
    cconfig.windowed = 1;
    wexo_state = wexo_state_record{};
    wexo_video_init();
    wexo_text_init();
  }
  void TearDown() override {
    wexo_video_exit();
    wexo_text_exit();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    cconfig = wexo_config_record{};
    EXPECT_EQ(wexo_items_created, 0);
  }
  void open(int w, int h) {
    wexo_set_window_size(w, h);
    ASSERT_EQ(wexo_set_screen(128, 128, 8, 0x100), 0);
    for (int y = 0; y < 128; y++)
      for (int x = 0; x < 128; x++) wexo_back_page->rows[y][x] = uint8_t((x + 3 * y) % 256);
  }
  static SDL_Surface *surface() { return SDL_GetWindowSurface(SDL_GetWindowFromID(wexo_main_window_id())); }
};

TEST_F(Present, SoftwarePathCopiesByNearestNeighbour) {
  cconfig.software_blit = 1;
  open(1024, 768);
  wexo_blit_back_page();
  SDL_Surface *s = surface();
  ASSERT_TRUE(s);
  ASSERT_EQ(s->format->BytesPerPixel, 4);
  // Grey ramp palette: the colour of source pixel v is (v, v, v).
  for (int y = 0; y < 768; y += 7)
    for (int x = 0; x < 1024; x++) {
      const uint32_t got = static_cast<uint32_t *>(s->pixels)[size_t(y) * (s->pitch / 4) + x] & 0xffffff;
      uint32_t want = 0;
      if (x >= 128 && x < 896) {
        const int v = (((10922 * (x - 128)) >> 16) + 3 * (y / 6)) % 256;
        want = uint32_t(v) * 0x010101u;
      }
      ASSERT_EQ(got, want) << x << "," << y;
    }
}

TEST_F(Present, SizesOfAnyValueStayInsideTheBuffers) {
  const int32_t rects[][4] = {{10, 10, 300, 200},          {-500, -500, 4000, 4000},  {INT32_MAX, INT32_MAX, 100, 100},
                              {INT32_MIN, 0, INT32_MAX, 5}, {0, 0, INT32_MAX, INT32_MAX}, {1000, 700, 1, 1}};
  for (int software : {1, 0}) {
    cconfig.software_blit = software;
    cconfig.show_fps = 1;
    open(640, 480);
    for (const auto &r : rects)
      for (int pre : {0, 1, 8}) {
        for (int k = 0; k < 4; k++) cconfig.draw_rect[k] = r[k];
        cconfig.preblit_scale = pre;
        wexo_blit_back_page();
      }
    // Bitmaps shown at another origin are not shown at all.
    wexo_blit(wexo_back_page, wexo_screen, 0, 0, 5, 5, 128, 128);
    wexo_draw_sprite(wexo_back_page, wexo_screen, 1, 0, 0, 0, 100, 100);
    cconfig.draw_rect[2] = 0;
  }
}

TEST_F(Present, RendererPathAndRebuilds) {
  open(640, 480);
  EXPECT_EQ(wexo_get_windowed(), 1);
  cconfig.preblit_scale = 4;
  cconfig.pixel_perfect = 0;
  cconfig.show_fps = 1;
  for (int i = 0; i < 3; i++) wexo_blit_back_page();
  ASSERT_TRUE(fattened_back_page);
  EXPECT_EQ(fattened_back_page->width, 512);
  wexo_toggle_fullscreen();
  EXPECT_EQ(wexo_get_windowed(), 0);
  wexo_blit_back_page();
  wexo_toggle_fullscreen();
  wexo_blit_back_page();
  // A 32-bit page (as the scancode viewer opens) is presented as it is.
  ASSERT_EQ(wexo_set_screen(800, 480, 32, 4), 0);
  wexo_rectfill(wexo_back_page, 0, 0, 799, 479, 0x111122);
  wexo_blit_back_page();
  EXPECT_EQ(wexo_get_windowed(), 1);
}

// The window's lit pixels, and a window surface wiped to black (as when
// another window covered it).
int lit_pixels(SDL_Surface *s) {
  int n = 0;
  for (int y = 0; y < s->h; y++)
    for (int x = 0; x < s->w; x++) n += (static_cast<uint32_t *>(s->pixels)[size_t(y) * (s->pitch / 4) + x] & 0xffffff) != 0;
  return n;
}
void wipe(SDL_Surface *s) { std::memset(s->pixels, 0, size_t(s->h) * size_t(s->pitch)); }

TEST_F(Present, AnUnchangedPictureIsNotPresentedAgainUntilTheWindowMayHaveLostIt) {
  for (int software : {0, 1}) {
    SCOPED_TRACE(software);
    cconfig.software_blit = software;
    open(640, 480);
    wexo_blit_back_page();
    SDL_Surface *s = surface();
    ASSERT_TRUE(s);
    ASSERT_EQ(s->format->BytesPerPixel, 4);
    const int shown = lit_pixels(s);
    ASSERT_GT(shown, 0);
    // The same picture again: nothing is drawn.
    wipe(s);
    wexo_blit_back_page();
    EXPECT_EQ(lit_pixels(s), 0);
    // Contents lost (an expose): drawn in full.
    wexo_video_contents_lost();
    wexo_blit_back_page();
    EXPECT_EQ(lit_pixels(s), shown);
    // One changed page pixel, another palette entry or another destination
    // rectangle is a new picture.
    wipe(s);
    wexo_back_page->rows[5][5] ^= 1;
    wexo_blit_back_page();
    EXPECT_GT(lit_pixels(s), 0);
    wipe(s);
    wexo_palette[3 * 7] ^= 0x40;
    wexo_blit_back_page();
    EXPECT_GT(lit_pixels(s), 0);
    wipe(s);
    for (int k = 0; k < 4; k++) cconfig.draw_rect[k] = int32_t(10 + 90 * k);
    wexo_blit_back_page();
    EXPECT_GT(lit_pixels(s), 0);
    cconfig.draw_rect[2] = cconfig.draw_rect[3] = 0;
    // With the fps counter on, every frame is presented.
    cconfig.show_fps = 1;
    wexo_blit_back_page();
    wipe(s);
    wexo_blit_back_page();
    EXPECT_GT(lit_pixels(s), 0);
    cconfig.show_fps = 0;
    // A rebuilt window is drawn even with the last picture.
    wexo_blit_back_page();
    wexo_toggle_fullscreen();
    wexo_toggle_fullscreen();
    s = surface();
    ASSERT_TRUE(s);
    wipe(s);
    wexo_blit_back_page();
    EXPECT_GT(lit_pixels(s), 0);
    // A 32-bit page is compared word for word.
    ASSERT_EQ(wexo_set_screen(128, 128, 32, 0x100), 0);
    wexo_rectfill(wexo_back_page, 0, 0, 127, 127, 0x336699);
    wexo_blit_back_page();
    s = surface();
    ASSERT_TRUE(s);
    wipe(s);
    wexo_blit_back_page();
    EXPECT_EQ(lit_pixels(s), 0);
    wexo_rectfill(wexo_back_page, 3, 3, 3, 3, 0x336698);
    wexo_blit_back_page();
    EXPECT_GT(lit_pixels(s), 0);
  }
}

TEST(GpuNode, FoundOnlyForDeviceNodes) {
  const test_util::TempDir made("gpu_node_");
  ASSERT_FALSE(made.path().empty());
  const std::string root = made.path();
  auto touch = [&](const char *rel) {
    FILE *f = std::fopen((root + rel).c_str(), "w");
    ASSERT_TRUE(f) << rel;
    std::fclose(f);
  };
  auto clear = [&] {
    for (const char *rel : {"/dev/dri/card0", "/dev/dri/renderD128", "/dev/dri/by-path", "/dev/nvidiactl", "/dev/null"})
      std::remove((root + rel).c_str());
  };
  EXPECT_FALSE(wexo_gpu_node_exists(root.c_str()));  // no /dev at all
  ASSERT_EQ(mkdir((root + "/dev").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((root + "/dev/dri").c_str(), 0700), 0);
  EXPECT_FALSE(wexo_gpu_node_exists(root.c_str()));  // an empty /dev/dri
  const struct {
    const char *node;
    bool gpu;
  } cases[] = {{"/dev/dri/card0", true}, {"/dev/dri/renderD128", true}, {"/dev/nvidiactl", true},
               {"/dev/dri/by-path", false}, {"/dev/null", false}};
  for (const auto &c : cases) {
    clear();
    touch(c.node);
    EXPECT_EQ(wexo_gpu_node_exists(root.c_str()), c.gpu) << c.node;
  }
}

}  // namespace
