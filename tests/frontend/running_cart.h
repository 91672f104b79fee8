// A text cart started in exec mode in the in-process harness and run for
// three passes, asserted to be running a cart program.
#pragma once
#include <gtest/gtest.h>

#include "harness/player_harness.h"
#include "vorn5_machine.h"

inline void start_cart(const char *name, const char *code) {
  harness_fresh_home();
  harness_start({"-x", harness_cart_file(name, code)});
  harness_run(3);
  ASSERT_EQ(pstate.cart_state.machine_mode, 1);
  ASSERT_NE(pstate.cart_state.cart_program, 0);
}
