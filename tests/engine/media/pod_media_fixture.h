// Media items for the pod tests and the media fuzz target: a skinned model,
// an animation with a missing bone channel, and helpers that write chunk
// bytes by hand.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "../pod_fixture.h"
#include "media/wexo_anim.h"
#include "media/wexo_material.h"
#include "media/wexo_model.h"
#include "wexo_csound.h"
#include "wexo_synth.h"
#include "wexo.h"

namespace pod_media_fixture {

inline std::string i32s(const std::vector<int32_t> &v) {
  std::string s;
  for (int32_t x : v)
    for (int k = 0; k < 4; k++) s += char(uint32_t(x) >> (8 * k));
  return s;
}
inline std::string i16s(const std::vector<int> &v) {
  std::string s;
  for (int x : v) s += char(uint32_t(x)), s += char(uint32_t(x) >> 8);
  return s;
}
inline std::string f32(float f) {
  int32_t w;
  std::memcpy(&w, &f, 4);
  return i32s({w});
}
inline std::string chunk(const char *id, uint32_t size, const std::string &body) {
  return std::string(id, 4) + i32s({int32_t(size)}) + body;
}
inline std::string header(int32_t count = 1) {
  return chunk("CPOD", 68, i32s({1}) + std::string(32, '\0') + i32s({count}) + std::string(28, '\0'));
}

// Two bones (vertex 1 to 2, 2 to 3), a triangle with a corner -1 and a quad,
// weights on every vertex; vertex 0 is (0.5, -1.25, 3).
inline cmodel *make_model() {
  cmodel *m = wexo_create_model();
  const float v[][3] = {{0.5f, -1.25f, 3.0f}, {0, 0, 0}, {1, 0, 0}, {2, 0.25f, 0}, {1, 1, 1}};
  for (const auto &p : v) cmodel_new_vertex(m, p[0], p[1], p[2]);
  for (int b = 0; b < 2; b++) {
    const int32_t i = cmodel_new_polygon(m, 2);
    m->polys[i].indices[0] = 1 + b;
    m->polys[i].indices[1] = 2 + b;
  }
  const int32_t t = cmodel_new_triangle(m, 0, 1, 4);
  m->polys[t].indices[2] = -1;
  m->polys[t].uv[1] = cpoly_uv{65536, -3};
  m->polys[t].attr_a = -2;
  m->polys[t].attr_b = 0x1234;
  cmodel_new_quad(m, 1, 2, 3, 4);
  for (int32_t j = 0; j < m->num_vertices; j++) {
    m->bone_vertices[j].bone_a = uint16_t(j % 2);
    m->bone_vertices[j].bone_b = 1;
    m->bone_vertices[j].weight = 0.25f * float(j);
  }
  return m;
}

inline void key(canim_channel *ch, int32_t t, const std::vector<float> &state, int32_t command = 0) {
  const int32_t k = ch->num_states;
  canim_channel_set_num_states(ch, k + 1);
  ch->times[k] = t;
  ch->commands[k] = command;
  std::memcpy(ch->states + size_t(k) * size_t(ch->state_size), state.data(), 4 * state.size());
}

// Two actors of two bone channels each; the second actor's first bone
// channel is missing.
inline canim *make_anim() {
  canim *a = wexo_create_anim();
  a->value_a = 7;
  a->value_b = -9;
  for (int i = 0; i < 2; i++) {
    const int32_t index = canim_new_actor(a);
    cactor *act = &a->actors[index];
    std::strcpy(act->name2, i ? "second" : "first");
    act->ref[1] = 10 + i, act->ref[2] = 20 + i, act->ref[3] = -30 - i;
    act->value_c = 100 + i;
    act->value_d = 200 + i;
    key(act->transform[0], 0, {1, 2, 3});
    key(act->transform[0], 40, {4.5f, 5, 6});
    key(act->transform[2], 5, {0, -1, 0}, 3);
    cactor_set_num_bone_channels(act, 2);
    for (int b = i; b < 2; b++) {
      act->bones[b] = wexo_create_anim_channel(CANIM_BONE_STATE);
      key(act->bones[b], 0, {0.5f, 0, 0, 1}, CANIM_HOLD);
      key(act->bones[b], 30 + b, {1.5f, 0.25f, 0, 2});
    }
    key(act->anchor, 8, {0, 0, 0, 1, 2, 3});
    std::memcpy(act->anchor->states, "\x02\0\0\0\xff\xff\xff\xff", 8);  // kind 2, reference -1
  }
  return a;
}

// A sound of n samples of the given depth, at 11025 Hz, its samples a ramp.
inline csound *make_sound(int32_t n, int32_t bits) {
  csound *s = wexo_create_sound(n, bits);
  uint8_t *p = static_cast<uint8_t *>(wexo_sound_lock(s));
  for (int32_t i = 0; i < n * (bits / 8); i++) p[i] = uint8_t(i * 7 + bits);
  wexo_sound_release(s);
  csound_set_frequency(s, 11025);
  return s;
}

// A synth of nodes 0 (an auto-tuned pulse), 5 (a sine with a table it does
// not read) and 20 (a mix of both; slot 12 pulls node 5 in), 2000 node samples.
inline csynth *make_synth() {
  csynth *s = wexo_create_synth(500);
  s->seed = 1234;
  csynth_node &a = s->nodes[0];
  a.kind = CSYNTH_GENERATOR, a.type = CSYNTH_PULSE, a.repeat = 1;
  a.slots[1].base = 8192;
  a.slots[2].base = 32768;
  csynth_node &b = s->nodes[5];
  b.kind = CSYNTH_GENERATOR, b.type = CSYNTH_SINE, b.repeat = 1, b.stored_value = -77;
  b.slots[0].base = 268435456 / 300;
  b.slots[1].base = 16384;
  b.table_length = 3;
  b.table[0] = 5, b.table[1] = -6, b.table[2] = 120;
  csynth_node &m = s->nodes[20];
  m.kind = CSYNTH_FILTER, m.type = CSYNTH_MIX;
  m.slots[0].source = 0, m.slots[0].mode = CSYNTH_ADD;
  m.slots[1].source = 5, m.slots[1].mode = CSYNTH_ADD;
  m.slots[4].base = 65536;
  m.slots[12].source = 5, m.slots[12].mode = CSYNTH_ADD;
  return s;
}

// A pod of a model, a material, an animation, an 8-bit and a 16-bit sound
// and a synth.
inline cpod *make_media_pod() {
  cpod *pod = wexo_create_pod(0);
  std::strcpy(pod->name, "media");
  cpod_add_item(pod, CPOD_MODEL, make_model());
  cmaterial *mat = wexo_create_material();
  mat->bytes[5] = 0x5a;
  cpod_add_item(pod, CPOD_MATERIAL, mat);
  cpod_add_item(pod, CPOD_ANIM, make_anim());
  cpod_add_item(pod, CPOD_SOUND, make_sound(100, 8));
  cpod_add_item(pod, CPOD_SOUND, make_sound(37, 16));
  cpod_add_item(pod, CPOD_SYNTH, make_synth());
  return pod;
}

}  // namespace pod_media_fixture
