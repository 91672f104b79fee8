// The media maths and models: vertex normals of 10,000 triangles (goal: at
// most 2 ms) and 100,000 matrix applications (goal: at most 0.5 ms).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "media/wexo_model.h"
#include "media/wexo_vector.h"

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

}  // namespace
