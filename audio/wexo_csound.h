// Raw sounds: a block of samples with its rate, depth and playback fields.
// The XM player and the node synthesizer render into them; the pod files
// store them. Playback on the engine voices is added with the dormant sound
// paths.
//
// Invariant: a sound made here holds samples x bits / 8 bytes at data (bits
// 8 or 16, samples 0 or more), and play_data points at the same block.
#pragma once
#include <cstdint>

struct csound {
  int32_t samples;    // sample count
  int32_t bits;       // 8 or 16
  int32_t frequency;  // Hz
  int32_t channels;   // interleaved channels (1 at creation)
  void *data;         // the samples
  void *play_data;    // what the mixer reads: the same block
  int32_t loop;       // non-zero: playback wraps to the start
  int32_t volume;     // 256 at creation; stored only
  int32_t channel;    // the mixer channel it plays on, else -1
};

// A zeroed sound of count samples at 22050 Hz, one channel, volume 256, on no
// channel; one live engine object. Null for a negative count, bits other than
// 8 and 16, or a block the allocator refuses.
csound *wexo_create_sound(int32_t count, int32_t bits);
void wexo_destroy_sound(csound *sound);  // null allowed
// The sample block, for filling; release is a no-op kept for the callers.
void *wexo_sound_lock(csound *sound);
void wexo_sound_release(csound *sound);
void csound_set_frequency(csound *sound, int32_t hz);  // nothing for null
