// Polygon models: growth, inline and heap corners, edits, normals, materials.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "media/wexo_material.h"
#include "media/wexo_model.h"
#include "media_fixture.h"
#include "wexo_mem.h"

namespace {

using media_test::near;

// A polygon's storage keeps its rule: inline pointers at its own slot, heap
// arrays exactly above capacity 4 and then of an even length.
::testing::AssertionResult storage_ok(const cpoly &p) {
  if (p.capacity == CPOLY_INLINE) {
    // The pointers are compared with this polygon's own address, so a polygon moved to another
    // slot by a plain struct copy fails here: its pointers would still lead to the slot it came
    // from.
    if (p.indices != p.inline_indices || p.uv != p.inline_uv)
      return ::testing::AssertionFailure() << "inline polygon points outside its slot";
    if (p.num_vertices > CPOLY_INLINE) return ::testing::AssertionFailure() << "more corners than inline room";
    return ::testing::AssertionSuccess();
  }
  // Capacity 4 was dealt with above, so what is left must be a heap size: 6 passes, 5 fails as odd
  // and 2 fails as below the inline room.
  if (p.capacity < CPOLY_INLINE || p.capacity % 2)
    return ::testing::AssertionFailure() << "heap capacity " << p.capacity;
  if (p.indices == p.inline_indices || p.uv == p.inline_uv)
    return ::testing::AssertionFailure() << "heap polygon points at its inline storage";
  if (p.num_vertices > p.capacity) return ::testing::AssertionFailure() << "more corners than capacity";
  return ::testing::AssertionSuccess();
}

// Copies only the corners in use. Values left in the arrays between num_vertices and capacity
// never enter a comparison.
std::vector<int32_t> corners(const cpoly &p) { return std::vector<int32_t>(p.indices, p.indices + p.num_vertices); }

// Capacity is followed through the public calls. A request for one more than the capacity grows it
// to needed * 5 / 4 in whole numbers, and another request is taken as it is.
TEST(ModelGrowth, CapacitiesByFiveQuartersForOneMore) {
  const int before = wexo_items_created;
  cmodel *m = wexo_create_model();
  EXPECT_EQ(wexo_items_created, before + 1);
  std::vector<int32_t> caps;
  for (int i = 0; i < 10; i++) {
    EXPECT_EQ(cmodel_new_vertex(m, float(i), 0, 0), i);
    // Records a capacity only when it changes, so the list holds each growth step once.
    if (caps.empty() || caps.back() != m->max_vertices) caps.push_back(m->max_vertices);
  }
  // Needing 1, 2 and 3 gives 1, 2 and 3, since the quarter is rounded away. Needing 4 gives 20 / 4
  // = 5, needing 6 gives 30 / 4 = 7, and needing 8 gives 40 / 4 = 10.
  EXPECT_EQ(caps, (std::vector<int32_t>{1, 2, 3, 5, 7, 10}));
  EXPECT_EQ(m->bone_vertices, nullptr) << "no bones, no bone records";
  for (int i = 0; i < 6; i++) EXPECT_EQ(cmodel_new_polygon(m, 3), i);
  EXPECT_EQ(m->max_polys, 7);
  // Goes over all 7 slots although 6 are used: a spare slot must already have valid storage,
  // because a new polygon is placed into it later.
  for (int i = 0; i < 7; i++) EXPECT_TRUE(storage_ok(m->polys[i])) << "slot " << i;
  wexo_destroy_model(m);

  m = wexo_create_model();
  EXPECT_EQ(cmodel_max_vertices(m, 100), 0);
  EXPECT_EQ(m->max_vertices, 100) << "any other request is taken exactly";
  EXPECT_EQ(cmodel_max_vertices(m, 50), 0);
  EXPECT_EQ(m->max_vertices, 100) << "never shrinks";
  EXPECT_EQ(cmodel_max_polygons(m, 40), 0);
  EXPECT_EQ(m->max_polys, 40);
  for (int i = 0; i < 40; i++) {
    const cpoly &p = m->polys[i];
    EXPECT_TRUE(storage_ok(p));
    // Spare slots come prepared with 4 corners and the normal (0, 0, 1), before any polygon is
    // added to the model.
    EXPECT_EQ(p.num_vertices, 4);
    EXPECT_TRUE(near(p.normal, {0, 0, 1}, 0));
  }
  wexo_destroy_model(m);
  wexo_destroy_model(nullptr);
  EXPECT_EQ(wexo_items_created, before);
}

// A growth that cannot be had must return -1 and leave the arrays, the capacities and the contents
// as they were. The array addresses are kept beforehand to show that nothing was freed or moved.
TEST(ModelGrowth, FailedGrowthLogsAndKeepsTheModel) {
  cmodel *m = wexo_create_model();
  for (int i = 0; i < 3; i++) cmodel_new_vertex(m, 1, 2, 3);
  cmodel_new_triangle(m, 0, 1, 2);
  const cvector *vertices = m->vertices;
  const cpoly *polys = m->polys;
  media_test::LogCapture log;
  EXPECT_EQ(cmodel_max_vertices(m, 200000000), -1);
  EXPECT_EQ(cmodel_max_polygons(m, 100000000), -1);
  const std::string text = log.text();
  EXPECT_NE(text.find("Assertion failed: Could not allocate vertex\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Assertion failed: Could not allocate poly\n"), std::string::npos) << text;
  EXPECT_EQ(m->max_vertices, 3);
  EXPECT_EQ(m->vertices, vertices);
  EXPECT_EQ(m->max_polys, 1);
  EXPECT_EQ(m->polys, polys);
  EXPECT_TRUE(near(m->vertices[2], {1, 2, 3}, 0));
  EXPECT_EQ(corners(m->polys[0]), (std::vector<int32_t>{0, 1, 2}));
  // With 3 of 3 vertices in use this call has to grow the array itself, so it shows that an
  // ordinary growth still succeeds after a failed one.
  EXPECT_EQ(cmodel_new_vertex(m, 4, 5, 6), 3) << "the model goes on working";
  wexo_destroy_model(m);
}

// Walks one polygon through counts 5, 6, 3, 5, 9, the maximum and 1. Capacity is the count rounded
// up to even and never comes down, so the heap arrays are replaced only when a count exceeds it.
TEST(Polygons, HeapArraysFollowTheCapacity) {
  const int before = wexo_items_created;
  cpoly *p = wexo_create_poly(5);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->capacity, 6);
  EXPECT_TRUE(storage_ok(*p));
  for (int j = 0; j < 5; j++) p->indices[j] = 10 + j;
  int32_t *heap = p->indices;
  EXPECT_EQ(cpoly_set_num_vertices(p, 6), 0);
  EXPECT_EQ(p->indices, heap) << "6 corners fit the arrays of 6";
  EXPECT_EQ(corners(*p), (std::vector<int32_t>{10, 11, 12, 13, 14, 0}));
  EXPECT_EQ(cpoly_set_num_vertices(p, 3), 0);
  EXPECT_EQ(p->capacity, 6);
  EXPECT_EQ(p->indices, heap) << "lowering keeps the heap arrays";
  EXPECT_EQ(cpoly_set_num_vertices(p, 5), 0);
  // Corners 3 and 4 held 13 and 14 before the lowering. Raising the count must clear them, or the
  // old indices would show up again.
  EXPECT_EQ(corners(*p), (std::vector<int32_t>{10, 11, 12, 0, 0})) << "corners come back as 0";
  EXPECT_EQ(cpoly_set_num_vertices(p, 9), 0);
  EXPECT_EQ(p->capacity, 10);

