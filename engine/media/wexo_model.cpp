/*
 * Builds and edits a model's geometry: vertices, polygons and the per-vertex bone records.
 * Two-corner bones occupy the front of the polygon array, slots 0 to num_bones - 1, and adding or
 * deleting swaps slots to keep it so; polygon and vertex indices can therefore change under edits.
 * A polygon keeps its corners inside its own record until it outgrows that and moves them to the
 * heap, so a record that is copied or relocated may need its pointers renewed. Slots past
 * num_polys own no heap memory, which lets them be overwritten without freeing.
 */
#include "wexo_model.h"

#include <cmath>
#include <cstring>

#include "wexo_media_util.h"

namespace {

// Points an inline polygon at its own storage.
void poly_repoint(cpoly *p) {
  // These pointers aim into the record itself, so they are wrong once the record has been copied
  // or its block reallocated.
  if (p->capacity <= CPOLY_INLINE) {
    p->indices = p->inline_indices;
    p->uv = p->inline_uv;
  }
}

// The defaults of a fresh slot: four zero corners inline, normal (0, 0, 1).
// Whatever the slot owned must have been freed or handed on.
void poly_reset(cpoly *p, int16_t corners) {
  std::memset(p, 0, sizeof *p);
  p->capacity = CPOLY_INLINE;
  p->num_vertices = corners;
  p->normal = {0.0f, 0.0f, 1.0f};
  poly_repoint(p);
}

void poly_free_heap(cpoly *p) {
  if (p->capacity > CPOLY_INLINE) {
    wexo_free(p->indices);
    wexo_free(p->uv);
  }
}

// Moves a polygon to another slot of the block; the old slot is left fresh.
void poly_move(cpoly *dst, cpoly *src) {
  // The shallow copy hands any heap arrays over, and the reset makes src forget them without
  // freeing. dst must own nothing and must differ from src, or the reset would wipe the polygon;
  // the callers test for that.
  cpoly_copy(dst, src, 1);
  poly_reset(src, CPOLY_INLINE);
}

// Capacity for a request of want records when cap are allocated.
int64_t grown_capacity(int32_t cap, int32_t want) {
  // Appending one at a time gets a quarter extra: 7 allocated and 8 wanted gives 10. A larger jump
  // gets exactly what it asks for.
  if (static_cast<int64_t>(want) == static_cast<int64_t>(cap) + 1) return static_cast<int64_t>(want) * 5 / 4;
  return want;
}

void bone_vertex_defaults(cbone_vertex *b, int64_t from, int64_t to) {
  for (int64_t j = from; j < to; j++) {
    b[j] = cbone_vertex{};
    b[j].weight = 1.0f;
  }
}

// Also rejects the -1 that cmodel_delete_vertex leaves in corners.
bool valid_vertex(const cmodel *m, int32_t v) { return v >= 0 && v < m->num_vertices; }


}  // namespace

cvector cmodel_vertex_at(const cmodel *model, int32_t v) {
  return valid_vertex(model, v) ? model->vertices[v] : cvector{0.0f, 0.0f, 0.0f};
}

int cmodel_make_bone_vertices(cmodel *model) {
  // Without allocated vertices this succeeds and leaves the array null; cmodel_max_vertices
  // creates it along with the first vertices once there is a bone.
  if (model->bone_vertices || model->max_vertices <= 0) return 0;
  if (!wexo_media_resize(model->bone_vertices, model->max_vertices)) {
    wexo_media_alloc_failed("Could not allocate bone_vertex");
    return -1;
  }
  bone_vertex_defaults(model->bone_vertices, 0, model->max_vertices);
  return 0;
}

cmodel *wexo_create_model() {
  cmodel *m = static_cast<cmodel *>(wexo_calloc(sizeof(cmodel)));
  if (!m) return nullptr;
  wexo_items_created++;
  return m;
}

void wexo_destroy_model(cmodel *model) {
  if (!model) return;
  for (int32_t i = 0; i < model->num_polys; i++) poly_free_heap(&model->polys[i]);
  wexo_free(model->vertices);
  wexo_free(model->polys);
  wexo_free(model->bone_vertices);
  wexo_free(model->vertex_normals);
  wexo_free(model->bone_parent);
  wexo_free(model->bone_order);
  wexo_free(model->bone_matrix);
  wexo_free(model);
  wexo_items_created--;
}

