// PNG and ROM cart files, Lua sources, the extension rule and the card
// texts, in process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cart_fixture.h"
#include "machine_fixture.h"
#include "test_util.h"
#include "vorn5_app.h"
#include "vorn5_cart_files.h"
#include "vorn5_cart_image.h"
#include "wexo_file.h"
#include "wexo_image.h"
#include "wexo_system.h"

namespace {

// The base set-up runs first, so the exec_mode set here is the one the test body sees whatever the
// base chose. Each test gets a fixture, and so a folder, of its own.
struct CartFiles : MachineTest {
  test_util::TempDir dir;
  void SetUp() override {
    MachineTest::SetUp();
    pstate.exec_mode = 1;
  }
};

// The ".vn" goes in front of a final .png or .rom and at the end of any other name. Letter case is
// ignored when matching but kept in the result, and a dot in a folder name, as in "d.x/game", does
// not count as an extension.
TEST(CartNames, InjectExtension) {
  const struct {
    const char *name, *out;
  } cases[] = {
      {"game", "game.vn"},           {"game.png", "game.vn.png"}, {"game.ROM", "game.vn.ROM"},
      {"game.lua", "game.lua.vn"},   {"dir/x.txt", "dir/x.txt.vn"}, {"GAME.VN", "GAME.VN"},
      {"a.vn.png", "a.vn.png"},      {"d.x/game", "d.x/game.vn"},
  };
  char out[WEXO_PATH_SIZE];
  for (const auto &c : cases) {
    EXPECT_EQ(inject_vn_extention(c.name, out), 0) << c.name;
    EXPECT_STREQ(out, c.out) << c.name;
  }
  // 1,022 characters and ".vn" would make 1,025. The call refuses this with -1 and empties the
  // output, which still held the last case's name.
  const std::string long_name(1022, 'n');
  EXPECT_EQ(inject_vn_extention(long_name.c_str(), out), -1);
  EXPECT_STREQ(out, "");
}

// One space after "--" is dropped and further ones are kept. The title is cut to 31 characters,
// which with the terminator fill the 32 bytes of out. A bare "--" still counts as a comment with
// an empty title, while "-" does not.
TEST(CartNames, CommentTitles) {
  const struct {
    const char *line, *title;
    int result;
  } cases[] = {
      {"-- my game", "my game", 1},
      {"--my game", "my game", 1},
      {"--  two spaces", " two spaces", 1},
      {"-- a very long title that goes on and on", "a very long title that goes on ", 1},
      {"print(1)", "", 0},
      {"-", "", 0},
      {"--", "", 1},
  };
  char out[32];
  for (const auto &c : cases) {
    EXPECT_EQ(cart_comment_text(c.line, out), c.result) << c.line;
    EXPECT_STREQ(out, c.title) << c.line;
  }
}

TEST_F(CartFiles, RomToTheClipboard) {
  vorn5_cart *c = wexo_create_vorn5_cart();
  std::strcpy(c->code, "print('hello clipboard')\n");
  ::testing::internal::CaptureStdout();
  // The "@clip" in the name sends the bytes to the clipboard as hex, so no file of that name may
  // appear.
  EXPECT_EQ(save_vorn5_cart_rom_ex(c, (dir / "x@clip").c_str(), 0), 0);
  const std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(said, "hexdump 25 bytes to clipboard\n");
  EXPECT_FALSE(wexo_file_exists((dir / "x@clip").c_str()));
  char *clip = wexo_get_clipboard_text();
  std::string want;
  for (const char *p = c->code; *p; p++) {
    char two[3];
    // The cast keeps a byte above 0x7f from being sign-extended into more than two digits; 'p'
    // gives "70".
    std::snprintf(two, sizeof two, "%02x", uint8_t(*p));
    want += two;
  }
  EXPECT_EQ(std::string(clip), want);  // raw text: it does not compress
  // The clipboard text belongs to the caller, who must free it.
  wexo_free(clip);
  // Code only: the block alone.
  ::testing::internal::CaptureStdout();
  // With the last argument 1 the file is just the 25 code bytes, and the ROM loader must still
  // recognise so short a file and give it version 38.
  EXPECT_EQ(save_vorn5_cart_rom_ex(c, (dir / "c.vn.rom").c_str(), 1), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "writing 25 bytes (code only)\n");
  EXPECT_EQ(test_util::read_file(dir / "c.vn.rom"), std::string(c->code));
  vorn5_cart *back = load_vorn5_cart_rom((dir / "c.vn.rom").c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->code, c->code);
  EXPECT_EQ(back->version, 38);
  wexo_destroy_vorn5_cart(back);
  // A failed write is reported.
  ::testing::internal::CaptureStdout();
  // The folder "no" does not exist, so neither file can be opened. Output is captured only to keep
  // the messages out of the test log.
  EXPECT_EQ(save_vorn5_cart_rom(c, (dir / "no/such.vn.rom").c_str()), 1);
  EXPECT_EQ(save_vorn5_cart_png(c, (dir / "no/such.vn.png").c_str()), 1);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(load_vorn5_cart_rom((dir / "missing.vn.rom").c_str()), nullptr);
  wexo_destroy_vorn5_cart(c);
}

TEST_F(CartFiles, PngErrorsAndLabels) {
  EXPECT_EQ(load_vorn5_cart_png_from_file(nullptr), nullptr);
  EXPECT_EQ(app.png_load_error, 2);
  EXPECT_EQ(load_vorn5_cart_png((dir / "missing.png").c_str()), nullptr);
  EXPECT_EQ(app.png_load_error, 2);
  vorn5_cart *c = wexo_create_vorn5_cart();
  std::strcpy(c->code, "-- title\nprint(1)\n");
  c->label = wexo_create_bitmap(128, 128, 8);
  // Stripes 8 pixels wide use all 16 colours across the row: x = 0 to 7 is colour 0 and x = 120 to
  // 127 is colour 15.
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++) c->label->rows[y][x] = uint8_t((x / 8) % 16);
  const std::string png = dir / "c.vn.png";
  ASSERT_EQ(save_vorn5_cart_png(c, png.c_str()), 0);
  vorn5_cart *back = load_vorn5_cart_png(png.c_str());
  ASSERT_NE(back, nullptr);
  // A good load must clear the 2 left by the failed loads above.
  EXPECT_EQ(app.png_load_error, 0);
  EXPECT_EQ(back->version, 38);
  EXPECT_STREQ(back->code, c->code);
  // Only the first 0x4300 bytes of each content are compared. EXPECT_TRUE keeps a mismatch from
  // printing both blocks.
  EXPECT_TRUE(cart_fixture::content(back, false).substr(0, 0x4300) == cart_fixture::content(c, false).substr(0, 0x4300));
  ASSERT_NE(back->label, nullptr);
  // Without a palette from the data container every colour is black; the
  // label comes back as the nearest console colour of each pixel.
  cbitmap *label = create_label_from_file(png.c_str());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->width, 128);
  wexo_destroy_bitmap(label);
  EXPECT_EQ(create_label_from_file(""), nullptr);
  EXPECT_EQ(create_label_from_file((dir / "none.vn").c_str()), nullptr);
  wexo_destroy_vorn5_cart(back);
  wexo_destroy_vorn5_cart(c);
}

