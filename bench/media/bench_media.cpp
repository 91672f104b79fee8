// The media maths and models: vertex normals of 10,000 triangles (goal: at
// most 2 ms), 100,000 matrix applications (goal: at most 0.5 ms), skinning
// 10,000 vertices (goal: at most 1 ms) and the bone values of a 64-bone actor
// with 100 keyframes a channel (goal: at most 20 us); loading a pod of a
// 10,000-vertex model with bones, read and decorated (goal: at most 5 ms).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "media/wexo_anim.h"
#include "media/wexo_model.h"
#include "media/wexo_skeleton.h"
#include "media/wexo_vector.h"
#include "wexo_mem.h"
#include "wexo_pod.h"

namespace {

// A strip of triangles over a grid of vertices, 10,000 triangles in all.
cmodel *triangle_strip() {
  cmodel *m = wexo_create_model();
  const int w = 101, h = 51;
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> bump(-0.1f, 0.1f);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) cmodel_new_vertex(m, float(x), bump(rng), float(y));
  for (int y = 0; y + 1 < h; y++)
    for (int x = 0; x + 1 < w; x++) {
      const int a = y * w + x;
      cmodel_new_triangle(m, a, a + 1, a + w);
      cmodel_new_triangle(m, a + 1, a + w + 1, a + w);
    }
  return m;
}

void BM_VertexNormals10kTriangles(benchmark::State &state) {
  cmodel *m = triangle_strip();
  for (auto _ : state) {
    cmodel_calculate_vertex_normals(m);
    benchmark::DoNotOptimize(m->vertex_normals[0]);
  }
  state.counters["triangles"] = m->num_polys;
  wexo_destroy_model(m);
}
BENCHMARK(BM_VertexNormals10kTriangles)->Unit(benchmark::kMillisecond);

void BM_ApplyMatrix100k(benchmark::State &state) {
  std::mt19937 rng(2);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<cvector> in(100000), out(100000);
  for (cvector &p : in) p = {u(rng), u(rng), u(rng)};
  cmatrix m;
  const cvector scale = {2, 2, 2}, angles = {0.3f, 0.5f, 0.7f}, pos = {1, 2, 3};
  wexo_get_transformation_matrix(&m, &scale, &angles, &pos);
  for (auto _ : state) {
    for (size_t i = 0; i < in.size(); i++) wexo_apply_matrix(&m, &in[i], &out[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ApplyMatrix100k)->Unit(benchmark::kMillisecond);

// A chain of eight bones along x and 10,000 vertices around it, each held by
// two neighbouring bones.
cmodel *skinned_chain(std::mt19937 &rng) {
  cmodel *m = wexo_create_model();
  for (int b = 0; b <= 8; b++) cmodel_new_vertex(m, float(b), 0, 0);
  for (int b = 0; b < 8; b++) {
    cmodel_new_polygon(m, 2);
    m->polys[b].indices[0] = b;
    m->polys[b].indices[1] = b + 1;
  }
  std::uniform_real_distribution<float> u(-1.0f, 1.0f), w(0.0f, 1.0f);
  while (m->num_vertices < 10000) {
    const int32_t j = cmodel_new_vertex(m, 4 + 4 * u(rng), u(rng), u(rng));
    const uint16_t a = uint16_t(rng() % 8);
    m->bone_vertices[j] = cbone_vertex{a, uint16_t(a < 7 ? a + 1 : a), w(rng), {}, {}};
  }
  return m;
}

void BM_Skinning10kVertices(benchmark::State &state) {
  std::mt19937 rng(3);
  cmodel *m = skinned_chain(rng);
  cmodel_decorate(m);
  std::vector<float> dat(size_t(m->bone_dat_size / 4));
  cmodel_calculate_bone_vertices(m, dat.data());
  dat[1] = 0.3f;
  cmodel_calculate_matrices(m, dat.data());
  std::vector<cvector> out(size_t(m->num_vertices));
  for (auto _ : state) {
    cmodel_evaluate_bone_vertices(m, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  wexo_destroy_model(m);
}
BENCHMARK(BM_Skinning10kVertices)->Unit(benchmark::kMillisecond);

void BM_EvaluateBones64x100(benchmark::State &state) {
  canim *anim = wexo_create_anim();
  const int32_t ai = canim_new_actor(anim);
  cactor *a = &anim->actors[ai];
  cactor_set_num_bone_channels(a, 64);
  for (int b = 0; b < 64; b++) {
    canim_channel *ch = a->bones[b] = wexo_create_anim_channel(CANIM_BONE_STATE);
    for (int k = 0; k < 100; k++) {
      const int32_t i = canim_channel_insert_state(ch, 10 * k);
      const float v[4] = {0.01f * k, 0.02f * k, 0.0f, 1.0f};
      std::memcpy(ch->states + CANIM_BONE_STATE * i, v, sizeof v);
      ch->commands[i] = k % 7 == 0 ? CANIM_HOLD : 0;
    }
  }
  for (int k = 0; k < 100; k++) {
    const int32_t i = canim_channel_insert_state(a->anchor, 10 * k);
    const int32_t head[3] = {k % 3 == 0 ? CANIM_ANCHOR_KIND : 0, -1, 0};
    std::memcpy(a->anchor->states + CANIM_ANCHOR_STATE * i, head, sizeof head);
  }
  std::vector<float> dat(4 * 64 + 4);
  int32_t t = 0;
  for (auto _ : state) {
    cactor_evaluate_bones(a, t, dat.data(), 64);
    t = (t + 37) % 1000;
    benchmark::DoNotOptimize(dat.data());
    benchmark::ClobberMemory();
  }
  wexo_destroy_anim(anim);
}
BENCHMARK(BM_EvaluateBones64x100)->Unit(benchmark::kMicrosecond);

// The skinned chain of eight bones with 10,000 vertices and 20,000
// triangles over them, from a pod in memory.
void BM_LoadPodModel10kVertices(benchmark::State &state) {
  std::mt19937 rng(4);
  cmodel *m = skinned_chain(rng);
  for (int t = 0; t < 20000; t++)
    cmodel_new_triangle(m, int32_t(rng() % 10000), int32_t(rng() % 10000), int32_t(rng() % 10000));
  cpod *pod = wexo_create_pod(0);
  cpod_add_item(pod, CPOD_MODEL, m);
  cbuffer *bytes = wexo_create_buffer(1 << 20);
  wexo_save_pod_file(nullptr, pod, bytes);
  wexo_destroy_pod(pod);
  for (auto _ : state) {
    bytes->pos = 0;
    cpod *back = wexo_load_pod_file(bytes);
    benchmark::DoNotOptimize(back);
    wexo_destroy_pod(back);
  }
  state.counters["bytes"] = bytes->length;
  wexo_fclose(bytes);
}
BENCHMARK(BM_LoadPodModel10kVertices)->Unit(benchmark::kMillisecond);

}  // namespace
