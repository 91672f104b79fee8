// Console text and UTF-8: single conversions, the room of the output, and
// damaged UTF-8. The whole character set is judged against an independent
// model by glyph_model.py.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "fuzz_glyphs.h"
#include "wexo.h"

namespace {

std::string hex(const std::string &s) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string unhex(const char *h) {
  std::string out;
  for (const char *p = h; *p;) {
    if (*p == ' ') {
      p++;
      continue;
    }
    out += char(std::stoi(std::string(p, 2), nullptr, 16));
    p += 2;
  }
  return out;
}

// Through the whole-text functions with a new output block.
std::string to_utf8(const std::string &console, bool keep_letters = true) {
  char *out = convert_glyphs_to_escaped_ex(console.c_str(), nullptr, 0, keep_letters ? 1 : 0);
  std::string s = out ? out : "<null>";
  wexo_free(out);
  return s;
}

std::string to_console(const std::string &utf8) {
  char *out = convert_escaped_to_glyphs(utf8.c_str(), nullptr, 0);
  std::string s = out ? out : "<null>";
  wexo_free(out);
  return s;
}

TEST(Glyphs, SingleConversions) {
  struct {
    const char *console;
    bool keep_letters;
    const char *utf8;
    bool back = true;  // the UTF-8 gives the console text back
  } to_text[] = {
      {"80", true, "e2 96 88"},
      {"8e", true, "f0 9f 85 be ef b8 8f"},  // all 7 bytes of its entry, no terminator in the table
      {"7f", true, "e2 97 8b"},
      {"01", true, "c2 b9"},
      {"9a", true, "e3 81 82"},
      {"cc", true, "e3 82 a2"},
      {"41", false, "f0 9d 98 a2"},
      {"41", true, "41"},
      {"09 0a 0d 20 7e", true, "09 0a 0d 20 7e", false},  // carriage returns do not come back
      {"0f 10 fe ff", true, "e1 b6 a0 e2 96 ae e2 97 9c e2 97 9d"},
  };
  for (auto &c : to_text) {
    EXPECT_EQ(hex(to_utf8(unhex(c.console), c.keep_letters)), c.utf8) << c.console;
    if (c.back) {
      EXPECT_EQ(hex(to_console(unhex(c.utf8))), c.console) << c.utf8 << " back";
    }
  }
  struct {
    const char *utf8, *console;
  } to_codes[] = {
      {"e2 ac 87", "e2 ac 87"},        // the arrow without U+FE0F is not the glyph
      {"e2 81 b0", "e2 81 b0"},        // U+2070, the form of code 0, stays
      {"61 0d 0a 62", "61 0a 62"},     // carriage returns are dropped
      {"e2 ac 87 ef b8 8f", "83"},     // with it, it is
      {"e1 b5 87 c2 b3", "0b 03"},
      {"e2 81 b9 e1 b5 83 e1 b5 88", "e2 81 b9 e1 b5 83 e1 b5 88"},  // the unused superscripts of 9, 10, 13
  };
  for (auto &c : to_codes) EXPECT_EQ(hex(to_console(unhex(c.utf8))), c.console) << c.utf8;
}

// Cut, lone and repeated lead bytes come through as the bytes they are; in
// an exact-size block (no terminator) the sanitizers see any read past it.
TEST(Glyphs, DamagedUtf8IsCopied) {
  const char *cases[] = {
      "e2 96",                 // a glyph cut at the very end
      "f0 9f 85 be ef b8",     // a 7-byte glyph cut inside its variation selector
      "e3 81",                 // a kana cut
      "e3 e3 e3 e3 e3 e3 e3",  // a run of kana lead bytes
      "80 bf 96 88",           // lone continuation bytes
      "c2",                    // a superscript cut
      "ff fe 00 41",           // bytes that are never UTF-8, then a zero: the text ends there
  };
  for (const char *c : cases) {
    const std::string in = unhex(c);
    std::unique_ptr<char[]> exact(new char[in.size()]);
    std::memcpy(exact.get(), in.data(), in.size());
    char out[64];
    const int32_t n = wexo_utf8_to_glyphs(exact.get(), int32_t(in.size()), out, sizeof out);
    const std::string until_zero = in.substr(0, in.find('\0'));
    EXPECT_EQ(hex(std::string(out, size_t(n))), hex(until_zero)) << c;
    EXPECT_EQ(out[n], 0);
  }
}

TEST(Glyphs, OutputRoom) {
  char out[16];
  std::memset(out, 'z', sizeof out);
  // Two 3-byte glyphs in 6 bytes of room: one fits with the terminator.
  EXPECT_EQ(wexo_glyphs_to_utf8("\x80\x80", 2, out, 6, 1), 3);
  EXPECT_EQ(hex(std::string(out, 4)), "e2 96 88 00");
  EXPECT_EQ(out[4], 'z') << "nothing past the room";
  EXPECT_EQ(wexo_glyphs_to_utf8("\x80\x80", 2, out, 7, 1), 6);
  EXPECT_EQ(wexo_glyphs_to_utf8("abc", 3, out, 1, 1), 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(wexo_glyphs_to_utf8("abc", 3, out, 0, 1), -1);
  EXPECT_EQ(wexo_utf8_to_glyphs("abc", 3, out, 3), 2);
  EXPECT_STREQ(out, "ab");
  EXPECT_EQ(convert_escaped_to_glyphs("abc", out, 0), nullptr);
  EXPECT_EQ(std::string(convert_glyphs_to_escaped("A\x9a", out, sizeof out)), "A\xe3\x81\x82");

  // A new block holds 7 bytes per character and the terminator: the longest
  // form throughout fills it exactly.
  const std::string longest(50, '\x8e');
  char *whole = convert_glyphs_to_escaped(longest.c_str(), nullptr, 0);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(std::strlen(whole), 350u);
  EXPECT_EQ(to_console(whole), longest);
  wexo_free(whole);
  char *empty = convert_escaped_to_glyphs(nullptr, nullptr, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  wexo_free(empty);
}

TEST(Glyphs, TablesHoldTheirForms) {
  // The italic letters are the last 26 glyph entries, in order.
  for (int i = 0; i < 26; i++) {
    const std::string letter(1, char('A' + i));
    EXPECT_EQ(to_utf8(letter, false), std::string(reinterpret_cast<const char *>(unicode_glyph[44 + i]), 4));
  }
  // Kana entries are the last two bytes of forms that begin with E3.
  EXPECT_EQ(hex(std::string(reinterpret_cast<const char *>(unicode_hiragana[49]), 2)), "82 87");  // small yo
  EXPECT_EQ(hex(std::string(reinterpret_cast<const char *>(unicode_katakana[49]), 2)), "83 a7");
  EXPECT_EQ(unicode_superscript[0][0], 0xe2);
  EXPECT_EQ(unicode_superscript[0][3], 0);
}

// The fuzz target over texts made of the pieces that matter: every console
// code, the UTF-8 forms of the glyphs, their prefixes and lead bytes, runs of
// 0xE3, carriage returns and zero bytes.
TEST(Glyphs, FuzzTargetOnGeneratedTexts) {
  std::string pieces[300];
  int count = 0;
  for (int c = 1; c < 256; c++) {
    const std::string one(1, char(c));
    pieces[count++] = one;
  }
  for (int c : {0x80, 0x8e, 0x9a, 0xcc, 0x10, 0xff, 0x7f, 0x0b}) {
    char out[8];
    const char in[2] = {char(c), 0};
    wexo_glyphs_to_utf8(in, 1, out, sizeof out, 1);
    pieces[count++] = out;
    pieces[count++] = std::string(out).substr(0, std::strlen(out) - 1);
  }
  pieces[count++] = std::string(9, '\xe3');
  pieces[count++] = std::string("\r\n");
  pieces[count++] = std::string(1, '\0');
  uint32_t seed = 99;
  auto rnd = [&](uint32_t n) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed % n;
  };
  for (int round = 0; round < 3000; round++) {
    std::string s;
    const uint32_t parts = rnd(40);
    for (uint32_t p = 0; p < parts; p++) s += pieces[rnd(uint32_t(count))];
    vorn5_fuzz_glyphs(reinterpret_cast<const uint8_t *>(s.data()), s.size());
  }
  std::string all;
  for (int c = 0; c < 256; c++) all += char(c);
  for (size_t cut = 0; cut <= all.size(); cut++)
    vorn5_fuzz_glyphs(reinterpret_cast<const uint8_t *>(all.data()), cut);
}

}  // namespace
