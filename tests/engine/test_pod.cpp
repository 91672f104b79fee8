// The pod container: slot order and position bookkeeping, growth, item
// destruction by type, pea pods and pod sets.
#include <gtest/gtest.h>

#include <vector>

#include "pod_fixture.h"
#include "wexo.h"

namespace {


// The bookkeeping invariant: order is a permutation, position its inverse,
// and exactly the first count entries of order are used slots.
void expect_consistent(const cpod *pod) {
  std::vector<int> seen(size_t(pod->capacity), 0);
  for (int32_t i = 0; i < pod->capacity; i++) {
    const int32_t slot = pod->order[i];
    // The ASSERT macros return from this helper alone, so a slot out of range never indexes seen,
    // position or types, but the calling test carries on.
    ASSERT_GE(slot, 0);
    ASSERT_LT(slot, pod->capacity);
    seen[size_t(slot)]++;
    EXPECT_EQ(pod->position[slot], i);
    EXPECT_EQ(pod->types[slot] != CPOD_EMPTY, i < pod->count) << "slot " << slot << " at " << i;
  }
  for (int n : seen) EXPECT_EQ(n, 1);
}

int32_t add_block(cpod *pod) { return cpod_add_item(pod, CPOD_BLOCK, wexo_malloc(4)); }

TEST(Pod, DeletionMovesTheLastTakenSlotIntoTheGap) {
  cpod *pod = wexo_create_pod(0);
  for (int i = 0; i < 3; i++) EXPECT_EQ(add_block(pod), i);
  // With order 0, 1, 2 and a count of 3, slot 2 moves to index 0 and the freed slot 0 goes to
  // index 2, giving 2, 1 | 0. The next add takes order[2], which is slot 0.
  cpod_delete_item(pod, 0);
  EXPECT_EQ(pod->count, 2);
  EXPECT_EQ(pod->order[0], 2);
  EXPECT_EQ(pod->order[1], 1);
  expect_consistent(pod);
  EXPECT_EQ(cpod_get_item(pod, 2, 0), nullptr) << "slot 2 holds an item but is not below the count";
  EXPECT_NE(cpod_get_item(pod, 1, 0), nullptr);
  EXPECT_EQ(add_block(pod), 0) << "the freed slot is handed out next";
  EXPECT_EQ(pod->count, 3);
  expect_consistent(pod);
  wexo_destroy_pod(pod);
}

TEST(Pod, RandomAddsAndDeletesKeepTheBookkeeping) {
  cpod *pod = wexo_create_pod(2);
  // Taken after the pod exists, so the pod is part of the baseline and each palette adds exactly
  // one.
  const int before = wexo_items_created;
  uint32_t s = 99;
  int live = 0;
  for (int step = 0; step < 2000; step++) {
    s = s * 1103515245u + 12345u;
    // Adds come about twice as often as deletes, so the pod keeps growing. An empty pod is forced
    // to add, since the modulo by count below would otherwise divide by zero.
    if ((s >> 16) % 3 != 0 || pod->count == 0) {
      cpod_add_item(pod, CPOD_PALETTE, wexo_create_palette());
      live++;
    } else {
      const int32_t slot = pod->order[(s >> 8) % uint32_t(pod->count)];
      cpod_delete_item(pod, slot);
      live--;
    }
    ASSERT_EQ(pod->count, live);
    ASSERT_EQ(wexo_items_created, before + live);
  }
  expect_consistent(pod);
  // Clearing destroys the palettes but keeps the pod, so the counter returns to before and not to
  // one less.
  cpod_clear(pod);
  EXPECT_EQ(pod->count, 0);
  EXPECT_EQ(wexo_items_created, before);
  expect_consistent(pod);
  wexo_destroy_pod(pod);
}

TEST(Pod, GrowthSteps) {
  cpod *pod = wexo_create_pod(0);
  EXPECT_EQ(pod->capacity, 0);
  std::vector<int32_t> capacities;
  for (int i = 0; i < 21; i++) {
    // Takes a slot without storing an item. The capacities fit n + n/2 + 8: the 1st call gives 8,
    // the 9th gives 20 and the 21st gives 38.
    cpod_get_free_item(pod);
    if (capacities.empty() || capacities.back() != pod->capacity) capacities.push_back(pod->capacity);
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{8, 20, 38}));
  EXPECT_EQ(pod->types[0], CPOD_TAKEN);
  expect_consistent(pod);
  EXPECT_EQ(cpod_set_size(pod, 10), 0) << "never shrinks";
  EXPECT_EQ(pod->capacity, 38);
  EXPECT_EQ(cpod_set_size(pod, 50), 0);
  EXPECT_EQ(pod->capacity, 50);
  expect_consistent(pod);
  wexo_destroy_pod(pod);
}

TEST(Pod, GetItemChecksSlotAndType) {
  cpod *pod = wexo_create_pod(4);
  uint8_t *pal = wexo_create_palette();
  cpod_add_item(pod, CPOD_PALETTE, pal);
  // A type of 0 accepts whatever the slot holds; another type has to match. Slot 1 is unused, so
  // it gives null even with type 0.
  struct {
    int32_t slot, type;
    bool found;
  } cases[] = {{0, 0, true}, {0, CPOD_PALETTE, true}, {0, CPOD_BITMAP, false}, {-1, 0, false}, {1, 0, false}};
  for (auto &c : cases) EXPECT_EQ(cpod_get_item(pod, c.slot, c.type) == pal, c.found) << c.slot << " " << c.type;
  EXPECT_EQ(cpod_get_item(nullptr, 0, 0), nullptr);
  wexo_destroy_pod(pod);
}

