// The node synthesizer at n = 22050 (88,200 node samples): a 32-node patch
// of 16-voice generators of every type and all four filters (goal: at most
// 0.5 s), and the delay's worst case, feedback 65535 with taps unbounded,
// about 16,000 taps a sample (goal: at most 3 s). The node memory is
// 32 x 4n x 4 bytes.
#include <benchmark/benchmark.h>

#include "wexo_csound.h"
#include "wexo_synth.h"

namespace {

constexpr int32_t n = 22050;

void slot(csynth *s, int node, int k, int32_t base, int32_t source = 0, int32_t mode = CSYNTH_BASE) {
  s->nodes[node].slots[k] = csynth_slot{base, 0, source, mode};
}

csynth *patch() {
  csynth *s = wexo_create_synth(n);
  s->seed = 1;
  for (int k = 0; k < 28; k++) {
    csynth_node &g = s->nodes[k];
    g.kind = CSYNTH_GENERATOR;
    g.type = 1 + k % 7;
    g.repeat = 1;
    g.table_length = 16 + k;
    for (int j = 0; j < CSYNTH_TABLE; j++) g.table[j] = int8_t((j * 29 + k) % 120 - 60);
    slot(s, k, 0, 40000 + 3000 * k, k > 0 ? k - 1 : 0, k > 0 ? CSYNTH_ADD : CSYNTH_BASE);
    slot(s, k, 1, 4000);
    slot(s, k, 2, k % 7 == 6 ? 0 : 20000 + 1000 * k, k > 0 ? k - 1 : 0);
    slot(s, k, 3, 16);
    slot(s, k, 4, 0x10400);
    slot(s, k, 5, 300);
    slot(s, k, 6, 0xc000);
    slot(s, k, 7, 3);
  }
  for (int f = 0; f < 4; f++) {
    const int k = 28 + f;
    s->nodes[k].kind = CSYNTH_FILTER;
    s->nodes[k].type = 1 + f;
    slot(s, k, 0, 0, k - 1, CSYNTH_ADD);
  }
  slot(s, 28, 1, 30000);
  slot(s, 28, 2, 20000);
  slot(s, 29, 1, 600);
  slot(s, 29, 2, 40000);
  slot(s, 29, 3, 8);
  slot(s, 30, 1, 20000);
  slot(s, 30, 2, -20000);
  slot(s, 30, 3, 64);
  slot(s, 31, 4, 65536);
  return s;
}

void BM_synth_patch(benchmark::State &state) {
  csynth *s = patch();
  csound *sound = wexo_create_sound(n, 16);
  for (auto _ : state) wexo_synth_generate(s, sound, 0);
  state.SetLabel("goal: at most 0.5 s; node memory 32 x 4n x 4 = 11 MiB");
  wexo_destroy_sound(sound);
  wexo_destroy_synth(s);
}
BENCHMARK(BM_synth_patch)->Unit(benchmark::kMillisecond);

void BM_synth_delay_worst(benchmark::State &state) {
  csynth *s = wexo_create_synth(n);
  s->nodes[0].kind = CSYNTH_GENERATOR;
  s->nodes[0].type = CSYNTH_SINE;
  s->nodes[0].repeat = 1;
  slot(s, 0, 0, 100000);
  slot(s, 0, 1, 20000);
  s->nodes[1].kind = CSYNTH_FILTER;
  s->nodes[1].type = CSYNTH_DELAY;
  slot(s, 1, 0, 0, 0, CSYNTH_ADD);
  slot(s, 1, 1, 2);
  slot(s, 1, 2, 65535);
  slot(s, 1, 3, 0x7fffffff);
  csound *sound = wexo_create_sound(n, 16);
  for (auto _ : state) wexo_synth_generate(s, sound, 0);
  state.SetLabel("goal: at most 3 s");
  wexo_destroy_sound(sound);
  wexo_destroy_synth(s);
}
BENCHMARK(BM_synth_delay_worst)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
