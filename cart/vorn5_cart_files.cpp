// PNG and ROM cart files, Lua sources, the any-format loader, the extension
// rule and labels from cart files.
//
// Invariants:
// - hidden bytes are made from and read from channel values (A, R, G, B of
//   each 0xAARRGGBB pixel), never from byte offsets in memory;
// - a reader that fails after it made its record destroys the record;
// - every writer goes through vorn5_write_file_safely: a file is replaced
//   whole or not at all, and a failed write is reported;
// - readers of outside files bound what they read before they allocate for
//   it (the ROM reader reads at most 32,768 bytes, the Lua reader 131,071).
#include "vorn5_cart_files.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vorn5_app.h"
#include "vorn5_cart_image.h"
#include "vorn5_cart_text.h"
#include "vorn5_frontend.h"
#include "vorn5_gfx.h"
#include "vorn5_machine.h"
#include "vorn5_memory.h"
#include "vorn5_report.h"
#include "wexo_bitmap.h"
#include "wexo_file.h"
#include "wexo_glyphs.h"
#include "wexo_image.h"
#include "wexo_mem.h"
#include "wexo_pod.h"
#include "wexo_stream.h"
#include "wexo_string.h"
#include "wexo_system.h"
#include "wexo_text.h"

namespace {

// Turns cart records into files and files back into records. Both savers first have
// save_vorn5_cart_32k_ex build the 32 KiB image: the PNG saver spreads it over the pixels of a
// drawn card, while the ROM saver writes it, or only its code block, unchanged. The PNG, ROM and
// script readers rebuild that image and hand it to create_vorn5_cart_from_32k; the Lua and hex
// readers fill a new record directly. When a PNG loads by path, take_label_from opens the same
// path again for the label. Two results travel through shared state: app.png_load_error and the
// code length left by the last image build.
constexpr uint32_t kTitleColour = 0xfffff8f0u;
constexpr uint32_t kFixedTextColour = 0xffa0a0a0u;
constexpr int kCardPicture = 145;
constexpr int kPngLevel = 2;

bool contains_nocase(const char *text, const char *part) { return text && wexo_strcasestr(text, part) != nullptr; }

// The 20 raw bytes of the SHA-1 of data.
void sha1_bytes(const uint8_t *data, size_t len, uint8_t out[20]) {
  char hex[41];
  wexo_sha1(data, len, hex);
  // Each pair of hex digits makes one byte, high digit first: "a9" gives 10 * 16 + 9 = 169.
  for (int i = 0; i < 20; i++) out[i] = uint8_t(hexchar2int(hex[2 * i]) * 16 + hexchar2int(hex[2 * i + 1]));
}

// Line n (0 or 1) of a code text, without its newline.
std::string code_line(const char *code, int n) {
  const char *p = code ? code : "";
  // A text with too few lines leaves p on the final NUL, so the result is an empty string and the
  // card gets no title there.
  for (int i = 0; i < n && *p; i++) {
    const char *nl = std::strchr(p, '\n');
    p = nl ? nl + 1 : p + std::strlen(p);
  }
  const char *end = std::strchr(p, '\n');
  return end ? std::string(p, size_t(end - p)) : std::string(p);
}

void draw_card(vorn5_cart *cart, cbitmap *card) {
  const cbitmap *picture =
      pstate.resource_pod ? static_cast<const cbitmap *>(cpod_get_item(pstate.resource_pod, kCardPicture, CPOD_BITMAP))
                          : nullptr;
  // Without a 32-bit picture the card keeps the pixels it was created with, and the label and
  // texts are still drawn.
  if (picture && picture->depth == 32)
    wexo_blit(const_cast<cbitmap *>(picture), card, 0, 0, 0, 0, VORN5_PNG_CART_W, VORN5_PNG_CART_H);
  // An 8-bit label holds palette indices, so it needs wexo_palette to become colours on the 32-bit
  // card. create_label_from_file cuts the label out at this same 16, 24 position; the two must
  // change together.
  if (cart->label && cart->label->depth == 8 && wexo_palette) wexo_blit(cart->label, card, 0, 0, 16, 24, 128, 128);
  draw_cart_comment(card, code_line(cart->code, 0).c_str(), 18, 167);
  draw_cart_comment(card, code_line(cart->code, 1).c_str(), 18, 175);
  wexo_draw_text_ex(card, "vorn-5 cartridge", pstate.font_pod, 18, 187, WEXO_TEXT_ONE_COLOUR, kFixedTextColour);
}

// The ROM file's bytes: the first 32,768 at most, and the file's size.
bool read_rom_bytes(const char *path, std::vector<uint8_t> *bytes, int64_t *size) {
  cfile *f = wexo_fopen(path, "rb");
  if (!f) return false;
  bool ok = false;
  if (f->kind == WEXO_FILE_DISK && f->file) {
    struct stat st;
    if (fstat(fileno(f->file), &st) == 0 && S_ISREG(st.st_mode)) {
      *size = int64_t(st.st_size);
      // *size keeps the full length while the buffer stops at 32,768 bytes, so the caller can
      // still tell a code block from a longer file. An empty file succeeds with no bytes.
      bytes->assign(size_t(std::min<int64_t>(*size, VORN5_CART_32K_BYTES)), 0);
      ok = wexo_fread(bytes->data(), 1, bytes->size(), f) == bytes->size();
    }
  }
  wexo_fclose(f);
  return ok;
}

}  // namespace

