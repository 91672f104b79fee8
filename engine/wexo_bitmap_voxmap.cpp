// Voxel maps: a stack of 8-bit slices over one pixel block, with a 3D clip box.
#include <algorithm>
#include <cstring>

#include "wexo_bitmap.h"
#include "wexo_bitmap_util.h"
#include "wexo_mem.h"
#include "wexo_sprite.h"

using namespace wexo_bm;

namespace {

// A slice record with its row table, pointing into the map's block; it owns no pixels.
cbitmap *make_slice(uint8_t *pixels, int width, int height) {
  // The record and its row table share one allocation, with the table right behind the record, so
  // free_map can release a slice with a single wexo_free.
  cbitmap *b = static_cast<cbitmap *>(wexo_calloc(sizeof(cbitmap) + size_t(height) * sizeof(uint8_t *)));
  if (!b) return nullptr;
  b->width = width;
  b->height = height;
  b->depth = 8;
  b->pixels = pixels;
  b->rows = reinterpret_cast<uint8_t **>(b + 1);
  for (int r = 0; r < height; r++) b->rows[r] = pixels + size_t(r) * size_t(width);
  b->clip_right = width;
  b->clip_bottom = height;
  return b;
}

// Also takes a map that is only partly built: slices may still be null, and entries that
// wexo_create_voxmap had not reached go to wexo_free as they stand. It leaves wexo_items_created
// alone, because a map whose creation failed was never counted.
void free_map(cvoxmap *map) {
  if (map->slices)
    for (int z = 0; z < map->depth; z++) wexo_free(map->slices[z]);
  wexo_free(map->slices);
  wexo_free(map->pixels);
  wexo_free(map);
}

bool in_box(const cvoxmap *m, int64_t x, int64_t y, int64_t z) {
  return x >= m->clip_x0 && x < m->clip_x1 && y >= m->clip_y0 && y < m->clip_y1 && z >= m->clip_z0 &&
         z < m->clip_z1;
}

// Does no range check, so callers test the position first. The 64-bit coordinates keep the index
// arithmetic in 64 bits. In a map 4 wide and 3 high, voxel (1, 2, 1) is byte (1 * 3 + 2) * 4 + 1 =
// 21.
uint8_t *voxel(const cvoxmap *m, int64_t x, int64_t y, int64_t z) {
  return m->pixels + (z * m->height + y) * m->width + x;
}

}  // namespace

cvoxmap *wexo_create_voxmap(int width, int height, int depth) {
  if (width <= 0 || height <= 0 || depth <= 0) return nullptr;
  const uint64_t bytes = uint64_t(width) * uint64_t(height) * uint64_t(depth);
  if (bytes > WEXO_BLOCK_LIMIT || uint64_t(height) * sizeof(uint8_t *) > WEXO_BLOCK_LIMIT ||
      uint64_t(depth) * sizeof(cbitmap *) > WEXO_BLOCK_LIMIT)
    return nullptr;
  cvoxmap *map = static_cast<cvoxmap *>(wexo_calloc(sizeof(cvoxmap)));
  if (!map) return nullptr;
  map->width = width;
  map->height = height;
  map->depth = depth;
  map->pixels = static_cast<uint8_t *>(wexo_calloc(size_t(bytes)));
  map->slices = static_cast<cbitmap **>(wexo_calloc(size_t(depth) * sizeof(cbitmap *)));
  if (!map->pixels || !map->slices) {
    // No slice record exists yet; with depth 0 free_map skips its slice loop.
    map->depth = 0;
    free_map(map);
    return nullptr;
  }
  for (int z = 0; z < depth; z++) {
    map->slices[z] = make_slice(map->pixels + size_t(z) * size_t(width) * size_t(height), width, height);
    if (!map->slices[z]) {
      free_map(map);
      return nullptr;
    }
  }
  // Has to follow the loop, because setting the clip also writes to every slice record.
  wexo_reset_voxmap_clip(map);
  wexo_items_created++;
  return map;
}

void wexo_destroy_voxmap(cvoxmap *map) {
  if (!map) return;
  free_map(map);
  wexo_items_created--;
}

void wexo_clear_voxmap(cvoxmap *map) {
  if (!map) return;
  std::memset(map->pixels, 0, size_t(map->width) * size_t(map->height) * size_t(map->depth));
}

void wexo_putvoxel(cvoxmap *map, int x, int y, int z, uint32_t value) {
  if (map && in_box(map, x, y, z)) *voxel(map, x, y, z) = uint8_t(value);
}

// Tests against the map's size and not the clip box, so a voxel that wexo_putvoxel refuses to
// change can still be read.
uint32_t wexo_getvoxel(const cvoxmap *map, int x, int y, int z) {
  if (!map || x < 0 || y < 0 || z < 0 || x >= map->width || y >= map->height || z >= map->depth) return 0;
  return *voxel(map, x, y, z);
}

