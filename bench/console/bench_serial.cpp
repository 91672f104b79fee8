// The serial audio stream's post-mix hook, which runs on the audio thread:
// a block of 1,024 samples from a full queue, goal at most 5 us. Each
// iteration first tops the queue up again with the 256 bytes the block
// takes (through channel 0x808, as a cart does) and refreshes the block as
// the mixer would, so the time shown is an upper bound for the hook.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "machine_setup.h"
#include "vorn5_serial.h"
#include "wexo_config.h"

namespace {

struct machine_scope {
  machine_scope() { machine_test_setup(); }
  ~machine_scope() { machine_test_teardown(); }
};

void BM_PostMixHookFullQueue(benchmark::State &state) {
  machine_scope machine;
  cconfig.sound_volume = 256;
  for (int a = 0; a < VORN5_SERIAL_QUEUE_BYTES; a++)
    vorn5_poke(&pstate, pstate.cart_state.machine_cart, 0x8000 + a, 100 + a % 50);
  write_to_serial_channel(0x808, 0x8000, VORN5_SERIAL_QUEUE_BYTES * 8);
  std::vector<int16_t> block(1024, 100);
  for (auto _ : state) {
    std::fill(block.begin(), block.end(), int16_t(100));  // the mixer's fresh block
    write_to_serial_channel(0x808, 0x8000, 256 * 8);
    mix_serial_sound_buffer(block.data(), int(block.size()));
    benchmark::DoNotOptimize(block.data());
  }
  if (serial_sound_buffer_pos != VORN5_SERIAL_QUEUE_BYTES - 256) state.SkipWithError("the queue was not full");
}
BENCHMARK(BM_PostMixHookFullQueue);

}  // namespace