// ------------------------------------------------------------ card texts

int cart_comment_text(const char *line, char *out) {
  out[0] = '\0';
  if (!line || line[0] != '-' || line[1] != '-') return 0;
  const char *p = line + 2;
  // Only one space is dropped, so further indentation stays in the title. A bare "--" gives an
  // empty title and still returns 1.
  if (*p == ' ') p++;
  size_t n = 0;
  while (p[n] && p[n] != '\n' && n < 31) n++;
  std::memcpy(out, p, n);
  out[n] = '\0';
  return 1;
}

void draw_cart_comment(cbitmap *bitmap, const char *text, int x, int y) {
  char title[32];
  if (bitmap && cart_comment_text(text, title))
    wexo_draw_text_ex(bitmap, title, pstate.font_pod, x, y, WEXO_TEXT_ONE_COLOUR, kTitleColour);
}

// ------------------------------------------------------------ PNG carts

int save_vorn5_cart_png_ex(vorn5_cart *cart, const char *path, int flatten) {
  // Zero-filled because the digest ends at trailer byte 25; bytes 26 to 31 are then written as
  // zeros.
  std::vector<uint8_t> hidden(VORN5_PNG_HIDDEN_BYTES, 0);
  if (!cart || save_vorn5_cart_32k_ex(cart, hidden.data(), flatten) != 0) {
    vorn_print_col("could not compress code", 8);
    return 2;
  }
  uint8_t *trailer = hidden.data() + VORN5_CART_32K_BYTES;
  trailer[0] = VORN5_PNG_CART_VERSION;
  trailer[1] = 0;
  trailer[2] = 2;
  trailer[3] = 5;
  trailer[4] = uint8_t(VORN5_PLATFORM_LETTER);
  trailer[5] = 2;
  // The digest covers the 32,768 image bytes and not the trailer. The reader hashes the same
  // range, so a change to it here would make it reject new files.
  sha1_bytes(hidden.data(), VORN5_CART_32K_BYTES, trailer + 6);

  cbitmap *card = wexo_create_bitmap(VORN5_PNG_CART_W, VORN5_PNG_CART_H, 32);
  if (!card) return 1;
  // The drawing must be finished before the loop below, since anything drawn later would overwrite
  // hidden bits.
  draw_card(cart, card);
  // 160 x 205 is 32,800, one pixel for each hidden byte. Byte k lies in row k / 160, column k %
  // 160, so the trailer starts at k = 32,768 in row 204, column 128, and ends on the last pixel.
  for (int k = 0; k < VORN5_PNG_HIDDEN_BYTES; k++) {
    uint32_t &p = wexo_row32(card, k / VORN5_PNG_CART_W)[k % VORN5_PNG_CART_W];
    const uint32_t b = hidden[size_t(k)];
    // Masking with 0xfc clears the two low bits of each channel, so a drawn colour moves by at
    // most 3 per channel.
    const uint32_t a = (p >> 24) & 0xfc, r = (p >> 16) & 0xfc, g = (p >> 8) & 0xfc, bl = p & 0xfc;
    // The byte's highest bit pair goes to alpha and its lowest to blue: 0xe4 (11 10 01 00) puts 3
    // in A, 2 in R, 1 in G and 0 in B.
    p = (a | (b >> 6 & 3)) << 24 | (r | (b >> 4 & 3)) << 16 | (g | (b >> 2 & 3)) << 8 | (bl | (b & 3));
  }
  cbuffer *encoded = wexo_create_buffer(1 << 16);
  // The hidden bits do not compress: a low level costs little in size.
  int result = encoded && wexo_encode_png(card, encoded, kPngLevel) == 0 ? 0 : 1;
  // The path is touched only once the whole PNG exists in memory, so a failed encode leaves an old
  // cart in place.
  if (result == 0) result = vorn5_write_file_safely(path, encoded->data, size_t(encoded->length));
  wexo_destroy_buffer(encoded);
  wexo_destroy_bitmap(card);
  return result;
}

