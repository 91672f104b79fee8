// Buttons of eight players from the keyboard, the controllers, the mouse and
// the forced masks.
//
// Invariants of the button block of `pstate` (tables [player][button]):
// - btn_current, btn_previous, btn_blocked and btn_pulse hold 0 or 1;
// - a blocked button reads 0 in btn_current until a sample sees it up, which
//   clears the block;
// - a countdown is set to delay x fps / 30 + 1 on every fresh press (and by
//   block_buttons), steps down once per update unless RAM 0x5f5c is 255, and
//   restarts at interval x fps / 30 when it reaches 0; a pulse falls on the
//   first frame of a press and on every update that finds the countdown at 1;
// - button 7 has no input: only the forced masks can set it.
// Nothing here indexes a table with a value before it was checked against
// 0..7 (buttons, players) or 1..511 (configured scancodes).
#include "vorn5_buttons.h"

#include <algorithm>
#include <cstring>

#include "platform/wexo_events.h"
#include "platform/wexo_joystick.h"
#include "vlua.h"
#include "vorn5_api_args.h"
#include "vorn5_app.h"
#include "vorn5_fixmath.h"
#include "vorn5_machine.h"
#include "wexo_core.h"
#include "wexo_random.h"

namespace {

enum : int { PLAYERS = 8, BUTTONS = 8, PRESS_THRESHOLD = 129 };

vorn5_button_state &buttons() { return pstate.cart_state.button_state; }
const uint8_t *ram() { return pstate.cart_state.ram_mirror; }

bool in_range(int button, int player) { return button >= 0 && button < BUTTONS && player >= 0 && player < PLAYERS; }

bool cart_plays() {
  const vorn5_cart_state &cs = pstate.cart_state;
  return cs.machine_mode == 1 && cs.cart_program != 0 && app.menu_state == 0;
}

// The configured scancode of a button, or 0 for the built-in keys.
int configured_key(int button, int player) {
  int entry = -1;
  if (player == 0 && button <= 5) entry = button;
  if (player == 0 && button == 6) entry = 12;
  if (player == 1 && button <= 5) entry = 6 + button;
  if (entry < 0) return 0;
  const int32_t code = app.button_keys[entry];
  return code > 0 && code < WEXO_NUM_KEYS ? code : 0;
}

bool key_held(int code) { return wexo_get_key_state(code) != 0; }

bool control_held() {
  return key_held(WEXO_KEY_CONTROL) || key_held(WEXO_KEY_COMMAND) || key_held(227) || key_held(231);
}

bool condition_holds(uint8_t condition) {
  switch (condition) {
    case VORN5_KEY_NO_CONTROL: return !control_held();
    case VORN5_KEY_CART_PLAYS: return cart_plays();
    default: return true;
  }
}

bool keyboard_holds(int button, int player) {
  if (player > 1) return false;
  if (const int code = configured_key(button, player)) return key_held(code);
  for (const vorn5_default_key &k : vorn5_default_keys)
    if (k.player == player && k.button == button && condition_holds(k.condition) && key_held(k.scancode))
      return true;
  return false;
}

// The player's controller: false (all zero) when its slot does not exist.
bool controller_of(int player, int *x, int *y, int *word) {
  *x = *y = *word = 0;
  const int64_t slot = int64_t(player) - app.joystick_index;
  if (slot < 0 || slot >= WEXO_JOYSTICK_SLOTS) return false;
  wexo_get_joystick(int(slot), x, y, word);
  return true;
}

int countdown_start() {
  return int(int64_t(get_repeat_delay()) * get_btnp_update_fps() / 30 + 1);
}

// The whole player's buttons: keys, forced mask, mouse and controller.
void sample_player(int player, int start) {
  vorn5_button_state &s = buttons();
  int x, y, word;
  const bool has_controller = controller_of(player, &x, &y, &word);
  for (int b = 0; b < BUTTONS; b++) {
    const bool down =
        player_key(b, player) != 0 || (has_controller && vorn5_controller_strength(b, x, y, word) >= PRESS_THRESHOLD);
    if (!down) {
      s.btn_blocked[player][b] = 0;
    } else if (!s.btn_blocked[player][b]) {
      s.btn_current[player][b] = 1;
      if (s.btn_previous[player][b] == 0) s.btn_countdown[player][b] = start;
    }
  }
}

// btn and btnp: the bit field of players 0 and 1 without arguments (free),
// else one entry of the table as a boolean (4 units).
int vn_btn_0(lua_State *L, const int32_t (&table)[PLAYERS][BUTTONS]) {
  pstate.cart_state.buttons_read = 1;
  if (lua_gettop(L) == 0) {
    int32_t bits = 0;
    for (int b = 0; b < BUTTONS; b++) {
      if (table[0][b]) bits |= 1 << b;
      if (table[1][b]) bits |= 1 << (8 + b);
    }
    lua_pushinteger(L, bits);
    return 1;
  }
  spend_cpu(4);
  const int button = std::clamp(api_int(L, 1), 0, BUTTONS - 1);
  const int player = api_int(L, 2);
  lua_pushboolean(L, player >= 0 && player < PLAYERS && table[player][button] != 0);
  return 1;
}

}  // namespace

// ------------------------------------------------------------ inputs

