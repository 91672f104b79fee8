// Text cart files: the reader's rules over disk files and memory streams,
// the writer's sections and quirks, the digit conversions and the safe
// file writer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "cart_fixture.h"
#include "machine_fixture.h"
#include "test_util.h"
#include "wexo_config.h"

namespace {

using cart_fixture::content;
using cart_fixture::read_text;
using cart_fixture::write_text;

// A complete header at the version the writer gives, so that a case built on it depends on its
// sections alone. The text after the name is free.
const std::string kHead = "vorn-5 cartridge // x\nversion 38\n";

struct TextCart : MachineTest {
  test_util::TempDir dir;
  // The same bytes read from a disk file and from a memory stream must give
  // the same record; returns the disk one (or null when both refuse).
  vorn5_cart *read_both(const std::string &text) {
    const std::string path = dir / "cart.vn";
    EXPECT_TRUE(test_util::write_file(path, text));
    vorn5_cart *disk = wexo_load_vorn5_cart(path.c_str());
    // Both readers report through the same field, so the first result is copied before the second
    // read overwrites it.
    const int disk_error = pstate.cart_state.text_cart_error;
    vorn5_cart *memory = read_text(text);
    EXPECT_EQ(pstate.cart_state.text_cart_error, disk_error);
    EXPECT_EQ(disk == nullptr, memory == nullptr);
    if (disk && memory) {
      EXPECT_TRUE(content(disk) == content(memory)) << text.substr(0, 200);
    }
    wexo_destroy_vorn5_cart(memory);
    return disk;
  }
  // Takes the cart over: the code is copied before the record is freed. A null cart becomes a text
  // of its own, so that refusals can stand in the same table as code.
  static std::string code_of(vorn5_cart *c) {
    std::string s = c ? c->code : "<refused>";
    wexo_destroy_vorn5_cart(c);
    return s;
  }
};

TEST_F(TextCart, NewRecordIsTheHeaderAlone) {
  vorn5_cart *fresh = wexo_create_vorn5_cart();
  const std::string text = write_text(fresh);
  EXPECT_EQ(text, "vorn-5 cartridge // https://vorn5.invalid/\nversion 38\n");
  vorn5_cart *back = read_both(text);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->version, 38);
  // Reading put the version of the text into back. The fresh record did not come from a text, so
  // it gets the same number before the two are compared whole.
  fresh->version = 38;
  EXPECT_TRUE(content(back) == content(fresh));
  wexo_destroy_vorn5_cart(back);
  wexo_destroy_vorn5_cart(fresh);
}

TEST_F(TextCart, CodeLines) {
  // The newline after the last line belongs to the file and not to the code, so code that ends in
  // a newline needs an empty line after it. Newlines are put between lines, also where two code
  // sections meet.
  const struct {
    const char *what;
    std::string text;
    std::string code;
  } cases[] = {
      {"two lines, more sections after", kHead + "__lua__\na\nb\n__gfx__\n1\n", "a\nb"},
      {"two lines at the end", kHead + "__lua__\na\nb\n", "a\nb"},
      {"no line end at the end", kHead + "__lua__\na\nb", "a\nb"},
      {"code ending in a newline keeps it", kHead + "__lua__\na\nb\n\n", "a\nb\n"},
      {"empty lines are content", kHead + "__lua__\n\n\na\n\n\n", "\n\na\n\n"},
      {"CR LF line ends", "vorn-5 cartridge // x\r\nversion 38\r\n__lua__\r\na\r\nb\r\n", "a\nb"},
      {"CR line ends", "vorn-5 cartridge // x\rversion 38\r__lua__\ra\r\rb\r", "a\n\nb"},
      {"a byte-order mark before the header", "\xef\xbb\xbfvorn-5 cartridge\nversion 38\n__lua__\nx\n", "x"},
      {"##end_vn mid-file ends it", kHead + "__lua__\na\n##end_vn\nb\n", "a"},
      {"a marker line with text after it", kHead + "__lua__ extra\na\n", "a"},
      {"lines before the first marker", kHead + "junk\n__lua__\na\n", "a"},
      {"two code sections join", kHead + "__lua__\na\n__gfx__\n__lua__\nb\n", "a\nb"},
      {"glyphs in their UTF-8 form", kHead + "__lua__\na\xe2\x97\x8b\n", "a\x7f"},
      {"a header not at its letter's first place", "v vorn-5 cartridge\nversion 38\n__lua__\na\n", "<refused>"},
      {"no header", "__lua__\na\n", "<refused>"},
      {"empty file", "", "<refused>"},
  };
  for (const auto &c : cases) EXPECT_EQ(code_of(read_both(c.text)), c.code) << c.what;
}