int cmodel_max_vertices(cmodel *model, int32_t capacity) {
  if (!model) return -1;
  if (model->num_bones > 0 && cmodel_make_bone_vertices(model)) return -1;
  if (model->max_vertices >= capacity) return 0;
  const int64_t n = grown_capacity(model->max_vertices, capacity);
  if (!wexo_media_resize(model->vertices, n)) {
    wexo_media_alloc_failed("Could not allocate vertex");
    return -1;
  }
  // A bone-vertex array, once made, covers every allocated vertex, also while
  // the model has no bones left: a later first bone finds it whole.
  if (model->num_bones > 0 || model->bone_vertices) {
    if (!wexo_media_resize(model->bone_vertices, n)) {
      wexo_media_alloc_failed("Could not allocate bone_vertex");
      return -1;
    }
    // Runs before max_vertices changes, since the old capacity marks where the new records begin;
    // earlier ones keep their values.
    bone_vertex_defaults(model->bone_vertices, model->max_vertices, n);
  }
  // Raised only after every needed array has grown, so a failure in between leaves a larger vertex
  // block behind the old capacity, which still holds.
  model->max_vertices = static_cast<int32_t>(n);
  return 0;
}

int cmodel_max_polygons(cmodel *model, int32_t capacity) {
  if (!model) return -1;
  if (model->max_polys >= capacity) return 0;
  const int64_t n = grown_capacity(model->max_polys, capacity);
  if (!wexo_media_resize(model->polys, n)) {
    wexo_media_alloc_failed("Could not allocate poly");
    return -1;
  }
  // The block may have moved, which leaves inline pointers aimed at the old address. Spare slots
  // are renewed too, so this runs to max_polys, not num_polys.
  for (int32_t i = 0; i < model->max_polys; i++) poly_repoint(&model->polys[i]);
  for (int64_t i = model->max_polys; i < n; i++) poly_reset(&model->polys[i], CPOLY_INLINE);
  model->max_polys = static_cast<int32_t>(n);
  return 0;
}

int cpoly_set_num_vertices(cpoly *poly, int32_t n) {
  if (!poly || n < 0 || n > CPOLY_MAX_CORNERS) return -1;
  // Rounded up to even: 5 corners reserve 6, so a sixth needs no further allocation.
  const int32_t m = n + (n & 1);
  if (m > CPOLY_INLINE && m > poly->capacity) {
    if (poly->capacity > CPOLY_INLINE) {
      // Each array is kept as soon as it has grown, so a failure of the second
      // leaves a larger first array and the old capacity: still consistent.
      if (!wexo_media_resize(poly->indices, m) || !wexo_media_resize(poly->uv, m)) {
        wexo_media_alloc_failed("Could not allocate poly");
        return -1;
      }
    } else {
      int32_t *idx = static_cast<int32_t *>(wexo_malloc(sizeof(int32_t) * m));
      cpoly_uv *uv = static_cast<cpoly_uv *>(wexo_malloc(sizeof(cpoly_uv) * m));
      if (!idx || !uv) {
        wexo_free(idx);
        wexo_free(uv);
        wexo_media_alloc_failed("Could not allocate poly");
        return -1;
      }
      const int32_t used = poly->num_vertices < CPOLY_INLINE ? int32_t(poly->num_vertices) : int32_t(CPOLY_INLINE);
      for (int32_t j = 0; j < used; j++) {
        idx[j] = poly->inline_indices[j];
        uv[j] = poly->inline_uv[j];
      }
      poly->indices = idx;
      poly->uv = uv;
    }
    poly->capacity = static_cast<int16_t>(m);
  }
  // Gained corners are zeroed even when the capacity was there already, since a shrink leaves old
  // values behind and a deep cpoly_copy does not fill its unused tail.
  for (int32_t j = poly->num_vertices < 0 ? 0 : poly->num_vertices; j < n; j++) {
    poly->indices[j] = 0;
    poly->uv[j] = cpoly_uv{0, 0};
  }
  poly->num_vertices = static_cast<int16_t>(n);
  return 0;
}

cpoly *wexo_create_poly(int32_t n) {
  if (n < 0 || n > CPOLY_MAX_CORNERS) return nullptr;
  cpoly *p = static_cast<cpoly *>(wexo_calloc(sizeof(cpoly)));
  if (!p) return nullptr;
  poly_reset(p, 0);
  if (cpoly_set_num_vertices(p, n)) {
    // The failed call has released its own partial arrays, so only the record is left to free.
    wexo_free(p);
    return nullptr;
  }
  wexo_items_created++;
  return p;
}

