/*
 * Turns elapsed time into 16.16 credit once per engine pass and spends 0x10000 of it on each
 * console frame. vorn5_update settles input and the pending command first, because a command can
 * change the machine mode and with it the rate at which advance_clock adds credit. With the menu
 * closed and the engine not paused, the skip rule runs and then run_console_frame repeats while a
 * whole frame is left; otherwise paused_pass takes over. The steps communicate through fields of
 * the shared pstate, app and wexo_state, so their order matters.
 */
#include "vorn5_update.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "vorn5_app.h"
#include "vorn5_boot.h"
#include "vorn5_browse_screen.h"
#include "vorn5_display.h"
#include "vorn5_buttons.h"
#include "vorn5_cart.h"
#include "vorn5_code_tabs.h"
#include "vorn5_console_paths.h"
#include "vorn5_download.h"
#include "vorn5_fixmath.h"
#include "vorn5_frontend.h"
#include "vorn5_keyconfig.h"
#include "vorn5_machine.h"
#include "vorn5_memory.h"
#include "vorn5_menu.h"
#include "vorn5_message.h"
#include "vorn5_runtime.h"
#include "vorn5_serialize.h"
#include "vorn5_settings.h"
#include "wexo.h"

// Starts at 0 while the clock starts from time_offset, so the first update sees a huge gap,
// clamped to 32,000 ms, and begins with a full accumulator.
int64_t update_previous_time = 0;
int32_t update_skipped_run = 0;
int32_t update_frame_parity = 0;
int64_t update_frames_run = 0;

namespace {

int32_t previous_mouse_x = 0, previous_mouse_y = 0;

constexpr int32_t one_frame = 0x10000;
constexpr int64_t time_offset = 72000000;
constexpr int scancode_escape = 41;
constexpr int scancode_left_shift = 225;

vorn5_cart_state &cs() { return pstate.cart_state; }
bool menu_open() { return app.menu_state != 0; }
bool engine_paused() { return wexo_state.paused != 0; }

void close_menu_and_queue() {
  pstate.key_count = 0;
  app.menu_state = 0;
}

// Has to run before process_command, which clears both the pending command and
// reset_glitch_counter. Counting from 1, the eleventh call reaches 12 and starts the glitch; a
// pending run then saves the picture and restarts the count, and the 48th picture ends the
// process.
void glitch_test_step() {
  if (app.glitch_test == 0 || cs().machine_mode != 1) return;
  if (app.glitch_test < INT32_MAX) app.glitch_test++;
  if (app.glitch_test == 12) pstate.reset_glitch_counter = 1;
  if (cs().pending_command == 1) {
    save_png_screenshot(pstate.output_bitmap, 0, 0);
    app.glitch_test = 1;
    if (++app.glitch_screenshots >= 48) {
      std::fflush(stdout);
      wexo_exit();
      std::exit(0);
    }
  }
}

// Step 11: the pause menu (or a paused engine) takes at most one frame.
void paused_pass() {
  if (app.clock_accumulator < one_frame) return;
  update_buttons();
  update_audio_moment_cache();
  if (app.menu_state == 3) {
    if (button_pressed(6, 0)) {
      close_menu_and_queue();
      block_buttons();
    }
  } else if (app.menu_state == 2) {
    keyconfig_update();
  } else {
    process_running_keypresses();
    process_paused_keypresses();
  }
  app.clock_accumulator -= one_frame;
  if (!app.record_frames) record_video_frame(app.recording_bitmap);
}

// Step 9 of a console frame: the GIF frames of this console frame.
void record_gif_frames() {
  if (app.record_frames) return;
  const int32_t fps = cs().current_fps;
  const bool held = menu_open() || engine_paused();
  int frames = 0;
  if (fps == 60 && update_frame_parity == 0 && !held) frames = 1;
  if (fps == 30 || held) frames = 1;
  if (fps == 15 && !held) frames = 2;
  for (int i = 0; i < frames; i++) record_video_frame(app.recording_bitmap);
}

// The notice of one hot-plug slot, named by the slot's low byte.
void controller_notice(int32_t &slot, const char *what) {
  if (slot == 0) return;
  char text[64];
  std::snprintf(text, sizeof text, "joystick %d %s", int(uint32_t(slot) & 0xffu), what);
  show_direct_message(text, 1400);
  slot = 0;
}

}  // namespace

// Passes that may be skipped in a row, fewer as each sleeps longer: 5 ms gives 20, and anything
// from 50 ms up gives 2. Without a sleep the limit is 10000.
int32_t skip_limit(int32_t sleep_ms) { return sleep_ms <= 0 ? 10000 : 100 / std::min(sleep_ms, 50); }

int should_be_pointer_locked() {
  const uint8_t b = cs().ram_mirror[0x5f2d];
  return (b & 5) == 5 && cs().machine_mode == 1 && !menu_open() ? 1 : 0;
}