// The destroy callback captures nothing, so it reports through these two globals.
int destroyed_type = 0;
void *destroyed_item = nullptr;

TEST(Pod, DestroyingAPodDestroysEveryKindOfItem) {
  const int before = wexo_items_created;
  destroyed_type = 0;
  wexo_set_destroy_item_func([](void *item, int32_t type) {
    destroyed_item = item;
    destroyed_type = type;
  });
  cpod *pod = pod_fixture::make_sample_pod();
  cpod_add_item(pod, CPOD_POD, pod_fixture::make_sample_pod());
  cpod_add_item(pod, CPOD_BLOCK, wexo_malloc(100));
  int app_item = 0;
  // Type 150 goes to the callback set above. The item is a local variable, so the callback records
  // it and frees nothing.
  cpod_add_item(pod, 150, &app_item);
  // Leaves a slot marked as taken with no item behind it, which destroying the pod has to cope
  // with.
  cpod_get_free_item(pod);
  EXPECT_GT(wexo_items_created, before);
  wexo_destroy_pod(pod);
  wexo_set_destroy_item_func(nullptr);
  EXPECT_EQ(wexo_items_created, before) << "every bitmap, palette, material, voxel map and pod is gone";
  EXPECT_EQ(destroyed_type, 150);
  EXPECT_EQ(destroyed_item, &app_item);
  wexo_destroy_pod(nullptr);
}

TEST(Pod, SoftDeleteLeavesTheItem) {
  cpod *pod = wexo_create_pod(0);
  uint8_t *pal = wexo_create_palette();
  // Counts the palette and the pod. The soft delete just gives the slot back, so the palette still
  // belongs to the test, which destroys it after the pod.
  const int live = wexo_items_created;
  cpod_add_item(pod, CPOD_PALETTE, pal);
  cpod_delete_item_soft(pod, 0);
  EXPECT_EQ(pod->count, 0);
  EXPECT_EQ(wexo_items_created, live);
  wexo_destroy_pod(pod);
  wexo_destroy_palette(pal);
}

TEST(PeaPod, HandsOutElementsOfOneBlock) {
  cpod *pea = wexo_create_pea_pod(3, 12);
  ASSERT_NE(pea, nullptr);
  EXPECT_EQ(pea->count, 0);
  uint8_t *base = static_cast<uint8_t *>(pea->items[0]);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(pea->items[i], base + 12 * i);
    EXPECT_EQ(cpod_get_item_index(pea, base + 12 * i), i);
  }
  for (int i = 0; i < 12 * 3; i++) EXPECT_EQ(base[i], 0);
  EXPECT_EQ(cpod_get_free_item(pea), 0);
  EXPECT_EQ(cpod_get_free_item(pea), 1);
  EXPECT_EQ(cpod_get_free_item(pea), 2);
  EXPECT_EQ(cpod_get_free_item(pea), -1) << "a pea pod never grows";
  EXPECT_EQ(cpod_add_item(pea, CPOD_BLOCK, base), -1);
  EXPECT_EQ(pea->capacity, 3);

  // Walking goes from the last used position of order backwards.
  std::vector<int32_t> walked;
  for (void *e = cpod_first(pea); e; e = cpod_next(pea, e)) walked.push_back(cpod_get_item_index(pea, e));
  EXPECT_EQ(walked, (std::vector<int32_t>{2, 1, 0}));
  cpod_delete_item(pea, 0);  // order becomes 2, 1 | 0
  walked.clear();
  // Two positions are in use now, so the walk starts at order[1], slot 1, and ends at order[0],
  // slot 2.
  for (void *e = cpod_first(pea); e; e = cpod_next(pea, e)) walked.push_back(cpod_get_item_index(pea, e));
  EXPECT_EQ(walked, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(pea->items[0], base) << "a freed slot still points at its element";
  EXPECT_EQ(cpod_get_free_item(pea), 0);

  // Elements start at 0, 12 and 24: 5 lies inside the first, and 36 is one past the last byte.
  EXPECT_EQ(cpod_get_item_index(pea, base + 5), -1) << "not the start of an element";
  EXPECT_EQ(cpod_get_item_index(pea, base + 36), -1) << "past the block";
  EXPECT_EQ(cpod_set_size(pea, 10), -1);
  const int live = wexo_items_created;
  wexo_destroy_pod(pea);
  // The pod and its block of elements count as one item.
  EXPECT_EQ(wexo_items_created, live - 1);
}

TEST(PodSet, InitAndClear) {
  cpod_set set;
  cpod_set_init(set);
  for (cpod *p : set) EXPECT_EQ(p, nullptr);
  const int before = wexo_items_created;
  set[3] = wexo_create_pod(0);
  set[255] = pod_fixture::make_sample_pod();
  cpod_set_clear(set);
  for (cpod *p : set) EXPECT_EQ(p, nullptr);
  EXPECT_EQ(wexo_items_created, before);
}

}  // namespace
