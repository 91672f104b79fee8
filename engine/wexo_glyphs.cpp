// Console characters and UTF-8: the four tables, written as code points and
// encoded at compile time, and the two conversions. See wexo_glyphs.h for
// the rules.
//
// Speed: the console-to-UTF-8 direction looks every byte up in a 256-entry
// table of ready forms. The other direction tries only the glyph forms that
// begin with the two bytes at hand (every form is at least two bytes long;
// the lists keep table order, so the first match is still the first in the
// table), and finds a kana by its last two bytes in a table of codes.
#include "wexo_glyphs.h"

#include <climits>
#include <cstring>

#include "wexo_mem.h"

namespace {

// A table of UTF-8 forms, N entries of W bytes padded with zeros.
template <int N, int W>
struct utf8_table {
  uint8_t e[N][W];
};

// One entry's code points: a symbol and, for the emoji forms, U+FE0F.
struct points {
  char32_t first, second;
};

constexpr int encode(uint8_t *out, int at, char32_t c) {
  if (c < 0x80) {
    out[at] = uint8_t(c);
    return at + 1;
  }
  if (c < 0x800) {
    out[at] = uint8_t(0xc0 | c >> 6);
    out[at + 1] = uint8_t(0x80 | (c & 0x3f));
    return at + 2;
  }
  if (c < 0x10000) {
    out[at] = uint8_t(0xe0 | c >> 12);
    out[at + 1] = uint8_t(0x80 | (c >> 6 & 0x3f));
    out[at + 2] = uint8_t(0x80 | (c & 0x3f));
    return at + 3;
  }
  out[at] = uint8_t(0xf0 | c >> 18);
  out[at + 1] = uint8_t(0x80 | (c >> 12 & 0x3f));
  out[at + 2] = uint8_t(0x80 | (c >> 6 & 0x3f));
  out[at + 3] = uint8_t(0x80 | (c & 0x3f));
  return at + 4;
}

template <int N, int W>
constexpr utf8_table<N, W> encode_all(const points (&p)[N]) {
  utf8_table<N, W> t{};
  for (int i = 0; i < N; i++) {
    const int n = encode(t.e[i], 0, p[i].first);
    if (p[i].second) encode(t.e[i], n, p[i].second);
  }
  return t;
}

// Kana entries hold the last two bytes of their three-byte forms.
template <int N>
constexpr utf8_table<N, 4> kana_table(const char32_t (&p)[N], char32_t shift) {
  utf8_table<N, 4> t{};
  for (int i = 0; i < N; i++) {
    const char32_t c = p[i] + shift;
    t.e[i][0] = uint8_t(0x80 | (c >> 6 & 0x3f));
    t.e[i][1] = uint8_t(0x80 | (c & 0x3f));
  }
  return t;
}

constexpr char32_t VS16 = 0xfe0f;  // variation selector: the emoji form

constexpr points superscript_points[16] = {
    {0x2070, 0}, {0x00b9, 0}, {0x00b2, 0}, {0x00b3, 0}, {0x2074, 0}, {0x2075, 0}, {0x2076, 0}, {0x2077, 0},
    {0x2078, 0}, {0x2079, 0}, {0x1d43, 0}, {0x1d47, 0}, {0x1d9c, 0}, {0x1d48, 0}, {0x1d49, 0}, {0x1da0, 0},
};

constexpr points glyph_points[70] = {
    // 0x80-0x99
    {0x2588, 0}, {0x2592, 0}, {0x1f431, 0}, {0x2b07, VS16}, {0x2591, 0}, {0x273d, 0}, {0x25cf, 0},
    {0x2665, 0}, {0x2609, 0}, {0xc6c3, 0}, {0x2302, 0}, {0x2b05, VS16}, {0x1f610, 0}, {0x266a, 0},
    {0x1f17e, VS16}, {0x25c6, 0}, {0x2026, 0}, {0x27a1, VS16}, {0x2605, 0}, {0x29d7, 0}, {0x2b06, VS16},
    {0x02c7, 0}, {0x2227, 0}, {0x274e, 0}, {0x25a4, 0}, {0x25a5, 0},
    // 0x10-0x1f
    {0x25ae, 0}, {0x25a0, 0}, {0x25a1, 0}, {0x2059, 0}, {0x2058, 0}, {0x2016, 0}, {0x25c0, 0}, {0x25b6, 0},
    {0x300c, 0}, {0x300d, 0}, {0x00a5, 0}, {0x2022, 0}, {0x3001, 0}, {0x3002, 0}, {0x309b, 0}, {0x309c, 0},
    // 0xfe, 0xff
    {0x25dc, 0}, {0x25dd, 0},
    // A-Z as mathematical sans-serif italic capitals, U+1D622 onwards
    {0x1d622, 0}, {0x1d623, 0}, {0x1d624, 0}, {0x1d625, 0}, {0x1d626, 0}, {0x1d627, 0}, {0x1d628, 0},
    {0x1d629, 0}, {0x1d62a, 0}, {0x1d62b, 0}, {0x1d62c, 0}, {0x1d62d, 0}, {0x1d62e, 0}, {0x1d62f, 0},
    {0x1d630, 0}, {0x1d631, 0}, {0x1d632, 0}, {0x1d633, 0}, {0x1d634, 0}, {0x1d635, 0}, {0x1d636, 0},
    {0x1d637, 0}, {0x1d638, 0}, {0x1d639, 0}, {0x1d63a, 0}, {0x1d63b, 0},
};

// The 46 basic kana in syllabary order, then small tsu, ya, yu, yo; the
// katakana lie 0x60 above them.
constexpr char32_t hiragana_points[50] = {
    0x3042, 0x3044, 0x3046, 0x3048, 0x304a, 0x304b, 0x304d, 0x304f, 0x3051, 0x3053, 0x3055, 0x3057, 0x3059,
    0x305b, 0x305d, 0x305f, 0x3061, 0x3064, 0x3066, 0x3068, 0x306a, 0x306b, 0x306c, 0x306d, 0x306e, 0x306f,
    0x3072, 0x3075, 0x3078, 0x307b, 0x307e, 0x307f, 0x3080, 0x3081, 0x3082, 0x3084, 0x3086, 0x3088, 0x3089,
    0x308a, 0x308b, 0x308c, 0x308d, 0x308f, 0x3092, 0x3093, 0x3063, 0x3083, 0x3085, 0x3087,
};

constexpr utf8_table<16, 4> superscript_data = encode_all<16, 4>(superscript_points);
constexpr utf8_table<70, 7> glyph_data = encode_all<70, 7>(glyph_points);
constexpr utf8_table<50, 4> hiragana_data = kana_table(hiragana_points, 0);
constexpr utf8_table<50, 4> katakana_data = kana_table(hiragana_points, 0x60);
static_assert(glyph_data.e[14][6] == 0x8f, "code 0x8e's form fills all 7 bytes");

constexpr int FIRST_ITALIC = 44;
constexpr uint8_t KANA_LEAD = 0xe3;
constexpr uint8_t WHITE_CIRCLE[3] = {0xe2, 0x97, 0x8b};  // U+25CB, code 0x7f

// The console code a glyph entry stands for.
constexpr int glyph_code(int entry) {
  return entry < 26 ? 0x80 + entry : entry < 42 ? 0x10 + entry - 26 : entry < 44 ? 0xfe + entry - 42 : 'A' + entry - 44;
}

int form_length(const uint8_t *b, int n) {
  int k = 0;
  while (k < n && b[k]) k++;
  return k;
}

// Ready forms for both directions, built once from the tables.
struct tables {
  uint8_t utf8[2][256][7];  // [keep_letters][code]
  uint8_t utf8_length[2][256];
  // The glyph entries by their first two bytes (a lead byte 0xc0-0xff and a
  // continuation byte: bucket (lead - 0xc0) x 64 + second - 0x80), in table
  // order: bucket b holds bucket_entries[bucket_first[b] .. bucket_first[b + 1]).
  uint16_t bucket_first[64 * 64 + 1];
  uint8_t bucket_entries[70];
  uint8_t glyph_length[70];
  // The console code of a kana by its last two bytes (continuation bytes
  // less 0x80), -1 where there is none.
  int16_t kana_code[64][64];

