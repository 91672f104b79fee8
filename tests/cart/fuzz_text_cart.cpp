// Fuzz target of the text cart reader. One input (at most 1 MiB) is read as
// a text cart from a memory stream over exactly its bytes. Whatever the
// bytes, nothing may be read or written outside the buffers, the code must
// stay within 65,535 characters and the meta blocks within their limits.
// A record that loads is written and read again: unless a line of the
// written text passes the line limit (it would be read in pieces), the
// second read must load and write the very same text.
//
// Built two ways:
//  * fuzz_text_cart: the loop driver of tests/script/fuzz_driver.h (the
//    CTest run, a few seconds under the sanitizers), seeded with the text
//    cart fixtures:
//      fuzz_text_cart [-seconds N] [-runs N] [-seed S] [-save FILE] [FILE_OR_FOLDER...]
//  * fuzz_text_cart_libfuzzer (a clang build with -DVORN5_FUZZ=ON), for
//    long runs: make fuzz-text-cart FUZZ_SECONDS=600
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "cart_fixture.h"
#include "fuzz_driver.h"
#include "wexo_config.h"

namespace {

constexpr size_t kMaxInput = 1 << 20;

[[noreturn]] void fail(const char *why) {
  std::fprintf(stderr, "fuzz_text_cart: %s\n", why);
  std::abort();
}

bool has_long_line(const std::string &text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end - start >= size_t(VORN5_TEXT_LINE_MAX)) return true;
    start = end + 1;
  }
  return false;
}

void check_limits(const vorn5_cart *c) {
  if (strnlen(c->code, VORN5_CODE_BLOCK) > size_t(VORN5_CODE_MAX_CHARS)) fail("code past its limit");
  if (c->meta_count > VORN5_META_BLOCKS_MAX) fail("too many meta blocks");
  for (int i = 0; i < c->meta_count; i++)
    if (c->meta_blocks[i]->length > VORN5_META_BLOCK_MAX) fail("a meta block past its limit");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > kMaxInput) size = kMaxInput;
  cconfig.accept_future = size > 0 && (data[0] & 1);
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(bytes.get(), data, size);
  cfile *f = wexo_fopen_memory(bytes.get(), int32_t(size));
  vorn5_cart *c = wexo_load_vorn5_cart_from_file(f, size > 1 && (data[1] & 1));
  wexo_fclose(f);
  if (!c) return 0;
  check_limits(c);
  const std::string once = cart_fixture::write_text(c);
  wexo_destroy_vorn5_cart(c);
  if (has_long_line(once)) return 0;
  vorn5_cart *again = cart_fixture::read_text(once);
  if (!again) fail("a written cart did not read back");
  check_limits(again);
  if (cart_fixture::write_text(again) != once) fail("a written cart read back differently");
  wexo_destroy_vorn5_cart(again);
  return 0;
}

#ifndef VORN5_LIBFUZZER

#include <random>
#include <vector>

#include "test_util.h"

namespace {

const char *const kPieces[] = {
    "\n__lua__\n", "\n__gfx__\n", "\n__gff__\n", "\n__map__\n", "\n__sfx__\n", "\n__music__\n", "\n__label__\n",
    "\n__change_mask__\n", "\n__meta:x\n", "\n##end_vn\n", "\nversion 39\n", "\nversion 2\n", "\r\n", "\r", "\n",
    "vorn-5 cartridge", "ffffffff", "0000", "c", "g", "v", "\xe2\x97\x8b", "\xef\xbb\xbf", "\x80", " ",
};
constexpr size_t kNumPieces = sizeof(kPieces) / sizeof(kPieces[0]);

void add_seed(const std::string &path, std::vector<std::string> *seeds) {
  seeds->push_back(test_util::read_file(path));
}

std::string mutate(std::mt19937 &rng, const std::vector<std::string> &seeds) {
  auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
  std::string s;
  if (seeds.empty() || rng() % 8 == 0) {
    s = "vorn-5 cartridge\nversion 38\n";
    const size_t n = 1 + pick(100);
    for (size_t i = 0; i < n; i++) s += kPieces[pick(kNumPieces)];
    return s;
  }
  s = seeds[pick(seeds.size())];
  const int rounds = 1 + int(pick(10));
  for (int r = 0; r < rounds; r++) vs_fuzz::basic_edit(rng, &s, kPieces, kNumPieces);
  if (rng() % 16 == 0) s += std::string(pick(300000), char('0' + pick(40)));  // a long line
  if (s.size() > kMaxInput) s.resize(kMaxInput);
  return s;
}

}  // namespace

int main(int argc, char **argv) { return vs_fuzz::run_main("fuzz_text_cart", argc, argv, add_seed, mutate); }

#endif
