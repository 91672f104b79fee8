// The pause menu, the options list, the controls picture and the key
// configuration screen, on a player started in-process with a running cart.
// Buttons are held through the harness's injected keyboard; each press is
// one event pump and one button update before the menu's own step.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "harness/player_harness.h"
#include "vorn5_app.h"
#include "vorn5_buttons.h"
#include "vorn5_keyconfig.h"
#include "vorn5_machine.h"
#include "vorn5_memory.h"
#include "vorn5_menu.h"
#include "vorn5_shell.h"
#include "wexo.h"

namespace {

enum : int { kLeft = 80, kRight = 79, kUp = 82, kDown = 81, kZ = 29, kX = 27, kP = 19, kEscape = 41 };

cbitmap *resource(int item) {
  return static_cast<cbitmap *>(cpod_get_item(pstate.resource_pod, item, CPOD_BITMAP));
}

// Starts the player on a cart and runs it until its program runs.
std::string start_cart(const std::string &code, std::vector<std::string> extra = {}) {
  const std::string appdata = harness_fresh_home();
  const std::string cart = testing::TempDir() + "menu_test_" + std::to_string(getpid()) + ".vn";
  harness_write_text(cart, "vorn-5 cartridge // test\nversion 38\n__lua__\n" + code);
  std::vector<std::string> args = {"-x", cart};
  args.insert(args.end(), extra.begin(), extra.end());
  harness_start(args);
  harness_run(4);
  EXPECT_EQ(pstate.cart_state.machine_mode, 1);
  return appdata;
}

const char *const kIdleCart = "function _update() end\n";

void pump() { wexo_handle_system_messages(); }

void hold(std::initializer_list<int> keys, int value) {
  for (int k : keys) harness.input.held[k] = uint8_t(value);
  pump();
  update_buttons();
}

// One press of the keys in the menu, then everything let go.
void menu_press(std::initializer_list<int> keys) {
  hold(keys, 1);
  process_paused_keypresses();
  hold(keys, 0);
}

void open_menu(int state) {
  set_paused_menu_state(state);
  build_paused_menu();
  app.menu_cursor = 0;
}

std::vector<std::string> labels() {
  std::vector<std::string> out;
  for (int i = 0; i < app.menu_item_count; i++) out.push_back(app.menu_items[i].label);
  return out;
}

int find_item(const char *label) {
  for (int i = 0; i < app.menu_item_count; i++)
    if (!std::strcmp(app.menu_items[i].label, label)) return i;
  return -1;
}

// Every pixel of the text drawn alone at (x, y) is colour on the page; the
// number of such pixels.
int expect_text(const cbitmap *page, const std::string &text, int x, int y, int colour) {
  cbitmap *alone = wexo_create_bitmap(page->width, page->height, 8);
  wexo_draw_text_ex(alone, text.c_str(), pstate.font_pod, x, y, WEXO_TEXT_ONE_COLOUR, 1);
  int n = 0, wrong = 0;
  for (int py = 0; py < page->height; py++)
    for (int px = 0; px < page->width; px++)
      if (alone->rows[py][px]) {
        n++;
        if (page->rows[py][px] != colour) wrong++;
      }
  wexo_destroy_bitmap(alone);
  EXPECT_EQ(wrong, 0) << '"' << text << "\" at " << x << "," << y;
  EXPECT_GT(n, 0) << text;
  return n;
}

// The non-zero pixels of the resource item at (x, y) on the page.
void expect_sprite(const cbitmap *page, int item, int x, int y) {
  const cbitmap *s = resource(item);
  ASSERT_NE(s, nullptr) << item;
  int n = 0;
  for (int sy = 0; sy < s->height; sy++)
    for (int sx = 0; sx < s->width; sx++)
      if (uint8_t v = s->rows[sy][sx]) {
        n++;
        EXPECT_EQ(page->rows[y + sy][x + sx], v) << item << " at " << sx << "," << sy;
      }
  EXPECT_GT(n, 0);
}

// A button icon: the picture's pixels with the glyph over it in colour 7,
// dy rows lower.
void expect_icon(const cbitmap *page, int item, const char *glyph_text, int x, int y, int dy) {
  const cbitmap *icon = resource(item);
  ASSERT_NE(icon, nullptr);
  cbitmap *glyph = wexo_create_bitmap(16, 16, 8);
  wexo_draw_text_ex(glyph, glyph_text, pstate.font_pod, 0, dy, WEXO_TEXT_ONE_COLOUR, 7);
  int n = 0;
  for (int sy = 0; sy < icon->height; sy++)
    for (int sx = 0; sx < icon->width; sx++) {
      const uint8_t want = glyph->rows[sy][sx] ? 7 : icon->rows[sy][sx];
      if (!want) continue;
      n++;
      EXPECT_EQ(page->rows[y + sy][x + sx], want) << item << " at " << sx << "," << sy;
    }
  wexo_destroy_bitmap(glyph);
  EXPECT_GT(n, 0);
}

// The outline of colour c from (x0, y0) to (x1, y1), inclusive.
void expect_outline(const cbitmap *page, int x0, int y0, int x1, int y1, int c) {
  for (int x = x0; x <= x1; x++) {
    EXPECT_EQ(page->rows[y0][x], c) << x << "," << y0;
    EXPECT_EQ(page->rows[y1][x], c) << x << "," << y1;
  }
  for (int y = y0; y <= y1; y++) {
    EXPECT_EQ(page->rows[y][x0], c) << x0 << "," << y;
    EXPECT_EQ(page->rows[y][x1], c) << x1 << "," << y;
  }
}

cbitmap *fresh_page() {
  wexo_clear_bitmap(wexo_back_page);
  return wexo_back_page;
}

// ------------------------------------------------------------ lists and geometry

TEST(PauseMenu, GeometryOfTheMainList) {
  struct Case {
    bool run_flag;
    const char *code;
    std::vector<std::string> items;
    int top, bottom, first_y;
  };
  const Case cases[] = {
      {false, kIdleCart, {"continue", "options", "reset cart", "quit"}, 44, 83, 50},
      {true, kIdleCart, {"continue", "options", "reset cart", "quit", "shutdown"}, 40, 87, 46},
      {false, "menuitem(1, \"jump\", function() end)\nfunction _update() end\n",
       {"continue", "jump", "options", "reset cart", "quit"}, 40, 87, 46},
  };
  for (const Case &c : cases) {
    start_cart(c.code);
    app.run_flag = c.run_flag ? 1 : 0;
    open_menu(1);
    EXPECT_EQ(labels(), c.items);
    cbitmap *page = fresh_page();
    draw_paused_menu(page);
    expect_outline(page, 24, c.top, 103, c.bottom, 7);
    for (size_t i = 0; i < c.items.size(); i++) {
      const int y = c.first_y + 8 * int(i);
      expect_text(page, c.items[i], i == 0 ? 35 : 34, y, 7);
    }
    expect_sprite(page, 245, 25, c.first_y - 1);
    // The pointer follows the cursor.
    app.menu_cursor = 2;
    page = fresh_page();
    draw_paused_menu(page);
    expect_sprite(page, 245, 25, c.first_y + 15);
    expect_text(page, c.items[2], 35, c.first_y + 16, 7);
    expect_text(page, c.items[0], 34, c.first_y, 7);
    harness_stop();
  }
}

TEST(PauseMenu, ItemTableKeepsSixteenCharactersAndSixteenItems) {
  start_cart("menuitem(2, \"a label of far more than sixteen characters\\1\\255\", function() end)\n"
             "function _update() end\n");
  app.run_flag = 0;
  open_menu(1);
  ASSERT_EQ(app.menu_item_count, 5);
  EXPECT_STREQ(app.menu_items[1].label, "a label of far m");
  EXPECT_EQ(app.menu_items[1].action, VORN5_MENU_CART_ITEM + 2);
  for (size_t i = 16; i < sizeof app.menu_items[1].label; i++) EXPECT_EQ(app.menu_items[1].label[i], 0);
  // Bytes of any value, no end inside the 64-byte slot: cut, drawn, no crash.
  std::memset(pstate.cart_state.menu_labels[3], 0xff, sizeof pstate.cart_state.menu_labels[3]);
  build_paused_menu();
  EXPECT_EQ(std::strlen(app.menu_items[2].label), 16u);
  draw_paused_menu(fresh_page());
  app.menu_item_count = 0;
  for (int i = 0; i < 20; i++) add_paused_menu_item("x", 0);
  EXPECT_EQ(app.menu_item_count, VORN5_MENU_ITEMS);
  add_paused_menu_item(nullptr, 3);
  EXPECT_EQ(app.menu_item_count, VORN5_MENU_ITEMS);
  harness_stop();
}

TEST(PauseMenu, OptionsList) {
  start_cart(kIdleCart);
  app.console_volume = 256;
  cconfig.sound_volume = 256;
  open_menu(4);
  const std::string full(8, '\x10');
  EXPECT_EQ(labels(), (std::vector<std::string>{"sound:on", "volume: " + full,
                                                wexo_get_windowed() ? "fullscreen:off" : "fullscreen:on", "controls",
                                                "back"}));
  EXPECT_EQ(std::strlen(app.menu_items[1].label), 16u);
  // Cells: "-" while the volume is at most 32 i + 31.
  const struct {
    int volume;
    int filled;
  } cells[] = {{256, 8}, {255, 7}, {224, 7}, {32, 1}, {31, 0}, {0, 0}};
  for (const auto &c : cells) {
    app.console_volume = c.volume;
    build_paused_menu();
    EXPECT_EQ(std::string(app.menu_items[1].label), "volume: " + std::string(size_t(c.filled), '\x10') +
                                                        std::string(size_t(8 - c.filled), '-'))
        << c.volume;
  }
  // "back" returns to the main list with the cursor on its first item.
  app.menu_cursor = 4;
  menu_press({kZ});
  EXPECT_EQ(app.menu_state, 1);
  EXPECT_EQ(app.menu_cursor, 0);
  EXPECT_EQ(labels()[0], "continue");
  harness_stop();
}

// ------------------------------------------------------------ buttons

TEST(PauseMenu, CursorWrapsBothWays) {
  start_cart(kIdleCart);
  app.run_flag = 0;
  open_menu(1);
  menu_press({kUp});
  EXPECT_EQ(app.menu_cursor, 3);
  menu_press({kDown});
  EXPECT_EQ(app.menu_cursor, 0);
  menu_press({kDown});
  EXPECT_EQ(app.menu_cursor, 1);
  harness_stop();
}

TEST(PauseMenu, CartItemTakesTheButtonAndCloses) {
  struct Case {
    std::vector<int> keys;
    int selection;
  };
  const Case cases[] = {{{kX}, 112}, {{kZ}, 112}, {{kP}, 112}, {{kLeft}, 1}, {{kRight}, 2}, {{kLeft, kRight}, 1}};
  for (const Case &c : cases) {
    start_cart("menuitem(1, \"jump\", function(b) end)\nfunction _update() end\n");
    open_menu(1);
    app.menu_cursor = find_item("jump");
    ASSERT_EQ(app.menu_cursor, 1);
    pstate.key_count = 3;
    for (int k : c.keys) harness.input.held[k] = 1;
    pump();
    update_buttons();
    process_paused_keypresses();
    EXPECT_EQ(pstate.cart_state.menu_selected[1], c.selection) << c.keys[0];
    EXPECT_EQ(app.menu_state, 0);
    EXPECT_EQ(app.menu_item_chosen, 1);
    EXPECT_EQ(pstate.key_count, 0);  // closing empties the typed-key queue
    // The press does not reach the cart: blocked until let go.
    const int button = c.keys[0] == kLeft ? 0 : c.keys[0] == kRight ? 1 : c.keys[0] == kZ ? 4 : c.keys[0] == kX ? 5 : 6;
    EXPECT_EQ(pstate.cart_state.button_state.btn_current[0][button], 0);
    EXPECT_EQ(pstate.cart_state.button_state.btn_blocked[0][button], 1);
    harness_stop();
  }
}

TEST(PauseMenu, ResetAndQuit) {
  start_cart(kIdleCart);
  app.run_flag = 0;
  open_menu(1);
  app.menu_cursor = find_item("reset cart");
  menu_press({kZ});
  EXPECT_EQ(pstate.reset_glitch_counter, 1);
  EXPECT_EQ(app.menu_state, 0);
  pstate.reset_glitch_counter = 0;
  open_menu(1);
  app.menu_cursor = find_item("continue");
  menu_press({kX});
  EXPECT_EQ(app.menu_state, 0);
  EXPECT_FALSE(wexo_quit);
  open_menu(1);
  app.menu_cursor = find_item("quit");
  menu_press({kZ});
  EXPECT_TRUE(wexo_quit);
  EXPECT_EQ(vorn5_exit_status(), 0);
  harness_stop();
}

TEST(PauseMenu, VolumeBarAndSound) {
  struct Case {
    int engine, console;
    int key;
    int after;
  };
  const Case cases[] = {
      {256, 256, kLeft, 224}, {8, 8, kLeft, 8}, {250, 250, kRight, 256}, {0, 100, kRight, 132}, {0, 0, kLeft, 8},
  };
  for (const Case &c : cases) {
    start_cart(kIdleCart);
    cconfig.sound_volume = c.engine;
    app.console_volume = c.console;
    open_menu(4);
    app.menu_cursor = 1;
    menu_press({c.key});
    EXPECT_EQ(app.console_volume, c.after) << c.engine << " " << c.console;
    EXPECT_EQ(cconfig.sound_volume, c.after);
    EXPECT_EQ(app.menu_state, 4);
    EXPECT_STREQ(app.menu_items[0].label, "sound:on");
    harness_stop();
  }
  // Seven filled cells after the step down from 256; the setting is written at exit.
  const std::string appdata = start_cart(kIdleCart);
  cconfig.sound_volume = 256;
  app.console_volume = 256;
  open_menu(4);
  app.menu_cursor = 1;
  menu_press({kLeft});
  EXPECT_EQ(std::string(app.menu_items[1].label), "volume: " + std::string(7, '\x10') + "-");
  // "sound:on" mutes; the filled cells turn to glyph 18; O again unmutes.
  app.menu_cursor = 0;
  menu_press({kZ});
  EXPECT_EQ(cconfig.sound_volume, 0);
  EXPECT_STREQ(app.menu_items[0].label, "sound:off");
  EXPECT_EQ(std::string(app.menu_items[1].label), "volume: " + std::string(7, '\x12') + "-");
  menu_press({kZ});
  EXPECT_EQ(cconfig.sound_volume, 224);
  EXPECT_STREQ(app.menu_items[0].label, "sound:on");
  set_paused_menu_state(1);
  build_paused_menu();
  app.menu_cursor = find_item("quit");
  menu_press({kZ});
  EXPECT_TRUE(wexo_quit);
  harness_stop();
  EXPECT_NE(harness_read_text(appdata + "config.txt").find("\nvolume 224\n"), std::string::npos);
}

TEST(PauseMenu, PauseButtonOpensUnlessSwallowed) {
  start_cart(kIdleCart);
  ASSERT_EQ(app.menu_state, 0);
  vorn5_poke(&pstate, pstate.cart_state.machine_cart, 0x5f30, 1);
  pstate.cart_state.button_state.btn_current[0][6] = 1;
  update_paused_menu();
  EXPECT_EQ(app.menu_state, 0);
  EXPECT_EQ(vorn5_peek(&pstate, pstate.cart_state.machine_cart, 0x5f30), 0);
  EXPECT_EQ(block_wexokey[kEscape], 1);
  EXPECT_EQ(pstate.cart_state.button_state.btn_current[0][6], 0);  // blocked
  pstate.cart_state.button_state.btn_current[0][6] = 1;
  update_paused_menu();
  EXPECT_EQ(app.menu_state, 1);
  EXPECT_EQ(app.menu_cursor, 0);
  EXPECT_STREQ(app.menu_items[0].label, "continue");
  harness_stop();
}

TEST(PauseMenu, UpdateCartPromptAndEmergencyOpening) {
  start_cart(kIdleCart);
  app.update_cart_flag = 1;
  update_paused_menu();
  EXPECT_EQ(app.update_cart_flag, 0);
  EXPECT_EQ(labels(), (std::vector<std::string>{"update cart", "skip"}));
  // The list moves 22 rows down below the prompt box.
  cbitmap *page = fresh_page();
  draw_paused_menu(page);
  expect_outline(page, 24, 22 - 12 + 64, 103, 22 + 12 + 63, 7);
  expect_outline(page, 11, 26, 117, 54, 7);
  expect_text(page, "cartridge is available", 20, 42, 7);
  set_paused_menu_state(0);
  // Held pause: opens once the hold passed 5 updates and 500 ms.
  harness.input.held[kP] = 1;
  pump();
  app.menu_release_ms = wexo_get_time();
  for (int i = 0; i < 6; i++) {
    update_emergency_paused_menu();
    EXPECT_EQ(app.menu_state, 0) << i;
  }
  app.menu_release_ms = wexo_get_time() - 501;
  update_emergency_paused_menu();
  EXPECT_EQ(app.menu_state, 1);
  harness_stop();
}

// ------------------------------------------------------------ controls picture

TEST(ControlsPicture, LabelsIconsAndJoystickLine) {
  start_cart(kIdleCart);
  open_menu(3);
  const cbitmap *picture = resource(246);
  ASSERT_NE(picture, nullptr);
  const int hw = picture->width / 2, hh = picture->height / 2;
  cbitmap *page = fresh_page();
  draw_paused_menu(page);
  expect_outline(page, 64 - hw, 64 - hh, 63 + hw, 63 + hh, 7);
  const char *defaults[] = {"cursors", "z x/c v", "s f e d", "tab q w"};
  const int ys[] = {34, 44, 61, 72};
  for (int n = 0; n < 4; n++) expect_text(page, defaults[n], 76, ys[n], 13);
  expect_text(page, "0 joysticks detected", 69 - hw, 144 - hh, 13);
  if (hw == 50 && hh == 45) expect_text(page, "0 joysticks detected", 19, 99, 13);
  expect_icon(page, 247, "\x8b", 82 - hw, 78 - hh, 0);  // player 0's left
  expect_icon(page, 247, "\x97", 90 - hw, 116 - hh, 0); // player 1's X

  // Held left: the held icon and its glyph one row lower.
  harness.input.held[kLeft] = 1;
  pump();
  page = fresh_page();
  draw_paused_menu(page);
  expect_icon(page, 248, "\x8b", 82 - hw, 78 - hh, 1);
  harness.input.held[kLeft] = 0;
  pump();

  // Labels from the bindings.
  const struct {
    std::vector<int> keys;
    int label;
    const char *text;
  } cases[] = {
      {{4, 7, 26, 22}, 0, "a d w s"},
      {{80, 79, 82, 81}, 0, "cursors"},
      {{80, 0, 0, 0}, 0, "\x10      "},
      {{0, 0, 0, 0, 20, 0}, 1, "q      "},
      {{0, 0, 0, 0, 0, 0, 4, 0, 0, 40}, 2, "a     \x10"},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 44}, 3, "  \x10    "},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 999, -5}, 3, nullptr},  // clamped: any name, no crash
  };
  for (const auto &c : cases) {
    std::memset(app.button_keys, 0, sizeof app.button_keys);
    for (size_t i = 0; i < c.keys.size(); i++) app.button_keys[i] = c.keys[i];
    char label[8];
    vorn5_controls_label(c.label, label);
    if (c.text) {
      EXPECT_STREQ(label, c.text);
    }
    EXPECT_LE(std::strlen(label), 7u);
  }
  std::memset(app.button_keys, 0, sizeof app.button_keys);
  harness_stop();
}