int save_vorn5_cart_png(vorn5_cart *cart, const char *path) { return save_vorn5_cart_png_ex(cart, path, 0); }
int save_vorn5_cart_png_flattened(vorn5_cart *cart, const char *path) { return save_vorn5_cart_png_ex(cart, path, 1); }

// The stream stays open; closing it is the caller's job, on failure too.
vorn5_cart *load_vorn5_cart_png_from_file(cfile *f) {
  app.png_load_error = 0;
  if (!f) {
    app.png_load_error = 2;
    return nullptr;
  }
  cbitmap *picture = wexo_load_png_from_file(f);
  if (!picture) {
    app.png_load_error = 1;
    return nullptr;
  }
  // The loop below indexes 160 x 205 pixels of 32 bits without further checks, so any other shape
  // has to be turned away first.
  if (picture->width != VORN5_PNG_CART_W || picture->height != VORN5_PNG_CART_H || picture->depth != 32) {
    wexo_destroy_bitmap(picture);
    app.png_load_error = 5;
    return nullptr;
  }
  std::vector<uint8_t> hidden(VORN5_PNG_HIDDEN_BYTES);
  for (int k = 0; k < VORN5_PNG_HIDDEN_BYTES; k++) {
    const uint32_t p = wexo_row32(picture, k / VORN5_PNG_CART_W)[k % VORN5_PNG_CART_W];
    // Undoes the writer's packing: channel pairs 3, 2, 1, 0 give 192 + 32 + 4 + 0 = 0xe4.
    hidden[size_t(k)] = uint8_t((p >> 24 & 3) << 6 | (p >> 16 & 3) << 4 | (p >> 8 & 3) << 2 | (p & 3));
  }
  wexo_destroy_bitmap(picture);
  const int version = hidden[VORN5_CART_32K_BYTES];
  // The writer records version 38, so 39 is the first one that needs app.accept_future. An
  // accepted cart keeps its own version number in the record.
  if (version >= 39) {
    if (app.accept_future) {
      show_message("loading future cart version", 1500);
    } else {
      vorn_print_2("future version: %d", version, 0);
      app.png_load_error = 3;
      return nullptr;
    }
  }
  vorn5_cart *c = create_vorn5_cart_from_32k(hidden.data(), version);
  if (!c) return nullptr;
  const uint8_t *stored = hidden.data() + VORN5_CART_32K_BYTES + 6;
  // A stored digest of twenty zero bytes counts as absent, and the comparison is skipped.
  bool zero = true;
  for (int i = 0; i < 20; i++) zero &= stored[i] == 0;
  if (!zero) {
    uint8_t digest[20];
    sha1_bytes(hidden.data(), VORN5_CART_32K_BYTES, digest);
    if (std::memcmp(digest, stored, 20) != 0) {
      vorn_print("cartridge data is corrupted");
      app.png_load_error = 4;
      // The record was built before the digest check, so it has to be released here.
      wexo_destroy_vorn5_cart(c);
      return nullptr;
    }
  }
  return c;
}

