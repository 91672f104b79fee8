// Fuzz target of the program-text tools: one input (at most 65,536 bytes,
// read up to its first zero byte, as cart code is) is flattened, token-
// counted and preprocessed, and, as a cart's code, split into the code
// tabs, merged back and mapped line by line to tabs. Whatever the bytes,
// nothing may read or write out of bounds or loop without end; the merge
// must give back the code but for separators at its end, and every line
// must map into a tab. Inputs of up to 8 KiB also have every
// incremental rescan of the preprocessor checked against a whole
// recomputation (on longer ones the check's quadratic cost would pass the
// time limit of an input).
//
// Built two ways:
//  * fuzz_preprocess: the loop driver of tests/script/fuzz_driver.h (the
//    CTest run, a few seconds under the sanitizers), mutating seed files:
//      fuzz_preprocess [-seconds N] [-runs N] [-seed S] [-save FILE] FILE_OR_FOLDER...
//  * fuzz_preprocess_libfuzzer (a clang build with -DVORN5_FUZZ=ON), for
//    the long runs: make fuzz-preprocess FUZZ_SECONDS=600
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_driver.h"
#include "machine_setup.h"
#include "vorn5_api_words.h"
#include "vorn5_code_tabs.h"
#include "vorn5_preprocess.h"
#include "vorn5_tokenizer.h"

namespace {

constexpr size_t kMaxInput = 65536;
constexpr size_t kRoom = 0x40000;
constexpr int kCheckedLine = 4096;

size_t count_newlines(const char *s) {
  size_t n = 0;
  for (; *s != '\0'; s++) n += *s == '\n';
  return n;
}

[[noreturn]] void fail(const char *what) {
  std::fprintf(stderr, "fuzz_preprocess: %s\n", what);
  std::abort();
}

// The code through the tabs and back, and the tab map of its lines.
void check_tabs(const char *source) {
  char *code = pitem[0].cart->code;
  const size_t len = strnlen(source, VORN5_CODE_TAB_ROOM);
  std::memcpy(code, source, len);
  code[len] = '\0';
  const std::string before(code);
  split_code_to_tabs();
  merge_code_from_tabs();
  const std::string after(code);
  if (before.compare(0, after.size(), after) != 0) fail("the merge does not give back the code");
  for (size_t at = after.size(); at < before.size(); at += 6)
    if (before.compare(at, 6, vorn5_tab_separator) != 0) fail("the merge lost more than separators");
  const int lines = int(count_newlines(code)) + 40;
  for (int line = 0; line < lines; line += 1 + line / 64) {
    int tab = -1;
    const int mapped = find_tab_line(line, &tab);
    if (tab < 0 || tab >= VORN5_CODE_TABS || mapped > line) fail("a line maps outside the tabs");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::unique_ptr<char[]> out(new char[kRoom]);
  static const bool machine_made = (machine_test_setup(), true);
  (void)machine_made;
  pstate.exec_mode = 0;  // messages ("can not #include") go to the unseen screen
  if (api_function_names == 0) vorn5_add_all_api_words();
  if (size > kMaxInput) size = kMaxInput;
  vorn5_prep_selfcheck = kCheckedLine;
  std::string text(reinterpret_cast<const char *>(data), size);
  const char *source = text.c_str();
  static std::unique_ptr<char[]> flat(new char[VORN5_FLATTEN_ROOM]);
  const int refused = vorn5_flatten_includes(source, flat.get(), VORN5_FLATTEN_ROOM);
  if (refused == 0 && std::strcmp(flat.get(), source) != 0) fail("flattening changed the text");
  check_tabs(source);
  int tokens = count_tokens(source);
  if (tokens < 0 || size_t(tokens) > size) std::abort();
  if (vorn5_preprocess(source, out.get(), kRoom) == 0) {
    // Lines are only ever added (a copied target may hold a string that
    // spans lines), never lost.
    if (count_newlines(out.get()) < count_newlines(source)) {
      std::fprintf(stderr, "fuzz_preprocess: newlines lost\n");
      std::abort();
    }
  } else if (out[0] != '\0') {
    std::fprintf(stderr, "fuzz_preprocess: a refusal left output behind\n");
    std::abort();
  }
  return 0;
}

#ifndef VORN5_LIBFUZZER

#include <random>
#include <vector>

#include "test_util.h"

namespace {

// Pieces that mutations insert: the shorthand, brackets, strings and
// comments of every kind, the tokenizer's operators and the shapes of the
// refusal (deep index nesting).
const char *const kPieces[] = {
    "+=",   "-=",    "*=",  "/=",   "%=",       "\\=",  "&=",   "|=",    "^^=",  "<<>=", ">><=", "<<=",
    ">>>=", ">>=",   "^=",  "..=",  "!=",       "~=",   "==",   "?",     "if(",  "if ",  "while(", "while ",
    "then", "do",    "end", "and",  "or",       "not",  "(",    ")",     "[",    "]",    "{",    "}",
    "[[",   "]]",    "--",  "--[[", "//",       "\"",   "'",    "\\",    "\n",   " ",    "\t",   "\r",
    "#include ", "::", "...", "..", ".",        ":",    ",",    ";",     "-1",   "~1",   "0x1f.8", "0b101",
    "a",    "t[i]",  "o.f", "f(x)", "\x80\x1e", "a[b+=1]+=1",   "x ..= \"s\" .. y",  "if (a) b+=1",
    "\n-->8\n", "-->8",
};
constexpr size_t kNumPieces = sizeof(kPieces) / sizeof(kPieces[0]);

void add_seed(const std::string &path, std::vector<std::string> *seeds) {
  seeds->push_back(test_util::read_file(path));
}

std::string mutate(std::mt19937 &rng, const std::vector<std::string> &seeds) {
  auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
  std::string s;
  if (seeds.empty() || rng() % 8 == 0) {  // a random run of pieces
    size_t n = 1 + pick(200);
    for (size_t i = 0; i < n; i++) s += kPieces[pick(kNumPieces)];
    return s;
  }
  s = seeds[pick(seeds.size())];
  int rounds = 1 + int(pick(8));
  for (int r = 0; r < rounds; r++) {
    size_t at = pick(s.size() + 1);
    switch (rng() % 7) {
      case 0:
      case 1:
      case 2:
      case 3:  // flip a byte, insert a piece, delete or duplicate a range
        vs_fuzz::basic_edit(rng, &s, kPieces, kNumPieces);
        break;
      case 4: {  // splice in part of another seed
        const std::string &o = seeds[pick(seeds.size())];
        s.insert(at, o.substr(pick(o.size() + 1), pick(200)));
        break;
      }
      case 5:  // join lines: the rewrites work per line
        for (char &c : s)
          if (c == '\n' && rng() % 2) c = ' ';
        break;
      default: {  // nest an index with a compound assignment
        size_t depth = 1 + pick(12);
        std::string inner = "x+=1";
        for (size_t d = 0; d < depth; d++) inner = "t[" + inner + "]+=1";
        s.insert(at, inner);
        break;
      }
    }
    if (s.size() > kMaxInput) s.resize(kMaxInput);
  }
  return s;
}

}  // namespace

int main(int argc, char **argv) { return vs_fuzz::run_main("fuzz_preprocess", argc, argv, add_seed, mutate); }

#endif
