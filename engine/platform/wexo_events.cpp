// The event pump, keyboard and mouse (see wexo_events.h).
//
// Times are compared through wrap-safe differences (since()), so the pump
// behaves the same when the millisecond clock passes 2^31.
//
// Two keys act on their own key-down rather than through the typed-key
// delivery: F11 toggles full screen and Alt+F4 ends the program. (Tested
// only when a typing key arrived, F11 alone would do nothing, and F11 held
// while typing would eat the typed key.) Alt+Enter stays with the delivery
// of the Return it types.
#include "platform/wexo_events.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/wexo_joystick.h"
#include "platform/wexo_video.h"
#include "platform/wexo_x11_watch.h"
#include "wexo_config.h"
#include "wexo_core.h"
#include "wexo_sprite.h"
#include "wexo_system.h"

// Turns the platform's keyboard, mouse and window events into state that the program polls. A pump
// sleeps, copies the held keys into wexokey, marks repeat pulses, then drains the event queue
// through handle_event, whose helpers add to the same key tables, the typed-key buffer and
// wexo_state. Between pumps the queries compare wexokey with last_wexokey to tell a new press from
// a held key, while block_wexokey hides a key until it is let go. When wexo_injected_input is set,
// it replaces the device state in both the snapshot and wexo_get_mouse.
uint8_t wexokey[WEXO_NUM_KEYS];
uint8_t last_wexokey[WEXO_NUM_KEYS];
uint8_t block_wexokey[WEXO_NUM_KEYS];
int32_t wexokey_buffer[WEXO_KEY_BUFFER];
int wexokey_buffer_pos = 0;
wexo_input_snapshot *wexo_injected_input = nullptr;
cbitmap *wexo_mouse_bmp = nullptr;
cbitmap *wexo_current_mouse_bmp = nullptr;

