// The text cart reader and writer, the digit conversions and the safe file
// writer the cart savers share.
//
// Invariants:
// - the reader's lines come from one reader of its own over the stream, so
//   disk files, the virtual disk and memory streams give the same lines and
//   the same record; a line is never longer than VORN5_TEXT_LINE_MAX, and the
//   file ends only where no line can be read (an empty line is content);
// - content never fails: a field a line does not hold keeps the fresh
//   record's value, rows past a section's end are ignored;
// - the code stays within 65,535 characters (longer code refuses the file),
//   each meta block within VORN5_META_BLOCK_MAX bytes, the record within
//   VORN5_META_BLOCKS_MAX blocks;
// - the writer writes a section only when it has a line to write, so a new
//   record is the two header lines alone.
#include "vorn5_cart_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vorn5_machine.h"
#include "wexo_bitmap.h"
#include "wexo_config.h"
#include "wexo_file.h"
#include "wexo_glyphs.h"
#include "wexo_mem.h"
#include "wexo_sound.h"
#include "wexo_stream.h"

namespace {

// Converts cart records to and from their text form and puts finished files on disk. Reading pulls
// lines from a stream, lets marker lines choose the current section and passes the other lines to
// that section's decoder with a row counter, filling a newly created record. Writing builds the
// whole text in one string before any byte goes out and leaves out unused rows at a section's end.
// The path writer then hands the string to the temporary file calls, which must run in the order
// open, write, finish, place, destroy. Load failures leave their reason in pstate, which each load
// clears first.
const char kHeader[] = "vorn-5 cartridge";
const char kHeaderLine[] = "vorn-5 cartridge // https://vorn5.invalid/\n";
// The digits must stay lower case: hexchar2int reads a capital "A" to "F" as 0.
const char kHex[] = "0123456789abcdef";
const char kBase32[] = "0123456789abcdefghijklmnopqrstuv";

// META_DROPPED swallows the lines of a meta section that got no block, so that they do not land in
// the section before it.
enum section { NONE, LUA, GFX, GFF, MAP, SFX, MUSIC, LABEL, CHANGE_MASK, META, META_DROPPED };

struct marker {
  const char *text;
  section kind;
};
// Markers are matched as prefixes, so "__meta:" covers every name and text after a marker is
// ignored. No entry is a prefix of another, so their order does not matter.
const marker kMarkers[] = {
    {"__lua__", LUA},     {"__gfx__", GFX},     {"__gff__", GFF},     {"__map__", MAP},
    {"__sfx__", SFX},     {"__music__", MUSIC}, {"__label__", LABEL}, {"__change_mask__", CHANGE_MASK},
    {"__meta:", META},
};

// ------------------------------------------------------------ line reader

// Lines of a stream: each ends at LF, CR or CR LF (not part of the line), or
// at the stream's end; a line longer than the limit is returned in pieces.
struct line_reader {
  cfile *f = nullptr;
  std::vector<char> chunk = std::vector<char>(65536);
  // The unread bytes are chunk[at] up to, but not including, chunk[filled].
  size_t at = 0, filled = 0;
  bool ended = false;
  std::string line;
  bool terminated = false;  // the line ended with a line end

