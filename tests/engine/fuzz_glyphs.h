// The glyph conversion's fuzz target: the body of the libFuzzer entry, also
// driven by a bounded deterministic loop in the ordinary test suite.
#pragma once
#include <cstddef>
#include <cstdint>

// Traps unless, for the bytes taken as console text without its zero bytes,
// UTF-8 and back gives the text without carriage returns (letters kept and
// not); the bytes as they are also go through the UTF-8 direction, in a block
// of exactly their size, for the sanitizers to watch.
void vorn5_fuzz_glyphs(const uint8_t *data, size_t size);
