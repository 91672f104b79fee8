/*
 * Loads the bytes as a module, saves it, reloads that and requires the second save to equal the
 * first, then mixes two seconds through a looping player. Bytes that the loader refuses skip all
 * of this and only have to leave the count of live items unchanged.
 */
#include "fuzz_xm.h"

#include <cstring>
#include <string>

#include "wexo_mem.h"
#include "wexo_stream.h"
#include "wexo_xm.h"
#include "wexo_xm_player.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

cxm *load_from(const uint8_t *data, size_t size) {
  // A block of exactly the input's size, so that any read past it is caught.
  uint8_t *copy = new uint8_t[size ? size : 1];
  if (size) std::memcpy(copy, data, size);
  cfile *f = wexo_fopen_memory(copy, int32_t(size));
  cxm *m = wexo_load_xm_from_file(f);
  wexo_fclose(f);
  delete[] copy;
  return m;
}

std::string save(const cxm *m) {
  cbuffer *b = wexo_create_buffer(4096);
  check(wexo_save_xm_to_file(m, b) == 0);
  std::string out(reinterpret_cast<const char *>(b->data), size_t(b->length));
  wexo_destroy_buffer(b);
  return out;
}

}  // namespace

void vorn5_fuzz_xm(const uint8_t *data, size_t size) {
  if (size > 1u << 20) return;
  const int before = wexo_items_created;
  cxm *m = load_from(data, size);
  if (m) {
    const std::string once = save(m);
    cxm *back = load_from(reinterpret_cast<const uint8_t *>(once.data()), once.size());
    check(back != nullptr);
    check(save(back) == once);
    wexo_destroy_xm(back);

    // Static storage persists between calls, so each run relies on wexo_mix_xm_init to set the
    // player up for its own module.
    static cxm_player player;
    wexo_mix_xm_init(m, &player, 22050);
    player.loop = 1;
    player.active = 1;
    int16_t out[1024];
    // This makes 44 rounds, as 43 give 44032 samples and fall short of 44100.
    for (int done = 0; done < 2 * 22050; done += 1024) wexo_mix_xm_chunk(&player, out, 1024);
  }
  wexo_destroy_xm(m);
  check(wexo_items_created == before);
}

#ifdef VORN5_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vorn5_fuzz_xm(data, size);
  return 0;
}
#endif
