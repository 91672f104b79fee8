// Engine generator. The two words live packed in one 64-bit atomic (high in
// the upper half), and a step is a compare-and-swap loop, so a step of the
// audio thread and one of the main thread never mix their halves.
#include "wexo_random.h"

#include <atomic>

namespace {

constexpr uint32_t initial_high = 0xdeadbeefu;
constexpr uint32_t initial_low = 0x01234567u;

constexpr uint64_t pack(uint32_t high, uint32_t low) {
  return (static_cast<uint64_t>(high) << 32) | low;
}
inline uint32_t high_of(uint64_t s) { return static_cast<uint32_t>(s >> 32); }
inline uint32_t low_of(uint64_t s) { return static_cast<uint32_t>(s); }

std::atomic<uint64_t> random_state{pack(initial_high, initial_low)};
std::atomic<uint64_t> random_backup{pack(initial_high, initial_low)};

inline uint32_t rotl32(uint32_t x, unsigned n) { return (x << n) | (x >> (32u - n)); }

inline uint64_t next_state(uint64_t s) {
  uint32_t high = rotl32(high_of(s), 16) + low_of(s);
  uint32_t low = low_of(s) + high;
  return pack(high, low);
}

// One indivisible step; returns the new high word.
uint32_t step() {
  uint64_t s = random_state.load(std::memory_order_relaxed);
  uint64_t n = next_state(s);
  while (!random_state.compare_exchange_weak(s, n, std::memory_order_relaxed)) n = next_state(s);
  return high_of(n);
}

// Arithmetic shift right of a 32-bit pattern, written without signed shifts.
inline uint32_t asr32(uint32_t x, unsigned n) {
  uint32_t r = x >> n;
  if (x & 0x80000000u) r |= ~(0xffffffffu >> n);
  return r;
}

}  // namespace

wexo_random_state wexo_random_seeded(uint32_t seed) {
  if (seed == 0) seed = 0xdeadbeefu;
  return wexo_random_state{seed ^ 0xbead29bau, seed};
}

uint32_t wexo_random_step(wexo_random_state *state) {
  const uint64_t next = next_state(pack(state->high, state->low));
  state->high = high_of(next);
  state->low = low_of(next);
  return state->high;
}

uint32_t wexo_random_from(wexo_random_state *state, uint32_t n) {
  if (n == 0) return 0;
  return wexo_random_step(state) % n;
}

void wexo_srand(uint32_t seed) {
  const wexo_random_state s = wexo_random_seeded(seed);
  random_state.store(pack(s.high, s.low), std::memory_order_relaxed);
}

uint32_t wexo_random(uint32_t n) {
  if (n == 0) return 0;
  return step() % n;
}

uint32_t wexo_rand() { return step(); }

void wexo_random_save() {
  random_backup.store(random_state.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void wexo_random_restore() {
  random_state.store(random_backup.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void wexo_random_get_seeds(uint32_t *high, uint32_t *low) {
  uint64_t s = random_state.load(std::memory_order_relaxed);
  if (high) *high = high_of(s);
  if (low) *low = low_of(s);
}

void wexo_random_set_seeds(uint32_t high, uint32_t low) {
  random_state.store(pack(high, low), std::memory_order_relaxed);
}

int32_t wexo_mangle_int32(int32_t a) {
  uint32_t u = static_cast<uint32_t>(a);
  uint32_t x = (u ^ 0x158u) * (u ^ 0x59cu);
  x += asr32(x, 8);
  uint32_t y = (x ^ 0x52du) * (x ^ 0x59cu);
  y += asr32(y, 8);
  return static_cast<int32_t>(y + asr32(y, 8));
}
