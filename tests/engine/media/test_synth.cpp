// The node synthesizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "synth_fixture.h"
#include "wexo_mem.h"
#include "wexo_random.h"
#include "wexo_string.h"
#include "wexo_synth.h"
#include "wexo_vector.h"
#include "wexo_xm_player.h"

using namespace synth_fixture;

namespace {

struct synth_ptr {
  csynth *s;
  explicit synth_ptr(csynth *p) : s(p) {}
  ~synth_ptr() { wexo_destroy_synth(s); }
  csynth *operator->() const { return s; }
  operator csynth *() const { return s; }
};

std::string sha1(const std::string &bytes) {
  char out[41];
  wexo_sha1(bytes.data(), bytes.size(), out);
  return out;
}

uint64_t engine_words() {
  uint32_t high, low;
  wexo_random_get_seeds(&high, &low);
  return uint64_t(high) << 32 | low;
}

TEST(Synth, TheSquareExample) {
  synth_ptr s(square(1000));
  const std::string out = generate(s);
  ASSERT_EQ(out.size(), 2000u);
  EXPECT_EQ(sha1(out), "3a282ac9fd134660b8414979f50304371d295056");
  const int index[] = {0, 100, 255, 300, 499, 500, 501, 700, 899, 999};
  const int expect[] = {0, 3200, 8160, 8192, 8192, -4096, -8192, -8192, -3200, 0};
  for (int k = 0; k < 10; k++) EXPECT_EQ(sample(out, size_t(index[k])), expect[k]) << index[k];
}

TEST(Synth, OwnSoundAndKeepFlag) {
  const int before = wexo_items_created;
  {
    synth_ptr s(square(1000));
    wexo_synth_generate(s, nullptr, 0);
    ASSERT_NE(s->sound, nullptr);
    EXPECT_EQ(s->sound->samples, 1000);
    EXPECT_EQ(sha1(bytes_of(s->sound)), "3a282ac9fd134660b8414979f50304371d295056");
    for (const csynth_node &n : s->nodes) EXPECT_EQ(n.buffer, nullptr);
    wexo_synth_generate(s, nullptr, CSYNTH_KEEP_BUFFERS);
    ASSERT_NE(s->nodes[0].buffer, nullptr);
    EXPECT_EQ(s->nodes[0].buffer[0], 8192);
    EXPECT_EQ(s->nodes[0].buffer[3999], -8192);
    wexo_synth_clear_buffers(s);
    EXPECT_EQ(s->sound, nullptr);
    EXPECT_EQ(s->nodes[0].buffer, nullptr);
    wexo_synth_generate(s, nullptr, CSYNTH_KEEP_BUFFERS);
  }
  EXPECT_EQ(wexo_items_created, before);
}

TEST(Synth, GenerationsAreDeterministicAndLeaveTheEngineGeneratorAlone) {
  synth_ptr s(wexo_create_synth(500));
  s->seed = 1234;
  node(s, 0, CSYNTH_GENERATOR, CSYNTH_NOISE);
  slot(s, 0, 0, 20000);
  slot(s, 0, 1, 30000);
  slot(s, 0, 2, 16384);
  node(s, 1, CSYNTH_GENERATOR, CSYNTH_NOISE);
  slot(s, 1, 0, 30000);
  slot(s, 1, 1, 30000);
  slot(s, 1, 3, 3);
  node(s, 2, CSYNTH_FILTER, CSYNTH_MIX);
  slot(s, 2, 0, 0, 0, CSYNTH_ADD);
  slot(s, 2, 1, 0, 1, CSYNTH_ADD);
  slot(s, 2, 4, 65536);

  wexo_srand(99);
  std::vector<uint32_t> plain(100);
  for (uint32_t &v : plain) v = wexo_random(0xffffffffu);
  wexo_srand(99);
  const std::string first = generate(s);
  for (uint32_t v : plain) ASSERT_EQ(wexo_random(0xffffffffu), v);
  EXPECT_EQ(generate(s), first);

  // Another thread draws from the engine's generator all through one.
  wexo_srand(5);
  std::vector<uint32_t> expected(20000);
  for (uint32_t &v : expected) v = wexo_rand();
  wexo_srand(5);
  std::atomic<bool> go{false};
  std::vector<uint32_t> drawn;
  std::thread other([&] {
    go = true;
    for (size_t k = 0; k < expected.size(); k++) drawn.push_back(wexo_rand());
  });
  while (!go) std::this_thread::yield();
  const std::string during = generate(s);
  other.join();
  EXPECT_EQ(during, first);
  EXPECT_EQ(drawn, expected);

  // Noise differs with the seed, for both noise forms.
  for (int32_t p : {0, 16384}) {
    synth_ptr n(wexo_create_synth(400));
    node(n, 0, CSYNTH_GENERATOR, CSYNTH_NOISE);
    slot(n, 0, 0, 40000);
    slot(n, 0, 1, 30000);
    slot(n, 0, 2, p);
    n->seed = 1;
    const std::string a = generate(n);
    EXPECT_EQ(generate(n), a) << p;
    n->seed = 2;
    EXPECT_NE(generate(n), a) << p;
    EXPECT_NE(a, std::string(a.size(), '\0')) << p;
  }
}

TEST(Synth, FilterWithoutSourceIsSilent) {
  for (int32_t source : {5, 40, -1, 31}) {
    for (int32_t type = 1; type <= 4; type++) {
      synth_ptr s(wexo_create_synth(300));
      node(s, 0, CSYNTH_FILTER, type);
      slot(s, 0, 0, 70000, source, CSYNTH_ADD);
      slot(s, 0, 4, 65536);
      slot(s, 0, 1, 65536);
      const std::string out = generate(s);
      EXPECT_EQ(out, std::string(600, '\0')) << source << " " << type;
    }
  }
}

TEST(Synth, LoopableMixHasNoFadesAndRepeats) {
  synth_ptr s(wexo_create_synth(1000));
  node(s, 0, CSYNTH_GENERATOR, CSYNTH_SINE);
  slot(s, 0, 0, 300000);
  slot(s, 0, 1, 20000);
  node(s, 1, CSYNTH_FILTER, CSYNTH_MIX);
  slot(s, 1, 0, 0, 0, CSYNTH_ADD);
  slot(s, 1, 4, 65536);
  slot(s, 1, 6, 1);
  const std::string out = generate(s);
  EXPECT_EQ(out.substr(0, 1000), out.substr(1000));
  EXPECT_NE(sample(out, 999), 0);  // no fade-out at the end
  // Without the loop flag, the same graph fades at both ends.
  slot(s, 1, 6, 0);
  const std::string faded = generate(s);
  EXPECT_EQ(sample(faded, 0), 0);
  EXPECT_EQ(sample(faded, 999), 0);
}

TEST(Synth, NothingToGenerate) {
  synth_ptr s(wexo_create_synth(300));
  s->nodes[3].kind = 7;  // not a kind the synth computes
  csound *sound = wexo_create_sound(300, 16);
  std::memset(sound->data, 0x55, 600);
  wexo_srand(42);
  const uint64_t before = engine_words();
  wexo_synth_generate(s, sound, 0);
  EXPECT_EQ(engine_words(), before);
  EXPECT_EQ(bytes_of(sound), std::string(600, '\x55'));
  EXPECT_EQ(s->output_node, -1);
  EXPECT_EQ(s->generating, 0);
  wexo_destroy_sound(sound);
}

TEST(Synth, SelfReferenceReadsZeroAtTheCurrentSample) {
  synth_ptr plain(square(600));
  synth_ptr self(square(600));
  slot(self, 0, 1, 8192, 0, CSYNTH_ADD);
  EXPECT_EQ(generate(self), generate(plain));
  // In mode 2 the amplitude is scaled by its own (still zero) sample: silence.
  slot(self, 0, 1, 8192, 0, CSYNTH_SCALE);
  EXPECT_EQ(generate(self), std::string(1200, '\0'));
}

TEST(Synth, RepeatZeroHoldsTheEndOfTheFirstCycle) {
  for (int32_t repeat : {0, 1}) {
    synth_ptr s(wexo_create_synth(1000));
    node(s, 0, CSYNTH_GENERATOR, CSYNTH_TRIANGLE, repeat);
    slot(s, 0, 0, 3 * 268435456 / 4000 / 2);  // three cycles (the slot is doubled)
    slot(s, 0, 1, 65536);
    slot(s, 0, 2, 65535);  // a rising saw
    generate(s, CSYNTH_KEEP_BUFFERS);
    const int32_t *b = s->nodes[0].buffer;
    ASSERT_NE(b, nullptr);
    int changes = 0;
    for (int i = 1400; i < 4000; i++) changes += b[i] != b[i - 1];
    if (repeat == 0) {
      EXPECT_EQ(changes, 0);
      EXPECT_EQ(b[3999], -32768);  // the value at the phase's last position, 65535
    } else {
      EXPECT_GT(changes, 2000);
    }
  }
}

TEST(Synth, SlicesGiveTheSameBytes) {
  synth_ptr s(wexo_create_synth(700));
  s->seed = 77;
  node(s, 2, CSYNTH_GENERATOR, CSYNTH_SINE);
  slot(s, 2, 0, 200000);
  slot(s, 2, 1, 40000);
  slot(s, 2, 3, 4);
  slot(s, 2, 4, 0x18000);
  slot(s, 2, 6, 0x8000);
  node(s, 5, CSYNTH_GENERATOR, CSYNTH_NOISE);
  slot(s, 5, 0, 100000);
  slot(s, 5, 1, 5000);
  slot(s, 5, 2, 1000);
  node(s, 9, CSYNTH_FILTER, CSYNTH_LPHP);
  slot(s, 9, 0, 0, 2, CSYNTH_ADD);
  slot(s, 9, 1, 30000, 5, CSYNTH_ADD);
  slot(s, 9, 2, 20000);
  const std::string whole = generate(s);
  csound *sound = wexo_create_sound(700, 16);
  s->generating = 1;
  s->next_node = 0;
  int slices = 0;
  while (s->generating) {
    wexo_synth_generate_slice(s, sound, 0);
    slices++;
  }
  EXPECT_EQ(slices, 32);
  EXPECT_EQ(s->output_node, 9);
  EXPECT_EQ(bytes_of(sound), whole);
  wexo_destroy_sound(sound);
}

TEST(Synth, OutputNodeIsTheHighestNotYetComputed) {
  synth_ptr s(wexo_create_synth(300));
  node(s, 1, CSYNTH_FILTER, CSYNTH_MIX);
  slot(s, 1, 0, 0, 7, CSYNTH_ADD);  // pulls node 7 in first
  slot(s, 1, 4, 65536);
  node(s, 7, CSYNTH_GENERATOR, CSYNTH_PULSE);
  slot(s, 7, 0, 100000);
  slot(s, 7, 1, 8192);
  slot(s, 7, 2, 32768);
  generate(s);
  EXPECT_EQ(s->output_node, 1);
}

// The filters on a known input.
TEST(Synth, Filters) {
  auto run = [](int32_t type, std::initializer_list<std::pair<int, int32_t>> bases) {
    csynth *s = wexo_create_synth(300);
    node(s, 0, CSYNTH_GENERATOR, CSYNTH_TRIANGLE);
    slot(s, 0, 0, 1000000);
    slot(s, 0, 1, 20000);
    slot(s, 0, 2, 32768);
    node(s, 1, CSYNTH_FILTER, type);
    slot(s, 1, 0, 0, 0, CSYNTH_ADD);
    for (auto b : bases) s->nodes[1].slots[b.first].base = b.second;
    generate(s, CSYNTH_KEEP_BUFFERS);
    std::vector<int32_t> x(s->nodes[0].buffer, s->nodes[0].buffer + 1200);
    std::vector<int32_t> y(s->nodes[1].buffer, s->nodes[1].buffer + 1200);
    wexo_destroy_synth(s);
    return std::make_pair(x, y);
  };
  auto pass = run(CSYNTH_LPHP, {{1, 65536}, {2, 0}});
  EXPECT_EQ(pass.first, pass.second);
  auto hold = run(CSYNTH_LPHP, {{1, 0}, {2, 0}});
  for (int32_t v : hold.second) ASSERT_EQ(v, hold.first[0]);
  auto echo = run(CSYNTH_DELAY, {{1, 20}, {2, 32768}, {3, 2}});  // d = 10 after halving
  for (int i = 0; i < 1200; i++)
    ASSERT_EQ(echo.second[size_t(i)], echo.first[size_t(i)] + (i >= 10 ? echo.first[size_t(i - 10)] / 2 : 0)) << i;
  auto clamp = run(CSYNTH_REDUCE, {{1, 5000}, {2, -3000}});
  for (int i = 0; i < 1200; i++)
    ASSERT_EQ(clamp.second[size_t(i)], std::max(-3000, std::min(5000, clamp.first[size_t(i)])));
  auto mix = run(CSYNTH_MIX, {{0, 100}, {4, 0x8000}});
  for (int i = 0; i < 1200; i++) ASSERT_EQ(mix.second[size_t(i)], (mix.first[size_t(i)] + 100) / 2);
}

// Graphs the pod files may hold: each ends with a defined result.
TEST(SynthHostile, Graphs) {
  const int before = wexo_items_created;
  {  // A <-> B
    synth_ptr s(wexo_create_synth(300));
    node(s, 0, CSYNTH_GENERATOR, CSYNTH_PULSE);
    slot(s, 0, 1, 8000, 1, CSYNTH_ADD);
    slot(s, 0, 2, 32768);
    node(s, 1, CSYNTH_FILTER, CSYNTH_MIX);
    slot(s, 1, 0, 0, 0, CSYNTH_ADD);
    slot(s, 1, 4, 65536);
    const std::string a = generate(s);
    EXPECT_EQ(generate(s), a);
    EXPECT_EQ(s->output_node, 0);
  }
  {  // sources -1 and 40 in every slot and mode, a table of 200
    for (int32_t mode : {1, 2, 3}) {
      synth_ptr s(wexo_create_synth(200));
      for (int n = 0; n < 4; n++) {
        node(s, n, n < 2 ? CSYNTH_GENERATOR : CSYNTH_FILTER, n < 2 ? CSYNTH_RESAMPLER - n * 2 : n);
        s->nodes[n].table_length = 200;
        for (int k = 0; k < 16; k++) slot(s, n, k, 30000, (k & 1) ? -1 : 40, mode);
      }
      const std::string a = generate(s);
      EXPECT_EQ(generate(s), a);
    }
  }
  {  // a triangle with p 2: -65536 on its rising part
    synth_ptr s(wexo_create_synth(100));
    node(s, 0, CSYNTH_GENERATOR, CSYNTH_TRIANGLE);
    slot(s, 0, 0, 200000);
    slot(s, 0, 1, 65536);
    slot(s, 0, 2, 2);
    generate(s, CSYNTH_KEEP_BUFFERS);
    EXPECT_EQ(s->nodes[0].buffer[0], -65536);  // o = 0 < p: the rising part's -1.0, at full amplitude
  }
  {  // a resampler without a source
    synth_ptr s(wexo_create_synth(100));
    node(s, 0, CSYNTH_GENERATOR, CSYNTH_RESAMPLER);
    slot(s, 0, 0, 200000);
    slot(s, 0, 1, 65536);
    slot(s, 0, 2, 0, 12);
    EXPECT_EQ(generate(s), std::string(200, '\0'));
  }
  {  // n = 100: the fades meet
    synth_ptr s(square(100));
    const std::string out = generate(s);
    ASSERT_EQ(out.size(), 200u);
    EXPECT_EQ(sample(out, 0), 0);
    EXPECT_EQ(sample(out, 99), 0);
    for (int i = 0; i < 100; i++) EXPECT_LE(std::abs(sample(out, size_t(i))), 8192 * 50 / 256 + 1);
  }
  {  // extreme bases in every mode, every type
    for (int32_t base : {0x7fffffff, -0x7fffffff, int32_t(0x80000000)}) {
      for (int32_t mode : {0, 1, 2}) {
        synth_ptr s(wexo_create_synth(150));
        for (int n = 0; n < 11; n++) {
          node(s, n, n < 7 ? CSYNTH_GENERATOR : CSYNTH_FILTER, n < 7 ? n + 1 : n - 6, n & 1);
          s->nodes[n].table_length = n * 7 - 10;
          for (int k = 0; k < 64; k++) s->nodes[n].table[k] = int8_t(k * 37);
          for (int k = 0; k < 16; k++) slot(s, n, k, k == 3 ? 16 : base, (n + 1) % 11, mode);
        }
        generate(s);
        generate(s, CSYNTH_KEEP_BUFFERS);
      }
    }
  }
  EXPECT_EQ(wexo_items_created, before);
}

TEST(SynthHostile, SmallAndOddCounts) {
  for (int32_t n : {0, 1, 2, 63, 64, 65, 255, 256}) {
    synth_ptr s(square(n));
    const std::string out = generate(s);
    EXPECT_EQ(out.size(), size_t(n) * 2);
    // A sound smaller than the output, and one of another depth: nothing
    // is written past them.
    csound *small = wexo_create_sound(n / 2, 16);
    wexo_synth_generate(s, small, 0);
    wexo_destroy_sound(small);
    csound *eight = wexo_create_sound(n, 8);
    std::memset(eight->data, 3, size_t(n));
    wexo_synth_generate(s, eight, 0);
    EXPECT_EQ(std::string(static_cast<char *>(eight->data), size_t(n)), std::string(size_t(n), '\3'));
    wexo_destroy_sound(eight);
  }
  // An odd node count (as a pod may give) with the loopable mix.
  synth_ptr s(wexo_create_synth(300));
  s->sample_count = 1201;
  node(s, 0, CSYNTH_GENERATOR, CSYNTH_SINE);
  slot(s, 0, 0, 100000);
  slot(s, 0, 1, 9000);
  node(s, 1, CSYNTH_FILTER, CSYNTH_MIX);
  slot(s, 1, 0, 0, 0, CSYNTH_ADD);
  slot(s, 1, 4, 65536);
  slot(s, 1, 6, 1);
  generate(s);
}

TEST(SynthHostile, BufferThatCannotBeAllocated) {
  const int before = wexo_items_created;
  synth_ptr s(square(1000));
  s->sample_count = 0x20000000;  // 2 GiB a buffer: the allocator refuses
  csound *sound = wexo_create_sound(100, 16);
  std::memset(sound->data, 0x11, 200);
  wexo_synth_generate(s, sound, CSYNTH_KEEP_BUFFERS);
  EXPECT_EQ(bytes_of(sound), std::string(200, '\x11'));
  for (const csynth_node &n : s->nodes) EXPECT_EQ(n.buffer, nullptr);
  EXPECT_EQ(s->generating, 0);
  wexo_destroy_sound(sound);
  s->sample_count = 4000;
  EXPECT_EQ(sha1(generate(s)), "3a282ac9fd134660b8414979f50304371d295056");
  EXPECT_EQ(wexo_items_created, before + 1);
}

}  // namespace