TEST_F(TextCart, ChangeMaskEndsItsSection) {
  // The 4,288 digits make 2,144 bytes, or 17,152 bits with one for each cart byte. The line of
  // zeros after them would clear the mask if the section went on past its first line.
  const std::string mask(4288, 'a');
  vorn5_cart *c = read_both(kHead + "__change_mask__\n" + mask + "\n" + std::string(4288, '0') + "\nxyz\n");
  ASSERT_NE(c, nullptr);
  for (uint8_t b : c->change_mask) ASSERT_EQ(b, 0xaa);
  wexo_destroy_vorn5_cart(c);
  // A short mask line keeps the fresh bits past its end.
  c = read_both(kHead + "__change_mask__\n0012\n");
  EXPECT_EQ(c->change_mask[0], 0x00);
  EXPECT_EQ(c->change_mask[1], 0x12);
  EXPECT_EQ(c->change_mask[2], 0xff);
  wexo_destroy_vorn5_cart(c);
}

TEST_F(TextCart, Versions) {
  // No version line: version 0, one-digit flags, channel 00 read as 0x41,
  // the second line not content.
  vorn5_cart *c = read_both("vorn-5 cartridge\n__lua__\n__gff__\n3f\n__music__\n0001fe02\n");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->version, 0);
  EXPECT_STREQ(c->code, "");
  EXPECT_EQ(c->sprite_flags[0], 3);
  EXPECT_EQ(c->sprite_flags[1], 15);
  EXPECT_EQ(c->music[0].sfx[0].load(), 0x41);
  EXPECT_EQ(c->music[0].sfx[1].load(), 1);
  EXPECT_EQ(c->music[0].sfx[2].load(), 0xfe);
  EXPECT_EQ(c->music[0].sfx[3].load(), 2);
  EXPECT_EQ(c->pattern_flags[0].load(), 0);
  wexo_destroy_vorn5_cart(c);
  // Version 3: the flag word, and still 00 as off.
  c = read_both("vorn-5 cartridge\nversion 3\n__music__\n05 00112233\n");
  EXPECT_EQ(c->pattern_flags[0].load(), 5);
  EXPECT_EQ(c->music[0].sfx[0].load(), 65);
  EXPECT_EQ(c->music[0].sfx[3].load(), 0x33);
  wexo_destroy_vorn5_cart(c);
  c = read_both(kHead + "__music__\n05 00112233\n");
  EXPECT_EQ(c->music[0].sfx[0].load(), 0);
  wexo_destroy_vorn5_cart(c);
  // Version 39: refused unless the accept-future flag is on.
  const std::string future = "vorn-5 cartridge\nversion 39\n__lua__\nz\n";
  EXPECT_EQ(read_both(future), nullptr);
  EXPECT_EQ(pstate.cart_state.text_cart_error, 1);
  cconfig.accept_future = 1;
  c = read_both(future);
  // Cleared before the ASSERT, which leaves the function at once when it fails and would skip the
  // reset, so that later reads would accept future versions too.
  cconfig.accept_future = 0;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->version, 39);
  EXPECT_EQ(pstate.cart_state.text_cart_error, 0);
  wexo_destroy_vorn5_cart(c);
}

TEST_F(TextCart, CodeLimit) {
  const std::string fits(65535, 'x');
  vorn5_cart *c = read_both(kHead + "__lua__\n" + fits + "\n");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(std::string(c->code), fits);
  wexo_destroy_vorn5_cart(c);
  EXPECT_EQ(read_both(kHead + "__lua__\n" + fits + "x\n"), nullptr);
  EXPECT_EQ(pstate.cart_state.text_cart_error, 2);
  // The newlines between lines count.
  EXPECT_EQ(read_both(kHead + "__lua__\n" + std::string(65534, 'x') + "\n\n\n"), nullptr);
  // The text has 65,534 letters and two empty lines, so two joining newlines bring it to 65,536,
  // one more than fits.
  EXPECT_EQ(pstate.cart_state.text_cart_error, 2);
  // A glyph's three UTF-8 bytes are one character.
  std::string glyphs;
  for (int i = 0; i < 65535; i++) glyphs += "\xe2\x97\x8b";
  // 60,000 glyphs are 180,000 bytes, far past the limit if bytes were counted. Cutting at a
  // multiple of three keeps the last glyph whole.
  c = read_both(kHead + "__lua__\n" + glyphs.substr(0, 3 * 60000) + "\n");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(std::strlen(c->code), 60000u);
  wexo_destroy_vorn5_cart(c);
}