  // Overwrites the chunk, so it may be called only when at equals filled. At the stream's end both
  // become 0, so they still compare equal and later calls fail without another read.
  bool fill() {
    if (ended) return false;
    at = 0;
    filled = wexo_fread(chunk.data(), 1, chunk.size(), f);
    if (filled == 0) ended = true;
    return filled > 0;
  }
  // Returns false only when not one byte was left. "a\n\nb" gives "a", "" and "b", while "a\n"
  // gives just "a", with no empty line after it.
  bool next() {
    line.clear();
    terminated = false;
    bool any = false;
    for (;;) {
      if (at == filled && !fill()) return any;
      any = true;
      const char *start = chunk.data() + at, *end = chunk.data() + filled;
      const char *stop = start;
      // Never 0 here: a line that has reached the limit has already been returned below, so each
      // pass can take at least one byte.
      const size_t room = size_t(VORN5_TEXT_LINE_MAX) - line.size();
      const char *most = start + std::min(room, size_t(end - start));
      while (stop < most && *stop != '\n' && *stop != '\r') stop++;
      line.append(start, size_t(stop - start));
      at += size_t(stop - start);
      if (stop == most && stop < end) return true;  // the limit: a piece of a longer line
      if (stop == end) {
        // The chunk ran out. A line already at the limit is handed over now; a shorter one goes on
        // in the next chunk.
        if (line.size() >= size_t(VORN5_TEXT_LINE_MAX)) return true;
        continue;
      }
      const char c = *stop;
      at++;
      terminated = true;
      if (c == '\r') {
        // A CR may be the last byte of a chunk with its LF first in the next, so the chunk is
        // refilled before looking. Without this the pair would count as two line ends.
        if (at == filled) fill();
        if (at < filled && chunk[at] == '\n') at++;
      }
      return true;
    }
  }
};

// ------------------------------------------------------------ content lines

inline bool starts_with(const std::string &s, const char *prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// The hex value of the two digits at i (high first), as the row forms read them.
inline int hex_pair(const std::string &s, size_t i) {
  // The caller must make sure that i + 1 is inside the line. "1f" gives 1 * 16 + 15 = 31; a
  // character that is no hex digit counts as 0.
  return hexchar2int(uint8_t(s[i])) * 16 + hexchar2int(uint8_t(s[i + 1]));
}

// sscanf over a bounded copy of the line from `from` (lines may be long).
template <typename... T>
int scan(const std::string &line, size_t from, const char *format, T *...out) {
  // Callers count the fields found, so a start past the end of the line gives 0. sscanf can also
  // give -1 for a blank piece, which every caller's test treats as nothing found.
  if (from >= line.size()) return 0;
  char piece[64];
  const size_t n = std::min(line.size() - from, sizeof piece - 1);
  std::memcpy(piece, line.data() + from, n);
  piece[n] = '\0';
  return std::sscanf(piece, format, out...);
}

// Eight digits of settings come first, then five digits a note, so note 2 starts at column 18. For
// example "1c371" is pitch 28, waveform 3, volume 7, effect 1.
void read_sfx_line(sfx_record &s, const std::string &line) {
  unsigned h[4];
  const int got = scan(line, 0, "%02x%02x%02x%02x", &h[0], &h[1], &h[2], &h[3]);
  if (got >= 1) {
    // One byte carries two fields: 05 gives editor mode 1 and filter bits 4. write_sound joins
    // them again.
    s.editor_mode = int32_t(h[0] & 1);
    s.filter_bits = int32_t(h[0] & 0xfe);
  }
  if (got >= 2) s.speed = int32_t(h[1]);
  if (got >= 3) s.loop_start = int32_t(h[2]);
  if (got >= 4) s.loop_end = int32_t(h[3]);
  for (int i = 0; i < VORN5_SFX_NOTES; i++) {
    unsigned pitch, wave, volume, effect;
    const int n = scan(line, size_t(8 + 5 * i), "%02x%1x%1x%1x", &pitch, &wave, &volume, &effect);
    sfx_note &note = s.notes[i];
    // Bit 3 of either the waveform or the effect digit marks a custom note: "18b50" has waveform
    // digit 11, so custom is set and the waveform is 3. write_sound puts the mark back on the
    // waveform digit only.
    if (n >= 2 && (wave & 8)) note.custom = 0x80;
    if (n >= 4 && (effect & 8)) note.custom = 0x80;
    if (n >= 1) note.pitch = int32_t(pitch & 63);
    if (n >= 2) note.waveform = int32_t(wave & 7);
    if (n >= 3) note.volume = int32_t(volume & 7);
    if (n >= 4) note.effect = int32_t(effect & 7);
  }
}

void read_music_line(vorn5_cart *c, int p, const std::string &line, int version) {
  size_t from = 0;
  // From version 3 on a line looks like "01 41424344": two flag digits and a space, so the
  // channels start at column 3. Older lines start with the channels.
  if (version >= 3) {
    unsigned flags;
    if (scan(line, 0, "%02x ", &flags) == 1) c->pattern_flags[p] = int32_t(flags);
    from = 3;
  }
  unsigned ch[4];
  const int got = scan(line, from, "%02x%02x%02x%02x", &ch[0], &ch[1], &ch[2], &ch[3]);
  // Through version 3 a 0 stands for 65 (0x41) on every channel; from version 4 on it stays 0.
  for (int i = 0; i < got; i++) c->music[p].sfx[i] = version <= 3 && ch[i] == 0 ? 65 : int32_t(ch[i]);
}

// A new meta block holding its marker line and a zero byte; null when the
// record already keeps the most it may.
cfile *start_meta_block(vorn5_cart *c, const std::string &marker_line) {
  if (c->meta_count >= VORN5_META_BLOCKS_MAX) return nullptr;
  cfile **list = static_cast<cfile **>(wexo_realloc(c->meta_blocks, sizeof(cfile *) * size_t(c->meta_count + 1)));
  if (!list) return nullptr;
  // Stored before the buffer is made, because the old list may have moved. If the buffer then
  // fails, the record still owns a valid list, and the count, raised last, never covers an
  // unfilled slot.
  c->meta_blocks = list;
  cfile *b = wexo_create_buffer(256);
  if (!b) return nullptr;
  // Cuts an overlong marker so that the zero byte after it still fits in the block.
  const size_t n = std::min(marker_line.size(), size_t(VORN5_META_BLOCK_MAX - 1));
  wexo_fwrite(marker_line.data(), 1, n, b);
  wexo_fwrite("", 1, 1, b);
  list[c->meta_count++] = b;
  return b;
}

struct reader_state {
  vorn5_cart *cart = nullptr;
  int version = 0;
  section current = NONE;
  int row = 0;  // the next row, sfx or pattern of the section
  size_t code_len = 0;
  int code_lines = 0;
  // Borrowed from the cart's block list; it is used only while the section is META.
  cfile *meta = nullptr;
  std::vector<char> converted;
};

// 0, or 2 when the code would pass its limit.
int read_content(reader_state &st, const line_reader &in) {
  vorn5_cart *c = st.cart;
  const std::string &line = in.line;
  const size_t len = line.size();
  const int r = st.row;
  switch (st.current) {
    case NONE:
    // Lines before the first marker end here too, which includes a headerless file's first line
    // unless that line is a marker.
    case META_DROPPED: return 0;
    case LUA: {
      st.converted.resize(len + 1);
      const int32_t n = wexo_utf8_to_glyphs(line.data(), int32_t(len), st.converted.data(), int32_t(len + 1));
      // The line feed goes in front of every code line but the first, so the stored code gets none
      // at its end. Lines are counted rather than characters, so an empty first line survives: ""
      // then "a" gives "\na".
      const size_t sep = st.code_lines > 0 ? 1 : 0;
      // Tested before anything is copied. With 65,530 characters stored, a line of 4 fits with its
      // separator (65,535) and a line of 5 is refused.
      if (st.code_len + sep + size_t(n) > size_t(VORN5_CODE_MAX_CHARS)) return 2;
      if (sep) c->code[st.code_len++] = '\n';
      std::memcpy(c->code + st.code_len, st.converted.data(), size_t(n));
      st.code_len += size_t(n);
      c->code[st.code_len] = '\0';
      st.code_lines++;
      return 0;
    }
    case GFX:
      if (r < 128)
        for (size_t x = 0; x < 128 && x < len; x++) c->sprite_sheet->rows[r][x] = uint8_t(hexchar2int(uint8_t(line[x])));
      break;
    case GFF:
      if (r < 2) {
        for (size_t i = 0; i < 128; i++) {
          // Through version 2 a sprite has one digit, afterwards two. In the two-digit form sprite
          // 130 is row 1, i = 2, at columns 4 and 5.
          if (st.version <= 2) {
            if (i < len) c->sprite_flags[128 * r + int(i)] = hexchar2int(uint8_t(line[i]));
          } else if (2 * i + 1 < len) {
            c->sprite_flags[128 * r + int(i)] = hex_pair(line, 2 * i);
          }
        }
      }
      break;
    case MAP:
      if (r < 64)
        for (size_t x = 0; x < 128 && 2 * x + 1 < len; x++) c->map_bitmap->rows[r][x] = uint8_t(hex_pair(line, 2 * x));
      break;
    case SFX:
      if (r < VORN5_SFX_COUNT) read_sfx_line(c->sfx[r], line);
      break;
    case MUSIC:
      if (r < VORN5_PATTERN_COUNT) read_music_line(c, r, line, st.version);
      break;
    case LABEL:
      // Made at the first label line, so text without a label section creates no bitmap. If it
      // cannot be made, the label lines are passed over.
      if (!c->label) c->label = wexo_create_bitmap(128, 128, 8);
      if (c->label && r < 128)
        for (size_t x = 0; x < 128 && x < len; x++) c->label->rows[r][x] = uint8_t(base32char2int(uint8_t(line[x])));
      break;
    case CHANGE_MASK:
      for (size_t i = 0; i < size_t(VORN5_CHANGE_MASK_BYTES) && 2 * i + 1 < len; i++)
        c->change_mask[i] = uint8_t(hex_pair(line, 2 * i));
      // The mask is a single line; anything after it is ignored until the next marker.
      st.current = NONE;
      break;
    case META: {
      cfile *b = st.meta;
      // A line that would pass the limit is left out whole, never cut; a later, shorter one may
      // still fit.
      if (size_t(b->length) + len <= size_t(VORN5_META_BLOCK_MAX)) wexo_fwrite(line.data(), 1, len, b);
      // Pieces of an overlong line are joined without a break, and a last line without a line end
      // gets none. CR and CR LF are stored as LF.
      if (in.terminated && b->length < VORN5_META_BLOCK_MAX) wexo_fwrite("\n", 1, 1, b);
      break;
    }
  }
  st.row++;
  return 0;
}

// ------------------------------------------------------------ writer

struct text_out {
  std::string s;
  // Clamps instead of wrapping, so the output is always two digits and the columns after it stay
  // in place: 300 gives "ff", -5 gives "00".
  void hex2(int v) {
    const unsigned u = unsigned(std::clamp(v, 0, 255));
    s += kHex[u >> 4];
    s += kHex[u & 15];
  }
  void hex1(int v) { s += kHex[std::clamp(v, 0, 15)]; }
};

// Sfx left out at the end come back with a fresh record's speed, so these values must agree with
// it or the speed would change over a save and a load.
int sfx_default_speed(int n) { return n == 0 ? 1 : 16; }

bool sfx_is_default(const sfx_record &s, int n) {
  if (s.editor_mode.load() & 1) return false;
  if (s.loop_start.load() != 0 || s.loop_end.load() != 0 || s.speed.load() != sfx_default_speed(n)) return false;
  for (const sfx_note &note : s.notes)
    if (note.pitch.load() || note.waveform.load() || note.volume.load() || note.effect.load() || note.custom.load())
      return false;
  return true;
}

// The unused pattern holds 0x41, 0x42, 0x43, 0x44 on its four channels, with flags 0.
bool pattern_is_default(const vorn5_cart *c, int p) {
  for (int ch = 0; ch < 4; ch++)
    if (c->music[p].sfx[ch].load() != 0x41 + ch) return false;
  return c->pattern_flags[p].load() == 0;
}

bool bitmap_row_blank(const cbitmap *b, int y) {
  for (int x = 0; x < b->width; x++)
    if (b->rows[y][x]) return false;
  return true;
}

// The last row of 0..rows-1 that is not blank, or -1.
int last_used_row(const cbitmap *b, int rows) {
  // The callers go on to read 128 bytes from each row. Any other shape gives -1, which leaves the
  // section out.
  if (!b || !b->rows || b->depth != 8 || b->width != 128) return -1;
  for (int y = std::min(rows, b->height) - 1; y >= 0; y--)
    if (!bitmap_row_blank(b, y)) return y;
  return -1;
}

void write_sound(const vorn5_cart *c, text_out &o) {
  // Held over both passes, so that the last used row and the rows written come from the same
  // state. Nothing may return before the unlock at the end.
  wexo_lock_audio();
  int last_sfx = -1;
  for (int n = 0; n < VORN5_SFX_COUNT; n++)
    if (!sfx_is_default(c->sfx[n], n)) last_sfx = n;
  if (last_sfx >= 0) {
    o.s += "__sfx__\n";
    // A line's position is its sfx number, so unused sfx in front of the last used one are written
    // as well.
    for (int n = 0; n <= last_sfx; n++) {
      const sfx_record &s = c->sfx[n];
      o.hex2((std::clamp(s.filter_bits.load(), 0, 255) & 0xfe) | (s.editor_mode.load() & 1));
      o.hex2(s.speed.load());
      o.hex2(s.loop_start.load());
      o.hex2(s.loop_end.load());
      for (const sfx_note &note : s.notes) {
        o.hex2(std::clamp(note.pitch.load(), 0, 63));
        o.hex1(std::clamp(note.waveform.load(), 0, 7) + (note.custom.load() ? 8 : 0));
        o.hex1(std::clamp(note.volume.load(), 0, 7));
        o.hex1(std::clamp(note.effect.load(), 0, 7));
      }
      o.s += '\n';
    }
  }
  int last_pattern = -1;
  for (int p = 0; p < VORN5_PATTERN_COUNT; p++)
    if (!pattern_is_default(c, p)) last_pattern = p;
  if (last_pattern >= 0) {
    o.s += "__music__\n";
    for (int p = 0; p <= last_pattern; p++) {
      o.hex2(c->pattern_flags[p].load());
      o.s += ' ';
      for (int ch = 0; ch < 4; ch++) o.hex2(c->music[p].sfx[ch].load());
      o.s += '\n';
    }
    // Read back, this empty line is one more pattern row that holds no fields, so it changes
    // nothing.
    o.s += '\n';
  }
  wexo_unlock_audio();
}

void write_text(const vorn5_cart *c, text_out &o, int no_header) {
  if (!no_header) {
    o.s += kHeaderLine;
    o.s += "version " + std::to_string(VORN5_TEXT_CART_VERSION) + "\n";
  }
  if (c->code && c->code[0]) {
    const int32_t len = int32_t(strnlen(c->code, VORN5_CODE_BLOCK));
    std::vector<char> utf8(size_t(len) * 7 + 1);
    const int32_t n = wexo_glyphs_to_utf8(c->code, len, utf8.data(), int32_t(utf8.size()), 1);
    o.s += "__lua__\n";
    // A negative result appends nothing; cast straight to size_t it would become a huge length.
    o.s.append(utf8.data(), size_t(std::max(n, 0)));
    // Ends the last code line so that the next marker starts a line of its own. The reader takes
    // it as a line end, so "a\nb" comes back as "a\nb".
    o.s += '\n';
  }
  const int last_gfx = last_used_row(c->sprite_sheet, 128);
  if (last_gfx >= 0) {
    o.s += "__gfx__\n";
    for (int y = 0; y <= last_gfx; y++) {
      // Colours above 15 become "f"; without the clamp they would index past the digits.
      for (int x = 0; x < 128; x++) o.s += kHex[std::min<int>(c->sprite_sheet->rows[y][x], 15)];
      o.s += '\n';
    }
  }
  const cbitmap *label = c->label;
  // The row search serves only as a test for a blank label: a label with any pixel set is written
  // with all 128 rows.
  if (label && label->width == 128 && label->height == 128 && last_used_row(label, 128) >= 0) {
    o.s += "__label__\n";
    for (int y = 0; y < 128; y++) {
      for (int x = 0; x < 128; x++) o.s += int2base32char(label->rows[y][x]);
      o.s += '\n';
    }
    o.s += '\n';
  }
  bool any_flag = false;
  for (int32_t f : c->sprite_flags) any_flag |= (f & 0xff) != 0;
  if (any_flag) {
    o.s += "__gff__\n";
    for (int r = 0; r < 2; r++) {
      for (int i = 0; i < 128; i++) o.hex2(c->sprite_flags[128 * r + i] & 0xff);
      o.s += '\n';
    }
  }
  // Only rows 0 to 31 are written, though the reader takes up to 64.
  const int last_map = last_used_row(c->map_bitmap, 32);
  if (last_map >= 0) {
    o.s += "__map__\n";
    for (int y = 0; y <= last_map; y++) {
      for (int x = 0; x < 128; x++) o.hex2(c->map_bitmap->rows[y][x]);
      o.s += '\n';
    }
  }
  write_sound(c, o);
  bool mask_used = false;
  for (uint8_t b : c->change_mask) mask_used |= b != 0xff;
  if (mask_used) {
    o.s += "__change_mask__\n";
    for (uint8_t b : c->change_mask) o.hex2(b);
    o.s += '\n';
  }
  for (int i = 0; i < c->meta_count && c->meta_blocks; i++) {
    const cfile *b = c->meta_blocks[i];
    if (!b || !b->data || b->length <= 0) continue;
    const char *data = reinterpret_cast<const char *>(b->data);
    // Splits the block at the zero byte from start_meta_block. With "__meta:title__" the marker is
    // 14 bytes long and the body starts at byte 15.
    const size_t all = size_t(b->length), marker_len = strnlen(data, all);
    o.s.append(data, marker_len);
    o.s += '\n';
    if (marker_len + 1 < all) o.s.append(data + marker_len + 1, all - marker_len - 1);
  }
}

}  // namespace

// ------------------------------------------------------------ digits

int hexchar2int(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

char int2base32char(int colour) {
  // Colour 137 gives 9 + 16 = 25, which is "p", and base32char2int turns it back into 137. Colours
  // 16 to 127 keep only their low four bits, so 17 is written as "1".
  const int d = colour >= 128 ? (colour & 15) + 16 : colour & 15;
  return kBase32[d];
}

int base32char2int(int c) {
  int v = 0;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'v') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'V') v = c - 'A' + 10;
  return v >= 16 ? v - 16 + 128 : v;
}