// ------------------------------------------------------------ key configuration

// Holds the keys, takes one update, lets them go and takes another.
void bind(std::initializer_list<int> keys) {
  hold(keys, 1);
  keyconfig_update();
  hold(keys, 0);
  keyconfig_update();
}

TEST(KeyConfig, CapturesOneKeyPerRelease) {
  const std::string appdata = start_cart(kIdleCart);
  keyconfig_init();
  keyconfig_update();  // nothing held: ready
  bind({4});
  bind({42});
  bind({5, 9});
  EXPECT_EQ(app.key_index, 3);
  EXPECT_EQ(app.button_keys[0], 4);
  EXPECT_EQ(app.button_keys[1], 0);
  EXPECT_EQ(app.button_keys[2], 5);
  // A key still held when the next binding is asked: nothing is taken until
  // every key is up.
  hold({10}, 1);
  keyconfig_update();
  EXPECT_EQ(app.key_index, 4);
  hold({11}, 1);
  keyconfig_update();
  keyconfig_update();
  EXPECT_EQ(app.key_index, 4);
  hold({10, 11}, 0);
  keyconfig_update();
  bind({12});
  EXPECT_EQ(app.button_keys[4], 12);
  for (int k = 0; k < 7; k++) bind({76});  // Delete: the built-in key
  EXPECT_EQ(app.key_index, 12);
  // Escape as the last binding: taken, and the typed Escape is dropped.
  harness.input.typed[0] = 27;
  harness.input.typed_count = 1;
  hold({kEscape}, 1);
  ASSERT_TRUE(wexo_keypressed());
  keyconfig_update();
  EXPECT_EQ(app.key_index, VORN5_KEYCONFIG_DONE);
  EXPECT_EQ(app.button_keys[12], kEscape);
  EXPECT_FALSE(wexo_keypressed());
  hold({kEscape}, 0);
  keyconfig_update();
  bind({20});  // finished: nothing more is taken
  EXPECT_EQ(app.button_keys[0], 4);
  cbitmap *page = fresh_page();
  keyconfig_draw(page);
  expect_text(page, "saved config.", 60, 12, 11);
  expect_sprite(page, 168, 6, 8);
  keyconfig_close();  // finished: kept
  EXPECT_EQ(app.button_keys[0], 4);
  harness_stop();
  EXPECT_NE(harness_read_text(appdata + "config.txt").find("\nbutton_keys 4 0 5 10 12 0 0 0 0 0 0 0 41 \n"),
            std::string::npos);
}

