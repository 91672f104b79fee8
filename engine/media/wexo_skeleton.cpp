/*
 * Poses and skins a model along one chain of data: the bones' corners give parents and an order, a
 * pose block of angles and lengths gives one matrix per bone, and the matrices carry the vertices.
 * The rest pose is measured from the bones' own vertices and sent through the same matrix step,
 * after which each vertex is stored in the local frames of its two bones. A later pose then needs
 * cmodel_calculate_matrices followed by cmodel_evaluate_bone_vertices, which share the matrices
 * kept in the model.
 */
#include "wexo_skeleton.h"

#include <cmath>
#include <cstring>

#include "wexo_media_util.h"

namespace {

const double kPi = 3.14159265358979323846;

float sin_of(double a) { return static_cast<float>(std::sin(a)); }
float cos_of(double a) { return static_cast<float>(std::cos(a)); }

// The bone numbers a record names, clamped into 0..limit - 1 (limit > 0).
int32_t clamp_bone(int32_t b, int32_t limit) { return b < limit ? b : limit - 1; }

// Parents and order follow the bones they were made for; brought back to the
// bone count when bones were added or deleted since.
bool links_ready(cmodel *m) {
  // Counts alone are compared, so after an edit that keeps the count, such as giving a bone
  // another root, the caller must run cmodel_calculate_bone_parents itself. A failed rebuild
  // leaves 0 links, which the return below reports as false.
  if (m->num_bone_links != m->num_bones) cmodel_calculate_bone_parents(m);
  return m->num_bone_links == m->num_bones;
}

// The first column is the bone's direction times its length, hence the vector from root to tip.
cvector column0(const cmatrix &m) { return cvector{m.m[0], m.m[3], m.m[6]}; }

cvector translation(const cmatrix &m) { return cvector{m.m[9], m.m[10], m.m[11]}; }

void set_translation(cmatrix *m, const cvector &t) {
  m->m[9] = t.x;
  m->m[10] = t.y;
  m->m[11] = t.z;
}

}  // namespace

int32_t cmodel_bone_dat_anchor_ref(const float *dat, int32_t num_bones) {
  int32_t r;
  // The reference is an integer held in a float array, so its bits are copied; converting the
  // float's value would give another number.
  std::memcpy(&r, dat + CMODEL_BONE_VALUES * num_bones + 3, 4);
  return r;
}

void cmodel_set_bone_dat_anchor_ref(float *dat, int32_t num_bones, int32_t ref) {
  std::memcpy(dat + CMODEL_BONE_VALUES * num_bones + 3, &ref, 4);
}

int32_t cmodel_get_bone_dat_index(cmodel *, int32_t bone) {
  return static_cast<int32_t>(static_cast<uint32_t>(bone) * CMODEL_BONE_VALUES);
}

void cmodel_decorate(cmodel *model) {
  if (!model) return;
  cmodel_calculate_normals(model);
  // Run outright, because newly loaded bones may match the old link count and would then pass
  // links_ready with stale parents.
  cmodel_calculate_bone_parents(model);
  cmodel_calculate_bone_vertices(model, nullptr);
}

void cmodel_calculate_bone_parents(cmodel *model) {
  if (!model) return;
  model->bone_dat_size = 0;
  model->num_bone_order = 0;
  const int32_t n = model->num_bones;
  // If either array cannot be had, both are dropped and the link count and block size stay 0, so
  // links_ready fails while the model has bones.
  if (n <= 0 || !wexo_media_resize(model->bone_parent, n) || !wexo_media_resize(model->bone_order, n)) {
    if (n > 0) wexo_media_alloc_failed("Could not allocate bone links");
    wexo_media_free(model->bone_parent);
    wexo_media_free(model->bone_order);
    model->num_bone_links = 0;
    return;
  }
  model->num_bone_links = n;
  const cpoly *bones = model->polys;
  int32_t *parent = model->bone_parent, *order = model->bone_order;
  for (int32_t i = 0; i < n; i++) {
    parent[i] = -1;
    const int32_t root = bones[i].indices[0];
    // Bones link by vertex index, not by position: corners at the same place with different
    // indices stay unlinked.
    for (int32_t j = n - 1; j >= 0; j--)
      if (bones[j].indices[1] == root) {
        parent[i] = j;
        break;
      }
  }
  model->bone_dat_size = 16 * n + 16;

  // Passes in index order; a bone placed earlier in a pass counts as placed.
  for (int32_t j = 0; j < n; j++) order[j] = CMODEL_BONE_UNPLACED;
  int32_t placed = 0;
  for (bool progress = true; progress;) {
    progress = false;
    for (int32_t j = 0; j < n; j++) {
      if (!(order[j] & CMODEL_BONE_UNPLACED)) continue;
      if (parent[j] != -1 && (order[parent[j]] & CMODEL_BONE_UNPLACED)) continue;
      // Entry j holds two unrelated things: bit 15 says that bone j is unplaced, the low bits name
      // the bone at position j of the order. The OR keeps the flag of whichever bone owns the
      // slot. If parentless bone 1 is the parent of bone 0, the first pass makes entry 0 0x8001
      // and clears entry 1; the second clears entry 0's flag, leaving the order 1, 0.
      order[placed++] |= j & 0x7fff;
      order[j] &= ~CMODEL_BONE_UNPLACED;
      progress = true;
    }
  }
  model->num_bone_order = placed;
}

