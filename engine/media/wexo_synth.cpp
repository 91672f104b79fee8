// The node synthesizer. A generation runs one slice per node number: the
// first non-empty node without a buffer when its slice comes becomes the
// output node so far, and is computed after its sources (recursively, a
// busy node never twice). The last slice mixes the output node down 4:1
// into the sound and fades both ends over 256 samples.
#include "wexo_synth.h"

#include <algorithm>
#include <cmath>

#include "wexo_csound.h"
#include "wexo_media_util.h"
#include "wexo_mem.h"
#include "wexo_vector.h"
#include "wexo_xm_player.h"

namespace {

// 32-bit two's complement arithmetic, through unsigned.
inline int32_t w32(uint32_t u) { return int32_t(u); }
inline int32_t add(int32_t a, int32_t b) { return w32(uint32_t(a) + uint32_t(b)); }
inline int32_t sub(int32_t a, int32_t b) { return w32(uint32_t(a) - uint32_t(b)); }
inline int32_t mul(int32_t a, int32_t b) { return w32(uint32_t(a) * uint32_t(b)); }
inline int32_t neg(int32_t a) { return w32(0u - uint32_t(a)); }
// Truncating division by a divisor that may be -1 (the one quotient that
// leaves the range wraps); the others use '/' where their divisor is never 0
// or -1.
inline int32_t quot(int32_t a, int32_t b) { return b == -1 ? neg(a) : a / b; }

// Exact quotients and remainders of 32-bit values by a divisor that stays
// the same over many calls, through a 64-bit reciprocal (the per-voice
// divisions of the triangle and the noise walk otherwise dominate).
struct fast_divisor {
  uint32_t d = 0;
  uint64_t m = 0;
  void set(uint32_t divisor) {
    d = divisor;
    m = UINT64_MAX / divisor + 1;
  }
  uint32_t quotient(uint32_t n) const { return d == 1 ? n : uint32_t((unsigned __int128)m * n >> 64); }
  uint32_t remainder(uint32_t n) const { return uint32_t(((unsigned __int128)(m * n) * d) >> 64); }
  // a / d truncated toward zero, for a divisor below 2^31.
  int32_t signed_quotient(int32_t a) const {
    return a >= 0 ? int32_t(quotient(uint32_t(a))) : neg(int32_t(quotient(0u - uint32_t(a))));
  }
};

constexpr int32_t one_cycle = 268435456;  // a phase of 28 bits
constexpr int32_t phase_mask = one_cycle - 1;
constexpr int32_t max_gains = 16385;  // the delay's gain falls by at least 1 a tap from 16384

bool computable(const csynth_node &n) { return n.kind == CSYNTH_GENERATOR || n.kind == CSYNTH_FILTER; }

int32_t sample_count(const csynth *s) { return std::max(s->sample_count, 0); }

// The buffer of the node a source field names, or null.
const int32_t *source_buffer(const csynth *s, int32_t source) {
  if (source < 0 || source >= CSYNTH_NODES) return nullptr;
  return s->nodes[source].buffer;
}

void free_buffers(csynth *s) {
  for (csynth_node &n : s->nodes) {
    wexo_free(n.buffer);
    n.buffer = nullptr;
  }
}

// sin(2 * 3.1415 * o / 65536) * 65536, truncated, for every position o.
const int32_t *sine_table() {
  static const int32_t *table = [] {
    static int32_t t[65536];
    for (int32_t o = 0; o < 65536; o++) t[o] = int32_t(std::sin(2 * 3.1415 * o / 65536) * 65536);
    return t;
  }();
  return table;
}

void fill_noise(csynth *s, int32_t *noise) {
  for (int32_t i = 0; i < CSYNTH_NOISE_TABLE; i++)
    noise[i] = sub(int32_t(wexo_random_from(&s->random, 131072)), 65536);
}

bool allocation_failed(csynth *s, const char *what) {
  wexo_media_alloc_failed(what);
  s->failed = 1;
  return false;
}

// The table length a generator reads: 1..64.
int32_t table_length(const csynth_node *node) {
  return node->table_length >= 1 && node->table_length <= CSYNTH_TABLE ? node->table_length : CSYNTH_TABLE;
}

// What a generator's waveforms read besides a voice's position and phase.
struct wave_state {
  const csynth_node *node;
  int32_t p;           // slot 2's value at this sample
  int32_t length;      // table length 1..64
  int32_t step;        // 65536 / length
  bool hold_last;      // auto-tuned or repeat 0: no blend past the table's last entry
  const int32_t *sine;
  const int32_t *resampled;
  int32_t count;
  int32_t table_base[CSYNTH_TABLE];  // (65536 j) / length: the whole part of a table position
  int32_t ratio[CSYNTH_TABLE];       // note table: pitch ratio per entry, made when first read
  uint64_t ratio_made;
  int32_t ratio_for;  // the multiplier the ratios were made for
  int32_t delta49;
  int32_t divisors_for;    // the p the triangle's divisors were made for
  fast_divisor rise, fall;  // p / 4 and (65539 - p) / 4
  bool fall_positive;
};

// The waveform value of every type but noise at position o (16.16, about +-1.0).
template <int32_t Type> inline int32_t wave(wave_state &ws, int32_t o, int32_t h, int32_t cycle) {
  const int32_t p = ws.p;
  switch (Type) {
    case CSYNTH_TRIANGLE: {
      if (p != ws.divisors_for) {
        ws.divisors_for = p;
        if (p / 4 > 0) ws.rise.set(uint32_t(p / 4));
        // 65539 - p is 4 or more where it is used (p <= o), or wrapped far below 0.
        const int32_t fall = sub(65539, p) / 4;
        ws.fall_positive = fall > 0;
        if (ws.fall_positive) ws.fall.set(uint32_t(fall));
      }
      if (o < p) return p / 4 == 0 ? -65536 : sub(int32_t(ws.rise.quotient(uint32_t(o * 32768))), 65536);
      const int32_t d = mul(sub(65536, o), 32768);
      return sub(ws.fall_positive ? ws.fall.signed_quotient(d) : d / (sub(65539, p) / 4), 65536);
    }
    case CSYNTH_PULSE: return o < p ? 65536 : -65536;
    case CSYNTH_SINE: return ws.sine[o];
    case CSYNTH_WAVETABLE: {
      const int32_t j = (ws.length * o) >> 16;
      int32_t frac = o - ws.table_base[j];
      if (ws.hold_last && j >= ws.length - 1) frac = 0;
      const int8_t *t = ws.node->table;
      const int32_t mixed = add(mul(t[(j + 1) % ws.length], frac), mul(ws.step - frac, t[j]));
      return mul(mixed, ws.length) / 120;
    }
    case CSYNTH_NOTE_TABLE: {
      const int32_t m = (p == 0 || p > 30) ? 1 : p;
      const int32_t j = (o * ws.length) >> 16;
      if (m != ws.ratio_for) {
        ws.ratio_for = m;
        ws.ratio_made = 0;
      }
      if (!(ws.ratio_made >> j & 1)) {
        ws.ratio_made |= uint64_t(1) << j;
        ws.ratio[j] = wexo_fdiv(get_delta(add(mul(ws.node->table[j], m), 49), 0), ws.delta49);
      }
      return ws.ratio[j];
    }
    case CSYNTH_RESAMPLER: {
      if (!ws.resampled) return 0;
      const int64_t q = add(mul(cycle, 256), h >> 20);  // 32-bit; q + 1 below does not wrap
      const int32_t f = (h >> 8) & 4095;
      const int32_t q0 = int32_t(std::clamp<int64_t>(q, 0, ws.count - 1));
      const int32_t q1 = int32_t(std::clamp<int64_t>(q + 1, 0, ws.count - 1));
      return add(mul(f, ws.resampled[q1]), mul(4096 - f, ws.resampled[q0])) >> 12;
    }
    default: return 0;
  }
}

inline int32_t wave_of(int32_t type, wave_state &ws, int32_t o, int32_t h, int32_t cycle) {
  switch (type) {
    case CSYNTH_TRIANGLE: return wave<CSYNTH_TRIANGLE>(ws, o, h, cycle);
    case CSYNTH_PULSE: return wave<CSYNTH_PULSE>(ws, o, h, cycle);
    case CSYNTH_SINE: return wave<CSYNTH_SINE>(ws, o, h, cycle);
    case CSYNTH_WAVETABLE: return wave<CSYNTH_WAVETABLE>(ws, o, h, cycle);
    case CSYNTH_NOTE_TABLE: return wave<CSYNTH_NOTE_TABLE>(ws, o, h, cycle);
    case CSYNTH_RESAMPLER: return wave<CSYNTH_RESAMPLER>(ws, o, h, cycle);
    default: return 0;
  }
}

// The waveforms of all voices at once, for a sample on which nothing they
// read changes from voice to voice.
template <int32_t Type>
void waves(wave_state &ws, int32_t voices, const int32_t *o, const int32_t *h, const int32_t *cycles, int32_t *w) {
  for (int32_t k = 0; k < voices; k++) w[k] = wave<Type>(ws, o[k], h[k], cycles[k]);
}

// An advanced phase: its whole cycles counted, then kept to one cycle
// (repeating) or held at the cycle's end (repeat 0).
inline int32_t end_cycle(const csynth_node *node, int32_t h, int32_t *cycles) {
  *cycles = add(*cycles, h >> 28);
  if (node->repeat != 0) return h & phase_mask;
  return (h > phase_mask || h < 0) ? phase_mask : h;
}

void generate(csynth *s, csynth_node *node) {
  const int32_t count = sample_count(s);
  int32_t *out = node->buffer;
  csynth_slot *slot = node->slots;
  const int32_t type = node->type;

  evaluate_all_p(s, node, 0);
  const int32_t voices = std::clamp(slot[3].value, 1, int32_t(CSYNTH_MAX_VOICES));
  int32_t phase[CSYNTH_MAX_VOICES] = {}, cycles[CSYNTH_MAX_VOICES] = {};
  int32_t freq[CSYNTH_MAX_VOICES], amp[CSYNTH_MAX_VOICES], inc[CSYNTH_MAX_VOICES];
  int32_t o[CSYNTH_MAX_VOICES], w[CSYNTH_MAX_VOICES];
  if (node->table_length == 0) node->table_length = CSYNTH_TABLE;
  const bool autotune = slot[0].base == 0 && slot[0].mode == 0;
  const bool repeat_once = node->repeat == 1;
  int32_t slide = 0, walk = 0;

  wave_state ws;
  ws.node = node;
  ws.length = table_length(node);
  ws.step = 65536 / ws.length;
  ws.hold_last = autotune || node->repeat == 0;
  ws.sine = type == CSYNTH_SINE ? sine_table() : nullptr;
  ws.resampled = type == CSYNTH_RESAMPLER ? source_buffer(s, slot[2].source) : nullptr;
  ws.count = count;
  for (int32_t j = 0; j < ws.length; j++) ws.table_base[j] = (j << 16) / ws.length;
  ws.ratio_made = 0;
  ws.ratio_for = 1;
  ws.delta49 = type == CSYNTH_NOTE_TABLE ? get_delta(49, 0) : 0;
  ws.divisors_for = INT32_MIN;  // not made yet; for p = INT32_MIN itself these defaults hold
  ws.fall_positive = false;

  int32_t *noise = nullptr;
  if (type == CSYNTH_NOISE) {
    noise = static_cast<int32_t *>(synth_wexo_calloc(CSYNTH_NOISE_TABLE * sizeof(int32_t)));
    if (!noise) {
      allocation_failed(s, "could not allocate the noise table");
      return;
    }
  }
  // The noise walk's range and divisor for its latest v.
  int32_t range_for = 0, divisor = 0;
  fast_divisor range_div, walk_div;

  // The voice factors and phase increments follow slots 0, 4 and 6: made
  // again only when one of them changes.
  int32_t factors_for[2] = {0, 0}, inc_for = 0;
  bool factors_made = false, inc_made = false;
  freq[0] = amp[0] = 65536;
  for (int32_t i = 0; i < count; i++) {
    evaluate_all_p(s, node, i);
    if (autotune) slot[0].value = one_cycle / count;
    if (!factors_made || slot[4].value != factors_for[0] || slot[6].value != factors_for[1]) {
      factors_made = true;
      inc_made = false;
      factors_for[0] = slot[4].value;
      factors_for[1] = slot[6].value;
      if (voices > 1) {
        freq[1] = slot[4].value;
        amp[1] = slot[6].value;
      }
      for (int32_t k = 2; k < voices; k++) {
        amp[k] = wexo_fmul(amp[k - 2], slot[6].value);
        freq[k] = (k & 1) ? wexo_fmul(freq[k - 2], slot[4].value) : wexo_fdiv(freq[k - 2], slot[4].value);
      }
    }
    if (!inc_made || slot[0].value != inc_for) {
      inc_made = true;
      inc_for = slot[0].value;
      inc[0] = slot[0].value;
      for (int32_t k = 1; k < voices; k++) inc[k] = wexo_fmul(slot[0].value, freq[k]);
    }
    ws.p = slot[2].value;
    const int32_t amplitude = slot[1].value >> 4;
    const int32_t spread = slot[5].value;
    int32_t sum = 0;

    if (type != CSYNTH_NOISE && (i & 255) != 0) {
      // The slide stays as it is through this sample and no voice's waveform
      // depends on another's: all positions, all waveforms, then all phases.
      for (int32_t k = 0; k < voices; k++) o[k] = add(phase[k] >> 12, mul(spread, k)) & 65535;
      switch (type) {
        case CSYNTH_TRIANGLE: waves<CSYNTH_TRIANGLE>(ws, voices, o, phase, cycles, w); break;
        case CSYNTH_PULSE: waves<CSYNTH_PULSE>(ws, voices, o, phase, cycles, w); break;
        case CSYNTH_SINE: waves<CSYNTH_SINE>(ws, voices, o, phase, cycles, w); break;
        case CSYNTH_WAVETABLE: waves<CSYNTH_WAVETABLE>(ws, voices, o, phase, cycles, w); break;
        case CSYNTH_NOTE_TABLE: waves<CSYNTH_NOTE_TABLE>(ws, voices, o, phase, cycles, w); break;
        case CSYNTH_RESAMPLER: waves<CSYNTH_RESAMPLER>(ws, voices, o, phase, cycles, w); break;
        default: std::fill(w, w + voices, 0); break;
      }
      sum = mul(amplitude, w[0] >> 4) >> 8;
      for (int32_t k = 1; k < voices; k++) sum = add(sum, mul(amp[k] >> 4, mul(amplitude, w[k] >> 4) >> 12) >> 8);
      for (int32_t k = 0; k < voices; k++) {
        phase[k] = end_cycle(node, add(phase[k], add(inc[k], std::max(slide, neg(inc[k])))), &cycles[k]);
      }
      out[i] = sum;
      continue;
    }

    // Voice by voice: the slide moves after each voice on multiples of 256,
    // and noise draws in voice order.
    for (int32_t k = 0; k < voices; k++) {
      int32_t h = phase[k];
      const int32_t pos = add(h >> 12, mul(spread, k)) & 65535;
      int32_t v = 0;
      if (type != CSYNTH_NOISE) {
        v = wave_of(type, ws, pos, h, cycles[k]);
      } else if (ws.p == 0) {
        v = noise[pos >> 7];
      } else {
        const int32_t u = std::max(0, add(slot[0].value, slide));
        const int32_t big = mul(u >> 9, u >> 9);
        const int32_t range = big >> 2;
        if (range != range_for || range == 0) {
          range_for = range;
          if (range != 0) range_div.set(uint32_t(range));
          divisor = range > 0 ? 262144 / range : 0;
          if (divisor > 0) walk_div.set(uint32_t(divisor));
        }
        // wexo_random_from with n = range: no step for 0, else the new high
        // word modulo the range.
        const int32_t plus = range == 0 ? 0 : int32_t(range_div.remainder(wexo_random_step(&s->random)));
        const int32_t minus = range == 0 ? 0 : int32_t(range_div.remainder(wexo_random_step(&s->random)));
        v = sub(add(plus, walk), minus);
        if (big >= 4) v = divisor == 0 ? 0 : walk_div.signed_quotient(mul(divisor - 1, v));
        walk = v;
      }
      const int32_t t = mul(amplitude, v >> 4);
      sum = add(sum, k == 0 ? t >> 8 : mul(amp[k] >> 4, t >> 12) >> 8);

      h = add(h, add(inc[k], std::max(slide, neg(inc[k]))));
      if ((i & 255) == 0) slide = std::clamp(add(slide, slot[7].value), -one_cycle, one_cycle);
      if (noise && k == 0) {
        if (i == 0) fill_noise(s, noise);
        if (h >= one_cycle && repeat_once) fill_noise(s, noise);
      }
      phase[k] = end_cycle(node, h, &cycles[k]);
    }
    out[i] = sum;
  }
  wexo_free(noise);
}

}  // namespace