// --- the fuzz target, bounded ---------------------------------------------------

#include <random>

#include "fuzz_synth.h"

namespace {

TEST(SynthFuzz, RandomGraphs) {
  std::mt19937 rng(20261227);
  for (int i = 0; i < 120; i++) {
    std::string bytes(size_t(64 + rng() % 2000), '\0');
    for (char &b : bytes) b = char(rng());
    bytes[0] = char(rng() % 2);  // n mostly below 512: the suite stays quick
    vorn5_fuzz_synth(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
  }
}

}  // namespace

namespace {

// Values worked out by hand from the waveform rules, one voice at a known
// phase: slot 0 base 2048 advances the phase by 4096 a sample, so sample i
// sits at position i; full amplitude gives (4096 (w >> 4)) >> 8.
int32_t at_position(int32_t type, int32_t p, int32_t position, std::initializer_list<int> table = {}) {
  csynth *s = wexo_create_synth(position / 4 + 1);
  node(s, 0, CSYNTH_GENERATOR, type);
  slot(s, 0, 0, 2048);
  slot(s, 0, 1, 65536);
  slot(s, 0, 2, p);
  int j = 0;
  for (int v : table) s->nodes[0].table[j++] = int8_t(v);
  s->nodes[0].table_length = j;
  generate(s, CSYNTH_KEEP_BUFFERS);
  const int32_t v = s->nodes[0].buffer[position];
  wexo_destroy_synth(s);
  return v;
}

int32_t full(int32_t w) { return (4096 * (w >> 4)) >> 8; }

TEST(Synth, WaveformsByHand) {
  // Triangle, peak at 32768: rising 100 * 32768 / 8192 - 65536; falling
  // (65536 - 40000) * 32768 / ((65539 - 32768) / 4) - 65536.
  EXPECT_EQ(at_position(CSYNTH_TRIANGLE, 32768, 100), full(100 * 32768 / 8192 - 65536));
  EXPECT_EQ(at_position(CSYNTH_TRIANGLE, 32768, 40000), full(25536 * 32768 / 8192 - 65536));
  EXPECT_EQ(at_position(CSYNTH_TRIANGLE, 0, 0), full(int32_t(0x80000000u) / 16384 - 65536));  // D wraps
  EXPECT_EQ(at_position(CSYNTH_TRIANGLE, 7, 3), full(3 * 32768 / 1 - 65536));
  EXPECT_EQ(at_position(CSYNTH_PULSE, 500, 499), full(65536));
  EXPECT_EQ(at_position(CSYNTH_PULSE, 500, 500), full(-65536));
  EXPECT_EQ(at_position(CSYNTH_SINE, 0, 16384), full(int32_t(std::sin(2 * 3.1415 * 16384 / 65536) * 65536)));
  // Wavetable of 4 entries: position 16500 is entry 1 with fraction 116.
  EXPECT_EQ(at_position(CSYNTH_WAVETABLE, 0, 16500, {0, 60, 120, -120}), full((120 * 116 + (16384 - 116) * 60) * 4 / 120));
  EXPECT_EQ(at_position(CSYNTH_WAVETABLE, 0, 100, {0, 60, 120, -120}), full((60 * 100) * 4 / 120));
  // Note table: entry 1 of 2 at multiplier 1 is 12 semitones up: the ratio 2.0.
  EXPECT_EQ(at_position(CSYNTH_NOTE_TABLE, 0, 40000, {0, 12}),
            full(wexo_fdiv(get_delta(61, 0), get_delta(49, 0))));
}

}  // namespace