void cmodel_calculate_matrices(cmodel *model, const float *dat) {
  if (!model || !dat || model->num_bones <= 0) return;
  const int32_t n = model->num_bones;
  if (n > model->num_bone_matrices) {
    if (!wexo_media_resize(model->bone_matrix, n)) {
      wexo_media_alloc_failed("Could not allocate bone matrices");
      return;
    }
  }
  model->num_bone_matrices = n;
  cmatrix *mat = model->bone_matrix;
  for (int32_t i = 0; i < n; i++) {
    const float *v = dat + CMODEL_BONE_VALUES * i;
    const double a = v[0], b = v[1], c = v[2];
    const float L = v[3];
    const float sa = sin_of(a), ca = cos_of(a), sb = sin_of(b), cb = cos_of(b), sc = sin_of(c), cc = cos_of(c);
    const cvector dir = {ca * cb, sb, sa * cb};
    const cvector up = {-sb * sc * ca - sa * cc, cb * sc, ca * cc - sb * sc * sa};
    cvector side;
    wexo_cross_product(&dir, &up, &side);
    float *m = mat[i].m;
    m[0] = L * dir.x, m[3] = L * dir.y, m[6] = L * dir.z;
    m[1] = L * up.x, m[4] = L * up.y, m[7] = L * up.z;
    m[2] = L * side.x, m[5] = L * side.y, m[8] = L * side.z;
    m[9] = m[10] = m[11] = 0.0f;  // roots, and bones that are never placed
  }
  if (links_ready(model)) {
    // A parent precedes its children here, so its translation is already set when a child's root
    // is put on its tip.
    for (int32_t k = 0; k < model->num_bone_order; k++) {
      const int32_t bone = model->bone_order[k] & 0x7fff, p = model->bone_parent[bone];
      if (p < 0) continue;
      const cvector t = translation(mat[p]), tip = column0(mat[p]);
      set_translation(&mat[bone], cvector{t.x + tip.x, t.y + tip.y, t.z + tip.z});
    }
  }
  // Anchoring: the reference point (a root, or a tip for a negative
  // reference) is moved onto the anchor position, and every bone with it.
  const int32_t r = cmodel_bone_dat_anchor_ref(dat, n);
  // Widened because negating the lowest int32 would overflow. Since 0 means the root of bone 0,
  // the tip of that bone cannot be named.
  const int64_t b = r < 0 ? -static_cast<int64_t>(r) : r;
  if (b >= n) return;
  cvector ref = translation(mat[b]);
  if (r < 0) {
    const cvector tip = column0(mat[b]);
    ref = cvector{ref.x + tip.x, ref.y + tip.y, ref.z + tip.z};
  }
  const float *anchor = dat + CMODEL_BONE_VALUES * n;
  const cvector d = {anchor[0] - ref.x, anchor[1] - ref.y, anchor[2] - ref.z};
  for (int32_t i = 0; i < n; i++) {
    const cvector t = translation(mat[i]);
    set_translation(&mat[i], cvector{t.x + d.x, t.y + d.y, t.z + d.z});
  }
}