  // A deep copy has arrays of its own, a shallow one shares them.
  cpoly deep, shallow;
  // Both copies are plain locals. The deep one's two arrays are freed by hand below, while the
  // shallow one's belong to p: freeing them would free p's arrays twice, and they may be gone once
  // p grows further.
  ASSERT_EQ(cpoly_copy(&deep, p, 0), 0);
  ASSERT_EQ(cpoly_copy(&shallow, p, 1), 0);
  EXPECT_NE(deep.indices, p->indices);
  EXPECT_EQ(corners(deep), corners(*p));
  EXPECT_EQ(shallow.indices, p->indices);
  wexo_free(deep.indices);
  wexo_free(deep.uv);

  // The range of counts; a lowered heap polygon copies as a heap one.
  for (int32_t bad : {-1, CPOLY_MAX_CORNERS + 1, 40000}) {
    // A refused count must leave the polygon untouched, which is why num_vertices is still 9 after
    // the loop.
    EXPECT_EQ(cpoly_set_num_vertices(p, bad), -1) << bad;
    EXPECT_EQ(wexo_create_poly(bad), nullptr) << bad;
  }
  EXPECT_EQ(p->num_vertices, 9);
  EXPECT_EQ(cpoly_set_num_vertices(p, CPOLY_MAX_CORNERS), 0);
  // The maximum has to be even itself: capacities are rounded up to even, and an odd maximum would
  // end up one above the limit.
  EXPECT_EQ(p->capacity, CPOLY_MAX_CORNERS);
  // One corner would fit the inline storage, but the capacity still says heap. A copy has to
  // follow the capacity and not the count, or its pointers and its capacity would disagree.
  EXPECT_EQ(cpoly_set_num_vertices(p, 1), 0);
  cpoly lowered;
  ASSERT_EQ(cpoly_copy(&lowered, p, 0), 0);
  EXPECT_TRUE(storage_ok(lowered));
  EXPECT_EQ(lowered.capacity, CPOLY_MAX_CORNERS);
  wexo_free(lowered.indices);
  wexo_free(lowered.uv);
  wexo_destroy_cpoly(p);

