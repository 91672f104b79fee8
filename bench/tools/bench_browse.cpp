// Reading a full listing page of the cart browser: the PNG decode, 32
// labels converted to colour indices and their colour maps. Goal: at most
// 30 ms a page.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>

#include "vorn5_browse.h"
#include "wexo.h"

namespace {

// A page of 32 filled cells (noisy labels of the 32 console colours, the
// five text rows) saved as a PNG on the virtual disk.
void make_page() {
  static bool done = false;
  if (done) return;
  done = true;
  wexo_palette = wexo_create_palette();
  std::mt19937 rng(7);
  for (int i = 0; i < 768; i++) wexo_palette[i] = uint8_t(rng());
  cbitmap *page = wexo_create_bitmap(LISTING_WIDTH, LISTING_HEIGHT, 32);
  for (int i = 0; i < LISTING_CELLS; i++) {
    const int x0 = (i % 8) * 128, y0 = (i / 8) * 136;
    for (int y = 0; y < 128; y++)
      for (int x = 0; x < 128; x++) {
        const int c = (rng() % 8 == 0) ? int(rng() % 16) + (rng() % 2 ? 128 : 0) : (x / 16 + y / 32) % 16;
        const uint8_t *p = wexo_palette + 3 * c;
        wexo_row32(page, y0 + y)[x0 + x] = 0xff000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      }
    char rows[5][64];
    std::snprintf(rows[0], 64, "%d 0 2", 1000 + i);
    std::snprintf(rows[1], 64, "Cart number %d", i);
    std::snprintf(rows[2], 64, "maker%d", i);
    std::snprintf(rows[3], 64, "cart%d-2", i);
    std::snprintf(rows[4], 64, "%d", 77 + i);
    for (int r = 0; r < 5; r++)
      for (int n = 0; rows[r][n]; n++)
        wexo_row32(page, y0 + 128 + r)[x0 + n] = 0xff000000u | uint32_t(uint8_t(rows[r][n])) << 8;
  }
  cfile *f = wexo_fopen_vdisk("bench.pip.png", "w");
  char temp[] = "/tmp/bench_browse_XXXXXX";
  const int fd = mkstemp(temp);
  if (fd >= 0) close(fd);
  if (wexo_save_png(temp, page) == 0) {
    cbuffer *bytes = wexo_load_file(temp);
    if (f && bytes) wexo_fwrite(bytes->data, 1, size_t(bytes->length), f);
    wexo_destroy_buffer(bytes);
  }
  std::remove(temp);
  wexo_destroy_bitmap(page);
  browse_init();
}

void BM_ReadListingPage(benchmark::State &state) {
  make_page();
  browse_list_record *list = &browse_list[2];
  for (auto _ : state) {
    const int r = populate_browse_list_from_png_file(list, "bench.pip.png", 0);
    if (r != 0 || list->count != 34) state.SkipWithError("the page did not read");
    benchmark::DoNotOptimize(list->items_data);
  }
}
BENCHMARK(BM_ReadListingPage)->Unit(benchmark::kMillisecond);

}  // namespace
