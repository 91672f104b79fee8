// Forum text codes (see the header for the forms and the readers' bounds).
#include "vorn5_forum.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "vorn5_cart_text.h"
#include "vorn5_memory.h"
#include "wexo_mem.h"
#include "wexo_stream.h"
#include "wexo_system.h"

namespace {

constexpr char kDigits[] = "0123456789abcdef";
// Slot n's memory starts at 0x3200 + 68 * n, so slot 1 is at 0x3244.
constexpr int kSfxBytes = 68;

int digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two digits hold the low 8 bits alone: 300 (0x12c) would come out as "2c". The counts and sizes
// written with it are therefore bounded by the callers first.
void put_hex2(std::string &s, int v) {
  s += kDigits[(v >> 4) & 15];
  s += kDigits[v & 15];
}

// With out set, the system clipboard stays untouched and preemptive has no effect.
void deliver(const std::string &text, std::string *out, int preemptive) {
  if (out) {
    *out = text;
    return;
  }
  if (preemptive) wexo_set_clipboard_text_preemptive(text.c_str());
  else wexo_set_clipboard_text(text.c_str());
}

// Reads digits from a text without ever passing its end: a digit missing
// there reads 0 (and so does one that is not hexadecimal).
struct digit_reader {
  const char *p;
  bool at_end() const { return *p == '\0'; }
  // A character that is not hexadecimal is still consumed, so it costs one digit and the fields
  // after it stay aligned. At the end the pointer stays put, so further calls keep giving 0.
  int digit() {
    if (*p == '\0') return 0;
    const int v = digit_value(static_cast<unsigned char>(*p++));
    return v < 0 ? 0 : v;
  }
  int byte() {
    // The high digit needs its own statement: C++ does not fix the order of two calls within one
    // sum. A lone "4" at the end gives 0x40.
    const int hi = digit();
    return hi * 16 + digit();
  }
};

void put_sfx_block(std::string &s, const vorn5_cart *cart, int slot) {
  put_hex2(s, slot);
  for (int k = 0; k < kSfxBytes; k++) put_hex2(s, vorn5_peek(nullptr, cart, 0x3200 + kSfxBytes * slot + k));
}

void put_pattern_block(std::string &s, const vorn5_cart *cart, int p) {
  for (int c = 0; c < 4; c++) put_hex2(s, cart->music[p].sfx[c].load());
  s += kDigits[cart->pattern_flags[p].load() & 15];
}

}  // namespace

void convert_sfxes_to_forum_code(const vorn5_cart *cart, int n, std::string *out, int preemptive) {
  if (!cart) return;
  n = std::clamp(n, 0, int(VORN5_SFX_COUNT));
  std::string s = "[sfx]";
  put_hex2(s, n);
  put_hex2(s, 0);
  for (int i = 0; i < n; i++) put_sfx_block(s, cart, i);
  s += "[/sfx]";
  deliver(s, out, preemptive);
}

void convert_patterns_to_forum_code(const vorn5_cart *cart, int m, std::string *out, int preemptive) {
  if (!cart) return;
  m = std::clamp(m, 0, int(VORN5_PATTERN_COUNT));
  std::vector<int> slots;
  auto add = [&](int slot) {
    // The linear search keeps the order first met. Slots added are within 0..63, so the list holds
    // at most 64 and its size fits the two count digits.
    if (std::find(slots.begin(), slots.end(), slot) == slots.end()) slots.push_back(slot);
  };
  // The instruments first, so that a paste finds them before the sfx that play them.
  for (int p = 0; p < m; p++) {
    for (int c = 0; c < 4; c++) {
      const int s = cart->music[p].sfx[c].load();
      // Channel values of 64 and up name no sfx and add no block, but put_pattern_block still
      // writes them as they are.
      if (s < 0 || s >= VORN5_SFX_COUNT) continue;
      for (const sfx_note &note : cart->sfx[s].notes)
        if (note.custom.load()) add(note.waveform.load() & 7);
    }
  }
  for (int p = 0; p < m; p++) {
    for (int c = 0; c < 4; c++) {
      const int s = cart->music[p].sfx[c].load();
      if (s >= 0 && s < VORN5_SFX_COUNT) add(s);
    }
  }
  std::string s = "[sfx]";
  put_hex2(s, int(slots.size()));
  put_hex2(s, m);
  for (int slot : slots) put_sfx_block(s, cart, slot);
  for (int p = 0; p < m; p++) put_pattern_block(s, cart, p);
  s += "[/sfx]";
  deliver(s, out, preemptive);
}

void convert_bmp_to_forum_code(const cbitmap *bitmap, std::string *out, int preemptive) {
  if (!bitmap || bitmap->depth != 8 || !bitmap->rows) return;
  if (bitmap->width < 0 || bitmap->width > 255 || bitmap->height < 0 || bitmap->height > 255) return;
  std::string s = "[gfx]";
  put_hex2(s, bitmap->width);
  put_hex2(s, bitmap->height);
  for (int y = 0; y < bitmap->height; y++)
    for (int x = 0; x < bitmap->width; x++) s += kDigits[bitmap->rows[y][x] & 15];
  s += "[/gfx]";
  deliver(s, out, preemptive);
}

