// The node synthesizer's fuzz target: the body of the libFuzzer entry, also
// driven by a bounded deterministic loop in the ordinary test suite.
#pragma once
#include <cstddef>
#include <cstdint>

// Fills a synth's nodes from the bytes (n at most 2,000) and generates it,
// all at once and slice by slice, which must give the same sound; nothing
// may be left alive afterwards. Traps on a broken invariant.
void vorn5_fuzz_synth(const uint8_t *data, size_t size);
