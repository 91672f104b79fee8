// Captures. Goals: save_gif at the defaults (479 frames, scale 3) at most
// 2 s; at gif_len 120 and gif_scale 8 (3599 frames) a peak resident size of
// at most 150 MiB (the counter peak_rss_mib; the clip itself holds 56.25
// MiB); save_png_screenshot at scale 3 at most 50 ms; record_video_frame at
// most 20 us.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vorn5_app.h"
#include "vorn5_capture.h"
#include "test_util.h"
#include "vorn5_frontend.h"
#include "vorn5_machine.h"
#include "wexo.h"

namespace {

// A desktop of its own, and every file under one name this run replaces.
void prepare_desktop() {
  static bool done = false;
  if (done) return;
  done = true;
  static const test_util::TempDir made("vorn5benchcap");  // removed at exit
  if (made.path().empty()) std::abort();
  std::snprintf(cconfig.desktop_path, sizeof cconfig.desktop_path, "%s", made.c_str());
  std::strcpy(pstate.output_name, "bench");
}

// Frame i of a moving scene: a striped background and a 16 x 16 square.
void draw_frame(cbitmap *b, int i) {
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++) b->rows[y][x] = uint8_t(((y + i / 8) / 8) & 7);
  const int sx = (i * 3) % 112, sy = (i * 2) % 112;
  for (int y = sy; y < sy + 16; y++) std::memset(b->rows[y] + sx, 8 + (i & 7), 16);
}

void fill_clip(int gif_len, int frames) {
  app.gif_len = gif_len;
  reset_video();
  cbitmap *b = wexo_create_bitmap(128, 128, 8);
  for (int i = 0; i < frames; i++) {
    draw_frame(b, i);
    record_video_frame(b);
  }
  wexo_destroy_bitmap(b);
}

int64_t peak_rss_kib() {
  FILE *f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  int64_t kib = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atoll(line + 6);
  std::fclose(f);
  return kib;
}

void BM_RecordVideoFrame(benchmark::State &state) {
  fill_clip(16, 600);
  cbitmap *b = wexo_create_bitmap(128, 128, 8);
  draw_frame(b, 7);
  for (auto _ : state) record_video_frame(b);
  wexo_destroy_bitmap(b);
}
BENCHMARK(BM_RecordVideoFrame);

void BM_SaveGifDefaults(benchmark::State &state) {
  prepare_desktop();
  fill_clip(16, 600);
  app.gif_scale = 3;
  for (auto _ : state)
    if (save_gif(0, 0) != 0) state.SkipWithError("save_gif failed");
  state.counters["frames"] = vorn5_video_clip_count();
}
BENCHMARK(BM_SaveGifDefaults)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveGifLongestLargest(benchmark::State &state) {
  prepare_desktop();
  fill_clip(120, 4000);
  app.gif_scale = 8;
  for (auto _ : state)
    if (save_gif(0, 0) != 0) state.SkipWithError("save_gif failed");
  state.counters["frames"] = vorn5_video_clip_count();
  state.counters["peak_rss_mib"] = double(peak_rss_kib()) / 1024.0;
}
BENCHMARK(BM_SaveGifLongestLargest)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SavePngScreenshot(benchmark::State &state) {
  prepare_desktop();
  cbitmap *b = wexo_create_bitmap(128, 128, 8);
  draw_frame(b, 3);
  for (auto _ : state)
    if (save_png_screenshot(b, 3, 0) != 0) state.SkipWithError("save_png_screenshot failed");
  wexo_destroy_bitmap(b);
}
BENCHMARK(BM_SavePngScreenshot)->Unit(benchmark::kMillisecond);

}  // namespace
