// Stand-ins for the console's peek operators over a flat test memory, for the
// script core's tests (the console machine has the real ones).
#include "console_stubs.h"

#include "vorn5_fixmath.h"
#include "vs_console.h"

uint8_t stub_memory[0x10000];

namespace {
uint32_t byte_at(int32_t a, int k) { return stub_memory[(uint32_t(a >> 16) + uint32_t(k)) & 0xffff]; }
}  // namespace

int32_t vorn5_peek_1(int32_t a) { return fx_wrap(byte_at(a, 0) << 16); }
int32_t vorn5_peek_2(int32_t a) { return fx_wrap((byte_at(a, 0) << 16) + (byte_at(a, 1) << 24)); }
int32_t vorn5_peek_4(int32_t a) {
  return fx_wrap(byte_at(a, 0) | (byte_at(a, 1) << 8) | (byte_at(a, 2) << 16) | (byte_at(a, 3) << 24));
}