// ------------------------------------------------------------ reading

vorn5_cart *wexo_load_vorn5_cart_from_file(cfile *f, int headerless) {
  pstate.cart_state.text_cart_error = 0;
  if (!f) return nullptr;
  line_reader in;
  in.f = f;
  if (!in.next()) return nullptr;
  // The comparison starts at the line's first "v", so text before the header is allowed as long as
  // it has no "v" itself: "-- vorn-5 cartridge" passes, "over vorn-5 cartridge" does not.
  const char *v = std::strchr(in.line.c_str(), kHeader[0]);
  const bool has_header = v && std::strncmp(v, kHeader, sizeof kHeader - 1) == 0;
  if (!has_header && !headerless) return nullptr;
  int version = VORN5_TEXT_CART_VERSION;
  bool pending = !has_header;  // the first line is content
  if (has_header) {
    version = 0;
    // The second line is used up whatever it holds. If no number is found the version stays 0,
    // which selects the oldest forms of the flag and music rows.
    if (in.next()) scan(in.line, 0, "version %d", &version);
    if (version >= 39 && !cconfig.accept_future) {
      pstate.cart_state.text_cart_error = 1;
      return nullptr;
    }
  }
  vorn5_cart *c = wexo_create_vorn5_cart();
  if (!c) return nullptr;
  c->version = version;
  reader_state st;
  st.cart = c;
  st.version = version;
  // pending is tested first, so a headerless file's first line is handled before next() replaces
  // it.
  while (pending || in.next()) {
    pending = false;
    const std::string &line = in.line;
    if (line[0] == '#' && starts_with(line, "##end_vn")) break;
    const marker *m = nullptr;
    // Markers count inside every section, code included: a code line starting with "__gfx__" ends
    // the code.
    if (line.size() >= 2 && line[0] == '_' && line[1] == '_')
      for (const marker &k : kMarkers)
        if (starts_with(line, k.text)) m = &k;
    if (m) {
      st.current = m->kind;
      // A repeated section starts again at row 0 and overwrites, except that repeated code is
      // appended and each meta marker opens a new block.
      st.row = 0;
      if (m->kind == META) {
        st.meta = start_meta_block(c, line);
        if (!st.meta) st.current = META_DROPPED;
      }
      continue;
    }
    if (read_content(st, in) != 0) {
      wexo_destroy_vorn5_cart(c);
      pstate.cart_state.text_cart_error = 2;
      return nullptr;
    }
  }
  return c;
}

