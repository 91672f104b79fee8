// Stand-ins for what the console machine supplies to the maths and the
// script core: spend_cpu and the peek operators over a test memory.
#pragma once
#include <cstdint>

extern int64_t stub_spent_units;  // sum of the spend_cpu arguments
extern int stub_spend_calls;
extern uint8_t stub_memory[0x10000];
inline void stub_reset_spent() {
  stub_spent_units = 0;
  stub_spend_calls = 0;
}
