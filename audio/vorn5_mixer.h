// The sound chip's frame: the 16 mixer channels, the mix pass the audio
// device's callback runs, the audio device's opening, the post-mix hook,
// the capture of the mixed output and the offline render.
//
// Invariants:
// - Channels 0-3 are the sfx voices, 4-7 the song voices (channel 4 + v plays
//   voice v of the pattern), 8-15 extra voices mixed only when the console
//   audio mode is off. A channel's `voice` is its number mod 4.
// - The channels change only under the audio lock (main thread) or inside a
//   mix pass (audio thread, or the main thread under the lock for the offline
//   render), so their fields are plain. What the main thread writes without
//   the lock and a pass reads (volumes, fade level, audio registers, flags,
//   the requested format, sound banks) is a wexo_shared_i32.
// - Sound is made in ticks of 183 samples; `read_pos` 183 means the tick in
//   `tick_buf` is used up. A pass renders at most VORN5_MIX_MAX samples a
//   channel: longer requests are split into consecutive passes.
// - After the volume, the pass adds the XM music (wexo_music.h) into channel
//   0 before the output; it renders nothing while no XM music plays.
// - The mix pass allocates nothing: capture appends only into room reserved
//   on the main thread.
// - The idle path: a channel knows which of its buffers hold zeros, and a
//   pass neither clears nor copies zeros over zeros, nor sums, scales or
//   filters them. `zero_ticks` counts the all-zero ticks written last in a
//   row into `tick_buf` and the ring (held at VORN5_RING): above 0 the tick
//   holds zeros, at VORN5_RING the whole ring does. `out` holds zeros below
//   `zero_out`. Both only ever understate: 0 knows nothing. A new tick of a
//   channel with no sfx, no fading oscillator and a zero tick before it is
//   all zeros (the distortions and the dampening from 0 keep zeros), so it
//   only advances the counters and writes its history. Everything else a
//   pass does, and every value it leaves, is as without the idle path.
//   Code that writes a channel's `tick_buf` or ring outside a pass (tests)
//   sets its `zero_ticks` to 0.
#pragma once
#include <cstdint>

#include "wexo_atomic.h"
#include "wexo_sound.h"

struct cfile;
struct csound;
struct sfx_record;
struct vorn5_cart;

enum : int32_t {
  VORN5_CHANNELS = 16,
  VORN5_TICK = 183,            // samples per tick at 22050 Hz
  VORN5_MIX_MAX = 4096,        // samples a channel renders in one pass
  VORN5_RING = 8,              // ticks kept for the reverb
  VORN5_HISTORY = 64,          // history records of one pass
  VORN5_NATIVE_RATE = 22050,
};

// Where a channel was at one moment of a pass (the "stat" queries read it).
struct mixer_state_record {
  int32_t tick;
  sfx_record *sfx;
  int32_t note;               // tick / max(1, speed); 0 without an sfx
  int32_t pattern;
  int32_t patterns_advanced;  // wexo_state's counter when the record was made
};

// The oscillator: what one tick of a channel plays. The note stage fills it
// once per tick; the oscillator renders from it and advances the phases and
// the noise state.
struct osc_state {
  int32_t wave;         // 0-7
  int32_t phase_a;      // 16-bit phase of the main oscillator
  int32_t inc_a;        // its increment per sample, 8-0x8000
  int32_t phase_b;      // 17-bit phase of the second oscillator
  int32_t inc_b;
  int32_t walk;         // noise random walk
  int32_t walk_toggle;  // 0 or 1
  int32_t vol;          // note volume << 8, scaled by effects and filters
  int32_t pitch;        // 16.16 semitones; 36 is the C of 523 Hz
  int32_t pitch_int;    // whole pitch plus an instrument's offset
  int32_t spike;        // noise spike level
  int32_t hold_count, hold_prev, hold_next;  // sample-and-hold noise
  int32_t note_vol, note_pitch, note_wave;   // raw values of the current note
  int32_t inst_effect;  // effect of the current instrument note
  int32_t inst_filter;  // filter bits of the instrument's sfx
  int32_t drop;         // instrument drop factor, 0-256
  int32_t detune;       // 0-2
  int32_t buzz;         // 0 or 1
  int32_t noiz;         // 0, 1 or 2
  int32_t reverb;       // 0-2
};

// A scratch note of the earlier instrument step (dormant).
struct mix_note {
  int32_t pitch, waveform, volume, effect;
};

