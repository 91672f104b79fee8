// Per-call cost of the engine's raster work on console-sized bitmaps.
#include <benchmark/benchmark.h>

#include "wexo.h"

namespace {

struct pair_of_bitmaps {
  cbitmap *src, *dst;
  pair_of_bitmaps(int sw, int sh, int dw, int dh) : src(wexo_create_bitmap(sw, sh, 8)), dst(wexo_create_bitmap(dw, dh, 8)) {
    for (int y = 0; y < sh; y++)
      for (int x = 0; x < sw; x++) src->rows[y][x] = uint8_t((x * 7 + y * 3) & 15);
  }
  ~pair_of_bitmaps() {
    wexo_destroy_bitmap(src);
    wexo_destroy_bitmap(dst);
  }
};

// The whole 128 x 128 screen filled with one colour.
void BM_rectfill_128(benchmark::State &state) {
  pair_of_bitmaps b(1, 1, 128, 128);
  int colour = 0;
  for (auto _ : state) {
    wexo_rectfill(b.dst, 0, 0, 127, 127, uint32_t(colour++ & 15));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_rectfill_128);

// An opaque 8-bit copy of a whole 128 x 128 page.
void BM_blit8_128(benchmark::State &state) {
  pair_of_bitmaps b(128, 128, 128, 128);
  for (auto _ : state) {
    wexo_blit(b.src, b.dst, 0, 0, 0, 0, 128, 128);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_blit8_128);

// The page enlarged four times, as the pre-scaled presentation does.
void BM_stretch_128_to_512(benchmark::State &state) {
  pair_of_bitmaps b(128, 128, 512, 512);
  for (auto _ : state) {
    wexo_stretch_blit(b.src, b.dst, 0, 0, 512, 512, 0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_stretch_128_to_512);

}  // namespace
