// Decoders of the tagged and old code blocks and the encoder of the tagged
// block.
//
// Invariants:
// - the bit reader never looks at a byte at or past its end (the smaller of
//   the source length and the block's stated length); a read past it gives
//   zero bits and marks the reader exhausted, and the token that needed
//   them is dropped;
// - every decoder write lands in dst[0 .. limit] (limit + 1 bytes);
// - the encoder's chains hold every position 0 <= i <= len - 3 once, each
//   chain ascending; the move-to-front table and its inverse stay inverse
//   permutations;
// - the encoder's stream up to the writer's position is exactly what the
//   decoder must read; bytes past it may hold left-overs of a segment that
//   was rewritten raw, and are never part of the result.
// Main thread only: the chains and the old finder's table are module state.
#include "vorn5_code_codec.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// ------------------------------------------------------------ shared pieces

constexpr int kWindow = 32767;
constexpr int kMaxGroups = 33334;  // 3-bit length groups of one back-reference
constexpr int kBuckets = 4096;

const char kOldCharacters[] = "^\n 0123456789abcdefghijklmnopqrstuvwxyz!#%(){}[]<>+=/*:;.,~_";
const char kLegacyLine1[] = "if(_update60)_update=function()_update60()_update60()end";
const char kLegacyLine2[] = "if(_update60)_update=function()_update60()_update_buttons()_update60()end";

inline int read_be16(const uint8_t *p) { return p[0] << 8 | p[1]; }

inline uint32_t hash3(const uint8_t *p) {
  return (uint32_t(p[0]) * 7u + uint32_t(p[1]) * 1503u + uint32_t(p[2]) * 51717u) & 0xfffu;
}

struct mtf_table {
  uint8_t value[256];     // entry i of the table
  uint8_t position[256];  // where each byte value stands
};

void mtf_reset(mtf_table *t) {
  for (int i = 0; i < 256; i++) t->value[i] = t->position[i] = uint8_t(i);
}

// Moves entry i to the front; returns the byte it held.
inline uint8_t mtf_take(mtf_table *t, int i) {
  const uint8_t b = t->value[i];
  for (int j = i; j > 0; j--) {
    t->value[j] = t->value[j - 1];
    t->position[t->value[j]] = uint8_t(j);
  }
  t->value[0] = b;
  t->position[b] = 0;
  return b;
}

// ------------------------------------------------------------ tagged decoder

struct bit_reader {
  const uint8_t *src;
  uint32_t end_bits;  // bits that may be read
  uint32_t at;        // next bit
  bool exhausted;
};

inline uint32_t read_bits(bit_reader *r, int n) {
  if (r->at + uint32_t(n) > r->end_bits) {
    r->exhausted = true;
    r->at = r->end_bits;
    return 0;
  }
  uint32_t v = 0;
  for (int got = 0; got < n;) {
    const uint32_t byte = r->at >> 3, shift = r->at & 7;
    const int take = std::min(n - got, int(8 - shift));
    v |= ((uint32_t(r->src[byte]) >> shift) & ((1u << take) - 1)) << got;
    got += take;
    r->at += uint32_t(take);
  }
  return v;
}

inline int read_bit(bit_reader *r) { return int(read_bits(r, 1)); }

}  // namespace

int is_compressed_format_header(const uint8_t *bytes, int len) {
  if (!bytes || len < 4) return 0;
  if (bytes[0] == 0x3a && bytes[1] == 0x63 && bytes[2] == 0x3a && bytes[3] == 0) return 1;
  if (bytes[0] == 0 && bytes[1] == 't' && bytes[2] == 'z' && bytes[3] == 'k') return 2;
  return 0;
}