  tables() {
    std::memset(this, 0, sizeof *this);
    for (int keep = 0; keep < 2; keep++)
      for (int c = 0; c < 256; c++) make_utf8(keep, c);
    int counts[64 * 64] = {};
    for (int e = 0; e < 70; e++) {
      glyph_length[e] = uint8_t(form_length(unicode_glyph[e], 7));
      counts[bucket(unicode_glyph[e][0], unicode_glyph[e][1])]++;
    }
    for (int b = 0; b < 64 * 64; b++) bucket_first[b + 1] = uint16_t(bucket_first[b] + counts[b]);
    int filled[64 * 64] = {};
    for (int e = 0; e < 70; e++) {
      const int b = bucket(unicode_glyph[e][0], unicode_glyph[e][1]);
      bucket_entries[bucket_first[b] + filled[b]++] = uint8_t(e);
    }
    for (auto &row : kana_code)
      for (int16_t &code : row) code = -1;
    for (int k = 49; k >= 0; k--) {  // hiragana first: the earlier entry wins
      kana_code[unicode_katakana[k][0] & 0x3f][unicode_katakana[k][1] & 0x3f] = int16_t(0xcc + k);
    }
    for (int k = 49; k >= 0; k--) {
      kana_code[unicode_hiragana[k][0] & 0x3f][unicode_hiragana[k][1] & 0x3f] = int16_t(0x9a + k);
    }
  }

