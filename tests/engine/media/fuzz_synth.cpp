/*
 * Decodes a byte string into the settings of a synth, then checks that generating it in one call
 * and in repeated slices gives identical samples. The cursor supplies each field in turn and
 * yields 0 once the bytes run out, so short inputs still describe a graph. The count of live
 * engine items is taken before the synth is made and must be the same after everything is
 * destroyed.
 */
#include "fuzz_synth.h"

#include <cstring>

#include "wexo_csound.h"
#include "wexo_mem.h"
#include "wexo_synth.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// Reads the bytes in order; past their end every value is 0.
struct cursor {
  const uint8_t *data;
  size_t size, at;
  uint8_t u8() { return at < size ? data[at++] : 0; }
  // Mostly small values near the ones that matter, sometimes any 32 bits.
  int32_t value() {
    // The low two bits pick the form; for the constants, 0x07 has bit 2 set and gives 65536, while
    // 0x03 gives 32768.
    const uint8_t how = u8();
    switch (how & 3) {
      case 0: return int8_t(u8());
      case 1: return int32_t(uint32_t(u8()) << 8 | u8());
      case 2: return int32_t(uint32_t(u8()) << 24 | uint32_t(u8()) << 16 | uint32_t(u8()) << 8 | u8());
      default: return (how & 4) ? 65536 : 32768;
    }
  }
};

}  // namespace

void vorn5_fuzz_synth(const uint8_t *data, size_t size) {
  if (size > 1u << 16) return;
  const int before = wexo_items_created;
  cursor c{data, size, 0};
  const int32_t n = (int32_t(c.u8()) << 8 | c.u8()) % 2001;
  csynth *s = wexo_create_synth(n);
  s->seed = c.value();
  const int32_t nodes = 1 + c.u8() % CSYNTH_NODES;
  for (int32_t k = 0; k < nodes && c.at < c.size; k++) {
    // The index comes from the bytes, so a later round may land on a node already filled and
    // overwrite it.
    csynth_node &node = s->nodes[c.u8() % CSYNTH_NODES];
    node.kind = c.u8() % 4;
    node.type = c.u8() % 9;
    node.repeat = c.u8() % 3;
    node.table_length = c.value();
    for (int8_t &t : node.table) t = int8_t(c.u8());
    const int32_t slots = c.u8() % (CSYNTH_SLOTS + 1);
    for (int32_t j = 0; j < slots; j++) {
      csynth_slot &slot = node.slots[c.u8() % CSYNTH_SLOTS];
      slot.base = c.value();
      slot.source = int8_t(c.u8());  // -128..127: outside 0..31 too
      slot.mode = c.u8() % 4;
    }
  }

  wexo_synth_generate(s, nullptr, 0);
  check(s->sound != nullptr && s->sound->samples == n);
  csound *whole = wexo_create_sound(n, 16);
  std::memcpy(whole->data, s->sound->data, size_t(n) * 2);
  csound *sliced = wexo_create_sound(n, 16);
  std::memcpy(sliced->data, whole->data, size_t(n) * 2);
  // Rewinds to the first node by hand. The bound of 64 calls makes a run that never clears
  // generating fail the check below instead of hanging.
  s->generating = 1;
  s->next_node = 0;
  for (int guard = 0; s->generating && guard < 64; guard++) wexo_synth_generate_slice(s, sliced, CSYNTH_KEEP_BUFFERS);
  check(s->generating == 0);
  check(std::memcmp(whole->data, sliced->data, size_t(n) * 2) == 0);
  wexo_destroy_sound(sliced);
  wexo_destroy_sound(whole);
  wexo_destroy_synth(s);
  check(wexo_items_created == before);
}

#ifdef VORN5_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vorn5_fuzz_synth(data, size);
  return 0;
}
#endif
