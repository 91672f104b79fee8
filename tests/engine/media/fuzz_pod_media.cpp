#include "fuzz_pod_media.h"

#include <malloc.h>

#include <cstring>

#include "pod_media_fixture.h"
#include "wexo.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// Bytes the C allocator hands out now (0 where a sanitizer replaces it).
size_t heap_in_use() {
#if defined(__GLIBC__) && !defined(VORN5_SANITIZE) && !defined(VORN5_LIBFUZZER)
  return mallinfo2().uordblks;
#else
  return 0;
#endif
}

// A pod's memory: at most this many bytes per byte of input, and a little
// more for the records every pod has.
constexpr size_t MEMORY_PER_BYTE = 64;
constexpr size_t MEMORY_SLACK = 256 << 10;

}  // namespace

void vorn5_fuzz_pod_media(const uint8_t *data, size_t size) {
  if (size > 1u << 20) return;
  const int before = wexo_items_created;
  // A block of exactly the input's size, so that any read past it is caught.
  uint8_t *copy = new uint8_t[size ? size : 1];
  if (size) std::memcpy(copy, data, size);
  cfile *f = wexo_fopen_memory(copy, int32_t(size));
  for (int n = 0; n < 100 && f->pos < f->length; n++) {
    const int32_t at = f->pos;
    const size_t heap = heap_in_use();
    cpod *pod = wexo_load_pod_file(f);
    if (heap) check(heap_in_use() <= heap + MEMORY_PER_BYTE * size + MEMORY_SLACK);
    if (pod) {
      const std::string first = pod_fixture::pod_bytes(pod, false);
      cpod *back = pod_fixture::load_bytes(first);
      check(back != nullptr);
      check(pod_fixture::pod_bytes(back, false) == first);
      wexo_destroy_pod(back);
    }
    wexo_destroy_pod(pod);
    if (f->pos <= at) break;  // damaged: the rest of the data is not read
  }
  wexo_fclose(f);
  delete[] copy;
  check(wexo_items_created == before);
}

std::vector<std::string> vorn5_pod_media_seeds() {
  cpod *pod = pod_media_fixture::make_media_pod();
  std::vector<std::string> seeds = {pod_fixture::pod_bytes(pod, false)};
  wexo_destroy_pod(pod);
  return seeds;
}

#ifdef VORN5_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vorn5_fuzz_pod_media(data, size);
  return 0;
}
#endif