TEST_F(TextCart, MalformedLinesKeepFreshValues) {
  vorn5_cart *c = read_both(kHead +
                            "__gfx__\n12G\n\n" + std::string(500, '7') +
                            "\n__sfx__\n0a\n0102030405\nzz\n__music__\n0\n0a 4\n__label__\nG-\n__map__\n1\n"
                            "__gff__\n" + std::string(300, 'f') + "\n");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->sprite_sheet->rows[0][0], 1);
  EXPECT_EQ(c->sprite_sheet->rows[0][2], 0);  // upper-case digits read 0
  EXPECT_EQ(c->sprite_sheet->rows[1][0], 0);  // an empty row
  EXPECT_EQ(c->sprite_sheet->rows[2][127], 7);
  EXPECT_EQ(c->sfx[0].filter_bits.load(), 0x0a);
  EXPECT_EQ(c->sfx[0].speed.load(), 1);  // the fresh speed of sfx 0
  EXPECT_EQ(c->sfx[1].editor_mode.load(), 1);
  EXPECT_EQ(c->sfx[1].speed.load(), 2);
  EXPECT_EQ(c->sfx[1].loop_end.load(), 4);
  EXPECT_EQ(c->sfx[1].notes[0].pitch.load(), 5);
  EXPECT_EQ(c->sfx[1].notes[0].waveform.load(), 0);
  EXPECT_EQ(c->sfx[2].speed.load(), 16);
  EXPECT_EQ(c->music[0].sfx[0].load(), 0x41);  // "0": the flag word only
  EXPECT_EQ(c->pattern_flags[0].load(), 0);
  EXPECT_EQ(c->pattern_flags[1].load(), 10);
  // The single 4 after the flag word is half a pair and still counts as 4, unlike the half pair in
  // the map row below. Channel 1 has no digits and keeps its fresh 0x42.
  EXPECT_EQ(c->music[1].sfx[0].load(), 4);
  EXPECT_EQ(c->music[1].sfx[1].load(), 0x42);
  ASSERT_NE(c->label, nullptr);
  EXPECT_EQ(c->label->rows[0][0], 128);  // "G": 16
  EXPECT_EQ(c->label->rows[0][1], 0);
  EXPECT_EQ(c->map_bitmap->rows[0][0], 0);  // half a pair
  // 300 digits would make 150 flags, but one line covers 128; the rest is dropped and does not run
  // on into the second half.
  EXPECT_EQ(c->sprite_flags[127], 0xff);
  EXPECT_EQ(c->sprite_flags[128], 0);
  wexo_destroy_vorn5_cart(c);
}