namespace {

// When the next repeat pulse is due. One timer serves the whole keyboard, so a new press also
// delays the pulses of keys already held.
int32_t next_press_t = 0;
int32_t last_ctrl_keypress_t = 0;
// Stamped when one of the two windows is shown, maximized, restored or focused, so it marks the
// return to activity. key_down measures Tab against it.
int32_t last_inactive_time = 0;

// The pointer of the locked mode, in window pixels. mouse_motion moves it while the real pointer
// is put back to the window's centre.
int virtual_mx = 0, virtual_my = 0;
int use_warped_mxy = 0, pre_warp_mx = 0, pre_warp_my = 0, warped_mx = 0, warped_my = 0;
int wexo_mouse_focus_x = 16, wexo_mouse_focus_y = 16;
int mouse_visible = 1;

// Milliseconds from then to now, correct across the clock's wrap.
int32_t since(int32_t now, int32_t then) { return int32_t(uint32_t(now) - uint32_t(then)); }

bool valid_key(int s) { return s >= 0 && s < WEXO_NUM_KEYS; }

// A full buffer drops the new entry and keeps the older ones: with 32 unread entries, the 33rd is
// lost.
void add_typed(int32_t entry) {
  if (wexokey_buffer_pos < WEXO_KEY_BUFFER) wexokey_buffer[wexokey_buffer_pos++] = entry;
}

bool has(Uint16 mod, Uint16 bits) { return (mod & bits) != 0; }
// Control or the command key, without Alt or Shift. Leaving Alt out keeps AltGr characters, which
// some platforms report as Control plus Alt, away from the shortcut handling.
bool control_combo(Uint16 mod) {
  return has(mod, KMOD_CTRL | KMOD_GUI) && !has(mod, KMOD_ALT) && !has(mod, KMOD_SHIFT);
}

// What one pump collected.
struct pump_record {
  bool typed = false;        // something was added to the typed buffer
  bool press_seen = false;   // a mouse button went down
  char emulated[WEXO_EMULATED_CHARS];
  int emulated_n = 0;
};

// The typed-key delivery of h, with the modifiers of the moment it arrived.
void deliver(int h, Uint16 mod, int32_t now, pump_record &rec) {
  if (h == 0) return;
  // One shortcut can reach this point twice, from its key-down and from the text it types. After a
  // delivery at 1000, a control combination at 1030 is dropped and one at 1040 passes. A dropped
  // one leaves the stamp alone, so it does not lengthen the window.
  if (control_combo(mod) && since(now, last_ctrl_keypress_t) < 40) return;
  last_ctrl_keypress_t = now;
  if (h == 13 && has(mod, KMOD_ALT) && !block_wexokey[SDL_SCANCODE_RETURN]) {
    wexo_toggle_fullscreen();
    // The block makes the test above fail while Return stays down, so the key-downs of the
    // system's own key repeat do not toggle the mode again. snapshot_keys lifts it on release.
    block_wexokey[SDL_SCANCODE_RETURN] = 1;
    return;
  }
  add_typed(h);
  rec.typed = true;
}

// Runs after the snapshot of the same pump. It marks presses that the snapshot missed, then either
// acts on the key, stores an emulated character or passes a typed code to deliver. Ordinary
// characters arrive as SDL_TEXTINPUT unless emulate_textinput is set.
void key_down(const SDL_KeyboardEvent &e, int32_t now, pump_record &rec) {
  // Read as a plain number: a queued event may carry any value there.
  int32_t s;
  static_assert(sizeof s == sizeof e.keysym.scancode, "scancode field size");
  std::memcpy(&s, &e.keysym.scancode, sizeof s);
  const Uint16 mod = e.keysym.mod;
  const int32_t *map = cconfig.map_scancodes, *reverse = cconfig.reverse_map_scancodes;
  // A press that came and went between two snapshots is still seen once.
  if (valid_key(s) && !map[s] && !reverse[s] && !wexokey[s]) wexokey[s] = 1;
  // From here on s is the mapped key, so a key mapped to F11 acts as F11. The mapped value comes
  // from the configuration and is checked again before it is used as an index.
  if (valid_key(s) && map[s]) s = map[s];
  const int k = valid_key(s) ? int(SDL_GetKeyFromScancode(SDL_Scancode(s))) : 0;

  if (s == SDL_SCANCODE_F11) {
    wexo_toggle_fullscreen();
    // The press was already marked in wexokey; the block makes the state queries read the key as
    // up until it is released.
    block_wexokey[SDL_SCANCODE_F11] = 1;
    return;
  }
  if (s == SDL_SCANCODE_F4 && has(mod, KMOD_ALT)) {
    wexo_exit();
    std::exit(0);
  }

  int h = (k == 13 || k == 27 || k == 8 || k == 9) ? k : 0;
  // The Tab of an Alt+Tab window switch must not be typed. It may arrive with Alt still down, or
  // just after the window has become active again, when Alt is no longer reported.
  if (k == 9 && (has(mod, KMOD_ALT) || since(now, last_inactive_time) < 40)) h = 0;
  if (k == SDLK_KP_ENTER) h = 13;
  const struct {
    SDL_Keycode key;
    int code;
  } arrows[] = {{SDLK_RIGHT, 79}, {SDLK_LEFT, 80}, {SDLK_DOWN, 81}, {SDLK_UP, 82}};
  // Marks the arrow by the meaning of the key rather than its position, so a layout or mapping
  // that yields an arrow from another scancode still sets 79 to 82.
  for (const auto &a : arrows)
    if (k == a.key && !wexokey[a.code]) wexokey[a.code] = 1;
  if (control_combo(mod)) {
    if (k >= 'a' && k <= 'z') {
      // SDL's letter scancodes run from 4 for A to 29 for Z, so 'a' (97) gives 4 and 'z' (122)
      // gives 29. The shortcut therefore follows the letter on the user's layout, not the physical
      // position.
      if (!wexokey[k - 93]) wexokey[k - 93] = 1;
      h = k;
    } else if (k >= '0' && k <= '9') {
      if (valid_key(s) && !wexokey[s]) wexokey[s] = 1;
      h = k;
    }
  }
  // AltGr can come with a Control press that the user did not make; clearing both control keys
  // keeps it from reading as a shortcut.
  if (has(mod, KMOD_RALT)) wexokey[224] = wexokey[228] = 0;
  // Return, Escape, Backspace, Tab and control combinations have a non-zero h and go to deliver
  // even with emulation on. The rest becomes a character here, or nothing when the key has none.
  if (h == 0 && cconfig.emulate_textinput) {
    const int c = wexo_emulated_char(k, has(mod, KMOD_SHIFT));
    if (c && rec.emulated_n < WEXO_EMULATED_CHARS) rec.emulated[rec.emulated_n++] = char(c);
    return;
  }
  deliver(h, mod, now, rec);
}

void window_event(const SDL_WindowEvent &e, int32_t now) {
  const Uint32 main_id = wexo_main_window_id(), display_id = wexo_display_window_id();
  const bool main = main_id && e.windowID == main_id, display = display_id && e.windowID == display_id;
  // An id of 0 means that the window does not exist, so it matches no event. Events of other
  // windows are ignored.
  if (!main && !display) return;
  switch (e.event) {
    // The window's contents may be gone or changed: the next frame is drawn
    // even when its picture is the last one.
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      if (main) wexo_video_contents_lost();
      break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
      if (main) wexo_video_contents_lost();
      [[fallthrough]];
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      wexo_system_active = 1;
      last_inactive_time = now;
      // The display window does not keep the focus: gaining it brings the main window forward.
      if (display) wexo_raise_main_window();
      break;
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
      // Losing focus on the display window leaves the program active; the main window decides.
      if (main) wexo_system_active = 0;
      break;
    case SDL_WINDOWEVENT_CLOSE:
      wexo_quit = 1;
      wexo_debugf("window closed (%d)\n", 14);
      break;
  }
}

// Sums that wrap instead of overflowing: the platform's numbers can be anything.
int32_t wrap_add(int32_t a, int64_t b) { return int32_t(uint32_t(a) + uint32_t(uint64_t(b))); }

// With the pointer locked, the distance from the window's centre is the movement, and the pointer
// is then warped back. In an 800 pixel wide window an event at x 410 adds 10. The event caused by
// the warp itself lies at the centre and adds 0.
void mouse_motion(const SDL_MouseMotionEvent &e) {
  int w, h;
  wexo_get_platform_window_size(&w, &h);
  if (wexo_state.mouse_locked && w >= 2 && h >= 2) {
    const int64_t dx = int64_t(e.x) - w / 2, dy = int64_t(e.y) - h / 2;
    wexo_state.rel_frame_x = wrap_add(wexo_state.rel_frame_x, dx);
    wexo_state.rel_frame_y = wrap_add(wexo_state.rel_frame_y, dy);
    // The sums are made in 64 bits and clamped to the window, so extreme event positions can
    // neither overflow nor push the virtual pointer outside.
    virtual_mx = int(std::min<int64_t>(std::max<int64_t>(int64_t(virtual_mx) + dx, 0), w - 1));
    virtual_my = int(std::min<int64_t>(std::max<int64_t>(int64_t(virtual_my) + dy, 0), h - 1));
    wexo_warp_mouse(w / 2, h / 2);
  }
  if (wexo_state.rel_frame_x || wexo_state.rel_frame_y) {
    wexo_state.rel_x = wrap_add(wexo_state.rel_x, wexo_state.rel_frame_x);
    wexo_state.rel_y = wrap_add(wexo_state.rel_y, wexo_state.rel_frame_y);
    wexo_state.rel_frame_x = wexo_state.rel_frame_y = 0;
  }
}

void drop_file(char *path) {
  if (!path) return;
  const size_t n = std::strlen(path);
  // Strictly less leaves room for the terminator: a field of 1024 bytes takes a path of up to
  // 1023.
  if (n < sizeof wexo_state.dropped_file) {
    std::memcpy(wexo_state.dropped_file, path, n + 1);
    wexo_raise_main_window();
  } else {
    // A cut path would name another file.
    wexo_debugf("dropped file ignored: its path of %zu bytes does not fit\n", n);
  }
}

void handle_event(const SDL_Event &e, int32_t now, pump_record &rec) {
  switch (e.type) {
    case SDL_QUIT:
      wexo_exit();
      std::exit(0);
    case SDL_WINDOWEVENT: window_event(e.window, now); break;
    case SDL_KEYDOWN: key_down(e.key, now, rec); break;
    case SDL_TEXTINPUT:
      // Takes one-byte texts alone. A character such as é is two bytes in UTF-8, so it is skipped
      // rather than split into two entries.
      if (!cconfig.emulate_textinput && e.text.text[0] && !e.text.text[1])
        deliver(uint8_t(e.text.text[0]), Uint16(SDL_GetModState()), now, rec);
      break;
    case SDL_MOUSEMOTION: mouse_motion(e.motion); break;
    case SDL_MOUSEBUTTONDOWN: rec.press_seen = true; break;
    case SDL_MOUSEBUTTONUP:
      // rec lasts for one pump, so this records a click whose press and release were drained
      // together. Sampling the button state once per pump would miss such a click.
      if (rec.press_seen) {
        wexo_state.clicked_button = e.button.button;
        wexo_state.click_time = now;
      }
      break;
    case SDL_MOUSEWHEEL:
      wexo_state.wheel_x = wrap_add(wexo_state.wheel_x, e.wheel.x);
      wexo_state.wheel_y = wrap_add(wexo_state.wheel_y, e.wheel.y);
      break;
    case SDL_CONTROLLERDEVICEADDED: wexo_joystick_device_added(e.cdevice.which); break;
    case SDL_CONTROLLERDEVICEREMOVED: wexo_joystick_device_removed(e.cdevice.which); break;
    case SDL_DROPFILE:
      drop_file(e.drop.file);
      // SDL hands the string over to the receiver, so it is freed here whether or not drop_file
      // kept a copy.
      SDL_free(e.drop.file);
      break;
    case SDL_DROPTEXT: SDL_free(e.drop.file); break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET: wexo_video_contents_lost(); break;
    default: break;
  }
}

// Steps 3 to 6 of the pump: snapshot, modifiers, repeat pulses, blocks.
// The pump runs some 450 times a second while nearly every key is up, so
// the passes over the key tables are written without branches (the
// compiler turns them into vector code) and the device state is scanned
// eight keys at a time for held ones.
void snapshot_keys(int32_t now) {
  int count = 0;
  const Uint8 *state = nullptr;
  if (wexo_injected_input) {
    state = wexo_injected_input->held;
    count = WEXO_NUM_KEYS;
  } else if (SDL_WasInit(SDL_INIT_VIDEO)) {
    state = SDL_GetKeyboardState(&count);
  }
  if (!state) count = 0;
  if (count > WEXO_NUM_KEYS) count = WEXO_NUM_KEYS;
  uint8_t fresh[WEXO_NUM_KEYS] = {};
  for (int i = 0; i < count;) {
    if (count - i >= 8) {
      uint64_t eight;
      // Copying the bytes avoids an unaligned read. A block with a held key, or a tail shorter
      // than eight, goes to the loop below.
      std::memcpy(&eight, state + i, sizeof eight);
      if (eight == 0) {
        i += 8;
        continue;
      }
    }
    for (const int end = std::min(i + 8, count); i < end; i++) {
      if (!state[i]) continue;
      const int32_t m = cconfig.map_scancodes[i];
      fresh[m > 0 && m < WEXO_NUM_KEYS ? m : i] = 1;
    }
  }
  uint8_t newly_held = 0;
  for (int i = 0; i < WEXO_NUM_KEYS; i++) {
    // Must read last_wexokey before the next line replaces it. A press that key_down marked during
    // the previous pump has wexokey 1 but last_wexokey still 0, and so counts as new here.
    newly_held |= uint8_t(fresh[i] & uint8_t(last_wexokey[i] == 0));
    last_wexokey[i] = wexokey[i];
    wexokey[i] = fresh[i];
  }
  if (newly_held) next_press_t = int32_t(uint32_t(now) + WEXO_KEY_REPEAT_DELAY);
  // The platform's modifiers are left out while input is injected, so the real keyboard cannot
  // leak into the injected state.
  const SDL_Keymod mod = count && !wexo_injected_input ? SDL_GetModState() : KMOD_NONE;
  const struct {
    SDL_Keymod bit;
    int code;
  } mods[] = {{KMOD_LCTRL, 224}, {KMOD_RCTRL, 228}, {KMOD_LALT, 226}, {KMOD_RALT, 230}, {KMOD_LGUI, 500}, {KMOD_RGUI, 501}};
  for (const auto &m : mods)
    if (mod & m.bit) wexokey[m.code] = 1;
  // Comes after the new-press check, which may have just moved the time. A press at 1000 gives the
  // first pulse in the first pump at or after 1500; if that runs at 1505, the next is due at 1585.
  if (since(now, next_press_t) >= 0) {
    for (int i = 0; i < WEXO_NUM_KEYS; i++)
      wexokey[i] = wexokey[i] == 1 && block_wexokey[i] == 0 ? uint8_t(3) : wexokey[i];
    next_press_t = int32_t(uint32_t(now) + WEXO_KEY_REPEAT_STEP);
  }
  // A block ends once the key is up in a snapshot. Doing this after the pulses keeps a blocked key
  // free of them.
  for (int i = 0; i < WEXO_NUM_KEYS; i++) block_wexokey[i] = wexokey[i] != 0 ? block_wexokey[i] : uint8_t(0);
}

// Whether any key reads as pressed this pump (key_state_of gives 3).
bool any_key_pressed() {
  // Repeats the condition under which key_state_of returns 3, without branches. The two must
  // change together.
  uint8_t any = 0;
  for (int i = 0; i < WEXO_NUM_KEYS; i++)
    any |= uint8_t((wexokey[i] != 0) & (block_wexokey[i] == 0) & ((wexokey[i] == 3) | (last_wexokey[i] == 0)));
  return any != 0;
}

int key_state_of(int i) {
  if (!wexokey[i] || block_wexokey[i]) return 0;
  return wexokey[i] == 3 || last_wexokey[i] == 0 ? 3 : 1;
}

}  // namespace

