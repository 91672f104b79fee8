// Fuzz target of the print engine and the string readers. One input (at most
// 16 KiB) is ten header bytes and a text:
//   0-4  the attribute registers 0x5f58-0x5f5b and 0x5f36
//   5    print flags (bits 4 and 5) and the custom font's fill (bits 0-1:
//        zero, all set, or the text's own bytes)
//   6    colours; 7, 8 the cursor (signed, times 2); 9 the clip rectangle
// The text is printed into the console screen and the print continued
// frame by frame (at most 300 frames); the same bytes go through split
// (with the first text byte as the separator, or as a width) and tonum
// (with every flag value of the header). Whatever the bytes, nothing may
// read or write out of bounds, leave a screen pixel outside 0-15, draw
// outside the clip rectangle or loop without end.
//
// Built two ways:
//  * fuzz_print: the loop driver of tests/script/fuzz_driver.h (the CTest
//    run, a few seconds under the sanitizers):
//      fuzz_print [-seconds N] [-runs N] [-seed S] [-save FILE] [FILE_OR_FOLDER...]
//  * fuzz_print_libfuzzer (a clang build with -DVORN5_FUZZ=ON), for long
//    runs: make fuzz-print FUZZ_SECONDS=600
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_driver.h"
#include "machine_setup.h"
#include "vlua.h"
#include "vorn5_api.h"
#include "vorn5_print.h"
#include "vorn5_runtime.h"
#include "wexo_bitmap.h"

