// Model skeletons: bone parents and order, the rest pose, pose matrices,
// anchoring and skinning, with damaged bone numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "media/wexo_skeleton.h"
#include "media_fixture.h"

namespace {

using media_test::near;

const double kPi = 3.14159265358979323846;

struct Bone {
  int32_t root, tip;
};

// A model of the given vertices whose bones are the given lines.
cmodel *skeleton(const std::vector<cvector> &vertices, const std::vector<Bone> &bones) {
  cmodel *m = wexo_create_model();
  for (const cvector &v : vertices) cmodel_new_vertex(m, v.x, v.y, v.z);
  for (const Bone &b : bones) {
    const int32_t i = cmodel_new_polygon(m, 2);
    m->polys[i].indices[0] = b.root;
    m->polys[i].indices[1] = b.tip;
  }
  return m;
}

std::vector<int32_t> placed_order(const cmodel *m) {
  std::vector<int32_t> out;
  for (int32_t k = 0; k < m->num_bone_order; k++) out.push_back(m->bone_order[k] & 0x7fff);
  return out;
}

cvector apply(const cmatrix &m, cvector p) {
  cvector out;
  wexo_apply_matrix(&m, &p, &out);
  return out;
}

const std::vector<cvector> kLine = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};

TEST(Skeleton, ParentsOrderAndDataSize) {
  struct Case {
    std::vector<Bone> bones;
    std::vector<int32_t> parents, order;
    int32_t size;
  } cases[] = {
      {{{0, 1}, {1, 2}}, {-1, 0}, {0, 1}, 48},
      {{{1, 2}, {0, 1}}, {1, -1}, {1, 0}, 48},
      {{{0, 1}, {1, 0}}, {1, 0}, {}, 48},
      {{{1, 1}}, {0}, {}, 32},                                 // its own parent: never placed
      {{{2, 1}, {0, 1}, {1, 2}}, {2, -1, 1}, {1, 2, 0}, 64},  // the highest-numbered parent; a later pass
      {{{0, 1}, {0, 2}, {2, 0}}, {2, 2, 1}, {}, 64},           // a cycle and a child of it
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.parents.size());
    cmodel *m = skeleton(kLine, c.bones);
    cmodel_calculate_bone_parents(m);
    ASSERT_EQ(m->num_bone_links, int32_t(c.bones.size()));
    EXPECT_EQ(std::vector<int32_t>(m->bone_parent, m->bone_parent + m->num_bone_links), c.parents);
    EXPECT_EQ(placed_order(m), c.order);
    EXPECT_EQ(m->bone_dat_size, c.size);
    for (int32_t j = 0; j < m->num_bone_links; j++) {
      bool placed = false;
      for (int32_t b : c.order) placed |= b == j;
      EXPECT_EQ((m->bone_order[j] & CMODEL_BONE_UNPLACED) == 0, placed) << "bit 15 of entry " << j;
    }
    wexo_destroy_model(m);
  }

  cmodel *m = skeleton(kLine, {{0, 1}});
  cmodel_calculate_bone_parents(m);
  cmodel_delete_polygon(m, 0);
  cmodel_calculate_bone_parents(m);
  EXPECT_EQ(m->bone_parent, nullptr);
  EXPECT_EQ(m->bone_order, nullptr);
  EXPECT_EQ(m->bone_dat_size, 0);
  wexo_destroy_model(m);
}