TEST(KeyConfig, CancellingRestoresEveryBinding) {
  start_cart(kIdleCart);
  for (int i = 0; i < VORN5_BUTTON_KEYS; i++) app.button_keys[i] = 30 + i;
  int32_t before[VORN5_BUTTON_KEYS];
  std::memcpy(before, app.button_keys, sizeof before);
  // Left through the menu with Escape after three bindings.
  keyconfig_init();
  keyconfig_update();
  bind({4});
  bind({5});
  bind({6});
  EXPECT_EQ(app.button_keys[2], 6);
  keyconfig_close();
  EXPECT_EQ(std::memcmp(app.button_keys, before, sizeof before), 0);
  // Escape typed on the overlay: restored, overlay closed.
  keyconfig_init();
  pstate.overlay = 1;
  keyconfig_update();
  bind({7});
  keyconfig_keypress(27);
  EXPECT_EQ(pstate.overlay, 0);
  EXPECT_EQ(std::memcmp(app.button_keys, before, sizeof before), 0);
  // Finished: any character closes the overlay and moves the cursor to row 120.
  app.key_index = VORN5_KEYCONFIG_DONE;
  pstate.overlay = 1;
  keyconfig_keypress('a');
  EXPECT_EQ(pstate.overlay, 0);
  EXPECT_EQ(pstate.cart_state.draw_state.cursor_y, 120);
  harness_stop();
}

