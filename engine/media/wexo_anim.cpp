/*
 * Stores keyframed motion and evaluates it at a time t. Sampling starts with a binary search for
 * the keyframe of t; fraction_for_t then turns the remaining time into a blend factor, and the
 * evaluators mix state bytes read as floats. The search works only on ascending times, so code
 * that writes times directly must keep them sorted. Animations own actors, actors own channels and
 * channels own their arrays. Growing or deleting can move actors and states, so pointers into
 * those arrays do not outlive such calls.
 */
#include "wexo_anim.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "wexo_media_util.h"

namespace {

const double kPi = 3.14159265358979323846;

uint8_t *state_at(const canim_channel *ch, int32_t k) {
  return ch->states + static_cast<size_t>(k) * static_cast<size_t>(ch->state_size);
}

// memmove that accepts the null arrays of empty states.
void move_bytes(void *dst, const void *src, size_t n) {
  if (n) std::memmove(dst, src, n);
}

// The floats of a state that fit both its size and the caller's want.
int32_t floats_of(const canim_channel *ch, int32_t want) {
  // Whole floats only: a 14-byte state has 3, so a request for 4 yields 3.
  const int32_t have = ch->state_size / 4;
  return have < want ? have : want;
}

// Copies the bytes instead of casting the pointer, as state_size need not be a multiple of 4 and a
// state may then start unaligned. The caller keeps c below state_size / 4, the bound floats_of
// gives.
float state_float(const canim_channel *ch, int32_t k, int32_t c) {
  float f;
  std::memcpy(&f, state_at(ch, k) + 4 * c, 4);
  return f;
}

int32_t state_int(const canim_channel *ch, int32_t k, int32_t c) {
  int32_t v;
  std::memcpy(&v, state_at(ch, k) + 4 * c, 4);
  return v;
}

// The keyframe whose state holds at t without interpolation, or -1 when t
// lies between keyframe k and a later one of another time; *k is t's keyframe
// and *h the fraction of the way to the next.
bool fraction_for_t(const canim_channel *ch, int32_t t, int32_t *k, float *h) {
  *k = canim_channel_index_for_t(ch, t);
  const int32_t i = *k;
  // State k holds as it is at the last keyframe, before the first and between two of equal time,
  // where the span would be zero. The first test must stay first, since times[i + 1] exists only
  // once it has passed.
  if (i >= ch->num_states - 1 || t < ch->times[0] || ch->times[i] == ch->times[i + 1]) return false;
  // Times 100 and 300 with t = 150 give 50 / 200 = 0.25. The subtraction is 64-bit because two
  // int32_t times can lie further apart than int32_t holds.
  const int64_t span = static_cast<int64_t>(ch->times[i + 1]) - ch->times[i];
  *h = static_cast<float>(static_cast<int64_t>(t) - ch->times[i]) / static_cast<float>(span);
  return true;
}

// out[c] for the first n floats: state k alone, or blended with k + 1 by h.
void evaluate_linear(const canim_channel *ch, int32_t t, float *out, int32_t want) {
  // Leaves out untouched, which cactor_evaluate relies on for its presets.
  if (!ch || ch->num_states <= 0) return;
  const int32_t n = floats_of(ch, want);
  int32_t k;
  float h;
  if (!fraction_for_t(ch, t, &k, &h)) {
    for (int32_t c = 0; c < n; c++) out[c] = state_float(ch, k, c);
    return;
  }
  for (int32_t c = 0; c < n; c++) out[c] = state_float(ch, k, c) * (1.0f - h) + state_float(ch, k + 1, c) * h;
}

bool make_channel(canim_channel **ch, int32_t size) { return (*ch = wexo_create_anim_channel(size)) != nullptr; }

// Pointers are nulled and the bone count zeroed after freeing, so canim_delete_actor can follow
// canim_destroy_actor on the same actor without freeing a channel twice.
void destroy_actor_channels(cactor *a) {
  for (canim_channel *&ch : a->transform) {
    wexo_destroy_anim_channel(ch);
    ch = nullptr;
  }
  wexo_destroy_anim_channel(a->anchor);
  a->anchor = nullptr;
  for (int32_t i = 0; i < a->num_bone_channels; i++) wexo_destroy_anim_channel(a->bones[i]);
  wexo_media_free(a->bones);
  a->num_bone_channels = 0;
}

}  // namespace

