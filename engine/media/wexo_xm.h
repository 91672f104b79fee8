// Tracker modules in the Extended Module (XM) form: the record the engine's
// player uses (at most 8 channels, patterns of 64 rows, one 16-bit sample an
// instrument), its reader and its writer.
//
// Invariants of a module this reader gives (the player relies on them):
// - channels 0..8, pattern count 0..256, instrument count 0..128, song
//   length 0..256, speed 1 or more, BPM 32 or more;
// - every pattern has rows 0..64 and the cells of 8 channels x 64 rows;
// - instruments holds instrument count + 1 entries; entry 0 is the silent
//   instrument (1,024 zero samples); every entry has samples 0 or 1 and a data
//   block of length + 1 samples whose last copies the first (0 for length 0);
// - 0 <= loop start <= length and 0 <= loop length <= length - loop start;
// - the volume and panning point counts are 0..12 (the settings bytes stay
//   as read).
#pragma once
#include <cstdint>

struct cfile;
struct cxm_player;
struct cxm_channel;

enum : int32_t {
  CXM_MAX_CHANNELS = 8,
  CXM_MAX_PATTERNS = 256,
  CXM_MAX_INSTRUMENTS = 128,
  CXM_ROWS = 64,
  CXM_ORDERS = 256,
  CXM_ENVELOPE_POINTS = 12,
  CXM_SILENT_LENGTH = 1024,
  CXM_MIN_BPM = 32,
  // Cell columns.
  CXM_NOTE = 0,
  CXM_INSTRUMENT = 1,
  CXM_VOLUME = 2,
  CXM_EFFECT = 3,
  CXM_PARAMETER = 4,
  CXM_NOTE_OFF = 97,  // notes from here on release the note
  // Envelope settings bytes.
  CXM_ENV_VOLUME_POINTS = 0,
  CXM_ENV_PANNING_POINTS = 1,
  CXM_ENV_VOLUME_TYPE = 8,
  // Instrument type bits.
  CXM_TYPE_LOOP = 0x03,
  CXM_TYPE_16BIT = 0x10,
};

struct cxm_pattern {
  int32_t rows;                                 // 0..64
  uint8_t cells[CXM_MAX_CHANNELS][CXM_ROWS][5];  // channel, row, column; 0 = empty
};

// Called by the player in place of its sample mixer for the instrument:
// fills count samples of buffer for the channel at that gain.
using cxm_mix_hook = void (*)(cxm_player *player, cxm_channel *channel, int16_t *buffer, int32_t count,
                              int32_t gain);

struct cxm_instrument {
  char name[22];
  char sample_name[22];
  int32_t sample_count;  // 0 or 1
  int32_t length;        // in samples
  int16_t *data;         // length + 1 samples
  int32_t loop_start;
  int32_t loop_length;   // 0: no loop
  int32_t volume;        // 0..64
  int32_t finetune;      // -128..127
  int32_t type;          // bits 0-1 loop type, bit 4 16-bit data
  int32_t panning;
  int32_t relative_note;
  int32_t bits;          // 16; 8 plays noise
  uint8_t envelope_settings[14];
  int32_t fadeout;
  int32_t volume_points;
  int32_t volume_x[CXM_ENVELOPE_POINTS];
  int32_t volume_y[CXM_ENVELOPE_POINTS];
  int32_t panning_points;
  int32_t panning_x[CXM_ENVELOPE_POINTS];
  int32_t panning_y[CXM_ENVELOPE_POINTS];
  cxm_mix_hook hook;  // null from the reader
};

struct cxm {
  char name[20];  // as stored, not terminated
  int32_t song_length;
  int32_t restart;
  int32_t channels;
  int32_t flags;
  int32_t speed;  // ticks per row
  int32_t bpm;
  int32_t pattern_count;
  cxm_pattern *patterns;
  int32_t instrument_count;
  cxm_instrument *instruments;  // instrument_count + 1 entries
  uint8_t order[CXM_ORDERS];
};

// An all-zero module (no patterns, no instruments array); null when memory
// runs out. One live engine object.
cxm *wexo_create_xm();
// Frees the samples, the arrays and the record; null allowed. 0.
int wexo_destroy_xm(cxm *module);
// Gives the module the silent instrument 0 and count file instruments, all
// zero but for their sample blocks (one zero sample each), and count zeroed
// patterns; 0, or -1 when memory runs out (the module then has none).
int cxm_allocate(cxm *module, int32_t patterns, int32_t instruments);

// Reads one module from the stream's position. Null when the data ends
// early, or declares more than 8 channels, 256 patterns or 128 instruments.
cxm *wexo_load_xm_from_file(cfile *f);
// Opens the path ("rb"); "could not open" in the log and null when it cannot.
cxm *wexo_load_xm(const char *path);
// Writes the module in XM form; 0, or 1 when a write fell short.
int wexo_save_xm_to_file(const cxm *module, cfile *f);
// 1 when the path cannot be opened for writing or a write fails, else 0.
int wexo_save_xm(const cxm *module, const char *path);