int vorn5_controller_strength(int button, int x, int y, int word) {
  switch (button) {
    case 4: return word & (1 << 0 | 1 << 3) ? 255 : 0;
    case 5: return word & (1 << 1 | 1 << 2) ? 255 : 0;
    case 6: return word & (1 << 6) ? 255 : 0;
    case 0: case 1: case 2: case 3: break;
    default: return 0;
  }
  // Sticks report 16-bit values; anything wider is held to that range, so
  // the sum of squares below stays within 32 bits.
  x = std::clamp(x, -32768, 32767);
  y = std::clamp(y, -32768, 32767);
  const int32_t d = x * (x / 2) + y * (y / 2);
  if (d < 0x8000001) {
    static const int dpad_bit[4] = {13, 14, 11, 12};
    return word & (1 << dpad_bit[button]) ? 255 : 0;
  }
  const int toward[4] = {-x, x, -y, y};
  return std::clamp(toward[button] / 128, 0, 255);
}

int vorn5_mouse_holds_button(int button, int mouse_buttons) {
  switch (button) {
    case 5: return mouse_buttons & 1 ? 1 : 0;
    case 4: return mouse_buttons & 2 ? 1 : 0;
    case 6: return mouse_buttons & 4 ? 1 : 0;
    default: return 0;
  }
}

int player_key(int button, int player) {
  if (!in_range(button, player)) return 0;
  const int32_t forced = buttons().btn_forced[player];
  if (forced != -1 && (uint32_t(forced) >> button & 1u)) return 1;
  if (keyboard_holds(button, player)) return 1;
  if (player == 0 && (ram()[0x5f2d] & 3) == 3 && button >= 4 && button <= 6) {
    int mouse = 0;
    wexo_get_mouse(nullptr, nullptr, &mouse);
    return vorn5_mouse_holds_button(button, mouse);
  }
  return 0;
}

int player_button(int button, int player) {
  if (!in_range(button, player)) return 0;
  int x, y, word;
  if (!controller_of(player, &x, &y, &word)) return 0;
  return vorn5_controller_strength(button, x, y, word);
}

int is_key_bound(int scancode) {
  if (scancode == 0) return 0;
  for (int b = 0; b < 6; b++)
    if (app.button_keys[b] == scancode) return 1;
  return 0;
}

// ------------------------------------------------------------ repeat settings

int get_repeat_delay() {
  if (app.menu_state != 0) return 15;
  const int r = ram()[0x5f5c];
  return r == 0 ? 15 : r;
}

int get_repeat_delay_2() {
  if (app.menu_state != 0) return 4;
  const int r = ram()[0x5f5d];
  return r == 0 ? 4 : r;
}

int get_btnp_update_fps() {
  const int32_t fps = pstate.cart_state.target_fps;
  if (app.menu_state != 0 || wexo_state.paused || fps <= 0) return 30;
  return fps;
}

// ------------------------------------------------------------ the frame cycle

void read_buttons() {
  vorn5_button_state &s = buttons();
  std::memset(s.btn_current, 0, sizeof s.btn_current);
  if (app.glitch_test > 0) {
    for (int p = 0; p < PLAYERS; p++)
      for (int b = 0; b < 6; b++) s.btn_current[p][b] = int32_t(wexo_random(2));
    return;
  }
  const int start = countdown_start();
  for (int p = 0; p < PLAYERS; p++) sample_player(p, start);
  s.btn_mouse[0] = wexo_state.wheel_x;
  s.btn_mouse[1] = wexo_state.wheel_y;
  s.btn_mouse[2] = wexo_state.rel_x;
  s.btn_mouse[3] = wexo_state.rel_y;
  wexo_state.wheel_x = wexo_state.wheel_y = 0;
  wexo_state.rel_x = wexo_state.rel_y = 0;
}

void update_buttons() {
  vorn5_button_state &s = buttons();
  const bool sample_first = cart_plays();
  if (sample_first) read_buttons();
  for (int p = 0; p < PLAYERS; p++)
    for (int b = 0; b < BUTTONS; b++) {
      s.btn_pulse[p][b] = s.btn_current[p][b] == 1 &&
                          (s.btn_previous[p][b] == 0 || s.btn_countdown[p][b] == 1) && s.btn_blocked[p][b] == 0;
      s.btn_previous[p][b] = s.btn_current[p][b];
    }
  if (ram()[0x5f5c] != 255) {
    const int interval = int(int64_t(get_repeat_delay_2()) * get_btnp_update_fps() / 30);
    for (auto &player : s.btn_countdown)
      for (int32_t &c : player)
        if (c > 0 && --c == 0) c = interval;
  }
  if (!sample_first) read_buttons();
}

void block_buttons() {
  vorn5_button_state &s = buttons();
  const int first = app.menu_item_chosen ? 2 : 0;
  const int start = countdown_start();
  for (int p = 0; p < PLAYERS; p++)
    for (int b = first; b < BUTTONS; b++) {
      s.btn_blocked[p][b] = 1;
      s.btn_current[p][b] = 0;
      s.btn_countdown[p][b] = start;
    }
}

int button_pressed(int button, int player) {
  if (!in_range(button, player)) return 0;
  const vorn5_button_state &s = buttons();
  if (!s.btn_current[player][button]) return 0;
  if (s.btn_previous[player][button]) return s.btn_countdown[player][button] == 1 ? 1 : 0;
  return 1;
}

int button_pressed_nok(int button, int player) {
  return button_pressed(button, player) && player_button(button, player) >= PRESS_THRESHOLD ? 1 : 0;
}

// ------------------------------------------------------------ bindings

int vn_btn(lua_State *L) { return vn_btn_0(L, buttons().btn_current); }
int vn_btnp(lua_State *L) { return vn_btn_0(L, buttons().btn_pulse); }