int wexo_is_app_active() {
  return wexo_system_active || cconfig.framebuffer || wexo_main_window_has_focus() || wexo_display_window_has_focus()
             ? 1
             : 0;
}

// The sleep comes first so that the clock, the keyboard and the events are all read after it. The
// snapshot must precede the events, because it overwrites wexokey and would erase the short
// presses that key_down adds.
int wexo_handle_system_messages() {
  int ms = wexo_is_app_active() ? cconfig.foreground_sleep_ms : cconfig.background_sleep_ms;
  if (ms > 200) ms = 200;
  if (ms > 0) wexo_delay(ms);
  if (int sig = wexo_take_quit_signal()) {
    wexo_debugf("signal %d: quitting\n", sig);
    wexo_quit = 1;
  }
  const int32_t now = wexo_get_time();
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(SDL_DISABLE);
  snapshot_keys(now);

  pump_record rec;
  wexo_joystick_update(now);
  if (SDL_WasInit(SDL_INIT_EVENTS)) {
    SDL_Event e;
    if (void *x = wexo_video_xlib_display()) {
      // On an X connection the pump runs only when it can find something
      // (see wexo_x11_watch.h); what SDL already queued is read either way.
      if (wexo_x11_pump_needed(x, now)) {
        // Unlike SDL_PollEvent in the other branch, SDL_PeepEvents with SDL_GETEVENT takes queued
        // events without pumping, so the pump call can be left out.
        wexo_x11_pump_starting(x, now);
        SDL_PumpEvents();
      }
      while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle_event(e, now, rec);
    } else {
      while (SDL_PollEvent(&e)) handle_event(e, now, rec);
    }
  }
  if (wexo_injected_input) {
    const int32_t n = wexo_injected_input->typed_count;
    for (int32_t i = 0; i < n && i < WEXO_KEY_BUFFER; i++) {
      add_typed(wexo_injected_input->typed[i]);
      rec.typed = true;
    }
    // Resetting the count keeps the same characters from being typed again by the next pump.
    wexo_injected_input->typed_count = 0;
  }
  // A press that types nothing, such as an arrow key, still leaves an entry of -1, so
  // wexo_keypressed and wexo_readkey notice it.
  if (!rec.typed && rec.emulated_n == 0 && any_key_pressed()) add_typed(-1);
  if (cconfig.emulate_textinput)
    for (int i = 0; i < rec.emulated_n; i++) add_typed(uint8_t(rec.emulated[i]));
  return 0;
}