canim *wexo_create_anim() {
  canim *a = static_cast<canim *>(wexo_calloc(sizeof(canim)));
  if (!a) return nullptr;
  wexo_items_created++;
  return a;
}

void wexo_destroy_anim(canim *anim) {
  if (!anim) return;
  for (int32_t i = 0; i < anim->num_actors; i++) destroy_actor_channels(&anim->actors[i]);
  wexo_free(anim->actors);
  wexo_free(anim);
  wexo_items_created--;
}

int32_t canim_new_actor(canim *anim) {
  if (!anim) return -1;
  if (anim->num_actors >= anim->max_actors) {
    if (!wexo_media_resize(anim->actors, static_cast<int64_t>(anim->max_actors) + 1)) {
      wexo_media_alloc_failed("Could not allocate actor");
      return -1;
    }
    anim->max_actors++;
  }
  const int32_t i = anim->num_actors;
  cactor *a = &anim->actors[i];
  std::memset(a, 0, sizeof *a);
  std::snprintf(a->name, sizeof a->name, "actor%d", static_cast<int>(i));
  for (int32_t &r : a->ref) r = -1;
  // The chain stops at the first failure; the memset above has left the channels not yet made
  // null, so the cleanup can run over all of them.
  if (!make_channel(&a->transform[0], CANIM_TRANSFORM_STATE) || !make_channel(&a->transform[1], CANIM_TRANSFORM_STATE) ||
      !make_channel(&a->transform[2], CANIM_TRANSFORM_STATE) || !make_channel(&a->anchor, CANIM_ANCHOR_STATE)) {
    destroy_actor_channels(a);
    wexo_media_alloc_failed("Could not allocate actor");
    return -1;
  }
  // Counted only now, so after a failure the slot is still spare and the next call reuses it.
  anim->num_actors++;
  return i;
}

// The emptied actor still counts and keeps its index; cactor_evaluate then yields its presets,
// since null channels are accepted.
void canim_destroy_actor(canim *anim, int32_t i) {
  if (!anim || i < 0 || i >= anim->num_actors) return;
  destroy_actor_channels(&anim->actors[i]);
}

void canim_delete_actor(canim *anim, int32_t i) {
  if (!anim || i < 0 || i >= anim->num_actors) return;
  destroy_actor_channels(&anim->actors[i]);
  const int32_t last = --anim->num_actors;
  // The struct copy hands the channels to slot i, and clearing the old slot drops the duplicate
  // pointers. The moved actor changes index but not name: deleting 0 of three fresh actors leaves
  // "actor2" in slot 0, and the next new actor is named "actor2" too.
  if (i != last) anim->actors[i] = anim->actors[last];
  std::memset(&anim->actors[last], 0, sizeof(cactor));
}

// Going from the end, no delete has to move an actor.
void wexo_clear_anim(canim *anim) {
  if (!anim) return;
  while (anim->num_actors > 0) canim_delete_actor(anim, anim->num_actors - 1);
}

int cactor_set_num_bone_channels(cactor *actor, int32_t n) {
  if (!actor || n < 0) return -1;
  const int32_t had = actor->num_bone_channels;
  for (int32_t i = n; i < had; i++) wexo_destroy_anim_channel(actor->bones[i]);
  // Zero has its own branch because wexo_media_resize refuses it.
  if (n == 0) {
    wexo_media_free(actor->bones);
  } else if (n != had) {
    if (!wexo_media_resize(actor->bones, n)) {
      // Only a growth can fail here: the dropped channels above are none.
      wexo_media_alloc_failed("Could not allocate bone channels");
      return -1;
    }
    for (int32_t i = had; i < n; i++) actor->bones[i] = nullptr;
  }
  actor->num_bone_channels = n;
  return 0;
}

canim_channel *wexo_create_anim_channel(int32_t state_size) {
  if (state_size < 0) return nullptr;
  canim_channel *ch = static_cast<canim_channel *>(wexo_calloc(sizeof(canim_channel)));
  if (!ch) return nullptr;
  ch->state_size = state_size;
  return ch;
}

void wexo_destroy_anim_channel(canim_channel *ch) {
  if (!ch) return;
  wexo_free(ch->states);
  wexo_free(ch->times);
  wexo_free(ch->commands);
  wexo_free(ch);
}

