// The boot sequence through the in-process harness: the pictures of its
// frames on display 0, the lines it prints, the command-line cart, the end
// tests, the kiosk step, the boot sound, and the dormant splash, boot-script
// and frame-rate operations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "harness/player_harness.h"
#include "vorn5_app.h"
#include "vorn5_audio.h"
#include "vorn5_boot.h"
#include "vorn5_cart.h"
#include "vorn5_draw.h"
#include "vorn5_machine.h"
#include "vorn5_mixer.h"
#include "vorn5_update.h"
#include "wexo.h"

namespace {

const cbitmap *screen0() { return pstate.display_bitmap[0]; }
int px(int x, int y) { return int(screen0()->rows[y][x]); }

// Passes until move_boot has run with frame counter f.
void run_through_frame(int32_t f) {
  // The cap of 400 passes turns a stalled boot into a failed assertion instead of an endless loop.
  // If the counter is already past f no pass runs, so calls within one test must go up in f.
  for (int i = 0; i < 400 && pstate.frame_count <= f; i++) harness_pass();
  ASSERT_GT(pstate.frame_count, f);
}

// Passes until the update hook has run n console frames since start-up.
void run_frames(int64_t n) {
  // n is a total since start-up, not a number of further frames: run_frames(71) and then
  // run_frames(72) runs one more. A call with a smaller n than already reached fails the
  // assertion.
  for (int i = 0; i < 1000 && update_frames_run < n; i++) harness_pass();
  ASSERT_EQ(update_frames_run, n);
}

bool printed(const std::string &text, int colour = 6) {
  for (const harness_line &l : harness.printed)
    if (l.text == text && l.colour == colour) return true;
  return false;
}

// The index of the first printed line with that text, or -1.
int printed_at(const std::string &text) {
  for (size_t i = 0; i < harness.printed.size(); i++)
    if (harness.printed[i].text == text) return int(i);
  return -1;
}

TEST(BootSequence, PicturesOfTheFrames) {
  harness_fresh_home();
  harness_start({});
  ASSERT_EQ(pstate.cart_state.machine_mode, 2);
  struct frame_case {
    int32_t f;
    std::function<void()> check;
  };
  // The frames are listed in ascending order because the player runs straight through them. A case
  // placed after a later one would check the later frame's picture.
  const std::vector<frame_case> cases = {
      {-3,
       [] {
         for (int y = 0; y < 128; y++)
           for (int x = 0; x < 128; x++) {
             // The noise sits in 16 columns, x = 2, 10, up to 122, and its colours rise by one
             // every 32 rows: at y = 100 the base is 100 / 32 = 3, so 3 to 6 are accepted. The
             // pixels between the columns must stay 0.
             if (x % 8 == 2 && x <= 122) {
               EXPECT_GE(px(x, y), y / 32) << x << "," << y;
               EXPECT_LE(px(x, y), y / 32 + 3) << x << "," << y;
             } else {
               ASSERT_EQ(px(x, y), 0) << x << "," << y;
             }
           }
       }},
      {0,
       [] {
         for (int y = 0; y < 128; y += 2)
           for (int k = 0; k < 16; k++) {
             // Colours 6 to 13 run in diagonal bands. For y = 20 and k = 3 the pixel at x = 24 is
             // 6 + ((2 + 3) & 7) = 11, and the one at x = 28 works from y + 4 = 24 and gives 12.
             ASSERT_EQ(px(8 * k, y), 6 + ((y / 8 + k) & 7)) << k << "," << y;
             ASSERT_EQ(px(8 * k + 4, y), 6 + (((y + 4) / 8 + k) & 7)) << k << "," << y;
           }
       }},
      {3,
       [] {
         for (int y = 0; y <= 126; y += 3)
           for (int x = 2; x <= 126; x += 4) {
             EXPECT_GE(px(x, y), 10);
             EXPECT_LE(px(x, y), 13);
           }
       }},
      {5,
       [] {
         // Each odd column equals its right-hand neighbour, pairs 1-2, 3-4 up to 125-126; columns
         // 0 and 127 have no partner here and go unchecked.
         for (int y = 0; y < 128; y++)
           for (int x = 1; x <= 125; x += 2) ASSERT_EQ(px(x, y), px(x + 1, y)) << x << "," << y;
       }},
      {8,
       [] {
         int lit = 0;
         for (int y = 0; y < 128; y++)
           for (int x = 0; x < 128; x++) {
             // Every fourth row survives, which leaves 32 rows of 128 pixels. The count of lit
             // pixels guards against a frame that is simply blank, which would satisfy the zero
             // check alone.
             if (y % 4 != 0) ASSERT_EQ(px(x, y), 0) << x << "," << y;
             else lit += px(x, y) != 0;
           }
         EXPECT_GT(lit, 500);  // the rows kept still hold the picture
       }},
      {11,
       [] {
         for (int y = 0; y < 128; y++)
           for (int x = 0; x < 128; x++) ASSERT_EQ(px(x, y), 0);
       }},
  };
  for (const frame_case &c : cases) {
    SCOPED_TRACE(c.f);
    run_through_frame(c.f);
    c.check();
  }
  // The "x" of sprite 0 in the working cart's sheet.
  const cbitmap *sheet = pitem->cart->sprite_sheet;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      // A 4 by 4 cross in colour 7: x == y gives the falling diagonal from (2,2) to (5,5), and x +
      // y == 7 the rising one from (2,5) to (5,2).
      const bool on = x >= 2 && x <= 5 && (x == y || x + y == 7);
      EXPECT_EQ(int(sheet->rows[y][x]), on ? 7 : 0) << x << "," << y;
    }
  harness_stop();
}