TEST_F(TextCart, WriterQuirks) {
  vorn5_cart *c = wexo_create_vorn5_cart();
  // An sfx whose only change is its filter bits is not written.
  c->sfx[5].filter_bits = 0x20;
  EXPECT_EQ(write_text(c).find("__sfx__"), std::string::npos);
  c->sfx[3].filter_bits = 0x40;
  c->sfx[3].loop_end = 9;
  const std::string text = write_text(c);
  // The loop end of sfx 3 is changed as well, so the section is written, from sfx 0 on: its fresh
  // speed 1, then 32 notes of 5 digits, which are the 160 zeros. The next line is sfx 1 with its
  // fresh speed 16, 10 in hex.
  EXPECT_NE(text.find("__sfx__\n00010000" + std::string(160, '0') + "\n00100000"), std::string::npos);
  EXPECT_NE(text.find("\n40100009"), std::string::npos);
  EXPECT_EQ(text.find("\n20"), std::string::npos);
  // Map rows 32-63 stay in the record but are not written.
  std::string map = kHead + "__map__\n";
  for (int y = 0; y < 40; y++) map += std::string(256, y == 35 ? '9' : '0') + "\n";
  vorn5_cart *r = read_text(map);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->map_bitmap->rows[35][0], 0x99);
  // Map row 35 and sheet row 70 are the same cart memory: 0x1000 + 3 * 128 and 70 * 64 are both
  // 0x1180.
  EXPECT_EQ(r->sprite_sheet->rows[70][0], 0);  // the reader fills the two apart
  EXPECT_EQ(write_text(r), "vorn-5 cartridge // https://vorn5.invalid/\nversion 38\n");
  wexo_destroy_vorn5_cart(r);
  // Waveform digit c is waveform 4 with the custom flag; an effect digit
  // with bit 3 set sets the flag too.
  r = read_text(kHead + "__sfx__\n00010000" + "10c00" + "1001f" + "\n");
  ASSERT_NE(r, nullptr);
  // A note is two digits of pitch, then waveform, volume and effect. c is 12, made of 8 for the
  // flag and waveform 4; f is 8 and effect 7. Written again, 1001f becomes 10817, as the flag
  // moves from the effect digit to the waveform digit.
  EXPECT_EQ(r->sfx[0].notes[0].waveform.load(), 4);
  EXPECT_EQ(r->sfx[0].notes[0].custom.load(), 0x80);
  EXPECT_EQ(r->sfx[0].notes[1].waveform.load(), 0);
  EXPECT_EQ(r->sfx[0].notes[1].effect.load(), 7);
  EXPECT_EQ(r->sfx[0].notes[1].custom.load(), 0x80);
  EXPECT_EQ(r->sfx[0].notes[1].volume.load(), 1);
  // The writer gives the flag in the waveform digit.
  EXPECT_NE(write_text(r).find("\n0001000010c0010817"), std::string::npos);
  wexo_destroy_vorn5_cart(r);
  // Out-of-range fields are clamped; pixels above 15 are written as f.
  c->sfx[0].speed = 300;
  c->sfx[0].notes[0].pitch = 99;
  c->sprite_sheet->rows[0][0] = 200;
  c->label = wexo_create_bitmap(128, 128, 8);
  c->label->rows[0][0] = 140;
  c->label->rows[0][1] = 9;
  const std::string clamped = write_text(c);
  EXPECT_NE(clamped.find("\n00ff00003f000"), std::string::npos);
  EXPECT_NE(clamped.find("__gfx__\nf0"), std::string::npos);
  // Label pixels have two ranges, 0 to 15 and 128 to 143. 140 is 128 + 12, which takes the base-32
  // digit for 16 + 12 = 28, an s.
  EXPECT_NE(clamped.find("__label__\ns9"), std::string::npos);
  wexo_destroy_vorn5_cart(c);
}

TEST_F(TextCart, MetaBlocks) {
  const std::string fixture = test_util::read_file(cart_fixture::fixture_path("extra.vn"));
  vorn5_cart *c = read_both(fixture);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->meta_count, 2);
  // The length is given because the marker line is stored with a zero byte after it, which would
  // otherwise end the expected string too early.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(c->meta_blocks[0]->data), 13), std::string("__meta:title\0", 13));
  EXPECT_EQ(write_text(c), fixture);  // read from disk and written again: byte-identical
  wexo_destroy_vorn5_cart(c);
  // A block without a final line end keeps that.
  c = read_both(kHead + "__meta:x\nabc");
  EXPECT_EQ(write_text(c), "vorn-5 cartridge // https://vorn5.invalid/\nversion 38\n__meta:x\nabc");
  wexo_destroy_vorn5_cart(c);
  // Each block stays within its bytes; at most 256 blocks are kept.
  std::string big = kHead + "__meta:big\n";
  for (int i = 0; i < 300; i++) big += std::string(1000, 'm') + "\n";
  for (int i = 0; i < 300; i++) big += "__meta:n" + std::to_string(i) + "\nline\n";
  c = read_text(big);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->meta_count, 256);
  EXPECT_LE(c->meta_blocks[0]->length, VORN5_META_BLOCK_MAX);
  EXPECT_GT(c->meta_blocks[0]->length, VORN5_META_BLOCK_MAX - 1002);
  wexo_destroy_vorn5_cart(c);
}

TEST_F(TextCart, LongLinesAreReadInPieces) {
  // A gfx line past the line limit: its piece past the limit is the next row.
  const std::string line = std::string(VORN5_TEXT_LINE_MAX, '1') + "2345";
  vorn5_cart *c = read_both(kHead + "__gfx__\n" + line + "\n");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->sprite_sheet->rows[0][0], 1);
  EXPECT_EQ(c->sprite_sheet->rows[1][0], 2);
  EXPECT_EQ(c->sprite_sheet->rows[1][3], 5);
  wexo_destroy_vorn5_cart(c);
}