struct mix_channel {
  int16_t out[VORN5_MIX_MAX];  // this pass's samples
  csound *raw_sound;           // raw sample playback (dormant in the console)
  int32_t raw_pos;
  vorn5_cart *bank;            // whose sfx and patterns this channel plays
  sfx_record *sfx;             // the sfx playing; null: none
  int32_t tick;                // ticks since the sfx started (from offset x speed)
  int32_t looping;             // 1 while the sfx may wrap at its loop end
  int32_t voice;               // channel mod 4
  int16_t tick_buf[VORN5_TICK];         // the latest tick, after distortion and dampening
  int16_t ring[VORN5_RING][VORN5_TICK];  // the last eight ticks
  int32_t ring_idx;            // ring slot of the next tick
  int16_t read_pos;            // next sample of tick_buf; 183: used up
  int32_t music;               // 1 on a song voice
  int32_t pattern;             // current pattern of a song voice (-1 after a stop flag)
  osc_state osc;
  int32_t prev_pitch, prev_wave, prev_vol;
  int32_t prev_inst_pitch, prev_inst_wave, prev_inst_vol;
  int32_t inst_tick;
  int32_t reverb_level;        // 0-2, chosen for the current tick
  int32_t dampen_weight;       // 0, 8, 12 or 15
  int32_t ticks_left;          // until the sfx or pattern ends; a negative start never reaches 0
  int32_t hist_count;          // records made in the current pass, 0-64
  int32_t prev_est, cur_est;   // play-out estimates, ms of engine time
  mixer_state_record hist[VORN5_HISTORY];
  mix_note scratch[2];
  int32_t zero_ticks;          // all-zero ticks last written in a row, 0-8
  int32_t zero_out;            // out[0..zero_out) holds zeros
};

extern mix_channel ms0[VORN5_CHANNELS];

// The music fade level, 0 to 0x10000 (song voices are scaled by it).
extern wexo_shared_i32 fade_vol;
// Byte length of the latest mix pass.
extern wexo_shared_i32 last_callback_len;
// Tests only: 0 switches the idle path off (every pass clears, copies, sums
// and filters as if no buffer were known to hold zeros); 1 by default.
extern wexo_shared_i32 vorn5_mix_idle_path;
// Capture room: the block is never smaller than this while capturing (one
// second of 22050 Hz mono), and capture ends at one hour.
enum : int32_t {
  VORN5_CAPTURE_START = 352000,
  VORN5_CAPTURE_SLACK = 44100,
  VORN5_CAPTURE_LIMIT = 158760000,
};

// The post-mix hook: called as hook(samples, count) once per mix pass.
using wexo_post_mix_func = void (*)(int16_t *samples, int count);

// Zeroes the channels, logs "wexo_sound_init mix_buffer_size: %d", records
// the requested format, and unless headless opens the device. 0.
int wexo_sound_init(int rate, int channels);
// Stores the post-mix hook (null: none), under the audio lock.
void wexo_set_post_mix_func(wexo_post_mix_func hook);
// The device callback: zeros while silenced or paused or when the device
// plays another format than the one asked for; else the mix pass.
void wexo_mixer_callback(void *userdata, uint8_t *stream, int len);
// The mix pass over len bytes of output (split into passes of at most
// VORN5_MIX_MAX samples a channel). The offline render calls it directly.
void wexo_mixer_callback_0(void *userdata, uint8_t *stream, int len);
// The soft clip of a sum of two samples: linear up to +-0x5fff, a fifth of
// the slope beyond; always within 16 bits.
int32_t softclip(int32_t x);
// a[i] = softclip(a[i] + b[i]) for i below count (the summing tree's step).
void mix_down(int16_t *a, const int16_t *b, int count);
// Starts capturing (the stream made on first use, emptied); never fails.
void wexo_audio_rec();
// Stops capturing and returns the stream of 16-bit mono samples captured
// (owned here, reused by the next capture); null when not capturing.
cfile *wexo_audio_end();

// Fills samples 0..n-1 of the channel's out (the sequencer).
void update_mix_channel(mix_channel *c, int n);
// Set during a pass when a song voice moved to another pattern.
extern int advanced_pattern;

// Holds one level of the recursive audio lock for the scope it lives in.
struct vorn5_audio_lock {
  vorn5_audio_lock() { wexo_lock_audio(); }
  ~vorn5_audio_lock() { wexo_unlock_audio(); }
  vorn5_audio_lock(const vorn5_audio_lock &) = delete;
  vorn5_audio_lock &operator=(const vorn5_audio_lock &) = delete;
};

// x >> k rounded toward minus infinity, in unsigned arithmetic.
inline int32_t vorn5_asr(int32_t x, int k) {
  const uint32_t u = static_cast<uint32_t>(x);
  return x >= 0 ? static_cast<int32_t>(u >> k) : static_cast<int32_t>(~(~u >> k));
}
