// Private to the engine's file writers: little-endian values written to a
// stream, remembering whether any write fell short, so that a writer can
// report a failed save instead of success.
#pragma once
#include <cstddef>
#include <cstdint>

#include "wexo_stream.h"

struct wexo_writer {
  cfile *f;
  bool failed;
};

inline void wexo_put(wexo_writer &w, const void *data, size_t n) {
  if (n && wexo_fwrite(data, 1, n, w.f) != n) w.failed = true;
}
inline void wexo_put8(wexo_writer &w, uint32_t v) {
  const uint8_t b = uint8_t(v);
  wexo_put(w, &b, 1);
}
inline void wexo_put16(wexo_writer &w, uint32_t v) {
  const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  wexo_put(w, b, 2);
}
inline void wexo_put32(wexo_writer &w, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  wexo_put(w, b, 4);
}
