// Fuzz target of the cart browser's outside files. One input is read as a
// listing image (through the virtual disk, into a list with items and into
// the favourites list, replacing and appending) and as a favourites file.
// Whatever the bytes, no sanitizer may report, the readers must end, and
// every text field of every item must end inside its 128 bytes.
//
// Built two ways:
//  * fuzz_browse_files: the loop driver of tests/script/fuzz_driver.h (the
//    CTest run, a few seconds under the sanitizers), seeded from
//    tests/tools/fuzz_browse_seeds:
//      fuzz_browse_files [-seconds N] [-runs N] [-seed S] [-save FILE] [FILE_OR_FOLDER...]
//  * fuzz_browse_files_libfuzzer (a clang build with -DVORN5_FUZZ=ON), for
//    long runs: make fuzz-browse FUZZ_SECONDS=600
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_driver.h"
#include "vorn5_browse.h"
#include "wexo.h"

namespace {

constexpr size_t kMaxInput = 1 << 20;

[[noreturn]] void fail(const char *why) {
  std::fprintf(stderr, "fuzz_browse_files: %s\n", why);
  std::abort();
}

void check_list(const browse_list_record &l) {
  for (int i = 0; i < l.count; i++) {
    const browse_item &it = l.items_data[i];
    for (const char *f : {it.title, it.author, it.file, it.zid, it.mid})
      if (!std::memchr(f, 0, BROWSE_TEXT)) fail("a text field runs past its 128 bytes");
    if (it.label && (it.label->width != 128 || it.label->height != 128 || it.label->depth != 8))
      fail("a label that is not 128 x 128 x 8");
  }
}

void setup_once() {
  static bool done = false;
  if (done) return;
  done = true;
  wexo_palette = wexo_create_palette();
  for (int i = 0; i < 768; i++) wexo_palette[i] = uint8_t(i * 37);
  browse_init();
}

void one_input(const uint8_t *data, size_t size) {
  setup_once();
  cfile *f = wexo_fopen_vdisk("fuzz.png", "w");
  if (!f) fail("no virtual disk file");
  wexo_fwrite(data, 1, size, f);
  browse_list_record *fav = &browse_list[BROWSE_LIST_FAVOURITES];
  browse_list_record *list = &browse_list[2];
  clear_browse_list(list);
  clear_browse_list(fav);
  populate_browse_list_from_png_file(list, "fuzz.png", 0);
  populate_browse_list_from_png_file(list, "fuzz.png", 1);
  populate_browse_list_from_png_file(fav, "fuzz.png", 0);
  check_list(*list);
  check_list(*fav);
  clear_browse_list(fav);
  populate_browse_list_from_text_file(fav, "fuzz.png");
  check_list(*fav);
  update_list_favourites(list);
  clear_browse_list(list);
  clear_browse_list(fav);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > kMaxInput) return 0;
  one_input(data, size);
  return 0;
}

#ifndef VORN5_LIBFUZZER

namespace {

const char *const kPieces[] = {
    "|", " ", "\n", "0 0 0", "1 2 3", "-", "\xff", "IDAT", "IEND", "IHDR", "\x00\x00\x04\x00\x00\x00\x02\x20",
};
constexpr size_t kNumPieces = sizeof(kPieces) / sizeof(kPieces[0]);

void add_seed(const std::string &path, std::vector<std::string> *seeds) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return;
  std::string s;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  seeds->push_back(s);
}

std::string mutate(std::mt19937 &rng, const std::vector<std::string> &seeds) {
  std::string s = seeds.empty() ? std::string() : seeds[rng() % seeds.size()];
  const int rounds = 1 + int(rng() % 4);
  for (int r = 0; r < rounds; r++) vs_fuzz::basic_edit(rng, &s, kPieces, kNumPieces);
  if (s.size() > kMaxInput) s.resize(kMaxInput);
  return s;
}

}  // namespace

int main(int argc, char **argv) { return vs_fuzz::run_main("fuzz_browse_files", argc, argv, add_seed, mutate); }

#endif