vorn5_cart *wexo_load_vorn5_cart(const char *path) {
  pstate.cart_state.text_cart_error = 0;
  cfile *f = path ? wexo_fopen(path, "r") : nullptr;
  if (!f) return nullptr;
  vorn5_cart *c = wexo_load_vorn5_cart_from_file(f, 0);
  wexo_fclose(f);
  return c;
}

// ------------------------------------------------------------ writing

int wexo_save_vorn5_cart_to_file(const vorn5_cart *cart, cfile *f, int no_header) {
  if (!cart || !f) return 1;
  text_out o;
  write_text(cart, o, no_header);
  return wexo_fwrite(o.s.data(), 1, o.s.size(), f) == o.s.size() ? 0 : 1;
}

int wexo_save_vorn5_cart(vorn5_cart *cart, const char *path) {
  if (!cart || !path) return 1;
  text_out o;
  write_text(cart, o, 0);
  return vorn5_write_file_safely(path, o.s.data(), o.s.size());
}

int vorn5_write_file_safely(const char *path, const void *data, size_t len) {
  return vorn5_write_file_pieces_safely(path, data, len, nullptr, 0) == 0 ? 0 : 1;
}

int vorn5_write_file_pieces_safely(const char *path, const void *head, size_t head_len, const void *data,
                                   size_t len) {
  vorn5_safe_file *f = vorn5_safe_file_open(path);
  if (!f) return 1;
  // The results of both writes can be ignored, because a failure stays in the file's ok flag and
  // finish reports it.
  vorn5_safe_file_write(f, head, head ? head_len : 0);
  vorn5_safe_file_write(f, data, data ? len : 0);
  const int r = vorn5_safe_file_finish(f) == 0 ? vorn5_safe_file_place(f, path, 1) : 2;
  vorn5_safe_file_destroy(f);
  return r == 0 ? 0 : 2;
}

