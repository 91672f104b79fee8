// The code store's conversions and undo stack.
//
// Goals: UTF-8 to console text of a 64 KiB text (a quarter of its characters
// glyphs) within 2 ms; the other direction within 1 ms; an undo push of a
// 64 KiB state that differs from the current one in one byte within 0.5 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "wexo.h"

namespace {

constexpr int32_t kText = 64 * 1024;

// 64 KiB of console text: code-like ASCII with every fourth character a
// glyph (0x10-0x1f, 0x80-0xff) drawn from a fixed sequence.
std::string console_text() {
  std::string s;
  const char *ascii = "local x = spr(1, 8, 8) -- move\n";
  uint32_t x = 12345;
  for (int32_t i = 0; i < kText; i++) {
    x = x * 1664525u + 1013904223u;
    if (i % 4 == 3) {
      const uint32_t g = (x >> 8) % 144;
      s += char(g < 16 ? 0x10 + g : 0x80 + (g - 16));
    } else {
      s += ascii[i % 31];
    }
  }
  return s;
}

void BM_ConsoleToUtf8(benchmark::State &state) {
  const std::string text = console_text();
  std::vector<char> out(7 * text.size() + 1);
  for (auto _ : state)
    benchmark::DoNotOptimize(wexo_glyphs_to_utf8(text.data(), kText, out.data(), int32_t(out.size()), 1));
  state.SetBytesProcessed(state.iterations() * kText);
}
BENCHMARK(BM_ConsoleToUtf8)->Unit(benchmark::kMicrosecond);

void BM_Utf8ToConsole(benchmark::State &state) {
  const std::string text = console_text();
  std::vector<char> utf8(7 * text.size() + 1);
  const int32_t n = wexo_glyphs_to_utf8(text.data(), kText, utf8.data(), int32_t(utf8.size()), 1);
  std::vector<char> out(size_t(n) + 1);
  for (auto _ : state) benchmark::DoNotOptimize(wexo_utf8_to_glyphs(utf8.data(), n, out.data(), n + 1));
  state.SetBytesProcessed(state.iterations() * n);
}
BENCHMARK(BM_Utf8ToConsole)->Unit(benchmark::kMicrosecond);

// Each push changes one byte of the 64 KiB body against the current state;
// the stack's histories are cleared now and then so they stay small.
void BM_UndoPushOneByte(benchmark::State &state) {
  undo_stack *stack = wexo_create_undo_stack();
  stack->tail_size = 24;
  std::string body = console_text() + std::string(24, '\0');
  cbuffer *first = wexo_create_buffer(int32_t(body.size()));
  cbuffer_add_data(first, body.data(), int32_t(body.size()));
  wexo_push_undo_state(first, stack, 0);
  uint32_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    body[(i * 7919u) % kText] ^= 1;
    cbuffer *next = wexo_create_buffer(int32_t(body.size()));
    cbuffer_add_data(next, body.data(), int32_t(body.size()));
    if (++i % 4096 == 0) wexo_clear_buffer(stack->undo);
    state.ResumeTiming();
    benchmark::DoNotOptimize(wexo_push_undo_state(next, stack, 0));
  }
  wexo_destroy_undo_stack(stack);
}
BENCHMARK(BM_UndoPushOneByte)->Unit(benchmark::kMicrosecond);

}  // namespace
