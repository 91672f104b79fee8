// Fuzz target of the any-format cart loader. One input is a kind byte and a
// file's bytes (at most 256 KiB); the bytes are written to a file whose name
// ends by the kind (".vn.png", ".vn.rom", ".lua", ".vn", ".png", ".dat") and
// loaded as the working cart would be. Whatever the bytes, nothing may be
// read or written outside the buffers, a record that loads keeps its code
// within 65,537 characters, and no reader may allocate much more than the
// file before its size checks (the sanitizers' allocation limit).
//
// Built two ways:
//  * fuzz_cart_files: the loop driver of tests/script/fuzz_driver.h (the CTest
//    run, a few seconds under the sanitizers). Each seed text cart (.vn)
//    gives seeds of every kind: itself, its PNG cart, its ROM file and its
//    code as a Lua source.
//      fuzz_cart_files [-seconds N] [-runs N] [-seed S] [-save FILE] [FILE_OR_FOLDER...]
//  * fuzz_cart_files_libfuzzer (a clang build with -DVORN5_FUZZ=ON), for long
//    runs: make fuzz-cart-files FUZZ_SECONDS=600
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cart_fixture.h"
#include "fuzz_driver.h"
#include "machine_setup.h"
#include "test_util.h"
#include "vorn5_app.h"
#include "vorn5_cart_files.h"

namespace {

constexpr size_t kMaxInput = 256 * 1024;
const char *const kEndings[] = {".vn.png", ".vn.rom", ".lua", ".vn", ".png", ".dat"};
constexpr int kKinds = sizeof(kEndings) / sizeof(kEndings[0]);

const std::string &work_folder() {
  static const std::string folder = [] {
    // Removed with what the inputs left in it when the program exits.
    static const test_util::TempDir made("vorn5_fuzz_cart_");
    if (made.path().empty()) std::abort();
    machine_test_setup();
    pstate.exec_mode = 1;
    return made.path();
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  if (size > kMaxInput) size = kMaxInput;
  const std::string path = work_folder() + "/input" + kEndings[data[0] % kKinds];
  if (!test_util::write_file(path, std::string(reinterpret_cast<const char *>(data + 1), size - 1))) std::abort();
  app.accept_future = data[0] & 0x80 ? 1 : 0;
  std::fflush(stdout);
  vorn5_cart *c = load_vorn5_cart_any_format(path.c_str());
  if (c) {
    if (strnlen(c->code, VORN5_CODE_BLOCK) > size_t(VORN5_CODE_BLOCK - 1)) std::abort();
    wexo_destroy_vorn5_cart(c);
  }
  std::remove(path.c_str());
  return 0;
}

#ifndef VORN5_LIBFUZZER

#include <random>
#include <vector>

namespace {

const char *const kPieces[] = {"\x89PNG\r\n\x1a\n", "IHDR", "IDAT", "IEND", "vorn-5 cartridge\nversion 38\n",
                               "\n__lua__\n", "\xff\xfe", "\xfe\xff", "\xef\xbb\xbf", "\r\n", "tzk"};
constexpr size_t kNumPieces = sizeof(kPieces) / sizeof(kPieces[0]);

std::string kind_and(int kind, const std::string &bytes) { return std::string(1, char(kind)) + bytes; }

void add_seed(const std::string &path, std::vector<std::string> *seeds) {
  const std::string bytes = test_util::read_file(path);
  seeds->push_back(kind_and(3, bytes));
  if (path.size() < 3 || path.compare(path.size() - 3, 3, ".vn") != 0) return;
  vorn5_cart *c = cart_fixture::read_text(bytes);
  if (!c) return;
  const std::string folder = work_folder();
  const std::string png = folder + "/seed.vn.png", rom = folder + "/seed.vn.rom";
  std::fflush(stdout);
  if (save_vorn5_cart_png(c, png.c_str()) == 0) seeds->push_back(kind_and(0, test_util::read_file(png)));
  if (save_vorn5_cart_rom(c, rom.c_str()) == 0) seeds->push_back(kind_and(1, test_util::read_file(rom)));
  seeds->push_back(kind_and(2, c->code));
  std::remove(png.c_str());
  std::remove(rom.c_str());
  wexo_destroy_vorn5_cart(c);
}

std::string mutate(std::mt19937 &rng, const std::vector<std::string> &seeds) {
  auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
  std::string s = seeds.empty() ? std::string(1, '\0') : seeds[pick(seeds.size())];
  const int rounds = 1 + int(pick(8));
  for (int r = 0; r < rounds; r++) vs_fuzz::basic_edit(rng, &s, kPieces, kNumPieces);
  if (!s.empty() && rng() % 4 == 0) s[0] = char(rng());  // another kind of name
  if (s.size() > kMaxInput) s.resize(kMaxInput);
  return s;
}

}  // namespace

int main(int argc, char **argv) { return vs_fuzz::run_main("fuzz_cart_files", argc, argv, add_seed, mutate); }

#endif