TEST_F(CartFiles, TitlesDrawTheSameWithOrWithoutTheSpace) {
  // The visible picture (the upper six bits of each channel) of two carts
  // whose first lines differ only by the space after "--".
  std::vector<std::vector<uint32_t>> pictures;
  for (const char *code : {"-- my game\n-- me\n", "--my game\n--me\n"}) {
    vorn5_cart *c = wexo_create_vorn5_cart();
    std::strcpy(c->code, code);
    // Both carts use the same path, so the pixels are copied out before the next round overwrites
    // the file.
    const std::string png = dir / "t.vn.png";
    ASSERT_EQ(save_vorn5_cart_png(c, png.c_str()), 0);
    cbitmap *b = wexo_load_png(png.c_str());
    ASSERT_NE(b, nullptr);
    std::vector<uint32_t> px;
    for (int y = 0; y < b->height; y++)
      for (int x = 0; x < b->width; x++) px.push_back(wexo_row32(b, y)[x] & 0xfcfcfcfcu);
    pictures.push_back(px);
    wexo_destroy_bitmap(b);
    wexo_destroy_vorn5_cart(c);
  }
  EXPECT_TRUE(pictures[0] == pictures[1]);
}

// Each source gains two newlines after CR LF becomes LF. A wide character turns into "_x" and its
// bytes in hex in file order, so U+3042 stored as 42 30 gives "_x4230".
TEST_F(CartFiles, LuaSources) {
  const struct {
    const char *what;
    // Built with an explicit length where the bytes hold zeros, which would otherwise end the
    // string early.
    std::string bytes;
    std::string code;
  } cases[] = {
      {"plain", "a=1", "a=1\n\n"},
      {"CR LF", "a=1\r\nb=2\r\n", "a=1\nb=2\n\n\n"},
      {"UTF-16LE with U+00E9", std::string("\xff\xfe" "a\0=\0\xe9\0", 8), "a=\xe9\n\n"},
      {"UTF-16LE with U+3042", std::string("\xff\xfe\x42\x30", 4), "_x4230\n\n"},
      {"UTF-16BE", std::string("\xfe\xff\0a\0=\0" "1", 8), "a=1\n\n"},
      {"UTF-32BE with a wide character", std::string("\0\0\xfe\xff\0\x01\xf4\x0f", 8), "_x0001f40f\n\n"},
      {"a trailing part unit is dropped", std::string("\xff\xfe" "a\0b", 5), "a\n\n"},
      {"FF FE 00 00 is UTF-32LE", std::string("\xff\xfe\0\0" "a\0\0\0", 8), "a\n\n"},
      {"glyphs in their UTF-8 form", "x=\"\xe2\x97\x8b\"", "x=\"\x7f\"\n\n"},
  };
  for (const auto &c : cases) {
    const std::string path = dir / "s.lua";
    ASSERT_TRUE(test_util::write_file(path, c.bytes));
    vorn5_cart *cart = load_vorn5_cart_lua(path.c_str());
    ASSERT_NE(cart, nullptr) << c.what;
    EXPECT_EQ(std::string(cart->code), c.code) << c.what;
    EXPECT_EQ(cart->version, 0) << c.what;
    wexo_destroy_vorn5_cart(cart);
  }
  // Long sources are cut: 131,071 bytes read, 65,534 characters kept.
  const std::string path = dir / "long.lua";
  ASSERT_TRUE(test_util::write_file(path, std::string(200000, 'x')));
  vorn5_cart *cart = load_vorn5_cart_lua(path.c_str());
  ASSERT_NE(cart, nullptr);
  // 65,534 kept characters and one newline make 65,535; the second newline of the short cases no
  // longer fits.
  EXPECT_EQ(std::strlen(cart->code), 65535u);
  EXPECT_EQ(cart->code[65534], '\n');
  wexo_destroy_vorn5_cart(cart);
  EXPECT_EQ(load_vorn5_cart_lua((dir / "missing.lua").c_str()), nullptr);
  // The any-format loader reaches Lua only for a name holding ".lua".
  ASSERT_TRUE(test_util::write_file(dir / "s.txt", "a=1"));
  // The text is valid Lua, so the refusal comes from the name alone.
  EXPECT_EQ(load_vorn5_cart_any_format((dir / "s.txt").c_str()), nullptr);
  cart = load_vorn5_cart_any_format((dir / "s.LUA").c_str());
  EXPECT_EQ(cart, nullptr);  // no such file
  // An upper-case extension is accepted too.
  ASSERT_TRUE(test_util::write_file(dir / "t.LUA", "a=1"));
  cart = load_vorn5_cart_any_format((dir / "t.LUA").c_str());
  ASSERT_NE(cart, nullptr);
  EXPECT_STREQ(cart->code, "a=1\n\n");
  wexo_destroy_vorn5_cart(cart);
}