TEST(Skeleton, RestPoseAnglesAndMatrices) {
  struct Case {
    cvector tip;
    float yaw, pitch, length;
  } cases[] = {
      {{0, 2, 0}, 0, float(kPi / 2), 2},
      {{0, 0, -1}, float(kPi / 2), float(kPi), 1},
      {{0, -3, 0}, 0, float(-kPi / 2), 3},
      {{1, 0, 0}, 0, 0, 1},
      {{0, -1, -1}, float(kPi / 2), float(-kPi + kPi / 4), float(std::sqrt(2.0))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.tip.y);
    cmodel *m = skeleton({{0, 0, 0}, c.tip}, {{0, 1}});
    cmodel_calculate_bone_parents(m);
    std::vector<float> dat(size_t(m->bone_dat_size / 4), -9.0f);
    cmodel_calculate_bone_vertices(m, dat.data());
    EXPECT_NEAR(dat[0], c.yaw, 1e-5);
    EXPECT_NEAR(dat[1], c.pitch, 1e-5);
    EXPECT_EQ(dat[2], 0.0f);
    EXPECT_NEAR(dat[3], c.length, 1e-5);
    EXPECT_TRUE(near({dat[4], dat[5], dat[6]}, {0, 0, 0}, 0)) << "the anchor is the root bone's root";
    EXPECT_EQ(cmodel_bone_dat_anchor_ref(dat.data(), 1), 0);
    EXPECT_EQ(m->bone_matrix, nullptr) << "a destination only receives the block";
    cmodel_decorate(m);
    ASSERT_EQ(m->num_bone_matrices, 1);
    EXPECT_TRUE(near(apply(m->bone_matrix[0], {1, 0, 0}), c.tip, 1e-5));
    EXPECT_TRUE(near(apply(m->bone_matrix[0], {0, 0, 0}), {0, 0, 0}, 1e-6));
    wexo_destroy_model(m);
  }
  EXPECT_EQ(cmodel_get_bone_dat_index(nullptr, 5), 20);
  cmodel_calculate_bone_vertices(nullptr, nullptr);
}

TEST(Skinning, DecoratedModelGivesBackItsVertices) {
  std::mt19937 rng(603);
  std::uniform_real_distribution<float> u(-3.0f, 3.0f), w(0.0f, 1.0f);
  cmodel *m = skeleton({{0, 0, 0}, {1, 1, 0}, {1, 2, 1}, {-1, 3, 2}}, {{0, 1}, {1, 2}, {2, 3}});
  for (int j = 0; j < 196; j++) cmodel_new_vertex(m, u(rng), u(rng), u(rng));
  ASSERT_EQ(m->num_vertices, 200);
  for (int j = 0; j < 200; j++) {
    m->bone_vertices[j].bone_a = uint16_t(rng() % 3);
    m->bone_vertices[j].bone_b = uint16_t(rng() % 3);
    m->bone_vertices[j].weight = w(rng);
  }
  cmodel_decorate(m);
  std::vector<cvector> out(200, cvector{99, 99, 99});
  cmodel_evaluate_bone_vertices(m, out.data());
  for (int j = 0; j < 200; j++) EXPECT_TRUE(near(out[size_t(j)], m->vertices[j], 1e-4)) << j;
  EXPECT_TRUE(near(m->polys[0].normal, {0, 1, 0}, 0)) << "decorating computes the face normals";
  wexo_destroy_model(m);

  cmodel *plain = wexo_create_model();
  cmodel_new_vertex(plain, 1, 2, 3);
  cvector keep = {7, 7, 7};
  cmodel_decorate(plain);
  cmodel_evaluate_bone_vertices(plain, &keep);
  EXPECT_TRUE(near(keep, {7, 7, 7}, 0)) << "no bone records: the output stays";
  wexo_destroy_model(plain);
}

// The chain 0: (0,0,0) -> (1,0,0), 1: (1,0,0) -> (2,0,0); vertex 3 at
// (2,0,0) held by bone 1, vertex 4 at (1,0,0) held by bone 0.
cmodel *chain() {
  cmodel *m = skeleton({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 0, 0}, {1, 0, 0}}, {{0, 1}, {1, 2}});
  m->bone_vertices[3] = cbone_vertex{1, 1, 1.0f, {}, {}};
  m->bone_vertices[4] = cbone_vertex{0, 1, 1.0f, {}, {}};
  cmodel_decorate(m);
  return m;
}