void determine_audio_pause_state() {
  if (cs().machine_mode != 1 || !cs().cart_program) return;
  // A value of 1 pauses the audio even with the menu closed, 2 keeps it going even with the menu
  // open, and any other value follows the menu.
  const int b = vorn5_peek(&pstate, cs().machine_cart, 0x5f2f);
  const bool pause = b == 1 || (b != 2 && (menu_open() || app.menu_item_chosen));
  const int32_t v = wexo_state.audio_silence;
  // After a pause the flag does not drop at once: successive updates take it from 1 through 2, 3,
  // 4 and 5 to 0.
  wexo_state.audio_silence = pause ? 1 : (v >= 1 && v <= 4 ? v + 1 : 0);
}

void create_code_tabs() {
  vorn5_create_code_tabs();
  // The setting counts in character cells, held to 1..4, so 2 gives tabs 8 wide.
  const int32_t width = std::clamp(app.tab_width, 1, 4) * 4;
  for (ctext *t : pstate.code_tabs) {
    if (!t) continue;
    t->char_w = 4;
    t->line_h = 6;
    t->tab_w = width;
  }
}

int reboot_machine() {
  // Both carts go before the reset, which clears the cart state holding the machine_cart pointer;
  // afterwards the old cart could no longer be reached.
  wexo_destroy_vorn5_cart(cs().machine_cart);
  wexo_destroy_vorn5_cart(pitem->cart);
  pitem->cart = nullptr;
  vorn5_destroy_code_tabs();
  vorn5_reset_cart_state();
  pstate.editor_state = vorn5_editor_state{};
  pstate.current_folder[0] = '\0';
  cs().machine_cart = wexo_create_vorn5_cart();
  pitem->cart = wexo_create_vorn5_cart();
  create_code_tabs();
  boot_init();
  set_untitled_filename();
  // Comes after the reset, which would wipe the hash, and after the new cart exists, so the saved
  // hash matches the fresh cart.
  hash_cart(pitem->cart, cs().hash_at_save);
  return 0;
}

void process_command() {
  if (cs().pending_command == 0) return;
  pstate.reset_glitch_counter = 0;
  // Separate tests in rising order, not a switch: a run that requests 2 is suspended in this same
  // call. A lower number requested by a later step is dropped by the final clear.
  if (cs().pending_command == 1) {
    run_cart();
    if (cs().machine_mode == 2) cs().machine_mode = 0;
  }
  if (cs().pending_command == 2) suspend_program();
  if (cs().pending_command == 3) reboot_machine();
  cs().pending_command = 0;
}

void advance_clock() {
  const int64_t now = int64_t(wexo_get_time()) + time_offset;
  // Clamped on both sides before the multiplication: step x rate then stays
  // within 2,097,152 x 60 either way, and a clock that ran back far only
  // empties the accumulator.
  const int32_t elapsed = int32_t(std::clamp<int64_t>(now - update_previous_time, -32000, 32000));
  // At 30 frames a second, 33 ms gives 2162 x 30 = 64860, just short of a frame, while 34 ms gives
  // 2228 x 30 = 66840, one frame with 1304 carried over.
  const int32_t step = elapsed * 65536 / 1000;
  const int32_t rate = menu_open() || engine_paused() ? 30 : cs().current_fps;
  int32_t acc = app.clock_accumulator + step * std::clamp(rate, 0, 60);
  if (acc < 0) acc = 0;
  update_previous_time = now;
  // The glitch test ignores real time: each update gets exactly one frame.
  if (app.glitch_test != 0) acc = one_frame;
  app.clock_accumulator = std::min(acc, cs().current_fps == 60 ? 0x20000 : 0x1ffff);
}

void apply_skip_rule() {
  int x = previous_mouse_x, y = previous_mouse_y;
  wexo_get_mouse(&x, &y, nullptr);
  const bool moved = x != previous_mouse_x || y != previous_mouse_y;
  previous_mouse_x = x;
  previous_mouse_y = y;
  const bool running = cs().machine_mode == 1;
  const bool input_change = moved && wexo_get_key_state(scancode_left_shift) == 0 && !running;
  // Mouse movement outside a running cart, with left shift up, prevents a skip once half a frame
  // has built up; below 0x8000 the pass is a candidate regardless.
  const bool candidate = (app.clock_accumulator < one_frame && !input_change) ||
                         (!running && app.clock_accumulator < 0x8000);
  if (!candidate) {
    update_skipped_run = 0;
    return;
  }
  int32_t &skipped = app.perf_history[std::clamp(app.perf_index, 0, VORN5_PERF_HISTORY - 1)].words[4];
  skipped = int32_t(uint32_t(skipped) + 1u);
  const int32_t sleep = wexo_is_app_active() ? cconfig.foreground_sleep_ms : cconfig.background_sleep_ms;
  if (update_skipped_run < skip_limit(sleep)) wexo_skip_frame();
  // Counts on past the limit, so passes stop being skipped until one that is no candidate resets
  // the run to 0.
  update_skipped_run++;
}