namespace {

// The picture's label in place of the record's own.
void take_label_from(vorn5_cart *c, const char *path) {
  cbitmap *label = create_label_from_file(path);
  if (!label) return;
  // The record owns its label: the old one is freed before the new one is handed over. When no
  // label could be made, the early return keeps the old one.
  wexo_destroy_bitmap(c->label);
  c->label = label;
}

}  // namespace

vorn5_cart *load_vorn5_cart_png(const char *path) {
  cfile *f = path ? wexo_fopen(path, "rb") : nullptr;
  vorn5_cart *c = load_vorn5_cart_png_from_file(f);
  wexo_fclose(f);
  // Runs after the stream is closed, because the label code opens the path itself.
  if (c) take_label_from(c, path);
  return c;
}

cbitmap *create_label_from_file(const char *path) {
  if (!path || !*path) return nullptr;
  if (contains_nocase(path, ".png")) {
    cbitmap *picture = wexo_load_png(path);
    cbitmap *label = nullptr;
    if (picture && picture->width == VORN5_PNG_CART_W && picture->height == VORN5_PNG_CART_H &&
        picture->depth == 32) {
      cbitmap *area = wexo_create_bitmap(128, 128, 32);
      label = wexo_create_bitmap(128, 128, 8);
      if (area && label) {
        // Lifts the label area out of the card first, as the conversion to palette indices works
        // on a whole 128 x 128 bitmap.
        wexo_blit(picture, area, 16, 24, 0, 0, 128, 128);
        vorn5_convert_bitmap(area, label, wexo_palette);
      }
      wexo_destroy_bitmap(area);
    }
    wexo_destroy_bitmap(picture);
    return label;
  }
  vorn5_cart *c = wexo_load_vorn5_cart(path);
  cbitmap *label = nullptr;
  if (c && c->label) {
    // The cart's label goes away with the cart below, so the caller gets a copy of its own.
    label = wexo_create_bitmap(128, 128, 8);
    if (label) wexo_blit(c->label, label, 0, 0, 0, 0, 128, 128);
  }
  wexo_destroy_vorn5_cart(c);
  return label;
}

// ------------------------------------------------------------ ROM files

int save_vorn5_cart_rom_ex(vorn5_cart *cart, const char *path, int code_only) {
  std::vector<uint8_t> image(VORN5_CART_32K_BYTES, 0);
  // Flattening is always on here, so include lines are expanded in a ROM file, while
  // save_vorn5_cart_png leaves them as they are.
  if (!cart || !path || save_vorn5_cart_32k_ex(cart, image.data(), 1) != 0) {
    vorn_print_col("could not compress code", 8);
    return 1;
  }
  // This global is overwritten by each image build, so it is read straight after the successful
  // one. It gives the block's true length, without the zero bytes that follow it in the image.
  const int code_len = last_save_vorn5_cart_32k_ex_comp_len;
  const uint8_t *block = image.data() + VORN5_CODE_AREA;
  // Tested before code_only, so a clipboard path never reaches the file writer.
  if (std::strstr(path, "@clip")) {
    std::string hex;
    for (int i = 0; i < code_len; i++) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", block[i]);
      hex += two;
      // Breaks the dump after every 32 bytes, which is 64 digits a line.
      if (i % 32 == 31) hex += '\n';
    }
    wexo_set_clipboard_text(hex.c_str());
    vorn_print_2("hexdump %d bytes to clipboard", code_len, 0);
    return 0;
  }
  if (code_only) {
    if (vorn5_write_file_safely(path, block, size_t(code_len)) != 0) return 1;
    vorn_print_2("writing %d bytes (code only)", code_len, 0);
    return 0;
  }
  if (vorn5_write_file_safely(path, image.data(), image.size()) != 0) return 1;
  vorn_print_2("writing %d bytes", VORN5_CART_32K_BYTES, 0);
  return 0;
}

int save_vorn5_cart_rom(vorn5_cart *cart, const char *path) { return save_vorn5_cart_rom_ex(cart, path, 0); }