TEST(TextCartDigits, Conversions) {
  // The hex reader takes lower case alone, so A reads 0. The base-32 reader takes both cases, and
  // g to v stand for 128 to 143 rather than 16 to 31. Characters outside the digits read 0.
  const struct {
    int c, hex, b32;
  } digits[] = {{'0', 0, 0},   {'9', 9, 9},     {'a', 10, 10}, {'f', 15, 15}, {'g', 0, 128}, {'v', 0, 143},
                {'w', 0, 0},   {'A', 0, 10},    {'F', 0, 15},  {'G', 0, 128}, {'V', 0, 143}, {' ', 0, 0},
                {0x80, 0, 0}};
  for (const auto &d : digits) {
    EXPECT_EQ(hexchar2int(d.c), d.hex) << d.c;
    EXPECT_EQ(base32char2int(d.c), d.b32) << d.c;
  }
  EXPECT_EQ(int2base32char(0), '0');
  EXPECT_EQ(int2base32char(15), 'f');
  EXPECT_EQ(int2base32char(128), 'g');
  EXPECT_EQ(int2base32char(143), 'v');
  EXPECT_EQ(int2base32char(31), 'f');
  for (int colour = 0; colour < 256; colour++) {
    const int back = base32char2int(int2base32char(colour));
    // The way back loses bits: 31 returns as 15 and 200 as 136, since just the four low bits and
    // the choice of range are kept.
    EXPECT_EQ(back, colour >= 128 ? 128 + (colour & 15) : colour & 15);
  }
}

TEST(TextCartVersion, Guess) {
  // A long bracket outside a comment gives 9. printh gives 10 when something other than a
  // parenthesis follows it, even after a line end, or when its own arguments have a comma. A comma
  // inside a nested call does not count, and printh at the end of the text decides nothing.
  const struct {
    const char *code;
    int version;
  } cases[] = {
      {"", 8}, {"[[x]]", 9}, {"a=[[x]]", 9}, {"--[[x]]", 8}, {"printh(a)", 8}, {"printh", 8}, {"printh a", 10},
      {"printh  \n(a)", 8}, {"printh(a, b)", 10}, {"printh(f(a, b))", 8}, {"x=printh", 8}, {"printh\n x", 10},
  };
  vorn5_cart *c = wexo_create_vorn5_cart();
  for (const auto &k : cases) {
    std::strcpy(c->code, k.code);
    EXPECT_EQ(wexo_determine_cart_version(c), k.version) << k.code;
  }
  wexo_destroy_vorn5_cart(c);
  EXPECT_EQ(wexo_determine_cart_version(nullptr), 8);
}

TEST(SafeFileWriter, ReplacesWholeOrLeavesTheOldFile) {
  test_util::TempDir dir;
  const std::string path = dir / "cart.vn";
  ASSERT_EQ(vorn5_write_file_safely(path.c_str(), "old", 3), 0);
  // A replacement made as a new file would get default permissions, so the unusual mode shows
  // whether the old ones are carried over.
  chmod(path.c_str(), 0640);
  ASSERT_EQ(vorn5_write_file_safely(path.c_str(), "new text", 8), 0);
  EXPECT_EQ(test_util::read_file(path), "new text");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // A target that is a folder, or a folder that does not exist: failure,
  // nothing left behind.
  const std::string folder = dir / "sub";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  EXPECT_EQ(vorn5_write_file_safely(folder.c_str(), "x", 1), 1);
  EXPECT_EQ(vorn5_write_file_safely((dir / "missing/cart.vn").c_str(), "x", 1), 1);
  EXPECT_EQ(vorn5_write_file_safely("", "x", 1), 1);
  // nul is a reserved device name on Windows; the writer refuses it although the folder exists and
  // can be written.
  EXPECT_EQ(vorn5_write_file_safely((dir / "nul.vn").c_str(), "x", 1), 1);
  EXPECT_EQ(test_util::read_file(path), "new text");
  int entries = 0;
  if (DIR *d = opendir(dir.path().c_str())) {
    while (dirent *e = readdir(d)) entries += std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
    closedir(d);
  }
  EXPECT_EQ(entries, 2);  // cart.vn and sub: no temporary file stays
}

TEST(SafeFileWriter, CartSaveReportsFailure) {
  test_util::TempDir dir;
  vorn5_cart *c = wexo_create_vorn5_cart();
  EXPECT_EQ(wexo_save_vorn5_cart(c, (dir / "no/such/folder.vn").c_str()), 1);
  EXPECT_EQ(wexo_save_vorn5_cart(c, (dir / "ok.vn").c_str()), 0);
  // The record survives the failed save above and is written whole by the next one.
  EXPECT_EQ(test_util::read_file(dir / "ok.vn"), "vorn-5 cartridge // https://vorn5.invalid/\nversion 38\n");
  wexo_destroy_vorn5_cart(c);
}

}  // namespace
