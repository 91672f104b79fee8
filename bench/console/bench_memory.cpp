// Console memory: byte access on mixed addresses, and the block copy of
// upper memory to the screen (bytes expanded to pixel pairs).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "machine_setup.h"

namespace {

struct machine_scope {
  machine_scope() { machine_test_setup(); }
  ~machine_scope() { machine_test_teardown(); }
};

// Addresses over the whole map except the registers, whose write effects
// (clip, display selection) are not byte traffic.
std::vector<int> mixed_addresses() {
  std::mt19937 rng(5);
  std::vector<int> a(4096);
  for (int &x : a) {
    do x = int(rng() & 0xffff);
    while (x >= 0x5f00 && x < 0x5f80);
  }
  return a;
}

void BM_PeekPoke(benchmark::State &state) {
  machine_scope machine;
  const std::vector<int> addresses = mixed_addresses();
  vorn5_cart *cart = pstate.cart_state.machine_cart;
  int sum = 0;
  for (auto _ : state) {
    for (int a : addresses) {
      vorn5_poke(&pstate, cart, a, a);
      sum += vorn5_peek(&pstate, cart, a ^ 0x40);
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(addresses.size()) * 2);
}
BENCHMARK(BM_PeekPoke);

void BM_MemcpyUpperToScreen(benchmark::State &state) {
  machine_scope machine;
  vorn5_cart *cart = pstate.cart_state.machine_cart;
  for (int i = 0; i < 0x2000; i++) vorn5_poke(&pstate, cart, 0x8000 + i, i * 13);
  for (auto _ : state) {
    vorn5_memcpy(&pstate, cart, 0x6000, 0x8000, 0x2000);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 0x2000);
}
BENCHMARK(BM_MemcpyUpperToScreen);

}  // namespace
