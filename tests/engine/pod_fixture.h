// Sample pods and their file bytes for the pod tests and the pod fuzz target.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "wexo.h"

namespace pod_fixture {

// Deterministic bytes with some runs, so that packing has work to do.
inline void fill_pattern(uint8_t *p, size_t n, uint32_t seed) {
  uint32_t s = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; i++) {
    s = s * 1103515245u + 12345u;
    p[i] = (i / 7) % 3 == 0 ? uint8_t(i / 7) : uint8_t(s >> 24);
  }
}

inline cfile *make_file(const char *name, size_t n, uint32_t seed) {
  cbuffer *f = wexo_create_buffer(int32_t(n));
  std::vector<uint8_t> bytes(n);
  fill_pattern(bytes.data(), n, seed);
  if (n) cbuffer_add_data(f, bytes.data(), int32_t(n));
  std::strncpy(f->name, name, sizeof f->name - 1);
  f->pos = 0;
  return f;
}

// One item of every kind the file format stores: bitmaps of both depths
// (with their spare word), a palette, a material, a voxel map, and in-memory
// files (one empty, one with the longest name).
inline cpod *make_sample_pod() {
  cpod *pod = wexo_create_pod(0);
  std::strcpy(pod->name, "sample");
  cbitmap *b8 = wexo_create_bitmap(7, 3, 8);
  fill_pattern(b8->pixels, 7 * 3, 1);
  b8->extra = -5;
  cbitmap *b32 = wexo_create_bitmap(5, 4, 32);
  fill_pattern(b32->pixels, 5 * 4 * 4, 2);
  b32->extra = 0x12345678;
  uint8_t *pal = wexo_create_palette();
  fill_pattern(pal, WEXO_PALETTE_BYTES, 3);
  cmaterial *mat = wexo_create_material();
  mat->bytes[0] = 9;
  mat->bytes[95] = 0xee;
  cvoxmap *vox = wexo_create_voxmap(3, 2, 2);
  fill_pattern(vox->pixels, 12, 4);
  vox->extra = 77;
  cpod_add_item(pod, CPOD_BITMAP, b8);
  cpod_add_item(pod, CPOD_BITMAP, b32);
  cpod_add_item(pod, CPOD_PALETTE, pal);
  cpod_add_item(pod, CPOD_MATERIAL, mat);
  cpod_add_item(pod, CPOD_VOXMAP, vox);
  cpod_add_item(pod, CPOD_FILE, make_file("cart.vn", 300, 5));
  cpod_add_item(pod, CPOD_FILE, make_file("", 0, 6));
  cpod_add_item(pod, CPOD_FILE, make_file(std::string(63, 'n').c_str(), 40, 7));
  return pod;
}

// The file form of a pod (null: a placeholder), plain or packed.
inline std::string pod_bytes(cpod *pod, bool packed) {
  const int32_t saved = cconfig.compress_pods;
  cconfig.compress_pods = packed ? 1 : 0;
  cbuffer *out = wexo_create_buffer(64);
  wexo_save_pod_file(nullptr, pod, out);
  cconfig.compress_pods = saved;
  std::string s(reinterpret_cast<char *>(out->data), size_t(out->length));
  wexo_fclose(out);
  return s;
}

// Reads one pod from bytes (a memory stream over a copy).
inline cpod *load_bytes(const std::string &bytes) {
  std::string copy = bytes;
  cfile *f = wexo_fopen_memory(copy.empty() ? nullptr : &copy[0], int32_t(copy.size()));
  cpod *pod = wexo_load_pod_file(f);
  wexo_fclose(f);
  return pod;
}

// A readable description of every item, equal for equal pods.
inline std::string describe(const cpod *pod) {
  if (!pod) return "null";
  std::string out = std::string("pod '") + pod->name + "' count " + std::to_string(pod->count) + "\n";
  auto bytes = [](const uint8_t *p, size_t n) { return std::string(reinterpret_cast<const char *>(p), n); };
  for (int32_t slot = 0; slot < pod->capacity; slot++) {
    const int32_t type = pod->types[slot];
    if (type == CPOD_EMPTY) continue;
    const void *item = pod->items[slot];
    out += std::to_string(slot) + ": type " + std::to_string(type);
    switch (type) {
      case CPOD_BITMAP: {
        const cbitmap *b = static_cast<const cbitmap *>(item);
        out += " " + std::to_string(b->width) + "x" + std::to_string(b->height) + "x" + std::to_string(b->depth) +
               " extra " + std::to_string(b->extra) + " " +
               bytes(b->pixels, size_t(b->width) * size_t(b->height) * size_t(b->depth / 8));
        break;
      }
      case CPOD_VOXMAP: {
        const cvoxmap *m = static_cast<const cvoxmap *>(item);
        out += " " + std::to_string(m->width) + "x" + std::to_string(m->height) + "x" + std::to_string(m->depth) +
               " extra " + std::to_string(m->extra) + " " +
               bytes(m->pixels, size_t(m->width) * size_t(m->height) * size_t(m->depth));
        break;
      }
      case CPOD_PALETTE: out += " " + bytes(static_cast<const uint8_t *>(item), WEXO_PALETTE_BYTES); break;
      case CPOD_MATERIAL: out += " " + bytes(static_cast<const cmaterial *>(item)->bytes, WEXO_MATERIAL_BYTES); break;
      case CPOD_FILE: {
        const cfile *f = static_cast<const cfile *>(item);
        out += std::string(" '") + f->name + "' pos " + std::to_string(f->pos) + " " +
               bytes(f->data, size_t(f->length));
        break;
      }
      default: break;
    }
    out += "\n";
  }
  return out;
}

}  // namespace pod_fixture