TEST(BootSequence, NoiseAndDotsDependOnlyOnTheGeneratorState) {
  harness_fresh_home();
  harness_start({});
  for (int32_t f : {-3, 3}) {
    SCOPED_TRACE(f);
    wexo_clear_bitmap(pstate.screen_bitmap);
    // The engine's generator and a separate local state get the same seeds, so the local one
    // predicts each number move_boot will draw. The loops below go row by row and left to right
    // because that is the order of the draws; another order would pair numbers with the wrong
    // pixels.
    wexo_random_set_seeds(0x12345678u, 0x9abcdef0u);
    wexo_random_state expected{0x12345678u, 0x9abcdef0u};
    pstate.frame_count = f;
    move_boot();
    if (f == -3) {
      for (int y = 0; y < 128; y++)
        for (int x = 2; x <= 122; x += 8)
          ASSERT_EQ(px(x, y), int(wexo_random_from(&expected, 4)) + y / 32) << x << "," << y;
    } else {
      for (int y = 0; y <= 126; y += 3)
        for (int x = 2; x <= 126; x += 4)
          ASSERT_EQ(px(x, y), int(wexo_random_from(&expected, 4)) + 10) << x << "," << y;
    }
    // The engine generator goes on from where the frame left it.
    uint32_t high = 0, low = 0;
    // Equal states mean the frame drew just one number per pixel checked: 128 rows of 16 for frame
    // -3, and 43 rows of 32 for frame 3.
    wexo_random_get_seeds(&high, &low);
    EXPECT_EQ(high, expected.high);
    EXPECT_EQ(low, expected.low);
  }
  harness_stop();
}

TEST(BootSequence, LogoSoundAndLines) {
  harness_fresh_home();
  harness_start({"nosuch.vn"});
  run_through_frame(26);
  const cbitmap *logo = static_cast<cbitmap *>(cpod_get_item(pstate.resource_pod, 2, CPOD_BITMAP));
  ASSERT_NE(logo, nullptr);
  int lit = 0;
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++) {
      // The logo is 40 by 10 pixels with its corner at (1,1), so screen pixel (x, y) is logo pixel
      // (x - 1, y - 1). All other pixels must be 0, which also shows that no text has been drawn
      // by this frame.
      const bool inside = x >= 1 && x < 41 && y >= 1 && y < 11;
      ASSERT_EQ(px(x, y), inside ? int(logo->rows[y - 1][x - 1]) : 0) << x << "," << y;
      lit += inside && px(x, y) != 0;
    }
  EXPECT_GT(lit, 20);
  EXPECT_GE(wexo_get_sfx_playing_note(&pstate.boot_cart->sfx[0]), 0);
  EXPECT_EQ(pstate.cart_state.draw_state.pen_col, 6);
  EXPECT_EQ(printed_at(vorn5_boot_version_line), -1);
  run_through_frame(31);
  EXPECT_TRUE(printed("vorn-5 0.2.5c"));
  EXPECT_EQ(printed_at("(c) the vorn-5 authors"), -1);
  run_through_frame(36);
  const int notice = printed_at("(c) the vorn-5 authors");
  // This must hold before the next checks: with notice at -1 they would look at unrelated lines
  // from the start of the list.
  ASSERT_GE(notice, 0);
  ASSERT_LT(size_t(notice + 3), harness.printed.size());
  EXPECT_EQ(harness.printed[size_t(notice + 1)].text, "");
  EXPECT_EQ(harness.printed[size_t(notice + 2)].text, "booting cartridge..");
  EXPECT_EQ(harness.printed[size_t(notice + 3)].text, "could not load nosuch.vn");
  EXPECT_EQ(harness.printed[size_t(notice + 3)].colour, 6);
  EXPECT_EQ(app.run_flag, 0);
  EXPECT_EQ(app.cart_loaded, 0);
  harness_stop();
}