  cpoly *small = wexo_create_poly(3);
  EXPECT_EQ(small->capacity, 4);
  EXPECT_TRUE(storage_ok(*small));
  cpoly copy;
  cpoly_copy(&copy, small, 0);
  EXPECT_TRUE(storage_ok(copy)) << "an inline copy points at its own storage";
  wexo_destroy_cpoly(small);
  wexo_destroy_cpoly(nullptr);
  EXPECT_EQ(wexo_items_created, before);
}

// The model's polygons as plain lists, kept by the rules the model follows:
// the reference the random edits are checked against.
struct Shadow {
  // Bones fill the places 0 to bones - 1 and the other polygons follow. Both edits below keep that
  // order without shifting the list, so they move at most two polygons.
  std::vector<std::vector<int32_t>> polys;
  int32_t bones = 0;

  // A list of 2 corners is a bone and goes right after the last bone. With one bone, [B0, T1, T2]
  // becomes [B0, new, T2, T1]: the polygon in the way moves to the end.
  void add(const std::vector<int32_t> &p) {
    if (p.size() != 2) {
      polys.push_back(p);
      return;
    }
    // The polygon in the way is saved at the end before its place is overwritten. When there are
    // only bones nothing is in the way, and an empty place is appended instead.
    if (bones < int32_t(polys.size())) polys.push_back(polys[size_t(bones)]);
    else polys.emplace_back();
    polys[size_t(bones++)] = p;
  }
  // Removing a bone opens two holes in turn: the last bone fills the removed one's place, then the
  // last polygon fills the last bone's. Removing 0 from [B0, B1, T2, T3] gives [B1, T3, T2] with
  // one bone.
  void remove(int32_t i) {
    // Two corners alone do not make a bone here. A copy of a bone is appended at the end and a
    // resize does not move a polygon, so a pair can lie beyond the bones and must not lower their
    // count.
    if (polys[size_t(i)].size() == 2 && i < bones) {
      bones--;
      if (i != bones) polys[size_t(i)] = polys[size_t(bones)];
      i = bones;
    }
    const int32_t last = int32_t(polys.size()) - 1;
    if (i != last) polys[size_t(i)] = polys[size_t(last)];
    polys.pop_back();
  }
};

// Writes the same random indices to the polygon and to the list, so both sides start equal. The
// texture coordinates are filled too, but the shadow does not follow them.
void fill_corners(cpoly *p, std::mt19937 &rng, std::vector<int32_t> *out) {
  out->clear();
  for (int j = 0; j < p->num_vertices; j++) {
    p->indices[j] = int32_t(rng() % 1000);
    p->uv[j] = cpoly_uv{j, -j};
    out->push_back(p->indices[j]);
  }
}

