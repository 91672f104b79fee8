// The XM player: a generated 8-channel module rendered for 60 s at 22050 Hz
// (goal: at most 0.3 s), and one 1,024-sample request (goal: at most 0.3 ms).
#include <benchmark/benchmark.h>

#include <memory>

#include "wexo_csound.h"
#include "wexo_mem.h"
#include "wexo_xm.h"
#include "wexo_xm_player.h"

namespace {

// 8 channels, 8 patterns of 64 rows (61 s at speed 6, BPM 125), a note on
// every channel every 4 rows with arpeggio, vibrato, portamento and volume
// slides between; one looped 1,000-sample instrument per channel.
cxm *generated_module() {
  cxm *m = wexo_create_xm();
  cxm_allocate(m, 8, 8);
  m->channels = 8;
  m->song_length = 8;
  m->speed = 6;
  m->bpm = 125;
  for (int32_t p = 0; p < 8; p++) {
    m->order[p] = uint8_t(p);
    m->patterns[p].rows = 64;
    for (int32_t c = 0; c < 8; c++)
      for (int32_t r = 0; r < 64; r++) {
        uint8_t *cell = m->patterns[p].cells[c][r];
        if (r % 4 == 0) {
          cell[0] = uint8_t(25 + (p * 7 + c * 5 + r) % 48);
          cell[1] = uint8_t(1 + c);
        }
        static const uint8_t effects[4][2] = {{0, 0x37}, {4, 0x48}, {1, 3}, {10, 1}};
        cell[3] = effects[(r + c) % 4][0];
        cell[4] = effects[(r + c) % 4][1];
      }
  }
  for (int32_t n = 1; n <= 8; n++) {
    cxm_instrument &ins = m->instruments[n];
    wexo_free(ins.data);
    ins.length = 1000;
    ins.data = static_cast<int16_t *>(wexo_malloc(1001 * sizeof(int16_t)));
    for (int32_t i = 0; i <= 1000; i++) ins.data[i] = int16_t(((i * (n + 3)) % 200 - 100) * 300);
    ins.loop_start = 200;
    ins.loop_length = 800;
    ins.type = CXM_TYPE_16BIT | 1;
    ins.bits = 16;
    ins.volume = 48;
    ins.sample_count = 1;
  }
  return m;
}

void BM_mix_xm_60s(benchmark::State &state) {
  cxm *m = generated_module();
  csound *s = wexo_create_sound(60 * 22050, 16);
  for (auto _ : state) benchmark::DoNotOptimize(wexo_mix_xm(m, s));
  state.SetLabel("goal: at most 0.3 s");
  wexo_destroy_sound(s);
  wexo_destroy_xm(m);
}
BENCHMARK(BM_mix_xm_60s)->Unit(benchmark::kMillisecond);

void BM_mix_xm_chunk_1024(benchmark::State &state) {
  cxm *m = generated_module();
  std::unique_ptr<cxm_player> p(new cxm_player());
  wexo_mix_xm_init(m, p.get(), 22050);
  p->loop = 1;
  p->active = 1;
  int16_t out[1024];
  for (auto _ : state) {
    wexo_mix_xm_chunk(p.get(), out, 1024);
    benchmark::DoNotOptimize(out[0]);
  }
  state.SetLabel("goal: at most 0.3 ms");
  wexo_destroy_xm(m);
}
BENCHMARK(BM_mix_xm_chunk_1024)->Unit(benchmark::kMicrosecond);

}  // namespace