vorn5_cart *convert_forum_code_to_song(const char *text) {
  const char *tag = text ? std::strstr(text, "[sfx]") : nullptr;
  if (!tag) return nullptr;
  digit_reader in{tag + 5};
  const int n = in.byte();
  // The pattern count is capped because p indexes the record directly. The sfx count n may stay as
  // high as 255, since each block's slot is masked instead and a repeated slot just overwrites the
  // earlier one.
  const int m = std::min(in.byte(), int(VORN5_PATTERN_COUNT));
  vorn5_cart *cart = wexo_create_vorn5_cart();
  if (!cart) return nullptr;
  // The end is tested between blocks. A block cut off in the middle is still completed, its
  // lacking digits read as 0.
  for (int i = 0; i < n && !in.at_end(); i++) {
    const int slot = in.byte() & 63;
    for (int k = 0; k < kSfxBytes; k++) vorn5_poke(nullptr, cart, 0x3200 + kSfxBytes * slot + k, in.byte());
  }
  for (int p = 0; p < m && !in.at_end(); p++) {
    for (int c = 0; c < 4; c++) cart->music[p].sfx[c] = in.byte();
    cart->pattern_flags[p] = in.digit();
  }
  // Patterns may name any slot, so with them the count covers all 64. With n = 3 and m = 0 it is
  // 3.
  cart->sprite_flags[FORUM_CLIP_SFX_COUNT] = m != 0 ? int32_t(VORN5_SFX_COUNT) : std::min(n, int(VORN5_SFX_COUNT));
  cart->sprite_flags[FORUM_CLIP_PATTERN_COUNT] = m;
  return cart;
}

cbitmap *convert_forum_code_to_bmp(const char *text) {
  const char *tag = text ? std::strstr(text, "[gfx]") : nullptr;
  if (!tag) return nullptr;
  digit_reader in{tag + 5};
  // Each declarator is evaluated in full before the next, so the width is read first.
  const int w = in.byte(), h = in.byte();
  if (w == 0 || h == 0) return nullptr;
  cbitmap *b = wexo_create_bitmap(w, h, 8);
  if (!b) return nullptr;
  // The pixels start nine characters after the tag's own start: unless the
  // sizes were cut short, that is where the reader stands now.
  for (int k = 0; k < w * h && !in.at_end() && *in.p != '['; k++) b->rows[k / w][k % w] = uint8_t(in.digit());
  // When the text ends or a '[' comes early, the remaining pixels stay as the bitmap was created.
  return b;
}

int convert_binary_file_to_hex(const char *path, const char *text_path) {
  cfile *f = path ? wexo_fopen(path, "rb") : nullptr;
  if (!f) return 1;
  // One byte past the limit tells a file that is too large from one that fits.
  std::vector<uint8_t> bytes(size_t(FORUM_HEX_FILE_MAX) + 1);
  size_t got = 0;
  for (;;) {
    // A read may return less than was asked for, so the loop goes on until one returns nothing or
    // the buffer is full.
    const size_t r = wexo_fread(bytes.data() + got, 1, bytes.size() - got, f);
    if (r == 0) break;
    got += r;
    if (got == bytes.size()) break;
  }
  wexo_fclose(f);
  if (got > size_t(FORUM_HEX_FILE_MAX)) return 1;
  std::string s;
  // The 13 is the two tags, 6 + 7 characters: a 3-byte file makes 19.
  s.reserve(got * 2 + 13);
  s = "[cart]";
  for (size_t i = 0; i < got; i++) put_hex2(s, bytes[i]);
  s += "[/cart]";
  return vorn5_write_file_safely(text_path, s.data(), s.size()) == 0 ? 0 : 2;
}

std::vector<uint8_t> convert_hex_to_bytes(const char *text) {
  if (!text) text = "";
  const char *p = text;
  // The six characters are skipped without being compared with the tag. A shorter text stops at
  // its own end.
  for (int i = 0; i < 6 && *p; i++) p++;
  std::vector<uint8_t> bytes;
  // p[1] is looked at after p[0] is known not to be the end, so the test stays inside the text.
  // "[cart]41f[/cart]" gives the one byte 0x41.
  while (p[0] && p[0] != '[' && p[1] && p[1] != '[') {
    const int hi = digit_value(static_cast<unsigned char>(p[0])), lo = digit_value(static_cast<unsigned char>(p[1]));
    // One bad digit zeroes the whole pair: "4x" gives 0 here, while digit_reader would give 0x40.
    bytes.push_back(hi < 0 || lo < 0 ? 0 : uint8_t(hi * 16 + lo));
    p += 2;
  }
  return bytes;
}

int convert_hex_to_binary_file(const char *text, const char *path) {
  const std::vector<uint8_t> bytes = convert_hex_to_bytes(text);
  return vorn5_write_file_safely(path, bytes.data(), bytes.size()) == 0 ? 0 : 1;
}
