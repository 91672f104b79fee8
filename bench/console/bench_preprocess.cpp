// The console tokenizer and preprocessor on cart-sized code:
//  - an ordinary cart: 65,536 characters in 2,000 lines, each with a
//    compound assignment, preprocessed and token-counted. Goal: at most
//    20 ms.
//  - the worst case of the rescan rule: one 65,536-character line of
//    compound assignments, each rewrite followed by a rescan of the line,
//    in three shapes. Goal: at most 5 s (rewritten or refused).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "vorn5_api_words.h"
#include "vorn5_preprocess.h"
#include "vorn5_tokenizer.h"

namespace {

constexpr size_t kCartChars = 65536;
constexpr size_t kRoom = 0x40000;

// 2,000 lines of cart code of 65,536 characters in all, each holding a
// compound assignment; comments pad the lines to the size.
std::string ordinary_cart() {
  static const char *const lines[] = {
      "player.x += player.dx * speed",
      "score += 10 if (btn(4)) fire()",
      "t[i].hp -= damage // hit",
      "msg ..= \"x\" .. n",
      "if (a != b) count *= 2",
      "while (k < 8) k += 1",
      "cam.y -= (cam.y - target.y) / 4",
      "?\"frame \" .. frames",
  };
  const size_t n_lines = 2000;
  std::string s;
  for (size_t i = 0; i < n_lines; i++) {
    std::string line = lines[i % 8];
    size_t left = kCartChars - s.size() - (n_lines - i) * 1;  // a newline for each line to come
    size_t want = left / (n_lines - i);
    line += " --";
    while (line.size() < want) line += '-';
    s += line;
    s += '\n';
  }
  return s;
}

// One line of 65,536 characters of one assignment over and over: a plain
// one, one whose target holds another (two rewrites, the target's copy
// doubling the inner one), or one whose right-hand side opens a group
// that never closes (each right-hand side runs to the end of the line).
std::string worst_line(const std::string &unit) {
  std::string s;
  while (s.size() + unit.size() <= kCartChars) s += unit;
  while (s.size() < kCartChars) s += ' ';
  return s;
}

void BM_ordinary_cart(benchmark::State &state) {
  vorn5_add_all_api_words();
  const std::string cart = ordinary_cart();
  std::unique_ptr<char[]> out(new char[kRoom]);
  int status = 0, tokens = 0;
  for (auto _ : state) {
    tokens = count_tokens(cart.c_str());
    status = vorn5_preprocess(cart.c_str(), out.get(), kRoom);
    benchmark::DoNotOptimize(out.get());
  }
  state.counters["chars"] = double(cart.size());
  state.counters["tokens"] = tokens;
  state.counters["refused"] = status;
}
BENCHMARK(BM_ordinary_cart)->Unit(benchmark::kMillisecond);

void BM_worst_case_line(benchmark::State &state) {
  vorn5_add_all_api_words();
  static const char *const units[] = {"a+=1 ", "b[a+=1]+=1 ", "a+=("};
  const std::string line = worst_line(units[state.range(0)]);
  std::unique_ptr<char[]> out(new char[kRoom]);
  int status = 0;
  for (auto _ : state) {
    status = vorn5_preprocess(line.c_str(), out.get(), kRoom);
    benchmark::DoNotOptimize(out.get());
  }
  state.counters["refused"] = status;
}
BENCHMARK(BM_worst_case_line)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
