#include "vorn5_update.h"

#include <algorithm>

#include "vorn5_app.h"
#include "vorn5_buttons.h"
#include "vorn5_fixmath.h"
#include "vorn5_machine.h"
#include "vorn5_runtime.h"
#include "wexo_bitmap.h"
#include "wexo_stub.h"

void process_machine_command() {
  vorn5_cart_state &cs = pstate.cart_state;
  if (cs.pending_command == 0) return;
  pstate.reset_glitch_counter = 0;
  if (cs.pending_command == 1) run_cart();
  if (cs.pending_command == 2) suspend_program();
  if (cs.pending_command >= 3) wexo_stub_line("stub: process_command %d", cs.pending_command);
  cs.pending_command = 0;
}

void run_console_frame() {
  vorn5_cart_state &cs = pstate.cart_state;
  if (cs.disk_wait_frames > 0) {
    cs.disk_wait_frames--;
  } else {
    cs.reload_timer = cs.reload_timer > 150 ? 150 : std::max(cs.reload_timer - 1, 0);
    if (!cs.cart_program || cs.mainloop_kind < 2) {
      update_buttons();
      if (cs.cart_program) pstate.ticks = fx_add(pstate.ticks, cs.current_fps == 30 ? 2 : 1);
    }
    run_slice();
  }
  pstate.frame_count++;
}

int32_t take_due_frames(int32_t elapsed_ms) {
  const int32_t fps = pstate.cart_state.current_fps == 60 ? 60 : 30;
  const int64_t ms = std::clamp<int64_t>(elapsed_ms, 0, 32000);
  const int64_t limit = fps == 60 ? 0x20000 : 0x1ffff;
  const int64_t acc = std::min<int64_t>(int64_t(app.clock_accumulator) + fps * ms * 65536 / 1000, limit);
  const int32_t due = int32_t(acc >> 16);
  app.clock_accumulator = int32_t(acc - (int64_t(due) << 16));
  return due;
}

void draw_displays_to_back_page() {
  cbitmap *page = wexo_back_page;
  if (!page || page->depth != 8) return;
  const int32_t *pal = pstate.cart_state.draw_state.screen_pal;
  auto put = [&](const cbitmap *d, int ox, int oy) {
    if (!d || d->depth != 8) return;
    for (int y = 0; y < d->height && oy + y < page->height; y++) {
      const uint8_t *src = d->rows[y];
      uint8_t *dst = page->rows[oy + y];
      for (int x = 0; x < d->width && ox + x < page->width; x++) dst[ox + x] = uint8_t(pal[src[x] & 15] & 0x8f);
    }
  };
  if (app.tv_frame) {
    put(pstate.display_bitmap[0], (page->width - 128) / 2, (page->height - 128) / 2);
    return;
  }
  const int cols = std::max(page->width / 128, 1), rows = std::max(page->height / 128, 1);
  for (int i = 0; i < cols * rows && i < 4; i++) put(pstate.display_bitmap[i], (i % cols) * 128, (i / cols) * 128);
}