void run_console_frame() {
  vorn5_cart_state &c = cs();
  if (c.machine_mode != 1) {
    update_buttons();
    if (pstate.overlay == 1) keyconfig_update();
    if (pstate.overlay == 2) browse_update();
    c.disk_wait_frames = 0;
  } else if (app.download_state > 0) {
    update_buttons();
    if (app.download_state > 0) update_load_download();
    // A longer wait shrinks to 10 during the download and stops there, which leaves ten more
    // frames for the next branch to count down afterwards.
    if (c.disk_wait_frames >= 11) c.disk_wait_frames--;
  } else if (c.disk_wait_frames > 0) {
    c.disk_wait_frames--;
  } else {
    update_audio_moment_cache();
    c.reload_timer = c.reload_timer > 150 ? 150 : std::max(c.reload_timer - 1, 0);
    process_running_keypresses();
    process_devkit_mouse_activity();
    // Programs with mainloop_kind 2 skip this block; their buttons are read below, and only when a
    // frame has started and over 0x200000 cycles have passed since the flip.
    if (!c.cart_program || c.mainloop_kind < 2) {
      update_buttons();
      if (c.cart_program) pstate.ticks = fx_add(pstate.ticks, c.current_fps == 30 ? 2 : 1);
      update_paused_menu();
      record_resource_data();
    }
    // Above 2 the cart's code gets no slice, though the frame is still counted and paid for.
    if (pstate.reset_glitch_counter <= 2) {
      run_slice();
      if (pstate.frame_started) {
        app.halve_request = 1;
        if (c.cart_program && c.mainloop_kind == 2 && get_cpu_cycles_since_flip(0) > 0x200000) {
          read_buttons();
          update_paused_menu();
          record_resource_data();
        }
      }
    }
  }
  if (c.machine_mode == 2) move_boot();
  if (c.machine_mode == 3) move_splash();
  update_reset_glitch();
  // Paid on every branch, waits included; otherwise the loop in vorn5_update would not end.
  app.clock_accumulator -= one_frame;
  pstate.frame_count++;
  pstate.icon_frame_count++;
  // Flipped before record_gif_frames, which tests it to pick every second frame at 60.
  update_frame_parity ^= 1;
  update_frames_run++;
  record_gif_frames();
}

void vorn5_update() {
  vorn5_cart_state &c = cs();
  handle_dropped_file();
  update_punycode_encoding();
  if (cconfig.sound_volume != 0) app.console_volume = cconfig.sound_volume;
  cconfig.music_volume = 256;
  wexo_lock_mouse_cursor(should_be_pointer_locked());
  glitch_test_step();
  process_global_keys();
  for (int32_t &m : c.button_state.btn_forced) m = -1;
  process_command();
  // Done before advance_clock so that it sees the closed menu and the rate of 30. Queued keys are
  // dropped only if a menu was open, so keys typed for immediate mode survive.
  if (c.machine_mode != 1) {
    wexo_state.paused = 0;
    if (menu_open()) pstate.key_count = 0;
    app.menu_state = 0;
    c.current_fps = 30;
  }
  advance_clock();
  if (menu_open() || engine_paused()) {
    paused_pass();
  } else {
    apply_skip_rule();
    while (app.clock_accumulator > 0xffff && !wexo_quit) {
      if (vorn5_frame_limit > 0 && update_frames_run >= vorn5_frame_limit) break;
      run_console_frame();
    }
  }
  if (c.machine_mode == 0) {
    process_immediate_mode_keypresses();
    // At most two listing lines per update, so a long listing is spread over many passes.
    for (int i = 0; i < 2 && pstate.listing_state.state != 0 && pstate.listing_state.lines_waiting > 0; i++)
      vorn5_list_files(nullptr);
  }
  if (c.machine_mode == 1) {
    if (app.menu_state == 2 && wexo_get_key_state(scancode_escape) == 3) keyconfig_close();
    // menu_open is asked again after keyconfig_close: if that call already closed the menu, the
    // queue is left alone and Escape is not blocked.
    if (wexo_get_key_state(scancode_escape) == 3 && menu_open()) {
      close_menu_and_queue();
      block_wexokey[scancode_escape] = 1;
    }
  }
  process_capture_keys();
  // With no download, disk wait or reload running, the count is held at 0, so it measures frames
  // since such activity began.
  if (app.download_state == 0 && c.disk_wait_frames == 0 && c.reload_timer == 0) pstate.icon_frame_count = 0;
  determine_audio_pause_state();
  // Events during boot and splash are discarded, not shown later.
  if (c.machine_mode == 2 || c.machine_mode == 3) {
    wexo_state.controller_added = 0;
    wexo_state.controller_removed = 0;
  } else {
    controller_notice(wexo_state.controller_added, "connected");
    controller_notice(wexo_state.controller_removed, "disconnected");
  }
  if (app.output_file) std::fflush(app.output_file);
  std::fflush(stdout);
}