void wexo_keys_init() {
  std::memset(wexokey, 0, sizeof wexokey);
  std::memset(last_wexokey, 0, sizeof last_wexokey);
  std::memset(block_wexokey, 0, sizeof block_wexokey);
  wexokey_buffer_pos = 0;
}

void wexo_keys_exit() {}

int wexo_get_key_state(int code) {
  if (code >= WEXO_NUM_KEYS) return 0;
  if (code >= 0) return key_state_of(code);
  static const int shift[] = {225, 229, -1, -1}, control[] = {224, 228, 500, 501}, alt[] = {226, 230, -1, -1},
                   command[] = {500, 501, -1, -1}, other[] = {502, 503, -1, -1};
  const int *keys = code == WEXO_KEY_SHIFT     ? shift
                    : code == WEXO_KEY_CONTROL ? control
                    : code == WEXO_KEY_ALT     ? alt
                    : code == WEXO_KEY_COMMAND ? command
                    : code == WEXO_KEY_OTHER   ? other
                                               : nullptr;
  if (!keys) return 0;
  // The first key that reads non-zero decides. With left Shift held (1) and right Shift just
  // pressed (3), the answer is 1.
  for (int i = 0; i < 4 && keys[i] >= 0; i++)
    if (int s = key_state_of(keys[i])) return s;
  return 0;
}

