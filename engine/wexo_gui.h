// GUI dispatch: a retained set of rectangular elements, each with a
// callback, and a per-frame dispatcher that turns the mouse into element
// messages (enter, leave, hover, press, held, release, click, double and
// triple click, wheel, drop), plus keyboard focus, key messages,
// broadcasts and direct messages.
//
// Elements live in a pea pod of 1024; an element's index is its storage
// slot, and "pod order" is the pod's order of used slots. The dispatcher
// reads the time and the pointer through a seam (wexo_gui_set_seam) so that
// tests can drive it without a window or a clock. It walks a copy of the
// element list and checks each slot is still in use before touching it, so
// a callback may add or delete elements during a dispatch.
//
// Main thread only; callbacks run with the audio lock held.
#pragma once
#include <cstdint>

#include "wexo_bitmap.h"
#include "wexo_pod.h"

struct guie;
// (element, x, y, buttons, message) -> result
using wexo_gui_callback = int (*)(guie *element, int x, int y, int buttons, int message);

enum : uint32_t {
  WEXO_GUIE_HOVERED = 1,
  WEXO_GUIE_PRESSED = 2,
  WEXO_GUIE_FOCUS = 0x10,
  WEXO_GUIE_ELEVATED = 0x20,  // keeps the hover against later elements while under the pointer
};

enum : int {
  WEXO_GUI_CAPACITY = 1024,
  WEXO_GUIE_DATA = 256,
  WEXO_GUIE_TYPE_FOCUS_KEYS = 4,  // takes key messages while it has the focus
  WEXO_GUIE_TYPE_ALL_KEYS = 7,    // takes every key message
};

// Messages (the callback's last argument).
enum : int {
  WEXO_GUI_ENTER = 1,
  WEXO_GUI_LEAVE = 2,
  WEXO_GUI_HOVER = 3,
  WEXO_GUI_PRESS = 4,
  WEXO_GUI_HELD = 5,
  WEXO_GUI_RELEASE = 6,
  WEXO_GUI_DRAW = 7,
  WEXO_GUI_KEY = 9,
  WEXO_GUI_DOUBLE_PRESS = 11,
  WEXO_GUI_CLICK = 12,
  WEXO_GUI_SECOND_CLICK = 15,
  WEXO_GUI_WHEEL = 16,
  WEXO_GUI_DROP = 17,
  WEXO_GUI_TRIPLE_PRESS = 18,
};

struct guie {
  int32_t type;
  int32_t x, y, width, height;  // back-page pixels
  uint32_t flags;
  cbitmap *target;              // its width sets the double-click radius
  wexo_gui_callback callback;
  uint8_t data[WEXO_GUIE_DATA]; // the owner's, zeroed when the element is added
};

extern cpod *wexo_gui;

void wexo_gui_init();
void wexo_gui_exit();
// The new element's index, or -1 when the pod is full or missing.
int wexo_add_guie(cbitmap *target, int x, int y, int width, int height, int type, wexo_gui_callback callback);
void wexo_delete_guie(int index);
// Removes every element; a button still held is not taken as a new press.
void wexo_gui_clear();
// The per-frame dispatcher (returns at once without elements).
void wexo_process_gui();
void wexo_gui_elevate_element(guie *element);
// Every element's callback in pod order (type 0), or those of that type.
void wexo_gui_broadcast(int message, int type);
int wexo_gui_message(int index, int message);
int wexo_gui_message_ex(int index, int message, int a, int b, int c);
guie *wexo_get_gui_element(int index);
int wexo_gui_num_elements();
// The highest index below the count whose element is hovered, or -1.
int wexo_gui_cursor_element();
void wexo_gui_key_event(int key);
void wexo_gui_set_keyboard_focus(guie *element);
guie *wexo_gui_get_keyboard_focus();

// The seam: the clock (milliseconds) and the pointer (back-page pixels and
// buttons) the dispatcher and the messages read. Null restores the
// engine's own (wexo_get_time, wexo_get_mouse).
void wexo_gui_set_seam(int32_t (*now)(), void (*pointer)(int *x, int *y, int *buttons));
