// One presentation of the back page: pre-scale, expansion of 8-bit indices
// to ARGB words, the texture upload and the renderer's copy, under SDL's
// dummy video driver with the software renderer and no vsync wait (so what
// is measured is the CPU's part).
//
// Goals: a 128 x 128 page at pre-scale 1 in at most 0.05 ms; at pre-scale 4
// (stretched to 512 x 512) in at most 1 ms; a 1024 x 1024 page in at most 4 ms.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <cstdlib>

#include "wexo.h"

namespace {

// page: the back page's side; window: the window's side; pre: preblit_scale.
void present(benchmark::State &state, int page, int window, int pre) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  cconfig = wexo_config_record{};
  cconfig.windowed = 1;
  cconfig.preblit_scale = pre;
  if (pre > 1) cconfig.pixel_perfect = 0;
  wexo_video_init();
  wexo_text_init();
  wexo_set_window_size(window, window);
  wexo_set_screen(page, page, 8, 0x100);
  for (int y = 0; y < page; y++)
    for (int x = 0; x < page; x++) wexo_back_page->rows[y][x] = uint8_t(x * 7 + y);
  for (auto _ : state) wexo_blit_back_page();
  state.counters["prescale"] = wexo_get_preblit_scale();
  wexo_video_exit();
  wexo_text_exit();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void BM_Present128(benchmark::State &state) { present(state, 128, 128, 0); }
void BM_Present128PreScale4(benchmark::State &state) { present(state, 128, 512, 4); }
void BM_Present1024(benchmark::State &state) { present(state, 1024, 1024, 0); }
BENCHMARK(BM_Present128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Present128PreScale4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Present1024)->Unit(benchmark::kMicrosecond);

}  // namespace
