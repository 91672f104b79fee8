// Fuzz target of the binary chunk reader: loads one input as a binary
// chunk (mode "b") in a fresh state with a memory cap. In run mode a chunk
// that loads is also run for one slice of a small CPU budget, which tries
// the reader's code check: what it lets through must be safe to run.
//
// Built two ways:
//  * fuzz_undump: the loop driver of fuzz_driver.h (the CTest run, a few
//    seconds under the sanitizers). Its seeds are the chunks of the .lua
//    files it is given, dumped with and without debug information:
//      fuzz_undump [-seconds N] [-runs N] [-seed S] [-run] [-save FILE] FILE_OR_FOLDER...
//  * fuzz_undump_libfuzzer (a clang build with -DVORN5_FUZZ=ON):
//    LLVMFuzzerTestOneInput for libFuzzer, seeded with dumped chunks:
//      make fuzz-undump FUZZ_SECONDS=600      (VORN5_FUZZ_RUN=1: run mode)
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_driver.h"
#include "vlauxlib.h"
#include "vs_state.h"
#include "vs_undump.h"

namespace {

bool run_mode = std::getenv("VORN5_FUZZ_RUN") != nullptr;
long long loaded = 0;  // inputs that loaded

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vs_fuzz::Capped cap;
  lua_State *L = lua_newstate(vs_fuzz::Capped::fn, &cap);
  if (L == nullptr) return 0;
  int status = luaL_loadbufferx(L, reinterpret_cast<const char *>(data), size, "=fuzz", "b");
  if (status == LUA_OK) loaded++;
  if (status == LUA_OK && run_mode) {
    lua_reset_cpu_cycles();
    lua_set_cpu_cycles_slice_max(4000);
    lua_cpu_prepare_for_slice();
    lua_cpu_prepare_for_resume();
    lua_resume(L, nullptr, 0);
  }
  lua_close(L);
  return 0;
}

#ifndef VORN5_LIBFUZZER

#include <cstdio>

#include "test_globals.h"

namespace {

// The chunks of one source file, stripped and not.
void add_seed(const std::string &path, std::vector<std::string> *seeds) {
  std::string text;
  if (!vs_test::read_file(path.c_str(), &text)) return;
  vs_fuzz::Capped cap;
  lua_State *L = lua_newstate(vs_fuzz::Capped::fn, &cap);
  if (L == nullptr) return;
  if (luaL_loadbufferx(L, text.data(), text.size(), ("@" + path).c_str(), "t") == LUA_OK) {
    for (int strip = 0; strip < 2; strip++) {
      std::string chunk;
      luaU_dump(L, clLvalue(L->top - 1)->p, vs_fuzz::append, &chunk, strip);
      seeds->push_back(chunk);
    }
  }
  lua_close(L);
}

bool own_flag(const std::string &arg) {
  if (arg != "-run") return false;
  run_mode = true;
  return true;
}

const uint32_t kInteresting[] = {0,          1,          2,          3,          0xff,       0x100,
                                 0x7f,       0x80,       0xffff,     0x10000,    0x7fffffff, 0x80000000,
                                 0xffffffff, 0xfffffffe, 0x3ffff,    0x1ffff,    0x20000,    0x40000};

std::string mutate(std::mt19937 &rng, const std::vector<std::string> &seeds) {
  auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
  std::string s = seeds[pick(seeds.size())];
  int rounds = 1 + int(pick(6));
  for (int r = 0; r < rounds; r++) {
    size_t at = pick(s.size() + 1);
    switch (rng() % 8) {
      case 0:  // flip bits of a byte
        if (!s.empty()) s[pick(s.size())] ^= char(1 << pick(8));
        break;
      case 1:  // a random byte
        if (!s.empty()) s[pick(s.size())] = char(rng());
        break;
      case 2:  // an interesting 32-bit value, often an operand or a count
      case 3: {
        uint32_t v = kInteresting[pick(sizeof kInteresting / sizeof kInteresting[0])];
        if (rng() % 4 == 0) v = rng();
        if (s.size() >= 4) {
          size_t p = pick(s.size() - 3);
          for (int i = 0; i < 4; i++) s[p + size_t(i)] = char(v >> (8 * i));
        }
        break;
      }
      case 4: {  // delete a range
        size_t len = 1 + pick(16);
        if (at < s.size()) s.erase(at, len);
        break;
      }
      case 5: {  // duplicate a range
        size_t len = 1 + pick(32);
        if (at < s.size()) s.insert(at, s.substr(at, len));
        break;
      }
      case 6: {  // splice in part of another chunk
        const std::string &o = seeds[pick(seeds.size())];
        size_t from = pick(o.size() + 1);
        s.insert(at, o.substr(from, pick(64)));
        break;
      }
      default:  // cut the end
        s.resize(at);
        break;
    }
  }
  return s;
}

}  // namespace

int main(int argc, char **argv) {
  vs_fuzz::Args args = vs_fuzz::parse_args(argc, argv, own_flag);
  std::vector<std::string> seeds = vs_fuzz::collect_seeds(args.paths, add_seed);
  if (seeds.empty()) {
    std::fprintf(stderr, "fuzz_undump: no seed chunks\n");
    return 1;
  }
  std::printf("fuzz_undump: seed %u, %zu seed chunks%s\n", args.seed, seeds.size(), run_mode ? ", run mode" : "");
  std::fflush(stdout);
  long long n = vs_fuzz::run(args, seeds, mutate);
  std::printf("fuzz_undump: %lld inputs (%lld loaded), no crash\n", n, loaded);
  return 0;
}

#endif
