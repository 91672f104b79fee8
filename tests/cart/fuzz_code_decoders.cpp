// Fuzz target of the code decoders. One input (at most 65,536 bytes, a code
// area or URL payload) is placed at the very end of a buffer of its own size
// and decoded with the cart's limit (65,537) and with a small limit taken
// from its length, each into an output of exactly limit + 1 bytes. Whatever
// the bytes, nothing may be read or written outside those buffers, the text
// may not pass its limit, and the decode must end. The input's bytes without
// its zero bytes also go through the encoder and must decode back to
// themselves.
//
// Built two ways:
//  * fuzz_code_decoders: the loop driver of tests/script/fuzz_driver.h (the
//    CTest run, a few seconds under the sanitizers), seeded with tagged and
//    old blocks:
//      fuzz_code_decoders [-seconds N] [-runs N] [-seed S] [-save FILE] [FILE_OR_FOLDER...]
//  * fuzz_code_decoders_libfuzzer (a clang build with -DVORN5_FUZZ=ON), for
//    long runs: make fuzz-code FUZZ_SECONDS=600
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_driver.h"
#include "vorn5_code_codec.h"

namespace {

constexpr size_t kMaxInput = 65536;

[[noreturn]] void fail(const char *why) {
  std::fprintf(stderr, "fuzz_code_decoders: %s\n", why);
  std::abort();
}

void decode_with(const uint8_t *src, size_t size, int limit) {
  std::unique_ptr<char[]> out(new char[size_t(limit) + 1]);
  std::memset(out.get(), 0, size_t(limit) + 1);
  decompress_mini(src, int(size), out.get(), limit);
  if (strnlen(out.get(), size_t(limit) + 1) > size_t(limit)) fail("the text passed its limit");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > kMaxInput) size = kMaxInput;
  std::unique_ptr<uint8_t[]> src(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(src.get(), data, size);
  decode_with(src.get(), size, 65537);
  decode_with(src.get(), size, int(size % 97));

  std::string text;
  for (size_t i = 0; i < size && text.size() < size_t(VORN5_CODE_MAX_INPUT); i++)
    if (data[i]) text += char(data[i]);
  std::unique_ptr<uint8_t[]> packed(new uint8_t[2 * text.size() + 64]);
  const int n = compress_mini(text.data(), packed.get(), int(text.size()));
  if (n < 0 || size_t(n) > text.size()) fail("the encoder grew the text");
  std::unique_ptr<char[]> back(new char[65538]);
  std::memset(back.get(), 0, 65538);
  decompress_mini(packed.get(), n, back.get(), 65537);
  if (text != back.get()) fail("a text did not come back from the encoder");
  return 0;
}

#ifndef VORN5_LIBFUZZER

#include <random>
#include <vector>

#include "test_util.h"

namespace {

// Pieces that mutations insert: the two headers and stated lengths (they
// hold zero bytes, so they go in whole), and text pieces for basic_edit.
const std::string kHeaders[] = {
    std::string("\0tzk", 4), std::string(":c:\0", 4), std::string("\0\x08", 2), std::string("\0\x09", 2),
    std::string("\0\0\0\0", 4), std::string("\x02\0", 2), std::string("\x3c\0", 2),
};
const char *const kPieces[] = {
    "\xff\xff", "\xff\xff\xff\xff", "\xff\x0f", "\x0d\x0e", "\x01", "\x3c\x12", "local a=1\n", "print(a)\n",
    "\x80\x81\x82",
};
constexpr size_t kNumPieces = sizeof(kPieces) / sizeof(kPieces[0]);
constexpr size_t kNumHeaders = sizeof(kHeaders) / sizeof(kHeaders[0]);

void add_seed(const std::string &path, std::vector<std::string> *seeds) {
  seeds->push_back(test_util::read_file(path));
}

std::string mutate(std::mt19937 &rng, const std::vector<std::string> &seeds) {
  auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
  std::string s;
  if (seeds.empty() || rng() % 8 == 0) {  // a header, then random bytes and pieces
    s = kHeaders[pick(2)] + kHeaders[pick(kNumHeaders)] + kHeaders[pick(kNumHeaders)];
    const size_t n = pick(256);
    for (size_t i = 0; i < n; i++) s += char(rng());
  } else {
    s = seeds[pick(seeds.size())];
  }
  const int rounds = 1 + int(pick(6));
  for (int r = 0; r < rounds; r++) {
    if (rng() % 4 == 0) s.insert(pick(s.size() + 1), kHeaders[pick(kNumHeaders)]);
    else vs_fuzz::basic_edit(rng, &s, kPieces, kNumPieces);
  }
  if (s.size() > kMaxInput) s.resize(kMaxInput);
  return s;
}

}  // namespace

int main(int argc, char **argv) { return vs_fuzz::run_main("fuzz_code_decoders", argc, argv, add_seed, mutate); }

#endif
