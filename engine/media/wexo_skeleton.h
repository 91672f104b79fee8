// The skeleton of a model: the leading polygons of a cmodel are its bones,
// each a line from a root vertex (corner 0) to a tip vertex (corner 1). This
// module derives the bone hierarchy, turns a pose (yaw, pitch, roll and
// length per bone, and an anchor) into one matrix per bone, keeps every
// vertex relative to its two bones in the rest pose, and moves the vertices
// for a later pose.
//
// A bone-data block (a pose) is an array of 32-bit values: four floats per
// bone (yaw, pitch, roll in radians, length), then the anchor position x, y,
// z (floats) and the anchor reference (an int32): r >= 0 pins the root of
// bone r to the anchor position, r < 0 the tip of bone -r. Its size in bytes
// is the model's bone_dat_size, 16 per bone and 16 more.
//
// In a bone's matrix local x runs along the bone, scaled by its length:
// local (0, 0, 0) is the root and local (1, 0, 0) the tip.
//
// Invariants:
// - bone_parent and bone_order hold num_bone_links entries, which the
//   skeleton steps bring back to the bone count before they use them; the
//   first num_bone_order entries of the order name the placed bones in their
//   low 15 bits, parents before children. Bit 15 of entry j set means that
//   bone j is not placed (its parent chain is a cycle).
// - A parent is always a bone number below num_bone_links, or -1.
// - Bone numbers that index bones or matrices (those held in bone-vertex
//   records, anchor references) are clamped or refused: nothing reads outside
//   the bones, the matrices or the block.
// - A bone the order never places gets the translation (0, 0, 0) before
//   anchoring; an anchor reference whose magnitude is not below the bone
//   count anchors nothing.
#pragma once
#include <cstdint>

#include "wexo_model.h"

enum : int32_t {
  CMODEL_BONE_UNPLACED = 0x8000,  // bit 15 of an order entry
  CMODEL_BONE_VALUES = 4,         // 32-bit values per bone in a bone-data block
};

// Face normals, bone parents and order, then the rest pose with its matrices
// and bone-relative vertex positions: what a loaded model needs.
void cmodel_decorate(cmodel *model);
// Parents (the highest-numbered bone whose tip is this bone's root, the bone
// itself included; -1 for none), the order and the bone-data size. A model
// without bones frees both arrays and gets the size 0.
void cmodel_calculate_bone_parents(cmodel *model);
// The rest pose. With a destination (bone_dat_size bytes) only copies the
// rest-pose block there; without one also sets the bone matrices to it and
// stores every vertex relative to its two bones. A model without bones
// drops its bone-vertex records. Null model allowed.
void cmodel_calculate_bone_vertices(cmodel *model, float *dest);
// Bone matrices from a pose of this model's bone count.
void cmodel_calculate_matrices(cmodel *model, const float *dat);
// Skinned positions for the current matrices, one per vertex, into out; a
// model without bone-vertex records or matrices leaves out as it was.
void cmodel_evaluate_bone_vertices(cmodel *model, cvector *out);
// Index of bone's first value in a bone-data block: 4 * bone.
int32_t cmodel_get_bone_dat_index(cmodel *model, int32_t bone);

// The anchor reference of a block of num_bones bones.
int32_t cmodel_bone_dat_anchor_ref(const float *dat, int32_t num_bones);
void cmodel_set_bone_dat_anchor_ref(float *dat, int32_t num_bones, int32_t ref);
