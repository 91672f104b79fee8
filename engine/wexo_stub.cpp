/*
 * Writes printf-style trace lines to standard error while a global switch is set.
 */
#include "wexo_stub.h"

#include <cstdarg>
#include <cstdio>

int wexo_stub_trace = 0;

void wexo_stub_line(const char *format, ...) {
  if (!wexo_stub_trace) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}
