/*
 * Turns raw keyboard and mouse readings into cart input and player shortcuts. Typed characters go
 * from the engine's buffer into pstate.key_queue, while the volume, mute and capture shortcuts
 * poll scancode states instead. The handlers share app, cconfig and the pause menu's state: an
 * open menu swallows plain characters, and a volume change rebuilds the menu's items.
 */
#include "vorn5_keys.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "vorn5_app.h"
#include "vorn5_buttons.h"
#include "vorn5_frontend.h"
#include "vorn5_machine.h"
#include "vorn5_message.h"
#include "vorn5_prompt.h"
#include "vorn5_working_cart.h"
#include "wexo.h"

int32_t dklmx = -1, dklmy = -1, dklmb = -1;

namespace {

constexpr int scancode_m = 16, scancode_minus = 45, scancode_equals = 46;
constexpr int scancode_6 = 35, scancode_f1 = 58, scancode_f6 = 63;
// The key state is compared with this exact value, so a shortcut fires on the press and does not
// repeat while the key stays down.
constexpr int new_press = 3;

bool ctrl_held() { return wexo_get_key_state(WEXO_KEY_CONTROL) != 0; }
bool ctrl_and_new_press(int scancode) { return ctrl_held() && wexo_get_key_state(scancode) == new_press; }

void queue_code(int code) {
  if (pstate.key_count < 0) pstate.key_count = 0;
  if (pstate.key_count >= VORN5_KEY_QUEUE) return;
  pstate.key_queue[pstate.key_count++] = uint8_t(code);
}

// Clears the engine's buffer only; codes already in pstate.key_queue still reach the cart.
void empty_typed_key_buffer() { wexokey_buffer_pos = 0; }

// ctrl-v: the clipboard's text becomes the paste buffer, unless it is empty
// or above the clipboard's own 1 MiB cap (refused with a message; the buffer
// keeps its text).
void paste_clipboard() {
  char *clip = wexo_get_clipboard_text();
  if (clip && clip[0] != '\0') {
    // Looking one byte past the limit is enough to tell a text of exactly 1 MiB, which is
    // accepted, from a longer one.
    if (strnlen(clip, size_t(VORN5_PASTE_LIMIT) + 1) > size_t(VORN5_PASTE_LIMIT)) {
      show_message("** paste too large", 1500);
    } else {
      // Ownership of the clipboard text moves to app.clip_text. Clearing clip keeps the shared
      // free below from releasing the text just stored.
      wexo_free(app.clip_text);
      app.clip_text = clip;
      clip = nullptr;
    }
  }
  wexo_free(clip);
  block_buttons();
}

// ctrl-r: a reset glitch, at most once per 500 ms and not while one runs.
void quick_reset() {
  const int32_t now = wexo_get_time();
  if (pstate.reset_glitch_counter > 0) return;
  // The 64-bit difference cannot overflow. A gap of exactly 500 ms is still refused; 501 ms
  // passes.
  if (int64_t(now) - int64_t(app.last_reset_ms) <= VORN5_RESET_DEBOUNCE_MS) return;
  do_quick_load();
  pstate.reset_glitch_counter = 1;
  app.menu_state = 0;
  app.last_reset_ms = now;
  empty_typed_key_buffer();
  block_buttons();
}

void typed_with_ctrl(int ch) {
  if (ch < 'a' || ch > 'z') return;
  if (ch == 'o' || ch == 'p') {
    app.perf_overlay_visible = app.perf_overlay_visible ? 0 : 1;
    block_buttons();
  } else if (ch == 'r') {
    quick_reset();
  } else if (ch == 'v') {
    paste_clipboard();
  }
  // The shortcut letters are queued as well, so a cart also sees ctrl-r: 'r' is 114, giving 209.
  queue_code(ch + 95);
}

void set_volume(int32_t level) {
  app.console_volume = level;
  // Setting both values also ends a mute, which had zeroed only cconfig.sound_volume.
  cconfig.sound_volume = level;
  display_system_volume();
  empty_typed_key_buffer();
}

void capture_message(const char *text, int ms) { show_direct_message(text, ms); }

}  // namespace

