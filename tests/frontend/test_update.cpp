// The update hook through the in-process harness: the clock, the skip rule,
// the audio pause, the pointer lock, the machine commands and reboot, the
// controller notices and the menu closed when the machine stops.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "harness/player_harness.h"
#include "vorn5_boot.h"
#include "vorn5_app.h"
#include "vorn5_cart.h"
#include "vorn5_code_tabs.h"
#include "vorn5_frontend.h"
#include "vorn5_machine.h"
#include "vorn5_update.h"
#include "wexo_ctext.h"

namespace {

const char *const cart30 = "function _update() end\nfunction _draw() end";
const char *const cart60 = "function _update60() end\nfunction _draw() end";

// Moves the virtual clock so that the next pass finds it ms later (negative:
// earlier) than this one.
void clock_moves_by(int32_t ms) { wexo_set_test_clock(1, wexo_get_time() - wexo_virtual_clock_step + ms); }

// One pass; the console frames it ran.
int64_t frames_of_pass() {
  const int64_t before = update_frames_run;
  harness_pass();
  return update_frames_run - before;
}

// The clock's first update (previous time 0) finds a very large elapsed time:
// clamped, then the accumulator limited. An exec cart's own rate is set by
// its first slice, so the 60 frames-a-second case starts the clock afresh
// once the cart runs at that rate.
TEST(UpdateClock, FirstUpdateRunsOneFrameAt30AndTwoAt60) {
  harness_fresh_home();
  harness_start({"-x", harness_cart_file("clock30.vn", cart30)});
  EXPECT_EQ(update_previous_time, 0);
  EXPECT_EQ(frames_of_pass(), 1);
  EXPECT_EQ(app.clock_accumulator, 0xffff);
  harness_stop();
  harness_fresh_home();
  harness_start({"-x", harness_cart_file("clock60.vn", cart60), "-step_ms", "10"});
  harness_pass();
  ASSERT_EQ(pstate.cart_state.current_fps, 60);
  update_previous_time = 0;
  app.clock_accumulator = 0;
  EXPECT_EQ(frames_of_pass(), 2);
  EXPECT_EQ(app.clock_accumulator, 0);
  int64_t total = 0;
  for (int i = 0; i < 100; i++) {
    const int64_t n = frames_of_pass();
    EXPECT_LE(n, 1) << "pass " << i;
    total += n;
  }
  EXPECT_EQ(total, 59);
  EXPECT_EQ(app.clock_accumulator, 63376);
  EXPECT_EQ(pstate.cart_state.current_fps, 60);
  harness_stop();
}

TEST(UpdateClock, MenuRunsAtThirtyStepsOneAPass) {
  harness_fresh_home();
  harness_start({"-x", harness_cart_file("menu60.vn", cart60), "-step_ms", "10"});
  harness_run(2);
  ASSERT_EQ(pstate.cart_state.current_fps, 60);
  const int64_t frames = update_frames_run;
  app.menu_state = 1;
  app.clock_accumulator = 0;
  int64_t steps = 0;
  for (int i = 0; i < 100; i++) {
    const int32_t before = app.clock_accumulator;
    harness_pass();
    // Each pass adds 655 x 30; a menu step takes one frame out again.
    if (app.clock_accumulator < before) steps++;
    EXPECT_GE(app.clock_accumulator, 0);
    EXPECT_LT(app.clock_accumulator, 0x10000) << "at most one step a pass";
    EXPECT_EQ(update_frames_run, frames) << "no console frame while the menu is open";
  }
  EXPECT_EQ(steps, 29);
  // The limit of a paused pass follows the cart's rate: 0x20000 at 60.
  app.clock_accumulator = 0x1ffff;
  update_previous_time -= 1000;
  harness_pass();
  EXPECT_EQ(app.clock_accumulator, 0x10000);
  app.menu_state = 0;
  harness_stop();
}

TEST(UpdateClock, BackwardsAndGlitchTest) {
  harness_fresh_home();
  harness_start({"-x", harness_cart_file("back.vn", cart30)});
  harness_pass();
  app.clock_accumulator = 5000;
  clock_moves_by(-5);
  EXPECT_EQ(frames_of_pass(), 0);
  EXPECT_EQ(app.clock_accumulator, 0);
  // Far back: still no frame and no negative accumulator.
  clock_moves_by(-2000000000);
  EXPECT_EQ(frames_of_pass(), 0);
  EXPECT_EQ(app.clock_accumulator, 0);
  // The glitch test makes exactly one frame of every update, with or
  // without time passing.
  for (int32_t ms : {0, 34, 5000}) {
    app.glitch_test = 1;  // counting stays short of the reset glitch
    app.clock_accumulator = 0x1ffff;
    clock_moves_by(ms);
    wexo_advance_virtual_clock();
    advance_clock();
    EXPECT_EQ(app.clock_accumulator, 0x10000) << ms;
    app.glitch_test = 1;
    clock_moves_by(ms);
    EXPECT_EQ(frames_of_pass(), 1) << ms;
    EXPECT_EQ(app.clock_accumulator, 0) << ms;
  }
  app.glitch_test = 0;
  harness_stop();
}

TEST(UpdateSkip, Limits) {
  const int32_t cases[][2] = {{2, 50}, {10, 10}, {3, 33}, {100, 2}, {0, 10000}, {-1, 10000}, {50, 2}, {51, 2}, {200, 2}};
  for (const auto &c : cases) EXPECT_EQ(skip_limit(c[0]), c[1]) << c[0];
}

TEST(UpdateSkip, FiftySkippedDrawsThenOneDrawn) {
  harness_fresh_home();
  harness_start({});  // the boot: machine mode 2
  harness_pass();     // the first update: a frame due
  ASSERT_EQ(cconfig.foreground_sleep_ms, 2);
  ASSERT_NE(wexo_is_app_active(), 0);
  const int32_t before = app.perf_history[app.perf_index].words[4];
  int skipped = 0;
  for (int i = 0; i < 50; i++) {
    clock_moves_by(0);
    harness_pass();
    skipped += skip_frame;
  }
  EXPECT_EQ(skipped, 50);
  clock_moves_by(0);
  harness_pass();
  EXPECT_EQ(skip_frame, 0) << "the 51st candidate draws";
  EXPECT_EQ(update_skipped_run, 51);
  EXPECT_EQ(app.perf_history[app.perf_index].words[4] - before, 51);
  harness_pass();  // time runs: a frame is due, the run starts again
  EXPECT_EQ(skip_frame, 0);
  EXPECT_EQ(update_skipped_run, 0);
  clock_moves_by(0);
  harness_pass();
  EXPECT_EQ(skip_frame, 1);
  // A mouse move (shift up, machine not running) is a change: it draws.
  clock_moves_by(0);
  harness.input.mouse_x = 40;
  harness_pass();
  EXPECT_EQ(skip_frame, 0);
  EXPECT_EQ(update_skipped_run, 0);
  // With shift held it is none.
  clock_moves_by(0);
  harness.input.mouse_x = 50;
  harness.input.held[225] = 1;
  harness_pass();
  EXPECT_EQ(skip_frame, 1);
  harness_stop();
}

TEST(UpdateSkip, MouseMoveIsNoChangeWhileACartRuns) {
  harness_fresh_home();
  harness_start({"-x", harness_cart_file("skipmouse.vn", cart30)});
  harness_run(3);
  ASSERT_EQ(pstate.cart_state.machine_mode, 1);
  clock_moves_by(0);
  harness.input.mouse_x = 70;
  harness_pass();
  EXPECT_EQ(skip_frame, 1);
  EXPECT_EQ(update_skipped_run, 1);
  harness_stop();
}

TEST(UpdateAudio, PauseCountsDownAfterTheMenu) {
  harness_fresh_home();
  harness_start({"-x", harness_cart_file("audio.vn", cart30)});
  harness_run(3);
  EXPECT_EQ(int(wexo_state.audio_silence), 0);
  app.menu_state = 1;
  harness_pass();
  EXPECT_EQ(int(wexo_state.audio_silence), 1);
  app.menu_state = 0;
  std::vector<int> seen;
  for (int i = 0; i < 5; i++) {
    harness_pass();
    seen.push_back(wexo_state.audio_silence);
  }
  EXPECT_EQ(seen, (std::vector<int>{2, 3, 4, 5, 0}));
  // A cart menu item just chosen pauses as the open menu does.
  app.menu_item_chosen = 1;
  determine_audio_pause_state();
  EXPECT_EQ(int(wexo_state.audio_silence), 1);
  app.menu_item_chosen = 0;
  // The boot starts with the sound on.
  wexo_state.audio_silence = 3;
  boot_init();
  EXPECT_EQ(int(wexo_state.audio_silence), 0);
  harness_stop();
}

TEST(UpdateAudio, CartChoosesThePause) {
  harness_fresh_home();
  harness_start({"-x", harness_cart_file("audio1.vn", "poke(0x5f2f, 1)\n" + std::string(cart30))});
  harness_run(4);
  EXPECT_EQ(int(wexo_state.audio_silence), 1);
  EXPECT_EQ(app.menu_state, 0);
  harness_stop();
  harness_fresh_home();
  harness_start({"-x", harness_cart_file("audio2.vn", "poke(0x5f2f, 2)\n" + std::string(cart30))});
  harness_run(2);
  app.menu_state = 1;
  harness_run(3);
  EXPECT_EQ(int(wexo_state.audio_silence), 0);
  harness_stop();
}

TEST(UpdatePointer, LockFollowsTheCartAndTheMenu) {
  harness_fresh_home();
  harness_start({"-x", harness_cart_file("lock5.vn", "poke(0x5f2d, 5)\n" + std::string(cart30))});
  harness_run(3);
  EXPECT_EQ(should_be_pointer_locked(), 1);
  EXPECT_EQ(wexo_state.mouse_locked, 1);
  app.menu_state = 1;
  harness_pass();
  EXPECT_EQ(wexo_state.mouse_locked, 0);
  app.menu_state = 0;
  harness_pass();
  EXPECT_EQ(wexo_state.mouse_locked, 1);
  pstate.cart_state.machine_mode = 0;
  EXPECT_EQ(should_be_pointer_locked(), 0);
  harness_stop();
  harness_fresh_home();
  harness_start({"-x", harness_cart_file("lock4.vn", "poke(0x5f2d, 4)\n" + std::string(cart30))});
  harness_run(3);
  EXPECT_EQ(wexo_state.mouse_locked, 0);
  harness_stop();
}

// What a reboot leaves: the boot started on an empty machine, the folders and
// the exec flag kept.
void expect_rebooted(const std::string &root, const std::string &cdata) {
  EXPECT_EQ(pstate.cart_state.machine_mode, 2);
  EXPECT_EQ(pstate.cart_state.pending_command, 0);
  for (int a = 0; a < 0x5f00; a++) ASSERT_EQ(pstate.cart_state.ram_mirror[a], 0) << a;
  for (const auto &l : pstate.cart_state.menu_labels) EXPECT_EQ(l[0], 0);
  EXPECT_EQ(pstate.cart_state.cartdata_id[0], 0);
  EXPECT_EQ(std::string(pstate.root_folder), root);
  EXPECT_EQ(std::string(pstate.cdata_folder), cdata);
  EXPECT_EQ(pstate.current_folder[0], 0);
  EXPECT_EQ(pstate.exec_mode, 1);
  EXPECT_EQ(std::string(pstate.cart_state.cart_file), root + "untitled.vn");
  for (ctext *t : pstate.code_tabs) ASSERT_NE(t, nullptr);
  EXPECT_EQ(pstate.current_tab, pstate.code_tabs[0]);
  EXPECT_NE(pstate.cart_state.machine_cart, nullptr);
  EXPECT_NE(pitem->cart, nullptr);
}

TEST(UpdateCommands, RebootFromTheFifthUpdate) {
  harness_fresh_home();
  harness_start({"-x", harness_cart_file("reboot.vn",
                                 "cartdata(\"rb\") menuitem(1, \"m\") poke(0x4300, 7)\n"
                                 "n = 0\nfunction _update() n += 1 if n == 5 then reboot() end end")});
  const std::string root = pstate.root_folder, cdata = pstate.cdata_folder;
  const ctext *old_tab = pstate.code_tabs[0];
  int passes = 0;
  while (pstate.cart_state.pending_command != 3 && passes < 20) {
    harness_pass();
    passes++;
  }
  ASSERT_EQ(pstate.cart_state.pending_command, 3);
  EXPECT_EQ(passes, 5) << "one _update a pass at 30 frames a second";
  EXPECT_EQ(pstate.cart_state.machine_mode, 1);
  EXPECT_NE(pstate.cart_state.menu_labels[1][0], 0);
  EXPECT_NE(pstate.cart_state.cartdata_id[0], 0);
  EXPECT_EQ(pstate.cart_state.ram_mirror[0x4300], 7);
  process_command();
  expect_rebooted(root, cdata);
  EXPECT_EQ(pstate.frame_count, -15);
  EXPECT_NE(pstate.code_tabs[0], old_tab) << "16 new code tabs";
  // The same again through a pass: the command is carried out before the
  // clock, so the boot frames of that pass count on from -15.
  pstate.cart_state.pending_command = 3;
  const int64_t ran = frames_of_pass();
  expect_rebooted(root, cdata);
  EXPECT_EQ(pstate.frame_count, -15 + ran);
  harness_stop();
}

// The cart's top level runs in its first slice: a stop there is carried out
// by the next update, before its clock, and nothing runs after it.
TEST(UpdateCommands, StopInTheFirstSliceIsCarriedOutByTheNextUpdate) {
  harness_fresh_home();
  harness_start({"-x", harness_cart_file("stopfirst.vn", "printh(\"x\") stop()\nfunction _update() printh(\"never\") end")});
  harness_pass();
  EXPECT_EQ(pstate.cart_state.pending_command, 2);
  EXPECT_EQ(frames_of_pass(), 0);
  EXPECT_EQ(pstate.cart_state.pending_command, 0);
  EXPECT_EQ(pstate.cart_state.machine_mode, 0);
  EXPECT_EQ(pstate.cart_state.current_fps, 30);
  harness_stop();
}

TEST(UpdateNotices, ControllerNotices) {
  harness_fresh_home();
  harness_start({"-x", harness_cart_file("pads.vn", cart30)});
  harness_pass();
  wexo_state.controller_added = 3;
  harness_pass();
  ASSERT_FALSE(harness.messages.empty());
  EXPECT_EQ(harness.messages.back(), "joystick 3 connected");
  EXPECT_EQ(app.message_end_ms - app.message_start_ms, 1400);
  EXPECT_EQ(app.message_colour, 15);
  EXPECT_EQ(wexo_state.controller_added, 0);
  wexo_state.controller_added = 0x103;
  wexo_state.controller_removed = -7;
  harness_pass();
  ASSERT_GE(harness.messages.size(), 3u);
  EXPECT_EQ(harness.messages[harness.messages.size() - 2], "joystick 3 connected");
  EXPECT_EQ(harness.messages.back(), "joystick 249 disconnected");
  // A dropped file is let go (the player takes none yet) and not retried.
  std::snprintf(wexo_state.dropped_file, sizeof wexo_state.dropped_file, "%s", "/no/such/file.vn");
  harness_pass();
  EXPECT_EQ(wexo_state.dropped_file[0], 0);
  harness_stop();
  // Dropped while booting, and on the splash screen.
  harness_fresh_home();
  harness_start({});
  for (int mode : {2, 3}) {
    pstate.cart_state.machine_mode = mode;
    wexo_state.controller_added = 2;
    wexo_state.controller_removed = int32_t(0x80000000u);
    harness_pass();
    EXPECT_TRUE(harness.messages.empty()) << mode;
    EXPECT_EQ(wexo_state.controller_added, 0);
    EXPECT_EQ(wexo_state.controller_removed, 0);
  }
  harness_stop();
}

TEST(UpdateMenu, StoppedMachineClosesTheMenu) {
  harness_fresh_home();
  harness_start({"-x", harness_cart_file("menustop.vn", cart60)});
  harness_run(3);
  app.menu_state = 1;
  pstate.key_count = 5;
  pstate.cart_state.machine_mode = 0;
  wexo_quit = 0;
  harness_pass();
  EXPECT_EQ(app.menu_state, 0);
  EXPECT_EQ(pstate.key_count, 0);
  EXPECT_EQ(pstate.cart_state.current_fps, 30);
  harness_stop();
}

// Every update leaves the letter-style setting in all 16 code tabs: 0 in
// the player, whatever a fresh set of tabs held; 1 once a test sets it; and
// tabs made anew (perhaps at the addresses of the old ones) take it too.
TEST(UpdateTools, CodeTabsTakeTheLetterStyleSetting) {
  harness_fresh_home();
  harness_start({"-x", harness_cart_file("letters.vn", cart30)});
  pstate.code_tabs[5]->letter_style = 1;
  harness_pass();
  for (ctext *t : pstate.code_tabs) {
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->letter_style, 0);
  }
  app.punycode_mode = 1;
  harness_pass();
  for (ctext *t : pstate.code_tabs) EXPECT_EQ(t->letter_style, 1);
  vorn5_destroy_code_tabs();
  vorn5_create_code_tabs();
  harness_pass();
  for (ctext *t : pstate.code_tabs) EXPECT_EQ(t->letter_style, 1) << "new tabs take the setting";
  app.punycode_mode = 0;
  harness_pass();
  for (ctext *t : pstate.code_tabs) EXPECT_EQ(t->letter_style, 0);
  harness_stop();
}

}  // namespace
