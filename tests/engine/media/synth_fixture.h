// Synth graphs for the tests: slot setters, a generation into a fresh sound
// returned as its s16le bytes.
#pragma once
#include <string>

#include "wexo_csound.h"
#include "wexo_synth.h"

namespace synth_fixture {

inline void slot(csynth *s, int node, int k, int32_t base, int32_t source = 0, int32_t mode = CSYNTH_BASE) {
  s->nodes[node].slots[k].base = base;
  s->nodes[node].slots[k].source = source;
  s->nodes[node].slots[k].mode = mode;
}

inline void node(csynth *s, int n, int32_t kind, int32_t type, int32_t repeat = 1) {
  s->nodes[n].kind = kind;
  s->nodes[n].type = type;
  s->nodes[n].repeat = repeat;
}

inline std::string bytes_of(const csound *sound) {
  return std::string(static_cast<const char *>(sound->data), size_t(sound->samples) * 2);
}

// Generates into a new sound of n samples and returns its bytes.
inline std::string generate(csynth *s, int32_t flags = 0) {
  csound *sound = wexo_create_sound(s->sample_count / 4, 16);
  wexo_synth_generate(s, sound, flags);
  std::string out = bytes_of(sound);
  wexo_destroy_sound(sound);
  return out;
}

inline int16_t sample(const std::string &bytes, size_t i) {
  return int16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
}

// The example of one pulse generator: slot 1 base 8192, slot 2 base 32768,
// auto-tuned (slot 0 base and mode 0).
inline csynth *square(int32_t n) {
  csynth *s = wexo_create_synth(n);
  node(s, 0, CSYNTH_GENERATOR, CSYNTH_PULSE);
  slot(s, 0, 1, 8192);
  slot(s, 0, 2, 32768);
  return s;
}

}  // namespace synth_fixture
