// The keys while a cart runs through the in-process harness: the typed-key
// queue, the control keys (overlay, reset, paste, mute and volume, capture),
// the stopped screen; then the performance overlay, the CPU spinner, the
// audio moment cache, the print scroll and the prompt functions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "harness/player_harness.h"
#include "running_cart.h"
#include "vlua.h"
#include "vorn5_app.h"
#include "vorn5_audio.h"
#include "vorn5_cart.h"
#include "vorn5_frontend.h"
#include "vorn5_machine.h"
#include "vorn5_message.h"
#include "wexo.h"

namespace {

constexpr int ctrl = 224, alt = 226, shift = 225;

const char *const idle30 = "function _update() end\nfunction _draw() end";

std::vector<int> queued() { return std::vector<int>(pstate.key_queue, pstate.key_queue + pstate.key_count); }

// Types the characters with the modifier keys held through one pass (a
// frame is due in each pass at 30 frames a second), then lets them go.
std::vector<int> type_keys(const std::vector<int32_t> &chars, std::vector<int> held = {}) {
  pstate.key_count = 0;
  for (int k : held) harness.input.held[k] = 1;
  for (int32_t c : chars) {
    harness.typed.push_back(c);
    harness_pass();
  }
  for (int k : held) harness.input.held[k] = 0;
  harness_pass();
  return queued();
}

// Holds the keys for one pass (a new press), then lets them go.
void press(std::vector<int> keys) {
  for (int k : keys) harness.input.held[k] = 1;
  harness_pass();
}
void release(std::vector<int> keys) {
  for (int k : keys) harness.input.held[k] = 0;
  harness_pass();
}

TEST(RunningKeys, TypedKeysQueued) {
  start_cart("typed.vn", idle30);
  EXPECT_EQ(type_keys({'a'}), (std::vector<int>{97}));
  EXPECT_EQ(type_keys({'A'}, {shift}), (std::vector<int>{128}));
  EXPECT_EQ(type_keys({'a', 'z'}, {ctrl}), (std::vector<int>{192, 217}));
  EXPECT_EQ(type_keys({127}), (std::vector<int>{8}));
  EXPECT_EQ(type_keys({'Z', '~', 153}), (std::vector<int>{153, '~', 153}));
  // Above 153 without ctrl, a digit with ctrl, "nothing typed" and values
  // outside a byte: dropped.
  EXPECT_EQ(type_keys({154, 200, 255, -1, 1000, -77}), std::vector<int>{});
  EXPECT_EQ(type_keys({'1', 200, -1}, {ctrl}), std::vector<int>{});
  // The menu open: only ctrl letters still queue.
  app.menu_state = 1;
  EXPECT_EQ(type_keys({'a'}), std::vector<int>{});
  app.menu_state = 0;
  // A full queue takes nothing more; a count out of range is read as full.
  for (int i = 0; i < 256; i++) pstate.key_queue[i] = 1;
  pstate.key_count = 256;
  harness.typed.push_back('a');
  harness_pass();
  EXPECT_EQ(pstate.key_count, 256);
  pstate.key_count = 9999;
  harness.typed.push_back('a');
  harness_pass();
  EXPECT_EQ(pstate.key_count, 9999);
  pstate.key_count = 0;
  harness_stop();
}

TEST(RunningKeys, OverlayToggleAndPaste) {
  start_cart("ctrlkeys.vn", idle30);
  ASSERT_EQ(app.perf_overlay_visible, 0);
  harness.input.held[29] = 1;  // O held: blocked until released
  harness_run(2);
  ASSERT_EQ(pstate.cart_state.button_state.btn_current[0][4], 1);
  EXPECT_EQ(type_keys({'o'}, {ctrl}), (std::vector<int>{206}));
  EXPECT_EQ(app.perf_overlay_visible, 1);
  EXPECT_EQ(pstate.cart_state.button_state.btn_blocked[0][4], 1) << "held buttons blocked";
  EXPECT_EQ(pstate.cart_state.button_state.btn_current[0][4], 0);
  harness.input.held[29] = 0;
  EXPECT_EQ(type_keys({'p'}, {ctrl}), (std::vector<int>{207}));
  EXPECT_EQ(app.perf_overlay_visible, 0);

  wexo_set_clipboard_text("hello");
  EXPECT_EQ(type_keys({'v'}, {ctrl}), (std::vector<int>{213}));
  ASSERT_NE(app.clip_text, nullptr);
  EXPECT_STREQ(app.clip_text, "hello");
  // An empty clipboard leaves the paste buffer as it was.
  wexo_set_clipboard_text("");
  EXPECT_EQ(type_keys({'v'}, {ctrl}), (std::vector<int>{213}));
  EXPECT_STREQ(app.clip_text, "hello");
  // Above the clipboard's 1 MiB cap: refused with a message.
  wexo_set_clipboard_text(std::string(2 * 1024 * 1024, 'x').c_str());
  harness.messages.clear();
  EXPECT_EQ(type_keys({'v'}, {ctrl}), (std::vector<int>{213}));
  EXPECT_STREQ(app.clip_text, "hello");
  EXPECT_EQ(harness.messages, (std::vector<std::string>{"** paste too large"}));
  EXPECT_EQ(app.message_end_ms - app.message_start_ms, 1500 + 400);
  // Exactly 1 MiB is taken whole.
  wexo_set_clipboard_text(std::string(1024 * 1024, 'y').c_str());
  type_keys({'v'}, {ctrl});
  EXPECT_EQ(std::strlen(app.clip_text), size_t(1024 * 1024));
  wexo_set_clipboard_text("");
  harness_stop();
}

// ctrl-r: one reset per 500 ms; the code is queued every time.
TEST(RunningKeys, ResetDebounce) {
  for (int apart_ms : {200, 600}) {
    start_cart("reset.vn", idle30);
    harness_run(20);  // past the first 500 ms of the clock
    app.menu_state = 1;
    int resets = 0;
    std::vector<int> codes;
    for (int round = 0; round < 2; round++) {
      const int32_t before = app.last_reset_ms;
      const int32_t started = wexo_get_time();
      pstate.key_count = 0;
      harness.input.held[ctrl] = 1;
      harness.typed.push_back('r');
      harness_pass();
      harness.input.held[ctrl] = 0;
      if (pstate.key_count > 0) codes.push_back(pstate.key_queue[0]);
      if (app.last_reset_ms != before) {
        resets++;
        EXPECT_EQ(app.menu_state, 0);
        EXPECT_GE(pstate.reset_glitch_counter, 1);
      }
      while (wexo_get_time() < started + apart_ms) harness_pass();
    }
    EXPECT_EQ(codes, (std::vector<int>{209, 209})) << apart_ms;
    EXPECT_EQ(resets, apart_ms == 200 ? 1 : 2) << apart_ms;
    harness_stop();
  }
}

TEST(GlobalKeys, VolumeAndMute) {
  start_cart("volume.vn", idle30);
  struct row {
    int key, from, to;
  };
  const row rows[] = {{45, 20, 0}, {45, 300, 256}, {45, 256, 224}, {46, 0, 32}, {46, 250, 256}, {46, 224, 256}};
  for (const row &r : rows) {
    app.console_volume = r.from;
    cconfig.sound_volume = r.from;
    pstate.key_count = 0;
    harness.typed.push_back('a');  // typed in the same pass: emptied
    app.menu_item_count = 0;
    press({ctrl, r.key});
    EXPECT_GT(app.menu_item_count, 0) << "the pause menu rebuilt";
    EXPECT_EQ(app.console_volume, r.to) << r.key << " " << r.from;
    EXPECT_EQ(int(cconfig.sound_volume), r.to) << r.key << " " << r.from;
    char text[32];
    format_volume_text(r.to, text);
    EXPECT_STREQ(app.message, text);
    EXPECT_EQ(app.message_end_ms - app.message_start_ms, 1000 + 1900) << "started 1000 ms ago";
    EXPECT_EQ(message_slide_offset(app.message_start_ms + 1000), 0) << "shown at once";
    EXPECT_EQ(pstate.key_count, 0) << "the typed-key buffer emptied";
    release({ctrl, r.key});
  }
  // Only a new press counts: held on, nothing more happens.
  app.console_volume = cconfig.sound_volume = 100;
  press({ctrl, 46});
  harness_run(3);
  EXPECT_EQ(app.console_volume, 132);
  release({ctrl, 46});
  // Without ctrl: nothing.
  press({46});
  EXPECT_EQ(app.console_volume, 132);
  release({46});
  // ctrl-M mutes and unmutes to the console volume.
  press({ctrl, 16});
  EXPECT_EQ(int(cconfig.sound_volume), 0);
  release({ctrl, 16});
  press({ctrl, 16});
  EXPECT_EQ(int(cconfig.sound_volume), 132);
  release({ctrl, 16});
  harness_stop();
}

TEST(CaptureKeys, ActionsByPriority) {
  start_cart("capture.vn", idle30);
  struct row {
    std::vector<int> keys;
    int allow, action;
  };
  const row rows[] = {
      {{63}, 1, 1},         {{58}, 1, 1},         {{ctrl, 35}, 1, 1},   {{65}, 1, 3},     {{60}, 1, 3},
      {{ctrl, 37}, 1, 3},   {{66}, 1, 4},         {{61}, 1, 4},         {{ctrl, 38}, 1, 4}, {{64}, 1, 2},
      {{67}, 1, 5},         {{ctrl, 36}, 1, 2},   {{ctrl, 39}, 1, 5},   {{63}, 0, 0},     {{ctrl, 35}, 0, 1},
      {{alt, 63}, 1, 0},    {{alt, ctrl, 35}, 1, 0}, {{63, ctrl, 38}, 1, 4}, {{63, 58}, 1, 1}, {{35}, 1, 0},
  };
  for (const row &r : rows) {
    app.allow_function_keys = r.allow;
    press(r.keys);
    EXPECT_EQ(capture_action_of_keys(), r.action) << r.keys.back() << " allow " << r.allow;
    release(r.keys);
  }
  app.allow_function_keys = 1;
  // The messages: set directly, colour 15, exactly their duration.
  const struct {
    int action;
    const char *text;
    int ms;
  } said[] = {{1, "saved screenshot to desktop", 1400},
              {3, "set video starting point", 1400},
              {4, "no video recorded (rec: ctrl-8)", 1900}};
  for (const auto &s : said) {
    app.message[0] = '\0';
    run_capture_action(s.action);
    EXPECT_STREQ(app.message, s.text);
    EXPECT_EQ(app.message_end_ms - app.message_start_ms, s.ms);
    EXPECT_EQ(app.message_colour, 15);
  }
  app.message[0] = '\0';
  for (int action : {2, 5, 0, -3, 99}) run_capture_action(action);
  EXPECT_STREQ(app.message, "");
  // Through the update hook: ctrl+8 then the message.
  press({ctrl, 37});
  EXPECT_STREQ(app.message, "set video starting point");
  release({ctrl, 37});
  harness_stop();
}

TEST(StoppedScreen, ButtonPressEndsTheRun) {
  for (int key : {29, 27, 80, 82, 19, 40}) {
    start_cart("stopped.vn", idle30);
    pstate.exec_mode = 0;  // exec mode ends with its cart anyway
    pstate.cart_state.machine_mode = 0;
    harness_run(2);
    ASSERT_EQ(wexo_quit, 0);
    press({key});
    harness_run(3);
    const bool pause_key = key == 19 || key == 40;
    EXPECT_EQ(wexo_quit != 0, !pause_key) << key;
    release({key});
    harness_stop();
  }
}

TEST(InputChar, Rule) {
  for (int c : {16, 32, int('a'), 127, 128, 255, 1000}) EXPECT_TRUE(is_input_char(c)) << c;
  for (int c : {15, 0, 27, 8, 13, -1}) EXPECT_FALSE(is_input_char(c)) << c;
}

}  // namespace
