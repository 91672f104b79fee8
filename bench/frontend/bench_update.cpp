// The update hook per pass with a running cart whose frames do nothing, and
// with the pause menu open. Goals: at most 20 us a pass outside run_slice
// (the counter outside_slice_us; the program links with run_slice wrapped, so
// the slices' own time is measured and taken out) and 40 us with the menu
// open.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "test_util.h"
#include "vorn5_app.h"
#include "vorn5_machine.h"
#include "vorn5_update.h"
#include "wexo.h"

// run_slice (mangled _Z9run_slicev), timed: the link wraps every call of it.
extern "C" void __real__Z9run_slicev();
int64_t slice_ns = 0;

extern "C" void __wrap__Z9run_slicev() {
  const auto t0 = std::chrono::steady_clock::now();
  __real__Z9run_slicev();
  slice_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
}

namespace {

std::string argument_text[8];
char *arguments[9];

void start_player() {
  static bool started = false;
  if (started) return;
  started = true;
  // The player runs until the program exits; so does its HOME.
  static const test_util::TempDir made("vorn5bench");
  if (made.path().empty()) std::abort();
  const char *home = made.c_str();
  setenv("HOME", home, 1);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::string cart = std::string(home) + "/idle.vn";
  FILE *f = std::fopen(cart.c_str(), "w");
  if (!f) std::abort();
  std::fputs("vorn-5 cartridge // bench\nversion 38\n__lua__\nfunction _update() end\nfunction _draw() end\n", f);
  std::fclose(f);
  const char *words[] = {"vorn5", "-x", cart.c_str(), "-step_ms", "34", "-mix_buffer_size", "0"};
  int n = 0;
  for (const char *w : words) {
    argument_text[n] = w;
    arguments[n] = &argument_text[n][0];
    n++;
  }
  arguments[n] = nullptr;
  wexo_argc = n;
  wexo_argv = arguments;
  wexo_main_init(n, arguments);
}

void BM_UpdateRunningCart(benchmark::State &state) {
  start_player();
  app.menu_state = 0;
  slice_ns = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    wexo_advance_virtual_clock();
    vorn5_update();
  }
  const double total_ns =
      double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
  const double passes = double(state.iterations());
  state.counters["outside_slice_us"] = (total_ns - double(slice_ns)) / passes / 1000.0;
  state.counters["frames"] = double(update_frames_run);
}
BENCHMARK(BM_UpdateRunningCart);

void BM_UpdateMenuOpen(benchmark::State &state) {
  start_player();
  for (auto _ : state) {
    app.menu_state = 1;
    wexo_advance_virtual_clock();
    vorn5_update();
  }
  app.menu_state = 0;
}
BENCHMARK(BM_UpdateMenuOpen);

}  // namespace
