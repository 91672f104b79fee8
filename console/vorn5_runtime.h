// The cart runtime: a cart's code (or a command line) becomes one script
// chunk, checked against the console's limits, compiled, and run frame by
// frame in slices with a fixed cycle budget and a fixed memory limit.
//
// Invariants:
// - The script state is made only by reset_lua_machine; L0_cart is its main
//   thread, L0_command a second thread kept alive on L0_cart's stack (slot
//   1), L0 the one a program runs on.
// - machine_mode is 1 only between a successful compile or resume and the
//   next stop; every stop goes through suspend_program.
// - The collector runs only between sections of a slice (restart, one step
//   or a full collection, stop), never while cart code runs; the memory limit
//   is enforced there too, so the allocator itself refuses only requests
//   that would pass the hard ceiling.
// - heap_bytes is the sum of the charges the allocator keeps in front of
//   each block; it and every sum with it are 64-bit, so nothing wraps.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorn5_machine.h"

struct lua_State;

enum : int32_t {
  VORN5_CODE_BUFFER = 0x40000,     // the assembled chunk's buffer
  VORN5_CHAR_LIMIT = 0x10000,      // characters of a cart's code
  VORN5_TOKEN_LIMIT = 8192,
  VORN5_TOKEN_OVERHEAD = 12,       // bytes per token counted against memory
  VORN5_SLICE_SECTIONS = 8192,
};
constexpr int64_t VORN5_HEAP_LIMIT = 0x204000;   // heap + overhead, enforced between sections
constexpr int64_t VORN5_HEAP_CEILING = 0x4000000;  // a request past it is refused outright

extern lua_State *L0_cart;
extern lua_State *L0_command;
extern lua_State *L0;
extern char lua_code_buffer[VORN5_CODE_BUFFER];
extern char global_str[4096];
extern char glff_buffer[1024];
extern int32_t last_strike_frame;
extern int32_t cam_x0, cam_y0;
// Reports and refusals (syntax and runtime errors, limits, includes, memory)
// since the start of the process; the test driver's exit status reads it.
extern int32_t vorn5_run_failures;

void run_cart();
void run_program(const char *text, int is_command);
void run_slice();
void run_slice_section();
void suspend_program();
void continue_program();
void reset_lua_machine();
void set_lua_thread(int which);
lua_State *get_current_L0();

void *vorn5_lua_alloc(void *ud, void *block, size_t osize, size_t nsize);

// spend_cpu is declared with the fixed-point maths (vorn5_fixmath.h).
void spend_cpu_8MHz(int n);
int get_cpu_cycles_since_flip(int api_only);
void vorn5_register_cycles_spent_in_skipped_frames(int n);
void update_frame_rate();

const char *get_zid_from_filename(const char *name);
int is_forum_cart_file(const char *name);
int is_sandboxed_cart_file(const char *name);
