// Start-up, the update hook and shut-down through the in-process harness.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "harness/player_harness.h"
#include "vorn5_app.h"
#include "vorn5_machine.h"
#include "vorn5_settings.h"

namespace {

// Runs the whole player inside the test process and checks the global state it leaves, such as
// pstate, cconfig and wexo_back_page. Each test makes a fresh home folder, starts the player with
// a list of command-line options, may run some passes, and stops it. Stored settings and existing
// carts take effect during the start, so tests that need them write the files before calling
// harness_start.
struct ScreenCase {
  std::vector<std::string> args;
  int w, h;
};

TEST(Shell, BackPageFollowsTheDisplayOptions) {
  // Options, then the expected page width and height. A display is 128 pixels a side; zero or
  // negative counts act as 1, and 12 across is cut to 8, giving 8 x 128 = 1024. With the TV frame
  // on, the page is 144 x 136 even though 3 displays across would need 384.
  const ScreenCase cases[] = {
      {{}, 128, 128},
      {{"-displays_x", "3"}, 384, 128},
      {{"-displays_x", "12"}, 1024, 128},
      {{"-displays_x", "0", "-displays_y", "2"}, 128, 256},
      {{"-displays_x", "2", "-displays_y", "2"}, 256, 256},
      {{"-displays_y", "-4"}, 128, 128},
      {{"-tv_frame", "1", "-displays_x", "3"}, 144, 136},
  };
  for (const ScreenCase &c : cases) {
    // A new home for each case keeps settings stored by one from reaching the next.
    harness_fresh_home();
    harness_start(c.args);
    ASSERT_NE(wexo_back_page, nullptr);
    EXPECT_EQ(wexo_back_page->width, c.w) << c.args.size();
    EXPECT_EQ(wexo_back_page->height, c.h) << c.args.size();
    // The boot is started; nothing runs without it.
    EXPECT_EQ(pstate.cart_state.machine_mode, 2);
    // Must be read before any pass, because the count rises from -15 as console frames run.
    EXPECT_EQ(pstate.frame_count, -15);
    harness_run(3);
    harness_stop();
  }
}

TEST(Shell, SmallStoredScreenSizeIsReplaced) {
  const std::string appdata = harness_fresh_home();
  wexo_mkdir_parents(appdata.c_str(), 0755);
  // Only the width is below the replacement size, yet the pair is replaced as a whole: the result
  // is 580 x 540, not 580 x 600.
  harness_write_text(appdata + "config.txt", "screen_size 20 600\n");
  harness_start({});
  EXPECT_EQ(cconfig.screen_w, 580);
  EXPECT_EQ(cconfig.screen_h, 540);
  harness_stop();
}

TEST(Shell, StartUpLeavesTheMachineReady) {
  harness_fresh_home();
  harness_start({"-p", "hello there"});
  for (cbitmap *d : pstate.display_bitmap) {
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->width, 128);
  }
  // Compares pointers: the screen is the first display's own bitmap, not a copy of it.
  EXPECT_EQ(pstate.screen_bitmap, pstate.display_bitmap[0]);
  EXPECT_NE(pstate.output_bitmap, nullptr);
  EXPECT_NE(app.recording_bitmap, nullptr);
  EXPECT_NE(pstate.scratch_bitmap_8x8, nullptr);
  EXPECT_NE(pstate.boot_cart, nullptr);
  EXPECT_NE(pstate.cart_state.machine_cart, nullptr);
  EXPECT_NE(pitem->cart, nullptr);
  ASSERT_NE(pstate.font_pod, nullptr);
  EXPECT_EQ(pstate.font_pod->count, 256);
  for (ctext *t : pstate.code_tabs) {
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->tab_w, 4);
  }
  EXPECT_EQ(app.play_source, 2);
  EXPECT_EQ(cconfig.console_audio_mode, 1);
  EXPECT_STREQ(pstate.cart_state.next_param, "hello there");
  const std::string untitled = std::string(pstate.root_folder) + "untitled.vn";
  EXPECT_EQ(std::string(pstate.cart_state.cart_file), untitled);
  EXPECT_EQ(std::strlen(pstate.cart_state.hash_at_save), 40u);
  harness_stop();
}

TEST(Shell, UntitledNameSkipsTakenNames) {
  const std::string appdata = harness_fresh_home();
  wexo_mkdir_parents((appdata + "carts").c_str(), 0755);
  // The content is no valid cart; the name being taken is enough to make the start move on to the
  // next number.
  harness_write_text(appdata + "carts/untitled.vn", "x");
  harness_write_text(appdata + "carts/untitled_1.vn", "x");
  harness_start({});
  EXPECT_EQ(std::string(pstate.cart_state.cart_file), appdata + "carts/untitled_2.vn");
  harness_stop();
}

