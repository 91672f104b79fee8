// The pod reader's fuzz target: the body of the libFuzzer entry, also driven
// by a bounded deterministic loop in the ordinary test suite.
#pragma once
#include <cstddef>
#include <cstdint>

// Reads the bytes as a stream of pods and as a pod set; every pod read must
// write and read back to the same items, and nothing may be left alive
// afterwards. Traps on a broken invariant (sanitizers catch the rest).
void vorn5_fuzz_pod(const uint8_t *data, size_t size);
