// The pod container: slots, their order and position bookkeeping, pea pods,
// pod sets, and the destruction of items by their type.
#include "wexo_pod.h"

#include <cstring>

#include "media/wexo_material.h"
#include "wexo_bitmap.h"
#include "wexo_core.h"
#include "wexo_mem.h"
#include "wexo_pod_media.h"

// These three have external linkage because wexo_pod_file.cpp declares the save and load pointers
// extern. While the destroy callback is null, deleting an application item only frees its slot.
wexo_destroy_item_func cpod_destroy_item_callback = nullptr;
wexo_save_item_func cpod_save_item_callback = nullptr;
wexo_load_item_func cpod_load_item_callback = nullptr;

void wexo_set_destroy_item_func(wexo_destroy_item_func f) { cpod_destroy_item_callback = f; }
void wexo_set_save_item_func(wexo_save_item_func f) { cpod_save_item_callback = f; }
void wexo_set_load_item_func(wexo_load_item_func f) { cpod_load_item_callback = f; }

namespace {

// Logs and returns; the caller carries on with the bad argument.
void assertion_failed(const char *what) { wexo_debugf("\nAssertion failed: %s\n", what); }

// CPOD_TAKEN reaches the default case and nothing is destroyed. A pod held as an item is destroyed
// with all its own items.
void destroy_by_type(void *item, int32_t type) {
  switch (type) {
    case CPOD_BLOCK: wexo_free(item); break;
    case CPOD_POD: wexo_destroy_pod(static_cast<cpod *>(item)); break;
    case CPOD_BITMAP: wexo_destroy_bitmap(static_cast<cbitmap *>(item)); break;
    case CPOD_PALETTE: wexo_destroy_palette(static_cast<uint8_t *>(item)); break;
    case CPOD_MATERIAL: wexo_destroy_material(static_cast<cmaterial *>(item)); break;
    case CPOD_VOXMAP: wexo_destroy_voxmap(static_cast<cvoxmap *>(item)); break;
    case CPOD_FILE: wexo_fclose(static_cast<cfile *>(item)); break;
    case CPOD_MODEL:
    case CPOD_ANIM:
    case CPOD_SOUND:
    case CPOD_SYNTH: cpod_media_destroy(item, type); break;
    default:
      if (type >= CPOD_APP_FIRST && cpod_destroy_item_callback) cpod_destroy_item_callback(item, type);
      break;
  }
}

bool valid_slot(const cpod *pod, int32_t slot) { return pod && slot >= 0 && slot < pod->capacity; }

// Every slot free, in slot order.
void reset_slots(cpod *pod) {
  for (int32_t i = 0; i < pod->capacity; i++) {
    pod->types[i] = CPOD_EMPTY;
    pod->order[i] = i;
    pod->position[i] = i;
  }
}

void free_arrays(cpod *pod) {
  wexo_free(pod->items);
  wexo_free(pod->types);
  wexo_free(pod->order);
  wexo_free(pod->position);
}

// Grows all four arrays to size slots; the new slots are free and come last
// in order. False (nothing changed) when memory runs out.
bool grow(cpod *pod, int32_t size) {
  if (size <= pod->capacity) return true;
  const size_t n = size_t(size);
  if (n > WEXO_BLOCK_LIMIT / sizeof(void *)) return false;
  // All four new arrays exist before an old one is freed; that is what leaves the pod intact on
  // failure.
  void **items = static_cast<void **>(wexo_calloc(n * sizeof(void *)));
  int32_t *types = static_cast<int32_t *>(wexo_calloc(n * 4));
  int32_t *order = static_cast<int32_t *>(wexo_calloc(n * 4));
  int32_t *position = static_cast<int32_t *>(wexo_calloc(n * 4));
  if (!items || !types || !order || !position) {
    wexo_free(items);
    wexo_free(types);
    wexo_free(order);
    wexo_free(position);
    return false;
  }
  const size_t old = size_t(pod->capacity);
  if (old) {
    std::memcpy(items, pod->items, old * sizeof(void *));
    std::memcpy(types, pod->types, old * 4);
    std::memcpy(order, pod->order, old * 4);
    std::memcpy(position, pod->position, old * 4);
  }
  // The old part of order is a permutation of the old slots, so giving each new slot its own
  // number keeps position the inverse of order. The zeroed types already read CPOD_EMPTY.
  for (int32_t i = pod->capacity; i < size; i++) order[i] = position[i] = i;
  free_arrays(pod);
  pod->items = items;
  pod->types = types;
  pod->order = order;
  pod->position = position;
  pod->capacity = size;
  return true;
}

// The next free slot in order, grown into when the pod is full; -1 when a
// pea pod is full or memory runs out.
int32_t take_slot(cpod *pod) {
  if (pod->count == pod->capacity) {
    if (pod->pea) return -1;
    // Growth by half plus 8 takes an empty pod to 8, 20 and then 38 slots. The sum is made in 64
    // bits so that it can be compared with INT32_MAX.
    const int64_t want = int64_t(pod->capacity) + pod->capacity / 2 + 8;
    if (want > INT32_MAX || !grow(pod, int32_t(want))) return -1;
  }
  return pod->order[pod->count++];
}

// Swaps the slot with the last used one in order, without moving any item. With order 0, 1, 2 and
// count 3, releasing slot 0 gives order 2, 1, 0 and count 2: slot 2 is still used, and slot 0 is
// the next to be handed out. The slot must be in use, or the count goes wrong.
void release_slot(cpod *pod, int32_t slot) {
  pod->types[slot] = CPOD_EMPTY;
  pod->count--;
  const int32_t last = pod->order[pod->count];
  const int32_t at = pod->position[slot];
  pod->order[at] = last;
  pod->position[last] = at;
  pod->order[pod->count] = slot;
  pod->position[slot] = pod->count;
  // Callers have set the item to null; a free pea slot must point at its element again for the
  // next cpod_get_free_item. The element's bytes are not cleared.
  if (pod->pea) pod->items[slot] = pod->elements + size_t(slot) * size_t(pod->element_size);
}

void delete_all(cpod *pod) {
  // Deletes from the end of order, so each release swaps a slot with itself. n bounds the loop
  // even when a deletion leaves the count unchanged, as it does for an item added with type
  // CPOD_EMPTY.
  for (int32_t n = pod->count; n > 0 && pod->count > 0; n--) cpod_delete_item(pod, pod->order[pod->count - 1]);
  reset_slots(pod);
}

}  // namespace

