// Skeletal animation: an animation holds actors; an actor holds keyframe
// channels for three transform vectors, one channel per bone of a model
// (yaw, pitch, roll, length, as in a bone-data block) and one for the
// anchor. Evaluating an actor at a time fills a bone-data block, from which
// the model's matrices and skinned vertices follow (wexo_skeleton.h).
//
// Invariants:
// - A channel holds num_states keyframes of state_size bytes, with their
//   times (ascending, as the callers keep them) and commands; its three
//   arrays have room for max_states. Nothing reads a keyframe outside
//   0..num_states - 1, nor more bytes of a state than state_size.
// - An actor's transform and anchor channels exist while the actor does; its
//   bone channels array has num_bone_channels entries, any of which may be null.
// - An animation's actors array has room for max_actors records, the first
//   num_actors in use; it grows by exactly one record per new actor.
// - Evaluation into a bone-data block writes only that block's bones and its
//   anchor, whatever the actor's bone channel count.
#pragma once
#include <cstdint>

enum : int32_t {
  CANIM_TRANSFORM_STATE = 12,  // three floats
  CANIM_BONE_STATE = 16,       // yaw, pitch, roll, length
  CANIM_ANCHOR_STATE = 24,     // kind, anchor reference, spare, x, y, z
  CANIM_ANCHOR_KIND = 2,       // the kind that marks an anchor state
  CANIM_HOLD = 1,              // bone keyframe command: no interpolation to the next
};

struct canim_channel {
  int32_t num_states;
  int32_t max_states;
  int32_t state_size;
  uint8_t *states;    // max_states * state_size bytes
  int32_t *times;
  int32_t *commands;  // 0 for a new keyframe
};

struct cactor {
  char name[32];   // "actor%d" with its index at creation
  char name2[32];  // empty at creation
  int32_t ref[4];  // -1 at creation; not interpreted
  canim_channel *transform[3];
  canim_channel **bones;  // num_bone_channels entries, each may be null
  canim_channel *anchor;
  int32_t value_c;
  int32_t num_bone_channels;
  int32_t value_d;
};

struct canim {
  int32_t num_actors;
  int32_t max_actors;
  cactor *actors;
  int32_t value_a, value_b;  // stored with the animation by the pod file; not interpreted
};

// An empty animation; one live engine object. Null when memory runs out.
canim *wexo_create_anim();
void wexo_destroy_anim(canim *anim);  // null allowed
// Appends an actor with its empty transform and anchor channels and no bone
// channels; its index, or -1 when memory runs out.
int32_t canim_new_actor(canim *anim);
// Destroys the channels of actor i (the slot stays); out of range: nothing.
void canim_destroy_actor(canim *anim, int32_t i);
// Destroys actor i and moves the last actor into its slot; out of range: nothing.
void canim_delete_actor(canim *anim, int32_t i);
// Deletes every actor, last first; the array stays allocated.
void wexo_clear_anim(canim *anim);
// Sets the bone channel count: new entries are null, dropped channels are
// destroyed. 0 on success, -1 for a negative count or when memory runs out.
int cactor_set_num_bone_channels(cactor *actor, int32_t n);

// An empty channel of states of state_size bytes (0 or more); null when
// memory runs out.
canim_channel *wexo_create_anim_channel(int32_t state_size);
void wexo_destroy_anim_channel(canim_channel *ch);  // null allowed
// Sets the keyframe count (a negative n sets 0); beyond the capacity the
// arrays grow to exactly n, the new keyframes zeroed. 0, or -1 when memory
// runs out (the channel as it was).
int canim_channel_set_num_states(canim_channel *ch, int32_t n);
// The last keyframe whose time is at most t; 0 for t before the first or a
// channel of at most one keyframe.
int32_t canim_channel_index_for_t(const canim_channel *ch, int32_t t);
// The keyframe of command c nearest to t's keyframe, looking back first,
// then forward; -1 when there is none.
int32_t canim_channel_index_for_command(const canim_channel *ch, int32_t t, int32_t c);
// Inserts a keyframe at time t after every keyframe of a time at most t (but
// at 1 when t is the first keyframe's time), with command 0 and zero state
// bytes for the caller to fill. Its index, or -1 when memory runs out.
int32_t canim_channel_insert_state(canim_channel *ch, int32_t t);
void canim_channel_clear(canim_channel *ch);  // null allowed
// Removes keyframe k; an index past the last removes the last, a negative
// one nothing.
void canim_channel_delete(canim_channel *ch, int32_t k);
// Linear evaluation of a three-float channel into out; an empty channel
// leaves out as it was.
void canim_channel_evaluate(const canim_channel *ch, int32_t t, float *out);
// Smooth evaluation over four keyframes, weighted by (2 - |d|) cos(d pi / 2) / 2
// and divided by the sum of the weights' magnitudes.
void canim_channel_evaluate_nonlinear(const canim_channel *ch, int32_t t, float *out);

// The three transform vectors at t, (1, 1, 1), (0, 0, 0) and (0, 0, 0)
// where a channel has no keyframes.
void cactor_evaluate(const cactor *actor, int32_t t, float *out0, float *out1, float *out2);
// The bone values of the first num_bones bones (those with keyframes) and
// the anchor of a bone-data block of num_bones bones.
void cactor_evaluate_bones(const cactor *actor, int32_t t, float *dat, int32_t num_bones);