// Runs the same random edit on the model and on the shadow, then compares counts, bones and
// storage after every step. The generator's seed is fixed, so a failing step comes up again at the
// same number.
TEST(Polygons, RandomEditsKeepEveryPolygonInItsSlot) {
  const int before = wexo_items_created;
  cmodel *m = wexo_create_model();
  Shadow shadow;
  std::mt19937 rng(5959);
  std::vector<int32_t> made;
  for (int step = 0; step < 10000; step++) {
    const int32_t count = m->num_polys;
    const unsigned op = rng() % 20;
    // An empty model always gets a new polygon, which also keeps the later remainders by count
    // from dividing by zero.
    if (op < 7 || count == 0) {
      const int32_t n = 2 + int32_t(rng() % 8);
      const int32_t i = cmodel_new_polygon(m, n);
      ASSERT_GE(i, 0);
      fill_corners(&m->polys[i], rng, &made);
      shadow.add(made);
    } else if (op < 10) {
      const int32_t src = int32_t(rng() % uint32_t(count));
      // A polygon of 0 corners is no bone, so it lands at the end at index count. The copy is then
      // made over it in place.
      const int32_t i = cmodel_new_polygon(m, 0);
      ASSERT_EQ(i, count);
      // Both addresses are taken from m->polys after the new polygon was added, since that call
      // may have moved the whole array.
      ASSERT_EQ(cpoly_copy(&m->polys[i], &m->polys[src], 0), 0);
      // Appended directly and not through add: a copied bone stays at the end and does not count
      // as a bone.
      shadow.polys.push_back(shadow.polys[size_t(src)]);
    } else if (op < 12) {
      const int32_t i = int32_t(rng() % uint32_t(count)), n = int32_t(rng() % 10);
      ASSERT_EQ(cpoly_set_num_vertices(&m->polys[i], n), 0);
      shadow.polys[size_t(i)].resize(size_t(n), 0);
    } else {
      const int32_t i = int32_t(rng() % uint32_t(count));
      cmodel_delete_polygon(m, i);
      shadow.remove(i);
    }
    ASSERT_EQ(m->num_polys, int32_t(shadow.polys.size())) << "step " << step;
    ASSERT_EQ(m->num_bones, shadow.bones) << "step " << step;
    for (int32_t i = 0; i < m->max_polys; i++) ASSERT_TRUE(storage_ok(m->polys[i])) << "step " << step << " slot " << i;
    // Comparing all corners is the costly part, so it is done every 25 steps. Step 9999 is named
    // because 9999 % 25 is 24 and the final state would otherwise go unchecked.
    if (step % 25 == 0 || step == 9999) {
      for (int32_t i = 0; i < m->num_polys; i++) {
        ASSERT_EQ(corners(m->polys[i]), shadow.polys[size_t(i)]) << "step " << step;
      }
    }
  }
  EXPECT_GT(m->num_bones, 0);
  // Of 20 choices 10 add a polygon and 8 delete one, a gain of about 0.1 a step, so roughly 1000
  // polygons are expected after 10000 steps.
  EXPECT_GT(m->num_polys, 100);
  cmodel_delete_polygon(m, -1);
  cmodel_delete_polygon(m, m->num_polys);
  EXPECT_EQ(m->num_polys, int32_t(shadow.polys.size())) << "indices out of range do nothing";
  cmodel_clear(m);
  EXPECT_EQ(m->num_polys, 0);
  EXPECT_EQ(m->num_bones, 0);
  for (int32_t i = 0; i < m->max_polys; i++) ASSERT_TRUE(storage_ok(m->polys[i]));
  // Reuses the cleared slots with polygons of 7 corners, so the model is destroyed while it owns
  // heap arrays.
  for (int i = 0; i < 50; i++) cmodel_new_polygon(m, 7);
  wexo_destroy_model(m);
  cmodel_clear(nullptr);
  EXPECT_EQ(wexo_items_created, before) << "every model and polygon is gone";
}

