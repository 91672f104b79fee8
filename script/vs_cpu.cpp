// The CPU budget counters, shared by every thread of the script state. The
// interpreter charges each instruction to cpu_cycles_slice and suspends the
// running coroutine once (slice | superyield) exceeds the slice budget.
#include "vlua.h"
#include "vorn5_fixmath.h"

int32_t cpu_cycles_slice = 0;
int32_t cpu_cycles_frame = 0;
int32_t cpu_superyield = 0;
int32_t cpu_cycles_slice_max = 139810;  // 0x800000 / 60

int lua_cpu_prepare_for_slice() {
  int32_t spent = cpu_cycles_slice;
  cpu_cycles_frame = fx_add(cpu_cycles_frame, spent);  // wraps over a long run
  cpu_cycles_slice = 0;
  return spent;
}

void lua_cpu_prepare_for_resume() { cpu_superyield = 0; }
void lua_cpu_superyield() { cpu_superyield = 0x40000000; }
void lua_add_cpu_cycles(int n) { cpu_cycles_slice = fx_add(cpu_cycles_slice, n); }
int lua_get_cpu_cycles() { return fx_add(cpu_cycles_frame, cpu_cycles_slice); }
void lua_set_cpu_cycles_slice_max(int n) { cpu_cycles_slice_max = n; }
void lua_reset_cpu_cycles() {
  cpu_cycles_frame = 0;
  cpu_cycles_slice = 0;
}

int64_t distance(int64_t a, int64_t b) { return b - a; }
