// Skeletal animation: keyframe search, insertion and deletion, linear and
// smooth evaluation, actors and their bone and anchor channels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/wexo_anim.h"
#include "media/wexo_skeleton.h"
#include "media_fixture.h"
#include "wexo_mem.h"

namespace {

// A channel of the given times, each state the floats given for it (or zero).
canim_channel *channel(int32_t state_size, const std::vector<int32_t> &times,
                       const std::vector<std::vector<float>> &states = {}) {
  canim_channel *ch = wexo_create_anim_channel(state_size);
  // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
  // returns a pointer.
  EXPECT_EQ(canim_channel_set_num_states(ch, int32_t(times.size())), 0);
  for (size_t k = 0; k < times.size(); k++) {
    ch->times[k] = times[k];
    if (k < states.size()) std::memcpy(ch->states + k * size_t(state_size), states[k].data(), 4 * states[k].size());
  }
  return ch;
}

std::vector<int32_t> times_of(const canim_channel *ch) { return std::vector<int32_t>(ch->times, ch->times + ch->num_states); }

// A time at or before the first keyframe gives index 0 even when later keyframes share that time,
// so five keyframes at 0 give 0 for t = 0 but 4 for t = 1. Further on, the last of equal times
// wins, so {0, 10, 10, 20} gives 2 for t = 10. An empty channel also gives 0, so the result does
// not prove that a keyframe exists.
TEST(Keyframes, SearchForTheLastAtOrBefore) {
  struct Case {
    std::vector<int32_t> times;
    int32_t t, want;
  } cases[] = {
      {{0, 10, 20, 30}, 25, 2}, {{0, 10, 20, 30}, 35, 3}, {{0, 10, 20, 30}, -5, 0}, {{0, 10, 20, 30}, 0, 0},
      {{0, 10, 10, 20}, 10, 2}, {{0, 10, 20, 30}, 30, 3}, {{0, 10, 20, 30}, 9, 0},  {{5}, 100, 0},
      {{}, 3, 0},               {{0, 0, 0, 0, 0}, 0, 0},  {{0, 0, 0, 0, 0}, 1, 4},  {{1, 2, 3, 4, 5, 6, 7}, 6, 5},
  };
  for (const Case &c : cases) {
    canim_channel *ch = channel(12, c.times);
    EXPECT_EQ(canim_channel_index_for_t(ch, c.t), c.want) << "t = " << c.t << " over " << c.times.size();
    wexo_destroy_anim_channel(ch);
  }
}

TEST(Keyframes, InsertDeleteAndCommands) {
  canim_channel *ch = channel(12, {0, 10, 20}, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
  ch->commands[0] = 7;
  ch->commands[2] = 5;
  EXPECT_EQ(ch->max_states, 3);
  // Time 15 falls after keyframe 1, so it goes in at index 2 and pushes the keyframe at 20 to
  // index 3.
  EXPECT_EQ(canim_channel_insert_state(ch, 15), 2);
  EXPECT_EQ(ch->max_states, 4) << "grows by exactly one";
  EXPECT_EQ(times_of(ch), (std::vector<int32_t>{0, 10, 15, 20}));
  EXPECT_EQ(ch->commands[2], 0);
  EXPECT_EQ(ch->commands[3], 5) << "later keyframes move up with their commands";
  float v[3];
  // States are 12 bytes each here, so the one that moved to index 3 starts at byte 36.
  std::memcpy(v, ch->states + 3 * 12, 12);
  EXPECT_EQ(v[0], 3.0f) << "and their states";

  // The command search looks back from t's keyframe first, then forward.
  EXPECT_EQ(canim_channel_index_for_command(ch, 17, 7), 0);
  EXPECT_EQ(canim_channel_index_for_command(ch, 17, 5), 3);
  EXPECT_EQ(canim_channel_index_for_command(ch, 17, 0), 2);
  EXPECT_EQ(canim_channel_index_for_command(ch, 17, 9), -1);

  // The keyframe at -4 becomes the first of five, so 99 is then appended at index 5.
  EXPECT_EQ(canim_channel_insert_state(ch, -4), 0);
  EXPECT_EQ(canim_channel_insert_state(ch, 99), 5);
  EXPECT_EQ(times_of(ch), (std::vector<int32_t>{-4, 0, 10, 15, 20, 99}));
  canim_channel_delete(ch, 1);
  EXPECT_EQ(times_of(ch), (std::vector<int32_t>{-4, 10, 15, 20, 99}));
  canim_channel_delete(ch, 50);
  EXPECT_EQ(times_of(ch), (std::vector<int32_t>{-4, 10, 15, 20})) << "past the end removes the last";
  // A negative index is ignored, unlike one past the end.
  canim_channel_delete(ch, -1);
  EXPECT_EQ(ch->num_states, 4);
  canim_channel_clear(ch);
  EXPECT_EQ(ch->num_states, 0);
  // An emptied channel must take a delete and a search without effect and still accept a new
  // keyframe.
  canim_channel_delete(ch, 0);
  EXPECT_EQ(ch->num_states, 0);
  EXPECT_EQ(canim_channel_index_for_command(ch, 0, 0), -1);
  EXPECT_EQ(canim_channel_insert_state(ch, 8), 0);
  wexo_destroy_anim_channel(ch);

  canim_channel *two = channel(12, {5, 10});
  EXPECT_EQ(canim_channel_insert_state(two, 5), 1) << "the first keyframe's time goes after it";
  canim_channel *same = channel(12, {5, 5, 5});
  EXPECT_EQ(canim_channel_insert_state(same, 5), 1) << "even when later ones share it";
  wexo_destroy_anim_channel(two);
  wexo_destroy_anim_channel(same);

  canim_channel *sized = wexo_create_anim_channel(16);
  EXPECT_EQ(canim_channel_set_num_states(sized, 5), 0);
  EXPECT_EQ(sized->max_states, 5);
  // Shrinking the count keeps the capacity, so 2 states are in use while room for 5 remains.
  EXPECT_EQ(canim_channel_set_num_states(sized, 2), 0);
  EXPECT_EQ(sized->max_states, 5);
  EXPECT_EQ(canim_channel_set_num_states(sized, -3), 0);
  EXPECT_EQ(sized->num_states, 0) << "a negative count sets 0";
  wexo_destroy_anim_channel(sized);
  wexo_destroy_anim_channel(nullptr);

  // States of no bytes have no state array at all.
  canim_channel *empty = wexo_create_anim_channel(0);
  // The times must still be sorted and moved when there are no state bytes: inserting 1 before 3
  // and deleting index 0 leaves 3.
  EXPECT_EQ(canim_channel_insert_state(empty, 3), 0);
  EXPECT_EQ(canim_channel_insert_state(empty, 1), 0);
  canim_channel_delete(empty, 0);
  EXPECT_EQ(times_of(empty), (std::vector<int32_t>{3}));
  // The value 4 is a marker that shows evaluation writes nothing for a state of no bytes.
  float keep[3] = {4, 4, 4};
  canim_channel_evaluate(empty, 3, keep);
  EXPECT_EQ(keep[0], 4.0f);
  wexo_destroy_anim_channel(empty);
}

TEST(Keyframes, LinearAndSmoothEvaluation) {
  canim_channel *ch = channel(12, {0, 10}, {{0, 0, 0}, {10, 20, 30}});
  // Between the keyframes the values change in proportion, so t = 2 gives 0.2 of (10, 20, 30).
  // Outside them the nearer end keyframe is returned, with no extrapolation.
  struct Case {
    int32_t t;
    cvector want;
  } cases[] = {{5, {5, 10, 15}}, {50, {10, 20, 30}}, {-7, {0, 0, 0}}, {10, {10, 20, 30}}, {2, {2, 4, 6}}};
  for (const Case &c : cases) {
    cvector out = {-1, -1, -1};
    canim_channel_evaluate(ch, c.t, &out.x);
    EXPECT_TRUE(media_test::near(out, c.want, 1e-5)) << "t = " << c.t;
  }
  wexo_destroy_anim_channel(ch);

  canim_channel *flat = channel(12, {0, 10, 20, 30}, {{4, 6, 8}, {4, 6, 8}, {4, 6, 8}, {4, 6, 8}});
  cvector out;
  // At t = 15 the two outer keyframes weigh about -0.18 each and the two inner ones 0.53 each.
  // Their sum, 0.71, is divided by the sum of their magnitudes, 1.41, so four equal states of (4,
  // 6, 8) come out as (2, 3, 4).
  canim_channel_evaluate_nonlinear(flat, 15, &out.x);
  EXPECT_TRUE(media_test::near(out, {2, 3, 4}, 1e-5)) << "halfway the weights' sum is half their magnitudes'";
  wexo_destroy_anim_channel(flat);

  canim_channel *steps = channel(12, {0, 10, 20, 30}, {{1, 2, 3}, {-5, 7, 0}, {9, 9, 9}, {0, 0, 1}});
  // At a keyframe's own time its state must come back with no pull from its neighbours, also at
  // the two ends, where one side has no neighbour.
  for (int32_t k = 0; k < 4; k++) {
    canim_channel_evaluate_nonlinear(steps, 10 * k, &out.x);
    const float *s = reinterpret_cast<const float *>(steps->states + 12 * k);
    EXPECT_TRUE(media_test::near(out, {s[0], s[1], s[2]}, 1e-6)) << "keyframe " << k;
  }
  wexo_destroy_anim_channel(steps);

  // Equal times, and times whose difference passes the int32 range.
  canim_channel *odd = channel(12, {-2000000000, 2000000000, 2000000000}, {{0, 0, 0}, {8, 8, 8}, {1, 1, 1}});
  // The first two keyframes are 4000000000 apart, more than an int32 holds; t = 0 is halfway, so 0
  // and 8 give 4.
  canim_channel_evaluate(odd, 0, &out.x);
  EXPECT_TRUE(media_test::near(out, {4, 4, 4}, 1e-5));
  // Two keyframes share this time, and the later one's state is expected exactly.
  canim_channel_evaluate(odd, 2000000000, &out.x);
  EXPECT_TRUE(media_test::near(out, {1, 1, 1}, 0));
  wexo_destroy_anim_channel(odd);

  // A state too small for three floats gives what it has.
  canim_channel *narrow = channel(4, {0, 10}, {{2}, {4}});
  // The -1 values mark y and z, which a state of one float must leave untouched.
  cvector partial = {-1, -1, -1};
  canim_channel_evaluate(narrow, 5, &partial.x);
  EXPECT_TRUE(media_test::near(partial, {3, -1, -1}, 1e-6));
  canim_channel_evaluate_nonlinear(narrow, 5, &partial.x);
  // The outer keyframes are clamped to the two there are: weights of -0.18
  // and 0.53 on each, (2 * 0.35 + 4 * 0.35) / 1.41.
  EXPECT_TRUE(media_test::near(partial, {1.5f, -1, -1}, 1e-5));
  wexo_destroy_anim_channel(narrow);
}

TEST(Actors, CreationDeletionAndTransforms) {
  const int before = wexo_items_created;
  canim *anim = wexo_create_anim();
  EXPECT_EQ(wexo_items_created, before + 1);
  for (int i = 0; i < 4; i++) EXPECT_EQ(canim_new_actor(anim), i);
  EXPECT_EQ(anim->max_actors, 4) << "grown by one record per actor";
  // This reference points into the actors array, so it is read only before the deletions below
  // move records about.
  const cactor &a3 = anim->actors[3];
  EXPECT_STREQ(a3.name, "actor3");
  EXPECT_STREQ(a3.name2, "");
  for (int32_t r : a3.ref) EXPECT_EQ(r, -1);
  EXPECT_EQ(a3.num_bone_channels, 0);
  EXPECT_EQ(a3.transform[0]->state_size, 12);
  EXPECT_EQ(a3.anchor->state_size, 24);

  float s[3], p[3], r[3];
  // Channels without keyframes give defaults: ones in the first output and zeros in the other two.
  cactor_evaluate(&anim->actors[0], 5, s, p, r);
  EXPECT_TRUE(media_test::near({s[0], s[1], s[2]}, {1, 1, 1}, 0));
  EXPECT_TRUE(media_test::near({p[0], p[1], p[2]}, {0, 0, 0}, 0));
  EXPECT_TRUE(media_test::near({r[0], r[1], r[2]}, {0, 0, 0}, 0));
  // A keyframe in transform[1] must change the second output alone.
  canim_channel *move = anim->actors[0].transform[1];
  const float key[3] = {3, 4, 5};
  const int32_t k = canim_channel_insert_state(move, 0);
  std::memcpy(move->states + 12 * k, key, 12);
  cactor_evaluate(&anim->actors[0], 5, s, p, r);
  EXPECT_TRUE(media_test::near({p[0], p[1], p[2]}, {3, 4, 5}, 0));
  EXPECT_TRUE(media_test::near({s[0], s[1], s[2]}, {1, 1, 1}, 0));

  ASSERT_EQ(cactor_set_num_bone_channels(&anim->actors[3], 3), 0);
  anim->actors[3].bones[1] = wexo_create_anim_channel(16);
  // Kept to check that the moved actor still holds this very channel and not a copy.
  canim_channel *moved = anim->actors[3].bones[1];
  ASSERT_EQ(cactor_set_num_bone_channels(&anim->actors[2], 2), 0);
  anim->actors[2].bones[0] = wexo_create_anim_channel(16);
  // Deletion does not keep the order: actors 0, 1, 2, 3 become 3, 1, 2.
  canim_delete_actor(anim, 0);
  EXPECT_EQ(anim->num_actors, 3);
  EXPECT_STREQ(anim->actors[0].name, "actor3") << "the last actor moves into the slot";
  EXPECT_EQ(anim->actors[0].bones[1], moved) << "with its channels";
  // Index 2 is now the last actor, so none moves in, and the record left past the count has an
  // empty name.
  canim_delete_actor(anim, 2);
  EXPECT_STREQ(anim->actors[2].name, "");
  // Indexes outside the actors in use are ignored.
  canim_delete_actor(anim, 5);
  canim_delete_actor(anim, -1);
  EXPECT_EQ(anim->num_actors, 2);
  // Cutting the count from 3 to 1 destroys the channel in slot 1, so the pointer in moved must not
  // be used from here on.
  ASSERT_EQ(cactor_set_num_bone_channels(&anim->actors[0], 1), 0);
  EXPECT_EQ(anim->actors[0].num_bone_channels, 1) << "the dropped channels are destroyed";
  canim_destroy_actor(anim, 0);
  // The second call meets a record that is already emptied and must not free its channels again.
  canim_destroy_actor(anim, 0);
  EXPECT_EQ(anim->actors[0].num_bone_channels, 0);
  EXPECT_EQ(anim->actors[0].anchor, nullptr);
  wexo_clear_anim(anim);
  EXPECT_EQ(anim->num_actors, 0);
  EXPECT_NE(anim->actors, nullptr) << "the array stays";
  // Numbering starts again at 0 after a clear, and the capacity of 4 is reused.
  EXPECT_EQ(canim_new_actor(anim), 0);
  EXPECT_EQ(anim->max_actors, 4);
  wexo_destroy_anim(anim);

  canim *three = wexo_create_anim();
  for (int i = 0; i < 3; i++) canim_new_actor(three);
  canim_delete_actor(three, 0);
  EXPECT_STREQ(three->actors[0].name, "actor2");
  EXPECT_EQ(three->num_actors, 2);
  wexo_destroy_anim(three);
  // Null is accepted by these calls; canim_new_actor reports it with -1.
  wexo_destroy_anim(nullptr);
  canim_delete_actor(nullptr, 0);
  wexo_clear_anim(nullptr);
  EXPECT_EQ(canim_new_actor(nullptr), -1);
  EXPECT_EQ(wexo_items_created, before);
}

// A bone keyframe of four values.
void bone_key(canim_channel *ch, int32_t t, std::vector<float> v, int32_t command = 0) {
  // The insert picks the index that keeps the times sorted. A bone state is 16 bytes, so v must
  // hold at least four floats.
  const int32_t k = canim_channel_insert_state(ch, t);
  std::memcpy(ch->states + 16 * k, v.data(), 16);
  ch->commands[k] = command;
}

// Builds a 24-byte state: the kind, the reference and a zero as three int32 values, then the
// position as three floats from byte 12.
void anchor_key(canim_channel *ch, int32_t t, int32_t kind, int32_t ref, cvector pos) {
  const int32_t k = canim_channel_insert_state(ch, t);
  const int32_t head[3] = {kind, ref, 0};
  std::memcpy(ch->states + 24 * k, head, 12);
  std::memcpy(ch->states + 24 * k + 12, &pos, 12);
}

TEST(Actors, BoneValuesAndAnchor) {
  canim *anim = wexo_create_anim();
  const int32_t ai = canim_new_actor(anim);
  ASSERT_EQ(ai, 0);
  cactor *a = &anim->actors[ai];
  ASSERT_EQ(cactor_set_num_bone_channels(a, 5), 0);
  for (int b = 0; b < 5; b++) {
    if (b == 3) continue;  // a missing channel
    a->bones[b] = wexo_create_anim_channel(16);
    bone_key(a->bones[b], 0, {0, 0, 0, 1}, b == 0 ? CANIM_HOLD : 0);
    bone_key(a->bones[b], 10, {1, 2, 3, 11});
  }

  // A 2-bone block: bones 0 and 1 and the anchor at values 8-11, nothing past it.
  std::vector<float> block(12 + 4, -7.0f);
  anchor_key(a->anchor, 0, 1, 0, {9, 9, 9});
  cactor_evaluate_bones(a, 7, block.data(), 2);
  EXPECT_EQ(std::vector<float>(block.begin(), block.begin() + 4), (std::vector<float>{0, 0, 0, 1}))
      << "command 1 holds keyframe 0";
  // Bone 1 has no hold command, so t = 7 of 10 gives 0.7 in its first value and 1 + 0.7 * 10 = 8
  // in its fourth.
  EXPECT_NEAR(block[4], 0.7f, 1e-6);
  EXPECT_NEAR(block[7], 8.0f, 1e-5);
  for (int v = 8; v < 16; v++) EXPECT_EQ(block[size_t(v)], -7.0f) << "no anchor keyframe of kind 2: value " << v;

  anchor_key(a->anchor, 5, CANIM_ANCHOR_KIND, -1, {1, 2, 3});
  anchor_key(a->anchor, 20, CANIM_ANCHOR_KIND, 1, {4, 5, 6});
  cactor_evaluate_bones(a, 3, block.data(), 2);  // before the first kind-2 key: the scan forward finds it
  EXPECT_EQ(std::vector<float>(block.begin() + 8, block.begin() + 11), (std::vector<float>{1, 2, 3}));
  // The position takes values 8 to 10, and the reference is read through its accessor; values from
  // 12 on lie past the anchor.
  EXPECT_EQ(cmodel_bone_dat_anchor_ref(block.data(), 2), -1);
  for (int v = 12; v < 16; v++) EXPECT_EQ(block[size_t(v)], -7.0f) << v;
  cactor_evaluate_bones(a, 25, block.data(), 2);
  EXPECT_EQ(std::vector<float>(block.begin() + 8, block.begin() + 11), (std::vector<float>{4, 5, 6}));
  EXPECT_EQ(cmodel_bone_dat_anchor_ref(block.data(), 2), 1);

  // A block of more bones than channels: the anchor stays at its own place;
  // the missing channel 3 leaves bone 3 as it was.
  std::vector<float> big(4 * 7 + 4, -7.0f);
  // The anchor's place follows the block's 7 bones and not the actor's 5 channels, so it starts at
  // value 4 * 7 = 28. At t = 10 it still has the position keyed at 5: anchors are held, as
  // blending towards the keyframe at 20 would give (2, 3, 4).
  cactor_evaluate_bones(a, 10, big.data(), 7);
  EXPECT_EQ(std::vector<float>(big.begin() + 16, big.begin() + 20), (std::vector<float>{1, 2, 3, 11}));
  EXPECT_EQ(big[12], -7.0f);
  EXPECT_EQ(big[20], -7.0f) << "bone 5 has no channel";
  EXPECT_EQ(std::vector<float>(big.begin() + 28, big.begin() + 31), (std::vector<float>{1, 2, 3}));
  wexo_destroy_anim(anim);
}

TEST(Actors, EvaluatedPoseDrivesTheModel) {
  // An actor turning bone 0 of a two-bone chain a quarter turn over ten
  // units of time, held at the end.
  cmodel *m = wexo_create_model();
  for (float x : {0.0f, 1.0f, 2.0f}) cmodel_new_vertex(m, x, 0, 0);
  for (int b = 0; b < 2; b++) {
    cmodel_new_polygon(m, 2);
    m->polys[b].indices[0] = b;
    m->polys[b].indices[1] = b + 1;
  }
  m->bone_vertices[2].bone_a = 1;
  cmodel_decorate(m);
  // The size is in bytes, so it is divided by 4 to count floats.
  std::vector<float> dat(size_t(m->bone_dat_size / 4));
  // Fills in the model's own pose first, because the actor has a channel for bone 0 only and
  // evaluation leaves bone 1's values as they are.
  cmodel_calculate_bone_vertices(m, dat.data());

  canim *anim = wexo_create_anim();
  const int32_t ai = canim_new_actor(anim);
  ASSERT_EQ(ai, 0);
  cactor *a = &anim->actors[ai];
  cactor_set_num_bone_channels(a, 1);
  a->bones[0] = wexo_create_anim_channel(16);
  bone_key(a->bones[0], 0, {0, 0, 0, 1});
  bone_key(a->bones[0], 10, {1.5707964f, 0, 0, 1});
  // The order matters: the pose goes into the block, the matrices are made from the block, and the
  // vertices are evaluated from the matrices.
  cactor_evaluate_bones(a, 10, dat.data(), m->num_bones);
  cmodel_calculate_matrices(m, dat.data());
  std::vector<cvector> out(3);
  cmodel_evaluate_bone_vertices(m, out.data());
  // Bone 0 swings its end from (1, 0, 0) to (0, 0, 1), and bone 1 still points along x from there,
  // which puts vertex 2 at (1, 0, 1). If bone 1 turned as well, it would end at (0, 0, 2).
  EXPECT_TRUE(media_test::near(out[2], {1, 0, 1}, 1e-5));
  wexo_destroy_anim(anim);
  wexo_destroy_model(m);
}

}  // namespace
