// The XM reader's fuzz target: the body of the libFuzzer entry, also driven
// by a bounded deterministic loop in the ordinary test suite.
#pragma once
#include <cstddef>
#include <cstdint>

// Reads the bytes as a module; what loads must write and read back to the
// same file, and plays for 2 s at 22050 Hz (looping). Nothing may be left
// alive afterwards. Traps on a broken invariant (sanitizers catch the rest).
void vorn5_fuzz_xm(const uint8_t *data, size_t size);