void process_running_keypresses() {
  while (wexo_keypressed()) {
    const int ch = wexo_readkey();
    if (ctrl_held()) {
      // Control letters are queued even with the menu open; plain characters are then read and
      // dropped.
      typed_with_ctrl(ch);
    } else if (app.menu_state == 0) {
      int code = ch;
      // Capitals move to 128..153: 'A' is 65 + 63 = 128 and 'Z' is 90 + 63 = 153.
      if (ch >= 'A' && ch <= 'Z') code = ch + 63;
      if (ch == 127) code = 8;
      if (code >= 0 && code <= 153) queue_code(code);
    }
  }
}

void process_global_keys() {
  if (ctrl_and_new_press(scancode_m)) toggle_mute();
  const int32_t volume = app.console_volume;
  // Capping before the step keeps the result within 0..256: 8 goes down to 0, and 240 goes up to
  // 256.
  if (ctrl_and_new_press(scancode_minus)) set_volume(std::max(0, std::min(volume, 288) - 32));
  if (ctrl_and_new_press(scancode_equals)) set_volume(std::min(volume, 224) + 32);
}

int capture_action_of_keys() {
  if (wexo_get_key_state(WEXO_KEY_ALT) != 0) return 0;
  int action = 0;
  if (app.allow_function_keys != 0) {
    for (int i = 0; i < 5; i++)
      if (wexo_get_key_state(scancode_f6 + i) == new_press) action = i + 1;
    for (int i = 0; i < 5; i++)
      if (wexo_get_key_state(scancode_f1 + i) == new_press) action = i + 1;
  }
  // Checked last, so ctrl with a digit overrides a function key. Ctrl-8 is scancode 37, so i is 2
  // and the action is 3.
  if (ctrl_held())
    for (int i = 0; i < 5; i++)
      if (wexo_get_key_state(scancode_6 + i) == new_press) action = i + 1;
  return action;
}

void run_capture_action(int action) {
  if (action == 1) {
    if (save_png_screenshot(pstate.output_bitmap, 0, 0) == 0)
      capture_message("saved screenshot to desktop", 1400);
    else
      capture_message("** failed to save screenshot", 1900);
  } else if (action == 3) {
    reset_video();
    capture_message("set video starting point", 1400);
  } else if (action == 4) {
    const int result = save_gif(0, 0);
    if (result == 9) {
      capture_message("no video recorded (rec: ctrl-8)", 1900);
    } else if (result > 0) {
      capture_message("** failed to save video", 1900);
    } else {
      char text[64];
      std::snprintf(text, sizeof text, "saved %d second gif to desktop", get_current_gif_len());
      capture_message(text, 1900);
    }
    // Runs whatever save_gif returned, so a failed save also restarts the recording in this mode.
    if (app.gif_reset_mode == 1) reset_video();
  }
}

void process_capture_keys() { run_capture_action(capture_action_of_keys()); }

void display_system_volume() {
  show_volume_message(app.console_volume);
  build_paused_menu();
}

void process_devkit_mouse_activity() {
  int x = 0, y = 0, b = 0;
  wexo_get_mouse(&x, &y, &b);
  // The first reading has nothing to be compared with, so it is only stored. Later changes are
  // OR-ed in and add to flags already set.
  if (dklmx != -1) {
    int32_t &flags = pstate.cart_state.draw_state.devkit_mouse_activity;
    if (x != dklmx) flags |= 1;
    if (y != dklmy) flags |= 2;
    if (b != dklmb) flags |= 4;
  }
  dklmx = x;
  dklmy = y;
  dklmb = b;
}

void process_immediate_mode_keypresses() {
  if (pstate.cart_state.editor_view != 0) {
    // The prompt's views: the player never opens one; their typed keys go.
    empty_typed_key_buffer();
    return;
  }
  for (int b = 0; b <= 5; b++)
    if (button_pressed(b, 0)) wexo_quit = 1;
}

int is_input_char(int code) { return code > 15 && code != 27 ? 1 : 0; }

const char *get_embedded_cart_title() {
  const cfile *title = static_cast<const cfile *>(cpod_get_item(pstate.resource_pod, 4, CPOD_FILE));
  if (!title || !title->data || title->length <= 0) return "";
  // Start-up refuses a title without its end; a record without one reads as none.
  if (!std::memchr(title->data, 0, size_t(title->length))) return "";
  // Points into the resource's own data, not a copy, so it is valid only as long as that resource.
  return reinterpret_cast<const char *>(title->data);
}