int wexo_get_any_key_down() {
  // Reads wexokey directly, so a blocked key still counts.
  for (int i = 0; i < WEXO_NUM_KEYS; i++)
    if (wexokey[i] && i != SDL_SCANCODE_CAPSLOCK) return i;
  return 0;
}

int wexo_keypressed() { return wexokey_buffer_pos > 0 ? 1 : 0; }

int wexo_readkey() {
  // The quit flag is looked at only while the buffer is empty, so entries already typed are still
  // handed out after a quit request.
  while (wexokey_buffer_pos == 0) {
    if (wexo_quit) return 0;
    wexo_handle_messages();
  }
  const int32_t entry = wexokey_buffer[0];
  wexokey_buffer_pos--;
  std::memmove(wexokey_buffer, wexokey_buffer + 1, size_t(wexokey_buffer_pos) * sizeof wexokey_buffer[0]);
  return entry;
}

int wexo_emulated_char(int k, int shift) {
  if (k >= 'a' && k <= 'z') return k;
  if (k == ' ') return ' ';
  static const char plain[] = "0123456789',-./;=[\\]`";
  static const char shifted[] = ")!@#$%^&*(\"<_>?:+{|}~";
  // strchr would find the terminator for 0. It also cuts its argument to a char, so SDL's caps
  // lock code, 57 with bit 30 set, would otherwise pass for '9'.
  if (k <= 0 || k > 127) return 0;
  const char *p = std::strchr(plain, k);
  if (!p) return 0;
  return shift ? shifted[p - plain] : k;
}

