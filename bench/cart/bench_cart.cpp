// The code encoder and decoder, the identity hash and text carts. Goals:
// compress of 65,535 characters of typical Lua under 50 ms and of 65,535
// two-letter random bytes under 1 s; decode of a 64 KiB text under 2 ms;
// hash_cart under 1 ms; reading and writing a full text cart (65,535 code
// characters, full gfx, label, map, sound and a 200 KB meta block) under
// 5 ms each; writing a PNG cart under 20 ms and reading one under 10 ms.
#include <benchmark/benchmark.h>

#include <dirent.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "test_util.h"
#include "cart_fixture.h"
#include "vorn5_cart_files.h"
#include "vorn5_cart_image.h"
#include "vorn5_code_codec.h"

namespace {

// The script corpus joined (cart-sized Lua), cut to 65,535 characters.
std::string typical_lua() {
  // Joins the corpus in name order, repeating it until there is enough text, then cuts or pads to
  // exactly 65,535 characters. With no corpus directory or no matching file the result is all
  // spaces.
  std::vector<std::string> names;
  if (DIR *d = opendir(VORN5_LUA_CORPUS)) {
    while (dirent *e = readdir(d)) {
      const std::string n = e->d_name;
      // The length test comes first because size() - 4 would wrap around on a shorter name and
      // make compare throw. It also skips a file named just ".lua".
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".lua") == 0) names.push_back(n);
    }
    closedir(d);
  }
  // readdir gives no fixed order, so sorting keeps the text, and with it the measured work, the
  // same from run to run.
  std::sort(names.begin(), names.end());
  std::string text;
  while (text.size() < 65535 && !names.empty())
    for (const std::string &n : names) text += test_util::read_file(std::string(VORN5_LUA_CORPUS) + "/" + n);
  // NULs go before the resize, so any characters lost here are made up with spaces and the length
  // still comes out right.
  text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
  text.resize(65535, ' ');
  return text;
}

std::string two_letters() {
  // A fixed seed gives the same letters on every run, which keeps the results comparable.
  std::mt19937 rng(1);
  std::string s(65535, 'a');
  for (char &c : s) c = char('a' + rng() % 2);
  return s;
}

void compress_text(benchmark::State &state, const std::string &text) {
  // The output buffer and the text exist before the loop, so the timing covers neither allocation
  // nor text generation.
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
  // Compressed once, untimed; n is the block length that every decode is given.
  const int n = compress_mini(text.data(), block.data(), int(text.size()));
  std::vector<char> out(65538);
  for (auto _ : state) {
    // Each decode starts from a cleared buffer, and the clearing is part of the measured time.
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

// A cart with every section full.
vorn5_cart *full_cart() {
  std::mt19937 rng(3);
  vorn5_cart *c = wexo_create_vorn5_cart();
  const std::string text = typical_lua();
  std::copy(text.begin(), text.end(), c->code);
  for (int a = 0; a < VORN5_CART_IMAGE_BYTES; a++) vorn5_poke(nullptr, c, a, int(rng() & 0xff));
  // Set after the random pokes so that every speed ends up between 1 and 200: a remainder of 0
  // gives 1 and 199 gives 200.
  for (int n = 0; n < 64; n++) c->sfx[n].speed = 1 + int(rng() % 200);
  c->label = wexo_create_bitmap(128, 128, 8);
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++) c->label->rows[y][x] = uint8_t(rng() % 16);
  // Lines of at most 30 characters are added until the block reaches 200,000, so it overshoots by
  // less than one line.
  std::string meta = "__meta:bench\n";
  while (meta.size() < 200000) meta += "a line of metadata " + std::to_string(rng()) + "\n";
  // The metadata is appended to the cart's text form and the whole is read back, so the cart
  // returned is a new one, which the caller must destroy.
  const std::string with_meta = cart_fixture::write_text(c) + meta;
  wexo_destroy_vorn5_cart(c);
  return cart_fixture::read_text(with_meta);
}

void BM_TextCartRead(benchmark::State &state) {
  vorn5_cart *c = full_cart();
  std::string text = cart_fixture::write_text(c);
  wexo_destroy_vorn5_cart(c);
  for (auto _ : state) {
    // Reopened for each pass so that reading starts at the beginning; opening, closing and
    // destroying the cart are timed too.
    cfile *f = wexo_fopen_memory(&text[0], int32_t(text.size()));
    vorn5_cart *r = wexo_load_vorn5_cart_from_file(f, 0);
    wexo_fclose(f);
    benchmark::DoNotOptimize(r);
    wexo_destroy_vorn5_cart(r);
  }
  state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_TextCartRead)->Unit(benchmark::kMillisecond);

void BM_TextCartWrite(benchmark::State &state) {
  vorn5_cart *c = full_cart();
  cbuffer *b = wexo_create_buffer(1 << 20);
  for (auto _ : state) {
    // Emptied before each save, so the length reported after the loop is that of one cart and not
    // a running total.
    wexo_clear_buffer(b);
    wexo_save_vorn5_cart_to_file(c, b, 0);
    benchmark::DoNotOptimize(b->data);
  }
  state.counters["bytes"] = b->length;
  wexo_destroy_buffer(b);
  wexo_destroy_vorn5_cart(c);
}
BENCHMARK(BM_TextCartWrite)->Unit(benchmark::kMillisecond);

const std::string &png_path() {
  // Both statics are made on the first call and last until exit, so the returned reference and its
  // c_str() stay valid. Without a temporary directory the file goes straight into /tmp.
  static const test_util::TempDir made("vorn5_bench_cart_");  // removed at exit
  static const std::string path = (made.path().empty() ? "/tmp" : made.path()) + "/bench.vn.png";
  return path;
}

// A full cart whose code fits the code area.
vorn5_cart *png_cart() {
  vorn5_cart *c = full_cart();
  // Ends the code after 40,000 characters, indices 0 to 39,999, out of the 65,535 copied in.
  c->code[40000] = '\0';
  return c;
}

void BM_PngCartWrite(benchmark::State &state) {
  vorn5_cart *c = png_cart();
  for (auto _ : state) benchmark::DoNotOptimize(save_vorn5_cart_png(c, png_path().c_str()));
  wexo_destroy_vorn5_cart(c);
}
BENCHMARK(BM_PngCartWrite)->Unit(benchmark::kMillisecond);

void BM_PngCartRead(benchmark::State &state) {
  vorn5_cart *c = png_cart();
  // An error raised before the loop keeps its body from running, but the code after it still does,
  // so the file is removed either way.
  if (save_vorn5_cart_png(c, png_path().c_str()) != 0) state.SkipWithError("the PNG cart was not written");
  wexo_destroy_vorn5_cart(c);
  for (auto _ : state) {
    cfile *f = wexo_fopen(png_path().c_str(), "rb");
    vorn5_cart *r = load_vorn5_cart_png_from_file(f);
    wexo_fclose(f);
    if (!r) state.SkipWithError("the PNG cart did not load");
    benchmark::DoNotOptimize(r);
    wexo_destroy_vorn5_cart(r);
  }
  std::remove(png_path().c_str());
}
BENCHMARK(BM_PngCartRead)->Unit(benchmark::kMillisecond);

}  // namespace