TEST(ModelEdits, BonesGoAfterTheBones) {
  cmodel *m = wexo_create_model();
  for (int i = 0; i < 5; i++) cmodel_new_vertex(m, float(i), 0, 0);
  EXPECT_EQ(m->max_vertices, 5);
  EXPECT_EQ(cmodel_new_polygon(m, 2), 0);
  ASSERT_NE(m->bone_vertices, nullptr) << "the first bone makes the bone records";
  // Runs to the capacity and not to num_vertices: spare vertices must have the default record as
  // well, since they come into use without another growth.
  for (int j = 0; j < m->max_vertices; j++) {
    EXPECT_EQ(m->bone_vertices[j].bone_a, 0);
    EXPECT_EQ(m->bone_vertices[j].bone_b, 0);
    EXPECT_EQ(m->bone_vertices[j].weight, 1.0f);
  }
  EXPECT_EQ(cmodel_new_polygon(m, 2), 1);
  // Marks the second bone as {1, 0}. New bones are {0, 0}, so without the mark the moves below
  // could not tell one bone from another.
  m->polys[1].indices[0] = 1;
  for (int i = 0; i < 3; i++) {
    const int32_t p = cmodel_new_triangle(m, i, i + 1, i + 2);
    EXPECT_EQ(p, 2 + i);
  }
  EXPECT_EQ(cmodel_new_polygon(m, 2), 2);
  EXPECT_EQ(m->num_bones, 3);
  EXPECT_EQ(m->num_polys, 6);
  EXPECT_EQ(corners(m->polys[2]), (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(corners(m->polys[5]), (std::vector<int32_t>{0, 1, 2})) << "the old polygon 2 moved to the end";
  EXPECT_EQ(corners(m->polys[3]), (std::vector<int32_t>{1, 2, 3}));

  // Vertices added later get their bone records.
  for (int i = 0; i < 20; i++) cmodel_new_vertex(m, 0, float(i), 0);
  for (int j = 0; j < m->max_vertices; j++) EXPECT_EQ(m->bone_vertices[j].weight, 1.0f) << j;

  // Deleting the bone 0: the last bone takes its slot, the last polygon the last bone's.
  cmodel_delete_polygon(m, 0);
  EXPECT_EQ(m->num_bones, 2);
  EXPECT_EQ(m->num_polys, 5);
  EXPECT_EQ(corners(m->polys[0]), (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(corners(m->polys[1]), (std::vector<int32_t>{1, 0}));
  // Before the deletion the slots were the bones {0, 0}, {1, 0}, {0, 0} and the triangles from 1,
  // 2 and 0. Bone 2 went to slot 0, and the triangle {0, 1, 2} went from slot 5 to slot 2.
  EXPECT_EQ(corners(m->polys[2]), (std::vector<int32_t>{0, 1, 2}));

  // Index arguments out of range.
  EXPECT_EQ(cmodel_new_triangle(m, 0, 1, m->num_vertices), -1);
  EXPECT_EQ(cmodel_new_quad(m, -1, 0, 1, 2), -1);
  EXPECT_EQ(cmodel_new_polygon(m, -3), -1);
  EXPECT_EQ(cmodel_new_polygon(m, 40000), -1);
  EXPECT_EQ(m->num_polys, 5);
  wexo_destroy_model(m);
}

TEST(ModelEdits, BoneRecordsSurviveTheLastBone) {
  // A model that lost its bones keeps its bone records growing with its
  // vertices, so a new first bone finds one for every vertex.
  cmodel *m = wexo_create_model();
  cmodel_new_vertex(m, 0, 0, 0);
  cmodel_new_polygon(m, 2);
  cmodel_delete_polygon(m, 0);
  EXPECT_EQ(m->num_bones, 0);
  for (int i = 0; i < 30; i++) cmodel_new_vertex(m, 0, 0, 0);
  cmodel_new_polygon(m, 2);
  // For 31 vertices the capacity grows 1, 2, 3, 5, 7, 10, 13, 17, 22, 28, 36, so the loop also
  // reads five records that no vertex uses yet.
  for (int j = 0; j < m->max_vertices; j++) EXPECT_EQ(m->bone_vertices[j].weight, 1.0f) << j;
  wexo_destroy_model(m);
}

TEST(ModelEdits, DeletedVertexLeavesMinusOneAndReadsNothingOutside) {
  cmodel *m = wexo_create_model();
  const cvector pos[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const cvector &v : pos) cmodel_new_vertex(m, v.x, v.y, v.z);
  const int32_t t = cmodel_new_triangle(m, 1, 2, 3);
  cmodel_delete_vertex(m, 1);
  EXPECT_EQ(m->num_vertices, 3);
  // Corner 1 named the deleted vertex and becomes -1; corner 3 named the last vertex, now in slot
  // 1, and becomes 1. Renaming 3 first and clearing 1 afterwards would wrongly give {-1, 2, -1}.
  EXPECT_EQ(corners(m->polys[t]), (std::vector<int32_t>{-1, 2, 1}));
  EXPECT_TRUE(near(m->vertices[1], {0, 0, 1}, 0)) << "the last position moved into the slot";
  cmodel_delete_vertex(m, 3);
  cmodel_delete_vertex(m, -1);
  EXPECT_EQ(m->num_vertices, 3) << "indices out of range do nothing";

  // The corner -1 reads (0, 0, 0): the triangle (0,0,0), (0,1,0), (0,0,1).
  cmodel_calculate_vertex_normals(m);
  // The edges (0, 1, 0) and (0, 0, 1) have the cross product (1, 0, 0). The model's normal points
  // the opposite way, as it does in the other normal tests.
  EXPECT_TRUE(near(m->polys[t].normal, {-1, 0, 0}, 1e-6));
  EXPECT_TRUE(near(m->vertex_normals[0], {0, 1, 0}, 0)) << "vertex 0 is in no polygon";
  EXPECT_TRUE(near(m->vertex_normals[1], {-1, 0, 0}, 1e-6));
  EXPECT_TRUE(near(m->vertex_normals[2], {-1, 0, 0}, 1e-6));

  // Any index a polygon holds, however wild, reads inside the arrays.
  const int32_t q = cmodel_new_polygon(m, 6);
  // Only the last index, 2, names a vertex; 3 is just past the end. The first value is the lowest
  // int, written as a difference because 2147483648 does not fit an int literal.
  const int32_t wild[6] = {-2147483647 - 1, 2147483647, 3, 1000000, -5, 2};
  for (int j = 0; j < 6; j++) m->polys[q].indices[j] = wild[j];
  cmodel_calculate_vertex_normals(m);
  EXPECT_TRUE(near(m->polys[q].normal, {0, 1, 0}, 0)) << "three corners at the origin";
  wexo_destroy_model(m);
}

TEST(Normals, FacesAndVertices) {
  cmodel *m = wexo_create_model();
  const cvector pos[5] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 5}};
  for (const cvector &v : pos) cmodel_new_vertex(m, v.x, v.y, v.z);
  // The line is made first because it is a bone. Added after the triangle it would take slot 0 and
  // move the triangle, and the index kept in tri would be wrong.
  const int32_t line = cmodel_new_polygon(m, 2);
  const int32_t tri = cmodel_new_triangle(m, 0, 1, 3);
  const int32_t dot = cmodel_new_polygon(m, 1);
  cmodel_calculate_normals(m);
  EXPECT_TRUE(near(m->polys[tri].normal, {0, 0, -1}, 1e-6));
  // Fewer than three corners span no face, so the line and the dot get the fallback normal (0, 1,
  // 0).
  EXPECT_TRUE(near(m->polys[line].normal, {0, 1, 0}, 0));
  EXPECT_TRUE(near(m->polys[dot].normal, {0, 1, 0}, 0));

  cmodel *quad = wexo_create_model();
  for (int i = 0; i < 5; i++) cmodel_new_vertex(quad, pos[i].x, pos[i].y, pos[i].z);
  cmodel_new_quad(quad, 0, 1, 2, 3);
  cmodel_calculate_vertex_normals(quad);
  ASSERT_EQ(quad->num_vertex_normals, 5);
  for (int j = 0; j < 4; j++) EXPECT_TRUE(near(quad->vertex_normals[j], {0, 0, -1}, 1e-6)) << j;
  EXPECT_TRUE(near(quad->vertex_normals[4], {0, 1, 0}, 0)) << "a vertex of no polygon";

  // Two opposite faces cancel; a corner used twice counts twice.
  cmodel_new_quad(quad, 3, 2, 1, 0);
  cmodel_calculate_vertex_normals(quad);
  // The reversed quad has the normal (0, 0, 1) and the first one (0, 0, -1). Their sum is zero and
  // cannot be brought to length 1, so the fallback (0, 1, 0) is used.
  for (int j = 0; j < 4; j++) EXPECT_TRUE(near(quad->vertex_normals[j], {0, 1, 0}, 0)) << j;
  wexo_destroy_model(quad);
  wexo_destroy_model(m);
}

TEST(Materials, DefaultColours) {
  const int before = wexo_items_created;
  cmaterial *mat = wexo_create_material();
  ASSERT_NE(mat, nullptr);
  uint32_t a, b;
  // The colours are copied out of the byte array as whole words, which avoids reading bytes
  // through a pointer of another type.
  std::memcpy(&a, mat->bytes + 32, 4);
  std::memcpy(&b, mat->bytes + 36, 4);
  EXPECT_EQ(a, 0xff336699u);
  EXPECT_EQ(b, 0xff606060u);
  for (int i = 0; i < WEXO_MATERIAL_BYTES; i++) {
    if (i < 32 || i >= 40) {
      EXPECT_EQ(mat->bytes[i], 0) << i;
    }
  }
  wexo_destroy_material(mat);
  wexo_destroy_material(nullptr);
  EXPECT_EQ(wexo_items_created, before);
}

}  // namespace
