// Buttons: keyboard, controllers, the mouse and the forced masks turned into
// the per-player button state of `pstate` once per console frame, the
// pulses btnp reports, and the script functions btn and btnp.
//
// Buttons per player: 0 left, 1 right, 2 up, 3 down, 4 O, 5 X, 6 pause,
// 7 never set by any input. Main thread only.
#pragma once
#include <cstdint>

struct lua_State;

// One built-in key of the keyboard table: player, button, SDL scancode and
// the condition under which it counts.
enum : uint8_t {
  VORN5_KEY_ALWAYS = 0,
  VORN5_KEY_NO_CONTROL = 1,   // only while no Ctrl or Command key is held
  VORN5_KEY_CART_PLAYS = 2,   // only while a cart runs with the pause menu closed
};
struct vorn5_default_key {
  uint8_t player;
  uint8_t button;
  uint16_t scancode;
  uint8_t condition;
};
// A configured scancode for a button (app.button_keys: entries 0-5 are
// player 0's buttons 0-5, 6-11 player 1's, 12 the pause button) replaces every key
// this table lists for that button.
inline constexpr vorn5_default_key vorn5_default_keys[] = {
    {0, 0, 80, VORN5_KEY_ALWAYS},       // Left
    {0, 1, 79, VORN5_KEY_ALWAYS},       // Right
    {0, 2, 82, VORN5_KEY_ALWAYS},       // Up
    {0, 3, 81, VORN5_KEY_ALWAYS},       // Down
    {0, 0, 92, VORN5_KEY_ALWAYS},       // keypad 4
    {0, 1, 94, VORN5_KEY_ALWAYS},       // keypad 6
    {0, 2, 96, VORN5_KEY_ALWAYS},       // keypad 8
    {0, 3, 93, VORN5_KEY_ALWAYS},       // keypad 5
    {0, 4, 29, VORN5_KEY_ALWAYS},       // Z
    {0, 4, 6, VORN5_KEY_ALWAYS},        // C
    {0, 4, 17, VORN5_KEY_ALWAYS},       // N
    {0, 4, 89, VORN5_KEY_ALWAYS},       // keypad 1
    {0, 4, 73, VORN5_KEY_ALWAYS},       // Insert
    {0, 5, 27, VORN5_KEY_ALWAYS},       // X
    {0, 5, 25, VORN5_KEY_ALWAYS},       // V
    {0, 5, 90, VORN5_KEY_ALWAYS},       // keypad 2
    {0, 5, 76, VORN5_KEY_ALWAYS},       // Delete
    {0, 5, 16, VORN5_KEY_NO_CONTROL},   // M
    {0, 6, 19, VORN5_KEY_ALWAYS},       // P
    {0, 6, 40, VORN5_KEY_ALWAYS},       // Return
    {0, 6, 41, VORN5_KEY_CART_PLAYS},   // Escape
    {1, 0, 22, VORN5_KEY_ALWAYS},       // S
    {1, 1, 9, VORN5_KEY_ALWAYS},        // F
    {1, 2, 8, VORN5_KEY_ALWAYS},        // E
    {1, 3, 7, VORN5_KEY_ALWAYS},        // D
    {1, 4, 225, VORN5_KEY_ALWAYS},      // Left Shift
    {1, 4, 43, VORN5_KEY_ALWAYS},       // Tab
    {1, 4, 26, VORN5_KEY_ALWAYS},       // W
    {1, 5, 4, VORN5_KEY_ALWAYS},        // A
    {1, 5, 20, VORN5_KEY_ALWAYS},       // Q
};

// Samples every input into btn_current (clearing the block of a button seen
// up, starting the repeat countdown of a fresh press), then takes the
// engine's wheel and relative-motion totals into btn_mouse. While
// app.glitch_test is positive, buttons 0-5 are random instead.
void read_buttons();
// The per-frame update: pulses from the current and previous samples and
// the countdowns, then the countdowns step. It samples before the pulses
// while a cart runs with the menu closed, after them otherwise.
void update_buttons();
// Every button of every player (from button 2 while app.menu_item_chosen
// is set) is blocked until seen released, cleared, and its countdown
// restarted.
void block_buttons();

// The front-end's menus: the current state, but for a button already down
// at the previous update only on its repeat ticks; 0 outside 0..7. The _nok
// form also needs the controller to report the button.
int button_pressed(int button, int player);
int button_pressed_nok(int button, int player);
// Keyboard, forced mask and (player 0) mouse: non-zero while down.
int player_key(int button, int player);
// The controller of the player: 0..255.
int player_button(int button, int player);
// Whether the scancode is one of player 0's configured keys of buttons 0-5.
int is_key_bound(int scancode);
// The effective repeat delay and interval in 30 fps frames, and the frame
// rate that scales them.
int get_repeat_delay();
int get_repeat_delay_2();
int get_btnp_update_fps();

// A controller's report of one button from its stick (x, y) and button word
// (bit 0-14 in the game-controller order): 0..255.
int vorn5_controller_strength(int button, int x, int y, int buttons);
// Whether the mouse-button mask (bit 0 left, 1 right, 2 middle) holds the
// button: X the left, O the right, pause the middle button.
int vorn5_mouse_holds_button(int button, int mouse_buttons);

// btn([i], [p]) and btnp([i], [p]).
int vn_btn(lua_State *L);
int vn_btnp(lua_State *L);
