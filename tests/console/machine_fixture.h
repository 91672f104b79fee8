// The console machine of machine_setup.h as a GoogleTest fixture, with
// shorthands for the byte access of the running machine.
#pragma once
#include <gtest/gtest.h>

#include "machine_setup.h"

struct MachineTest : ::testing::Test {
  void SetUp() override { machine_test_setup(); }
  void TearDown() override { machine_test_teardown(); }
  vorn5_cart *cart() const { return pstate.cart_state.machine_cart; }
  vorn5_cart_state &cs() const { return pstate.cart_state; }
  vorn5_draw_state &ds() const { return pstate.cart_state.draw_state; }
  void poke(int a, int v) const { vorn5_poke(&pstate, cart(), a, v); }
  int peek(int a) const { return vorn5_peek(&pstate, cart(), a); }
};