void *synth_wexo_calloc(size_t size) { return wexo_malloc(size); }

csynth *wexo_create_synth(int32_t n) {
  csynth *s = static_cast<csynth *>(synth_wexo_calloc(sizeof(csynth)));
  if (!s) return nullptr;
  s->sample_count = 4 * std::clamp(n, 0, INT32_MAX / 4);
  s->output_node = -1;
  wexo_items_created++;
  return s;
}

void wexo_synth_clear_buffers(csynth *s) {
  if (!s) return;
  wexo_destroy_sound(s->sound);
  s->sound = nullptr;
  free_buffers(s);
}

void wexo_destroy_synth(csynth *s) {
  if (!s) return;
  wexo_synth_clear_buffers(s);
  wexo_free(s);
  wexo_items_created--;
}

void evaluate_all_p(csynth *s, csynth_node *node, int32_t i) {
  for (int32_t k = 0; k < CSYNTH_EVALUATED_SLOTS; k++) {
    csynth_slot &slot = node->slots[k];
    int32_t v = slot.base;
    if (slot.mode == CSYNTH_ADD || slot.mode == CSYNTH_SCALE) {
      if (const int32_t *b = source_buffer(s, slot.source))
        v = slot.mode == CSYNTH_ADD ? add(slot.base, b[i]) : mul(b[i] >> 4, slot.base >> 4) >> 8;
    }
    slot.value = v;
  }
  if (node->kind == CSYNTH_GENERATOR) {
    node->slots[0].value = add(node->slots[0].value, node->slots[0].value);
    node->slots[7].value = add(node->slots[7].value, node->slots[7].value);
  } else if (node->kind == CSYNTH_FILTER && node->type == CSYNTH_DELAY) {
    node->slots[1].value /= 2;
  }
}

