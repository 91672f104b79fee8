// A whole draw of the player at 1x: a running cart in palette mode 0x3c and
// draw mode 133, a message shown, the TV frame on (goal at most 0.2 ms, never
// above 1 ms: the draw's duration feeds the frame-rate control). The player
// starts in-process on the virtual clock with a fresh HOME and the data.pod
// beside this program.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "test_util.h"
#include "vorn5_frontend.h"
#include "vorn5_machine.h"
#include "vorn5_shell.h"
#include "wexo.h"

namespace {

void BM_WholeDraw(benchmark::State &state) {
  // A fresh HOME for each run of the player, gone when the run ends.
  const test_util::TempDir made("vorn5bench");
  const std::string home = made.path().empty() ? "/tmp" : made.path();
  setenv("HOME", home.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::string cart = home + "/draw.vn";
  if (std::FILE *f = std::fopen(cart.c_str(), "w")) {
    std::fputs("vorn-5 cartridge // bench\nversion 38\n__lua__\n"
               "function _draw() cls(1) for i = 0, 15 do rectfill(i * 8, 0, i * 8 + 7, 127, i) end\n"
               " circfill(64, 64, 30, 12) poke(0x5f5f, 0x3c) poke(0x5f2c, 133) end\n",
               f);
    std::fclose(f);
  }
  std::vector<std::string> args = {"vorn5", "-x", cart, "-tv_frame", "1", "-step_ms", "34", "-mix_buffer_size", "0"};
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  wexo_argc = int(args.size());
  wexo_argv = argv.data();
  wexo_quit = 0;
  wexo_main_init(wexo_argc, wexo_argv);
  for (int i = 0; i < 6; i++) wexo_frame_pass();
  show_message("benchmark", 1000000);
  for (auto _ : state) {
    wexo_main_draw();
    benchmark::DoNotOptimize(wexo_back_page->pixels[0]);
  }
  wexo_exit();
  vorn5_release_start_up_records();
}
BENCHMARK(BM_WholeDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