cpod *wexo_create_pod(int32_t capacity) {
  cpod *pod = static_cast<cpod *>(wexo_calloc(sizeof(cpod)));
  if (!pod) return nullptr;
  // A capacity of 0 or less makes a pod without arrays; the first item added grows it.
  if (capacity > 0 && !grow(pod, capacity)) {
    wexo_free(pod);
    return nullptr;
  }
  wexo_items_created++;
  return pod;
}

cpod *wexo_create_pea_pod(int32_t n, int32_t size) {
  // The product is taken in 64 bits, so two large factors cannot wrap past the limit.
  if (n < 0 || size < 0 || uint64_t(n) * uint64_t(size) > WEXO_BLOCK_LIMIT) return nullptr;
  cpod *pod = wexo_create_pod(n);
  if (!pod) return nullptr;
  pod->pea = 1;
  pod->element_size = size;
  const size_t bytes = size_t(n) * size_t(size);
  if (bytes) {
    pod->elements = static_cast<uint8_t *>(wexo_calloc(bytes));
    if (!pod->elements) {
      // pea is already set, so this frees the arrays and takes back the count in
      // wexo_items_created without visiting any slot.
      wexo_destroy_pod(pod);
      return nullptr;
    }
  }
  for (int32_t i = 0; i < n; i++) pod->items[i] = pod->elements ? pod->elements + size_t(i) * size_t(size) : nullptr;
  return pod;
}

void wexo_destroy_pod(cpod *pod) {
  if (!pod) return;
  if (pod->pea) {
    // Pea elements live in this one block, so they go together and no destroy function runs for
    // them.
    wexo_free(pod->elements);
  } else {
    delete_all(pod);
    if (pod->count != 0) wexo_debug("wexo_destroy_pod: cpod->items != 0\n");
  }
  free_arrays(pod);
  wexo_free(pod);
  wexo_items_created--;
}