TEST(BootSequence, CartNamesAreNeverFormats) {
  harness_fresh_home();
  // Taken as a printf format, this name would read arguments that were not passed, and %n would
  // write through one of them. The line has to show the name character for character.
  harness_start({"-run", "%s%n%x.vn"});
  run_through_frame(36);
  EXPECT_TRUE(printed("could not load %s%n%x.vn"));
  EXPECT_EQ(app.run_flag, 0);
  harness_stop();
}

TEST(BootSequence, CommandLineCartWithoutRunStopsAtFrame56) {
  harness_fresh_home();
  const std::string other = harness_cart_file("other.vn", "function _init() printh(\"other\") end");
  harness_start({other});
  run_through_frame(36);
  EXPECT_TRUE(printed("loading " + other));
  // Update 71 still belongs to the boot and update 72 leaves it. The boot frame in the test's name
  // is 16 lower than the update count, 72 - 16 = 56, and the same gap of 16 holds for the pairs 66
  // and 82, and 76 and 92, in the tests below.
  run_frames(71);
  EXPECT_EQ(pstate.cart_state.machine_mode, 2);
  run_frames(72);
  EXPECT_EQ(pstate.cart_state.machine_mode, 0);
  EXPECT_EQ(app.cart_loaded, 1);
  EXPECT_NE(std::strstr(pstate.cart_state.cart_file, "other.vn"), nullptr) << pstate.cart_state.cart_file;
  // Far past update 92, where the hand-over to the head cart would come, so a late start of either
  // cart would show here.
  run_frames(150);
  EXPECT_EQ(pstate.cart_state.machine_mode, 0);
  EXPECT_EQ(pstate.cart_state.cart_program, 0);  // nothing ran: neither the cart nor the head cart
  EXPECT_NE(std::strstr(pstate.cart_state.cart_file, "other.vn"), nullptr);
  // The stopped bar on display 0.
  for (int x = 0; x < 128; x++) ASSERT_EQ(px(x, 120), 0) << x;
  int pen = 0;
  for (int x = 0; x < 128; x++) pen += px(x, 121) == 6;
  EXPECT_GT(pen, 100);
  harness_stop();
}

TEST(BootSequence, KioskEntersTheBrowserAtFrame66) {
  harness_fresh_home();
  harness_start({"-kiosk"});
  run_through_frame(36);
  EXPECT_TRUE(printed("booting browse.."));
  run_frames(81);
  EXPECT_EQ(pstate.cart_state.machine_mode, 2);
  run_frames(82);
  EXPECT_EQ(pstate.cart_state.machine_mode, 0);
  EXPECT_EQ(pstate.overlay, 2);
  run_frames(120);
  EXPECT_EQ(pstate.cart_state.cart_program, 0);  // the head cart never ran
  EXPECT_EQ(pstate.cart_state.pending_command, 0);
  harness_stop();
}

