// Polygon models: a growable vertex list, a growable block of polygons that
// keep up to four corners inline and more in heap arrays, face and vertex
// normals, and the per-vertex bone records of a skinned model. The leading
// polygons of a model, as many as its bone count, are its bones (two corners:
// root and tip vertex); the skeleton built on them is in wexo_skeleton.cpp.
//
// Invariants:
// - A polygon has heap arrays exactly when its capacity is above 4 (then
//   even); with capacity 4 its index and coordinate pointers point at its own
//   inline storage. Freeing, copying and moving decide by the capacity, never
//   by the corner count, which may be lowered below 4 while the heap arrays stay.
// - Polygons live in the model's one block and are moved only by the block's
//   reallocation and by the model's own operations, which re-point inline
//   storage at once; nothing copies a polygon record but cpoly_copy.
// - Every slot from the polygon count up to the capacity holds an inline
//   polygon that owns nothing, so a slot is never freed twice.
// - Polygon count <= polygon capacity; vertex count <= vertex capacity; the
//   bone count never exceeds the polygon count.
// - While a bone-vertex array exists it has a record for every allocated
//   vertex; a growth that cannot be allocated keeps the old arrays and
//   capacity and fails the operation with -1.
// - A corner index outside 0..vertex count - 1 (the -1 left by a deleted
//   vertex, or anything a file held) reads the position (0, 0, 0) and is
//   skipped by per-vertex sums: no index held in a polygon reads or writes
//   outside an array.
#pragma once
#include <cstdint>

#include "wexo_vector.h"

enum : int32_t {
  CPOLY_INLINE = 4,          // corners kept inside the polygon record
  CPOLY_MAX_CORNERS = 32766, // the largest even count an int16 holds
};

struct cpoly_uv {
  int32_t u, v;
};

struct cpoly {
  int32_t inline_indices[CPOLY_INLINE];
  cpoly_uv inline_uv[CPOLY_INLINE];
  int32_t *indices;  // inline_indices, or a heap array of capacity entries
  cpoly_uv *uv;      // inline_uv, or a heap array of capacity entries
  int16_t num_vertices;
  int16_t capacity;
  cvector normal;
  int16_t attr_a, attr_b;  // stored with the polygon by the pod file; not interpreted
};

// One per allocated vertex of a skinned model: the vertex follows bone a with
// weight and bone b with 1 - weight; pos_a and pos_b are its rest position in
// each bone's frame.
struct cbone_vertex {
  uint16_t bone_a, bone_b;
  float weight;
  cvector pos_a, pos_b;
};

struct cmodel {
  cvector *vertices;
  int32_t num_vertices;
  int32_t max_vertices;
  cpoly *polys;
  int32_t num_polys;
  int32_t max_polys;
  int32_t num_bones;
  cbone_vertex *bone_vertices;  // null, or max_vertices records
  cvector *vertex_normals;      // num_vertex_normals entries
  int32_t num_vertex_normals;
  int32_t max_vertex_normals;
  // The skeleton (wexo_skeleton.cpp): one parent, order entry and matrix per
  // bone of the last skeleton step, and the size of a bone-data block.
  int32_t *bone_parent;
  int32_t *bone_order;
  int32_t num_bone_links;   // entries of bone_parent and bone_order
  int32_t num_bone_order;   // bones the order places, parents before children
  int32_t bone_dat_size;    // bytes: 16 per bone and 16 for the anchor
  cmatrix *bone_matrix;
  int32_t num_bone_matrices;
};

// An empty model (every pointer null, every count 0); one live engine object.
cmodel *wexo_create_model();
void wexo_destroy_model(cmodel *model);  // null allowed

// Capacity growth: a request of exactly capacity + 1 grows to 5/4 of it, any
// other larger request is taken exactly. 0 on success (or nothing to do), -1
// when memory runs out (logged; the model as it was).
int cmodel_max_vertices(cmodel *model, int32_t capacity);
int cmodel_max_polygons(cmodel *model, int32_t capacity);

// Sets the corner count (0..CPOLY_MAX_CORNERS; heap arrays of the count
// rounded up to even when above 4). New corners read 0; lowering never
// shrinks. 0 on success; -1 for a count out of range or a failed allocation
// (the polygon as it was).
int cpoly_set_num_vertices(cpoly *poly, int32_t n);
// A polygon outside any model (one live engine object); null for a count out
// of range or when memory runs out.
cpoly *wexo_create_poly(int32_t n);
void wexo_destroy_cpoly(cpoly *poly);  // null allowed
// Copies src over dst, which is taken as empty storage (heap arrays it owned
// must have been freed or handed on). Heap arrays are shared when shallow,
// else duplicated; inline storage is re-pointed at dst's own. 0 on success,
// -1 when the duplicate cannot be allocated (dst as it was).
int cpoly_copy(cpoly *dst, const cpoly *src, int shallow);

// Appends a vertex; its index, or -1.
int32_t cmodel_new_vertex(cmodel *model, float x, float y, float z);
// Appends a polygon of n corners, all 0; n = 2 adds a bone just after the
// existing bones (a polygon in that slot moves to the end). Its index, or -1.
int32_t cmodel_new_polygon(cmodel *model, int32_t n);
// A polygon of the given vertices (each below the vertex count); its index, or -1.
int32_t cmodel_new_quad(cmodel *model, int32_t a, int32_t b, int32_t c, int32_t d);
int32_t cmodel_new_triangle(cmodel *model, int32_t a, int32_t b, int32_t c);
// Removes polygon i: a bone's slot is filled by the last bone, then the slot
// left by the removal by the last polygon. Bone numbers held elsewhere are
// not renumbered. An index out of range does nothing.
void cmodel_delete_polygon(cmodel *model, int32_t i);
// Moves the last vertex's position into slot k; corners naming k become -1,
// corners naming the last vertex become k. An index out of range does nothing.
void cmodel_delete_vertex(cmodel *model, int32_t k);
// Frees the polygons' heap arrays and sets the vertex, polygon and bone counts
// to 0; the arrays stay allocated. Null allowed.
void cmodel_clear(cmodel *model);

// The position of vertex v; (0, 0, 0) for an index outside the vertices.
cvector cmodel_vertex_at(const cmodel *model, int32_t v);
// Makes the bone-vertex records (bone 0 twice, weight 1) for every allocated
// vertex if the model has none; 0, or -1 when memory runs out (logged).
int cmodel_make_bone_vertices(cmodel *model);

// Face normals: (B - A) x (B - C) of the first three corners, normalised;
// (0, 1, 0) for fewer than three corners.
void cmodel_calculate_normals(cmodel *model);
// Face normals, then per vertex the normalised sum of the face normals of the
// corners naming it; (0, 1, 0) where that sum is shorter than 0.001.
void cmodel_calculate_vertex_normals(cmodel *model);