// For polygons from wexo_create_poly only: a model's polygons are slots inside one block and go
// through cmodel_delete_polygon.
void wexo_destroy_cpoly(cpoly *poly) {
  if (!poly) return;
  poly_free_heap(poly);
  wexo_free(poly);
  wexo_items_created--;
}

// dst is overwritten without freeing what it owned. After a shallow copy of a heap polygon both
// records point to the same arrays, and just one of them may free them. A deep copy of one
// allocates before touching dst, so a failure leaves dst unchanged.
int cpoly_copy(cpoly *dst, const cpoly *src, int shallow) {
  if (!dst || !src) return -1;
  if (dst == src) return 0;
  if (src->capacity > CPOLY_INLINE && !shallow) {
    const int32_t cap = src->capacity;
    int32_t *idx = static_cast<int32_t *>(wexo_malloc(sizeof(int32_t) * cap));
    cpoly_uv *uv = static_cast<cpoly_uv *>(wexo_malloc(sizeof(cpoly_uv) * cap));
    if (!idx || !uv) {
      wexo_free(idx);
      wexo_free(uv);
      wexo_media_alloc_failed("Could not allocate poly");
      return -1;
    }
    const int32_t used = src->num_vertices < 0 ? 0 : src->num_vertices < cap ? src->num_vertices : cap;
    std::memcpy(idx, src->indices, sizeof(int32_t) * used);
    std::memcpy(uv, src->uv, sizeof(cpoly_uv) * used);
    std::memcpy(dst, src, sizeof *dst);
    dst->indices = idx;
    dst->uv = uv;
    return 0;
  }
  std::memcpy(dst, src, sizeof *dst);
  // The copied pointers of an inline polygon still aim at the storage inside src.
  poly_repoint(dst);
  return 0;
}

int32_t cmodel_new_vertex(cmodel *model, float x, float y, float z) {
  if (!model || cmodel_max_vertices(model, model->num_vertices + 1)) return -1;
  model->vertices[model->num_vertices] = cvector{x, y, z};
  return model->num_vertices++;
}

int32_t cmodel_new_polygon(cmodel *model, int32_t n) {
  if (!model || n < 0 || n > CPOLY_MAX_CORNERS) return -1;
  if (cmodel_max_polygons(model, model->num_polys + 1)) return -1;
  if (n != 2) {
    cpoly *p = &model->polys[model->num_polys];
    poly_reset(p, 0);
    // A failure leaves num_polys as it was, so the slot stays spare.
    if (cpoly_set_num_vertices(p, n)) return -1;
    return model->num_polys++;
  }
  // A bone: the records it needs come first, so a failure changes nothing.
  if (cmodel_make_bone_vertices(model)) return -1;
  const int32_t slot = model->num_bones;
  // The polygon in the first slot behind the bones makes room by moving to the end: with 2 bones
  // and 5 polygons, polygon 2 becomes 5 and the new bone takes 2. An index held for the moved
  // polygon is then outdated.
  if (slot < model->num_polys) poly_move(&model->polys[model->num_polys], &model->polys[slot]);
  poly_reset(&model->polys[slot], 2);
  model->num_bones++;
  model->num_polys++;
  cmodel_max_vertices(model, model->num_vertices);
  return slot;
}

int32_t cmodel_new_quad(cmodel *model, int32_t a, int32_t b, int32_t c, int32_t d) {
  // The corners are checked before anything is added, so a bad index leaves the model as it was.
  if (!model || !valid_vertex(model, a) || !valid_vertex(model, b) || !valid_vertex(model, c) ||
      !valid_vertex(model, d))
    return -1;
  const int32_t i = cmodel_new_polygon(model, 4);
  if (i < 0) return -1;
  // Fetched after the append, which may have moved the polygon block.
  int32_t *idx = model->polys[i].indices;
  idx[0] = a;
  idx[1] = b;
  idx[2] = c;
  idx[3] = d;
  return i;
}

int32_t cmodel_new_triangle(cmodel *model, int32_t a, int32_t b, int32_t c) {
  if (!model || !valid_vertex(model, a) || !valid_vertex(model, b) || !valid_vertex(model, c)) return -1;
  const int32_t i = cmodel_new_polygon(model, 3);
  if (i < 0) return -1;
  int32_t *idx = model->polys[i].indices;
  idx[0] = a;
  idx[1] = b;
  idx[2] = c;
  return i;
}