TEST_F(CartFiles, DormantReaders) {
  std::string hex;
  for (int a = 0; a < 0x4300; a++) {
    char two[3];
    // A byte pattern that depends on the address: 0x42ff times 7 ends in f9, so the last byte must
    // read back as 0xf9.
    std::snprintf(two, sizeof two, "%02x", (a * 7) & 0xff);
    hex += two;
  }
  ASSERT_TRUE(test_util::write_file(dir / "m.hex", hex));
  vorn5_cart *c = load_vorn5_cart_hex((dir / "m.hex").c_str());
  ASSERT_NE(c, nullptr);
  for (int a : {0, 0x1000, 0x3100, 0x42ff}) EXPECT_EQ(vorn5_peek(nullptr, c, a), (a * 7) & 0xff) << a;
  wexo_destroy_vorn5_cart(c);
  // The reader has to skip the unrelated variable, keep the low byte of 300 (44) and step over the
  // newline before the 4.
  ASSERT_TRUE(test_util::write_file(dir / "c.js", "var x=1;var _cartdat=[1,2,300,\n4];"));
  c = load_vorn5_cart_js((dir / "c.js").c_str());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(vorn5_peek(nullptr, c, 2), 300 & 0xff);
  EXPECT_EQ(vorn5_peek(nullptr, c, 3), 4);
  EXPECT_EQ(c->version, 38);
  wexo_destroy_vorn5_cart(c);
  // Without the array there is no cart, not an empty one.
  ASSERT_TRUE(test_util::write_file(dir / "n.js", "nothing here"));
  EXPECT_EQ(load_vorn5_cart_js((dir / "n.js").c_str()), nullptr);
}

}  // namespace