TEST(KeyConfig, Drawing) {
  start_cart(kIdleCart);
  std::memset(app.button_keys, 0, sizeof app.button_keys);
  app.button_keys[1] = 4;
  app.button_keys[3] = 999;  // out of range: a name is still found
  keyconfig_init();
  cbitmap *b = wexo_create_bitmap(128, 128, 8);
  for (int index : {0, 2, 7, 12}) {
    app.key_index = index;
    wexo_clear_bitmap(b);
    keyconfig_draw(b);
    EXPECT_EQ(b->rows[127][127], 1);
    EXPECT_EQ(b->rows[40][4], 1);
    EXPECT_EQ(b->rows[125][50], 1);
    EXPECT_EQ(b->rows[124][123], 6);
    EXPECT_EQ(b->rows[41][4], 6);
    EXPECT_EQ(b->rows[6][127], 7);
    expect_text(b, "player key config", 6, 1, 12);
    expect_sprite(b, index == 12 ? 175 : 169 + index % 6, 6, 8);
    expect_text(b, "press key for:", 60, 12, 6);
    const int y = 44 + 6 * index;
    EXPECT_EQ(b->rows[y - 1][7], 14);
    EXPECT_EQ(b->rows[y + 5][120], 14);
    EXPECT_EQ(b->rows[y - 1][121], 6);
    const char *const names[] = {"p1 left     : left", "p1 right    : a", "p1 up       : up"};
    for (int i = 0; i < 3; i++) expect_text(b, names[i], 10, 44 + 6 * i, i == index ? 1 : 5);
  }
  wexo_destroy_bitmap(b);
  // Drawing onto nothing does nothing.
  keyconfig_draw(nullptr);
  draw_paused_menu(nullptr);
  harness_stop();
}

