// XM reader and writer. The reader takes the file at fixed offsets (the
// module header as 276 bytes from its size field, instrument headers as 263
// bytes, or 29 without samples) and refuses a file that ends before its data
// does: every count and length is checked against the bytes left before
// anything is allocated for it, so a damaged header cannot make it ask for
// more memory than the file could fill.
#include "wexo_xm.h"

#include <algorithm>
#include <cstring>

#include "wexo_core.h"
#include "wexo_mem.h"
#include "wexo_stream.h"

namespace {

// The size field takes 4 bytes and eight 16-bit fields take 16, which leaves 256 for the order
// table.
constexpr int32_t module_header_tail = 276;  // from the header-size field on
constexpr int32_t instrument_header_short = 29;
constexpr int32_t instrument_header_full = 263;
constexpr int32_t sample_header_size = 40;
// Four bytes of header size, one of packing type, two of row count and two of packed size.
constexpr int32_t pattern_header_min = 9;
constexpr char tracker_name[21] = "vorn-5 engine       ";

// --- reading -----------------------------------------------------------------

// A cursor that remembers the first short read; after it every read gives
// zeros, and the caller refuses the module.
struct xm_in {
  cfile *f;
  bool bad;
};

// A short read clears the whole destination, so no half-filled value is used. The flag stays set,
// which lets callers read a run of fields and test it once at the end.
void take(xm_in &in, void *dst, size_t n) {
  if (!in.bad && wexo_fread(dst, 1, n, in.f) == n) return;
  in.bad = true;
  std::memset(dst, 0, n);
}

uint8_t u8(xm_in &in) {
  uint8_t b = 0;
  take(in, &b, 1);
  return b;
}

// The low byte comes first; building the value by shifts keeps it independent of the machine's
// byte order.
uint32_t u16(xm_in &in) {
  uint8_t b[2];
  take(in, b, 2);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8;
}

uint32_t u32(xm_in &in) {
  uint8_t b[4];
  take(in, b, 4);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// True when n more bytes are there; otherwise the cursor goes bad. A stream
// whose size cannot be found has none to spare.
bool have(xm_in &in, uint64_t n) {
  if (in.bad) return false;
  const int64_t left = wexo_stream_bytes_left(in.f);
  if (left < 0 || uint64_t(left) < n) in.bad = true;
  return !in.bad;
}

// The length is checked before the seek, because seeking past the end of a file need not fail by
// itself.
void skip(xm_in &in, uint64_t n) {
  if (!have(in, n)) return;
  while (n > 0 && !in.bad) {
    // The offset is a long, which may have 32 bits, so a large distance is covered in steps of at
    // most 1 << 30.
    const long step = long(std::min<uint64_t>(n, 1u << 30));
    if (wexo_fseek(in.f, step, SEEK_CUR) != 0) in.bad = true;
    n -= uint64_t(step);
  }
}

// Fills one pattern from its header and cell stream. The cells come row by row, one per channel,
// and are stored by channel first.
void read_pattern(xm_in &in, cxm_pattern *p, int32_t channels) {
  uint8_t head[5];
  take(in, head, 5);
  // The low byte of the header size is compared, and a different one is reported without refusing
  // the module; the layout is still read as 9 bytes.
  if (!in.bad && head[0] != pattern_header_min) wexo_debug("** wexo_load_xm warning: pattern reader failure!\n");
  const uint32_t rows = u16(in);
  const uint32_t packed = u16(in);
  p->rows = int32_t(std::min<uint32_t>(rows, CXM_ROWS));
  // A packed size of 0 marks a pattern without cell data. Beyond this test the size is not used:
  // the flag bytes decide how much is read.
  if (packed == 0) return;
  // The loop runs over the row count of the file, not the capped p->rows, so that the cursor ends
  // at the next pattern even when surplus rows are dropped.
  for (uint32_t row = 0; row < rows && !in.bad; row++) {
    for (int32_t ch = 0; ch < channels; ch++) {
      uint8_t cell[5] = {0, 0, 0, 0, 0};
      const uint8_t f = u8(in);
      // With bit 7 set, the low five bits tell which fields follow: 0x83 is followed by fields 0
      // and 1, and the other three stay 0. Without it, the byte is field 0 itself and four more
      // follow.
      if (f & 0x80) {
        for (int c = 0; c < 5; c++)
          if (f & (1u << c)) cell[c] = u8(in);
      } else {
        cell[0] = f;
        take(in, cell + 1, 4);
      }
      if (row < uint32_t(CXM_ROWS)) std::memcpy(p->cells[ch][row], cell, 5);
    }
  }
}

// The deltas of count samples (bytes of 8-bit or 16-bit data) into s, then
// the extra sample.
void read_deltas(xm_in &in, int16_t *s, int32_t count, bool sixteen) {
  uint8_t buf[4096];
  // The running sum lives outside the block loop, since a delta refers to the sample before it
  // even across two blocks.
  uint16_t acc = 0;
  int32_t done = 0;
  const int32_t width = sixteen ? 2 : 1;
  while (done < count && !in.bad) {
    // The buffer size is even, so a 16-bit delta is not split between two reads.
    const int32_t n = std::min<int32_t>(count - done, int32_t(sizeof buf) / width);
    take(in, buf, size_t(n) * size_t(width));
    for (int32_t i = 0; i < n; i++) {
      if (sixteen) {
        acc = uint16_t(acc + (uint32_t(buf[2 * i]) | uint32_t(buf[2 * i + 1]) << 8));
        s[done + i] = int16_t(acc);
      } else {
        // The sum wraps as a byte and then moves to the high half: deltas 0x7f and 0x02 give 0x81,
        // stored as 0x8100, which is -32512.
        acc = uint8_t(acc + buf[i]);
        s[done + i] = int16_t(uint16_t(acc << 8));
      }
    }
    done += n;
  }
  // This writes one element past the count, so s must have room for count + 1 values.
  s[count] = count > 0 ? s[0] : 0;
}

// The file holds the points as interleaved x, y pairs; they are split into two arrays here.
void read_envelope(xm_in &in, int32_t *x, int32_t *y) {
  for (int k = 0; k < CXM_ENVELOPE_POINTS; k++) {
    x[k] = int32_t(u16(in));
    y[k] = int32_t(u16(in));
  }
}

// Instrument n (from 1): its header, the first sample's header and data; the
// other samples are passed over.
void read_instrument(xm_in &in, cxm_instrument *ins) {
  u32(in);  // header size: the layout is fixed
  take(in, ins->name, sizeof ins->name);
  u8(in);  // type
  const uint32_t samples = u16(in);
  // Such an instrument ends after 29 bytes in the file and keeps the one-value data block that
  // cxm_allocate gave it.
  if (samples == 0 || in.bad) return;

  u32(in);  // sample-header size
  skip(in, 96);
  read_envelope(in, ins->volume_x, ins->volume_y);
  read_envelope(in, ins->panning_x, ins->panning_y);
  take(in, ins->envelope_settings, sizeof ins->envelope_settings);
  // The point counts come from the file, so they are capped to what the envelope arrays hold.
  ins->volume_points = std::min<int32_t>(ins->envelope_settings[CXM_ENV_VOLUME_POINTS], CXM_ENVELOPE_POINTS);
  ins->panning_points = std::min<int32_t>(ins->envelope_settings[CXM_ENV_PANNING_POINTS], CXM_ENVELOPE_POINTS);
  ins->fadeout = int32_t(u16(in));
  skip(in, 22);

  // The headers of the samples must fit in the remaining bytes before the loop starts, so a false
  // count is refused at once.
  if (!have(in, uint64_t(samples) * sample_header_size)) return;
  uint32_t length = 0, loop_start = 0, loop_length = 0;
  uint64_t others = 0;  // data bytes of the samples after the first
  // The sample headers stand together, with the data of the samples after the last of them. The
  // lengths of the later samples are therefore summed here and their data is passed over in one go
  // at the end.
  for (uint32_t k = 0; k < samples; k++) {
    const uint32_t len = u32(in);
    if (k == 0) {
      length = len;
      loop_start = u32(in);
      loop_length = u32(in);
      ins->volume = u8(in);
      ins->finetune = int8_t(u8(in));
      ins->type = u8(in);
      ins->panning = u8(in);
      ins->relative_note = int8_t(u8(in));
      u8(in);
      take(in, ins->sample_name, sizeof ins->sample_name);
    } else {
      others += len;
      // The length has already taken 4 of the 40 header bytes.
      skip(in, sample_header_size - 4);
    }
  }

  // This must come before the allocation: it limits the block to what the file can fill.
  if (!have(in, length)) return;
  const bool sixteen = (ins->type & CXM_TYPE_16BIT) != 0;
  // A 16-bit sample of 7 bytes gives 3 values, and its last byte is skipped below.
  const uint32_t count = sixteen ? length / 2 : length;
  int16_t *data = static_cast<int16_t *>(wexo_malloc((size_t(count) + 1) * sizeof(int16_t)));
  if (!data) {
    in.bad = true;
    return;
  }
  // The old block is released after the new one is secured. If the allocation fails, the
  // instrument still owns its old block and wexo_destroy_xm frees it.
  wexo_free(ins->data);
  ins->data = data;
  ins->length = int32_t(count);
  read_deltas(in, data, int32_t(count), sixteen);
  if (sixteen) {
    skip(in, length & 1);  // the odd byte of a 16-bit sample
    // Loop positions are in bytes in the file and in samples in memory.
    loop_start /= 2;
    loop_length /= 2;
  }
  // The start is limited first because the length limit depends on it: with 100 samples, a loop of
  // 20 from 90 is cut to 10.
  ins->loop_start = int32_t(std::min(loop_start, count));
  ins->loop_length = int32_t(std::min(loop_length, count - uint32_t(ins->loop_start)));
  // The data is 16-bit in memory whatever the file held, and the writer doubles lengths and stores
  // this type on that basis. The flag must be set after the width was taken from the type above.
  ins->type |= CXM_TYPE_16BIT;
  ins->bits = 16;
  ins->sample_count = 1;
  // Leaves the cursor at the next instrument header.
  skip(in, others);
}

// --- writing -----------------------------------------------------------------

struct xm_out {
  cfile *f;
  bool bad;
};

// As in the reader, the first failure sticks and later writes are dropped, so the outcome is
// tested once at the end.
void put(xm_out &out, const void *data, size_t n) {
  if (n && !out.bad && wexo_fwrite(data, 1, n, out.f) != n) out.bad = true;
}
void put8(xm_out &out, uint32_t v) {
  const uint8_t b = uint8_t(v);
  put(out, &b, 1);
}
void put16(xm_out &out, uint32_t v) {
  const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  put(out, b, 2);
}
void put32(xm_out &out, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  put(out, b, 4);
}
void put_zeros(xm_out &out, size_t n) {
  static const uint8_t zeros[96] = {};
  while (n > 0) {
    const size_t k = std::min(n, sizeof zeros);
    put(out, zeros, k);
    n -= k;
  }
}

// One cell in its written form; the number of bytes. A full cell goes
// unpacked unless its note has bit 7 set: that one would read back as a
// flag byte, so it takes the packed form too.
int32_t pack_cell(const uint8_t *cell, uint8_t *dst) {
  if (cell[0] && cell[0] < 0x80 && cell[1] && cell[2] && cell[3] && cell[4]) {
    dst[0] = cell[0];
    std::memcpy(dst + 1, cell + 1, 4);
    return 5;
  }
  // The flag byte is written first and completed as fields are added. A cell of 0x31, 1, 0, 0, 0
  // becomes 0x83, 0x31, 1, and an empty cell is the single byte 0x80.
  int32_t n = 1;
  dst[0] = 0x80;
  for (int c = 0; c < 5; c++) {
    if (!cell[c]) continue;
    dst[0] = uint8_t(dst[0] | (1u << c));
    dst[n++] = cell[c];
  }
  return n;
}

void write_pattern(xm_out &out, const cxm_pattern *p, int32_t channels) {
  const int32_t rows = std::clamp(p->rows, 0, int32_t(CXM_ROWS));
  uint8_t data[CXM_ROWS * CXM_MAX_CHANNELS * 5];
  int32_t size = 0;
  // The order, rows outside and channels inside, must match the loops in read_pattern. The cells
  // are packed in memory first because their total size goes into the header before them.
  for (int32_t row = 0; row < rows; row++)
    for (int32_t ch = 0; ch < channels; ch++) size += pack_cell(p->cells[ch][row], data + size);
  put32(out, pattern_header_min);
  put8(out, 0);
  put16(out, uint32_t(rows));
  put16(out, uint32_t(size));
  put(out, data, size_t(size));
}

void write_envelope(xm_out &out, const int32_t *x, const int32_t *y) {
  for (int k = 0; k < CXM_ENVELOPE_POINTS; k++) {
    put16(out, uint32_t(x[k]));
    put16(out, uint32_t(y[k]));
  }
}

void write_instrument(xm_out &out, const cxm_instrument *ins) {
  // One sample is written however large sample_count is, as the reader keeps just the first.
  const bool has_sample = ins->sample_count >= 1;
  // Without samples only the 29 bytes are there, and the size says so: other
  // players read a larger size as bytes to pass over.
  put32(out, uint32_t(has_sample ? instrument_header_full : instrument_header_short));
  put(out, ins->name, sizeof ins->name);
  put8(out, 0);
  put16(out, has_sample ? 1 : 0);
  if (!has_sample) return;
  put32(out, sample_header_size);
  // Zeros stand for the 96 bytes the reader passes over; the 22 after the fadeout are handled the
  // same way.
  put_zeros(out, 96);
  write_envelope(out, ins->volume_x, ins->volume_y);
  write_envelope(out, ins->panning_x, ins->panning_y);
  put(out, ins->envelope_settings, sizeof ins->envelope_settings);
  put16(out, uint32_t(ins->fadeout));
  put_zeros(out, 22);

  // An instrument without data is written with length 0. The extra value after the last sample is
  // not part of the length and does not go into the file.
  const int32_t length = ins->data ? std::max(ins->length, 0) : 0;
  // Lengths and loop positions go back from samples to bytes, the reverse of the halving in
  // read_instrument.
  put32(out, uint32_t(length) * 2u);
  put32(out, uint32_t(ins->loop_start) * 2u);
  put32(out, uint32_t(ins->loop_length) * 2u);
  put8(out, uint32_t(ins->volume));
  // The low byte keeps a negative value intact: -16 is written as 0xf0 and read back through
  // int8_t as -16.
  put8(out, uint32_t(ins->finetune));
  put8(out, uint32_t(ins->type));
  put8(out, uint32_t(ins->panning));
  put8(out, uint32_t(ins->relative_note));
  put8(out, 0);
  put(out, ins->sample_name, sizeof ins->sample_name);

  uint8_t buf[4096];
  // Carried from block to block, so the deltas form one unbroken chain from 0, as read_deltas
  // expects.
  uint16_t before = 0;
  for (int32_t done = 0; done < length;) {
    const int32_t n = std::min<int32_t>(length - done, int32_t(sizeof buf) / 2);
    for (int32_t i = 0; i < n; i++) {
      const uint16_t v = uint16_t(ins->data[done + i]);
      // The difference wraps at 16 bits and the reader's sum wraps back: from 32767 to -32768 the
      // delta is 1.
      const uint16_t d = uint16_t(v - before);
      buf[2 * i] = uint8_t(d);
      buf[2 * i + 1] = uint8_t(d >> 8);
      before = v;
    }
    put(out, buf, size_t(n) * 2);
    done += n;
  }
}

}  // namespace

// Each module made here adds one to the count of live engine objects, and wexo_destroy_xm takes it
// off again.
cxm *wexo_create_xm() {
  cxm *m = static_cast<cxm *>(wexo_malloc(sizeof(cxm)));
  if (m) wexo_items_created++;
  return m;
}

// The two tables must be null or owned by the module, since a load can be refused before
// cxm_allocate has run. The sample blocks go before the table that points to them.
int wexo_destroy_xm(cxm *module) {
  if (!module) return 0;
  if (module->instruments)
    for (int32_t n = 0; n <= module->instrument_count; n++) wexo_free(module->instruments[n].data);
  wexo_free(module->instruments);
  wexo_free(module->patterns);
  wexo_free(module);
  wexo_items_created--;
  return 0;
}

// Gives a module its tables, with instrument 0 as an extra entry of CXM_SILENT_LENGTH samples.
// Returns 0, or -1 with the tables released and the counts at 0; counts out of range return -1
// with the module untouched. The old table pointers are overwritten without being freed, so the
// module must not have tables yet.
int cxm_allocate(cxm *module, int32_t patterns, int32_t instruments) {
  if (patterns < 0 || patterns > CXM_MAX_PATTERNS || instruments < 0 || instruments > CXM_MAX_INSTRUMENTS) return -1;
  module->patterns = static_cast<cxm_pattern *>(wexo_malloc(size_t(patterns) * sizeof(cxm_pattern)));
  module->instruments =
      static_cast<cxm_instrument *>(wexo_malloc((size_t(instruments) + 1) * sizeof(cxm_instrument)));
  bool ok = module->patterns && module->instruments;
  for (int32_t n = 0; ok && n <= instruments; n++) {
    const int32_t length = n == 0 ? CXM_SILENT_LENGTH : 0;
    // Each block has one value more than its length, the same rule read_deltas relies on.
    module->instruments[n].data = static_cast<int16_t *>(wexo_malloc((size_t(length) + 1) * sizeof(int16_t)));
    module->instruments[n].length = length;
    ok = module->instruments[n].data != nullptr;
  }
  if (ok) {
    module->instruments[0].bits = 16;
    // The counts are set once every block exists, so they do not describe a half-built table.
    module->pattern_count = patterns;
    module->instrument_count = instruments;
    return 0;
  }
  // After an early stop this still visits the whole table, so the entries not reached must hold
  // null.
  if (module->instruments)
    for (int32_t n = 0; n <= instruments; n++) wexo_free(module->instruments[n].data);
  wexo_free(module->instruments);
  wexo_free(module->patterns);
  module->instruments = nullptr;
  module->patterns = nullptr;
  module->pattern_count = module->instrument_count = 0;
  return -1;
}

// Reads the module from the current position and leaves the file open for the caller. The result
// is a complete module or null; what was built so far is destroyed on failure.
cxm *wexo_load_xm_from_file(cfile *f) {
  if (!f) return nullptr;
  xm_in in{f, false};
  char text[20];
  take(in, text, 17);  // "Extended Module: ", not compared
  cxm *m = wexo_create_xm();
  if (!m) return nullptr;
  take(in, m->name, sizeof m->name);
  u8(in);                 // 0x1a
  take(in, text, 20);     // tracker name
  u16(in);                // version
  u32(in);                // header size: taken as fixed
  // The song length is capped to the order table, and speed and tempo are raised to their minimum,
  // so a header with zeros still gives usable values.
  m->song_length = int32_t(std::min<uint32_t>(u16(in), CXM_ORDERS));
  m->restart = int32_t(u16(in));
  const uint32_t channels = u16(in);
  const uint32_t patterns = u16(in);
  const uint32_t instruments = u16(in);
  m->flags = int32_t(u16(in));
  m->speed = int32_t(std::max<uint32_t>(u16(in), 1));
  m->bpm = int32_t(std::max<uint32_t>(u16(in), CXM_MIN_BPM));
  take(in, m->order, sizeof m->order);
  static_assert(60 + module_header_tail == 336, "the module header ends at byte 336");

  // The tests run in this order on purpose: the counts are limited, then held against the
  // remaining bytes, and then memory is taken. 10 patterns and 4 instruments need at least 10 * 9
  // + 4 * 29 = 206 bytes.
  if (in.bad || channels > uint32_t(CXM_MAX_CHANNELS) || patterns > uint32_t(CXM_MAX_PATTERNS) ||
      instruments > uint32_t(CXM_MAX_INSTRUMENTS) ||
      !have(in, uint64_t(patterns) * pattern_header_min + uint64_t(instruments) * instrument_header_short) ||
      cxm_allocate(m, int32_t(patterns), int32_t(instruments)) != 0) {
    wexo_destroy_xm(m);
    return nullptr;
  }
  m->channels = int32_t(channels);
  // Patterns precede instruments in the file, and each reader starts where the one before it
  // stopped, so neither loop can be moved or skipped.
  for (int32_t p = 0; p < m->pattern_count && !in.bad; p++) read_pattern(in, &m->patterns[p], m->channels);
  for (int32_t n = 1; n <= m->instrument_count && !in.bad; n++) read_instrument(in, &m->instruments[n]);
  if (in.bad) {
    wexo_destroy_xm(m);
    return nullptr;
  }
  return m;
}

cxm *wexo_load_xm(const char *path) {
  cfile *f = wexo_fopen(path, "rb");
  if (!f) {
    wexo_debug("could not open\n");
    return nullptr;
  }
  cxm *m = wexo_load_xm_from_file(f);
  wexo_fclose(f);
  return m;
}

int wexo_save_xm_to_file(const cxm *module, cfile *f) {
  if (!module || !f) return 1;
  xm_out out{f, false};
  // The clamped counts go into the header and also drive the loops below, so the header agrees
  // with what follows it.
  const int32_t channels = std::clamp(module->channels, 0, int32_t(CXM_MAX_CHANNELS));
  const int32_t patterns = module->patterns ? std::clamp(module->pattern_count, 0, int32_t(CXM_MAX_PATTERNS)) : 0;
  const int32_t instruments =
      module->instruments ? std::clamp(module->instrument_count, 0, int32_t(CXM_MAX_INSTRUMENTS)) : 0;
  put(out, "Extended Module: ", 17);
  put(out, module->name, sizeof module->name);
  put8(out, 0x1a);
  put(out, tracker_name, 20);
  put16(out, 0x0104);
  put32(out, module_header_tail);
  put16(out, uint32_t(std::clamp(module->song_length, 0, int32_t(CXM_ORDERS))));
  put16(out, uint32_t(module->restart));
  put16(out, uint32_t(channels));
  put16(out, uint32_t(patterns));
  put16(out, uint32_t(instruments));
  put16(out, uint32_t(module->flags));
  put16(out, uint32_t(module->speed));
  put16(out, uint32_t(module->bpm));
  put(out, module->order, sizeof module->order);
  for (int32_t p = 0; p < patterns; p++) write_pattern(out, &module->patterns[p], channels);
  // Instrument 0 is left out of the file; cxm_allocate makes it anew on loading.
  for (int32_t n = 1; n <= instruments; n++) write_instrument(out, &module->instruments[n]);
  return out.bad ? 1 : 0;
}

int wexo_save_xm(const cxm *module, const char *path) {
  cfile *f = wexo_fopen(path, "wb");
  if (!f) return 1;
  const int failed = wexo_save_xm_to_file(module, f);
  // The close comes first in the test, so the file is closed after a failed write too, and a
  // failing close also counts as a failed save.
  return (wexo_fclose(f) != 0 || failed) ? 1 : 0;
}
