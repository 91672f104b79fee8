// The XM reader and writer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "wexo_mem.h"
#include "wexo_xm.h"
#include "xm_fixture.h"

using xm_fixture::bytes_of;
using xm_fixture::load;
using xm_fixture::save;

namespace {

// Feeds XM modules to the reader as byte strings, whole, patched or cut short, and checks the
// fields that come out; the writer is checked on the bytes it saves and by loading them again.
// module_ptr destroys its module at the end of a scope, so tests that compare wexo_items_created
// close that scope before the final count. Loads that must fail are compared with null directly.
// The last part sends fixtures and random edits of them through the fuzz entry point, with put16
// shared between the limit test and the mutator.
struct module_ptr {
  cxm *m;
  explicit module_ptr(cxm *p) : m(p) {}
  ~module_ptr() { wexo_destroy_xm(m); }
  cxm *operator->() const { return m; }
};

// Stores v low byte first, the order of the format's 16-bit fields: 257 becomes 01 01 and 129
// becomes 81 00. The string must already reach at + 1, as nothing here grows it or checks its
// size.
void put16(std::string &b, size_t at, uint16_t v) {
  b[at] = char(v & 0xff);
  b[at + 1] = char(v >> 8);
}

TEST(XmReader, ChannelPatternAndInstrumentLimits) {
  const int before = wexo_items_created;
  EXPECT_EQ(load(bytes_of("ch9.xm")), nullptr);
  {
    module_ptr m(load(bytes_of("ch8.xm")));
    ASSERT_NE(m.m, nullptr);
    EXPECT_EQ(m->channels, 8);
  }
  // One past each of the format's limits in the header of a module that
  // would otherwise load: refused before the arrays are made.
  struct limit {
    size_t offset;
    uint16_t value;
  };
  // 257 patterns, 129 instruments and 9 channels are each one too many. 0xffff is -1 when taken as
  // a signed 16-bit number, so it catches a limit test that compares only upwards after a signed
  // read.
  for (limit l : {limit{70, 257}, limit{72, 129}, limit{68, 9}, limit{68, 0xffff}}) {
    std::string b = bytes_of("one.xm");
    put16(b, l.offset, l.value);
    EXPECT_EQ(load(b), nullptr) << l.offset << " " << l.value;
  }
  EXPECT_EQ(wexo_items_created, before);
}

// The file holds differences between 8-bit samples, which the reader sums and then scales by 256:
// running values 16, 32, 16 give 4096, 8192, 4096. The type flag and bit count must change too,
// since later code sees only 16-bit data.
TEST(XmReader, EightBitDeltasBecomeSixteenBitSamples) {
  module_ptr m(load(bytes_of("delta8.xm")));
  ASSERT_NE(m.m, nullptr);
  const cxm_instrument &ins = m->instruments[1];
  ASSERT_EQ(ins.length, 3);
  EXPECT_EQ(ins.data[0], 4096);
  EXPECT_EQ(ins.data[1], 8192);
  EXPECT_EQ(ins.data[2], 4096);
  EXPECT_EQ(ins.data[3], 4096);  // the extra sample
  EXPECT_TRUE(ins.type & CXM_TYPE_16BIT);
  EXPECT_EQ(ins.bits, 16);
}

// XM files give sample lengths and loop positions in bytes, while the module counts 16-bit
// samples, so both are halved. The slot at index length is real memory and here repeats the first
// sample, 100, not the last, 105.
TEST(XmReader, SixteenBitLengthsAreHalved) {
  module_ptr m(load(bytes_of("odd16.xm")));
  ASSERT_NE(m.m, nullptr);
  const cxm_instrument &ins = m->instruments[1];
  EXPECT_EQ(ins.length, 2);
  EXPECT_EQ(ins.loop_start, 2);
  EXPECT_EQ(ins.data[0], 100);
  EXPECT_EQ(ins.data[1], 105);
  EXPECT_EQ(ins.data[2], 100);
}

TEST(XmReader, PackedAndPlainCells) {
  module_ptr m(load(bytes_of("cells.xm")));
  ASSERT_NE(m.m, nullptr);
  const uint8_t packed[5] = {0x31, 2, 0, 0, 0};
  const uint8_t full[5] = {0x31, 1, 0x40, 0x0c, 0x20};
  // Cells are indexed by channel, then row, and their five bytes are note, instrument, volume,
  // effect and parameter. Bytes that a packed cell leaves out must read as zero, which is why
  // whole cells are compared.
  EXPECT_EQ(std::memcmp(m->patterns[0].cells[0][0], packed, 5), 0);
  EXPECT_EQ(std::memcmp(m->patterns[0].cells[1][0], full, 5), 0);
  const uint8_t empty[5] = {};
  EXPECT_EQ(std::memcmp(m->patterns[0].cells[1][1], empty, 5), 0);
}

TEST(XmReader, OnlyAnInstrumentsFirstSampleIsKept) {
  module_ptr m(load(bytes_of("two_samples.xm")));
  ASSERT_NE(m.m, nullptr);
  ASSERT_EQ(m->instrument_count, 2);
  const cxm_instrument &a = m->instruments[1];
  EXPECT_EQ(a.sample_count, 1);
  ASSERT_EQ(a.length, 4);
  EXPECT_EQ(a.data[3], 4);
  EXPECT_EQ(a.volume, 40);
  EXPECT_EQ(a.finetune, -16);
  EXPECT_EQ(a.relative_note, 2);
  EXPECT_EQ(std::string(a.sample_name, 5), "first");
  // Instrument 2 can only come out right if the reader stepped over the dropped sample of
  // instrument 1 by its exact size; an error there would shift the name and all values checked
  // below.
  const cxm_instrument &b = m->instruments[2];
  EXPECT_EQ(std::string(b.name, 5), "after");
  ASSERT_EQ(b.length, 3);
  EXPECT_EQ(b.data[0], 7);
  EXPECT_EQ(b.data[1], -7);
  EXPECT_EQ(b.data[2], 7);
  EXPECT_EQ(b.loop_start, 1);
  EXPECT_EQ(b.loop_length, 2);
  EXPECT_EQ(b.volume, 30);
  EXPECT_EQ(b.finetune, 8);
  EXPECT_EQ(b.relative_note, -3);
}

TEST(XmReader, SilentInstrumentZero) {
  module_ptr m(load(bytes_of("one.xm")));
  ASSERT_NE(m.m, nullptr);
  const cxm_instrument &z = m->instruments[0];
  EXPECT_EQ(z.length, 1024);
  EXPECT_EQ(z.bits, 16);
  // The bound is inclusive because data has length + 1 samples, so index 1024 is the extra one and
  // must be silent as well.
  for (int i = 0; i <= 1024; i++) ASSERT_EQ(z.data[i], 0);
  EXPECT_EQ(z.volume, 0);
  EXPECT_EQ(m->song_length, 2);
  EXPECT_EQ(m->speed, 6);
  EXPECT_EQ(m->bpm, 125);
}

TEST(XmReader, OddValuesAreClampedOrDropped) {
  module_ptr m(load(bytes_of("odd_values.xm")));
  ASSERT_NE(m.m, nullptr);
  EXPECT_EQ(m->song_length, 256);
  EXPECT_EQ(m->bpm, 32);
  EXPECT_EQ(m->speed, 1);
  EXPECT_EQ(m->patterns[0].rows, 64);  // rows 64-99 read and dropped
  EXPECT_EQ(m->patterns[0].cells[0][10][0], 50);
  const cxm_instrument &ins = m->instruments[1];
  EXPECT_EQ(ins.length, 32);
  // A loop that does not fit is dropped by moving its start to the sample's end, 32, with length
  // 0, so start plus length never passes the data.
  EXPECT_EQ(ins.loop_start, 32);
  EXPECT_EQ(ins.loop_length, 0);
}

TEST(XmReader, EnvelopeAndPointCounts) {
  std::string b = bytes_of("envelope.xm");
  {
    module_ptr m(load(b));
    ASSERT_NE(m.m, nullptr);
    const cxm_instrument &ins = m->instruments[1];
    EXPECT_EQ(ins.volume_points, 3);
    EXPECT_EQ(ins.volume_x[1], 10);
    EXPECT_EQ(ins.volume_y[0], 64);
    EXPECT_EQ(ins.envelope_settings[CXM_ENV_VOLUME_TYPE], 1);
  }
  // The settings bytes sit after the two envelopes: 336 + pattern + 4 + 22 +
  // 1 + 2 + 4 + 96 + 96.
  const size_t pattern_bytes = 9 + 3 + 63;
  // The pattern takes 75 bytes: a 9-byte header, one 3-byte cell and 63 one-byte empty rows. That
  // puts the settings at 336 + 75 + 29 + 4 + 96 + 96 = 636.
  const size_t settings = 336 + pattern_bytes + 29 + 4 + 96 + 96;
  // Guards the offset sum: if the fixture's layout changes, the test stops here instead of
  // patching some unrelated byte.
  ASSERT_EQ(uint8_t(b[settings]), 3);
  b[settings] = char(200);
  module_ptr m(load(b));
  ASSERT_NE(m.m, nullptr);
  // The usable count is limited to 12, the number of points the format has room for, while the raw
  // settings byte stays 200 as read. A walk over the points therefore has to be bounded by
  // volume_points.
  EXPECT_EQ(m->instruments[1].volume_points, 12);
  EXPECT_EQ(m->instruments[1].envelope_settings[0], 200);
}

TEST(XmReader, EveryCutOfAModuleIsRefused) {
  const int before = wexo_items_created;
  for (const char *name : {"one.xm", "two_samples.xm", "no_sample_first.xm", "delta8.xm", "cells.xm"}) {
    const std::string b = bytes_of(name);
    ASSERT_GT(b.size(), 336u);
    // Tries each proper prefix, from the empty string to one byte short. This works only with
    // fixtures that have no unread bytes at the end, since a cut inside such a tail would still
    // load.
    for (size_t n = 0; n < b.size(); n++) {
      cxm *m = load(b.substr(0, n));
      EXPECT_EQ(m, nullptr) << name << " cut at " << n;
      // Frees a module that was wrongly accepted, so that one failed cut does not also upset the
      // item count at the end.
      wexo_destroy_xm(m);
    }
    // The control case: the uncut bytes load, so the refusals above come from the cuts and not
    // from a bad fixture.
    module_ptr whole(load(b));
    EXPECT_NE(whole.m, nullptr) << name;
  }
  EXPECT_EQ(wexo_items_created, before);
}

TEST(XmReader, PathThatDoesNotOpen) {
  EXPECT_EQ(wexo_load_xm("/nonexistent/folder/x.xm"), nullptr);
  EXPECT_EQ(wexo_load_xm_from_file(nullptr), nullptr);
}

// --- writer ------------------------------------------------------------------

// The bytes of pattern 0 of a written module (after the 336-byte header).
std::string first_pattern(const std::string &file) {
  // The casts matter where char is signed: a size byte of 0xc8 would otherwise widen to a negative
  // number and spoil the sum. The size excludes the 9-byte pattern header, which is added back
  // below.
  const size_t size = uint8_t(file[336 + 7]) | uint8_t(file[336 + 8]) << 8;
  return file.substr(336, 9 + size);
}

TEST(XmWriter, FullCellsEmptyCellsAndPackedSize) {
  cxm *m = xm_fixture::square_module(2);
  m->patterns[0].rows = 2;
  xm_fixture::set_cell(m, 0, 0, 0, 0x31, 1, 0x40, 0x0c, 0x20);  // full: five bytes
  xm_fixture::set_cell(m, 0, 0, 1, 0x31, 2, 0, 0, 0);           // packed: 83 31 02
  xm_fixture::set_cell(m, 0, 1, 1, 0, 0, 0, 0x0b, 0);           // packed: 88 0b
  // A byte with bit 7 set is a packing mask to the reader, so this cell cannot be stored as five
  // plain bytes. It is written as 9f, the mask with all five field bits, followed by the five
  // values.
  xm_fixture::set_cell(m, 0, 1, 0, 0x85, 1, 2, 3, 4);           // a note with bit 7: packed, kept
  const std::string p = first_pattern(save(m));
  // The file goes row by row and, within a row, channel by channel, so the 85 cell of channel 0
  // comes before the 0b cell set earlier. The sizes are 5 + 3 + 6 + 2 = 16 bytes.
  const std::string cells = std::string("\x31\x01\x40\x0c\x20", 5) + "\x83\x31\x02" + "\x9f\x85\x01\x02\x03\x04" +
                            "\x88\x0b";
  EXPECT_EQ(p.substr(9), cells);
  EXPECT_EQ(p.substr(0, 9), std::string("\x09\0\0\0\0\x02\0", 7) + char(cells.size()) + '\0');
  cxm *back = load(save(m));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::memcmp(back->patterns[0].cells, m->patterns[0].cells, sizeof m->patterns[0].cells), 0);
  wexo_destroy_xm(back);
  wexo_destroy_xm(m);
}