int32_t evaluate_synth_node(csynth *s, int32_t index) {
  if (!s || index < 0 || index >= CSYNTH_NODES) return 0;
  csynth_node *node = &s->nodes[index];
  if (!computable(*node) || node->buffer || node->computing || s->failed) return 0;
  node->computing = 1;
  for (csynth_slot &slot : node->slots) {
    if (slot.mode == CSYNTH_BASE) continue;
    if (slot.source < 0 || slot.source >= CSYNTH_NODES)
      slot.mode = CSYNTH_BASE;
    else if (slot.source != index)
      evaluate_synth_node(s, slot.source);
  }
  if (!s->failed) {
    node->buffer = static_cast<int32_t *>(synth_wexo_calloc(size_t(sample_count(s)) * sizeof(int32_t)));
    if (!node->buffer)
      allocation_failed(s, "could not allocate a synth node buffer");
    else if (node->kind == CSYNTH_FILTER)
      apply_synth_filter(s, node);
    else
      generate(s, node);
  }
  node->computing = 0;
  return s->failed ? 0 : 1;
}

void apply_synth_filter(csynth *s, csynth_node *node) {
  if (!source_buffer(s, node->slots[0].source) || sample_count(s) == 0) return;
  switch (node->type) {
    case CSYNTH_LPHP: apply_synth_filter_lphp(s, node); break;
    case CSYNTH_DELAY: apply_synth_filter_delay(s, node); break;
    case CSYNTH_REDUCE: apply_synth_filter_reduce(s, node); break;
    case CSYNTH_MIX: apply_synth_filter_mix(s, node); break;
    default: break;
  }
}