void cmodel_delete_polygon(cmodel *model, int32_t i) {
  if (!model || i < 0 || i >= model->num_polys) return;
  cpoly *polys = model->polys;
  poly_free_heap(&polys[i]);
  // Read before the reset, which overwrites the corner count.
  const bool bone = polys[i].num_vertices == 2 && i < model->num_bones;
  poly_reset(&polys[i], CPOLY_INLINE);
  if (bone) {
    model->num_bones--;
    const int32_t last_bone = model->num_bones;
    // Deleting a bone can take two moves, so that no gap opens between bones and polygons. With 3
    // bones and 6 polygons, deleting 0 moves bone 2 to slot 0 and then polygon 5 to slot 2,
    // leaving 2 and 5.
    if (i != last_bone) poly_move(&polys[i], &polys[last_bone]);
    i = last_bone;
  }
  model->num_polys--;
  const int32_t last = model->num_polys;
  if (i != last) poly_move(&polys[i], &polys[last]);
}

void cmodel_delete_vertex(cmodel *model, int32_t k) {
  if (!model || k < 0 || k >= model->num_vertices) return;
  const int32_t last = model->num_vertices - 1;
  model->vertices[k] = model->vertices[last];
  for (int32_t i = 0; i < model->num_polys; i++) {
    cpoly *p = &model->polys[i];
    for (int32_t j = 0; j < p->num_vertices; j++) {
      // With 10 vertices, deleting 3 turns corner 3 into -1 and corner 9 into 3, as vertex 9 now
      // lives there. k is tested first so that deleting the last vertex itself gives -1. The
      // polygons stay, even with corners of -1.
      if (p->indices[j] == k)
        p->indices[j] = -1;
      else if (p->indices[j] == last)
        p->indices[j] = k;
    }
  }
  model->num_vertices = last;
}

// Heap corners must be released here, because reused slots are reset without freeing. The arrays
// keep their capacity for refilling.
void cmodel_clear(cmodel *model) {
  if (!model) return;
  for (int32_t i = 0; i < model->num_polys; i++) {
    poly_free_heap(&model->polys[i]);
    poly_reset(&model->polys[i], CPOLY_INLINE);
  }
  model->num_vertices = model->num_polys = model->num_bones = 0;
}

void cmodel_calculate_normals(cmodel *model) {
  if (!model) return;
  for (int32_t i = 0; i < model->num_polys; i++) {
    cpoly *p = &model->polys[i];
    if (p->num_vertices < 3) {
      p->normal = {0.0f, 1.0f, 0.0f};
      continue;
    }
    // Only the first three corners decide the normal; one without a valid vertex counts as the
    // origin.
    const cvector a = cmodel_vertex_at(model, p->indices[0]), b = cmodel_vertex_at(model, p->indices[1]),
                  c = cmodel_vertex_at(model, p->indices[2]);
    const cvector ba = {b.x - a.x, b.y - a.y, b.z - a.z}, bc = {b.x - c.x, b.y - c.y, b.z - c.z};
    wexo_cross_product(&ba, &bc, &p->normal);
    wexo_normalize(&p->normal);
  }
}

void cmodel_calculate_vertex_normals(cmodel *model) {
  if (!model) return;
  const int32_t n = model->num_vertices;
  if (n > model->max_vertex_normals) {
    if (!wexo_media_resize(model->vertex_normals, n)) {
      wexo_media_alloc_failed("Could not allocate vertex normals");
      return;
    }
    model->max_vertex_normals = n;
  }
  model->num_vertex_normals = n;
  cvector *vn = model->vertex_normals;
  for (int32_t j = 0; j < n; j++) vn[j] = cvector{0.0f, 0.0f, 0.0f};
  // Must come before the sums below, which add up the polygon normals it refreshes.
  cmodel_calculate_normals(model);
  for (int32_t i = 0; i < model->num_polys; i++) {
    const cpoly *p = &model->polys[i];
    for (int32_t j = 0; j < p->num_vertices; j++) {
      const int32_t v = p->indices[j];
      if (!valid_vertex(model, v)) continue;
      // A polygon adds its normal once for each corner on the vertex. Bones take part as well,
      // giving (0, 1, 0) to each end.
      vn[v].x += p->normal.x;
      vn[v].y += p->normal.y;
      vn[v].z += p->normal.z;
    }
  }
  for (int32_t j = 0; j < n; j++) {
    const double x = vn[j].x, y = vn[j].y, z = vn[j].z;
    // A vertex that no polygon uses, or whose normals cancel out, such as (0, 0, 1) and (0, 0,
    // -1), has no usable direction to normalise and gets a fixed one.
    if (std::sqrt(x * x + y * y + z * z) < 0.001) vn[j] = cvector{0.0f, 1.0f, 0.0f};
    wexo_normalize(&vn[j]);
  }
}
