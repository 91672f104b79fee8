// The front-end's running pass as the cart runtime's tests drive it: the
// pending machine command, then one console frame of a running cart (the
// disk-icon wait, the reload timer, the buttons and ticks while the cart has
// no footer loop, and one slice).
#pragma once
#include <algorithm>

#include "vorn5_buttons.h"
#include "vorn5_fixmath.h"
#include "vorn5_runtime.h"
#include "wexo_stub.h"

inline void running_pass_command() {
  vorn5_cart_state &cs = pstate.cart_state;
  if (cs.pending_command == 0) return;
  pstate.reset_glitch_counter = 0;
  if (cs.pending_command == 1) run_cart();
  if (cs.pending_command == 2) suspend_program();
  if (cs.pending_command >= 3) wexo_stub_line("stub: process_command %d", cs.pending_command);
  cs.pending_command = 0;
}

inline void running_pass_frame() {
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
