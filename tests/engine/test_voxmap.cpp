// Voxel maps: slices over one block, the 3D clip box, lines, boxes and slice copies.
#include <gtest/gtest.h>

#include "bitmap_fixture.h"

namespace {

struct owned_voxmap {
  cvoxmap *m;
  owned_voxmap(int w, int h, int d) : m(wexo_create_voxmap(w, h, d)) {}
  ~owned_voxmap() { wexo_destroy_voxmap(m); }
  owned_voxmap(const owned_voxmap &) = delete;
  owned_voxmap &operator=(const owned_voxmap &) = delete;
  operator cvoxmap *() const { return m; }
  cvoxmap *operator->() const { return m; }
};

int count_voxels(const cvoxmap *m) {
  int n = 0;
  for (int z = 0; z < m->depth; z++)
    for (int y = 0; y < m->height; y++)
      for (int x = 0; x < m->width; x++) n += wexo_getvoxel(m, x, y, z) != 0;
  return n;
}

}  // namespace

TEST(Voxmap, SlicesShareTheBlockAndCountOnce) {
  const int before = wexo_items_created;
  {
    owned_voxmap v(4, 3, 5);
    ASSERT_TRUE(v.m);
    EXPECT_EQ(wexo_items_created, before + 1);
    EXPECT_EQ(wexo_create_voxmap(0, 3, 5), nullptr);
    wexo_putpixel(v->slices[2], 1, 2, 9);  // a slice pixel is a voxel
    EXPECT_EQ(wexo_getvoxel(v, 1, 2, 2), 9u);
    EXPECT_EQ(v->slices[3]->pixels, v->pixels + 3 * 4 * 3);
    wexo_clear_voxmap(v);
    EXPECT_EQ(count_voxels(v), 0);
  }
  EXPECT_EQ(wexo_items_created, before);
}

TEST(Voxmap, ClipBoxLimitsWritesNotReads) {
  owned_voxmap v(8, 8, 8);
  wexo_set_voxmap_clip(v, -5, 2, 3, 6, 100, 5);
  EXPECT_EQ((std::vector<int>{v->clip_x0, v->clip_x1, v->clip_y0, v->clip_y1, v->clip_z0, v->clip_z1}),
            (std::vector<int>{0, 6, 2, 8, 3, 5}));
  // Slices inside the z range clip to the box; the others clip to nothing.
  EXPECT_EQ(v->slices[3]->clip_right, 6);
  EXPECT_EQ(v->slices[4]->clip_top, 2);
  EXPECT_LE(v->slices[5]->clip_right, v->slices[5]->clip_left);
  const int points[][4] = {{0, 2, 3, 1}, {5, 7, 4, 1}, {6, 2, 3, 0}, {0, 1, 3, 0}, {0, 2, 5, 0}, {-1, 2, 3, 0}};
  for (auto &p : points) {
    wexo_putvoxel(v, p[0], p[1], p[2], 7);
    EXPECT_EQ(wexo_getvoxel(v, p[0], p[1], p[2]), p[3] ? 7u : 0u) << p[0] << "," << p[1] << "," << p[2];
  }
  v->pixels[0] = 3;  // outside the box, still readable
  EXPECT_EQ(wexo_getvoxel(v, 0, 0, 0), 3u);
  EXPECT_EQ(wexo_getvoxel(v, 8, 0, 0), 0u);
  wexo_reset_voxmap_clip(v);
  wexo_putvoxel(v, 7, 7, 7, 1);
  EXPECT_EQ(wexo_getvoxel(v, 7, 7, 7), 1u);
}

TEST(Voxmap, Line3dPlotsAllButTheFarEnd) {
  owned_voxmap v(8, 8, 8);
  wexo_line3d(v, 1, 1, 1, 5, 3, 2, 4);  // n = 4 points from the corner itself
  // steps: x 1, y 0x8000, z 0x4000, starting at (1, 1, 1) without a half-pixel offset
  const int want[][3] = {{1, 1, 1}, {2, 1, 1}, {3, 2, 1}, {4, 2, 1}};
  for (auto &p : want) EXPECT_EQ(wexo_getvoxel(v, p[0], p[1], p[2]), 4u) << p[0] << "," << p[1] << "," << p[2];
  EXPECT_EQ(count_voxels(v), 4);
  EXPECT_EQ(wexo_getvoxel(v, 5, 3, 2), 0u);
}

TEST(Voxmap, BoxfillCoversTheClippedSlices) {
  owned_voxmap v(8, 8, 8);
  wexo_set_voxmap_clip(v, 0, 0, 2, 8, 8, 5);
  wexo_boxfill(v, 1, 1, 7, 2, 2, 0, 5);  // z 0..7 clipped to 2..4
  EXPECT_EQ(count_voxels(v), 3 * 4);
  for (int z = 2; z <= 4; z++) EXPECT_EQ(wexo_getvoxel(v, 2, 2, z), 5u);
  owned_voxmap e(8, 8, 8);
  wexo_box(e, 0, 0, 0, 3, 3, 3, 1);  // twelve edges, each short of its far corner
  EXPECT_EQ(wexo_getvoxel(e, 1, 0, 0), 1u);
  EXPECT_EQ(wexo_getvoxel(e, 3, 3, 1), 1u);
  EXPECT_EQ(wexo_getvoxel(e, 1, 1, 1), 0u);
}

TEST(Voxmap, SliceCopiesFollowTheZClip) {
  owned_voxmap src(2, 2, 3), dst(4, 4, 4);
  for (int z = 0; z < 3; z++) {
    wexo_putvoxel(src, 0, 0, z, uint32_t(z + 1));  // one set voxel per slice, the rest 0
  }
  wexo_set_voxmap_clip(dst, 0, 0, 0, 4, 4, 3);  // slice 3 is outside
  for (int z = 0; z < 4; z++) wexo_rectfill(dst->slices[z], 0, 0, 3, 3, 9);
  wexo_draw_voxmap(src, dst, 1, 1, 1);  // slices 0, 1 -> 1, 2; slice 2 -> 3 is clipped
  EXPECT_EQ(wexo_getvoxel(dst, 1, 1, 1), 1u);
  EXPECT_EQ(wexo_getvoxel(dst, 2, 2, 1), 9u);  // colour key: source 0 is transparent
  EXPECT_EQ(wexo_getvoxel(dst, 1, 1, 2), 2u);
  EXPECT_EQ(wexo_getvoxel(dst, 1, 1, 3), 0u);  // slice 3 was not even filled (clipped)
  wexo_blit_voxmap(src, dst, 1, 1, 0);
  EXPECT_EQ(wexo_getvoxel(dst, 1, 1, 0), 1u);
  EXPECT_EQ(wexo_getvoxel(dst, 2, 2, 0), 0u);  // opaque copy
  EXPECT_EQ(wexo_getvoxel(dst, 2, 2, 2), 0u);
}