// On the browser that kiosk mode shows, the pause key (P, Enter) leaves the
// run going and O (Z) ends it.
TEST(BootSequence, KioskBrowserEndsOnOButNotOnPause) {
  harness_fresh_home();
  harness_start({"-kiosk"});
  run_frames(90);
  ASSERT_EQ(pstate.cart_state.machine_mode, 0);
  ASSERT_EQ(pstate.overlay, 2);
  ASSERT_EQ(wexo_quit, 0);
  // Each key is let go for two passes before the next goes down, so the second is seen as a press
  // of its own. The run has to survive both, since harness_run does nothing once wexo_quit is set.
  for (int pause_key : {19, 40}) {
    harness.input.held[pause_key] = 1;
    harness_run(3);
    harness.input.held[pause_key] = 0;
    harness_run(2);
    EXPECT_EQ(wexo_quit, 0) << pause_key;
  }
  EXPECT_EQ(pstate.overlay, 2);
  harness.input.held[29] = 1;
  harness_run(3);
  harness.input.held[29] = 0;
  EXPECT_NE(wexo_quit, 0);
  harness_stop();
}

TEST(BootSequence, HeadCartHandOverAtFrame76) {
  harness_fresh_home();
  // With -run but no cart name there is nothing to run: the boot says so, clears run_flag and goes
  // on to the head cart.
  harness_start({"-run"});
  run_through_frame(36);
  EXPECT_TRUE(printed("no boot cartridge specified"));
  EXPECT_EQ(app.run_flag, 0);
  run_frames(91);
  EXPECT_EQ(pstate.cart_state.machine_mode, 2);
  run_frames(92);
  EXPECT_EQ(pstate.cart_state.machine_mode, 0);
  EXPECT_EQ(pstate.cart_state.pending_command, 1);
  harness_stop();
}

bool printed_starting(const std::string &text) {
  for (const harness_line &l : harness.printed)
    if (l.text.compare(0, text.size(), text) == 0) return true;
  return false;
}

TEST(BootSequence, WithoutAHeadCartTheBootScreenStays) {
  harness_fresh_home();
  harness_start({});
  // Deleted after start-up but before update 92, when the boot looks for the head cart. The
  // failure line therefore appears at the very update that would otherwise hand over, and not one
  // earlier.
  cpod_delete_item(pstate.data_pod, 3);
  run_frames(91);
  EXPECT_FALSE(printed_starting("head cart not found"));
  run_frames(92);
  EXPECT_TRUE(printed_starting("head cart not found"));
  run_frames(300);
  EXPECT_EQ(pstate.cart_state.machine_mode, 2);
  EXPECT_EQ(pstate.cart_state.pending_command, 0);
  EXPECT_EQ(pstate.cart_state.cart_program, 0);
  harness_stop();
}

TEST(BootSequence, CurrentFolderOnlyUnderTheRootFolder) {
  harness_fresh_home();
  const std::string base = testing::TempDir() + "bootroot";
  const std::string root = base + "/R";
  // This folder also ends in R/sub, but it does not begin with the root path. A search for the
  // root's name anywhere in the path would wrongly accept it.
  const std::string outside = base + "/X/R";
  // Parents come before children because mkdir makes a single level. Its result is not checked, so
  // folders that already exist serve as well.
  for (const std::string &d : {base, root, root + "/sub", base + "/X", outside, outside + "/sub"})
    mkdir(d.c_str(), 0755);
  harness_write_text(root + "/sub/game.vn", "vorn-5 cartridge // test\nversion 38\n__lua__\n-- in\n");
  harness_write_text(outside + "/sub/game.vn", "vorn-5 cartridge // test\nversion 38\n__lua__\n-- out\n");
  struct folder_case {
    std::string cart, folder;
  };
  for (const folder_case &c : {folder_case{root + "/sub/game.vn", "sub/"}, folder_case{outside + "/sub/game.vn", ""}}) {
    SCOPED_TRACE(c.cart);
    harness_start({"-root_path", root + "/", c.cart});
    run_through_frame(36);
    EXPECT_EQ(app.cart_loaded, 1);
    EXPECT_EQ(std::string(pstate.current_folder), c.folder);
    harness_stop();
  }
}

