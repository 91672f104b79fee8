// Fuzz target of the synthesizer: random sound memory, audio registers,
// sfx starts and song steps, a few hundred ticks each. One input (at most
// 8 KiB):
//   0-3   the audio registers 0x5f40-0x5f43
//   4     bit 0 console audio mode off, bits 1-7 the music volume / 2
//   5-6   how many of the following bytes are sound memory (from 0x3100,
//         through the cart's byte writer, at most 0x1200)
//   ...   then commands of 4 bytes: op, a, b, c
//         op % 6: 0 start sfx a % 64 on channel b % 17 - 1 at note c % 32
//         for (c >> 5) notes; 1 start a song at pattern a % 64; 2 release
//         the loop of channel a % 17 - 1; 3 write register a % 4 with b; 4 poke
//         sound memory 0x3100 + (a << 8 | b) % 0x1200 with c; 5 mix
//         (a % 64 + 1) passes of 366 bytes, or of (b << 4 | c) bytes when
//         a >= 64.
// Whatever the bytes, every channel keeps its tick stream in range (read
// position 0-183, ring slot 0-7, at most 64 history records) and nothing
// reads or writes out of bounds. At most 600 ticks of mixing per input.
//
// Built two ways, as the other fuzz targets: fuzz_synth with the loop
// driver of tests/script/fuzz_driver.h (the CTest run), and
// fuzz_audio_libfuzzer in a clang build (make fuzz-audio).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_driver.h"
#include "synth_fixture.h"
#include "vorn5_memory.h"
#include "wexo_random.h"

namespace {

constexpr size_t kMaxInput = 8192;
constexpr long kMaxSamples = 600L * 183;

vorn5_cart *bank() {
  static vorn5_cart *cart = wexo_create_vorn5_cart();
  return cart;
}

void check_channels() {
  for (const mix_channel &c : ms0) {
    if (c.read_pos < 0 || c.read_pos > VORN5_TICK || c.ring_idx < 0 || c.ring_idx >= VORN5_RING ||
        c.hist_count < 0 || c.hist_count > VORN5_HISTORY) {
      std::fprintf(stderr, "fuzz_synth: channel state out of range\n");
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > kMaxInput) return 0;
  mixer_reset();
  wexo_random_set_seeds(7, 11);
  vorn5_cart *cart = bank();
  for (int a = 0x3100; a < 0x4300; a++) vorn5_poke(nullptr, cart, a, 0);
  size_t at = 0;
  auto next = [&]() -> int { return at < size ? data[at++] : 0; };
  for (int r = 0; r < 4; r++) pstate.cart_state.audio_registers[r] = next();
  const int flags = next();
  cconfig.console_audio_mode = (flags & 1) ? 0 : 1;
  cconfig.music_volume = (flags >> 1) * 2;
  const int memory = std::min((next() << 8 | next()), 0x1200);
  for (int i = 0; i < memory && at < size; i++) vorn5_poke(nullptr, cart, 0x3100 + i, next());
  long mixed = 0;
  std::vector<uint8_t> stream(size_t(16) << 12);
  while (at < size && mixed < kMaxSamples) {
    const int op = next(), a = next(), b = next(), c = next();
    switch (op % 6) {
      case 0: wexo_play_sfx_ex(&cart->sfx[a % 64], c % 32, c >> 5, cart, b % 17 - 1); break;
      case 1: start_song(cart, a % 64); break;
      case 2: wexo_release_looping_vorn5_channel(a % 17 - 1); break;
      case 3: pstate.cart_state.audio_registers[a % 4] = b; break;
      case 4: vorn5_poke(nullptr, cart, 0x3100 + (a << 8 | b) % 0x1200, c); break;
      default: {
        const int passes = a < 64 ? a % 64 + 1 : 1;
        const int len = a < 64 ? 366 : (b << 4 | c);
        for (int p = 0; p < passes && mixed < kMaxSamples; p++) {
          wexo_mixer_callback_0(nullptr, stream.data(), len);
          mixed += len / 2 + 1;
          check_channels();
        }
        break;
      }
    }
  }
  wexo_stop_all_sounds();
  return 0;
}

#ifndef VORN5_LIBFUZZER

namespace {

void add_seed(const std::string &path, std::vector<std::string> *seeds) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return;
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  seeds->push_back(s);
}

// Random registers and memory, then a few commands that start things and
// mix: most inputs play something.
std::string mutate(std::mt19937 &rng, const std::vector<std::string> &seeds) {
  std::string s;
  if (!seeds.empty() && rng() % 3 == 0) {
    s = seeds[rng() % seeds.size()];
    static const char *const pieces[] = {"\x05\x10\x00\x00", "\x00\x01\x00\x00", "\x01\x00\x00\x00", "\xff"};
    for (int r = 0; r < 4; r++) vs_fuzz::basic_edit(rng, &s, pieces, 4);
    if (s.size() > kMaxInput) s.resize(kMaxInput);
    return s;
  }
  for (int i = 0; i < 5; i++) s += char(rng() % 4 == 0 ? rng() : 0);
  const int memory = int(rng() % 0x1201);
  s += char(memory >> 8);
  s += char(memory);
  for (int i = 0; i < memory; i++) s += char(rng());
  const int commands = 1 + int(rng() % 24);
  for (int i = 0; i < commands; i++) {
    const int op = rng() % 3 == 0 ? 5 : int(rng() % 6);
    s += char(op);
    s += char(op == 5 ? rng() % 80 : rng());
    s += char(rng());
    s += char(rng());
  }
  return s;
}

}  // namespace

int main(int argc, char **argv) { return vs_fuzz::run_main("fuzz_synth", argc, argv, add_seed, mutate); }

#endif
