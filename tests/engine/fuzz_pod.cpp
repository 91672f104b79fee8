#include "fuzz_pod.h"

#include <cstring>

#include "pod_fixture.h"
#include "wexo.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// Written out and read again, a pod gives the same items, plain or packed.
void check_round_trip(cpod *pod) {
  const std::string expected = pod_fixture::describe(pod);
  for (bool packed : {false, true}) {
    cpod *back = pod_fixture::load_bytes(pod_fixture::pod_bytes(pod, packed));
    check(pod_fixture::describe(back) == expected);
    wexo_destroy_pod(back);
  }
}

}  // namespace

void vorn5_fuzz_pod(const uint8_t *data, size_t size) {
  if (size > 1u << 20) return;
  const int before = wexo_items_created;
  // A block of exactly the input's size, so that any read past it is caught.
  uint8_t *copy = new uint8_t[size ? size : 1];
  if (size) std::memcpy(copy, data, size);

  cfile *f = wexo_fopen_memory(copy, int32_t(size));
  for (int n = 0; n < 300 && f->pos < f->length; n++) {
    const int32_t at = f->pos;
    cpod *pod = wexo_load_pod_file(f);
    if (pod) check_round_trip(pod);
    wexo_destroy_pod(pod);
    if (f->pos <= at) break;  // damaged: the rest of the data is not read
  }
  wexo_fclose(f);

  cpod_set set;
  cpod_set_init(set);
  wexo_load_pod_set_from_memory(copy, int32_t(size), set);
  cpod_set_clear(set);

  f = wexo_fopen_memory(copy, int32_t(size));
  uint8_t out[4096];
  const int32_t want = size >= 2 ? int32_t(copy[0] | (copy[1] & 0x0f) << 8) : 0;
  wexo_fread_lz4(out, want, f);
  wexo_fclose(f);

  delete[] copy;
  check(wexo_items_created == before);
}

#ifdef VORN5_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vorn5_fuzz_pod(data, size);
  return 0;
}
#endif