// ------------------------------------------------------------ through the hooks

// Holds the keys for one engine pass, then lets them go for another.
void pass_with(std::initializer_list<int> keys) {
  for (int k : keys) harness.input.held[k] = 1;
  harness_pass();
  for (int k : keys) harness.input.held[k] = 0;
  harness_pass();
}

TEST(PauseMenu, ThroughTheUpdateAndDrawHooks) {
  start_cart(kIdleCart);
  // The pause key opens the menu; the draw shows the five-item list (exec
  // mode adds "shutdown") over the picture.
  pass_with({kP});
  ASSERT_EQ(app.menu_state, 1);
  EXPECT_EQ(app.menu_item_count, 5);
  harness_pass();
  expect_outline(wexo_back_page, 24, 40, 103, 87, 7);
  expect_text(wexo_back_page, "continue", 35, 46, 7);
  // Down moves the pointer; the picture follows at the next draw.
  pass_with({kDown});
  EXPECT_EQ(app.menu_cursor, 1);
  expect_sprite(wexo_back_page, 245, 25, 53);
  // Escape closes the menu, empties the typed-key queue and stays blocked
  // until it is let go.
  pstate.key_count = 4;
  harness.input.held[kEscape] = 1;
  harness_pass();
  EXPECT_EQ(app.menu_state, 0);
  EXPECT_EQ(pstate.key_count, 0);
  harness_pass();
  EXPECT_EQ(wexo_get_key_state(kEscape), 0);
  EXPECT_EQ(app.menu_state, 0);
  harness.input.held[kEscape] = 0;
  harness_pass();
  // The controls picture closes on pause, and the press does not reach the cart.
  set_paused_menu_state(3);
  build_paused_menu();
  harness_pass();
  pass_with({kP});
  EXPECT_EQ(app.menu_state, 0);
  EXPECT_EQ(pstate.cart_state.button_state.btn_pulse[0][6], 0);
  harness_stop();
}

}  // namespace
