// Three small samplers of the running cart and their pictures: the
// performance history (one sample per console frame in a ring of 64) with
// its overlay graph in the top-right corner, the CPU spinner in the top-left
// corner of a cart stuck inside one long frame, and the audio moment cache
// that the console's stat 46-56 read.
//
// Invariants:
// - app.perf_index stays within 0..63 and the entry it names is the one
//   being filled; the entry after the newest sample is all zeros when the
//   index moves onto it. Readers clamp the index all the same, so a record
//   left in any state draws and samples without reading outside the ring.
// - Cycle counts become 16.16 shares of the frame budget in 64 bits: no
//   count of any size overflows, the result saturates to 32 bits.
// - The spinner's sequences wrap at 32 bits (unsigned arithmetic read as
//   signed) and use C's truncating remainder on negative values.
// - The moment cache's five records are copied under the audio lock, so
//   each is whole (it may be one audio callback old).
#pragma once
#include <cstdint>

struct cbitmap;

enum : int32_t { PERF_CPU_FIELD = 1, PERF_CLOCK_FIELD = 5, PERF_SKIPPED_FIELD = 4 };

// The frame budget in cycles: 0x800000 / target frame rate (30 for 0).
int64_t vorn5_frame_budget();
// The cycles as a 16.16 share of the frame budget (cycles x 65536 / budget,
// truncated), saturated to the 32-bit range.
int32_t cycles_2_frame_capacity(int64_t cycles);
// One sample into the current entry; the index moves on and the next entry
// is cleared.
void record_resource_data();
// The overlay on the back page (only while a cart program runs).
void draw_resource_data(cbitmap *back_page);
// The spinner on the back page at engine time now_ms, when its conditions
// hold (see draw_cpu_spinner).
void draw_cpu_spinner_at(cbitmap *back_page, int32_t now_ms);
void draw_cpu_spinner(cbitmap *back_page);
// Copies what each of the four audio channels plays (or, without an sfx,
// its music voice) and the song-wide record into app.audio_moment.
void update_audio_moment_cache();
