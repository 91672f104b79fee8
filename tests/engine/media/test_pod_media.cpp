// Models and animations in pod files: round trips to the same bytes, bone
// numbers clamped on reading, the bone-record assertion of the writer, and
// hostile chunks refused with a log line and nothing left alive.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_pod_media.h"
#include "media/wexo_media_util.h"
#include "media/wexo_skeleton.h"
#include "../tool_util.h"
#include "media_fixture.h"
#include "pod_media_fixture.h"
#include "wexo_pod_media.h"
#include "wexo_synth.h"

namespace {

using namespace pod_media_fixture;
using pod_fixture::load_bytes;
using pod_fixture::pod_bytes;

// Gives the bits of a float, so that a comparison sees the exact stored word and not just an equal
// value: 0 and -0 are equal as floats but differ here.
uint32_t word_of(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// Writes a pod, reads it back and writes it again. Equal bytes show only that reader and writer
// agree with each other, so the fields are also checked one by one against known values.
TEST(PodMedia, ModelMaterialAndAnimationRoundTrip) {
  const int before = wexo_items_created;
  cpod *pod = make_media_pod();
  const std::string first = pod_bytes(pod, false);
  cpod *back = load_bytes(first);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(pod_bytes(back, false), first);
  EXPECT_EQ(pod_bytes(back, true), first) << "media chunks have no packed form";

  // The vertex as its three float words, right after the counts.
  const size_t at = 8 + 68 + 8 + 12;
  // The offset is 96, its last 12 bytes being the three counts. The words are 0.5, -1.25 and 3 as
  // floats; the middle one has its top bit set and needs the cast to fit a signed word.
  EXPECT_EQ(first.substr(at, 12), i32s({0x3f000000, int32_t(0xbfa00000), 0x40400000}));

  const cmodel *m = static_cast<const cmodel *>(cpod_get_item(back, 0, CPOD_MODEL));
  ASSERT_NE(m, nullptr);
  const cmodel *orig = static_cast<const cmodel *>(cpod_get_item(pod, 0, CPOD_MODEL));
  EXPECT_EQ(m->num_vertices, 5);
  EXPECT_EQ(m->num_polys, 4);
  EXPECT_EQ(m->num_bones, 2);
  EXPECT_EQ(word_of(m->vertices[0].y), 0xbfa00000u);
  // A corner of -1, as a deleted vertex leaves it, must come through the file unchanged and not be
  // refused or pulled into range.
  EXPECT_EQ(m->polys[2].indices[2], -1);
  EXPECT_EQ(m->polys[2].uv[1].u, 65536);
  EXPECT_EQ(m->polys[2].attr_a, -2);
  EXPECT_EQ(m->polys[3].num_vertices, 4);
  ASSERT_NE(m->bone_vertices, nullptr);
  for (int32_t j = 0; j < 5; j++) {
    EXPECT_EQ(m->bone_vertices[j].bone_a, orig->bone_vertices[j].bone_a);
    // Quarters are exact in binary, so the weights 0, 0.25, 0.5, 0.75 and 1 can be compared
    // without a tolerance.
    EXPECT_EQ(m->bone_vertices[j].weight, 0.25f * float(j));
  }
  // A model chunk holds vertices, polygons and bone records but no parents and no bone data, as
  // the hand-built ones below show. Both are worked out again on loading: two bones of 16 and 16
  // more make 48.
  EXPECT_EQ(m->bone_dat_size, 16 * 2 + 16) << "decorated";
  EXPECT_EQ(m->bone_parent[1], 0);

  const canim *a = static_cast<const canim *>(cpod_get_item(back, 2, CPOD_ANIM));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->num_actors, 2);
  EXPECT_EQ(a->value_b, -9);
  const cactor &second = a->actors[1];
  EXPECT_STREQ(second.name, "actor1");
  EXPECT_STREQ(second.name2, "second");
  EXPECT_EQ(second.ref[0], -1) << "reference 0 is not stored";
  EXPECT_EQ(second.ref[3], -31);
  EXPECT_EQ(second.value_c, 101);
  EXPECT_EQ(second.value_d, 201);
  ASSERT_EQ(second.num_bone_channels, 2);
  EXPECT_EQ(second.bones[0], nullptr) << "the missing channel stays missing";
  ASSERT_NE(second.bones[1], nullptr);
  EXPECT_EQ(second.bones[1]->num_states, 2);
  EXPECT_EQ(second.bones[1]->times[1], 31);
  EXPECT_EQ(second.bones[1]->commands[0], CANIM_HOLD);
  EXPECT_EQ(second.transform[2]->commands[0], 3);
  // A channel without keyframes is still a channel: it comes back as an object with 0 states,
  // while the missing bone channel above comes back as null.
  EXPECT_EQ(second.transform[1]->num_states, 0);
  float bone[CMODEL_BONE_VALUES * 2 + 4] = {};
  // Time 31 is the second keyframe's own time on bone 1. The values of bone 1 start at
  // CMODEL_BONE_VALUES, after those of bone 0.
  cactor_evaluate_bones(&second, 31, bone, 2);
  EXPECT_EQ(bone[CMODEL_BONE_VALUES + 0], 1.5f);
  EXPECT_EQ(cmodel_bone_dat_anchor_ref(bone, 2), -1);

  const csound *s8 = static_cast<const csound *>(cpod_get_item(back, 3, CPOD_SOUND));
  const csound *s16 = static_cast<const csound *>(cpod_get_item(back, 4, CPOD_SOUND));
  ASSERT_NE(s8, nullptr);
  ASSERT_NE(s16, nullptr);
  EXPECT_EQ(s8->samples, 100);
  EXPECT_EQ(s8->bits, 8);
  EXPECT_EQ(s8->frequency, 11025);
  EXPECT_EQ(s8->channels, 1);
  EXPECT_EQ(s16->samples, 37);
  EXPECT_EQ(s16->bits, 16);
  // 37 samples of 16 bits are 74 bytes.
  EXPECT_EQ(std::memcmp(s16->data, static_cast<const csound *>(cpod_get_item(pod, 4, 0))->data, 74), 0);

  // The loaded synth generates what the original does.
  csynth *syn = static_cast<csynth *>(cpod_get_item(back, 5, CPOD_SYNTH));
  csynth *orig_syn = static_cast<csynth *>(cpod_get_item(pod, 5, CPOD_SYNTH));
  ASSERT_NE(syn, nullptr);
  EXPECT_EQ(syn->sample_count, 2000);
  EXPECT_EQ(syn->seed, 1234);
  EXPECT_EQ(syn->nodes[5].stored_value, -77);
  EXPECT_EQ(syn->nodes[5].table[2], 120);
  EXPECT_EQ(syn->nodes[20].slots[12].source, 5);
  csound *want = wexo_create_sound(500, 16), *got = wexo_create_sound(500, 16);
  wexo_synth_generate(orig_syn, want, 0);
  wexo_synth_generate(syn, got, 0);
  const int16_t *w = static_cast<const int16_t *>(want->data);
  int loud = 0;
  for (int i = 0; i < 500; i++) loud += w[i] != 0;
  // Two silent sounds would also be equal. Asking for more than 400 non-zero samples out of 500
  // makes the comparison of the 1000 bytes mean something.
  EXPECT_GT(loud, 400);
  EXPECT_EQ(std::memcmp(want->data, got->data, 1000), 0);
  wexo_destroy_sound(want);
  wexo_destroy_sound(got);

  wexo_destroy_pod(back);
  wexo_destroy_pod(pod);
  EXPECT_EQ(wexo_items_created, before);
}

// The same through a file on disk (the reader's other kind of stream).
TEST(PodMedia, RoundTripThroughADiskFile) {
  test_util::TempDir dir;
  const std::string path = dir / "media.pod";
  cpod *pod = make_media_pod();
  ASSERT_EQ(wexo_save_pod(path.c_str(), pod), WEXO_POD_SAVED);
  cpod *back = wexo_load_pod(path.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(pod_bytes(back, false), pod_bytes(pod, false));
  wexo_destroy_pod(back);
  wexo_destroy_pod(pod);
}

// The byte-level walker of the front-end tests finds what the writer wrote.
TEST(PodMedia, WalkerReadsTheWrittenLayouts) {
  test_util::TempDir dir;
  const std::string path = dir / "media.pod";
  cpod *pod = make_media_pod();
  ASSERT_TRUE(test_util::write_file(path, pod_bytes(pod, false)));
  // The pod can go before the check, because the walker only reads the file.
  wexo_destroy_pod(pod);
  // The list names the six items in the order they were added. The script runs as a process of its
  // own, and an exit code of 0 means that it found them.
  EXPECT_EQ(tool_util::run({"/usr/bin/python3", VORN5_SOURCE_DIR "/tests/engine/media/check_pod_walk.py", path,
                            "model,material,animation,sound,sound,synth"}),
            0);
}

// The counts are given apart from the bytes that follow, so a test can state counts which the
// bytes do not bear out. The size field stays 0: the reader finds the end of a model from its
// counts.
std::string model_chunk(int32_t nv, int32_t np, int32_t nb, const std::string &rest) {
  return chunk("CMOD", 0, i32s({nv, np, nb}) + rest);
}

TEST(PodMedia, BoneNumbersAreClampedIntoTheBones) {
  // Two vertices, three bones; the records name bones 99, 1, 0 and 65535.
  std::string body = f32(0) + f32(0) + f32(0) + f32(1) + f32(0) + f32(0);
  // Each bone takes 30 bytes: the corner count and two attributes as 16-bit numbers, then for each
  // of its 2 corners an index and two texture coordinates as 32-bit numbers.
  for (int b = 0; b < 3; b++) body += i16s({2, 0, 0}) + i32s({0, 0, 0, 1, 0, 0});
  body += i16s({99, 1}) + f32(0.5f) + i16s({0, 65535}) + f32(1);
  cpod *pod = load_bytes(header() + model_chunk(2, 3, 3, body));
  ASSERT_NE(pod, nullptr);
  const cmodel *m = static_cast<const cmodel *>(cpod_get_item(pod, 0, CPOD_MODEL));
  EXPECT_EQ(m->bone_vertices[0].bone_a, 2);
  EXPECT_EQ(m->bone_vertices[0].bone_b, 1);
  EXPECT_EQ(m->bone_vertices[0].weight, 0.5f);
  EXPECT_EQ(m->bone_vertices[1].bone_a, 0);
  // The highest bone is 2, so 99 and 65535 both become 2. The number is read as unsigned: taken as
  // signed, 65535 would be -1 and would be clamped to 0.
  EXPECT_EQ(m->bone_vertices[1].bone_b, 2);
  wexo_destroy_pod(pod);
}

// Puts both kinds of mismatch into one pod, records without bones and bones without records. The
// writer has to log each and still write chunks whose layout fits their counts, or the items
// behind them could not be found.
TEST(PodMedia, BoneRecordsOutOfStepWithTheBones) {
  media_test::LogCapture log;
  // The only bone deleted, its records kept: logged, written without them.
  cpod *pod = wexo_create_pod(0);
  cmodel *m = make_model();
  // The higher bone goes first. Deleting 0 first would move bone 1 into slot 0, and index 1 would
  // then name a polygon that is no bone.
  cmodel_delete_polygon(m, 1);
  cmodel_delete_polygon(m, 0);
  ASSERT_EQ(m->num_bones, 0);
  ASSERT_NE(m->bone_vertices, nullptr);
  cpod_add_item(pod, CPOD_MODEL, m);
  // This file lies between the two models. If the first model were written with records its counts
  // do not announce, the reader would look for the file at the wrong place.
  cpod_add_item(pod, CPOD_FILE, pod_fixture::make_file("after", 5, 1));
  // Bones without records: the default record (bone 0, weight 1) is written.
  cmodel *bare = wexo_create_model();
  cmodel_new_vertex(bare, 0, 0, 0);
  cmodel_new_vertex(bare, 1, 0, 0);
  cmodel_new_polygon(bare, 2);
  bare->polys[0].indices[1] = 1;
  wexo_media_free(bare->bone_vertices);
  cpod_add_item(pod, CPOD_MODEL, bare);
  const std::string bytes = pod_bytes(pod, false);
  // The log is taken before the pod is read back, so the messages counted below come from the
  // writer alone.
  const std::string text = log.text();
  size_t seen = 0;
  // Stepping one past each match keeps find from returning the same place for ever. One message is
  // expected for each of the two mismatched models.
  for (size_t at = 0; (at = text.find("Assertion failed: Error: bad bone_vertex syncronisation!", at)) != std::string::npos; at++)
    seen++;
  EXPECT_EQ(seen, 2u) << text;

  cpod *back = load_bytes(bytes);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->count, 3) << "the pod reads back whole";
  const cmodel *m2 = static_cast<const cmodel *>(cpod_get_item(back, 0, CPOD_MODEL));
  EXPECT_EQ(m2->num_bones, 0);
  EXPECT_EQ(m2->bone_vertices, nullptr);
  EXPECT_EQ(m2->num_vertices, m->num_vertices);
  const cfile *f = static_cast<const cfile *>(cpod_get_item(back, 1, CPOD_FILE));
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->name, "after");
  const cmodel *b2 = static_cast<const cmodel *>(cpod_get_item(back, 2, CPOD_MODEL));
  ASSERT_NE(b2->bone_vertices, nullptr);
  EXPECT_EQ(b2->bone_vertices[1].bone_a, 0);
  EXPECT_EQ(b2->bone_vertices[1].weight, 1.0f);
  wexo_destroy_pod(back);
  wexo_destroy_pod(pod);
}