int tzk_decompress(const uint8_t *src, int src_len, char *dst_text, int limit) {
  if (!src || !dst_text || src_len < VORN5_CODE_HEADER_BYTES || limit <= 0) return 0;
  uint8_t *dst = reinterpret_cast<uint8_t *>(dst_text);
  const int decoded = read_be16(src + 4), block = read_be16(src + 6);
  if (decoded == 0 || block < 9) return 0;
  bit_reader r{src, uint32_t(std::min(block, src_len)) * 8, 8 * 8, false};
  mtf_table t;
  mtf_reset(&t);
  const int stop = std::min(limit, decoded);
  int out = 0;
  while (out < stop && r.at < r.end_bits) {
    if (read_bit(&r)) {
      int k = 0;
      while (k < 5 && read_bit(&r)) k++;
      if (k == 5 || r.exhausted) break;  // five or more one-bits: every index is past 255
      const int index = int(read_bits(&r, 4 + k)) + 16 * ((1 << k) - 1);
      if (r.exhausted || index > 255) break;
      dst[out] = mtf_take(&t, index);
      dst[out + 1] = 0;
      out++;
      continue;
    }
    int width = 15;
    if (read_bit(&r)) width = read_bit(&r) ? 5 : 10;
    const int value = int(read_bits(&r, width));
    if (r.exhausted) break;
    if (width == 10 && value == 0) {  // raw block
      bool ended = false;
      while (!ended) {
        const uint8_t b = uint8_t(read_bits(&r, 8));
        if (r.exhausted) {
          ended = true;
          break;
        }
        dst[out] = b;
        if (b == 0) break;
        out++;
        if (out >= stop) ended = true;
      }
      if (ended) break;
      continue;
    }
    const int offset = value + 1;
    int length = 3, groups = 0, g;
    do {
      g = int(read_bits(&r, 3));
      length += g;
    } while (g == 7 && ++groups < kMaxGroups && !r.exhausted);
    if (r.exhausted || offset > out) break;
    const int room = limit - out;
    const int n = std::min(length, room);
    for (int i = 0; i < n; i++, out++) dst[out] = dst[out - offset];
    if (n < length) break;  // the copy would pass the limit
    if (out < limit - 1) dst[out] = 0;
  }
  return 0;
}

int decompress_mini(const uint8_t *src, int src_len, char *dst, int limit) {
  if (!dst || limit < 0) return 0;
  if (!src) src_len = 0;
  const int kind = is_compressed_format_header(src, src_len);
  if (kind == 2) return tzk_decompress(src, src_len, dst, limit);
  std::memset(dst, 0, size_t(limit) + 1);
  if (kind == 0) {
    const int n = src_len > 0 ? int(strnlen(reinterpret_cast<const char *>(src), size_t(std::min(src_len, limit)))) : 0;
    if (n > 0) std::memcpy(dst, src, size_t(n));
    return 0;
  }
  // The old block.
  const int wanted = src_len >= 6 ? read_be16(src + 4) : 0;
  if (wanted > limit) return 1;
  int out = 0, i = VORN5_CODE_HEADER_BYTES;
  while (out < wanted && i < src_len) {
    const int f = src[i];
    if (f >= 1 && f < 60) {
      dst[out++] = kOldCharacters[f];
      i++;
      continue;
    }
    if (i + 1 >= src_len) break;
    const int c = src[i + 1];
    i += 2;
    if (f == 0) {
      dst[out++] = char(c);
      continue;
    }
    const int offset = (f - 60) * 16 + (c & 15), length = (c >> 4) + 2;
    if (offset > out || out + length > limit) break;
    for (int k = 0; k < length; k++, out++) dst[out] = dst[out - offset];
  }
  // The legacy-line cut: a line that once ended carts of an earlier runtime.
  int len = int(strnlen(dst, size_t(out)));
  for (const char *line : {kLegacyLine1, kLegacyLine2}) {
    const char *hit = std::strstr(dst, line);
    if (hit && hit - dst + int(std::strlen(line)) == len) {
      len = int(hit - dst);
      std::memset(dst + len, 0, std::strlen(line));
    }
  }
  return len;
}

// ------------------------------------------------------------ encoder