int cpod_set_size(cpod *pod, int32_t size) {
  if (!pod || pod->pea) return -1;
  return grow(pod, size) ? 0 : -1;
}

// Once added, the item belongs to the pod and is destroyed according to its type. On -1 it still
// belongs to the caller.
int32_t cpod_add_item(cpod *pod, int32_t type, void *item) {
  if (type == CPOD_EMPTY) assertion_failed("Bad cpod_add_item type");
  if (!item) assertion_failed("Bad cpod_add_item");
  if (!pod) return -1;
  const int32_t slot = take_slot(pod);
  if (slot < 0) return -1;
  pod->items[slot] = item;
  pod->types[slot] = type;
  return slot;
}

int32_t cpod_get_free_item(cpod *pod) {
  if (!pod) return -1;
  const int32_t slot = take_slot(pod);
  // Marks the slot as used, since a slot left at CPOD_EMPTY could not be deleted. In a pea pod its
  // item already points at the element.
  if (slot >= 0) pod->types[slot] = CPOD_TAKEN;
  return slot;
}

void cpod_delete_item(cpod *pod, int32_t slot) {
  if (!valid_slot(pod, slot)) return;
  const int32_t type = pod->types[slot];
  if (type == CPOD_EMPTY) return;
  if (!pod->pea) destroy_by_type(pod->items[slot], type);
  // Must come before release_slot, which restores the element pointer in a pea pod.
  pod->items[slot] = nullptr;
  release_slot(pod, slot);
}

// The pod forgets the item without destroying it, so whoever still holds the pointer must do that.
void cpod_delete_item_soft(cpod *pod, int32_t slot) {
  if (!valid_slot(pod, slot) || pod->types[slot] == CPOD_EMPTY) return;
  pod->items[slot] = nullptr;
  release_slot(pod, slot);
}

void cpod_clear(cpod *pod) {
  if (!pod) return;
  if (pod->pea) {
    while (pod->count > 0) cpod_delete_item(pod, pod->order[pod->count - 1]);
    reset_slots(pod);
    return;
  }
  delete_all(pod);
}

void *cpod_get_item(const cpod *pod, int32_t slot, int32_t type) {
  if (!pod || slot < 0 || slot >= pod->count) return nullptr;
  if (type != CPOD_EMPTY && pod->types[slot] != type) return nullptr;
  return pod->items[slot];
}

int32_t cpod_get_item_index(const cpod *pod, const void *element) {
  if (!pod || !pod->pea || !pod->elements || pod->element_size <= 0 || !element) return -1;
  const uint8_t *p = static_cast<const uint8_t *>(element);
  if (p < pod->elements) return -1;
  // With 24-byte elements, an address 48 bytes into the block is index 2, while one 50 bytes in
  // leaves a remainder and gives -1. Whether the slot is in use is not checked.
  const size_t offset = size_t(p - pod->elements);
  const size_t index = offset / size_t(pod->element_size);
  if (index >= size_t(pod->capacity) || offset % size_t(pod->element_size) != 0) return -1;
  return int32_t(index);
}

void *cpod_first(const cpod *pod) {
  if (!pod || pod->count <= 0) return nullptr;
  return pod->items[pod->order[pod->count - 1]];
}

// Walks order downwards, so deleting the current element moves at most an already visited one into
// its place. Fetch the next element before deleting: afterwards the deleted slot's position equals
// the new count, and the walk would start again from the last used slot. Ordinary pods give null,
// having no element index.
void *cpod_next(const cpod *pod, const void *element) {
  const int32_t slot = cpod_get_item_index(pod, element);
  if (slot < 0) return nullptr;
  const int32_t at = pod->position[slot] - 1;
  if (at < 0 || at >= pod->count) return nullptr;
  return pod->items[pod->order[at]];
}

// For a set whose memory holds no valid pointers yet. cpod_set_clear destroys whatever each entry
// points to, so a new set must pass through here first.
void cpod_set_init(cpod_set set) {
  for (int i = 0; i < CPOD_SET_SIZE; i++) set[i] = nullptr;
}

void cpod_set_clear(cpod_set set) {
  for (int i = 0; i < CPOD_SET_SIZE; i++) {
    wexo_destroy_pod(set[i]);
    set[i] = nullptr;
  }
}
