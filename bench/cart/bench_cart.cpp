// The code encoder and decoder and the identity hash. Goals: compress of
// 65,535 characters of typical Lua under 50 ms and of 65,535 two-letter
// random bytes under 1 s; decode of a 64 KiB text under 2 ms; hash_cart
// under 1 ms.
#include <benchmark/benchmark.h>

#include <dirent.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "test_util.h"
#include "vorn5_cart_image.h"
#include "vorn5_code_codec.h"

namespace {

// The script corpus joined (cart-sized Lua), cut to 65,535 characters.
std::string typical_lua() {
  std::vector<std::string> names;
  if (DIR *d = opendir(VORN5_LUA_CORPUS)) {
    while (dirent *e = readdir(d)) {
      const std::string n = e->d_name;
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".lua") == 0) names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  std::string text;
  while (text.size() < 65535 && !names.empty())
    for (const std::string &n : names) text += test_util::read_file(std::string(VORN5_LUA_CORPUS) + "/" + n);
  text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
  text.resize(65535, ' ');
  return text;
}

std::string two_letters() {
  std::mt19937 rng(1);
  std::string s(65535, 'a');
  for (char &c : s) c = char('a' + rng() % 2);
  return s;
}

void compress_text(benchmark::State &state, const std::string &text) {
  std::vector<uint8_t> out(VORN5_CODE_WORK_BYTES);
  int n = 0;
  for (auto _ : state) {
    n = compress_mini(text.data(), out.data(), int(text.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = n;
}

void BM_CompressLua(benchmark::State &state) { compress_text(state, typical_lua()); }
BENCHMARK(BM_CompressLua)->Unit(benchmark::kMillisecond);

void BM_CompressTwoLetters(benchmark::State &state) { compress_text(state, two_letters()); }
BENCHMARK(BM_CompressTwoLetters)->Unit(benchmark::kMillisecond);

void BM_DecodeLua(benchmark::State &state) {
  const std::string text = typical_lua();
  std::vector<uint8_t> block(VORN5_CODE_WORK_BYTES);
  const int n = compress_mini(text.data(), block.data(), int(text.size()));
  std::vector<char> out(65538);
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0);
    decompress_mini(block.data(), n, out.data(), 65537);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_DecodeLua)->Unit(benchmark::kMicrosecond);

void BM_HashCart(benchmark::State &state) {
  vorn5_cart *c = wexo_create_vorn5_cart();
  const std::string text = typical_lua();
  std::copy(text.begin(), text.end(), c->code);
  char out[41];
  for (auto _ : state) {
    hash_cart(c, out);
    benchmark::DoNotOptimize(out);
  }
  wexo_destroy_vorn5_cart(c);
}
BENCHMARK(BM_HashCart)->Unit(benchmark::kMicrosecond);

}  // namespace