vorn5_cart *load_vorn5_cart_rom(const char *path) {
  std::vector<uint8_t> image;
  int64_t size = 0;
  if (!path || !read_rom_bytes(path, &image, &size)) return nullptr;
  // A file shorter than the image is padded with zeros, and the move below needs the full length
  // to write into.
  image.resize(VORN5_CART_32K_BYTES, 0);
  // The decision uses the file's size: 15,616 bytes or fewer are taken as code, 15,617 or more as
  // an image from address 0.
  if (size <= VORN5_CODE_AREA_BYTES) {  // a code block alone
    // The block moves to 0x4300 (17,152) and ends exactly at 32,768. Its old place is then
    // cleared, or the code would also be read as cart memory.
    std::memmove(image.data() + VORN5_CODE_AREA, image.data(), VORN5_CODE_AREA_BYTES);
    std::memset(image.data(), 0, VORN5_CODE_AREA_BYTES);
  }
  return create_vorn5_cart_from_32k(image.data(), 38);
}

// ------------------------------------------------------------ Lua sources

vorn5_cart *load_vorn5_cart_lua(const char *path) {
  cfile *f = path ? wexo_fopen(path, "rb") : nullptr;
  if (!f) return nullptr;
  vorn5_cart *c = wexo_create_vorn5_cart();
  if (!c) {
    wexo_fclose(f);
    return nullptr;
  }
  std::vector<uint8_t> raw(VORN5_LUA_FILE_MAX);
  // Longer sources are cut at the buffer's size; n is what was really read, and the checks below
  // rely on it.
  const size_t n = wexo_fread(raw.data(), 1, raw.size(), f);
  wexo_fclose(f);
  raw.resize(n);
  auto starts = [&](std::initializer_list<int> bytes) {
    size_t i = 0;
    for (int b : bytes) {
      if (i >= n || raw[i] != b) return false;
      i++;
    }
    return true;
  };
  // Separates the two-byte marks from four-byte ones: ff fe 00 00 is UTF-32, while ff fe followed
  // by other bytes is UTF-16.
  const bool tail_zero = n >= 4 && raw[2] == 0 && raw[3] == 0;
  // unit is the bytes per character, start the length of the mark to skip, and carrier the
  // position in a unit of the low byte. With no mark the file is read byte by byte from 0.
  size_t unit = 1, start = 0, carrier = 0;
  if (starts({0x00, 0x00, 0xfe, 0xff})) unit = 4, start = 4, carrier = 3;
  else if (starts({0xef, 0xbb, 0xbf})) unit = 1, start = 3, carrier = 0;
  else if (starts({0xfe, 0xff}) && !tail_zero) unit = 2, start = 2, carrier = 1;
  else if (starts({0xff, 0xfe, 0x00, 0x00})) unit = 4, start = 4, carrier = 0;
  else if (starts({0xff, 0xfe}) && !tail_zero) unit = 2, start = 2, carrier = 0;
  // Three characters per source byte at most ("_x" and two digits a byte).
  std::string text;
  text.reserve(3 * n + 2);
  // An incomplete unit at the end of the file is dropped.
  for (size_t at = start; at + unit <= n; at += unit) {
    bool plain = true;
    // A unit is plain when every byte except the carrier is zero. Single-byte units always are, so
    // UTF-8 passes through untouched.
    for (size_t i = 0; i < unit; i++) plain &= i == carrier || raw[at + i] == 0;
    if (plain) {
      // Carriage returns (13) are left out, which turns CR LF line ends into LF.
      if (raw[at + carrier] != 13) text += char(raw[at + carrier]);
      continue;
    }
    // Wider characters become their bytes in file order: U+263A gives "_x3a26" from a
    // little-endian file and "_x263a" from a big-endian one.
    text += "_x";
    for (size_t i = 0; i < unit; i++) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", raw[at + i]);
      text += two;
    }
  }
  text += '\n';
  const int32_t len = wexo_utf8_to_glyphs(text.data(), int32_t(text.size()), c->code, 65535);
  c->code[len] = '\n';
  c->code[len + 1] = '\0';
  return c;
}

// ------------------------------------------------------------ dormant readers