TEST(Skinning, PoseTurnsAndAnchorsTheChain) {
  cmodel *m = chain();
  std::vector<float> dat(size_t(m->bone_dat_size / 4));
  cmodel_calculate_bone_vertices(m, dat.data());
  dat[size_t(cmodel_get_bone_dat_index(m, 0))] = float(kPi / 2);
  cmodel_calculate_matrices(m, dat.data());
  std::vector<cvector> out(5);
  cmodel_evaluate_bone_vertices(m, out.data());
  EXPECT_TRUE(near(out[3], {1, 0, 1}, 1e-5));
  EXPECT_TRUE(near(out[4], {0, 0, 1}, 1e-5));

  dat[8] = dat[9] = dat[10] = 5.0f;
  cmodel_set_bone_dat_anchor_ref(dat.data(), 2, -1);
  cmodel_calculate_matrices(m, dat.data());
  cmodel_evaluate_bone_vertices(m, out.data());
  EXPECT_TRUE(near(out[3], {5, 5, 5}, 1e-5)) << "the tip of bone 1 is pinned to the anchor";
  EXPECT_TRUE(near(out[4], {4, 5, 5}, 1e-5));
  cmodel_set_bone_dat_anchor_ref(dat.data(), 2, 1);
  cmodel_calculate_matrices(m, dat.data());
  cmodel_evaluate_bone_vertices(m, out.data());
  EXPECT_TRUE(near(out[4], {5, 5, 5}, 1e-5)) << "the root of bone 1 is pinned to the anchor";
  wexo_destroy_model(m);
}

TEST(Skinning, DamagedBoneNumbersStayInside) {
  cmodel *m = chain();
  m->bone_vertices[2].bone_a = 7;
  m->bone_vertices[2].bone_b = 65535;
  cmodel_delete_polygon(m, 1);
  ASSERT_EQ(m->num_bones, 1);
  std::vector<cvector> out(5);
  cmodel_evaluate_bone_vertices(m, out.data());  // matrices of two bones, one bone left
  std::vector<float> dat(8, 0.0f);
  dat[3] = 1.0f;
  cmodel_calculate_matrices(m, dat.data());
  cmodel_evaluate_bone_vertices(m, out.data());
  EXPECT_TRUE(near(out[3], {1, 0, 0}, 1e-6)) << "bone 1 is gone: the vertex follows the last bone";
  cmodel_decorate(m);
  cmodel_evaluate_bone_vertices(m, out.data());
  for (int j = 0; j < 5; j++) EXPECT_TRUE(near(out[size_t(j)], m->vertices[j], 1e-5)) << j;

  // Anchor references out of range move nothing.
  for (int32_t ref : {9, -9, 1, -1, -2147483647 - 1}) {
    SCOPED_TRACE(ref);
    dat = {0, 0, 0, 1, 5, 5, 5, 0};
    cmodel_set_bone_dat_anchor_ref(dat.data(), 1, ref);
    cmodel_calculate_matrices(m, dat.data());
    EXPECT_TRUE(near(apply(m->bone_matrix[0], {0, 0, 0}), {0, 0, 0}, 0));
  }
  wexo_destroy_model(m);

  // A parent cycle: neither bone is placed, both stay at the origin.
  cmodel *cycle = skeleton({{0, 0, 0}, {3, 0, 0}}, {{0, 1}, {1, 0}});
  cmodel_decorate(cycle);
  std::vector<float> pose = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0};
  cmodel_calculate_matrices(cycle, pose.data());
  for (int b = 0; b < 2; b++) EXPECT_TRUE(near(apply(cycle->bone_matrix[b], {0, 0, 0}), {0, 0, 0}, 0)) << b;
  wexo_destroy_model(cycle);

  // Bones whose corners name no vertex read the origin; a zero-length bone
  // has no frame to follow but reads nothing outside.
  cmodel *wild = skeleton({{1, 1, 1}}, {{-5, 1000}, {0, 0}});
  cmodel_decorate(wild);
  EXPECT_EQ(wild->num_bone_matrices, 2);
  wexo_destroy_model(wild);
}

}  // namespace