  // The bucket of a form's first two bytes, or -1 when they cannot begin one.
  static int bucket(uint8_t lead, uint8_t second) {
    if (lead < 0xc0 || (second & 0xc0) != 0x80) return -1;
    return (lead - 0xc0) * 64 + (second - 0x80);
  }

  void set(int keep, int c, const uint8_t *bytes, int n) {
    std::memcpy(utf8[keep][c], bytes, size_t(n));
    utf8_length[keep][c] = uint8_t(n);
  }

  void make_utf8(int keep, int c) {
    const uint8_t self = uint8_t(c);
    if (c >= 1 && c <= 3) {
      set(keep, c, unicode_superscript[c], 2);
    } else if (c < 0x10 && c != '\t' && c != '\n' && c != '\r') {
      set(keep, c, unicode_superscript[c], 3);
    } else if (c == 0x7f) {
      set(keep, c, WHITE_CIRCLE, 3);
    } else if ((c >= 0x80 && c <= 0x99) || (c >= 0x10 && c <= 0x1f) || c >= 0xfe) {
      const int e = c >= 0xfe ? 42 + c - 0xfe : c >= 0x80 ? c - 0x80 : 26 + c - 0x10;
      set(keep, c, unicode_glyph[e], form_length(unicode_glyph[e], 7));
    } else if (c >= 0x9a && c <= 0xfd) {
      const uint8_t *k = c <= 0xcb ? unicode_hiragana[c - 0x9a] : unicode_katakana[c - 0xcc];
      const uint8_t bytes[3] = {KANA_LEAD, k[0], k[1]};
      set(keep, c, bytes, 3);
    } else if (!keep && c >= 'A' && c <= 'Z') {
      const int e = FIRST_ITALIC + c - 'A';
      set(keep, c, unicode_glyph[e], form_length(unicode_glyph[e], 7));
    } else {
      set(keep, c, &self, 1);
    }
  }
};

const tables &the_tables() {
  static const tables t;
  return t;
}

// True when the n bytes of form lie in text[at..end) and match it.
bool matches(const uint8_t *text, int64_t at, int64_t end, const uint8_t *form, int n) {
  if (n <= 0 || end - at < n) return false;
  for (int k = 0; k < n; k++)
    if (text[at + k] != form[k]) return false;
  return true;
}

// The end of the text: len bytes or the first zero byte.
int64_t text_end(const char *text, int32_t len) {
  if (!text || len <= 0) return 0;
  const void *zero = std::memchr(text, 0, size_t(len));
  return zero ? static_cast<const char *>(zero) - text : len;
}

}  // namespace

const uint8_t (&unicode_superscript)[16][4] = superscript_data.e;
const uint8_t (&unicode_glyph)[70][7] = glyph_data.e;
const uint8_t (&unicode_hiragana)[50][4] = hiragana_data.e;
const uint8_t (&unicode_katakana)[50][4] = katakana_data.e;

