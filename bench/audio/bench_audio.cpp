// The mix pass with busy voices: the offline render of four sfx voices (goal:
// 60 s of audio in at most 60 ms, 1,000 times real time) and one
// 1,024-sample device pass with eight busy voices (goal: at most 0.3 ms)
// and with none.
// The voices play sfx made here: every waveform, effect and filter digit;
// and one tick of one voice for each waveform.
#include <benchmark/benchmark.h>

#include "vorn5_audio.h"
#include "vorn5_cart.h"
#include "vorn5_synth.h"
#include "vorn5_machine.h"
#include "vorn5_mixer.h"
#include "wexo_config.h"
#include "wexo_core.h"

namespace {

vorn5_cart *busy_bank() {
  static vorn5_cart *bank = nullptr;
  if (bank) return bank;
  bank = wexo_create_vorn5_cart();
  for (int s = 0; s < 8; s++) {
    sfx_record &x = bank->sfx[s];
    x.speed = 4 + s;
    x.filter_bits = (s * 2 + (s % 3) * 8 + (s % 2) * 24) & 0xfe;
    x.loop_start = 0;
    x.loop_end = 32;  // loops, so the voices never run out
    for (int i = 0; i < 32; i++) {
      sfx_note &n = x.notes[i];
      n.pitch = 12 + (i * 7 + s * 5) % 48;
      n.waveform = (i + s) % 8;
      n.volume = 3 + (i % 5);
      n.effect = (i + 2 * s) % 8;
      n.custom = 0;
    }
  }
  return bank;
}

// Channels 0-3 (and 4-7 for eight voices) play looping sfx.
void start_voices(int voices) {
  cconfig.headless = 1;
  cconfig.console_audio_mode = 1;
  wexo_sound_init(22050, 1);
  fade_vol = 0x10000;
  vorn5_cart *bank = busy_bank();
  for (int c = 0; c < voices; c++) wexo_play_sfx_ex(&bank->sfx[c], 0, 0, bank, c);
}

void BM_OfflineRenderFourVoices(benchmark::State &state) {
  start_voices(4);
  uint8_t chunk[366];
  for (auto _ : state) {
    wexo_mixer_callback_0(nullptr, chunk, sizeof chunk);
    benchmark::DoNotOptimize(chunk);
  }
  // One call is one tick of 183 samples: 8.3 ms of audio.
  state.counters["x_real_time"] = benchmark::Counter(double(state.iterations()) * 183.0 / 22050.0,
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OfflineRenderFourVoices);

// One 1,024-sample device pass after the given voices started.
void device_passes(benchmark::State &state, int voices) {
  start_voices(voices);
  int16_t stream[1024];
  for (auto _ : state) {
    wexo_mixer_callback_0(nullptr, reinterpret_cast<uint8_t *>(stream), sizeof stream);
    benchmark::DoNotOptimize(stream);
  }
}

void BM_DevicePassEightVoices(benchmark::State &state) { device_passes(state, 8); }
BENCHMARK(BM_DevicePassEightVoices)->Unit(benchmark::kMicrosecond);

// The same pass with every channel idle: what the device costs while a cart
// plays nothing (21.5 passes a second at 1,024 samples and 22,050 Hz).
void BM_DevicePassSilent(benchmark::State &state) { device_passes(state, 0); }
BENCHMARK(BM_DevicePassSilent)->Unit(benchmark::kMicrosecond);

// One tick of one busy voice of each waveform: the note stage, the two
// oscillator renders and the crossfade.
void BM_TickOfOneVoice(benchmark::State &state) {
  cconfig.headless = 1;
  wexo_sound_init(22050, 1);
  vorn5_cart *bank = busy_bank();
  sfx_record &s = bank->sfx[8];
  s.speed = 4;
  s.loop_end = 32;
  s.filter_bits = 0;
  for (sfx_note &n : s.notes) n.pitch = 33, n.waveform = int(state.range(0)), n.volume = 6, n.effect = 0, n.custom = 0;
  wexo_play_sfx_ex(&s, 0, 0, bank, 0);
  int16_t tick[VORN5_TICK];
  for (auto _ : state) {
    mix_sfx_tick(&ms0[0], tick);
    benchmark::DoNotOptimize(tick);
  }
}
BENCHMARK(BM_TickOfOneVoice)->DenseRange(0, 7);

}  // namespace