void apply_synth_filter_lphp(csynth *s, csynth_node *node) {
  const int32_t *x = source_buffer(s, node->slots[0].source);
  const int32_t count = sample_count(s);
  int32_t *y = node->buffer;
  if (!x || count == 0) return;
  y[0] = x[0];
  for (int32_t i = 1; i < count; i++) {
    evaluate_all_p(s, node, i);
    const int32_t b = std::clamp(node->slots[2].value, 0, 65536);
    const int32_t c = wexo_fmul(b, b);
    y[i] = mul(add(x[i], sub(y[i - 1], x[i - 1])), (262144 - c) >> 4) >> 14;
  }
  int32_t z = y[0];
  for (int32_t i = 0; i < count; i++) {
    evaluate_all_p(s, node, i);
    const int32_t e = std::clamp(node->slots[1].value, 0, 65536) >> 1;
    const int32_t f = (65536 - ((e * ((e * e) >> 15)) >> 14)) >> 2;
    z = add(mul(16384 - f, y[i]), mul(f, z)) / 16384;
    y[i] = z;
  }
}

void apply_synth_filter_delay(csynth *s, csynth_node *node) {
  const int32_t *x = source_buffer(s, node->slots[0].source);
  const int32_t count = sample_count(s);
  int32_t *y = node->buffer;
  if (!x) return;
  // The gains of the taps depend only on the feedback: kept while it stays.
  int32_t *gains = static_cast<int32_t *>(synth_wexo_calloc(max_gains * sizeof(int32_t)));
  if (!gains) {
    allocation_failed(s, "could not allocate the delay gains");
    return;
  }
  int32_t gains_for = -1, gain_count = 0;
  for (int32_t i = 0; i < count; i++) {
    evaluate_all_p(s, node, i);
    const int64_t d = std::max(1, node->slots[1].value);
    const int32_t fb = std::clamp(node->slots[2].value, 0, 65535);
    const int32_t taps = node->slots[3].value;
    const int32_t r = node->slots[4].value;
    if (fb != gains_for) {
      gains_for = fb;
      gain_count = 0;
      for (int32_t g = 16384;;) {
        gains[gain_count++] = g;
        if (g * fb < 65 * 65536 || gain_count == max_gains) break;
        g = g * fb / 65536;
      }
    }
    const int32_t n = std::clamp(taps, 0, gain_count);
    int32_t sum = 0;
    if (r == 0 || r == 65536) {
      // q = i - j d falls below 0 for good from j > i / d on.
      const int32_t reach = int32_t(std::min<int64_t>(n, i / d + 1));
      if (d == 1) {  // the common case, in a loop the compiler can widen
        const int32_t *at = x + i;
        uint32_t total = 0;
        for (int32_t j = 0; j < reach; j++) total += uint32_t(mul(gains[j], at[-j]) / 16384);
        sum = w32(total);
      } else {
        for (int32_t j = 0; j < reach; j++) sum = add(sum, mul(gains[j], x[i - j * d]) / 16384);
      }
    } else {
      int32_t e = 65536;
      for (int32_t j = 0; j < n; j++) {
        const int64_t q = i - j * d;
        if (q < 0) break;
        const int64_t pos = (q * e) >> 16;
        if (pos >= 0 && pos < count) sum = add(sum, mul(gains[j], x[pos]) / 16384);
        e = wexo_fmul(e, r);
      }
    }
    y[i] = sum;
  }
  wexo_free(gains);
}