// Builds an actor from 64 bytes of names and nine words, the fifth being the number of bone
// channels: 100 bytes before the first channel. The number is not checked against the channels
// passed in.
std::string actor(int32_t bone_channels, const std::string &channels) {
  return std::string(64, 'n') + i32s({1, 2, 3, 4, bone_channels, 5, 0, 0, 0}) + channels;
}
// Eight words open the chunk, and the first is the number of actors. As with the model, it may
// disagree with what follows.
std::string anim_chunk(int32_t actors, const std::string &rest) {
  return chunk("CANI", 0, i32s({actors, 0, 0, 0, 0, 0, 0, 0}) + rest);
}

// Every case puts one bad chunk behind a good file item and expects the whole pod to be refused,
// the number at fault to be logged, and the file already read to be freed again.
TEST(PodMedia, HostileChunksAreRefused) {
  const std::string ok_file = chunk("CFIL", 0, i32s({2}) + std::string(64, '\0') + "ok");
  // A triangle of 42 bytes, 6 for its head and 12 for each corner. Cutting it to 20 bytes ends it
  // 2 bytes into the second corner.
  const std::string tri = i16s({3, 0, 0}) + i32s({0, 0, 0, 1, 0, 0, 2, 0, 0});
  // Four channels of 0 keyframes, 16 bytes: what an actor without bone channels needs after its
  // 100 fixed bytes. The cut actor keeps exactly those 100 and lacks its channels.
  const std::string empty4 = i32s({0, 0, 0, 0});
  // Some cases go beyond the data and others beyond a limit. 1000 vertices need 12000 bytes and
  // get 120, while the 5000 bones come with all their 150000 bytes, so only the limit on bones can
  // refuse them.
  struct {
    const char *what;
    std::string bytes;
    const char *logged;
  } cases[] = {
      {"vertices past the bytes", model_chunk(1000, 0, 0, std::string(120, 'v')), "1000 vertices"},
      {"a vertex count of 2^31 - 1", model_chunk(INT_MAX, 0, 0, ""), "vertices"},
      {"a negative vertex count", model_chunk(-1, 0, 0, ""), "-1 vertices"},
      {"more bones than polygons", model_chunk(0, 1, 2, i16s({2, 0, 0}) + std::string(24, '\0')), "2 bones"},
      {"more bones than a model may have",
       model_chunk(0, 5000, 5000, std::string(5000 * 30, '\0')), "5000 bones"},
      {"a polygon of -1 corners", model_chunk(0, 1, 0, i16s({-1, 0, 0})), "-1 corners"},
      {"corners past the bytes", model_chunk(3, 1, 0, std::string(36, '\0') + i16s({30000, 0, 0})), "30000 corners"},
      {"a cut corner", model_chunk(3, 1, 0, std::string(36, '\0') + tri.substr(0, 20)), "CMOD"},
      {"cut bone records", model_chunk(2, 1, 1, std::string(24, '\0') + i16s({2, 0, 0}) + std::string(24, '\0') +
                                                  i16s({0, 0}) + f32(1) + i16s({0})),
       "CMOD"},
      {"2^31 keyframes", anim_chunk(1, actor(0, i32s({int32_t(0x80000000u)}) + empty4)), "-2147483648 keyframes"},
      {"2^31 - 1 keyframes", anim_chunk(1, actor(0, i32s({INT_MAX}) + empty4)), "2147483647 keyframes"},
      {"keyframes past the bytes", anim_chunk(1, actor(0, i32s({3}) + std::string(40, 's') + empty4)), "3 keyframes"},
      {"more actors than the bytes", anim_chunk(100, actor(0, empty4)), "100 actors"},
      {"a negative actor count", anim_chunk(-5, ""), "-5 actors"},
      {"bone channels past the bytes", anim_chunk(1, actor(1 << 28, empty4)), "bone channels"},
      {"a cut actor", anim_chunk(1, actor(0, empty4).substr(0, 100)), "CANI"},
      {"a sound of 12 bits whose size runs past the data",
       chunk("CSND", 24 + 300, i32s({100, 12, 22050, 1, 0, 0}) + std::string(100, 's')), "12 bits"},
      {"a sound of 12 bits of size 4", chunk("CSND", 4, i32s({100, 12})), "12 bits"},
      {"samples past the data", chunk("CSND", 24 + 200, i32s({100, 16, 22050, 1, 0, 0}) + std::string(199, 's')),
       "100 samples"},
      {"a cut sound head", chunk("CSND", 24, i32s({0})), "CSND"},
      {"a synth text of 1000 bytes",
       chunk("CSYN", 0, i32s({10, 0, 1, 0, 1, 1, 1, 0, 0, 1000}) + std::string(1000, 't') + i32s({0})), "1000 bytes"},
      {"a synth of 40 nodes", chunk("CSYN", 0, i32s({10, 0, 1, 0, 40}) + std::string(40 * 24, '\0')), "40 nodes"},
      {"a synth of -1 nodes", chunk("CSYN", 0, i32s({10, 0, 1, 0, -1})), "-1 nodes"},
      {"a synth setting past 1,048,576", chunk("CSYN", 0, i32s({1048577, 0, 1, 0, 0})), "1048577"},
      {"a negative synth setting", chunk("CSYN", 0, i32s({-1, 0, 1, 0, 0})), "-1"},
      {"17 inputs", chunk("CSYN", 0, i32s({10, 0, 1, 0, 1, 1, 1, 0, 0, 0, 17}) + std::string(17 * 12, '\0')),
       "17 inputs"},
      {"a cut synth node", chunk("CSYN", 0, i32s({10, 0, 1, 0, 2, 1, 1, 0, 0, 0, 0})), "node 1"},
      {"a cut bone channel", anim_chunk(1, actor(2, empty4 + i32s({1}) + std::string(20, 'b'))), "CANI"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    const int before = wexo_items_created;
    // Each case has a capture of its own, so a line logged for one case cannot satisfy the next.
    media_test::LogCapture log;
    cpod *pod = load_bytes(header(2) + ok_file + c.bytes);
    EXPECT_EQ(pod, nullptr);
    // Does nothing after a refusal. Should a pod be returned against expectation, it is freed
    // here, so that the count below does not fail as well.
    wexo_destroy_pod(pod);
    EXPECT_EQ(wexo_items_created, before);
    const std::string text = log.text();
    EXPECT_NE(text.find(c.logged), std::string::npos) << text;
    EXPECT_NE(text.find("refused"), std::string::npos) << text;
  }
}

// A synth of format 0 holds twice its setting; fewer nodes and inputs than a
// synth has leave the rest zero.
TEST(PodMedia, SynthFormatsAndShortNodeLists) {
  // One node: five words, the fourth being the stored value 9 and the fifth the table length 2,
  // then the table bytes 5 and 6, then one input with the base 4096.
  const std::string node = i32s({1, 2, 1, 9, 2}) + "\x05\x06" + i32s({1, 4096, 0, 0});
  for (int format : {0, 1}) {
    cpod *pod = load_bytes(header() + chunk("CSYN", 0, i32s({100, 5, format, 0, 1}) + node));
    ASSERT_NE(pod, nullptr);
    const csynth *s = static_cast<const csynth *>(cpod_get_item(pod, 0, CPOD_SYNTH));
    // The setting is 100: format 0 gives 100 * 2 = 200 samples and format 1 gives 100 * 4 = 400.
    EXPECT_EQ(s->sample_count, format ? 400 : 200);
    EXPECT_EQ(s->seed, 5);
    EXPECT_EQ(s->nodes[0].stored_value, 9);
    EXPECT_EQ(s->nodes[0].table_length, 2);
    EXPECT_EQ(s->nodes[0].table[1], 6);
    EXPECT_EQ(s->nodes[0].slots[0].base, 4096);
    EXPECT_EQ(s->nodes[0].slots[1].base, 0);
    EXPECT_EQ(s->nodes[1].kind, 0);
    wexo_destroy_pod(pod);
  }
}

// A sound the raw sounds refuse (a depth other than 8 and 16, a negative
// count) is passed over by the chunk's size; the next chunk reads.
TEST(PodMedia, UnmadeSoundsArePassedOver) {
  const int before = wexo_items_created;
  const std::string ok_file = chunk("CFIL", 0, i32s({2}) + std::string(64, '\0') + "ok");
  // The stated sizes are exact here: 24 bytes of head and 30 of samples, then a head alone. A size
  // off by a few bytes would make the reader look for the file chunk in the wrong place.
  cpod *pod = load_bytes(header() + chunk("CSND", 24 + 30, i32s({10, 24, 22050, 1, 0, 0}) + std::string(30, 's')) +
                         chunk("CSND", 24, i32s({-4, 8, 22050, 1, 0, 0})) + ok_file);
  ASSERT_NE(pod, nullptr);
  // The two sounds leave no empty entries behind, so the file is item 0.
  EXPECT_EQ(pod->count, 1);
  EXPECT_NE(cpod_get_item(pod, 0, CPOD_FILE), nullptr);
  wexo_destroy_pod(pod);
  EXPECT_EQ(wexo_items_created, before);
}

// Every cut of the sample either reads (a cut between chunks keeps the items
// before it) or is refused, and nothing it made stays alive.
TEST(PodMedia, EveryCutOfTheSample) {
  // Only the bytes are kept and the pod is destroyed before the live items are counted, so its own
  // items do not enter the comparison.
  cpod *pod = make_media_pod();
  const std::string bytes = pod_bytes(pod, false);
  wexo_destroy_pod(pod);
  const int before = wexo_items_created;
  media_test::LogCapture log;
  int read = 0;
  for (size_t n = 0; n < bytes.size(); n++) {
    cpod *cut = load_bytes(bytes.substr(0, n));
    if (cut) {
      read++;
      // The loop stops before the full length, so the sixth item is never complete.
      EXPECT_LT(cut->count, 6) << "cut at " << n;
    }
    wexo_destroy_pod(cut);
    // Stops at the first leak, because the count would stay too high and every later cut would
    // fail with it.
    ASSERT_EQ(wexo_items_created, before) << "cut at " << n;
  }
  EXPECT_GE(read, 4) << "the cuts just after each item but the last";
}

// A model's limits as the writer sees them: what the reader would refuse is
// not written.
TEST(PodMedia, UnwritableMediaItems) {
  cpod *pod = wexo_create_pod(0);
  cmodel *m = wexo_create_model();
  // The loop includes the limit, which makes one bone more than allowed; every polygon of 2
  // corners counts as a bone.
  for (int b = 0; b <= CPOD_MODEL_MAX_BONES; b++) cmodel_new_polygon(m, 2);
  cpod_add_item(pod, CPOD_MODEL, m);
  cbuffer *out = wexo_create_buffer(16);
  EXPECT_EQ(wexo_save_pod_file(nullptr, pod, out), WEXO_POD_UNWRITABLE);
  // The refusal comes before anything is put out, so the caller is not left with half a pod.
  EXPECT_EQ(out->length, 0);
  // One bone fewer is exactly the limit. It must be written and read back, which shows that writer
  // and reader draw the line at the same number.
  cmodel_delete_polygon(m, 0);
  EXPECT_EQ(wexo_save_pod_file(nullptr, pod, out), WEXO_POD_SAVED);
  // The length is passed along because the data contains zero bytes, at which a plain C string
  // would end.
  cpod *back = load_bytes(std::string(reinterpret_cast<char *>(out->data), size_t(out->length)));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(static_cast<cmodel *>(cpod_get_item(back, 0, CPOD_MODEL))->num_bones, CPOD_MODEL_MAX_BONES);
  wexo_destroy_pod(back);
  wexo_fclose(out);

  canim *a = wexo_create_anim();
  const int32_t index = canim_new_actor(a);
    cactor *act = &a->actors[index];
  cactor_set_num_bone_channels(act, 1);
  act->bones[0] = wexo_create_anim_channel(4);
  key(act->bones[0], 0, {1});
  cpod_add_item(pod, CPOD_ANIM, a);
  // Takes the model out, so that the animation is the only item left and the refusal can come from
  // nothing else.
  cpod_delete_item(pod, 0);
  out = wexo_create_buffer(16);
  EXPECT_EQ(wexo_save_pod_file(nullptr, pod, out), WEXO_POD_UNWRITABLE) << "a bone channel of 4-byte states";
  wexo_fclose(out);
  wexo_destroy_pod(pod);
}

// The target's result is not looked at: an input passes if the call returns without a crash.
void fuzz(const std::string &s) { vorn5_fuzz_pod_media(reinterpret_cast<const uint8_t *>(s.data()), s.size()); }

// The fuzz target over every prefix of its seeds and over corruptions that
// favour the count fields: whole words set to 0, -1, huge or small values.
// With VORN5_WRITE_POD_MEDIA_SEEDS set to a folder, the seeds are written
// there for the libFuzzer run.
TEST(PodMediaFuzz, PrefixesAndCorruptions) {
  const std::vector<std::string> seeds = vorn5_pod_media_seeds();
  if (const char *folder = std::getenv("VORN5_WRITE_POD_MEDIA_SEEDS")) {
    for (size_t i = 0; i < seeds.size(); i++)
      EXPECT_TRUE(test_util::write_file(std::string(folder) + "/seed" + std::to_string(i) + ".pod", seeds[i]));
  }
  // A xorshift generator with a fixed start, so each run makes the same corruptions. The state
  // must not be 0, from which the shifts would produce only zeros.
  uint32_t state = 2463534242u;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  // Small counts, values on both sides of the 16-bit limits and the extremes of int: numbers at
  // which a size calculation or a signed comparison is most likely to go wrong.
  const int32_t words[] = {0, -1, 1, 2, 3, 255, 0x7fff, 0x8000, 0xffff, 1 << 20, INT_MAX, INT_MIN, 4096, 4097};
  for (const std::string &seed : seeds) {
    // Includes the length itself, so each seed is also run whole.
    for (size_t n = 0; n <= seed.size(); n++) fuzz(seed.substr(0, n));
    for (int i = 0; i < 5000; i++) {
      std::string s = seed;
      for (int k = 1 + int(next() % 3); k > 0; k--) {
        const size_t at = next() % s.size();
        if (next() % 2) {
          s[at] = char(next());
        } else {
          const std::string w = i32s({words[next() % (sizeof words / sizeof words[0])]});
          // Rounds the place down to the start of its word, 13 becoming 12, because the count
          // fields are whole words. Near the end fewer than 4 bytes may be left; replace then
          // takes those and the string grows by up to 3.
          s.replace(at & ~size_t(3), 4, w);
        }
      }
      // Cuts off up to 7 bytes as well, so that a corrupted count can meet data that ends too
      // early.
      fuzz(s.substr(0, s.size() - next() % 8));
    }
  }
}

}  // namespace