// ---- the mouse ----

void wexo_get_mouse(int *x, int *y, int *buttons) {
  if (!wexo_back_page) {
    if (x) *x = 0;
    if (y) *y = 0;
    if (buttons) *buttons = 0;
    return;
  }
  if (wexo_injected_input) {
    if (x) *x = wexo_injected_input->mouse_x;
    if (y) *y = wexo_injected_input->mouse_y;
    if (buttons) *buttons = wexo_injected_input->mouse_buttons;
    return;
  }
  int mx = 0, my = 0;
  const Uint32 sdl_buttons = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetMouseState(&mx, &my) : 0;
  const int real_x = mx, real_y = my;
  if (wexo_state.mouse_locked) {
    mx = virtual_mx;
    my = virtual_my;
  }
  bool warped = false;
  if (use_warped_mxy) {
    if (real_x == pre_warp_mx || real_y == pre_warp_my) {
      mx = warped_mx;
      my = warped_my;
      warped = true;
    } else {
      use_warped_mxy = 0;
    }
  }
  int ww, wh;
  wexo_get_platform_window_size(&ww, &wh);
  if (ww <= 0 || wh <= 0) return;
  int b = 0;
  if (sdl_buttons & SDL_BUTTON_LMASK) {
    // With the configured key held, the left button counts as the right one instead of as itself.
    if (cconfig.rmb_key && wexo_get_key_state(cconfig.rmb_key))
      b |= 2;
    else
      b |= 1;
  }
  if (sdl_buttons & SDL_BUTTON_RMASK) b |= 2;
  if (sdl_buttons & SDL_BUTTON_MMASK) b |= 4;
  if (wexo_state.lmb_key && wexo_get_key_state(wexo_state.lmb_key)) b |= 1;
  if (wexo_state.rmb_key && wexo_get_key_state(wexo_state.rmb_key)) b |= 2;
  // A position from wexo_set_mouse is already in back-page pixels and must not be scaled.
  if (!warped) {
    const wexo_view_rect r = wexo_get_dest_rect();
    if (r.w > 0 && r.h > 0) {
      // Maps window pixels to back-page pixels. With the picture at x 100 and 800 wide, and a page
      // 400 wide, 500 becomes 400 * 400 / 800 = 200. Positions beside the picture are not clamped
      // and can fall outside the page.
      mx = int((int64_t(mx) - r.x) * wexo_back_page->width / r.w);
      my = int((int64_t(my) - r.y) * wexo_back_page->height / r.h);
    }
  }
  if (x) *x = mx;
  if (y) *y = my;
  if (buttons) *buttons = b;
}