TEST(XmWriter, HeaderAndInstrumentSizes) {
  module_ptr m(load(bytes_of("no_sample_first.xm")));
  ASSERT_NE(m.m, nullptr);
  const std::string out = save(m.m);
  EXPECT_EQ(out.substr(0, 17), "Extended Module: ");
  EXPECT_EQ(out[37], '\x1a');
  // The header size counts from its own offset, 60, so 60 + 276 = 336 is where the first pattern
  // starts.
  EXPECT_EQ(out.substr(58, 6), std::string("\x04\x01\x14\x01\0\0", 6));  // 0x0104, 276
  const size_t ins = 336 + first_pattern(out).size();
  EXPECT_EQ(out.substr(ins, 4), std::string("\x1d\0\0\0", 4));  // 29: no samples
  EXPECT_EQ(out.substr(ins + 29, 4), std::string("\x07\x01\0\0", 4));  // 263
}

// The output is not compared with the fixture, because the reader drops and converts data. Instead
// a second save must equal the first, and the two loaded modules are compared field by field,
// starting at instrument 1.
TEST(XmWriter, RoundTripKeepsWhatTheReaderKeeps) {
  for (const char *name : {"one.xm", "two_samples.xm", "no_sample_first.xm", "delta8.xm", "cells.xm", "envelope.xm",
                           "odd_values.xm"}) {
    module_ptr a(load(bytes_of(name)));
    ASSERT_NE(a.m, nullptr) << name;
    const std::string once = save(a.m);
    module_ptr b(load(once));
    ASSERT_NE(b.m, nullptr) << name;
    EXPECT_EQ(save(b.m), once) << name;
    EXPECT_EQ(std::memcmp(a->order, b->order, sizeof a->order), 0);
    ASSERT_EQ(a->pattern_count, b->pattern_count);
    for (int32_t p = 0; p < a->pattern_count; p++) {
      EXPECT_EQ(a->patterns[p].rows, b->patterns[p].rows);
      EXPECT_EQ(std::memcmp(a->patterns[p].cells, b->patterns[p].cells, sizeof a->patterns[p].cells), 0) << name;
    }
    ASSERT_EQ(a->instrument_count, b->instrument_count);
    for (int32_t n = 1; n <= a->instrument_count; n++) {
      const cxm_instrument &x = a->instruments[n], &y = b->instruments[n];
      // Must stop on a mismatch, since the next comparison reads x.length + 1 samples from both
      // blocks.
      ASSERT_EQ(x.length, y.length) << name;
      EXPECT_EQ(std::memcmp(x.data, y.data, size_t(x.length + 1) * 2), 0) << name;
      EXPECT_EQ(x.volume, y.volume);
      EXPECT_EQ(x.finetune, y.finetune);
      EXPECT_EQ(x.relative_note, y.relative_note);
      EXPECT_EQ(x.loop_start, y.loop_start);
      EXPECT_EQ(x.loop_length, y.loop_length);
      EXPECT_EQ(x.type, y.type);
      EXPECT_EQ(std::memcmp(x.volume_x, y.volume_x, sizeof x.volume_x), 0);
      EXPECT_EQ(std::memcmp(x.volume_y, y.volume_y, sizeof x.volume_y), 0);
      EXPECT_EQ(std::memcmp(x.envelope_settings, y.envelope_settings, 14), 0);
    }
  }
}

}  // namespace

