// Stand-ins for what the console machine supplies to the maths and the
// script core: spend_cpu, the peek operators over a test memory, the tab
// map and the assert text.
#pragma once
#include <cstdint>

extern int64_t stub_spent_units;   // sum of the spend_cpu arguments
extern int64_t stub_spent_cycles;  // the cycles they charge: 2n, 2 for 0, none below
extern int stub_spend_calls;
// When set, spend_cpu also hands its cycles to it, as the cart runtime
// charges the running slice (vmtool run sets lua_add_cpu_cycles), so a
// budget covers what the script functions cost.
extern void (*stub_spend_charges_slice)(int cycles);
extern uint8_t stub_memory[0x10000];
inline void stub_reset_spent() {
  stub_spent_units = 0;
  stub_spent_cycles = 0;
  stub_spend_calls = 0;
}

// find_tab_line: with stub_tab_count 0 (the default) a chunk line is that
// line of tab 0. Otherwise the chunk is mapped as the console joins its
// code: stub_tab_header_lines lines first, then stub_tab_count tabs of
// stub_tab_newlines[i] newlines, each followed by a separator line.
extern int stub_tab_header_lines;
extern int stub_tab_count;
extern int stub_tab_newlines[16];
inline void stub_reset_tabs() {
  stub_tab_header_lines = 0;
  stub_tab_count = 0;
}

// The last text vorn5_assert_message was given ("" for none).
extern char stub_assert_message[256];