namespace {

constexpr size_t kMaxInput = 16384;
constexpr size_t kHeader = 10;

lua_State *machine() {
  static lua_State *L = [] {
    machine_test_setup();
    reset_lua_machine();
    return L0;
  }();
  return L;
}

void check_screen(int x0, int y0, int x1, int y1) {
  const cbitmap *s = pstate.screen_bitmap;
  for (int y = 0; y < s->height; y++)
    for (int x = 0; x < s->width; x++) {
      const uint8_t p = s->rows[y][x];
      if (p > 15 || (p && (x < x0 || x >= x1 || y < y0 || y >= y1))) {
        std::fprintf(stderr, "fuzz_print: pixel %d at %d,%d (clip %d,%d..%d,%d)\n", p, x, y, x0, y0, x1, y1);
        std::abort();
      }
    }
}

// Whether the text may write pixels past the clip rectangle: the clear
// command fills the whole screen, pokes write screen memory directly.
bool writes_past_clip(const std::string &text) {
  for (size_t i = 0; i + 1 < text.size(); i++) {
    if (text[i] != '\x06') continue;
    const char c = text[i + 1] == '-' && i + 2 < text.size() ? text[i + 2] : text[i + 1];
    if (c == 'c' || c == '@' || c == '!') return true;
  }
  return false;
}

// A binding called protected with a text and one more argument.
void call(lua_State *L, lua_CFunction f, const std::string &text, int kind, int32_t value) {
  lua_settop(L, 0);
  lua_pushcfunction(L, f);
  lua_pushlstring(L, text.data(), text.size());
  if (kind == 0) lua_pushnumber(L, value);
  else if (kind == 1) lua_pushlstring(L, text.data(), std::min<size_t>(text.size(), 1));
  else lua_pushnil(L);
  lua_pushboolean(L, value & 1);
  lua_pcall(L, 3, LUA_MULTRET, 0);
  lua_settop(L, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  lua_State *L = machine();
  if (size > kMaxInput) size = kMaxInput;
  uint8_t h[kHeader] = {};
  std::memcpy(h, data, std::min(size, kHeader));
  const std::string text(reinterpret_cast<const char *>(data) + std::min(size, kHeader), size - std::min(size, kHeader));

  uint8_t *ram = pstate.cart_state.ram_mirror;
  for (int i = 0; i < 4; i++) ram[0x5f58 + i] = h[i];
  ram[0x5f36] = h[4];
  uint8_t *font = ram + VORN5_CUSTOM_FONT;
  switch (h[5] & 3) {
    case 0: std::memset(font, 0, VORN5_FONT_BYTES); break;
    case 1: std::memset(font, 0xff, VORN5_FONT_BYTES); break;
    default:
      for (size_t i = 0; i < VORN5_FONT_BYTES; i++) font[i] = text.empty() ? 0 : uint8_t(text[i % text.size()]);
      break;
  }
  cbitmap *screen = pstate.screen_bitmap;
  wexo_clear_bitmap(screen);
  const int x0 = (h[9] & 7) * 8, y0 = ((h[9] >> 3) & 7) * 8, x1 = 128 - (h[9] >> 6) * 16, y1 = 128 - (h[9] & 1) * 40;
  wexo_set_clip(screen, x0, y0, x1, y1);
  vorn5_draw_state &d = pstate.cart_state.draw_state;
  d.cursor_x = d.print_home_x = int8_t(h[7]) * 2;
  d.cursor_y = int8_t(h[8]) * 2;
  d.camera_x = d.camera_y = 0;

  print_max_x = 0;
  int frames = 0;
  if (vorn5_print_text(screen, text.data(), text.size(), h[5] & 0x30, h[6]) != 0)
    while (continue_print_text() != 0 && ++frames < 300) {
    }
  destroy_print_buffer();
  // A scrolled screen moves pixels within the screen; without scrolling
  // every pixel the glyphs light lies inside the clip.
  if ((h[5] & 0x20) || writes_past_clip(text)) check_screen(0, 0, 128, 128);
  else check_screen(x0, y0, std::max(x0, x1), std::max(y0, y1));
  wexo_set_clip(screen, 0, 0, 128, 128);

  for (int kind = 0; kind < 3; kind++) call(L, vn_split, text, kind, int32_t(h[6]) << 16);
  for (int flags = 0; flags < 8; flags++) call(L, vn_tonum, text, 0, flags << 16);
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}

#ifndef VORN5_LIBFUZZER

#include <random>
#include <vector>

#include "test_util.h"

namespace {

// Pieces that mutations insert: every control code, the \^ commands with
// and without their parameters, sound options and notes, glyph codes,
// digits and letters that serve as parameters, separators, zero bytes.
const char *const kPieces[] = {
    "\x01", "\x02", "\x03", "\x04", "\x05", "\x06", "\x07", "\b", "\t", "\n", "\x0b", "\x0c", "\r", "\x0e", "\x0f",
    "\x06w", "\x06-w", "\x06t", "\x06=", "\x06p", "\x06b", "\x06#", "\x06$", "\x06i", "\x06-", "\x06" "1",
    "\x06" "9", "\x06" "d1", "\x06" "c", "\x06" "c7", "\x06g", "\x06h", "\x06j", "\x06jzz", "\x06r", "\x06rz",
    "\x06s", "\x06x", "\x06xz", "\x06y", "\x06yz", "\x06@", "\x06@6000", "\x06@60000004", "\x06@ffff0010",
    "\x06!", "\x06!5e00", "\x06!6000", "\x06.", "\x06.\x01\x02\x03\x04\x05\x06\x07\x08", "\x06:", "\x06:ff00ff00",
    "\x07" "12", "\x07" "63 ", "s9", "l12", "z9", "c#4", "e-", "g5", ".", "<", ">", "[", "]", "i7", "v9", "x3",
    "abc", "xyz", "0", "9", "a", "z", "\x80", "\xff", "\x10", "~", ",", ";", " ", "1,2,,a", "0x1f.8", "-7",
    "",  // a zero byte
};
constexpr size_t kNumPieces = sizeof(kPieces) / sizeof(kPieces[0]);

void add_seed(const std::string &path, std::vector<std::string> *seeds) {
  seeds->push_back(test_util::read_file(path));
}

std::string mutate(std::mt19937 &rng, const std::vector<std::string> &seeds) {
  auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
  std::string s;
  if (seeds.empty() || rng() % 4 == 0) {  // ten random header bytes, then pieces
    for (size_t i = 0; i < kHeader; i++) s += char(rng());
    const size_t n = 1 + pick(120);
    for (size_t i = 0; i < n; i++) {
      const char *p = kPieces[pick(kNumPieces)];
      if (*p) s += p;
      else s += '\0';
    }
    return s;
  }
  return vs_fuzz::edited_seed(rng, seeds, kPieces, kNumPieces, kMaxInput);
}

}  // namespace

int main(int argc, char **argv) { return vs_fuzz::run_main("fuzz_print", argc, argv, add_seed, mutate); }

#endif