int canim_channel_set_num_states(canim_channel *ch, int32_t n) {
  if (!ch) return -1;
  if (n < 0) n = 0;
  if (n > ch->max_states) {
    // Each array is kept as soon as it has grown; the capacity moves only
    // when all three have.
    const int64_t bytes = static_cast<int64_t>(n) * ch->state_size;
    // States of zero bytes need no array, and wexo_media_resize would report a request for 0 bytes
    // as a failure.
    if ((bytes > 0 && !wexo_media_resize(ch->states, bytes)) || !wexo_media_resize(ch->times, n) ||
        !wexo_media_resize(ch->commands, n)) {
      wexo_media_alloc_failed("Could not allocate keyframes");
      return -1;
    }
    ch->max_states = n;
  }
  // Zeroed even without growth, because slots below the capacity can still hold removed keyframes.
  // The zero times are placeholders that the caller must set to keep the order ascending.
  for (int32_t k = ch->num_states; k < n; k++) {
    if (ch->state_size > 0) std::memset(state_at(ch, k), 0, static_cast<size_t>(ch->state_size));
    ch->times[k] = 0;
    ch->commands[k] = 0;
  }
  ch->num_states = n;
  return 0;
}

int32_t canim_channel_index_for_t(const canim_channel *ch, int32_t t) {
  if (!ch) return 0;
  const int32_t n = ch->num_states;
  if (n <= 1 || t <= ch->times[0]) return 0;
  // Invariant: times[lo] <= t, and hi is either n or a keyframe later than t. Times 0, 10, 20, 30
  // with t = 25: p = 2 moves lo to 2, p = 3 moves hi to 3, and 2 is returned. Among equal times
  // this finds the last, except at the first keyframe's time, which the early return maps to 0.
  int32_t lo = 0, hi = n, p = n / 2;
  for (;;) {
    if (t < ch->times[p])
      hi = p;
    else
      lo = p;
    if (hi - lo <= 1) return lo;
    p = lo + (hi - lo) / 2;
  }
}

int32_t canim_channel_index_for_command(const canim_channel *ch, int32_t t, int32_t c) {
  if (!ch || ch->num_states <= 0) return -1;
  const int32_t k = canim_channel_index_for_t(ch, t);
  // A match at or before k wins over a closer one after it: with k = 5 and matches at 1 and 6 the
  // result is 1.
  for (int32_t i = k; i >= 0; i--)
    if (ch->commands[i] == c) return i;
  for (int32_t i = k; i < ch->num_states; i++)
    if (ch->commands[i] == c) return i;
  return -1;
}

int32_t canim_channel_insert_state(canim_channel *ch, int32_t t) {
  if (!ch) return -1;
  const int32_t n = ch->num_states;
  int32_t at;
  // Times 0, 10, 10, 20 with t = 10 give index 2, so the new keyframe goes to 3, behind its
  // equals.
  if (n == 0 || t < ch->times[0])
    at = 0;
  else if (t == ch->times[0])
    at = 1;
  else
    at = canim_channel_index_for_t(ch, t) + 1;
  if (n >= ch->max_states) {
    const int32_t count = n;
    if (canim_channel_set_num_states(ch, ch->max_states + 1)) return -1;
    // The growth call raised num_states to the new capacity; the true count is put back until the
    // shift below is done.
    ch->num_states = count;
  }
  const size_t size = static_cast<size_t>(ch->state_size);
  const size_t after = static_cast<size_t>(n - at);
  if (size > 0) {
    move_bytes(state_at(ch, at + 1), state_at(ch, at), size * after);
    std::memset(state_at(ch, at), 0, size);
  }
  move_bytes(ch->times + at + 1, ch->times + at, sizeof(int32_t) * after);
  move_bytes(ch->commands + at + 1, ch->commands + at, sizeof(int32_t) * after);
  ch->times[at] = t;
  ch->commands[at] = 0;
  ch->num_states = n + 1;
  return at;
}

void canim_channel_clear(canim_channel *ch) {
  if (ch) ch->num_states = 0;
}

void canim_channel_delete(canim_channel *ch, int32_t k) {
  if (!ch || k < 0 || ch->num_states <= 0) return;
  const int32_t last = ch->num_states - 1;
  if (k > last) k = last;
  const size_t size = static_cast<size_t>(ch->state_size), after = static_cast<size_t>(last - k);
  if (size > 0) move_bytes(state_at(ch, k), state_at(ch, k + 1), size * after);
  move_bytes(ch->times + k, ch->times + k + 1, sizeof(int32_t) * after);
  move_bytes(ch->commands + k, ch->commands + k + 1, sizeof(int32_t) * after);
  ch->num_states = last;
}