// The upper bounds are exclusive. The box is cut to the map and then copied into the slices' own
// clips, because calls such as wexo_rectfill are given a slice and not the map. With crossed
// bounds in_box accepts no voxel.
void wexo_set_voxmap_clip(cvoxmap *map, int x0, int y0, int z0, int x1, int y1, int z1) {
  if (!map) return;
  map->clip_x0 = std::max(x0, 0);
  map->clip_y0 = std::max(y0, 0);
  map->clip_z0 = std::max(z0, 0);
  map->clip_x1 = std::min(x1, map->width);
  map->clip_y1 = std::min(y1, map->height);
  map->clip_z1 = std::min(z1, map->depth);
  for (int z = 0; z < map->depth; z++) {
    if (z >= map->clip_z0 && z < map->clip_z1)
      wexo_set_clip(map->slices[z], map->clip_x0, map->clip_y0, map->clip_x1, map->clip_y1);
    else
      wexo_set_clip(map->slices[z], 0, 0, 0, 0);
  }
}

void wexo_reset_voxmap_clip(cvoxmap *map) {
  if (!map) return;
  wexo_set_voxmap_clip(map, 0, 0, 0, map->width, map->height, map->depth);
}

// n points in 16.16 steps from the corner itself (no half-pixel offset); the
// far end is not plotted.
void wexo_line3d(cvoxmap *map, int x0, int y0, int z0, int x1, int y1, int z1, uint32_t value) {
  if (!map) return;
  const int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0, dz = int64_t(z1) - z0;
  int64_t n = std::max({dx < 0 ? -dx : dx, dy < 0 ? -dy : dy, dz < 0 ? -dz : dz});
  // When both ends coincide one voxel is plotted, and the divisions below do not divide by zero.
  if (n == 0) n = 1;
  // The longest axis moves one whole voxel per step and the others a fraction. From (0, 0, 0) to
  // (4, 2, 0), n is 4, sx 0x10000 and sy 0x8000, so x runs 0, 1, 2, 3 while y runs 0, 0, 1, 1.
  const int64_t sx = dx * 0x10000 / n, sy = dy * 0x10000 / n, sz = dz * 0x10000 / n;
  int64_t px = int64_t(x0) * 0x10000, py = int64_t(y0) * 0x10000, pz = int64_t(z0) * 0x10000;
  for (int64_t i = 0; i < n; i++, px += sx, py += sy, pz += sz) {
    const int64_t x = floor_shr16(px), y = floor_shr16(py), z = floor_shr16(pz);
    if (in_box(map, x, y, z)) *voxel(map, x, y, z) = uint8_t(value);
  }
}

void wexo_box(cvoxmap *map, int x0, int y0, int z0, int x1, int y1, int z1, uint32_t value) {
  if (!map) return;
  const int xs[2] = {x0, x1}, ys[2] = {y0, y1}, zs[2] = {z0, z1};
  for (int a = 0; a < 2; a++)
    for (int b = 0; b < 2; b++) {
      wexo_line3d(map, x0, ys[a], zs[b], x1, ys[a], zs[b], value);  // along x
      wexo_line3d(map, xs[a], y0, zs[b], xs[a], y1, zs[b], value);  // along y
      wexo_line3d(map, xs[a], ys[b], z0, xs[a], ys[b], z1, value);  // along z
    }
}

void wexo_boxfill(cvoxmap *map, int x0, int y0, int z0, int x1, int y1, int z1, uint32_t value) {
  if (!map) return;
  // Corners may come in either order and both z ends are filled. With z0 = 5, z1 = 2 and a z clip
  // of 0 to 4, first is 2 and last is 3.
  const int first = std::max(std::min(z0, z1), map->clip_z0);
  const int last = std::min(std::max(z0, z1), map->clip_z1 - 1);
  for (int z = first; z <= last; z++) wexo_rectfill(map->slices[z], x0, y0, x1, y1, value);
}

namespace {

// Slice i of src onto slice z + i of dst, for the dst slices inside its z
// clip: opaque copies or colour-keyed sprite draws.
void each_slice(cvoxmap *src, cvoxmap *dst, int x, int y, int z, bool opaque) {
  if (!src || !dst) return;
  for (int i = 0; i < src->depth; i++) {
    // Computed in 64 bits so a large z cannot overflow. With z = -1, slice 0 of src is skipped and
    // slice 1 lands on slice 0 of dst.
    const int64_t t = int64_t(z) + i;
    if (t < dst->clip_z0 || t >= dst->clip_z1) continue;
    cbitmap *s = src->slices[i];
    if (opaque)
      wexo_blit(s, dst->slices[t], 0, 0, x, y, s->width, s->height);
    else
      wexo_draw_sprite(s, dst->slices[t], 0, 0, x, y, s->width, s->height);
  }
}

}  // namespace

void wexo_draw_voxmap(cvoxmap *src, cvoxmap *dst, int x, int y, int z) { each_slice(src, dst, x, y, z, false); }

void wexo_blit_voxmap(cvoxmap *src, cvoxmap *dst, int x, int y, int z) { each_slice(src, dst, x, y, z, true); }

void wexo_draw_voxmap_matrix(cvoxmap *, cvoxmap *, const int32_t *) {}