// --- the fuzz target, bounded ---------------------------------------------------

#include <random>

#include "fuzz_xm.h"

namespace {

// Inputs made from the fixtures by the edits that matter to this reader:
// bytes flipped, header counts set to edge values, cuts and duplications.
std::string mutate(std::mt19937 &rng, std::string s) {
  // Pairs around the limits, such as 8 and 9, 128 and 129, 256 and 257, plus the largest signed
  // and unsigned 16-bit values.
  static const uint16_t edges[] = {0, 1, 8, 9, 31, 32, 64, 65, 128, 129, 256, 257, 0x7fff, 0xffff};
  const int edits = 1 + int(rng() % 4);
  // The empty test is needed because a cut at 0 leaves no bytes, and the next modulo would divide
  // by zero.
  for (int e = 0; e < edits && !s.empty(); e++) {
    const size_t at = rng() % s.size();
    switch (rng() % 5) {
      case 0: s[at] = char(rng()); break;
      case 1: {
        const size_t field = 64 + 2 * (rng() % 8);  // the header's 16-bit counts
        // An earlier edit may have cut the string inside the header, so the field's second byte is
        // checked before put16 writes.
        if (field + 1 < s.size()) put16(s, field, edges[rng() % (sizeof edges / sizeof edges[0])]);
        break;
      }
      case 2: s.resize(at); break;
      case 3: s.insert(at, s.substr(at, rng() % 64)); break;
      default:
        if (at + 3 < s.size()) {  // a 32-bit length somewhere: a sample or loop field
          // One time in three the value is -1 or the unsigned maximum, depending on how it is
          // read; otherwise it is below 4096 and may pass as a plausible length.
          const uint32_t v = rng() % 3 == 0 ? 0xffffffffu : rng() % 4096;
          std::memcpy(&s[at], &v, 4);
        }
        break;
    }
  }
  return s;
}

TEST(XmFuzz, FixturesAndMutations) {
  std::vector<std::string> seeds;
  for (const char *name : {"one.xm", "ch8.xm", "delta8.xm", "odd16.xm", "cells.xm", "two_samples.xm",
                           "no_sample_first.xm", "envelope.xm", "odd_values.xm"})
    seeds.push_back(bytes_of(name));
  // Earlier findings of the fuzzer.
  for (const char *name : {"full_cell_high_note.xm"})
    seeds.push_back(test_util::read_file(std::string(VORN5_XM_SEEDS) + "/" + name));
  for (const std::string &s : seeds) vorn5_fuzz_xm(reinterpret_cast<const uint8_t *>(s.data()), s.size());
  // A fixed seed makes a failing input repeatable. Adding or reordering seeds changes which file
  // each of the 400 rounds picks.
  std::mt19937 rng(20261227);
  for (int i = 0; i < 400; i++) {
    const std::string s = mutate(rng, seeds[rng() % seeds.size()]);
    vorn5_fuzz_xm(reinterpret_cast<const uint8_t *>(s.data()), s.size());
  }
}

}  // namespace
