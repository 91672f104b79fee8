// The event pump, keyboard and mouse.
//
// Once per frame (and inside every blocking wait) the pump sleeps by focus,
// samples the whole keyboard through the user's scancode map into wexokey,
// marks the shared repeat pulses, drains the platform's events into the
// typed-key buffer, the wheel, motion and click records, window activity,
// quit requests, dropped files and controller hot-plug, and around it sit
// the key-state queries and the mouse in back-page pixels.
//
// Key arrays have 512 entries, indexed by scancode: wexokey holds this
// pump's state (0 up, 1 held, 3 repeat pulse), last_wexokey the state before
// the latest update, block_wexokey 1 for a key that reads as up until it is
// released. Codes 500 and 501 stand for the left and right command keys.
// Nothing from the platform (scancodes, texts, paths, positions) is used as
// an index or a length before it has been checked against these arrays, the
// 32-entry typed buffer and the 1024-byte dropped-file field.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "wexo_bitmap.h"

enum : int {
  WEXO_NUM_KEYS = 512,
  WEXO_KEY_BUFFER = 32,
  WEXO_EMULATED_CHARS = 64,
  WEXO_KEY_REPEAT_DELAY = 500,  // ms from the last new press to the first pulse
  WEXO_KEY_REPEAT_STEP = 80,    // ms between pulses
};

// Pseudo-codes of wexo_get_key_state.
enum : int {
  WEXO_KEY_SHIFT = -6,    // 225, 229
  WEXO_KEY_CONTROL = -5,  // 224, 228, 500, 501
  WEXO_KEY_ALT = -4,      // 226, 230
  WEXO_KEY_COMMAND = -3,  // 500, 501
  WEXO_KEY_OTHER = -2,    // 502, 503 (nothing sets them)
};

extern uint8_t wexokey[WEXO_NUM_KEYS];
extern uint8_t last_wexokey[WEXO_NUM_KEYS];
extern uint8_t block_wexokey[WEXO_NUM_KEYS];
extern int32_t wexokey_buffer[WEXO_KEY_BUFFER];
extern int wexokey_buffer_pos;

// Input that replaces the platform's keyboard and mouse while it is set (the
// player's in-process test harness): the held scancodes (1 held), the pointer
// in back-page pixels and its button mask, and the characters typed since the
// last pump, which the pump moves into the typed-key buffer and clears.
struct wexo_input_snapshot {
  uint8_t held[WEXO_NUM_KEYS];
  int32_t mouse_x, mouse_y, mouse_buttons;
  int32_t typed[WEXO_KEY_BUFFER];
  int32_t typed_count;         // 0..WEXO_KEY_BUFFER
};
extern wexo_input_snapshot *wexo_injected_input;

// The pump: sleep, keyboard snapshot, repeat, events. 0.
int wexo_handle_system_messages();
void wexo_keys_init();
void wexo_keys_exit();
int wexo_is_app_active();
// 0..511: 0 up or blocked, 3 a new press or a repeat pulse, else 1.
// Pseudo-codes answer for the first of their keys held and not blocked.
// Anything else: 0.
int wexo_get_key_state(int code);
// The lowest scancode whose state is non-zero (caps lock skipped), or 0.
int wexo_get_any_key_down();
// 1 when the typed-key buffer holds an entry.
int wexo_keypressed();
// Waits (pumping events) for a typed key, removes and returns the oldest;
// 0 when the program is asked to quit meanwhile.
int wexo_readkey();

// The mouse.
void wexo_mouse_init();
// Pointer position in back-page pixels and the button mask (bit 0 left,
// 1 right, 2 middle); each output may be null. Without a back page all are
// 0; a window with an empty side leaves them untouched.
void wexo_get_mouse(int *x, int *y, int *buttons);
// Pointer lock: on keeps the position and warps the pointer to the window's
// centre, off warps it back. Returns the previous flag.
int wexo_lock_mouse_cursor(int on);
void wexo_get_mouse_deltas(int *dx, int *dy);  // dormant
void wexo_set_mouse(int x, int y);             // dormant
// The software cursor: a 33 x 33 32-bit cross, hot spot (16, 16).
void wexo_create_mouse_bmp();
void wexo_destroy_mouse_bmp();  // the video shut-down calls it
void wexo_set_mouse_bmp(cbitmap *bitmap);
void wexo_set_mouse_focus(int x, int y);
void wexo_draw_mouse_cursor(cbitmap *target);
void wexo_hide_mouse();
void wexo_show_mouse();
extern cbitmap *wexo_mouse_bmp;
extern cbitmap *wexo_current_mouse_bmp;

// The character the US layout types for key code k (with shift), or 0.
int wexo_emulated_char(int keycode, int shift);