void cmodel_calculate_bone_vertices(cmodel *model, float *dest) {
  if (!model) return;
  if (model->num_bones <= 0) {
    wexo_media_free(model->bone_vertices);
    return;
  }
  if (!links_ready(model)) return;
  const int32_t n = model->num_bones;
  // The records cover every allocated vertex (growth keeps them so).
  if (cmodel_make_bone_vertices(model)) return;
  float *dat = static_cast<float *>(wexo_calloc(static_cast<size_t>(model->bone_dat_size)));
  if (!dat) {
    wexo_media_alloc_failed("Could not allocate bone data");
    return;
  }
  const cpoly *bones = model->polys;
  for (int32_t i = 0; i < n; i++) {
    const cvector A = cmodel_vertex_at(model, bones[i].indices[0]), B = cmodel_vertex_at(model, bones[i].indices[1]);
    cvector d = {B.x - A.x, B.y - A.y, B.z - A.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    wexo_normalize(&d);
    double yaw = std::atan2(static_cast<double>(d.z), static_cast<double>(d.x));
    const float h = std::sqrt(d.z * d.z + d.x * d.x);
    // A vertical bone has h = 0 and would divide by zero, so its pitch is set directly.
    double pitch = h == 0.0f ? (d.y >= 0 ? kPi / 2 : -kPi / 2) : std::atan(static_cast<double>(d.y / h));
    // Adding half a turn to both angles keeps the direction while bringing yaw between 0 and pi.
    // For d = (0, 0, -1), yaw -pi/2 becomes pi/2 and pitch 0 becomes pi, which still gives (0, 0,
    // -1).
    if (d.z < 0) {
      yaw += kPi;
      pitch = d.y >= 0 ? kPi - pitch : -kPi - pitch;
    }
    float *v = dat + CMODEL_BONE_VALUES * i;
    v[0] = static_cast<float>(yaw);
    v[1] = static_cast<float>(pitch);
    v[2] = 0.0f;
    v[3] = length;
  }
  float *anchor = dat + CMODEL_BONE_VALUES * n;
  for (int32_t i = 0; i < n; i++) {
    // The last parentless bone supplies the anchor, as later ones overwrite earlier ones.
    if (model->bone_parent[i] != -1) continue;
    const cvector A = cmodel_vertex_at(model, bones[i].indices[0]);
    anchor[0] = A.x, anchor[1] = A.y, anchor[2] = A.z;
    cmodel_set_bone_dat_anchor_ref(dat, n, i);
  }
  if (dest) {
    std::memcpy(dest, dat, static_cast<size_t>(model->bone_dat_size));
    wexo_free(dat);
    return;
  }
  cmodel_calculate_matrices(model, dat);
  wexo_free(dat);
  const int32_t nm = model->num_bone_matrices;
  if (!model->bone_vertices || nm <= 0) return;
  for (int32_t j = 0; j < model->num_vertices; j++) {
    cbone_vertex *bv = &model->bone_vertices[j];
    const cvector p = model->vertices[j];
    wexo_apply_matrix_inverse(&model->bone_matrix[clamp_bone(bv->bone_a, nm)], &p, &bv->pos_a);
    wexo_apply_matrix_inverse(&model->bone_matrix[clamp_bone(bv->bone_b, nm)], &p, &bv->pos_b);
  }
}

void cmodel_evaluate_bone_vertices(cmodel *model, cvector *out) {
  if (!model || !out || !model->bone_vertices) return;
  // Bones may have been deleted since the matrices were made, so the smaller count limits the
  // clamp.
  const int32_t nm = model->num_bone_matrices < model->num_bones ? model->num_bone_matrices : model->num_bones;
  if (nm <= 0) return;
  const cmatrix *mat = model->bone_matrix;
  for (int32_t j = 0; j < model->num_vertices; j++) {
    const cbone_vertex &bv = model->bone_vertices[j];
    cvector a, b;
    wexo_apply_matrix(&mat[clamp_bone(bv.bone_a, nm)], &bv.pos_a, &a);
    wexo_apply_matrix(&mat[clamp_bone(bv.bone_b, nm)], &bv.pos_b, &b);
    const float w = bv.weight, u = 1.0f - w;
    out[j] = cvector{w * a.x + u * b.x, w * a.y + u * b.y, w * a.z + u * b.z};
  }
}
