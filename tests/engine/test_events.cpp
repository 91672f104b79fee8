// The event pump with events pushed into SDL's queue (dummy video driver,
// one real window): typed-key delivery, the special keys, emulated text,
// the typed buffer, mouse clicks and the wheel, dropped files, and events of
// any shape. Holding keys and repeat need the platform's keyboard state,
// which pushed events do not change: those are tested under Xvfb.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "wexo.h"

namespace {

class Pump : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    cconfig = wexo_config_record{};
    cconfig.windowed = 1;
    cconfig.foreground_sleep_ms = cconfig.background_sleep_ms = 0;
    wexo_state = wexo_state_record{};
    wexo_video_init();
    wexo_text_init();
    wexo_keys_init();
    wexo_set_window_size(640, 480);
    ASSERT_EQ(wexo_set_screen(128, 128, 8, 0x100), 0);
    SDL_Delay(50);  // the 40 ms rules count from 0
    pump();
    wexokey_buffer_pos = 0;
  }
  void TearDown() override {
    wexo_video_exit();
    wexo_text_exit();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    cconfig = wexo_config_record{};
    EXPECT_EQ(wexo_items_created, 0);
  }
  static void pump() { wexo_handle_system_messages(); }
  static void key(SDL_Scancode s, Uint16 mod = KMOD_NONE) {
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.windowID = wexo_main_window_id();
    e.key.keysym.scancode = s;
    e.key.keysym.sym = SDL_GetKeyFromScancode(s);
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
  static void text(const char *t) {
    SDL_Event e = {};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, t, sizeof e.text.text);
    SDL_PushEvent(&e);
  }
  static std::vector<int> typed() {
    std::vector<int> out;
    while (wexo_keypressed()) out.push_back(wexo_readkey());
    return out;
  }
};

