// Buttons in process: the key table against the platform's scancodes, the
// configured keys and the key conditions, controller sticks and buttons,
// the mouse, the repeat settings and sampling order, blocking, the random
// mode, and btn and btnp from the script side.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>

#include "api_fixture.h"
#include "platform/wexo_events.h"
#include "vorn5_app.h"
#include "vorn5_buttons.h"
#include "wexo_core.h"

namespace {

// The built-in keys are the platform's scancodes, in the table's order.
constexpr SDL_Scancode expected_keys[] = {
    SDL_SCANCODE_LEFT,  SDL_SCANCODE_RIGHT, SDL_SCANCODE_UP,     SDL_SCANCODE_DOWN,   SDL_SCANCODE_KP_4,
    SDL_SCANCODE_KP_6,  SDL_SCANCODE_KP_8,  SDL_SCANCODE_KP_5,   SDL_SCANCODE_Z,      SDL_SCANCODE_C,
    SDL_SCANCODE_N,     SDL_SCANCODE_KP_1,  SDL_SCANCODE_INSERT, SDL_SCANCODE_X,      SDL_SCANCODE_V,
    SDL_SCANCODE_KP_2,  SDL_SCANCODE_DELETE, SDL_SCANCODE_M,     SDL_SCANCODE_P,      SDL_SCANCODE_RETURN,
    SDL_SCANCODE_ESCAPE, SDL_SCANCODE_S,    SDL_SCANCODE_F,      SDL_SCANCODE_E,      SDL_SCANCODE_D,
    SDL_SCANCODE_LSHIFT, SDL_SCANCODE_TAB,  SDL_SCANCODE_W,      SDL_SCANCODE_A,      SDL_SCANCODE_Q,
};
constexpr int expected_numbers[] = {80, 79, 82, 81, 92, 94, 96, 93, 29, 6, 17, 89, 73, 27, 25,
                                    90, 76, 16, 19, 40, 41, 22, 9, 8, 7, 225, 43, 26, 4, 20};
static_assert(sizeof expected_keys / sizeof expected_keys[0] == sizeof vorn5_default_keys / sizeof vorn5_default_keys[0],
              "one platform scancode per built-in key");
constexpr bool keys_match() {
  for (size_t i = 0; i < sizeof expected_keys / sizeof expected_keys[0]; i++)
    if (vorn5_default_keys[i].scancode != expected_keys[i] || expected_keys[i] != expected_numbers[i]) return false;
  return true;
}
static_assert(keys_match(), "the key table holds the platform's scancodes");

struct ButtonTest : ApiTest {
  void SetUp() override {
    ApiTest::SetUp();
    clear_keys();
    // The program start blocked every button; these tests start from none.
    cs().button_state = vorn5_button_state{};
    for (int32_t &f : cs().button_state.btn_forced) f = -1;
    cs().target_fps = 30;
  }
  void TearDown() override {
    clear_keys();
    ApiTest::TearDown();
  }
  static void clear_keys() {
    std::memset(wexokey, 0, sizeof wexokey);
    std::memset(last_wexokey, 0, sizeof last_wexokey);
    std::memset(block_wexokey, 0, sizeof block_wexokey);
  }
  // Holds exactly these keys.
  static void hold(std::initializer_list<int> keys) {
    clear_keys();
    for (int k : keys) wexokey[k] = 1;
  }
  vorn5_button_state &bs() { return cs().button_state; }
  void cart_running() {
    cs().machine_mode = 1;
    cs().cart_program = 1;
    app.menu_state = 0;
  }
};

// ------------------------------------------------------------ keyboard

TEST_F(ButtonTest, ConfiguredKeyReplacesEveryBuiltInKeyOfItsButton) {
  for (int key : {29, 6, 17, 89, 73}) {
    hold({key});
    EXPECT_TRUE(player_key(4, 0)) << key;
  }
  app.button_keys[4] = 30;  // "1"
  for (int key : {29, 6, 17, 89, 73}) {
    hold({key});
    EXPECT_FALSE(player_key(4, 0)) << key;
  }
  hold({30});
  EXPECT_TRUE(player_key(4, 0));
  EXPECT_FALSE(player_key(5, 0));
  EXPECT_TRUE(is_key_bound(30));
  EXPECT_FALSE(is_key_bound(29));
  // Player 1's entries follow player 0's six; the pause key is the last.
  app.button_keys[6 + 5] = 44;
  hold({4});
  EXPECT_FALSE(player_key(5, 1));
  hold({44});
  EXPECT_TRUE(player_key(5, 1));
  EXPECT_FALSE(player_key(6, 1));
  app.button_keys[12] = 45;
  hold({19});
  EXPECT_FALSE(player_key(6, 0));
  hold({45});
  EXPECT_TRUE(player_key(6, 0));
  // A configured code outside the key arrays counts as none.
  app.button_keys[0] = 9999;
  hold({80});
  EXPECT_TRUE(player_key(0, 0));
}

TEST_F(ButtonTest, KeyConditions) {
  struct Case {
    std::initializer_list<int> keys;
    int button;
    bool running;
    bool down;
  } cases[] = {
      {{16}, 5, false, true},          // M
      {{16, 224}, 5, false, false},    // with left Ctrl
      {{16, 228}, 5, false, false},    // right Ctrl
      {{16, 500}, 5, false, false},    // the GUI modifier's code
      {{16, 227}, 5, false, false},    // the GUI key itself
      {{16, 225}, 5, false, true},     // Shift does not matter
      {{27, 224}, 5, false, true},     // X needs no condition
      {{41}, 6, false, false},         // Escape with no cart running
      {{41}, 6, true, true},
      {{40}, 6, false, true},          // Return
      {{22}, 0, true, false},          // S is player 1's
  };
  for (const Case &c : cases) {
    hold(c.keys);
    if (c.running) cart_running();
    else cs().machine_mode = 0;
    EXPECT_EQ(player_key(c.button, 0) != 0, c.down) << *c.keys.begin() << " button " << c.button;
  }
  cart_running();
  app.menu_state = 1;
  hold({41});
  EXPECT_FALSE(player_key(6, 0));
  // Players 2-7 have no keys.
  hold({80, 22});
  EXPECT_TRUE(player_key(0, 1));
  EXPECT_FALSE(player_key(0, 2));
}

TEST_F(ButtonTest, ForcedMasksAndRanges) {
  bs().btn_forced[3] = 0x90;  // buttons 4 and 7
  EXPECT_TRUE(player_key(4, 3));
  EXPECT_TRUE(player_key(7, 3));
  EXPECT_FALSE(player_key(5, 3));
  bs().btn_forced[3] = -1;
  EXPECT_FALSE(player_key(4, 3));
  for (auto [b, p] : {std::pair{-1, 0}, {8, 0}, {0, -1}, {0, 8}}) {
    EXPECT_EQ(player_key(b, p), 0);
    EXPECT_EQ(player_button(b, p), 0);
    EXPECT_EQ(button_pressed(b, p), 0);
  }
}

// ------------------------------------------------------------ controllers and mouse

TEST_F(ButtonTest, ControllerStrength) {
  const int left = 1 << 13, right = 1 << 14, up = 1 << 11, down = 1 << 12;
  struct Case {
    int button, x, y, word, want;
  } cases[] = {
      // d = 136,323,072 leaves the dead zone: the stick gives 16512 / 128.
      {0, -16512, 0, 0, 129},
      {0, -16512, 0, right, 129},
      {1, -16512, 0, right, 0},
      // d = 134,217,728 is inside: the d-pad alone decides.
      {0, -16384, 0, 0, 0},
      {0, -16384, 0, left, 255},
      {1, -16384, 0, right, 255},
      {2, 0, 100, up, 255},
      {3, 0, 100, down, 255},
      {3, 0, 100, up, 0},
      // Both axes count toward d; each direction is clamped to 0..255.
      {1, 12000, 12000, 0, 93},
      {3, 12000, 12000, 0, 93},
      {2, 0, -32768, 0, 255},
      {1, 32767, 0, 0, 255},
      {0, 32767, 0, 0, 0},
      {1, 1 << 20, 0, 0, 255},  // wider than a stick reports: held to its range
      // Buttons: O from a or y, X from b or x, pause from start.
      {4, 0, 0, 1 << 0, 255},
      {4, 0, 0, 1 << 3, 255},
      {5, 0, 0, 1 << 1, 255},
      {5, 0, 0, 1 << 2, 255},
      {4, 0, 0, 1 << 1, 0},
      {6, 0, 0, 1 << 6, 255},
      {6, 0, 0, 1 << 4, 0},
      {7, 0, 0, 0x7fff, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(vorn5_controller_strength(c.button, c.x, c.y, c.word), c.want)
        << "button " << c.button << " at " << c.x << "," << c.y;
  // Without a controller (headless), nothing is reported.
  EXPECT_EQ(player_button(0, 0), 0);
  app.joystick_index = -2147483647 - 1;  // no slot, and no overflow
  EXPECT_EQ(player_button(4, 7), 0);
}

TEST_F(ButtonTest, MouseButtons) {
  struct Case {
    int button, mask, want;
  } cases[] = {{5, 1, 1}, {4, 2, 1}, {6, 4, 1}, {4, 1, 0}, {5, 6, 0}, {0, 7, 0}, {7, 7, 0}};
  for (const Case &c : cases) EXPECT_EQ(vorn5_mouse_holds_button(c.button, c.mask), c.want) << c.button;
}

// ------------------------------------------------------------ repeat and sampling

TEST_F(ButtonTest, RepeatSettings) {
  cs().target_fps = 60;
  EXPECT_EQ(get_repeat_delay(), 15);
  EXPECT_EQ(get_repeat_delay_2(), 4);
  EXPECT_EQ(get_btnp_update_fps(), 60);
  poke(0x5f5c, 7);
  poke(0x5f5d, 2);
  EXPECT_EQ(get_repeat_delay(), 7);
  EXPECT_EQ(get_repeat_delay_2(), 2);
  app.menu_state = 1;  // the menu keeps its own timing
  EXPECT_EQ(get_repeat_delay(), 15);
  EXPECT_EQ(get_repeat_delay_2(), 4);
  EXPECT_EQ(get_btnp_update_fps(), 30);
  app.menu_state = 0;
  wexo_state.paused = 1;
  EXPECT_EQ(get_btnp_update_fps(), 30);
  wexo_state.paused = 0;
  cs().target_fps = 0;
  EXPECT_EQ(get_btnp_update_fps(), 30);
}

// Pulses of a button held from update 1 on, with a program running or not.
std::vector<int> pulses(ButtonTest &t, bool running, int updates) {
  std::vector<int> got;
  t.bs().btn_forced[0] = 1 << 4;
  for (int u = 1; u <= updates; u++) {
    if (running) t.cart_running();
    update_buttons();
    if (t.bs().btn_pulse[0][4]) got.push_back(u);
  }
  return got;
}

TEST_F(ButtonTest, SamplingBeforeOrAfterThePulses) {
  // A running cart samples first: the press pulses in the same update.
  EXPECT_EQ(pulses(*this, true, 24), (std::vector<int>{1, 16, 20, 24}));
}

TEST_F(ButtonTest, SixtyFramesASecondDoubleTheCounts) {
  cs().target_fps = 60;
  EXPECT_EQ(pulses(*this, true, 47), (std::vector<int>{1, 31, 39, 47}));
}

TEST_F(ButtonTest, SamplingAfterThePulsesWithoutACart) {
  // Otherwise the sample comes after: every pulse one update later.
  EXPECT_EQ(pulses(*this, false, 25), (std::vector<int>{2, 17, 21, 25}));
}

TEST_F(ButtonTest, NoRepeatAt255) {
  poke(0x5f5c, 255);
  EXPECT_EQ(pulses(*this, true, 60), (std::vector<int>{1}));
}

TEST_F(ButtonTest, ButtonPressedForMenus) {
  bs().btn_forced[1] = 1 << 2;
  std::vector<int> got;
  for (int u = 1; u <= 20; u++) {
    update_buttons();  // no cart: the sample follows the pulses
    if (button_pressed(2, 1)) got.push_back(u);
  }
  // Down from the first sample; then only on the repeat ticks.
  EXPECT_EQ(got, (std::vector<int>{1, 16, 20}));
  EXPECT_EQ(button_pressed_nok(2, 1), 0);  // no controller reports it
}

TEST_F(ButtonTest, BlockingUntilReleased) {
  cart_running();
  bs().btn_forced[0] = 0x3f;
  block_buttons();
  for (int i = 0; i < 3; i++) {
    update_buttons();
    for (int b = 0; b < 6; b++) EXPECT_EQ(bs().btn_current[0][b], 0) << b;
  }
  bs().btn_forced[0] = 0;
  update_buttons();
  bs().btn_forced[0] = 0x3f;
  update_buttons();
  for (int b = 0; b < 6; b++) {
    EXPECT_EQ(bs().btn_current[0][b], 1) << b;
    EXPECT_EQ(bs().btn_pulse[0][b], 1) << b;
  }
  // After a menu item was chosen, left and right stay as they are.
  app.menu_item_chosen = 1;
  block_buttons();
  EXPECT_EQ(bs().btn_current[0][0], 1);
  EXPECT_EQ(bs().btn_current[0][1], 1);
  EXPECT_EQ(bs().btn_current[0][2], 0);
  EXPECT_EQ(bs().btn_blocked[0][1], 0);
  EXPECT_EQ(bs().btn_blocked[5][7], 1);
  EXPECT_EQ(bs().btn_countdown[5][7], 16);
}

TEST_F(ButtonTest, RandomMode) {
  app.glitch_test = 1;
  hold({80, 29});
  bs().btn_forced[0] = 0xff;
  int ones = 0;
  for (int i = 0; i < 50; i++) {
    read_buttons();
    for (int p = 0; p < 8; p++) {
      for (int b = 0; b < 6; b++) ones += bs().btn_current[p][b];
      EXPECT_EQ(bs().btn_current[p][6], 0);
      EXPECT_EQ(bs().btn_current[p][7], 0);
    }
  }
  EXPECT_GT(ones, 50 * 48 / 4);
  EXPECT_LT(ones, 50 * 48 * 3 / 4);
}

TEST_F(ButtonTest, SampleTakesTheMouseTotals) {
  wexo_state.wheel_x = 2;
  wexo_state.wheel_y = -1;
  wexo_state.rel_x = 5;
  wexo_state.rel_y = -7;
  read_buttons();
  EXPECT_EQ(bs().btn_mouse[0], 2);
  EXPECT_EQ(bs().btn_mouse[1], -1);
  EXPECT_EQ(bs().btn_mouse[2], 5);
  EXPECT_EQ(bs().btn_mouse[3], -7);
  EXPECT_EQ(wexo_state.wheel_x, 0);
  EXPECT_EQ(wexo_state.rel_y, 0);
}

// ------------------------------------------------------------ btn and btnp

TEST_F(ButtonTest, BtnArgumentsAndCost) {
  bs().btn_current[1][1] = 1;
  bs().btn_current[0][0] = 1;
  bs().btn_current[3][3] = 1;
  bs().btn_pulse[0][4] = 1;
  struct Case {
    const char *global;
    std::vector<Arg> args;
    int32_t want;  // raw result: a number, or 0 / 1 for false / true
    bool boolean;
    int32_t api;
  } cases[] = {
      {"btn", {}, fx(512 + 1), false, 0},
      {"btnp", {}, fx(16), false, 0},
      {"btn", {fx(1), fx(1)}, 1, true, 8},
      {"btn", {fx(3), fx(9)}, 0, true, 8},
      {"btn", {fx(3), fx(3)}, 1, true, 8},
      {"btn", {fx(3), fx(3.5)}, 1, true, 8},
      {"btn", {fx(-2)}, 1, true, 8},        // button 0
      {"btn", {fx(20)}, 0, true, 8},        // button 7
      {"btn", {fx(0), fx(-1)}, 0, true, 8},
      {"btn", {Arg::nil(), fx(1)}, 0, true, 8},
      {"btn", {"0"}, 1, true, 8},
      {"btnp", {fx(4)}, 1, true, 8},
      {"btnp", {fx(0)}, 0, true, 8},
  };
  for (const Case &c : cases) {
    cs().buttons_read = 0;
    ASSERT_EQ(call(c.global, c.args), 1) << c.global << ": " << error;
    if (c.boolean) EXPECT_EQ(lua_toboolean(L, 1), c.want) << c.global << " " << c.args.size();
    else EXPECT_EQ(result(1), c.want) << c.global;
    EXPECT_EQ(pstate.api_cycles, c.api) << c.global << " " << c.args.size();
    EXPECT_EQ(cs().buttons_read, 1);
  }
}

TEST_F(ButtonTest, ButtonBitsInMemory) {
  bs().btn_current[1][1] = 1;
  bs().btn_current[1][5] = 1;
  poke(0x5f4d, 0xc0);  // sets player 1's buttons from the low bits: none
  EXPECT_EQ(peek(0x5f4d), 0xc0);
  bs().btn_current[1][1] = 1;
  EXPECT_EQ(peek(0x5f4d), 0xc2);
}

}  // namespace