namespace {

// The chains: bucket b holds chain_pos[chain_start[b] .. chain_start[b + 1]).
int32_t chain_start[kBuckets + 1];
uint16_t chain_pos[VORN5_CODE_MAX_INPUT];
// The old finder's table: the last position recorded per hash, -1 for none.
int32_t found[kBuckets];

struct bit_writer {
  uint8_t *dst;
  int pos;        // byte being written
  uint32_t mask;  // its next bit
};

inline void put_bit(bit_writer *w, uint32_t bit) {
  if (bit) w->dst[w->pos] = uint8_t(w->dst[w->pos] | w->mask);
  else w->dst[w->pos] = uint8_t(w->dst[w->pos] & ~w->mask);
  w->mask <<= 1;
  if (w->mask == 0x100) {
    w->mask = 1;
    w->pos++;
  }
}

inline void put_bits(bit_writer *w, uint32_t v, int n) {
  for (int i = 0; i < n; i++) put_bit(w, (v >> i) & 1);
}

inline int unary_count(int v) { return v < 16 ? 0 : v < 48 ? 1 : v < 112 ? 2 : v < 240 ? 3 : 4; }

inline int reference_cost(int d) { return d < 32 ? 10 : d < 1024 ? 16 : 21; }

// Bytes matching from pos against cand, running on into the repeated text.
inline int match_length(const uint8_t *data, int cand, int pos, int end) {
  const int most = end - pos;
  int m = 0;
  while (m < most && data[cand + m] == data[pos + m]) m++;
  return m;
}

// Score of the next lookahead position: 0 when the finder gives none.
inline int score_at(const uint8_t *data, int pos, int end) {
  int offset = 0, score = 0;
  tzk_find_repeatable_block(data, pos, end, &offset, &score);
  return score;
}

struct checkpoint {
  int input;
  bit_writer writer;
  mtf_table table;
  bool previous_raw;
};

void record_found(const uint8_t *data, int from, int to) {
  for (int i = std::max(from, 2) - 2; i <= to - 3; i++) found[hash3(data + i)] = i;
}

}  // namespace

int tzk_build_hash_lookup(const uint8_t *data, int len) {
  std::memset(chain_start, 0, sizeof chain_start);
  const int count = len >= 3 ? std::min(len, int(VORN5_CODE_MAX_INPUT)) - 2 : 0;
  for (int i = 0; i < count; i++) chain_start[hash3(data + i) + 1]++;
  for (int b = 0; b < kBuckets; b++) chain_start[b + 1] += chain_start[b];
  int32_t fill[kBuckets];
  std::memcpy(fill, chain_start, sizeof fill);
  for (int i = 0; i < count; i++) chain_pos[fill[hash3(data + i)]++] = uint16_t(i);
  return count;
}

int tzk_find_repeatable_block(const uint8_t *data, int pos, int end, int *offset, int *score) {
  if (end - pos < 3) return 0;
  const uint32_t h = hash3(data + pos);
  const uint16_t *first = chain_pos + chain_start[h], *last = chain_pos + chain_start[h + 1];
  if (first == last) return 0;
  const int window_start = std::max(0, pos - kWindow);
  int best_score = -1, best_len = 0, best_pos = -1;
  for (const uint16_t *c = std::lower_bound(first, last, uint16_t(window_start)); c != last && *c < pos; c++) {
    const int cand = *c, d = pos - cand, cost = reference_cost(d);
    // Only a length whose score beats the best matters: test its last byte first.
    const int needed = best_score < 0 ? 0 : ((best_score + 1) * cost + 255) / 256;
    if (needed > end - pos) continue;
    if (needed > 0 && data[cand + needed - 1] != data[pos + needed - 1]) continue;
    const int m = match_length(data, cand, pos, end);
    const int s = m * 256 / cost;
    if (s > best_score) {
      best_score = s;
      best_len = m;
      best_pos = cand;
    }
  }
  *offset = best_pos < 0 ? 0 : pos - best_pos;
  *score = best_score;
  return best_len;
}

int find_repeatable_block(const uint8_t *data, int pos, int end, int *offset) {
  const int r = std::min(end - pos, 17), w = std::min(pos, 3120);
  if (r < 3 || w < 3) return 0;
  const int last = found[hash3(data + pos)];
  if (last < pos - w) return 0;
  int best_len = 0, best_pos = -1;
  for (int q = pos - w; q <= last && q < pos; q++) {
    if (data[q] != data[pos]) continue;
    int m = 0;
    while (m < r && q + m < pos && data[q + m] == data[pos + m]) m++;
    if (m > best_len) {
      best_len = m;
      best_pos = q;
    }
  }
  if (best_pos >= 0) *offset = pos - best_pos;
  return best_len;
}

