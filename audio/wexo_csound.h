// Raw sounds: a block of samples with its rate, depth and playback fields.
// The XM player and the node synthesizer render into them; the pod files
// store them; the synthesizer plays them on the extra channels 8-15
// (wexo_csound_play.cpp, in the audio library).
//
// Invariants:
// - A sound made here holds samples x bits / 8 bytes at data (bits 8 or 16,
//   samples 0 or more), and play_data points at the same block.
// - `channel` is 0-15 only while that mixer channel's raw_sound is this
//   sound; otherwise -1. Both change under the audio lock (main thread) or
//   in a mix pass, which stops the channel at the sound's end.
// - A sound is never freed while a channel holds it: destroying it takes it
//   off its channel first.
#pragma once
#include <cstdint>

#include "wexo_atomic.h"

struct csound {
  int32_t samples;    // sample count
  int32_t bits;       // 8 or 16
  int32_t frequency;  // Hz
  int32_t channels;   // interleaved channels (1 at creation)
  void *data;         // the samples
  void *play_data;    // what the mixer reads: the same block
  wexo_shared_i32 loop;  // non-zero: playback wraps to the start (the mix pass reads it)
  int32_t volume;     // 256 at creation; stored only
  int32_t channel;    // the mixer channel it plays on, else -1
};

// A zeroed sound of count samples at 22050 Hz, one channel, volume 256, on no
// channel; one live engine object. Null for a negative count, bits other than
// 8 and 16, or a block the allocator refuses.
csound *wexo_create_sound(int32_t count, int32_t bits);
// Takes the sound off its channel (whether or not the device is open), frees
// it and takes one from the live-object count; null allowed.
void wexo_destroy_sound(csound *sound);
// The sample block, for filling; release is a no-op kept for the callers.
void *wexo_sound_lock(csound *sound);
void wexo_sound_release(csound *sound);
void csound_set_frequency(csound *sound, int32_t hz);  // nothing for null
// Stores the volume when the sound is not null and the device is open.
void csound_set_volume(csound *sound, int32_t volume);

// Playback on the extra channels (the synthesizer's; without it nothing
// plays). Play and stop do nothing for null or while no device is open.
// Play restarts a sound that plays, on the first idle channel of 8-15, else
// in place of the shortest sound on 12-15 unless that one loops; it plays
// 16-bit sounds only.
void wexo_play_sound(csound *sound);
void wexo_stop_sound(csound *sound);
// 1 while a channel plays the sound.
int wexo_sound_is_playing(csound *sound);
// Under the audio lock: stops the channel that plays the sound, if any, and
// sets its channel to -1. Without the synthesizer there is no channel.
void csound_leave_channel(csound *sound);
// Kept for the callers of the engine's sound interface: 0, nothing, 0.
int32_t wexo_get_sound_position();
void wexo_set_sound_position();
int32_t wexo_sound_status();