void canim_channel_evaluate(const canim_channel *ch, int32_t t, float *out) { evaluate_linear(ch, t, out, 3); }

void canim_channel_evaluate_nonlinear(const canim_channel *ch, int32_t t, float *out) {
  if (!ch || ch->num_states <= 0) return;
  const int32_t n = floats_of(ch, 3);
  int32_t k;
  float h;
  if (!fraction_for_t(ch, t, &k, &h)) {
    for (int32_t c = 0; c < n; c++) out[c] = state_float(ch, k, c);
    return;
  }
  const int32_t last = ch->num_states - 1;
  float sum[3] = {0, 0, 0}, total = 0.0f;
  for (int32_t o = -1; o <= 2; o++) {
    // Neighbours outside the channel repeat its end keyframe: k = 0 uses keyframe 0 for both o =
    // -1 and o = 0.
    const int32_t i = k + o < 0 ? 0 : k + o > last ? last : k + o;
    // The distance from t in keyframe steps. At h = 0 the weights are practically 0, 1, 0, 0, so t
    // on a keyframe returns its state; between distances 1 and 2 they are negative.
    const double d = static_cast<double>(static_cast<float>(o) - h);
    const float w = static_cast<float>((2.0 - std::fabs(d)) * std::cos(d * kPi / 2) * 0.5);
    total += std::fabs(w);
    for (int32_t c = 0; c < n; c++) sum[c] += w * state_float(ch, i, c);
  }
  for (int32_t c = 0; c < n; c++) out[c] = total == 0.0f ? 0.0f : sum[c] / total;
}

void cactor_evaluate(const cactor *actor, int32_t t, float *out0, float *out1, float *out2) {
  float *out[3] = {out0, out1, out2};
  for (int32_t i = 0; i < 3; i++) {
    const float preset = i == 0 ? 1.0f : 0.0f;
    out[i][0] = out[i][1] = out[i][2] = preset;
    if (actor) canim_channel_evaluate(actor->transform[i], t, out[i]);
  }
}

// The block needs 4 * num_bones + 4 floats: four for each bone, then the anchor. Bones without
// keyframes keep what dat held, so the caller fills it beforehand.
void cactor_evaluate_bones(const cactor *actor, int32_t t, float *dat, int32_t num_bones) {
  if (!actor || !dat || num_bones < 0) return;
  const int32_t bones = actor->num_bone_channels < num_bones ? actor->num_bone_channels : num_bones;
  for (int32_t i = 0; i < bones; i++) {
    const canim_channel *ch = actor->bones[i];
    if (!ch || ch->num_states <= 0) continue;
    float *v = dat + 4 * static_cast<size_t>(i);
    const int32_t k = canim_channel_index_for_t(ch, t);
    // The keyframe at or before t decides, so a held value stays until the next keyframe's time
    // and then jumps.
    if (ch->commands[k] == CANIM_HOLD) {
      const int32_t n = floats_of(ch, 4);
      for (int32_t c = 0; c < n; c++) v[c] = state_float(ch, k, c);
    } else {
      evaluate_linear(ch, t, v, 4);
    }
  }
  const canim_channel *an = actor->anchor;
  // The size test covers the reads below, which reach float 5, bytes 20 to 23 of the state.
  if (!an || an->num_states <= 0 || an->state_size < CANIM_ANCHOR_STATE) return;
  const int32_t k = canim_channel_index_for_t(an, t);
  int32_t found = -1;
  for (int32_t i = k; i >= 0 && found < 0; i--)
    if (state_int(an, i, 0) == CANIM_ANCHOR_KIND) found = i;
  for (int32_t i = k; i < an->num_states && found < 0; i++)
    if (state_int(an, i, 0) == CANIM_ANCHOR_KIND) found = i;
  if (found < 0) return;
  float *anchor = dat + 4 * static_cast<size_t>(num_bones);
  for (int32_t c = 0; c < 3; c++) anchor[c] = state_float(an, found, 3 + c);
  const int32_t ref = state_int(an, found, 1);
  // The reference is an integer kept bit for bit in the fourth float slot, so a reader must copy
  // the bytes out rather than convert the float.
  std::memcpy(anchor + 3, &ref, 4);
}