int tzk_compress(const char *src_text, uint8_t *dst, int len) {
  if (len > VORN5_CODE_MAX_INPUT || len < 0) return -1;
  const uint8_t *src = reinterpret_cast<const uint8_t *>(src_text);
  mtf_table t;
  mtf_reset(&t);
  tzk_build_hash_lookup(src, len);
  std::fill(std::begin(found), std::end(found), -1);
  bit_writer w{dst, 0, 1};
  if (len == 0) return 0;
  const uint8_t header[VORN5_CODE_HEADER_BYTES] = {0, 't', 'z', 'k', uint8_t(len >> 8), uint8_t(len), 0, 0};
  for (uint8_t b : header) put_bits(&w, b, 8);
  checkpoint cp{0, w, t, false};
  int p = 0;
  while (p < len) {
    const int from = p;
    int offset = 0, score = 0;
    const int m = tzk_find_repeatable_block(src, p, len, &offset, &score);
    const int v = t.position[src[p]];
    const int k = unary_count(v);
    const int threshold = 256 / (2 * (4 + k) - 2);
    bool reference = false;
    if (m >= 3) {
      if (score > threshold && score <= 127) {
        if (score_at(src, p + 1, len) > score * 6 / 5 || score_at(src, p + 2, len) > score * 6 / 5) score = 0;
      }
      reference = score > threshold;
    }
    if (reference) {
      put_bit(&w, 0);
      if (offset <= 32) {
        put_bits(&w, 3, 2);  // bits 1, 1
        put_bits(&w, uint32_t(offset - 1), 5);
      } else if (offset <= 1024) {
        put_bits(&w, 1, 2);  // bits 1, 0
        put_bits(&w, uint32_t(offset - 1), 10);
      } else {
        put_bit(&w, 0);
        put_bits(&w, uint32_t(offset - 1), 15);
      }
      int rest = m - 3, groups = 0, g;
      do {
        g = std::min(rest, 7);
        put_bits(&w, uint32_t(g), 3);
        rest -= g;
      } while (g == 7 && ++groups < kMaxGroups);
      p += m;
    } else {
      put_bit(&w, 1);
      for (int i = 0; i < k; i++) put_bit(&w, 1);
      put_bit(&w, 0);
      put_bits(&w, uint32_t(v - 16 * ((1 << k) - 1)), 4 + k);
      mtf_take(&t, v);
      p++;
    }
    record_found(src, from, p);
    // Checkpoint: a stretch that came out longer than its raw form is
    // written again as a raw block (joined to a raw block before it).
    const int begun = w.pos - cp.writer.pos;
    if (p < len && begun < 32) continue;
    const int raw_cost = p - cp.input + (cp.previous_raw ? 0 : 3);
    if (begun > raw_cost) {
      w = cp.writer;
      if (cp.previous_raw) w.pos--;  // onto the raw block's terminator
      else put_bits(&w, 2, 13);      // bits 0, 1, 0 and ten zero bits
      for (int i = cp.input; i < p; i++) put_bits(&w, src[i], 8);
      put_bits(&w, 0, 8);
      t = cp.table;
      cp.previous_raw = true;
    } else {
      cp.table = t;
      cp.previous_raw = false;
    }
    cp.input = p;
    cp.writer = w;
  }
  if (w.mask != 1) {
    dst[w.pos] = uint8_t(dst[w.pos] & (w.mask - 1));
    w.pos++;
  }
  const int block = w.pos;
  dst[6] = uint8_t(block >> 8);
  dst[7] = uint8_t(block);
  if (block > len) {
    std::memcpy(dst, src, size_t(len));
    return len;
  }
  return block;
}

int compress_mini(const char *src, uint8_t *dst, int len) { return tzk_compress(src, dst, len); }