int32_t wexo_glyphs_to_utf8(const char *text, int32_t len, char *out, int32_t room, int keep_letters) {
  if (!out || room < 1) return -1;
  const tables &t = the_tables();
  const int keep = keep_letters ? 1 : 0;
  const uint8_t *in = reinterpret_cast<const uint8_t *>(text);
  const int64_t end = text_end(text, len);
  int64_t n = 0;
  for (int64_t i = 0; i < end; i++) {
    const uint8_t c = in[i];
    const int k = t.utf8_length[keep][c];
    if (n + k > room - 1) break;  // the last whole character that fits
    if (k == 1)
      out[n] = char(c);
    else
      std::memcpy(out + n, t.utf8[keep][c], size_t(k));
    n += k;
  }
  out[n] = 0;
  return int32_t(n);
}

int32_t wexo_utf8_to_glyphs(const char *text, int32_t len, char *out, int32_t room) {
  if (!out || room < 1) return -1;
  const tables &t = the_tables();
  const uint8_t *in = reinterpret_cast<const uint8_t *>(text);
  const int64_t end = text_end(text, len);
  int64_t n = 0;
  for (int64_t i = 0; i < end && n < room - 1;) {
    const uint8_t c = in[i];
    int code = -1, used = 1;
    if (c >= 0x80) {
      const int b = end - i >= 2 ? tables::bucket(c, in[i + 1]) : -1;
      for (int j = b < 0 ? 0 : t.bucket_first[b]; b >= 0 && j < t.bucket_first[b + 1] && code < 0; j++) {
        const int e = t.bucket_entries[j];
        if (matches(in, i, end, unicode_glyph[e], t.glyph_length[e])) {
          code = glyph_code(e);
          used = t.glyph_length[e];
        }
      }
      if (code < 0 && c == KANA_LEAD && end - i >= 3 && (in[i + 1] & 0xc0) == 0x80 && (in[i + 2] & 0xc0) == 0x80) {
        code = t.kana_code[in[i + 1] & 0x3f][in[i + 2] & 0x3f];
        if (code >= 0) used = 3;
      }
      if (code < 0 && matches(in, i, end, WHITE_CIRCLE, 3)) {
        code = 0x7f;
        used = 3;
      }
      for (int s = 1; s < 16 && code < 0; s++) {
        if (s == '\t' || s == '\n' || s == '\r') continue;
        const int k = s <= 3 ? 2 : 3;
        if (matches(in, i, end, unicode_superscript[s], k)) {
          code = s;
          used = k;
        }
      }
    }
    i += used;
    if (code >= 0)
      out[n++] = char(code);
    else if (c != '\r')
      out[n++] = char(c);
  }
  out[n] = 0;
  return int32_t(n);
}

namespace {

// The output block of a conversion: out itself, or a new block of the room a
// whole conversion of the text can need (per_byte x length + 1).
char *output_for(const char *text, char *&out, int32_t &room, int64_t per_byte) {
  if (out) return room >= 1 ? out : nullptr;
  const int64_t len = text ? int64_t(std::strlen(text)) : 0;
  const int64_t need = per_byte * len + 1;
  if (need > int64_t(WEXO_BLOCK_LIMIT)) return nullptr;
  out = static_cast<char *>(wexo_calloc(size_t(need)));
  room = int32_t(need);
  return out;
}

int32_t whole_length(const char *text) {
  if (!text) return 0;
  const size_t n = std::strlen(text);
  return n > size_t(INT32_MAX) ? INT32_MAX : int32_t(n);
}

}  // namespace

char *convert_glyphs_to_escaped_ex(const char *text, char *out, int32_t room, int keep_letters) {
  if (!output_for(text, out, room, 7)) return nullptr;
  wexo_glyphs_to_utf8(text, whole_length(text), out, room, keep_letters);
  return out;
}

char *convert_glyphs_to_escaped(const char *text, char *out, int32_t room) {
  return convert_glyphs_to_escaped_ex(text, out, room, 1);
}

char *convert_escaped_to_glyphs(const char *text, char *out, int32_t room) {
  if (!output_for(text, out, room, 1)) return nullptr;
  wexo_utf8_to_glyphs(text, whole_length(text), out, room);
  return out;
}