// A temporary file: its descriptor while open (-1 once finished), whether
// every write so far succeeded, and its name until it is placed ("" then).
struct vorn5_safe_file {
  int fd;
  bool ok;
  std::string temp;
};

vorn5_safe_file *vorn5_safe_file_open(const char *path) {
  if (!path || !*path || wexo_is_reserved_device_name(path)) return nullptr;
  const std::string target = path;
  const size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (name.empty()) return nullptr;
  // In the target's folder, so the rename stays within one file system. "saves/a.vn" becomes
  // "saves/.a.vn." plus six characters that mkstemp fills in; cutting the name at 64 bytes keeps
  // the temporary name within 72.
  std::string temp = folder + "." + name.substr(0, 64) + ".XXXXXX";
  const int fd = mkstemp(&temp[0]);
  if (fd < 0) return nullptr;
  // The new file takes the old one's permission bits, else the usual ones.
  struct stat old_file;
  mode_t mode;
  if (stat(path, &old_file) == 0) {
    mode = old_file.st_mode & 07777;
  } else {
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives
    // 0644.
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  // mkstemp creates the file for its owner alone, hence the change of mode. If that fails, the
  // file counts as failed from the start.
  vorn5_safe_file *f = new vorn5_safe_file{fd, fchmod(fd, mode) == 0, temp};
  if (wexo_fail_disk_writes) f->ok = false;  // the streams' test hook: a full disk
  return f;
}

int vorn5_safe_file_write(vorn5_safe_file *f, const void *data, size_t len) {
  if (f->fd < 0) f->ok = false;
  const char *p = static_cast<const char *>(data);
  // write may take fewer bytes than asked, so the loop goes on from what is done. An interrupted
  // call is repeated; a result of 0 counts as failure, which also keeps the loop from running
  // forever.
  for (size_t done = 0; f->ok && done < len;) {
    const ssize_t n = write(f->fd, p + done, len - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) f->ok = false;
    else done += size_t(n);
  }
  return f->ok ? 0 : 1;
}

int vorn5_safe_file_finish(vorn5_safe_file *f) {
  if (f->fd < 0) return 1;
  // f->ok stands on the right so that the sync and the close run even after an earlier failure.
  f->ok = fsync(f->fd) == 0 && f->ok;
  f->ok = close(f->fd) == 0 && f->ok;
  // Set even when close failed, so that destroy does not close the descriptor a second time.
  f->fd = -1;
  return f->ok ? 0 : 1;
}

int vorn5_safe_file_place(vorn5_safe_file *f, const char *path, int replace) {
  if (f->fd >= 0 || !f->ok || f->temp.empty() || !path || !*path) return 2;
  if (replace) {
    if (std::rename(f->temp.c_str(), path) != 0) return 2;
  } else if (link(f->temp.c_str(), path) == 0) {
    unlink(f->temp.c_str());
  } else {
    if (errno == EEXIST) return 3;
    // A folder without hard links: the test and the rename are two steps.
    struct stat existing;
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return 2;
    // lstat does not follow links, so a symbolic link that leads nowhere still counts as a taken
    // name.
    if (lstat(path, &existing) == 0) return 3;
    if (std::rename(f->temp.c_str(), path) != 0) return 2;
  }
  // An empty name tells destroy that there is nothing to remove, and makes a second place fail.
  f->temp.clear();
  return 0;
}

void vorn5_safe_file_destroy(vorn5_safe_file *f) {
  if (!f) return;
  if (f->fd >= 0) close(f->fd);
  if (!f->temp.empty()) std::remove(f->temp.c_str());
  delete f;
}

// ------------------------------------------------------------ version guess

int wexo_determine_cart_version(const vorn5_cart *cart) {
  if (!cart || !cart->code) return 8;
  const char *code = cart->code;
  // "x=[[hi]]" gives 9, while "--[[ note" is passed over. The test for the start of the code keeps
  // p[-1] inside the text.
  for (const char *p = std::strstr(code, "[["); p; p = std::strstr(p + 1, "[["))
    if (p == code || p[-1] != '-') return 9;
  for (const char *p = std::strstr(code, "printh"); p; p = std::strstr(p + 1, "printh")) {
    const char *q = p + 6;
    while (*q == ' ' || *q == '\n') q++;
    // A printh followed by anything but a bracket, as in printh"hi", gives 10.
    if (*q != '(' && *q != '\0') return 10;
    if (*q != '(') continue;
    // Only a comma directly inside printh's own brackets counts: printh(a,b) gives 10, but in
    // printh(f(a,b)) the comma is at depth 2.
    int depth = 0;
    for (const char *r = q; *r; r++) {
      if (*r == '(') depth++;
      else if (*r == ')' && --depth == 0) break;
      else if (*r == ',' && depth == 1) return 10;
    }
  }
  return 8;
}