TEST_F(Pump, KeysThatType) {
  const struct {
    const char *what;
    SDL_Scancode s;
    Uint16 mod;
    std::vector<int> typed;
  } cases[] = {
      {"return", SDL_SCANCODE_RETURN, KMOD_NONE, {13}},
      {"escape", SDL_SCANCODE_ESCAPE, KMOD_NONE, {27}},
      {"backspace", SDL_SCANCODE_BACKSPACE, KMOD_NONE, {8}},
      {"tab", SDL_SCANCODE_TAB, KMOD_NONE, {9}},
      {"keypad enter", SDL_SCANCODE_KP_ENTER, KMOD_NONE, {13}},
      {"tab with alt", SDL_SCANCODE_TAB, KMOD_LALT, {-1}},
      {"a letter types through text input only", SDL_SCANCODE_A, KMOD_NONE, {-1}},
      {"control+letter", SDL_SCANCODE_C, KMOD_LCTRL, {'c'}},
      {"command+digit", SDL_SCANCODE_7, KMOD_RGUI, {'7'}},
      {"control+shift+letter is no combination", SDL_SCANCODE_C, KMOD_LCTRL | KMOD_LSHIFT, {-1}},
      {"right alt (alt gr) is never a control combination", SDL_SCANCODE_Q, KMOD_LCTRL | KMOD_RALT, {-1}},
      {"a key that types nothing", SDL_SCANCODE_F1, KMOD_NONE, {-1}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    key(c.s, c.mod);
    pump();
    EXPECT_EQ(typed(), c.typed);
    SDL_Delay(45);
    pump();
    typed();
  }
}

TEST_F(Pump, KeyStatesSetByKeyDowns) {
  key(SDL_SCANCODE_C, KMOD_LCTRL);
  key(SDL_SCANCODE_UP);
  pump();
  EXPECT_EQ(wexo_get_key_state(SDL_SCANCODE_C), 3);  // a press seen between two snapshots
  EXPECT_EQ(wexo_get_key_state(SDL_SCANCODE_UP), 3);
  EXPECT_EQ(wexo_get_key_state(512), 0);
  EXPECT_EQ(wexo_get_key_state(-7), 0);
  pump();
  EXPECT_EQ(wexo_get_key_state(SDL_SCANCODE_C), 0);  // gone: the platform never saw it held

  // Right alt clears both controls.
  key(SDL_SCANCODE_A, KMOD_RALT);
  wexokey[224] = wexokey[228] = 1;
  pump();
  EXPECT_EQ(wexokey[224] | wexokey[228], 0);

  // Pseudo-codes answer for the first of their keys held and not blocked.
  const struct {
    int code;
    std::vector<int> keys;
  } pseudo[] = {{WEXO_KEY_SHIFT, {225, 229}},
                {WEXO_KEY_CONTROL, {224, 228, 500, 501}},
                {WEXO_KEY_ALT, {226, 230}},
                {WEXO_KEY_COMMAND, {500, 501}},
                {WEXO_KEY_OTHER, {502, 503}}};
  for (const auto &p : pseudo)
    for (int k : p.keys) {
      wexo_keys_init();
      EXPECT_EQ(wexo_get_key_state(p.code), 0);
      wexokey[k] = 1;
      last_wexokey[k] = 1;
      EXPECT_EQ(wexo_get_key_state(p.code), 1) << p.code << " " << k;
      last_wexokey[k] = 0;
      EXPECT_EQ(wexo_get_key_state(p.code), 3);
      block_wexokey[k] = 1;
      EXPECT_EQ(wexo_get_key_state(p.code), 0);
    }
  wexo_keys_init();
  wexokey[57] = 1;  // caps lock is passed over
  wexokey[300] = 1;
  block_wexokey[300] = 1;  // blocking is not considered
  EXPECT_EQ(wexo_get_any_key_down(), 300);
}

// The snapshot through an injected key table: keys held at the ends of the
// table and inside one eight-key group, a mapped scancode, the repeat
// pulses, the pressed marker and blocks lifted once a key is up.
TEST_F(Pump, HeldKeysFromAnInjectedSnapshot) {
  wexo_input_snapshot in = {};
  wexo_injected_input = &in;
  cconfig.map_scancodes[44] = 47;
  const int held[] = {0, 7, 8, 13, 15, 44, 511};
  for (int k : held) in.held[k] = 1;
  pump();
  for (int k : {0, 7, 8, 13, 15, 47, 511}) EXPECT_EQ(wexo_get_key_state(k), 3) << k;
  EXPECT_EQ(wexo_get_key_state(44), 0);  // shows up as the key it is mapped to
  for (int k : {1, 6, 9, 14, 16, 510}) EXPECT_EQ(wexo_get_key_state(k), 0) << k;
  EXPECT_EQ(typed(), std::vector<int>{-1});  // a new press marks the typed buffer
  pump();
  EXPECT_EQ(wexo_get_key_state(8), 1);
  EXPECT_EQ(typed(), std::vector<int>{});
  // Held past the repeat delay: one pulse, then none until the next step.
  SDL_Delay(WEXO_KEY_REPEAT_DELAY + 20);
  pump();
  EXPECT_EQ(wexo_get_key_state(8), 3);
  EXPECT_EQ(wexo_get_key_state(511), 3);
  pump();
  EXPECT_EQ(wexo_get_key_state(8), 1);
  // A blocked key pulses no more and reads as up; the block lasts while it
  // is held and is lifted when it goes up.
  block_wexokey[13] = 1;
  SDL_Delay(WEXO_KEY_REPEAT_STEP + 20);
  pump();
  EXPECT_EQ(wexokey[13], 1);
  EXPECT_EQ(wexo_get_key_state(13), 0);
  EXPECT_EQ(wexo_get_key_state(15), 3);
  EXPECT_EQ(block_wexokey[13], 1);
  in.held[13] = 0;
  pump();
  EXPECT_EQ(block_wexokey[13], 0);
  in.held[13] = 1;
  pump();
  EXPECT_EQ(wexo_get_key_state(13), 3);
  // Every key alone, wherever it falls in the table.
  std::memset(in.held, 0, sizeof in.held);
  pump();
  for (int k = 0; k < WEXO_NUM_KEYS; k++) {
    in.held[k] = 1;
    pump();
    const int shown = k == 44 ? 47 : k;
    EXPECT_EQ(wexo_get_key_state(shown), 3) << k;
    EXPECT_EQ(wexo_get_any_key_down(), shown == 57 ? 0 : shown) << k;
    in.held[k] = 0;
    pump();
  }
  wexo_injected_input = nullptr;
  wexo_keys_init();
}

TEST_F(Pump, FullScreenKeysActAndBlock) {
  ASSERT_EQ(wexo_get_windowed(), 1);
  key(SDL_SCANCODE_RETURN, KMOD_LALT);
  pump();
  EXPECT_EQ(wexo_get_windowed(), 0);
  EXPECT_TRUE(typed().empty());
  EXPECT_EQ(block_wexokey[SDL_SCANCODE_RETURN], 1);
  EXPECT_EQ(wexo_get_key_state(SDL_SCANCODE_RETURN), 0);
  // F11 acts on its own key-down, also while typing.
  key(SDL_SCANCODE_F11);
  text("x");
  pump();
  EXPECT_EQ(wexo_get_windowed(), 1);
  EXPECT_EQ(typed(), std::vector<int>{'x'});
  EXPECT_EQ(wexo_get_key_state(SDL_SCANCODE_F11), 0);
}

TEST_F(Pump, ControlCombinationsWithin40Ms) {
  key(SDL_SCANCODE_C, KMOD_LCTRL);
  key(SDL_SCANCODE_C, KMOD_LCTRL);
  pump();
  EXPECT_EQ(typed(), std::vector<int>{'c'});
  SDL_Delay(45);
  key(SDL_SCANCODE_C, KMOD_LCTRL);
  pump();
  EXPECT_EQ(typed(), std::vector<int>{'c'});
}

TEST_F(Pump, WindowEventsThatMayLoseThePictureRedrawIt) {
  cconfig.software_blit = 1;
  ASSERT_EQ(wexo_set_screen(128, 128, 8, 0x100), 0);
  std::memset(wexo_back_page->pixels, 9, 128 * 128);
  SDL_Surface *s = SDL_GetWindowSurface(SDL_GetWindowFromID(wexo_main_window_id()));
  ASSERT_TRUE(s);
  const size_t middle = size_t(s->h / 2) * size_t(s->pitch / 4) + size_t(s->w / 2);
  auto middle_pixel = [&] { return static_cast<uint32_t *>(s->pixels)[middle] & 0xffffff; };
  const struct {
    Uint8 event;
    bool redraws;
  } cases[] = {{SDL_WINDOWEVENT_EXPOSED, true},  {SDL_WINDOWEVENT_SHOWN, true},       {SDL_WINDOWEVENT_RESTORED, true},
               {SDL_WINDOWEVENT_MAXIMIZED, true}, {SDL_WINDOWEVENT_SIZE_CHANGED, true}, {SDL_WINDOWEVENT_RESIZED, true},
               {SDL_WINDOWEVENT_DISPLAY_CHANGED, true}, {SDL_WINDOWEVENT_MOVED, false}, {SDL_WINDOWEVENT_ENTER, false}};
  wexo_blit_back_page();
  ASSERT_EQ(middle_pixel(), 0x090909u);
  for (const auto &c : cases) {
    std::memset(s->pixels, 0, size_t(s->h) * size_t(s->pitch));
    SDL_Event e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = wexo_main_window_id();
    e.window.event = c.event;
    SDL_PushEvent(&e);
    pump();
    wexo_blit_back_page();
    EXPECT_EQ(middle_pixel(), c.redraws ? 0x090909u : 0u) << int(c.event);
  }
  SDL_Event e = {};
  e.type = SDL_RENDER_TARGETS_RESET;
  SDL_PushEvent(&e);
  std::memset(s->pixels, 0, size_t(s->h) * size_t(s->pitch));
  pump();
  wexo_blit_back_page();
  EXPECT_EQ(middle_pixel(), 0x090909u);
}

TEST_F(Pump, TabRightAfterFocusIsDropped) {
  SDL_Event e = {};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = wexo_main_window_id();
  e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  SDL_PushEvent(&e);
  key(SDL_SCANCODE_TAB);
  pump();
  EXPECT_EQ(typed(), std::vector<int>{-1});
  SDL_Delay(45);
  key(SDL_SCANCODE_TAB);
  pump();
  EXPECT_EQ(typed(), std::vector<int>{9});
}

TEST_F(Pump, TextInputAndEmulatedText) {
  text("a");
  text("ab");        // more than one byte: ignored
  text("\xc3\xa9");  // one character, two bytes: ignored
  pump();
  EXPECT_EQ(typed(), std::vector<int>{'a'});

  cconfig.emulate_textinput = 1;
  key(SDL_SCANCODE_1, KMOD_LSHIFT);
  key(SDL_SCANCODE_A, KMOD_RSHIFT);
  key(SDL_SCANCODE_SPACE);
  key(SDL_SCANCODE_EQUALS, KMOD_LSHIFT);
  key(SDL_SCANCODE_RETURN);  // a key that types keeps typing, first
  text("z");                 // ignored with emulation
  pump();
  EXPECT_EQ(typed(), (std::vector<int>{13, '!', 'a', ' ', '+'}));

  const struct {
    int key, shift, c;
  } table[] = {{'2', 1, '@'}, {'9', 1, '('}, {'\'', 1, '"'}, {',', 0, ','}, {'/', 1, '?'}, {'\\', 1, '|'},
               {'`', 1, '~'}, {']', 1, '}'}, {'q', 1, 'q'}, {SDLK_F1, 0, 0},   {-5, 0, 0},    {0, 1, 0}};
  for (const auto &t : table) EXPECT_EQ(wexo_emulated_char(t.key, t.shift), t.c) << t.key;
}

TEST_F(Pump, TypedBufferHolds32) {
  for (int i = 0; i < 40; i++) text("k");
  pump();
  EXPECT_EQ(wexokey_buffer_pos, WEXO_KEY_BUFFER);
  EXPECT_EQ(typed().size(), size_t(WEXO_KEY_BUFFER));
}

TEST_F(Pump, ClicksAndWheel) {
  SDL_Event e = {};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_RIGHT;
  SDL_PushEvent(&e);
  e.type = SDL_MOUSEBUTTONUP;
  SDL_PushEvent(&e);
  SDL_Event w = {};
  w.type = SDL_MOUSEWHEEL;
  w.wheel.y = 2;
  SDL_PushEvent(&w);
  SDL_PushEvent(&w);
  pump();
  EXPECT_EQ(wexo_state.clicked_button, SDL_BUTTON_RIGHT);
  EXPECT_EQ(wexo_state.wheel_y, 4);
  // A release without a press in the same pump is no click.
  wexo_state.clicked_button = 0;
  SDL_PushEvent(&e);
  pump();
  EXPECT_EQ(wexo_state.clicked_button, 0);
}

TEST_F(Pump, DroppedFiles) {
  auto drop = [](const std::string &path) {
    SDL_Event e = {};
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup(path.c_str());  // the pump frees it
    SDL_PushEvent(&e);
    pump();
  };
  drop("/tmp/picture.png");
  EXPECT_STREQ(wexo_state.dropped_file, "/tmp/picture.png");
  const std::string longest(1023, 'p'), too_long(1024, 'q');
  drop(longest);
  EXPECT_EQ(std::string(wexo_state.dropped_file), longest);
  drop(too_long);  // ignored, not cut
  EXPECT_EQ(std::string(wexo_state.dropped_file), longest);
  drop(std::string(100000, 'r'));
  EXPECT_EQ(std::string(wexo_state.dropped_file), longest);
}

TEST_F(Pump, EventsOfAnyShape) {
  // Scancodes, buttons, positions and texts outside every range, in any
  // order; the sanitizer build checks that nothing writes outside the key
  // arrays, the typed buffer or the dropped-file field.
  std::mt19937 rng(5);
  const Uint32 types[] = {SDL_KEYDOWN, SDL_KEYUP, SDL_TEXTINPUT, SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN,
                          SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL, SDL_WINDOWEVENT};
  wexo_lock_mouse_cursor(1);
  cconfig.map_scancodes[10] = 511;
  cconfig.reverse_map_scancodes[511] = 10;
  for (int round = 0; round < 200; round++) {
    cconfig.emulate_textinput = round & 1;
    for (int i = 0; i < 50; i++) {
      SDL_Event e = {};
      e.type = types[rng() % (sizeof types / sizeof types[0])];
      switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        {
          // Any number, written as bytes (an enum cannot hold most of them).
          const int32_t s = rng() % 4 == 0 ? int32_t(rng()) : int32_t(rng() % 600);
          std::memcpy(&e.key.keysym.scancode, &s, sizeof s);
        }
          e.key.keysym.mod = Uint16(rng() & ~(KMOD_ALT | KMOD_GUI));
          break;
        case SDL_TEXTINPUT:
          for (int k = 0; k < 31; k++) e.text.text[k] = char(rng() % 3 ? 0 : rng());
          break;
        case SDL_MOUSEMOTION:
          e.motion.x = int32_t(rng());
          e.motion.y = int32_t(rng());
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: e.button.button = Uint8(rng()); break;
        case SDL_MOUSEWHEEL: e.wheel.x = int32_t(rng()), e.wheel.y = int32_t(rng()); break;
        case SDL_WINDOWEVENT:
          e.window.windowID = wexo_main_window_id();
          e.window.event = Uint8(rng() % 20);
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) e.window.event = SDL_WINDOWEVENT_NONE;
          break;
      }
      SDL_PushEvent(&e);
    }
    pump();
    int x, y, b;
    wexo_get_mouse(&x, &y, &b);
    if (round % 10 == 0) typed();
  }
  wexo_lock_mouse_cursor(0);
  EXPECT_LE(wexokey_buffer_pos, WEXO_KEY_BUFFER);
}

