// The engine's tracker player: renders a cxm module as signed 16-bit mono
// samples tick by tick (pattern rows, a small set of effects, 8.24 sample
// stepping with 8-bit interpolation, a 128-sample fade at each tick start,
// the channels summed and divided by 3).
//
// Invariants the player keeps (for a module that keeps those of wexo_xm.h):
// - 1 <= samples per tick <= CXM_TICK_SAMPLES and 0 <= produced <= samples
//   per tick, so every read of a tick buffer is inside it;
// - position stays 0..256 and a row is read only at a position below 256; an
//   order entry naming no pattern reads as 64 empty rows, a pattern of 0
//   rows as one;
// - a channel reads an instrument only when its number is 1..instrument
//   count, and a sample only at positions below its length.
#pragma once
#include <cstdint>

#include "wexo_xm.h"

struct csound;

enum : int32_t {
  CXM_TICK_SAMPLES = 16384,  // a tick buffer
  CXM_FADE_SAMPLES = 128,
  CXM_PLAYER_CHANNELS = 16,  // 8 channels, then their shadows
};

struct cxm_channel {
  int32_t index;
  int32_t instrument;  // 0: none
  int32_t volume;
  int32_t envelope_volume;
  int32_t envelope_point;
  int32_t envelope_tick;
  int32_t effect;
  int32_t parameter;
  int32_t previous_effect;
  int32_t previous_parameter;
  int32_t sample_position;
  int32_t position_fraction;  // 24 bits
  int32_t step;               // 8.24 samples per output sample
  int32_t vibrato_phase;      // 0..2047
  int32_t note;
  int32_t fine;               // 1/256 semitone above the note
  int32_t portamento_target;
  int16_t buffer[CXM_TICK_SAMPLES];  // the current tick's samples
};

struct cxm_player {
  cxm *module;
  cxm_channel channels[CXM_PLAYER_CHANNELS];
  int32_t position;
  int32_t row;
  int32_t tick;
  int32_t speed;
  int32_t samples_per_tick;
  int32_t jump_target;  // -1: none
  int32_t produced;     // samples of the current tick already delivered
  int32_t loop;
  int32_t active;
};

// The engine's own player, driven by the music hook.
extern cxm_player ps0;

// Sets the player up for the module at rate Hz; returns the samples per
// tick: rate x 5 / (2 x BPM), with BPM at least 32, kept to 1..16,384.
int32_t wexo_mix_xm_init(cxm *module, cxm_player *player, int32_t rate);
// Produces count samples, advancing ticks, rows and positions. When a song
// without loop ends, the samples it cannot produce are zeroed.
void wexo_mix_xm_chunk(cxm_player *player, int16_t *out, int32_t count);
// The sum of the channels' tick buffers from index first on, count samples.
void mix_channels_to_target(cxm_player *player, int16_t *out, int32_t first, int32_t count);
// The song's length in samples at 22050 Hz (every pattern as 64 rows).
int32_t wexo_calculate_xm_length(const cxm *module);
// Renders the song into a 16-bit sound from its first sample, at most the
// sound's sample count; the samples rendered (0 for another depth).
int32_t wexo_mix_xm(cxm *module, csound *sound);

// The 8.24 step of a note and fine pitch (1/256 semitones).
int32_t get_delta(int32_t note, int32_t fine);
// Carries the channel's fine pitch into its note (fine 0..255 after).
void unify_note_identity(cxm_channel *channel);
void update_channel_row(cxm_player *player, cxm_channel *channel);
void update_channel_tick(cxm_player *player, cxm_channel *channel);
// Mixes count samples of the channel into buffer (null: its own).
void cxm_mix_channel(cxm_player *player, cxm_channel *channel, int16_t *buffer, int32_t count);
