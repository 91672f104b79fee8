// The keyboard while a cart runs: typed characters queued for the cart
// (stat 30 and 31 read them), the player's control-key shortcuts (overlay,
// reset, paste, mute, volume, screenshot and GIF capture), the developer
// mouse's activity flags, and the stopped screen's keys.
//
// Invariants:
// - pstate.key_count stays within 0..256: a code is queued only while fewer
//   than 256 wait, whatever the record held before (a count out of range is
//   read as full or empty, never used as an index).
// - Typed entries of any value are safe: only codes 0..153 without ctrl, and
//   the letters a..z with ctrl (as 192..217), are ever queued.
// - The paste buffer (app.clip_text, the clipboard text the player holds)
//   is replaced only by a whole clipboard text of at most 1 MiB; a larger
//   one is refused and the buffer keeps its text.
// - Capture messages are set directly (colour 15, exactly their duration).
#pragma once
#include <cstdint>

enum : int32_t {
  VORN5_KEY_QUEUE = 256,
  VORN5_PASTE_LIMIT = 0x100000,  // the clipboard's file cap, 1 MiB
  VORN5_RESET_DEBOUNCE_MS = 500,
};

// Reads the engine's typed-key buffer until it is empty (see the header).
void process_running_keypresses();
// ctrl-M (mute) and the two volume keys; each needs a new press.
void process_global_keys();
// The capture keys: ctrl with 6..0 and, with allow_function_keys, F6..F10
// and F1..F5 for actions 1..5; the later match wins; nothing with alt held.
void process_capture_keys();
// The capture action chosen by the keys held now (0: none).
int capture_action_of_keys();
// Carries out capture action 1 (screenshot), 3 (video start) or 4 (save the
// GIF); 2, 5 and others do nothing.
void run_capture_action(int action);
// The volume bar message for the console volume; the pause menu rebuilt.
void display_system_volume();
// Mouse activity flags of the developer mouse (bits 0 x, 1 y, 2 buttons).
void process_devkit_mouse_activity();
// The stopped screen: a new press of buttons 0..5 of player 0 ends the run.
void process_immediate_mode_keypresses();
// True for a key code above 15 that is not Escape (27).
int is_input_char(int code);
// The program title of the data container's resources (item 4); "" when
// there is none.
const char *get_embedded_cart_title();
// The last developer-mouse reading: -1 until the first one.
extern int32_t dklmx, dklmy, dklmb;
