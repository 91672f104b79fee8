// The display output stage: the conversion alone (goal at most 20 us) and
// the stage's share of a draw at 1x: conversion in palette mode 0x3c, draw
// mode 133, the TV frame on a 144 x 136 page (goal for the whole draw at
// most 0.2 ms, never above 1 ms; the draw hook's other steps come with it).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "vorn5_display.h"
#include "wexo_bitmap.h"

namespace {

struct Screens {
  cbitmap *src = wexo_create_bitmap(128, 128, 8);
  cbitmap *dst = wexo_create_bitmap(128, 128, 8);
  cbitmap *page = wexo_create_bitmap(144, 136, 8);
  vorn5_display_input in{};
  std::vector<uint8_t> palette = std::vector<uint8_t>(768);
  Screens() {
    for (int i = 0; i < 128 * 128; i++) src->pixels[i] = uint8_t((i * 7 + i / 128) & 15);
    for (int i = 0; i < 16; i++) in.screen_pal[i] = i, in.secondary_pal[i] = uint8_t(0x80 + i);
    for (int i = 0; i < 768; i++) palette[size_t(i)] = uint8_t(i * 5);
    in.palette_mode = 0x3c;
    in.draw_mode = 133;
    in.machine_running = 1;
  }
  ~Screens() {
    wexo_destroy_bitmap(src);
    wexo_destroy_bitmap(dst);
    wexo_destroy_bitmap(page);
  }
};

void BM_Conversion(benchmark::State &state) {
  Screens s;
  for (auto _ : state) {
    vorn5_display_convert(s.src, s.dst, s.in);
    benchmark::DoNotOptimize(s.dst->pixels[0]);
  }
}
BENCHMARK(BM_Conversion);

void BM_StageOfADraw(benchmark::State &state) {
  Screens s;
  for (auto _ : state) {
    vorn5_display_convert(s.src, s.dst, s.in);
    apply_draw_mode(s.dst, s.in.draw_mode);
    for (int y = 0; y < 128; y++) std::memcpy(s.page->rows[y], s.dst->rows[y], 128);
    draw_tv_frame_with(s.page, s.palette.data(), nullptr);
    benchmark::DoNotOptimize(s.page->pixels[0]);
  }
  vorn5_display_shutdown();
}
BENCHMARK(BM_StageOfADraw)->Unit(benchmark::kMicrosecond);

void BM_ExtpalGlitch(benchmark::State &state) {
  Screens s;
  for (auto _ : state) {
    draw_extpal_glitch_at(s.page, 1234);
    benchmark::DoNotOptimize(s.page->pixels[0]);
  }
}
BENCHMARK(BM_ExtpalGlitch);

}  // namespace
