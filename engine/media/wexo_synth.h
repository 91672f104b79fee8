// The node synthesizer: a graph of up to 32 nodes (generators of 1-16 voices
// and filters) whose parameters other nodes' outputs modulate sample by
// sample, rendered offline into a raw sound. Node samples are 16.16 values;
// the sound gets one sample per four node samples.
//
// Every node value may come from a pod file, so the generation keeps each
// read and write inside its buffers whatever the nodes hold:
// - a source number outside 0..31 reads as a node without a buffer;
// - a node being computed is not computed again (cycles end) and reads as
//   having no buffer until it has one;
// - a table length outside 1..64 reads as 64 (0 is stored as 64);
// - only kinds 1 (generator) and 2 (filter) are computed; other kinds are
//   empty nodes;
// - arithmetic wraps as 32-bit two's complement, 64 bits only for the delay
//   position and in wexo_fmul and wexo_fdiv.
// A generation draws its random numbers from a generator of its own, seeded
// with the synth's seed at each slice, and leaves the engine's untouched.
#pragma once
#include <cstddef>
#include <cstdint>

#include "wexo_random.h"

struct csound;

enum : int32_t {
  CSYNTH_NODES = 32,
  CSYNTH_SLOTS = 16,
  CSYNTH_EVALUATED_SLOTS = 8,
  CSYNTH_TABLE = 64,
  CSYNTH_MAX_VOICES = 16,
  CSYNTH_NOISE_TABLE = 4096,
  CSYNTH_FADE = 256,
  // Node kinds.
  CSYNTH_EMPTY = 0,
  CSYNTH_GENERATOR = 1,
  CSYNTH_FILTER = 2,
  // Generator types.
  CSYNTH_TRIANGLE = 1,
  CSYNTH_PULSE = 2,
  CSYNTH_SINE = 3,
  CSYNTH_NOISE = 4,
  CSYNTH_WAVETABLE = 5,
  CSYNTH_NOTE_TABLE = 6,
  CSYNTH_RESAMPLER = 7,
  // Filter types.
  CSYNTH_LPHP = 1,
  CSYNTH_DELAY = 2,
  CSYNTH_REDUCE = 3,
  CSYNTH_MIX = 4,
  // Slot modes.
  CSYNTH_BASE = 0,
  CSYNTH_ADD = 1,
  CSYNTH_SCALE = 2,
  // wexo_synth_generate flags.
  CSYNTH_KEEP_BUFFERS = 1,
};

struct csynth_slot {
  int32_t base;
  int32_t value;   // the evaluated value at the current sample
  int32_t source;  // node number
  int32_t mode;    // 0 base, 1 base + source, 2 base scaled by source
};

struct csynth_node {
  int32_t kind;
  int32_t type;
  int32_t repeat;
  csynth_slot slots[CSYNTH_SLOTS];  // 0-7 evaluated; 8-15 only pull their sources in
  int8_t table[CSYNTH_TABLE];
  int32_t table_length;
  int32_t *buffer;       // sample count values during a generation, else null
  int32_t stored_value;  // kept with the node in the pod file
  int32_t computing;     // 1 while its buffer is being computed
};

struct csynth {
  int32_t sample_count;  // node samples
  int32_t seed;
  csynth_node nodes[CSYNTH_NODES];
  csound *sound;  // its own output sound, made on first use
  int32_t generating;
  int32_t next_node;
  int32_t output_node;  // -1: none
  int32_t failed;       // a node buffer could not be allocated in this generation
  wexo_random_state random;
};

// A zeroed synth of sample count 4 n (n kept to 0 or more); null when
// memory runs out. One live engine object.
csynth *wexo_create_synth(int32_t n);
void wexo_destroy_synth(csynth *synth);  // null allowed
// Destroys the synth's own sound and frees the node buffers.
void wexo_synth_clear_buffers(csynth *synth);
// A whole generation into the sound (null: the synth's own sound).
void wexo_synth_generate(csynth *synth, csound *sound, int32_t flags);
// One step of a generation: one node per call, the last also writes the
// sound. Set generating to 1 and next_node to 0 to start one.
void wexo_synth_generate_slice(csynth *synth, csound *sound, int32_t flags);

// Computes a node's buffer after its sources; 0 for an empty, already
// computed or busy node (or one whose buffer cannot be made), else 1.
int32_t evaluate_synth_node(csynth *synth, int32_t node);
// Evaluates slots 0-7 of the node for sample i.
void evaluate_all_p(csynth *synth, csynth_node *node, int32_t i);
void apply_synth_filter(csynth *synth, csynth_node *node);
void apply_synth_filter_lphp(csynth *synth, csynth_node *node);
void apply_synth_filter_delay(csynth *synth, csynth_node *node);
void apply_synth_filter_reduce(csynth *synth, csynth_node *node);
void apply_synth_filter_mix(csynth *synth, csynth_node *node);
// A zero-filled block of the engine allocator.
void *synth_wexo_calloc(size_t size);
