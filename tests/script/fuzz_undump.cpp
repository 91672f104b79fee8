// Fuzz target of the binary chunk reader: loads one input as a binary
// chunk (mode "b") in a fresh state with a memory cap. In run mode a chunk
// that loads is also run for one slice of a small CPU budget, which tries
// the reader's code check: what it lets through must be safe to run.
//
// Built two ways:
//  * fuzz_undump: a loop driver of its own (the CTest run, a few seconds
//    under the sanitizers). Its seeds are the chunks of the .lua files it
//    is given, dumped with and without debug information:
//      fuzz_undump [-seconds N] [-runs N] [-seed S] [-run] [-save FILE] FILE_OR_FOLDER...
//    (-save writes each input to FILE before it is tried)
//  * fuzz_undump_libfuzzer (a clang build with -DVORN5_FUZZ=ON):
//    LLVMFuzzerTestOneInput for libFuzzer, seeded with dumped chunks:
//      make fuzz-undump FUZZ_SECONDS=600      (VORN5_FUZZ_RUN=1: run mode)
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vlauxlib.h"
#include "vs_state.h"
#include "vs_undump.h"

namespace {

struct Capped {
  size_t live = 0;
  size_t limit = size_t(64) << 20;
  static void *fn(void *ud, void *block, size_t osize, size_t nsize) {
    Capped *c = static_cast<Capped *>(ud);
    size_t old = block ? osize : 0;
    if (nsize == 0) {
      std::free(block);
      c->live -= old;
      return nullptr;
    }
    if (nsize > old && c->live + (nsize - old) > c->limit) return nullptr;
    void *p = std::realloc(block, nsize);
    if (p != nullptr) c->live = c->live - old + nsize;
    return p;
  }
};

bool run_mode = std::getenv("VORN5_FUZZ_RUN") != nullptr;
long long loaded = 0;  // inputs that loaded

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Capped cap;
  lua_State *L = lua_newstate(Capped::fn, &cap);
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

#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <random>
#include <sys/stat.h>
#include <vector>

namespace {

int append(lua_State *, const void *p, size_t sz, void *ud) {
  static_cast<std::string *>(ud)->append(static_cast<const char *>(p), sz);
  return 0;
}

// The chunks of one source file, stripped and not.
void add_seed(const std::string &path, std::vector<std::string> *seeds) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  Capped cap;
  lua_State *L = lua_newstate(Capped::fn, &cap);
  if (L == nullptr) return;
  if (luaL_loadbufferx(L, text.data(), text.size(), ("@" + path).c_str(), "t") == LUA_OK) {
    for (int strip = 0; strip < 2; strip++) {
      std::string chunk;
      luaU_dump(L, clLvalue(L->top - 1)->p, append, &chunk, strip);
      seeds->push_back(chunk);
    }
  }
  lua_close(L);
}

void add_seeds(const std::string &path, std::vector<std::string> *seeds) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    add_seed(path, seeds);
    return;
  }
  DIR *d = opendir(path.c_str());
  if (d == nullptr) return;
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lua") == 0) add_seed(path + "/" + name, seeds);
  }
  closedir(d);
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
  double seconds = 5;
  long long runs = -1;
  unsigned seed = unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
  std::vector<std::string> seeds;
  const char *save = nullptr;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "-save" && i + 1 < argc)
      save = argv[++i];
    else if (a == "-seconds" && i + 1 < argc)
      seconds = std::atof(argv[++i]);
    else if (a == "-runs" && i + 1 < argc)
      runs = std::atoll(argv[++i]);
    else if (a == "-seed" && i + 1 < argc)
      seed = unsigned(std::strtoul(argv[++i], nullptr, 10));
    else if (a == "-run")
      run_mode = true;
    else
      add_seeds(a, &seeds);
  }
  if (seeds.empty()) {
    std::fprintf(stderr, "fuzz_undump: no seed chunks\n");
    return 1;
  }
  std::printf("fuzz_undump: seed %u, %zu seed chunks%s\n", seed, seeds.size(), run_mode ? ", run mode" : "");
  std::fflush(stdout);
  for (const std::string &s : seeds) LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(s.data()), s.size());
  std::mt19937 rng(seed);
  auto start = std::chrono::steady_clock::now();
  long long n = 0;
  for (;; n++) {
    if (runs >= 0 && n >= runs) break;
    if ((n & 63) == 0 && runs < 0) {
      std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
      if (spent.count() >= seconds) break;
    }
    std::string input = mutate(rng, seeds);
    if (save != nullptr) {
      if (FILE *f = std::fopen(save, "wb")) {
        std::fwrite(input.data(), 1, input.size(), f);
        std::fclose(f);
      }
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.data()), input.size());
  }
  std::printf("fuzz_undump: %lld inputs (%lld loaded), no crash\n", n, loaded);
  return 0;
}

#endif
