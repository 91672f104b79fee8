// datapod: builds the data container the player loads at start (data.pod)
// from its sources.
//
//   datapod SOURCE_DIR OUT
//
// SOURCE_DIR/manifest.txt lists the container's items, one a line:
//
//   SLOT KIND ARGUMENTS          // slot 0..255; "//" starts a comment line
//
// Kinds and what each becomes:
//   palette FILE      256 RGB triples (CPAL): FILE has lines "INDEX #rrggbb" for
//                     the 32 console colours 0-15 and 128-143; 0 is black, every
//                     other entry stays black
//   bitmap8 FILE      8-bit bitmap of a PNG: clear pixels and black become 0,
//                     every other pixel must be a console colour (1-15, 128-143)
//   screen8 FILE      the same, base colours (0-15) only: pictures copied onto
//                     the console screen
//   bitmap32 FILE     32-bit bitmap of a PNG, pixels as they are
//   opaque32 FILE     the same, every pixel opaque
//   title TEXT        in-memory file: the text and one zero byte; letters,
//                     digits, space, '-' and '_', at most 56 characters (it names
//                     output files and a folder)
//   pod MANIFEST      in-memory file holding the pod the manifest lists
//   font SHEET [N]    in-memory file holding a pod of glyph bitmaps: the first N
//                     (default 256) glyphs of a 128 x 72 PNG sheet (below)
//   textcart FILE     in-memory file: a text cart, copied byte for byte
//   cart FILE NAME    in-memory file NAME ("x.vn", at most 63 characters): the
//                     32 KiB cart image of FILE, a text cart (code, sprites,
//                     map, flags, sound, music) or a Lua source (code only),
//                     the code compressed when that is smaller
//   file NAME FILE    in-memory file NAME (any text of 1 to 63 characters
//                     without spaces, kept as it is) holding FILE's bytes
//   blob NAME SIZE [AT HEX]
//                     in-memory file NAME of SIZE bytes (at most 64 MiB) of
//                     a fixed filler (byte i is (i * 7 + i / 256) & 0xff),
//                     the bytes HEX (an even count of hex digits) written
//                     over it at offset AT; SIZE 0 gives a file without data
//
// File names are relative to the manifest's folder; absolute ones are refused,
// so what a manifest means never depends on the machine. A pod holds no gaps
// (its k-th chunk lands in slot k), so every free slot below the highest one
// used becomes a placeholder: an 8-bit 1 x 1 bitmap of colour 0.
//
// Font sheet: codes 0-127 in cells of 4 x 6 pixels, 32 a row (rows 0-23);
// codes 128-255 in cells of 8 x 6, 16 a row (rows 24-71). A glyph is the
// top-left 3 x 5 (7 x 5 from 128) of its cell; the rest of the cell is the
// spacing and must stay clear. Ink is opaque white and becomes 7, paper (clear
// or black) 0.
//
// The 8-bit pictures take their colours from the first palette item of the
// manifests (depth first, in slot order).
//
// Invariants: nothing is written unless every source was read and checked; OUT
// is replaced at once (a temporary file beside it is renamed), so a failed
// build leaves an earlier container as it was. The output holds no time stamp
// and no host path: equal sources give equal bytes.
//
// Exit 0 on success; on any error one line "datapod: FILE: REASON" on standard
// error and exit 1 (2 for a wrong command line).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vorn5_cart.h"
#include "vorn5_cart_image.h"
#include "vorn5_cart_text.h"
#include "vorn5_machine.h"
#include "wexo.h"

