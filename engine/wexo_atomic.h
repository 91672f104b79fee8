// A 32-bit field that the audio thread reads or writes without a lock.
//
// It behaves as a plain int32_t in the records that hold it (assignment,
// reading, copying the whole record), but every access is an atomic relaxed
// load or store, so the main and audio threads never race on it. Each such
// field is an independent word: nothing orders two of them against each other.
#pragma once
#include <atomic>
#include <cstdint>

struct wexo_shared_i32 {
  std::atomic<int32_t> v{0};

  wexo_shared_i32() = default;
  wexo_shared_i32(int32_t x) : v(x) {}
  wexo_shared_i32(const wexo_shared_i32 &o) : v(o.load()) {}
  wexo_shared_i32 &operator=(const wexo_shared_i32 &o) {
    store(o.load());
    return *this;
  }
  wexo_shared_i32 &operator=(int32_t x) {
    store(x);
    return *this;
  }
  operator int32_t() const { return load(); }

  int32_t load() const { return v.load(std::memory_order_relaxed); }
  void store(int32_t x) { v.store(x, std::memory_order_relaxed); }
  // Adds d and returns the new value.
  int32_t add(int32_t d) {
    uint32_t old = static_cast<uint32_t>(v.fetch_add(d, std::memory_order_relaxed));
    return static_cast<int32_t>(old + static_cast<uint32_t>(d));
  }
};
static_assert(sizeof(wexo_shared_i32) == 4, "a shared field is one 32-bit word");
