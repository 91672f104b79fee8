// The engine allocator against the C library's, and the frame loop's own cost.
//
// Goals: allocator churn within 2x of malloc/free; at least 50,000 frame-loop
// passes a second with empty hooks and no sleep.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "wexo.h"

namespace {

// A fixed mix of block sizes from 8 to 256 bytes and a window of live blocks,
// so frees come in a different order from the allocations.
constexpr int kLive = 1024;
std::vector<size_t> sizes() {
  std::vector<size_t> s(4096);
  uint32_t x = 1;
  for (size_t &v : s) v = 8 + ((x = x * 1664525u + 1013904223u) >> 8) % 249;
  return s;
}

template <typename Alloc, typename Free>
void churn(benchmark::State &state, Alloc alloc, Free release) {
  const std::vector<size_t> s = sizes();
  std::vector<void *> live(kLive, nullptr);
  size_t i = 0;
  for (auto _ : state) {
    size_t slot = (i * 7) % kLive;
    release(live[slot]);
    live[slot] = alloc(s[i % s.size()]);
    benchmark::DoNotOptimize(live[slot]);
    i++;
  }
  for (void *p : live) release(p);
  state.SetItemsProcessed(state.iterations());
}

void BM_ChurnWexo(benchmark::State &state) { churn(state, wexo_malloc, wexo_free); }
void BM_ChurnMalloc(benchmark::State &state) {
  churn(state, [](size_t n) { return std::calloc(1, n); }, [](void *p) { std::free(p); });
}
BENCHMARK(BM_ChurnWexo);
BENCHMARK(BM_ChurnMalloc);

// One pass of the frame loop in a headless run: pump, GUI, mouse, music fade,
// the (empty) update and draw hooks, the frame counters.
void BM_FramePass(benchmark::State &state) {
  wexo_config_default();
  cconfig.headless = 1;
  cconfig.foreground_sleep_ms = 0;
  cconfig.background_sleep_ms = 0;
  for (auto _ : state) wexo_frame_pass();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FramePass);

}  // namespace