TEST_F(Pump, LineEntry) {
  // The dormant line entry, fed by typed keys: Backspace removes, Return
  // ends; the room is the buffer's size, terminator included.
  for (const char *t : {"a", "b"}) text(t);
  key(SDL_SCANCODE_BACKSPACE);
  text("c");
  key(SDL_SCANCODE_RETURN);
  wexo_back_page->rows[3][40] = 9;
  char buffer[8];
  EXPECT_EQ(wexo_get_keyboard_string_ex(buffer, 40, 2, wexo_font1, sizeof buffer, 80), 1);
  EXPECT_STREQ(buffer, "ac");
  EXPECT_EQ(wexo_back_page->rows[3][40], 9);  // the page under the field is put back

  for (const char *t : {"1", "2", "3", "4"}) text(t);
  key(SDL_SCANCODE_RETURN);
  char small[3];
  EXPECT_EQ(wexo_get_keyboard_string(small, 0, 0, wexo_font1, sizeof small), 1);
  EXPECT_STREQ(small, "14");  // at the maximum the last character is replaced
  EXPECT_EQ(wexo_get_keyboard_string(nullptr, 0, 0, wexo_font1, 8), 0);
  EXPECT_EQ(wexo_get_keyboard_string(small, 0, 0, wexo_font1, 0), 0);
}

}  // namespace