vorn5_cart *load_vorn5_cart_hex(const char *path) {
  cfile *f = path ? wexo_fopen(path, "r") : nullptr;
  if (!f) return nullptr;
  vorn5_cart *c = wexo_create_vorn5_cart();
  std::vector<char> text(34305, 0);
  const size_t n = wexo_fread(text.data(), 1, 34304, f);
  wexo_fclose(f);
  if (!c) return nullptr;
  for (int a = 0; a < VORN5_CART_IMAGE_BYTES; a++) {
    unsigned v = 0;
    // Byte a is read from characters 2a and 2a + 1, with no separators skipped, so the digits must
    // run on without line breaks. Addresses past the end of the text get 0.
    if (size_t(2 * a) < n) {
      char pair[3] = {text[size_t(2 * a)], size_t(2 * a + 1) < n ? text[size_t(2 * a + 1)] : '\0', '\0'};
      if (std::sscanf(pair, "%2x", &v) != 1) v = 0;
    }
    vorn5_poke(nullptr, c, a, int(v));
  }
  return c;
}

vorn5_cart *load_vorn5_cart_js(const char *path) {
  cbuffer *b = path ? wexo_load_file(path) : nullptr;
  if (!b) return nullptr;
  const std::string text(reinterpret_cast<const char *>(b->data), size_t(b->length));
  wexo_destroy_buffer(b);
  const size_t at = text.find("_cartdat=[");
  if (at == std::string::npos) return nullptr;
  std::vector<uint8_t> image(VORN5_CART_32K_BYTES, 0);
  size_t p = at;
  for (int i = 0; i < VORN5_CART_32K_BYTES; i++) {
    while (p < text.size() && (text[p] < '0' || text[p] > '9')) p++;
    // A list that ends early leaves the rest of the image zero.
    if (p >= text.size()) break;
    uint32_t v = 0;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') v = v * 10u + uint32_t(text[p++] - '0');
    // Numbers are read as decimal, and only their low eight bits are kept.
    image[size_t(i)] = uint8_t(v);
  }
  return create_vorn5_cart_from_32k(image.data(), 38);
}

// ------------------------------------------------------------ any format

vorn5_cart *load_vorn5_cart_any_format(const char *name) {
  if (!name) return nullptr;
  cfile *f = wexo_fopen(name, "rb");
  // Tried by content, whatever the name says. A failure for any reason, a future version included,
  // falls through to the other forms.
  vorn5_cart *c = load_vorn5_cart_png_from_file(f);
  wexo_fclose(f);
  if (c) {
    take_label_from(c, name);
    return c;
  }
  if ((c = wexo_load_vorn5_cart(name))) return c;
  // The ROM and Lua readers check no signature and would accept almost any file, so the name has
  // to ask for them and they come last.
  if (contains_nocase(name, ".rom")) return load_vorn5_cart_rom(name);
  if (contains_nocase(name, ".lua")) return load_vorn5_cart_lua(name);
  return nullptr;
}

int inject_vn_extention(const char *name, char *out) {
  out[0] = '\0';
  if (!name || std::strlen(name) >= WEXO_PATH_SIZE) return -1;
  // Fits because the length was checked above, and already is the answer for a name that holds
  // ".vn".
  std::strcpy(out, name);
  if (contains_nocase(name, ".vn")) return 0;
  char folder[WEXO_PATH_SIZE], base[WEXO_PATH_SIZE], ext[WEXO_PATH_SIZE];
  wexo_split_filename(name, folder, base, ext);
  // "demo.png" becomes "demo.vn.png", while "demo" becomes "demo.vn" and "demo.lua" becomes
  // "demo.lua.vn".
  const bool before = contains_nocase(ext, ".png") || contains_nocase(ext, ".rom");
  const int n = before ? std::snprintf(out, WEXO_PATH_SIZE, "%s%s.vn%s", folder, base, ext)
                       : std::snprintf(out, WEXO_PATH_SIZE, "%s%s%s.vn", folder, base, ext);
  // snprintf returns the length it needed, so a cut name shows up here and is cleared; a shortened
  // path could name another file.
  if (n < 0 || n >= WEXO_PATH_SIZE) {
    out[0] = '\0';
    return -1;
  }
  return 0;
}
