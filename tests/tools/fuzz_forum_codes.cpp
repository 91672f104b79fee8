// Fuzz target of the forum text readers. One input is read as clipboard
// text by the "[sfx]", "[gfx]" and "[cart]" readers; what the first two make
// is written again and read back, which must give the same text. Whatever
// the bytes, no sanitizer may report and every record made stays in range.
//
// Built two ways:
//  * fuzz_forum_codes: the loop driver of tests/script/fuzz_driver.h (the
//    CTest run, a few seconds under the sanitizers), seeded from
//    tests/tools/fuzz_forum_seeds:
//      fuzz_forum_codes [-seconds N] [-runs N] [-seed S] [-save FILE] [FILE_OR_FOLDER...]
//  * fuzz_forum_codes_libfuzzer (a clang build with -DVORN5_FUZZ=ON), for
//    long runs: make fuzz-forum FUZZ_SECONDS=600
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "fuzz_driver.h"
#include "test_util.h"
#include "vorn5_forum.h"
#include "wexo.h"

namespace {

constexpr size_t kMaxInput = 1 << 16;

[[noreturn]] void fail(const char *why) {
  std::fprintf(stderr, "fuzz_forum_codes: %s\n", why);
  std::abort();
}

void check_song(const vorn5_cart *c) {
  for (const sfx_record &s : c->sfx)
    for (const sfx_note &n : s.notes)
      if (n.pitch.load() < 0 || n.pitch.load() > 63 || n.waveform.load() < 0 || n.waveform.load() > 7)
        fail("a note out of range");
  const int sfx = c->sprite_flags[FORUM_CLIP_SFX_COUNT], patterns = c->sprite_flags[FORUM_CLIP_PATTERN_COUNT];
  if (sfx < 0 || sfx > 64 || patterns < 0 || patterns > 64) fail("a clipboard count out of range");
}

void one_input(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);  // read up to its first zero byte
  if (vorn5_cart *song = convert_forum_code_to_song(text.c_str())) {
    check_song(song);
    std::string out, again;
    const int patterns = song->sprite_flags[FORUM_CLIP_PATTERN_COUNT];
    if (patterns > 0) convert_patterns_to_forum_code(song, patterns, &out, 0);
    else convert_sfxes_to_forum_code(song, song->sprite_flags[FORUM_CLIP_SFX_COUNT], &out, 0);
    vorn5_cart *back = convert_forum_code_to_song(out.c_str());
    if (!back) fail("a written [sfx] text does not read back");
    if (patterns > 0) convert_patterns_to_forum_code(back, patterns, &again, 0);
    else convert_sfxes_to_forum_code(back, back->sprite_flags[FORUM_CLIP_SFX_COUNT], &again, 0);
    if (again != out) fail("a written [sfx] text reads back as another");
    wexo_destroy_vorn5_cart(back);
    wexo_destroy_vorn5_cart(song);
  }
  if (cbitmap *picture = convert_forum_code_to_bmp(text.c_str())) {
    if (picture->width < 1 || picture->width > 255 || picture->height < 1 || picture->height > 255)
      fail("a picture size the two digits cannot give");
    std::string out, again;
    convert_bmp_to_forum_code(picture, &out, 0);
    cbitmap *back = convert_forum_code_to_bmp(out.c_str());
    if (!back) fail("a written [gfx] text does not read back");
    convert_bmp_to_forum_code(back, &again, 0);
    if (again != out) fail("a written [gfx] text reads back as another");
    wexo_destroy_bitmap(back);
    wexo_destroy_bitmap(picture);
  }
  // The cart form: the bytes every time (at most one per two characters),
  // the file in the temporary folder now and then (the safe writer syncs).
  if (convert_hex_to_bytes(text.c_str()).size() > text.size() / 2) fail("more bytes than digit pairs");
  static unsigned count = 0;
  if (count++ % 64 != 0) return;
  static std::string path;
  if (path.empty()) {
    const char *tmp = std::getenv("TMPDIR");
    path = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_forum_codes." + std::to_string(getpid()) + ".bin";
  }
  if (convert_hex_to_binary_file(text.c_str(), path.c_str()) != 0) fail("the cart text was not written");
  std::remove(path.c_str());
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
    "[sfx]", "[/sfx]", "[gfx]", "[/gfx]", "[cart]", "[/cart]", "[", "ff", "00", "41", "0", "F", "z", "\xff", "40",
};
constexpr size_t kNumPieces = sizeof(kPieces) / sizeof(kPieces[0]);

void add_seed(const std::string &path, std::vector<std::string> *seeds) { seeds->push_back(test_util::read_file(path)); }

std::string mutate(std::mt19937 &rng, const std::vector<std::string> &seeds) {
  if (seeds.empty()) return std::string("[sfx]0101");
  return vs_fuzz::edited_seed(rng, seeds, kPieces, kNumPieces, kMaxInput);
}

}  // namespace

int main(int argc, char **argv) { return vs_fuzz::run_main("fuzz_forum_codes", argc, argv, add_seed, mutate); }

#endif
