// Loading a pod file of packed chunks of about 1 MiB, the size of a large
// data container (goal: under 20 ms), from memory and from disk; and PNG
// decoding of a cart-sized picture.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "wexo.h"

namespace {

// Bytes that pack about two to one: 16-byte pieces, half of them repeats
// of a few earlier ones, half noise.
void fill(uint8_t *p, size_t n, uint32_t seed) {
  uint32_t s = seed * 2654435761u + 1;
  auto next = [&s] { return s = s * 1103515245u + 12345u; };
  for (size_t i = 0; i < n; i += 16) {
    const bool repeat = i >= 256 && (next() >> 31);
    const size_t from = repeat ? i - 16 * (1 + (next() >> 28)) : 0;
    for (size_t k = i; k < i + 16 && k < n; k++) p[k] = repeat ? p[from + k - i] : uint8_t(next() >> 24);
  }
}

// Bitmaps of both depths and in-memory files, packed, until the file holds 1 MiB.
struct pod_file {
  std::string bytes;
  std::string path;
  int64_t unpacked = 0;
  pod_file() {
    cpod *pod = wexo_create_pod(0);
    cbuffer *out = wexo_create_buffer(1 << 20);
    cconfig.compress_pods = 1;
    for (uint32_t i = 0; out->length < (1 << 20); i++) {
      wexo_clear_buffer(out);
      if (i % 3 == 0) {
        cbitmap *b = wexo_create_bitmap(128, 128, i % 2 ? 8 : 32);
        fill(b->pixels, size_t(128) * 128 * size_t(b->depth / 8), i);
        unpacked += 128 * 128 * (b->depth / 8);
        cpod_add_item(pod, CPOD_BITMAP, b);
      } else {
        cbuffer *f = wexo_create_buffer(0x8000);
        static uint8_t block[0x8000];
        fill(block, sizeof block, i);
        cbuffer_add_data(f, block, sizeof block);
        unpacked += sizeof block;
        std::snprintf(f->name, sizeof f->name, "cart%u.vn", i);
        cpod_add_item(pod, CPOD_FILE, f);
      }
      wexo_save_pod_file(nullptr, pod, out);
    }
    cconfig.compress_pods = 0;
    bytes.assign(reinterpret_cast<char *>(out->data), size_t(out->length));
    wexo_fclose(out);
    wexo_destroy_pod(pod);
    char name[] = "/tmp/vorn5_bench_pod_XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) {
      if (write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) name[0] = 0;
      close(fd);
      path = name;
    }
  }
  ~pod_file() {
    if (!path.empty()) std::remove(path.c_str());
  }
};

const pod_file &sample() {
  static pod_file p;
  return p;
}

void BM_load_packed_pod_1mib_memory(benchmark::State &state) {
  std::string copy = sample().bytes;
  for (auto _ : state) {
    cfile *f = wexo_fopen_memory(&copy[0], int32_t(copy.size()));
    cpod *pod = wexo_load_pod_file(f);
    benchmark::DoNotOptimize(pod);
    wexo_destroy_pod(pod);
    wexo_fclose(f);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(copy.size()));
  state.counters["file_bytes"] = double(copy.size());
  state.counters["unpacked_bytes"] = double(sample().unpacked);
}
BENCHMARK(BM_load_packed_pod_1mib_memory)->Unit(benchmark::kMillisecond);

void BM_load_packed_pod_1mib_disk(benchmark::State &state) {
  for (auto _ : state) {
    cpod *pod = wexo_load_pod(sample().path.c_str());
    benchmark::DoNotOptimize(pod);
    wexo_destroy_pod(pod);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sample().bytes.size()));
}
BENCHMARK(BM_load_packed_pod_1mib_disk)->Unit(benchmark::kMillisecond);

// The 160 x 205 picture of a PNG cart.
void BM_load_png_160x205(benchmark::State &state) {
  cbitmap *b = wexo_create_bitmap(160, 205, 32);
  fill(b->pixels, size_t(160) * 205 * 4, 7);
  char name[] = "/tmp/vorn5_bench_png_XXXXXX";
  const int fd = mkstemp(name);
  close(fd);
  wexo_save_png(name, b);
  wexo_destroy_bitmap(b);
  for (auto _ : state) {
    cbitmap *p = wexo_load_png(name);
    benchmark::DoNotOptimize(p);
    wexo_destroy_bitmap(p);
  }
  std::remove(name);
}
BENCHMARK(BM_load_png_160x205)->Unit(benchmark::kMicrosecond);

}  // namespace
