// Shared pieces of the XM tests: the fixtures of make_xm.py, modules read
// from and written to byte strings, and a module built in code.
#pragma once
#include <cstring>
#include <string>

#include "test_util.h"
#include "wexo_mem.h"
#include "wexo_stream.h"
#include "wexo_xm.h"

namespace xm_fixture {

inline std::string bytes_of(const std::string &name) {
  return test_util::read_file(std::string(VORN5_XM_FIXTURES) + "/" + name);
}

// The module read from exactly these bytes (a block of their size, so that
// a read past the end is seen by the sanitizers).
inline cxm *load(const std::string &bytes) {
  char *copy = new char[bytes.size() + 1];
  std::memcpy(copy, bytes.data(), bytes.size());
  cfile *f = wexo_fopen_memory(copy, int32_t(bytes.size()));
  cxm *m = wexo_load_xm_from_file(f);
  wexo_fclose(f);
  delete[] copy;
  return m;
}

inline std::string save(const cxm *m) {
  cbuffer *b = wexo_create_buffer(1024);
  wexo_save_xm_to_file(m, b);
  std::string out(reinterpret_cast<const char *>(b->data), size_t(b->length));
  wexo_destroy_buffer(b);
  return out;
}

// A module of the given channels and one 64-row pattern (order 0, song
// length 1), speed 6, BPM 125, and instrument 1: a looped 32-sample square
// of +-16000 at volume 64.
inline cxm *square_module(int32_t channels, int32_t patterns = 1) {
  cxm *m = wexo_create_xm();
  cxm_allocate(m, patterns, 1);
  m->channels = channels;
  m->song_length = 1;
  m->speed = 6;
  m->bpm = 125;
  for (int32_t p = 0; p < patterns; p++) m->patterns[p].rows = 64;
  cxm_instrument &ins = m->instruments[1];
  wexo_free(ins.data);
  ins.data = static_cast<int16_t *>(wexo_malloc(33 * sizeof(int16_t)));
  for (int i = 0; i < 32; i++) ins.data[i] = i < 16 ? 16000 : -16000;
  ins.data[32] = ins.data[0];
  ins.length = 32;
  ins.loop_length = 32;
  ins.type = CXM_TYPE_16BIT | 1;
  ins.bits = 16;
  ins.volume = 64;
  ins.sample_count = 1;
  return m;
}

inline void set_cell(cxm *m, int32_t pattern, int32_t row, int32_t channel, int note, int instrument, int volume,
                     int effect, int parameter) {
  uint8_t *c = m->patterns[pattern].cells[channel][row];
  c[0] = uint8_t(note);
  c[1] = uint8_t(instrument);
  c[2] = uint8_t(volume);
  c[3] = uint8_t(effect);
  c[4] = uint8_t(parameter);
}

}  // namespace xm_fixture