TEST(BootSequence, FolderInRootByWholeComponents) {
  struct folder_case {
    const char *path, *root;
    int inside;
    const char *folder;
  } cases[] = {
      {"/a/R/sub/game.vn", "/a/R/", 1, "sub/"},
      {"/a/R/sub/game.vn", "/a/R", 1, "sub/"},
      {"/a/R/game.vn", "/a/R/", 1, ""},
      {"/a/R/x/y/game.vn", "/a/R/", 1, "x/y/"},
      {"/a/Rx/sub/game.vn", "/a/R", 0, ""},
      {"/b/a/R/sub/game.vn", "/a/R/", 0, ""},
      {"/a/R/sub/game.vn", "", 0, ""},
  };
  for (const folder_case &c : cases) {
    // Starts as "junk" so that the rows expecting "" prove the function writes an empty string
    // even when it returns 0, instead of leaving the buffer alone. The rows also cover a root with
    // and without its final slash, and "/a/Rx", which shares the letters of "/a/R" but is another
    // folder.
    char out[64] = "junk";
    EXPECT_EQ(boot_folder_in_root(c.path, c.root, out, int(sizeof out)), c.inside) << c.path << " " << c.root;
    EXPECT_STREQ(out, c.folder) << c.path << " " << c.root;
  }
  // A folder that does not fit leaves the output empty.
  char tiny[3] = "zz";
  // The folder "long/" needs 6 bytes with its terminator and 3 are offered. The return value still
  // says that the path lies inside the root.
  EXPECT_EQ(boot_folder_in_root("/r/long/x.vn", "/r", tiny, int(sizeof tiny)), 1);
  EXPECT_STREQ(tiny, "");
}

TEST(BootSequence, ReadHexAndBootRate) {
  const struct {
    // Digits and lower-case a to f are read; the capital F, g, 0 and 255 give 0, so the result
    // cannot tell a bad character from the digit 0.
    int c, value;
  } hex[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'F', 0}, {'g', 0}, {0, 0}, {255, 0}};
  for (const auto &h : hex) EXPECT_EQ(boot_read_hex(h.c), h.value) << h.c;

  harness_fresh_home();
  harness_start({});
  // Start-up may already have drawn, so both counters are cleared to make the loop's first draw
  // count as number one. Draws 20 ms apart are 1000 / 20 = 50 a second, reported from the sixth
  // draw on; until then the rate is 0.
  draw_call_count = 0;
  draw_fifth_call_ms = 0;
  int32_t t = 1000;
  for (int i = 1; i <= 8; i++) {
    wexo_set_test_clock(1, t);
    vorn5_draw();
    t += 20;
    wexo_set_test_clock(1, t);  // asked before the next draw, as an update asks
    EXPECT_EQ(get_boot_fps(), i < 6 ? 0 : 50) << i;
  }
  // Draws less than 1 ms apart give no rate.
  wexo_set_test_clock(1, draw_fifth_call_ms);
  EXPECT_EQ(get_boot_fps(), 0);
  harness_stop();
}