TEST(Shell, FlippedAmpersand) {
  const std::string appdata = harness_fresh_home();
  harness_start({});
  // Keeps the pixels by value, so that they outlast the first run and can be compared with the
  // second.
  std::vector<uint8_t> plain;
  cbitmap *g = static_cast<cbitmap *>(cpod_get_item(pstate.font_pod, 38, CPOD_BITMAP));
  ASSERT_NE(g, nullptr);
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 3; x++) plain.push_back(g->rows[y][x]);
  harness_stop();
  // The home is not made afresh here, so the second start reads this added line.
  harness_write_text(appdata + "config.txt", harness_read_text(appdata + "config.txt") + "flip_ampersand 1\n");
  harness_start({});
  g = static_cast<cbitmap *>(cpod_get_item(pstate.font_pod, 38, CPOD_BITMAP));
  // Column x must match column 2 - x of the plain glyph: for x = 0, y = 1 the index is 1 * 3 + 2 -
  // 0 = 5, the last pixel of row 1.
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 3; x++) EXPECT_EQ(g->rows[y][x], plain[size_t(y * 3 + 2 - x)]) << x << "," << y;
  harness_stop();
  // The line added above ended the file with a single newline, so the blank line looked for here
  // shows that the player wrote the setting back itself.
  EXPECT_NE(harness_read_text(appdata + "config.txt").find("\nflip_ampersand 1\n\n"), std::string::npos);
}

TEST(Shell, ExecCartRunsOneFramePerPassAndDraws) {
  harness_fresh_home();
  const std::string cart = testing::TempDir() + "harness_draw.vn";
  harness_write_text(cart, "vorn-5 cartridge // test\nversion 38\n__lua__\n"
                   "function _update() n = (n or 0) + 1 end\n"
                   "function _draw() cls(1) pset(5, 6, 8) print(\"hi\", 0, 0, 7) end\n");
  harness_start({"-x", cart});
  // The start only leaves the run command pending; the passes below carry it out and bring the
  // machine to mode 1.
  EXPECT_EQ(pstate.cart_state.pending_command, 1);
  harness_run(10);
  EXPECT_EQ(pstate.cart_state.machine_mode, 1);
  EXPECT_FALSE(wexo_quit);
  // The cart's colours reach the back page through the screen palette.
  ASSERT_NE(wexo_back_page, nullptr);
  EXPECT_EQ(wexo_getpixel(wexo_back_page, 5, 6), 8);
  EXPECT_EQ(wexo_getpixel(wexo_back_page, 100, 100), 1);
  harness_stop();
}

TEST(Shell, InjectedInputReachesTheEngine) {
  harness_fresh_home();
  harness_start({"-displays_x", "2"});
  harness_run(2);
  EXPECT_EQ(wexo_get_key_state(79), 0);
  harness.input.held[79] = 1;  // the right arrow
  // Lies on the second display, which covers x from 128 to 255.
  harness.input.mouse_x = 200;
  harness.input.mouse_y = 17;
  harness.input.mouse_buttons = 2;
  harness.typed = {'a', 'b'};
  harness_pass();
  // The value is 3 only on the pass where the key goes down; still held one pass later, it reads
  // 1.
  EXPECT_EQ(wexo_get_key_state(79), 3);
  harness_pass();
  EXPECT_EQ(wexo_get_key_state(79), 1);
  int x = 0, y = 0, b = 0;
  wexo_get_mouse(&x, &y, &b);
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 17);
  EXPECT_EQ(b, 2);
  ASSERT_TRUE(wexo_keypressed());
  EXPECT_EQ(wexo_readkey(), 'a');
  EXPECT_EQ(wexo_readkey(), 'b');
  harness.input.held[79] = 0;
  harness_pass();
  EXPECT_EQ(wexo_get_key_state(79), 0);
  harness_stop();
}

TEST(Shell, ErrorReportIsRecorded) {
  harness_fresh_home();
  const std::string cart = testing::TempDir() + "harness_error.vn";
  harness_write_text(cart, "vorn-5 cartridge // test\nversion 38\n__lua__\nlocal t = nil\nprint(t.x)\n");
  testing::internal::CaptureStdout();
  harness_start({"-x", cart});
  harness_run(20);
  // Ends the capture before the checks, so that their failure messages reach the real output. The
  // text itself is dropped, as harness.printed holds the lines.
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(wexo_quit);
  ASSERT_FALSE(harness.printed.empty());
  bool reported = false;
  for (const harness_line &l : harness.printed) reported = reported || l.text.find("attempt to index") != std::string::npos;
  EXPECT_TRUE(reported);
  harness_stop();
}

TEST(Shell, FrameLimitEndsTheRun) {
  harness_fresh_home();
  const std::string cart = testing::TempDir() + "harness_frames.vn";
  harness_write_text(cart, "vorn-5 cartridge // test\nversion 38\n__lua__\nfunction _update() end\n");
  harness_start({"-x", cart, "-frames", "7"});
  // Returns the passes really made; the frame limit ends the run well before 100.
  const int64_t passes = harness_run(100);
  EXPECT_TRUE(wexo_quit);
  EXPECT_LE(passes, 9);
  // The virtual clock moves 34 ms a pass, so 9 passes would give 306 whatever the real time taken.
  EXPECT_EQ(wexo_get_time(), 34 * passes);
  harness_stop();
}

}  // namespace