void apply_synth_filter_reduce(csynth *s, csynth_node *node) {
  const int32_t *x = source_buffer(s, node->slots[0].source);
  const int32_t count = sample_count(s);
  int32_t *y = node->buffer;
  if (!x) return;
  for (int32_t i = 0; i < count; i++) {
    evaluate_all_p(s, node, i);
    const csynth_slot *slot = node->slots;
    int32_t v = std::max(slot[2].value, std::min(slot[1].value, x[i]));
    if (slot[3].value >= 4 || slot[3].value <= -4) {
      const int32_t q = slot[3].value / 4;
      v = quot(mul(quot(mul(q, v), 16384), 16384), q);
    }
    y[i] = v;
  }
}

void apply_synth_filter_mix(csynth *s, csynth_node *node) {
  const int32_t count = sample_count(s);
  int32_t *y = node->buffer;
  if (!source_buffer(s, node->slots[0].source)) return;
  for (int32_t i = 0; i < count; i++) {
    evaluate_all_p(s, node, i);
    const csynth_slot *slot = node->slots;
    const int32_t total = add(add(slot[0].value, slot[1].value), add(slot[2].value, slot[3].value));
    y[i] = mul(total, slot[4].value >> 4) / 4096;
  }
  if (node->slots[6].base == 0) return;
  // Loopable: each half weighted by a ramp, the second folded onto the
  // first, and the first copied over the second.
  const int32_t n = count / 2;
  int32_t sh = 0;
  if (count >= 8194) {
    sh = 1;
    for (int32_t m = n; m > 8193; m >>= 1) sh++;
  }
  const int32_t divisor = n >> sh;
  if (divisor == 0) return;
  for (int32_t j = 0; j < count; j++) y[j] = mul((j < n ? j : count - j) >> sh, y[j]) / divisor;
  for (int32_t j = 0; j < n; j++) y[j] = add(y[j], y[n + j]);
  for (int32_t j = n; j < count; j++) y[j] = y[j - n];
}

