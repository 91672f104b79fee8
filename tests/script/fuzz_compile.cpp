// Fuzz target of the compiler: lexes, compiles and dumps one input in a
// fresh state with a memory cap, and loads the dumped chunks back (nothing
// is ever run).
//
// Built two ways:
//  * fuzz_compile: the loop driver of fuzz_driver.h (the CTest run, a few
//    seconds under the sanitizers): random and mutated sources from seed
//    files;
//      fuzz_compile [-seconds N] [-runs N] [-seed S] [-save FILE] FILE_OR_FOLDER...
//  * fuzz_compile_libfuzzer (a clang build with -DVORN5_FUZZ=ON):
//    LLVMFuzzerTestOneInput for libFuzzer, for the long runs:
//      make fuzz-compile FUZZ_SECONDS=600
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compile_util.h"
#include "fuzz_driver.h"
#include "vlauxlib.h"
#include "vs_undump.h"

namespace {

// What the compiler makes, the chunk reader must take back: its code check
// may refuse only what no compiler emits.
void reload(lua_State *L, const std::string &chunk) {
  int status = luaL_loadbufferx(L, chunk.data(), chunk.size(), "=fuzz", "b");
  if (status != LUA_OK && status != LUA_ERRMEM) {
    std::fprintf(stderr, "fuzz_compile: its chunk does not load: %s\n", lua_tostring(L, -1));
    std::abort();
  }
  lua_pop(L, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vs_fuzz::Capped cap;
  lua_State *L = lua_newstate(vs_fuzz::Capped::fn, &cap);
  if (L == nullptr) return 0;
  std::string text(reinterpret_cast<const char *>(data), size);
  std::string toks;
  ptrdiff_t base = savestack(L, L->top);
  vs_test::tokens(L, text, "=fuzz", &toks);
  L->top = restorestack(L, base);
  if (vs_test::compile(L, text.data(), text.size(), "=fuzz") == LUA_OK) {
    for (int strip = 0; strip < 2; strip++) {
      std::string chunk;
      luaU_dump(L, vs_test::top_proto(L), vs_fuzz::append, &chunk, strip);
      reload(L, chunk);
    }
  }
  lua_close(L);
  return 0;
}

#ifndef VORN5_LIBFUZZER

#include "test_globals.h"

namespace {

// Pieces that mutations insert: every kind of token, the console's
// operators, numerals of every form, escapes and brackets.
const char *const kPieces[] = {
    "and", "break", "do", "else", "elseif", "end", "false", "for", "function", "goto", "if", "in",
    "local", "nil", "not", "or", "repeat", "return", "then", "true", "until", "while", "..",
    "...", "==", ">=", "<=", "~=", "::", "<<", ">>", ">>>", "<<>", ">><", "^^", "@", "%", "$",
    "\\", "~", "&", "|", "^", "#", "-", "+", "*", "/", "=", "(", ")", "{", "}", "[", "]", ";",
    ":", ",", ".", "<", ">", "!", "?", "0", "1", "32767", "32768", "0x7fff.ffff", "0x1p4",
    "0b101.1", "1e5", "3x", ".5", "0x", "\"\\*\\#\\-\\|\\+\\^\"", "'\\x4", "\"\\z  \"",
    "'\\300'", "[[", "]]", "[==[", "]==]", "--[[", "--", "\n", "\r\n", " ", "\t", "x", "a.b",
    "t[1]", "f()", "o:m()", "::l::", "goto l", "\x80", "\x1e", "\xff", "_ENV", "self",
    "local function f(...) return ... end", "for i = 1, 2 do", "while x do", "if x then",
    "repeat", "until x", "{1, 2, x = 3, [4] = 5}", "a, b = b, a",
};
constexpr size_t kNumPieces = sizeof(kPieces) / sizeof(kPieces[0]);

void add_seed(const std::string &path, std::vector<std::string> *seeds) {
  std::string s;
  if (vs_test::read_file(path.c_str(), &s)) seeds->push_back(s);
}

std::string mutate(std::mt19937 &rng, const std::vector<std::string> &seeds) {
  auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
  std::string s;
  if (seeds.empty() || rng() % 8 == 0) {  // a random run of pieces
    size_t n = 1 + pick(60);
    for (size_t i = 0; i < n; i++) {
      s += kPieces[pick(kNumPieces)];
      s += ' ';
    }
    return s;
  }
  s = seeds[pick(seeds.size())];
  int rounds = 1 + int(pick(8));
  for (int r = 0; r < rounds; r++) {
    size_t at = pick(s.size() + 1);
    switch (rng() % 7) {
      case 0:  // flip a byte
        if (!s.empty()) s[pick(s.size())] = char(rng());
        break;
      case 1:  // insert a piece
        s.insert(at, kPieces[pick(kNumPieces)]);
        break;
      case 2: {  // delete a range
        size_t len = pick(32);
        if (at < s.size()) s.erase(at, len);
        break;
      }
      case 3: {  // duplicate a range
        size_t len = pick(64);
        if (at < s.size()) s.insert(at, s.substr(at, len));
        break;
      }
      case 4: {  // splice in part of another seed
        const std::string &o = seeds[pick(seeds.size())];
        size_t from = pick(o.size() + 1);
        s.insert(at, o.substr(from, pick(200)));
        break;
      }
      case 5:  // cut the end
        s.resize(at);
        break;
      default: {  // deep nesting
        std::string open(pick(250), "({[("[pick(4)]);
        s.insert(at, open);
        break;
      }
    }
  }
  return s;
}

}  // namespace

int main(int argc, char **argv) {
  vs_fuzz::Args args = vs_fuzz::parse_args(argc, argv);
  std::vector<std::string> seeds = vs_fuzz::collect_seeds(args.paths, add_seed);
  std::printf("fuzz_compile: seed %u, %zu seed files\n", args.seed, seeds.size());
  std::fflush(stdout);
  long long n = vs_fuzz::run(args, seeds, mutate);
  std::printf("fuzz_compile: %lld inputs, no crash\n", n);
  return 0;
}

#endif