namespace {

constexpr int DATAPOD_SLOTS = 256;
constexpr int DATAPOD_MAX_DEPTH = 4;  // pods inside pods
constexpr int DATAPOD_TITLE_MAX = 56;
constexpr int DATAPOD_CART_NAME_MAX = 63;
constexpr int DATAPOD_SHEET_W = 128, DATAPOD_SHEET_H = 72;
constexpr int DATAPOD_FILE_LIMIT = 64 << 20;  // no source is anywhere near this
constexpr char DATAPOD_CART_HEADER[] = "vorn-5 cartridge";

// One manifest line.
struct datapod_entry {
  int slot;
  int line;
  std::string kind;
  std::vector<std::string> args;
  std::string rest;                // the text after the kind (titles)
  struct datapod_manifest *child;  // kind "pod": its manifest
};

struct datapod_manifest {
  std::string shown;   // its name as messages give it (relative to SOURCE_DIR)
  std::string path;    // where it is read from
  std::string folder;  // the folder its file names are relative to ("" or ending in '/')
  std::string shown_folder;
  std::vector<datapod_entry> entries;  // in slot order
};

// The state of one build: the first error wins, later steps stop.
struct datapod_build {
  std::string error;
  uint8_t *palette;                           // the first palette item, or null
  std::vector<datapod_manifest *> manifests;  // all of them, for the destroy
};

bool datapod_fail(datapod_build &b, const std::string &file, const std::string &reason) {
  if (b.error.empty()) b.error = "datapod: " + file + ": " + reason;
  return false;
}

// The same for the readers that give an item or null.
std::nullptr_t datapod_refuse(datapod_build &b, const std::string &file, const std::string &reason) {
  datapod_fail(b, file, reason);
  return nullptr;
}

std::string datapod_format(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string datapod_format(const char *format, ...) {
  char text[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  return text;
}

std::string datapod_line_at(int line) { return datapod_format("line %d: ", line); }

std::string datapod_base_name(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string datapod_without_extension(const std::string &name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The whole file, or null (with the reason) when it is missing or unreadable.
cbuffer *datapod_read_file(datapod_build &b, const std::string &path, const std::string &shown) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    datapod_fail(b, shown, errno == ENOENT ? "missing file" : std::string("cannot be read: ") + std::strerror(errno));
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    datapod_fail(b, shown, "is not a plain file");
    return nullptr;
  }
  if (st.st_size > DATAPOD_FILE_LIMIT) {
    datapod_fail(b, shown, "is too large for a source");
    return nullptr;
  }
  cbuffer *f = wexo_load_file(path.c_str());
  if (!f) datapod_fail(b, shown, "cannot be read");
  return f;
}

// The lines of a text file (CR LF or LF ends), for the readers below.
std::vector<std::string> datapod_lines(const cbuffer *f) {
  std::vector<std::string> lines;
  std::string line;
  for (int32_t i = 0; i < f->length; i++) {
    const char c = char(f->data[i]);
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<std::string> datapod_words(const std::string &line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') i++;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

bool datapod_skipped_line(const std::string &line) {
  const std::vector<std::string> words = datapod_words(line);
  return words.empty() || words[0].compare(0, 2, "//") == 0;
}

bool datapod_digits(const std::string &s, int max_digits) {
  if (s.empty() || int(s.size()) > max_digits) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

struct datapod_kind_info {
  const char *name;
  int min_args, max_args;
};
constexpr datapod_kind_info DATAPOD_KINDS[] = {
    {"palette", 1, 1},  {"bitmap8", 1, 1}, {"screen8", 1, 1}, {"bitmap32", 1, 1}, {"opaque32", 1, 1},
    {"title", 1, 1000}, {"pod", 1, 1},     {"font", 1, 2},    {"textcart", 1, 1}, {"cart", 2, 2},
    {"file", 2, 2},     {"blob", 2, 4},
};

const datapod_kind_info *datapod_find_kind(const std::string &kind) {
  for (const datapod_kind_info &k : DATAPOD_KINDS)
    if (kind == k.name) return &k;
  return nullptr;
}

// A file name of a manifest line, checked and joined to the manifest's folder.
bool datapod_source_name(datapod_build &b, const datapod_manifest &m, const datapod_entry &e, const std::string &name,
                         std::string &path, std::string &shown) {
  if (name[0] == '/')
    return datapod_fail(
        b, m.shown,
        datapod_line_at(e.line) + "the file name " + name + " is absolute; names are relative to the manifest");
  path = m.folder + name;
  shown = m.shown_folder + name;
  return true;
}

datapod_manifest *datapod_read_manifest(datapod_build &b, const std::string &path, const std::string &shown, int depth);

bool datapod_parse_line(datapod_build &b, datapod_manifest &m, const std::string &text, int line, int depth,
                        std::vector<int> &line_of_slot) {
  const std::vector<std::string> words = datapod_words(text);
  const std::string at = datapod_line_at(line);
  if (!datapod_digits(words[0], 9)) return datapod_fail(b, m.shown, at + "'" + words[0] + "' is not a slot number");
  const int slot = std::atoi(words[0].c_str());
  if (slot >= DATAPOD_SLOTS) return datapod_fail(b, m.shown, at + datapod_format("slot %d is above 255", slot));
  if (line_of_slot[slot])
    return datapod_fail(b, m.shown,
                        at + datapod_format("slot %d is given twice (first on line %d)", slot, line_of_slot[slot]));
  line_of_slot[slot] = line;
  if (words.size() < 2) return datapod_fail(b, m.shown, at + datapod_format("slot %d has no kind", slot));
  const datapod_kind_info *kind = datapod_find_kind(words[1]);
  if (!kind) return datapod_fail(b, m.shown, at + "unknown kind '" + words[1] + "'");
  const int args = int(words.size()) - 2;
  if (args < kind->min_args || args > kind->max_args)
    return datapod_fail(b, m.shown,
                        at + datapod_format("%s takes %d argument%s, not %d", kind->name, kind->min_args,
                                            kind->min_args == 1 ? "" : "s", args));
  datapod_entry e{slot, line, words[1], std::vector<std::string>(words.begin() + 2, words.end()), "", nullptr};
  const size_t kind_at = text.find(words[1], text.find(words[0]) + words[0].size());
  size_t rest_at = kind_at + words[1].size();
  while (rest_at < text.size() && (text[rest_at] == ' ' || text[rest_at] == '\t')) rest_at++;
  e.rest = text.substr(rest_at);
  while (!e.rest.empty() && (e.rest.back() == ' ' || e.rest.back() == '\t')) e.rest.pop_back();
  if (e.kind == "pod") {
    if (depth + 1 >= DATAPOD_MAX_DEPTH)
      return datapod_fail(b, m.shown, at + datapod_format("pods nest deeper than %d", DATAPOD_MAX_DEPTH));
    std::string path, shown;
    if (!datapod_source_name(b, m, e, e.args[0], path, shown)) return false;
    e.child = datapod_read_manifest(b, path, shown, depth + 1);
    if (!e.child) return false;
  }
  // In slot order.
  size_t i = m.entries.size();
  while (i > 0 && m.entries[i - 1].slot > slot) i--;
  m.entries.insert(m.entries.begin() + long(i), e);
  return true;
}

datapod_manifest *datapod_read_manifest(datapod_build &b, const std::string &path, const std::string &shown,
                                        int depth) {
  cbuffer *f = datapod_read_file(b, path, shown);
  if (!f) return nullptr;
  datapod_manifest *m = new datapod_manifest;
  b.manifests.push_back(m);
  m->shown = shown;
  m->path = path;
  const size_t slash = path.rfind('/');
  m->folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const size_t shown_slash = shown.rfind('/');
  m->shown_folder = shown_slash == std::string::npos ? "" : shown.substr(0, shown_slash + 1);
  const std::vector<std::string> lines = datapod_lines(f);
  wexo_fclose(f);
  std::vector<int> line_of_slot(DATAPOD_SLOTS, 0);
  for (size_t i = 0; i < lines.size(); i++) {
    if (datapod_skipped_line(lines[i])) continue;
    if (!datapod_parse_line(b, *m, lines[i], int(i + 1), depth, line_of_slot)) return nullptr;
  }
  if (m->entries.empty()) {
    datapod_fail(b, shown, "lists no items");
    return nullptr;
  }
  return m;
}

// ------------------------------------------------------------ palette

bool datapod_console_colour(int index) { return (index >= 0 && index < 16) || (index >= 128 && index < 144); }

uint8_t *datapod_read_palette(datapod_build &b, const std::string &path, const std::string &shown) {
  cbuffer *f = datapod_read_file(b, path, shown);
  if (!f) return nullptr;
  const std::vector<std::string> lines = datapod_lines(f);
  wexo_fclose(f);
  uint8_t *p = wexo_create_palette();
  if (!p) {
    datapod_fail(b, shown, "out of memory");
    return nullptr;
  }
  std::vector<int> line_of(256, 0);
  bool ok = true;
  for (size_t i = 0; i < lines.size() && ok; i++) {
    if (datapod_skipped_line(lines[i])) continue;
    const std::vector<std::string> words = datapod_words(lines[i]);
    const std::string at = datapod_line_at(int(i + 1));
    const std::string &hex = words.size() > 1 ? words[1] : std::string();
    bool hex_ok = hex.size() == 7 && hex[0] == '#';
    for (size_t k = 1; k < hex.size() && hex_ok; k++) hex_ok = std::strchr("0123456789abcdefABCDEF", hex[k]) != nullptr;
    if (words.size() != 2 || !datapod_digits(words[0], 3) || !hex_ok) {
      ok = datapod_fail(b, shown, at + "not of the form INDEX #rrggbb");
      break;
    }
    const int index = std::atoi(words[0].c_str());
    if (!datapod_console_colour(index)) {
      ok = datapod_fail(b, shown, at + datapod_format("%d is not a console colour (0-15, 128-143)", index));
    } else if (line_of[index]) {
      ok = datapod_fail(b, shown,
                        at + datapod_format("colour %d is given twice (first on line %d)", index, line_of[index]));
    } else {
      line_of[index] = int(i + 1);
      const unsigned long rgb = std::strtoul(hex.c_str() + 1, nullptr, 16);
      p[3 * index] = uint8_t(rgb >> 16);
      p[3 * index + 1] = uint8_t(rgb >> 8);
      p[3 * index + 2] = uint8_t(rgb);
      if (index == 0 && rgb != 0) ok = datapod_fail(b, shown, at + "colour 0 must be black (#000000)");
    }
  }
  for (int index = 0; index < 256 && ok; index++)
    if (datapod_console_colour(index) && !line_of[index])
      ok = datapod_fail(b, shown, datapod_format("colour %d is missing", index));
  if (!ok) {
    wexo_destroy_palette(p);
    return nullptr;
  }
  return p;
}

// The first palette item of the manifests, depth first in slot order.
const datapod_entry *datapod_find_palette(const datapod_manifest *m, const datapod_manifest **owner) {
  for (const datapod_entry &e : m->entries) {
    if (e.kind == "palette") {
      *owner = m;
      return &e;
    }
    if (e.child) {
      const datapod_entry *found = datapod_find_palette(e.child, owner);
      if (found) return found;
    }
  }
  return nullptr;
}

// ------------------------------------------------------------ pictures

std::string datapod_colour_text(uint32_t argb) { return datapod_format("#%06x", unsigned(argb & 0xffffff)); }

cbitmap *datapod_read_png(datapod_build &b, const std::string &path, const std::string &shown) {
  cbuffer *f = datapod_read_file(b, path, shown);
  if (!f) return nullptr;
  cbitmap *image = wexo_load_png_from_file(f);
  wexo_fclose(f);
  if (!image) datapod_fail(b, shown, "is not a readable PNG (damaged or cut short)");
  return image;
}

// The palette index of an opaque colour among the allowed console colours, or -1.
int datapod_palette_index(const uint8_t *palette, uint32_t argb, bool extended) {
  const uint8_t r = uint8_t(argb >> 16), g = uint8_t(argb >> 8), bl = uint8_t(argb);
  if (r == 0 && g == 0 && bl == 0) return 0;
  for (int index = 1; index < (extended ? 144 : 16); index++) {
    if (!datapod_console_colour(index)) continue;
    if (palette[3 * index] == r && palette[3 * index + 1] == g && palette[3 * index + 2] == bl) return index;
  }
  return -1;
}

cbitmap *datapod_picture8(datapod_build &b, const std::string &path, const std::string &shown, bool extended) {
  if (!b.palette) {
    datapod_fail(b, shown, "no palette item to take its colours from");
    return nullptr;
  }
  cbitmap *image = datapod_read_png(b, path, shown);
  if (!image) return nullptr;
  cbitmap *out = wexo_create_bitmap(image->width, image->height, 8);
  bool ok = out != nullptr || datapod_fail(b, shown, "out of memory");
  for (int y = 0; y < image->height && ok; y++) {
    for (int x = 0; x < image->width && ok; x++) {
      const uint32_t argb = wexo_row32(image, y)[x];
      const uint32_t alpha = argb >> 24;
      int index = 0;
      if (alpha == 255) {
        index = datapod_palette_index(b.palette, argb, extended);
        if (index < 0) {
          const bool is_extended = !extended && datapod_palette_index(b.palette, argb, true) >= 0;
          ok = datapod_fail(b, shown,
                            datapod_format("pixel (%d, %d) colour %s ", x, y, datapod_colour_text(argb).c_str()) +
                                (is_extended ? "is an extended colour; this picture takes colours 0-15 only"
                                             : "is not a palette colour"));
        }
      } else if (alpha != 0) {
        ok = datapod_fail(b, shown, datapod_format("pixel (%d, %d) alpha %u is neither 0 nor 255", x, y, alpha));
      }
      if (ok) wexo_row8(out, y)[x] = uint8_t(index);
    }
  }
  wexo_destroy_bitmap(image);
  if (!ok) {
    wexo_destroy_bitmap(out);
    return nullptr;
  }
  return out;
}

cbitmap *datapod_picture32(datapod_build &b, const std::string &path, const std::string &shown, bool opaque) {
  cbitmap *image = datapod_read_png(b, path, shown);
  if (!image || !opaque) return image;
  for (int y = 0; y < image->height; y++) {
    for (int x = 0; x < image->width; x++) {
      const uint32_t alpha = wexo_row32(image, y)[x] >> 24;
      if (alpha != 255) {
        datapod_fail(b, shown, datapod_format("pixel (%d, %d) is not opaque (alpha %u)", x, y, alpha));
        wexo_destroy_bitmap(image);
        return nullptr;
      }
    }
  }
  return image;
}

// ------------------------------------------------------------ in-memory files

cbuffer *datapod_memory_file(datapod_build &b, const std::string &shown, const std::string &name, const void *data,
                             int32_t length) {
  cbuffer *f = wexo_create_buffer(length);
  if (!f) {
    datapod_fail(b, shown, "out of memory");
    return nullptr;
  }
  if (length > 0) std::memcpy(f->data, data, size_t(length));
  f->length = length;
  f->pos = 0;
  std::snprintf(f->name, sizeof f->name, "%s", name.c_str());
  return f;
}

cbuffer *datapod_title(datapod_build &b, const datapod_manifest &m, const datapod_entry &e) {
  const std::string &text = e.rest;
  const std::string at = datapod_line_at(e.line);
  if (int(text.size()) > DATAPOD_TITLE_MAX)
    return datapod_refuse(
        b, m.shown,
        at + datapod_format("the title has %d characters, more than %d", int(text.size()), DATAPOD_TITLE_MAX));
  for (size_t i = 0; i < text.size(); i++) {
    const char c = text[i];
    const bool fine =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '_';
    if (!fine)
      return datapod_refuse(b, m.shown,
                            at + datapod_format("the title's character %d ('%c') is not a letter, digit, "
                                                "space, '-' or '_'",
                                                int(i + 1), c >= 32 && c < 127 ? c : '?'));
  }
  return datapod_memory_file(b, m.shown, "title.txt", text.c_str(), int32_t(text.size() + 1));
}

// The header test of the text cart reader: the header text starts where the
// first line first holds its first letter.
bool datapod_has_cart_header(const cbuffer *f) {
  std::string first;
  for (int32_t i = 0; i < f->length && f->data[i] != '\n' && f->data[i] != '\r'; i++) first += char(f->data[i]);
  const size_t at = first.find(DATAPOD_CART_HEADER[0]);
  return at != std::string::npos && first.compare(at, sizeof DATAPOD_CART_HEADER - 1, DATAPOD_CART_HEADER) == 0;
}

cbuffer *datapod_textcart(datapod_build &b, const std::string &path, const std::string &shown) {
  cbuffer *f = datapod_read_file(b, path, shown);
  if (!f) return nullptr;
  cbuffer *out = nullptr;
  if (!datapod_has_cart_header(f))
    datapod_fail(b, shown, std::string("line 1 lacks the cart header \"") + DATAPOD_CART_HEADER + "\"");
  else
    out = datapod_memory_file(b, shown, datapod_base_name(path), f->data, f->length);
  wexo_fclose(f);
  return out;
}

bool datapod_cart_name_ok(const std::string &name) {
  if (name.size() < 4 || int(name.size()) > DATAPOD_CART_NAME_MAX || name[0] == '.') return false;
  if (name.compare(name.size() - 3, 3, ".vn") != 0) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
          c == '.'))
      return false;
  return true;
}

// A 32 KiB cart image, built by the cart library's image writer (the code
// compressed when that is smaller). The source is a text cart (line 1 holds
// the cart header: code, sprites, map, flags, sound and music) or a Lua
// source (UTF-8 code only; everything else of the cart stays zero).
cbuffer *datapod_cart(datapod_build &b, const datapod_manifest &m, const datapod_entry &e) {
  const std::string &name = e.args[1];
  if (!datapod_cart_name_ok(name))
    return datapod_refuse(b, m.shown,
                          datapod_line_at(e.line) + "the cart name '" + name +
                              "' is not a file name ending in .vn of at most 63 letters, digits, '-', '_' "
                              "or '.'");
  std::string path, shown;
  if (!datapod_source_name(b, m, e, e.args[0], path, shown)) return nullptr;
  cbuffer *f = datapod_read_file(b, path, shown);
  if (!f) return nullptr;
  vorn5_cart *cart = nullptr;
  if (datapod_has_cart_header(f)) {
    cfile *text = wexo_fopen_memory(f->data, f->length);
    cart = text ? wexo_load_vorn5_cart_from_file(text, 0) : nullptr;
    wexo_fclose(text);
    wexo_fclose(f);
    if (!cart)
      return datapod_refuse(b, shown,
                            pstate.cart_state.text_cart_error == 1   ? "the text cart is of a future version"
                            : pstate.cart_state.text_cart_error == 2 ? "the text cart's code is too long"
                                                                     : "the text cart could not be read");
  } else {
    int line = 1;
    for (int32_t i = 0; i < f->length; i++) {
      if (f->data[i] == 0) {
        wexo_fclose(f);
        return datapod_refuse(b, shown, datapod_format("line %d holds a zero byte", line));
      }
      if (f->data[i] == '\n') line++;
    }
    cart = wexo_create_vorn5_cart();
    if (!cart) {
      wexo_fclose(f);
      return datapod_refuse(b, shown, "out of memory");
    }
    const int32_t n =
        wexo_utf8_to_glyphs(reinterpret_cast<const char *>(f->data), f->length, cart->code, VORN5_CODE_BLOCK);
    wexo_fclose(f);
    if (n > VORN5_CODE_MAX_CHARS) {
      wexo_destroy_vorn5_cart(cart);
      return datapod_refuse(b, shown, datapod_format("the code is longer than %d characters", VORN5_CODE_MAX_CHARS));
    }
    cart->code[n] = 0;
  }
  std::vector<uint8_t> image(VORN5_CART_32K_BYTES, 0);
  const int built = save_vorn5_cart_32k(cart, image.data());
  wexo_destroy_vorn5_cart(cart);
  if (built != 0)
    return datapod_refuse(b, shown,
                          built == 2 ? std::string("the code holds an include line")
                                     : datapod_format("the compressed code is %d bytes, more than the %d of a cart image",
                                                      int(last_save_vorn5_cart_32k_ex_comp_len), int(VORN5_CODE_AREA_BYTES)));
  return datapod_memory_file(b, shown, name, image.data(), VORN5_CART_32K_BYTES);
}

bool datapod_stream_name_ok(const std::string &name) {
  return !name.empty() && int(name.size()) <= DATAPOD_CART_NAME_MAX;
}

cbuffer *datapod_file(datapod_build &b, const datapod_manifest &m, const datapod_entry &e) {
  const std::string &name = e.args[0];
  if (!datapod_stream_name_ok(name))
    return datapod_refuse(b, m.shown, datapod_line_at(e.line) + "the file name '" + name + "' is longer than 63");
  std::string path, shown;
  if (!datapod_source_name(b, m, e, e.args[1], path, shown)) return nullptr;
  cbuffer *f = datapod_read_file(b, path, shown);
  if (!f) return nullptr;
  cbuffer *out = datapod_memory_file(b, shown, name, f->data, f->length);
  wexo_fclose(f);
  return out;
}

int datapod_hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

cbuffer *datapod_blob(datapod_build &b, const datapod_manifest &m, const datapod_entry &e) {
  const std::string &name = e.args[0];
  const std::string at = datapod_line_at(e.line);
  if (!datapod_stream_name_ok(name))
    return datapod_refuse(b, m.shown, at + "the file name '" + name + "' is longer than 63");
  if (!datapod_digits(e.args[1], 8) || std::atol(e.args[1].c_str()) > DATAPOD_FILE_LIMIT)
    return datapod_refuse(b, m.shown, at + "the size '" + e.args[1] + "' is not a number up to 64 MiB");
  if (e.args.size() == 3) return datapod_refuse(b, m.shown, at + "an offset needs its hex bytes");
  const int32_t size = int32_t(std::atol(e.args[1].c_str()));
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  for (int32_t i = 0; i < size; i++) bytes[size_t(i)] = uint8_t((uint32_t(i) * 7 + uint32_t(i) / 256) & 0xff);
  if (e.args.size() == 4) {
    const std::string &hex = e.args[3];
    bool ok = datapod_digits(e.args[2], 8) && hex.size() % 2 == 0;
    for (char c : hex) ok = ok && datapod_hex_digit(c) >= 0;
    const long offset = std::atol(e.args[2].c_str());
    if (!ok || offset + long(hex.size() / 2) > size)
      return datapod_refuse(b, m.shown, at + "the bytes '" + hex + "' at '" + e.args[2] + "' do not fit the blob");
    for (size_t k = 0; k < hex.size() / 2; k++)
      bytes[size_t(offset) + k] = uint8_t(datapod_hex_digit(hex[2 * k]) * 16 + datapod_hex_digit(hex[2 * k + 1]));
  }
  return datapod_memory_file(b, m.shown, name, bytes.data(), size);
}

// ------------------------------------------------------------ fonts

void datapod_glyph_cell(int code, int &x, int &y, int &w) {
  if (code < 128) {
    x = 4 * (code % 32);
    y = 6 * (code / 32);
    w = 3;
  } else {
    x = 8 * ((code - 128) % 16);
    y = 24 + 6 * ((code - 128) / 16);
    w = 7;
  }
}

// The sheet as ink (1) and paper (0), checked; empty on failure.
std::vector<uint8_t> datapod_sheet_ink(datapod_build &b, const cbitmap *sheet, const std::string &shown) {
  std::vector<uint8_t> ink(size_t(DATAPOD_SHEET_W * DATAPOD_SHEET_H), 0);
  for (int y = 0; y < DATAPOD_SHEET_H; y++) {
    for (int x = 0; x < DATAPOD_SHEET_W; x++) {
      const uint32_t argb = wexo_row32(sheet, y)[x];
      if (argb == 0xffffffffu) {
        ink[size_t(y * DATAPOD_SHEET_W + x)] = 1;
      } else if ((argb >> 24) != 0 && argb != 0xff000000u) {
        datapod_fail(b, shown,
                     datapod_format("pixel (%d, %d) colour %s alpha %u is neither ink (opaque #ffffff) "
                                    "nor paper (clear or #000000)",
                                    x, y, datapod_colour_text(argb).c_str(), unsigned(argb >> 24)));
        return {};
      }
    }
  }
  // Every set pixel must lie inside its cell's glyph.
  for (int y = 0; y < DATAPOD_SHEET_H; y++) {
    for (int x = 0; x < DATAPOD_SHEET_W; x++) {
      if (!ink[size_t(y * DATAPOD_SHEET_W + x)]) continue;
      const int code = y < 24 ? (y / 6) * 32 + x / 4 : 128 + ((y - 24) / 6) * 16 + x / 8;
      int cx, cy, w;
      datapod_glyph_cell(code, cx, cy, w);
      if (x - cx >= w || y - cy >= 5) {
        datapod_fail(b, shown, datapod_format("pixel (%d, %d) is set outside glyph %d", x, y, code));
        return {};
      }
    }
  }
  return ink;
}

cbuffer *datapod_font(datapod_build &b, const datapod_manifest &m, const datapod_entry &e) {
  int count = 256;
  if (e.args.size() > 1) {
    if (!datapod_digits(e.args[1], 3) || std::atoi(e.args[1].c_str()) < 1 || std::atoi(e.args[1].c_str()) > 256)
      return datapod_refuse(
          b, m.shown, datapod_line_at(e.line) + "the glyph count '" + e.args[1] + "' is not a number from 1 to 256");
    count = std::atoi(e.args[1].c_str());
  }
  std::string path, shown;
  if (!datapod_source_name(b, m, e, e.args[0], path, shown)) return nullptr;
  cbitmap *sheet = datapod_read_png(b, path, shown);
  if (!sheet) return nullptr;
  if (sheet->width != DATAPOD_SHEET_W || sheet->height != DATAPOD_SHEET_H) {
    datapod_fail(b, shown,
                 datapod_format("the sheet is %d x %d, not %d x %d", sheet->width, sheet->height, DATAPOD_SHEET_W,
                                DATAPOD_SHEET_H));
    wexo_destroy_bitmap(sheet);
    return nullptr;
  }
  const std::vector<uint8_t> ink = datapod_sheet_ink(b, sheet, shown);
  wexo_destroy_bitmap(sheet);
  if (ink.empty()) return nullptr;
  cpod *font = wexo_create_pod(count);
  bool ok = font != nullptr || datapod_fail(b, shown, "out of memory");
  if (ok) std::snprintf(font->name, sizeof font->name, "font");
  for (int code = 0; code < count && ok; code++) {
    int cx, cy, w;
    datapod_glyph_cell(code, cx, cy, w);
    cbitmap *glyph = wexo_create_bitmap(w, 5, 8);
    if (!glyph || cpod_add_item(font, CPOD_BITMAP, glyph) < 0) {
      wexo_destroy_bitmap(glyph);
      ok = datapod_fail(b, shown, "out of memory");
      break;
    }
    for (int y = 0; y < 5; y++)
      for (int x = 0; x < w; x++) wexo_row8(glyph, y)[x] = ink[size_t((cy + y) * DATAPOD_SHEET_W + cx + x)] ? 7 : 0;
  }
  cbuffer *out = nullptr;
  if (ok) {
    cbuffer *bytes = wexo_create_buffer(4096);
    if (bytes && wexo_save_pod_file(nullptr, font, bytes) == WEXO_POD_SAVED)
      out = datapod_memory_file(b, shown, datapod_without_extension(datapod_base_name(path)) + ".pod", bytes->data,
                                bytes->length);
    else
      datapod_fail(b, shown, "the font pod could not be written");
    wexo_fclose(bytes);
  }
  wexo_destroy_pod(font);
  return out;
}

// ------------------------------------------------------------ pods

cpod *datapod_build_pod(datapod_build &b, const datapod_manifest &m, const std::string &name);

// One item of a manifest into the pod (at its next slot).
bool datapod_add(datapod_build &b, cpod *pod, const datapod_manifest &m, const datapod_entry &e) {
  std::string path, shown;
  if (e.kind != "title" && e.kind != "cart" && e.kind != "font" && e.kind != "file" && e.kind != "blob" &&
      !datapod_source_name(b, m, e, e.args[0], path, shown))
    return false;
  int32_t type = CPOD_BITMAP;
  void *item = nullptr;
  if (e.kind == "palette") {
    type = CPOD_PALETTE;
    item = datapod_read_palette(b, path, shown);
  } else if (e.kind == "bitmap8" || e.kind == "screen8") {
    item = datapod_picture8(b, path, shown, e.kind == "bitmap8");
  } else if (e.kind == "bitmap32" || e.kind == "opaque32") {
    item = datapod_picture32(b, path, shown, e.kind == "opaque32");
  } else {
    type = CPOD_FILE;
    if (e.kind == "title") {
      item = datapod_title(b, m, e);
    } else if (e.kind == "textcart") {
      item = datapod_textcart(b, path, shown);
    } else if (e.kind == "cart") {
      item = datapod_cart(b, m, e);
    } else if (e.kind == "font") {
      item = datapod_font(b, m, e);
    } else if (e.kind == "file") {
      item = datapod_file(b, m, e);
    } else if (e.kind == "blob") {
      item = datapod_blob(b, m, e);
    } else {  // pod
      const std::string name = datapod_without_extension(datapod_base_name(path));
      cpod *child = datapod_build_pod(b, *e.child, name);
      if (child) {
        cbuffer *bytes = wexo_create_buffer(4096);
        if (bytes && wexo_save_pod_file(nullptr, child, bytes) == WEXO_POD_SAVED)
          item = datapod_memory_file(b, shown, name + ".pod", bytes->data, bytes->length);
        else
          datapod_fail(b, shown, "the pod could not be written");
        wexo_fclose(bytes);
        wexo_destroy_pod(child);
      }
    }
  }
  if (!item) return false;
  if (cpod_add_item(pod, type, item) != e.slot) {
    // A fresh pod hands out its slots in order, so this cannot happen; the
    // item is the pod's now and goes with it.
    return datapod_fail(b, m.shown, datapod_line_at(e.line) + "the item did not land in its slot");
  }
  return true;
}

cpod *datapod_build_pod(datapod_build &b, const datapod_manifest &m, const std::string &name) {
  cpod *pod = wexo_create_pod(m.entries.back().slot + 1);
  if (!pod) return datapod_refuse(b, m.shown, "out of memory");
  std::snprintf(pod->name, sizeof pod->name, "%s", name.c_str());
  bool ok = true;
  int slot = 0;
  for (const datapod_entry &e : m.entries) {
    for (; slot < e.slot && ok; slot++) {
      cbitmap *placeholder = wexo_create_bitmap(1, 1, 8);
      ok = placeholder && cpod_add_item(pod, CPOD_BITMAP, placeholder) == slot;
      if (!ok) {
        wexo_destroy_bitmap(placeholder);
        datapod_fail(b, m.shown, "out of memory");
      }
    }
    if (!ok || !datapod_add(b, pod, m, e)) {
      ok = false;
      break;
    }
    slot = e.slot + 1;
  }
  if (!ok) {
    wexo_destroy_pod(pod);
    return nullptr;
  }
  return pod;
}

// ------------------------------------------------------------ output

// Writes the bytes to a new temporary file beside out, then renames it over
// out; an error removes the temporary file and leaves out alone.
bool datapod_write(datapod_build &b, const std::string &out, const uint8_t *data, int32_t length) {
  std::string tmp = out + ".tmp-XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back(0);
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return datapod_fail(b, out, std::string("cannot be written: ") + std::strerror(errno));
  bool ok = true;
  int32_t done = 0;
  while (ok && done < length) {
    const ssize_t n = ::write(fd, data + done, size_t(length - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += int32_t(n);
  }
  ok = ::fchmod(fd, 0644) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(name.data(), out.c_str()) == 0;
  if (!ok) {
    const int error = errno;
    ::unlink(name.data());
    return datapod_fail(b, out, std::string("cannot be written: ") + std::strerror(error));
  }
  return true;
}

bool datapod_run(datapod_build &b, const std::string &source_dir, const std::string &out) {
  std::string folder = source_dir;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  datapod_manifest *top = datapod_read_manifest(b, folder + "manifest.txt", "manifest.txt", 0);
  if (!top) return false;
  const datapod_manifest *owner = nullptr;
  const datapod_entry *palette = datapod_find_palette(top, &owner);
  if (palette) {
    std::string path, shown;
    if (!datapod_source_name(b, *owner, *palette, palette->args[0], path, shown)) return false;
    b.palette = datapod_read_palette(b, path, shown);
    if (!b.palette) return false;
  }
  cpod *pod = datapod_build_pod(b, *top, "data");
  if (!pod) return false;
  cbuffer *bytes = wexo_create_buffer(1 << 16);
  bool ok = bytes && wexo_save_pod_file(nullptr, pod, bytes) == WEXO_POD_SAVED;
  if (!ok) datapod_fail(b, out, "the container could not be written");
  if (ok) ok = datapod_write(b, out, bytes->data, bytes->length);
  wexo_fclose(bytes);
  wexo_destroy_pod(pod);
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fputs("usage: datapod SOURCE_DIR OUT\n", stderr);
    return 2;
  }
  // Packed chunks: the container is what an exported player ships.
  cconfig.compress_pods = 1;
  datapod_build b{"", nullptr, {}};
  const bool ok = datapod_run(b, argv[1], argv[2]);
  wexo_destroy_palette(b.palette);
  for (datapod_manifest *m : b.manifests) delete m;
  if (!ok) {
    std::fprintf(stderr, "%s\n", b.error.c_str());
    return 1;
  }
  return 0;
}