int wexo_lock_mouse_cursor(int on) {
  const int was = wexo_state.mouse_locked;
  int w, h;
  wexo_get_platform_window_size(&w, &h);
  if (on && !was) {
    // The position has to be saved before the warp moves the pointer.
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_GetMouseState(&virtual_mx, &virtual_my);
    if (w >= 2 && h >= 2) wexo_warp_mouse(w / 2, h / 2);
  } else if (!on && was) {
    wexo_warp_mouse(virtual_mx, virtual_my);
  }
  wexo_state.mouse_locked = on ? 1 : 0;
  return was;
}

void wexo_get_mouse_deltas(int *dx, int *dy) {
  // Starting from the last position makes the difference 0 when wexo_get_mouse leaves its outputs
  // untouched.
  int x = wexo_last_mouse_x, y = wexo_last_mouse_y;
  wexo_get_mouse(&x, &y, nullptr);
  if (dx) *dx = int(uint32_t(x) - uint32_t(wexo_last_mouse_x));
  if (dy) *dy = int(uint32_t(y) - uint32_t(wexo_last_mouse_y));
}

void wexo_set_mouse(int x, int y) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_GetMouseState(&pre_warp_mx, &pre_warp_my);
  use_warped_mxy = 1;
  warped_mx = x;
  warped_my = y;
}

void wexo_mouse_init() {
  wexo_create_mouse_bmp();
  wexo_current_mouse_bmp = wexo_mouse_bmp;
  wexo_mouse_focus_x = wexo_mouse_focus_y = 16;
  mouse_visible = 1;
}

void wexo_create_mouse_bmp() {
  // Drops the pointer before its bitmap is destroyed. It is not set to the new bitmap here;
  // wexo_mouse_init does that.
  if (wexo_current_mouse_bmp == wexo_mouse_bmp) wexo_current_mouse_bmp = nullptr;
  wexo_destroy_bitmap(wexo_mouse_bmp);
  wexo_mouse_bmp = wexo_create_bitmap(33, 33, 32);
  cbitmap *b = wexo_mouse_bmp;
  if (!b) return;
  // Painted in order, later over earlier: white bars with a grey core, a zeroed square from 11 to
  // 21, a thin white cross inside it, and a zeroed middle from 14 to 18. Each shape is centred on
  // (16, 16).
  const struct {
    int x0, y0, x1, y1;
    uint32_t c;
  } rects[] = {{15, 8, 17, 24, 0xffffffffu}, {8, 15, 24, 17, 0xffffffffu}, {16, 9, 16, 23, 0xffa0a0a0u},
               {9, 16, 23, 16, 0xffa0a0a0u}, {11, 11, 21, 21, 0},           {16, 11, 16, 21, 0xffffffffu},
               {11, 16, 21, 16, 0xffffffffu}, {14, 14, 18, 18, 0}};
  for (const auto &r : rects) wexo_rectfill(b, r.x0, r.y0, r.x1, r.y1, r.c);
}

void wexo_destroy_mouse_bmp() {
  if (wexo_current_mouse_bmp == wexo_mouse_bmp) wexo_current_mouse_bmp = nullptr;
  wexo_destroy_bitmap(wexo_mouse_bmp);
  wexo_mouse_bmp = nullptr;
}

// Keeps the pointer, not a copy, so the bitmap must outlive its use as the cursor. Null draws no
// cursor.
void wexo_set_mouse_bmp(cbitmap *bitmap) { wexo_current_mouse_bmp = bitmap; }

void wexo_set_mouse_focus(int x, int y) {
  wexo_mouse_focus_x = x;
  wexo_mouse_focus_y = y;
}

void wexo_draw_mouse_cursor(cbitmap *target) {
  cbitmap *c = wexo_current_mouse_bmp;
  if (!mouse_visible || !c || !target) return;
  int x = 0, y = 0;
  wexo_get_mouse(&x, &y, nullptr);
  // The focus point lands on the pointer: at (100, 50) with focus (16, 16) the bitmap is drawn
  // from (84, 34).
  wexo_draw_sprite(c, target, 0, 0, int(int64_t(x) - wexo_mouse_focus_x), int(int64_t(y) - wexo_mouse_focus_y),
                   c->width, c->height);
}

void wexo_hide_mouse() { mouse_visible = 0; }
void wexo_show_mouse() { mouse_visible = 1; }
