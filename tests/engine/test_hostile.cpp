// Damaged and hostile files: every prefix and thousands of corruptions of a
// sample pod file through the fuzz target, corrupted PNGs, and PNG headers
// that claim huge images. In the sanitizer build this program runs with a
// 64 MiB cap on any single allocation, so a reader that allocates what a
// header claims before checking it against the data fails here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_pod.h"
#include "pod_fixture.h"
#include "png_craft.h"
#include "wexo.h"

namespace {

struct rng {
  uint32_t s;
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  uint32_t below(uint32_t n) { return next() % n; }
};

// Plain and packed forms of the sample pod, a placeholder, and a small pod:
// a pod set's worth of chunk kinds.
std::string sample_file() {
  cpod *pod = pod_fixture::make_sample_pod();
  cpod *small = wexo_create_pod(0);
  cpod_add_item(small, CPOD_FILE, pod_fixture::make_file("s", 9, 9));
  std::string s = pod_fixture::pod_bytes(pod, false) + pod_fixture::pod_bytes(pod, true) +
                  pod_fixture::pod_bytes(nullptr, false) + pod_fixture::pod_bytes(small, true);
  wexo_destroy_pod(pod);
  wexo_destroy_pod(small);
  return s;
}

// One to four changes: bit flips, random bytes, extreme 32-bit values over
// a field, inserted and removed bytes.
void corrupt(std::string &s, rng &r) {
  static const uint32_t extremes[] = {0, 1, 0xffffffffu, 0x7fffffffu, 0x80000000u, 0x40000000u, 0x10000, 255, 768};
  const int changes = 1 + int(r.below(4));
  for (int i = 0; i < changes && !s.empty(); i++) {
    const size_t at = r.below(uint32_t(s.size()));
    switch (r.below(5)) {
      case 0: s[at] = char(s[at] ^ (1 << r.below(8))); break;
      case 1: s[at] = char(r.next()); break;
      case 2: {
        const size_t word = at & ~size_t(3);
        const uint32_t v = extremes[r.below(sizeof extremes / sizeof extremes[0])];
        for (size_t k = 0; k < 4 && word + k < s.size(); k++) s[word + k] = char(v >> (8 * k));
        break;
      }
      case 3: s.insert(at, 1, char(r.next())); break;
      default: s.erase(at, 1 + r.below(8)); break;
    }
  }
}

void fuzz(const std::string &s) { vorn5_fuzz_pod(reinterpret_cast<const uint8_t *>(s.data()), s.size()); }

TEST(HostilePod, EveryPrefixOfASampleFile) {
  const std::string sample = sample_file();
  ASSERT_GT(sample.size(), 1000u);
  for (size_t n = 0; n <= sample.size(); n++) fuzz(sample.substr(0, n));
}

// The fuzz target's seed files (tests/engine/fuzz_pod_seeds/, written by
// fuzz_pod_seeds.py), each whole and cut at a few places.
TEST(HostilePod, FuzzSeeds) {
  const std::string folder = VORN5_POD_SEEDS;
  cfind found;
  int seeds = 0;
  for (int r = wexo_find_first(folder.c_str(), "", &found, WEXO_FIND_FILES); r == 0; r = wexo_find_next(&found)) {
    SCOPED_TRACE(found.name);
    cbuffer *b = wexo_load_file((folder + "/" + found.name).c_str());
    ASSERT_NE(b, nullptr);
    const std::string bytes(reinterpret_cast<char *>(b->data), size_t(b->length));
    wexo_fclose(b);
    for (size_t cut : {bytes.size(), bytes.size() - 1, bytes.size() / 2, size_t(200)})
      if (cut <= bytes.size()) fuzz(bytes.substr(0, cut));
    seeds++;
  }
  wexo_find_close(&found);
  EXPECT_GE(seeds, 1);
}

TEST(HostilePod, RandomCorruptions) {
  const std::string sample = sample_file();
  rng r{12345};
  for (int i = 0; i < 5000; i++) {
    std::string s = sample;
    corrupt(s, r);
    fuzz(s);
  }
}

// A small PNG of every sample value, made by the engine's own writer.
std::string sample_png() {
  cbitmap *b = wexo_create_bitmap(9, 7, 32);
  pod_fixture::fill_pattern(b->pixels, 9 * 7 * 4, 21);
  char path[] = "/tmp/vorn5_hostile_XXXXXX";
  const int fd = mkstemp(path);
  close(fd);
  wexo_save_png(path, b);
  wexo_destroy_bitmap(b);
  cbuffer *f = wexo_load_file(path);
  std::string s(reinterpret_cast<char *>(f->data), size_t(f->length));
  wexo_fclose(f);
  std::remove(path);
  return s;
}

cbitmap *load_png_bytes(const std::string &bytes) {
  uint8_t *copy = new uint8_t[bytes.size() ? bytes.size() : 1];
  std::memcpy(copy, bytes.data(), bytes.size());
  cfile *f = wexo_fopen_memory(copy, int32_t(bytes.size()));
  cbitmap *b = wexo_load_png_from_file(f);
  wexo_fclose(f);
  delete[] copy;
  return b;
}

TEST(HostilePng, PrefixesAndCorruptions) {
  const std::string sample = sample_png();
  const int before = wexo_items_created;
  cbitmap *whole = load_png_bytes(sample);
  ASSERT_NE(whole, nullptr);
  const size_t image_bytes = size_t(whole->width) * size_t(whole->height) * 4;
  int loaded = 0;
  for (size_t n = 0; n < sample.size(); n++) {
    // Cut inside the image data: refused. Cut after it (only the end chunk
    // missing): the whole picture.
    cbitmap *b = load_png_bytes(sample.substr(0, n));
    if (b) {
      loaded++;
      EXPECT_GE(n, sample.size() - 12);
      EXPECT_EQ(std::memcmp(b->pixels, whole->pixels, image_bytes), 0);
    }
    wexo_destroy_bitmap(b);
  }
  EXPECT_LE(loaded, 12);
  wexo_destroy_bitmap(whole);
  rng r{777};
  for (int i = 0; i < 1500; i++) {
    std::string s = sample;
    corrupt(s, r);
    cbitmap *b = load_png_bytes(s);
    if (b) {
      EXPECT_TRUE(b->width >= 1 && b->width <= WEXO_IMAGE_MAX_SIDE && b->height >= 1 &&
                  b->height <= WEXO_IMAGE_MAX_SIDE);
      wexo_destroy_bitmap(b);
    }
  }
  EXPECT_EQ(wexo_items_created, before);
}

TEST(HostilePng, HugeClaimsAreRefusedBeforeAllocating) {
  struct {
    uint32_t w, h;
    int depth, colour;
  } cases[] = {
      {100000, 100000, 8, 6},  // beyond the side limit
      {16385, 1, 8, 6},        // one past it
      {16384, 16384, 8, 6},    // allowed sides, but a few bytes cannot hold a gigabyte of pixels
      {16384, 16384, 16, 6},
      {16384, 4096, 1, 0},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    // Three scanlines of data: far too little for the claim.
    const std::string bytes = png_craft::png(c.w, c.h, c.depth, c.colour, std::string(3 * 65 * 8, '\0'));
    EXPECT_EQ(load_png_bytes(bytes), nullptr);
  }
}

}  // namespace
