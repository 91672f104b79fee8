// Helpers shared by the media modules: the log line of a failed allocation
// and array growth through the engine allocator.
#pragma once
#include <cstddef>
#include <cstdint>

#include "wexo_core.h"
#include "wexo_mem.h"

inline void wexo_media_alloc_failed(const char *what) { wexo_debugf("\nAssertion failed: %s\n", what); }

// Reallocates *array to n records (n > 0), leaving it as it was and returning
// false when the block cannot be had. New records are not initialised.
template <class T> bool wexo_media_resize(T *&array, int64_t n) {
  if (n <= 0 || static_cast<uint64_t>(n) > SIZE_MAX / sizeof(T)) return false;
  void *p = wexo_realloc(array, static_cast<size_t>(n) * sizeof(T));
  if (!p) return false;
  array = static_cast<T *>(p);
  return true;
}

// Frees *array and nulls it.
template <class T> void wexo_media_free(T *&array) {
  wexo_free(array);
  array = nullptr;
}
