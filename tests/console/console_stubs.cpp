#include "console_stubs.h"

#include "vorn5_fixmath.h"
#include "vs_console.h"

#include <cstring>

int64_t stub_spent_units = 0;
int64_t stub_spent_cycles = 0;
int stub_spend_calls = 0;
uint8_t stub_memory[0x10000];

void spend_cpu(int n) {
  stub_spent_units += n;
  stub_spend_calls++;
  if (n >= 0) stub_spent_cycles += n == 0 ? 2 : 2 * int64_t(n);
}

namespace {
uint32_t byte_at(int32_t a, int k) { return stub_memory[(uint32_t(a >> 16) + uint32_t(k)) & 0xffff]; }
}  // namespace

int32_t vorn5_peek_1(int32_t a) { return fx_wrap(byte_at(a, 0) << 16); }
int32_t vorn5_peek_2(int32_t a) { return fx_wrap((byte_at(a, 0) << 16) + (byte_at(a, 1) << 24)); }
int32_t vorn5_peek_4(int32_t a) {
  return fx_wrap(byte_at(a, 0) | (byte_at(a, 1) << 8) | (byte_at(a, 2) << 16) | (byte_at(a, 3) << 24));
}

int stub_tab_header_lines = 0;
int stub_tab_count = 0;
int stub_tab_newlines[16];

int find_tab_line(int line, int *tab_out) {
  *tab_out = 0;
  if (stub_tab_count == 0) return line;
  int r = line - stub_tab_header_lines;
  for (int i = 0; i < stub_tab_count && i < 16; i++) {
    int n = stub_tab_newlines[i];
    if (r - (n + 2) <= 0) {
      *tab_out = i;
      return r;
    }
    r -= n + 2;
  }
  return 0;
}

char stub_assert_message[256];

void vorn5_assert_message(const char *text) {
  stub_assert_message[0] = '\0';
  if (text != nullptr) {
    std::strncpy(stub_assert_message, text, 254);
    stub_assert_message[254] = '\0';
  }
}