TEST(BootSequence, BootScript) {
  harness_fresh_home();
  harness_start({});
  wexo_clear_bitmap(pstate.screen_bitmap);
  // C9 sets colour 9, a and b are printed, D2 waits and c is printed. The first call below runs as
  // far as the wait, the second shortens it, and the third prints c and ends the boot.
  std::strcpy(boot_program, "C9abD2c");
  app.boot_position = 0;
  pstate.current_folder[0] = '\0';
  vorn5_draw_state &d = pstate.cart_state.draw_state;
  d.cursor_x = 0;
  d.cursor_y = 0;
  pstate.cart_state.machine_mode = 2;

  update_bios_program();
  // The wait is counted in the script text: the position stays on the D and its digit is lowered
  // in place, from D2 to D1 and then D0. The buffer is therefore used up by a run and has to be
  // written again before another.
  EXPECT_EQ(std::string(boot_program + app.boot_position), "D1c");
  EXPECT_EQ(d.pen_col, 9);
  EXPECT_EQ(d.cursor_x, 8);
  // "ab" in colour 9 at (0, 0) and (4, 0).
  cbitmap *expected = wexo_create_bitmap(128, 128, 8);
  wexo_draw_text_ex(expected, "a", pstate.font_pod, 0, 0, WEXO_TEXT_ONE_COLOUR, 9);
  wexo_draw_text_ex(expected, "b", pstate.font_pod, 4, 0, WEXO_TEXT_ONE_COLOUR, 9);
  int lit = 0;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 12; x++) {
      ASSERT_EQ(px(x, y), int(expected->rows[y][x])) << x << "," << y;
      lit += px(x, y) != 0;
    }
  EXPECT_GT(lit, 4);
  EXPECT_EQ(pstate.cart_state.machine_mode, 2);

  update_bios_program();
  EXPECT_EQ(std::string(boot_program + app.boot_position), "D0c");
  EXPECT_EQ(pstate.cart_state.machine_mode, 2);

  // Set just before the step that ends the script, because that step prints the current folder.
  std::strcpy(pstate.current_folder, "games/");
  update_bios_program();
  EXPECT_EQ(pstate.cart_state.machine_mode, 0);
  EXPECT_EQ(d.pen_col, 6);
  EXPECT_EQ(d.cursor_x, 0);
  // The c is still in colour 9 at x = 8, right after "ab": the pen goes back to 6 and the cursor
  // to 0 after it is drawn.
  wexo_draw_text_ex(expected, "c", pstate.font_pod, 8, 0, WEXO_TEXT_ONE_COLOUR, 9);
  for (int y = 0; y < 6; y++)
    for (int x = 8; x < 12; x++) ASSERT_EQ(px(x, y), int(expected->rows[y][x])) << x << "," << y;
  EXPECT_TRUE(printed("directory: /games/", 12));
  wexo_destroy_bitmap(expected);

  // The player's empty script ends the boot at once.
  boot_program[0] = '\0';
  app.boot_position = 0;
  pstate.cart_state.machine_mode = 2;
  update_bios_program();
  EXPECT_EQ(pstate.cart_state.machine_mode, 0);
  harness_stop();
}

TEST(BootSequence, SplashRestartsTheBootOnAKey) {
  harness_fresh_home();
  harness_start({});
  pstate.cart_state.machine_mode = 3;
  pstate.frame_count = 40;
  // Called directly with no key held, to show that the splash stays until a key comes.
  move_splash();
  EXPECT_EQ(pstate.cart_state.machine_mode, 3);
  harness.input.held[44] = 1;  // space
  harness_pass();
  EXPECT_EQ(pstate.cart_state.machine_mode, 2);
  EXPECT_LE(pstate.frame_count, -13);
  draw_splash_screen();
  harness_stop();
}

// The boot sound as the mixer renders it: 32 notes of speed ticks, 183
// samples a tick.
TEST(BootSequence, BootSoundIsAShortChime) {
  harness_fresh_home();
  harness_start({});
  sfx_record *chime = &pstate.boot_cart->sfx[0];
  const int speed = chime->speed;
  // The limit below allows a speed of at most 4: 32 * 4 * 183 = 23,424 samples fit in 26,460,
  // while speed 5 would need 29,280.
  const int samples = 32 * speed * 183;
  EXPECT_LE(samples, 26460);  // at most 1.2 s at 22,050 Hz
  EXPECT_EQ(int(chime->loop_start), 0);
  EXPECT_EQ(int(chime->loop_end), 0);
  // Silences anything else first, so the buffer holds the chime alone.
  wexo_stop_all_sounds();
  wexo_play_sfx(chime, pstate.boot_cart);
  // Eight ticks more than the chime lasts, to have a tail that can be checked for silence. The
  // size is a whole number of ticks, so the last callback ends exactly at the end of the buffer.
  std::vector<int16_t> out(size_t(samples) + 183 * 8);
  for (size_t at = 0; at < out.size(); at += 183)
    wexo_mixer_callback_0(nullptr, reinterpret_cast<uint8_t *>(&out[at]), 183 * 2);
  double sum = 0;
  for (int i = 0; i < samples; i++) {
    // A sample at either end of the 16-bit range would suggest clipping, so both extremes are
    // refused.
    ASSERT_GT(out[size_t(i)], -32768) << i;
    ASSERT_LT(out[size_t(i)], 32767) << i;
    sum += double(out[size_t(i)]) * out[size_t(i)];
  }
  EXPECT_GT(std::sqrt(sum / samples), 1000.0);
  // It does not loop: silence after its 32 notes.
  for (size_t i = size_t(samples) + 183 * 2; i < out.size(); i++) ASSERT_EQ(out[i], 0) << i;
  harness_stop();
}

}  // namespace