namespace {

// The last slice: the 4:1 downmix into the target and the fades.
void finish_generation(csynth *s, csound *sound, int32_t flags) {
  s->generating = 0;
  const int32_t count = sample_count(s);
  csound *target = sound;
  if (!target) {
    if (!s->sound) s->sound = wexo_create_sound(count / 4, 16);
    target = s->sound;
  }
  const csynth_node *out = s->output_node >= 0 && s->output_node < CSYNTH_NODES ? &s->nodes[s->output_node] : nullptr;
  if (target && target->bits == 16 && target->data && out && out->buffer) {
    int16_t *r = static_cast<int16_t *>(target->data);
    const int32_t own = count / 4;
    const int32_t written = std::clamp(target->samples, 0, own);
    const int32_t *b = out->buffer;
    for (int32_t i = 0; i < written; i++) {
      const int32_t total = add(add(b[4 * i], b[4 * i + 1]), add(b[4 * i + 2], b[4 * i + 3]));
      r[i] = int16_t(std::clamp(total / 4, -32767, 32767));
    }
    const bool loopable = out->kind == CSYNTH_FILTER && out->type == CSYNTH_MIX && out->slots[6].base != 0;
    if (count >= 257 && !loopable) {
      const int32_t fade = std::min(int32_t(CSYNTH_FADE), own);
      const int32_t last = own - 1;
      for (int32_t i = 0; i < fade; i++) {
        if (i < written) r[i] = int16_t(r[i] * i / 256);
        const int32_t j = last - i;
        if (j >= 0 && j < written) r[j] = int16_t(r[j] * i / 256);
      }
    }
  }
  if (!(flags & CSYNTH_KEEP_BUFFERS)) free_buffers(s);
}

}  // namespace

void wexo_synth_generate_slice(csynth *s, csound *sound, int32_t flags) {
  if (!s || !s->generating) return;
  s->random = wexo_random_seeded(uint32_t(s->seed));
  if (s->next_node <= 0) {
    s->next_node = 0;
    s->output_node = -1;
    s->failed = 0;
    free_buffers(s);
  }
  const int32_t k = s->next_node;
  if (k < CSYNTH_NODES) {
    csynth_node &node = s->nodes[k];
    if (computable(node) && !node.buffer) s->output_node = k;
    evaluate_synth_node(s, k);
    s->next_node++;
    if (s->failed) {  // a buffer could not be made: the sound stays as it was
      s->generating = 0;
      free_buffers(s);
      return;
    }
    if (k < CSYNTH_NODES - 1) return;
  } else {
    s->next_node++;
  }
  finish_generation(s, sound, flags);
}

void wexo_synth_generate(csynth *s, csound *sound, int32_t flags) {
  if (!s) return;
  s->generating = 1;
  s->next_node = 0;
  while (s->generating) wexo_synth_generate_slice(s, sound, flags);
}
