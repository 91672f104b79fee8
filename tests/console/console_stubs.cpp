/*
 * Adds up CPU charges, finds the code tab of a source line and keeps the last assertion text, all
 * in globals a test can set and read.
 */
#include "console_stubs.h"

#include "vs_console.h"

#include <cstring>

int64_t stub_spent_units = 0;
int64_t stub_spent_cycles = 0;
int stub_spend_calls = 0;
void (*stub_spend_charges_slice)(int cycles) = nullptr;

void spend_cpu(int n) {
  stub_spent_units += n;
  stub_spend_calls++;
  // A negative n lowers the units but adds no cycles.
  if (n < 0) return;
  stub_spent_cycles += n == 0 ? 2 : 2 * int64_t(n);
  if (stub_spend_charges_slice != nullptr) stub_spend_charges_slice(spend_cpu_cycles(n));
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
