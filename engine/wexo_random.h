// The engine's pseudo-random generator (front-end effects, button noise, the
// synthesizer's noise) and a small integer hash.
//
// The state is two 32-bit words, high and low. Both the main thread and the
// audio thread step it; every step, save, restore and seeding reads and writes
// the two words as one indivisible unit, so the threads share one sequence
// without a data race (how their steps interleave is not defined).
#pragma once
#include <cstdint>

// Seed 0 becomes 0xdeadbeef; low = seed, high = seed ^ 0xbead29ba; no warm-up.
void wexo_srand(uint32_t seed);
// A value in [0, n) from one step; n = 0 gives 0 and does not step.
uint32_t wexo_random(uint32_t n);
// One step; returns the new high word.
uint32_t wexo_rand();
// Copy the state to the backup words and back again.
void wexo_random_save();
void wexo_random_restore();
// Read or write the two state words directly.
void wexo_random_get_seeds(uint32_t *high, uint32_t *low);
void wexo_random_set_seeds(uint32_t high, uint32_t low);

// A generator of the same algorithm with its own two words, for work that
// must draw a fixed sequence whatever other threads draw meanwhile.
struct wexo_random_state {
  uint32_t high, low;
};
// Seeded as wexo_srand seeds the engine's generator.
wexo_random_state wexo_random_seeded(uint32_t seed);
// A value in [0, n) from one step of that generator; n = 0 gives 0 and does
// not step.
uint32_t wexo_random_from(wexo_random_state *state, uint32_t n);
// One step of that generator; the new high word (what wexo_random_from
// takes modulo n).
uint32_t wexo_random_step(wexo_random_state *state);

// Integer hash (wrapping multiplications, arithmetic shifts).
int32_t wexo_mangle_int32(int32_t a);
