// The code decoders (tagged, old and raw forms) on hand-made blocks, and the
// encoder's decisions read back token by token.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "test_util.h"
#include "vorn5_code_codec.h"

namespace {

// ------------------------------------------------------------ crafting blocks

// A tagged block written bit by bit, least significant bit first.
struct block_maker {
  std::vector<uint8_t> bytes;
  size_t bit = 0;
  explicit block_maker(int decoded) : bytes{0, 't', 'z', 'k', uint8_t(decoded >> 8), uint8_t(decoded), 0, 0} {
    // Tokens start right after the 8 header bytes, at bit 64.
    bit = bytes.size() * 8;
  }
  block_maker &bits(uint32_t v, int n) {
    // The position advances along with i, so chained calls leave no gaps and a value may straddle
    // two bytes. With n = 0 nothing is written, which literal() relies on when k is 0.
    for (int i = 0; i < n; i++, bit++) {
      // A zero byte is added when the first bit past the end arrives, so unused high bits of the
      // last byte read as 0.
      if (bit / 8 >= bytes.size()) bytes.push_back(0);
      if ((v >> i) & 1) bytes[bit / 8] = uint8_t(bytes[bit / 8] | 1 << (bit % 8));
    }
    return *this;
  }
  // A literal of move-to-front index i.
  block_maker &literal(int i) {
    // k picks the index class. A class starts at 16 * (2^k - 1), that is 0, 16, 48, 112 or 240,
    // and stores the rest in 4 + k bits. For 'a', which is 97, k is 2 and the stored value is 97 -
    // 48 = 49 in 6 bits.
    int k = i < 16 ? 0 : i < 48 ? 1 : i < 112 ? 2 : i < 240 ? 3 : 4;
    // A 1 marks a literal; then k one-bits and a closing 0 tell the reader the class.
    bits(1, 1).bits((1u << k) - 1, k).bits(0, 1);
    return bits(uint32_t(i - 16 * ((1 << k) - 1)), 4 + k);
  }
  // A back-reference with an explicit width and 3-bit groups.
  block_maker &reference(int width, int value, const std::vector<int> &groups) {
    bits(0, 1);
    // After the 0 that marks a reference, a prefix gives the width: 0 for 15, 1 then 0 for 10, 1
    // then 1 for 5.
    if (width == 15) bits(0, 1);
    else bits(width == 10 ? 1 : 3, 2);
    // The value is the offset minus 1, so 0 points at the byte just before. Width 10 with value 0
    // is the exception that raw() uses.
    bits(uint32_t(value), width);
    // The length is 3 plus the sum of the groups, and a 7 promises another group, so the list has
    // to end with a smaller one: {7, 0} is length 10.
    for (int g : groups) bits(uint32_t(g), 3);
    return *this;
  }
  block_maker &raw(const std::string &text) {
    // This reference carries no length groups. It announces plain 8-bit bytes up to a zero byte,
    // so the text must not hold a zero itself.
    reference(10, 0, {});
    for (unsigned char c : text) bits(c, 8);
    return bits(0, 8);
  }
  // The finished block with its stated length (default: its real length).
  std::vector<uint8_t> done(int stated = -1) {
    std::vector<uint8_t> b = bytes;
    // A stated length below the real one lets a test cut the block off while the decoder is still
    // handed all of its bytes.
    const int n = stated < 0 ? int(b.size()) : stated;
    b[6] = uint8_t(n >> 8);
    b[7] = uint8_t(n);
    return b;
  }
};

// The buffer has one byte more than the limit, for the zero that ends the text. The returned
// string stops at the first zero, so decoded text with a zero inside would come back short.
std::string decode(const std::vector<uint8_t> &block, int limit = 65537, int *result = nullptr) {
  std::vector<char> out(size_t(limit) + 1, 0);
  const int r = decompress_mini(block.data(), int(block.size()), out.data(), limit);
  if (result) *result = r;
  return std::string(out.data(), strnlen(out.data(), out.size()));
}

// Builds the form that HeaderKinds lists as kind 1: four marker bytes, the decoded length with its
// high byte first, two zero bytes, then the codes. The stated length may disagree with the codes,
// which the cut-off cases use.
std::vector<uint8_t> old_block(int stated, const std::vector<uint8_t> &codes) {
  std::vector<uint8_t> b{0x3a, 0x63, 0x3a, 0, uint8_t(stated >> 8), uint8_t(stated), 0, 0};
  b.insert(b.end(), codes.begin(), codes.end());
  return b;
}

// A negative result, a refusal, comes back as an empty vector. The 64 spare bytes keep room for
// the header when the text is tiny.
std::vector<uint8_t> compress(const std::string &text) {
  std::vector<uint8_t> out(2 * text.size() + 64, 0);
  const int n = compress_mini(text.data(), out.data(), int(text.size()));
  out.resize(size_t(n < 0 ? 0 : n));
  return out;
}

// ------------------------------------------------------------ reading tokens

struct token {
  char kind;  // 'l' literal, 'r' back-reference, 'w' raw block
  int a;      // literal: the byte; reference: offset; raw: byte count
  int b;      // reference: length
  // EXPECT_EQ compares single tokens and whole token vectors with this, and prints a mismatch
  // through the operator below.
  bool operator==(const token &o) const { return kind == o.kind && a == o.a && b == o.b; }
};

std::ostream &operator<<(std::ostream &os, const token &t) { return os << t.kind << "(" << t.a << "," << t.b << ")"; }

// The tokens of a well-formed tagged block, in order.
std::vector<token> tokens_of(const std::vector<uint8_t> &b) {
  // This reader does not call decompress_mini, so a test sees the encoder's choices themselves and
  // not just the text they decode to.
  std::vector<token> out;
  if (b.size() < 8 || b[0] != 0 || b[1] != 't') return out;  // the text itself
  size_t at = 64;
  // Past the end it hands out zeros and still advances, which ends the inner loops below and then
  // the outer one. From C++17 on, the left side of >> is evaluated first, so the byte is picked
  // before the position moves.
  auto bit = [&]() { return at < 8 * b.size() ? (b[at / 8] >> (at++ % 8)) & 1 : (at++, 0); };
  auto value = [&](int n) {
    int v = 0;
    for (int i = 0; i < n; i++) v |= bit() << i;
    return v;
  };
  // The table starts with each byte value at its own index and changes with literals alone;
  // references and raw blocks leave it as it is.
  uint8_t mtf[256];
  for (int i = 0; i < 256; i++) mtf[i] = uint8_t(i);
  const int decoded = b[4] << 8 | b[5];
  int produced = 0;
  // The decoded length keeps padding bits from being read as another token, and the byte limit
  // stops on a block that ends early.
  while (produced < decoded && at < 8 * b.size()) {
    if (bit()) {
      int k = 0;
      while (bit()) k++;
      // Undoes literal(): with k = 2 and a stored 49, i is 49 + 48 = 97.
      const int i = value(4 + k) + 16 * ((1 << k) - 1);
      const uint8_t c = mtf[i];
      // The entries before i move up by one and cover slot i, which is why c is saved first. The
      // two ranges overlap, so memcpy would not do.
      std::memmove(mtf + 1, mtf, size_t(i));
      mtf[0] = c;
      out.push_back({'l', c, 0});
      produced++;
      continue;
    }
    const int width = bit() ? (bit() ? 5 : 10) : 15;
    const int v = value(width);
    // This pair is reserved for raw blocks, so a real offset of 1 has to use another width.
    if (width == 10 && v == 0) {
      int n = 0;
      while (value(8) != 0) n++;
      out.push_back({'w', n, 0});
      produced += n;
      continue;
    }
    int length = 3, g;
    // Each 7 means one more group follows: 7, 7, 2 gives 3 + 16 = 19.
    do length += (g = value(3));
    while (g == 7);
    out.push_back({'r', v + 1, length});
    produced += length;
  }
  return out;
}

// ------------------------------------------------------------ tests

TEST(CodeFormats, HeaderKinds) {
  // The array's size is passed as the length, so the three-byte case shows that a cut tag is not
  // recognised. The cases with a wrong last byte and a capital letter show that the four bytes
  // must match exactly.
  const struct {
    std::vector<uint8_t> bytes;
    int kind;
  } cases[] = {
      {{0, 0, 0, 0}, 0},        {{0x3a, 0x63, 0x3a, 0}, 1}, {{0, 't', 'z', 'k'}, 2},
      {{0, 't', 'z'}, 0},       {{0x3a, 0x63, 0x3a, 1}, 0}, {{0, 'T', 'z', 'k'}, 0},
      {{'p', 'r', 'i', 'n'}, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(is_compressed_format_header(c.bytes.data(), int(c.bytes.size())), c.kind) << c.bytes.size();
  // Null is answered with 0 even when the length claims 4 bytes.
  EXPECT_EQ(is_compressed_format_header(nullptr, 4), 0);
}

TEST(TaggedDecoder, Tokens) {
  // On a fresh table a byte's index is its value. Moving 'a' to the front shifts just the entries
  // below it, so 'b' is still at index 98 for a second literal.
  const int a = 'a', b = 'b';
  const struct {
    const char *what;
    std::vector<uint8_t> block;
    std::string text;
  } cases[] = {
      {"overlapping copy: offset 1, length 10", block_maker(11).literal(a).reference(5, 0, {7, 0}).done(),
       std::string(11, 'a')},
      {"width 10 with value 1 is an ordinary reference",
       block_maker(5).literal(a).literal(b).reference(10, 1, {0}).done(), "ababa"},
      {"groups 7, 7, 2 give 19", block_maker(21).literal(a).literal(b).reference(15, 0, {7, 7, 2}).done(),
       "a" + std::string(20, 'b')},
      // After "ab" the table starts b, a: index 1 is the a, then index 1 is the b.
      {"the same index twice gives two bytes", block_maker(4).literal(a).literal(b).literal(1).literal(1).done(),
       "abab"},
      {"index 0 twice repeats", block_maker(3).literal(a).literal(0).literal(0).done(), "aaa"},
      // The raw block leaves the table alone: index 0 is still the a.
      {"tokens after a raw block", block_maker(6).literal(a).raw("XYZ").literal(0).literal(0).done(), "aXYZaa"},
      {"raw blocks in a row", block_maker(4).raw("AB").raw("CD").done(), "ABCD"},
      {"a stated length of 8 decodes nothing", block_maker(1).literal(a).done(8), ""},
      {"decoded length 0 decodes nothing", block_maker(0).literal(a).done(), ""},
      {"the decoded length stops early", block_maker(2).literal(a).literal(b).literal(a).done(), "ab"},
      {"the block length stops early", block_maker(3).literal(a).literal(b).literal(a).done(10), "a"},
      {"an index above 255 ends decoding", block_maker(3).literal(a).bits(0x1f, 5).bits(0, 1).bits(0xff, 8).done(),
       "a"},
      {"five one-bits end decoding", block_maker(2).literal(a).bits(0x3f, 6).bits(0, 16).done(), "a"},
      {"a reference before the start ends decoding",
       block_maker(6).literal(a).reference(5, 3, {0}).literal(a).done(), "a"},
      {"a reference from the very start", block_maker(3).reference(5, 0, {0}).done(), ""},
      {"a token cut short by the block's end", block_maker(3).literal(a).literal(b).bits(1, 1).done(), "ab"},
      {"a raw block cut short", block_maker(5).literal(a).raw("XYZW").done(13), "aXY"},
  };
  for (const auto &c : cases) EXPECT_EQ(decode(c.block), c.text) << c.what;
}

TEST(TaggedDecoder, OutputLimit) {
  // A literal and a copy of 3 + 7 + 0 = 10 bytes give 11 letters. The limits below fall before, on
  // and after that end, and on both sides of the raw block's 6 letters.
  const std::vector<uint8_t> run = block_maker(11).literal('a').reference(5, 0, {7, 0}).done();
  const std::vector<uint8_t> raw = block_maker(6).literal('a').raw("XYZWV").done();
  for (int limit : {1, 2, 5, 10, 11, 12}) {
    // The guard bytes past limit + 1 must never change.
    std::vector<char> out(size_t(limit) + 9, '#');
    // The byte at index limit is cleared too: it ends the string when the output fills the limit.
    std::fill(out.begin(), out.begin() + limit + 1, 0);
    EXPECT_EQ(tzk_decompress(run.data(), int(run.size()), out.data(), limit), 0);
    EXPECT_EQ(std::string(out.data()), std::string(size_t(std::min(limit, 11)), 'a')) << limit;
    for (size_t i = size_t(limit) + 1; i < out.size(); i++) ASSERT_EQ(out[i], '#') << limit;
    // The letters of the first decode must go, or at limit 12 they would follow the raw block's
    // text in the string read below.
    std::fill(out.begin(), out.begin() + limit + 1, 0);
    tzk_decompress(raw.data(), int(raw.size()), out.data(), limit);
    EXPECT_EQ(std::string(out.data()), std::string("aXYZWV").substr(0, size_t(limit))) << limit;
    for (size_t i = size_t(limit) + 1; i < out.size(); i++) ASSERT_EQ(out[i], '#') << limit;
  }
  char untouched[4] = {'#', '#', '#', '#'};
  // With limit 0 not even a closing zero may be written.
  tzk_decompress(run.data(), int(run.size()), untouched, 0);
  EXPECT_EQ(untouched[0], '#');
  // The source's own end counts even where the block claims more.
  EXPECT_EQ(tzk_decompress(run.data(), 8, untouched, 3), 0);
  // Eight bytes are the header alone, so there is no token to decode.
  EXPECT_EQ(untouched[0], '#');
}

TEST(OldDecoder, Codes) {
  std::vector<uint8_t> legacy1 = {13, 39, 3, 1};  // "a!0\n" then the line as zero-prefixed bytes
  // Either legacy line is dropped when it ends the text, and the result then counts the 4 bytes
  // before it. Followed by one more newline, the line stays in full.
  const std::string line1 = "if(_update60)_update=function()_update60()_update60()end";
  const std::string line2 = "if(_update60)_update=function()_update60()_update_buttons()_update60()end";
  // Code 0 takes the next byte as it is, so this spelling works for characters inside and outside
  // the code table, at two bytes each.
  auto spelled = [](const std::string &s) {
    std::vector<uint8_t> codes;
    for (unsigned char c : s) {
      codes.push_back(0);
      codes.push_back(c);
    }
    return codes;
  };
  auto cat = [](std::vector<uint8_t> x, const std::vector<uint8_t> &y) {
    x.insert(x.end(), y.begin(), y.end());
    return x;
  };
  // A copy takes two codes. In these cases the second one's low four bits give the distance and
  // its high four bits plus 2 the length: 0x3c, 0x12 copies 3 bytes from 2 back and turns "ab"
  // into "ababa", while 0x31 copies 5 bytes from 1 back.
  const struct {
    const char *what;
    std::vector<uint8_t> block;
    std::string text;
    // In these cases the return value is the number of bytes in the text, which can exceed the
    // stated length: 6 against 2 for the overlong copy.
    int result;
  } cases[] = {
      {"letters and a copy", old_block(5, {0x0d, 0x0e, 0x3c, 0x12}), "ababa", 5},
      {"an escaped byte, a letter, a space", old_block(3, {0x00, 0x41, 0x0d, 0x02}), "Aa ", 3},
      {"the table's ends", old_block(4, {1, 12, 38, 59}), "\n9z_", 4},
      {"a copy ending past the length is completed", old_block(2, {13, 0x3c, 0x31}), "aaaaaa", 6},
      {"the ending legacy line is cut", old_block(int(4 + line1.size()), cat(legacy1, spelled(line1))), "a!0\n", 4},
      {"the other legacy line", old_block(int(4 + line2.size()), cat(legacy1, spelled(line2))), "a!0\n", 4},
      {"a legacy line mid-text stays", old_block(int(5 + line1.size()), cat(cat(legacy1, spelled(line1)), {1})),
       "a!0\n" + line1 + "\n", int(5 + line1.size())},
      {"a copy before the start ends decoding", old_block(4, {13, 0x3c, 0x05, 14}), "a", 1},
      {"the source ends first", old_block(9, {13, 14, 0}), "ab", 2},
  };
  for (const auto &c : cases) {
    int result = -1;
    EXPECT_EQ(decode(c.block, 65537, &result), c.text) << c.what;
    EXPECT_EQ(result, c.result) << c.what;
  }
  // A stated length past the limit decodes nothing; a copy past the limit stops.
  int result = -1;
  EXPECT_EQ(decode(old_block(6, {13, 13, 13, 13, 13, 13}), 5, &result), "");
  // The text is empty, so this 1 is not a byte count.
  EXPECT_EQ(result, 1);
  // 0x71 asks for 9 bytes from 1 back, and 1 + 9 passes the limit of 5. The copy is left out
  // whole, whereas the tagged decoder fills up to the limit.
  EXPECT_EQ(decode(old_block(5, {13, 0x3c, 0x71}), 5, &result), "a");
  EXPECT_EQ(result, 1);
}

TEST(RawCode, CopiedUpToTheFirstZero) {
  const std::vector<uint8_t> area = {'p', 'r', 'i', 'n', 't', 0, 'x'};
  EXPECT_EQ(decode(area), "print");
  EXPECT_EQ(decode(area, 3), "pri");
  // A leading 0 without the rest of the tag counts as raw text too, and ends it at once.
  EXPECT_EQ(decode({0, 'a', 'b', 'c'}), "");
  std::vector<char> out(10, '#');
  EXPECT_EQ(decompress_mini(area.data(), 4, out.data(), 9), 0);
  EXPECT_EQ(std::string(out.data()), "prin");
  // The range constructor keeps embedded zeros, so the 6 bytes after the text are each compared.
  // They were '#' before, which shows that the decoder clears the rest of the limit + 1 bytes
  // itself.
  for (char c : std::string(out.begin() + 4, out.end())) EXPECT_EQ(c, 0);
}

TEST(Encoder, KnownBlocks) {
  EXPECT_EQ(compress(""), std::vector<uint8_t>{});
  const std::vector<uint8_t> hundred = compress(std::string(100, 'a'));
  // 0x0064 is the decoded length 100 and 0x0010 the block's 16 bytes. Then come the literal 'a' in
  // 10 bits and a width 5 reference of value 0, whose groups are thirteen 7s and a 5: 3 + 91 + 5 =
  // 99.
  const std::vector<uint8_t> want = {0x00, 0x74, 0x7a, 0x6b, 0x00, 0x64, 0x00, 0x10,
                                     0x17, 0x1b, 0xfc, 0xff, 0xff, 0xff, 0xff, 0x0b};
  EXPECT_EQ(hundred, want);
  EXPECT_EQ(tokens_of(hundred), (std::vector<token>{{'l', 'a', 0}, {'r', 1, 99}}));
  // A block would need the 8 header bytes plus 21 bits, 11 bytes in total, so the 10-byte text is
  // stored unchanged.
  const std::vector<uint8_t> ten = compress(std::string(10, 'a'));
  EXPECT_EQ(std::string(ten.begin(), ten.end()), std::string(10, 'a'));
  std::string distinct;
  // The values 33 to 132 occur once each, so there is nothing to refer back to.
  for (int i = 0; i < 100; i++) distinct += char(33 + i);
  const std::vector<uint8_t> same = compress(distinct);
  EXPECT_EQ(std::string(same.begin(), same.end()), distinct);
  std::vector<uint8_t> sink(16, 0);
  // A length of 65536 does not fit the header's 16 bits. The text here has just 100 bytes and the
  // sink 16, so the refusal has to come before either is used.
  EXPECT_EQ(compress_mini(distinct.data(), sink.data(), 65536), -1);
}

TEST(Encoder, Decisions) {
  // A match runs on into the text it repeats.
  EXPECT_EQ(tokens_of(compress("abcd abcd abcd abcd abcd abcd"))[5], (token{'r', 5, 24}));
  // Equal scores: the oldest occurrence wins.
  const std::string ties = "wxyz-wxyz+wxyz";
  // The searches below rely on the lookup built here for the same text, so this call must come
  // first.
  tzk_build_hash_lookup(reinterpret_cast<const uint8_t *>(ties.data()), int(ties.size()));
  // The searches here never produce -7, so an output left alone can be told from a written one.
  int offset = -7, score = -7;
  EXPECT_EQ(tzk_find_repeatable_block(reinterpret_cast<const uint8_t *>(ties.data()), 10, 14, &offset, &score), 4);
  // "wxyz" stands 5 and 10 bytes back, and 10 is the older one.
  EXPECT_EQ(offset, 10);
  // Integer division: 1024 / 10 is 102.
  EXPECT_EQ(score, 4 * 256 / 10);
  // Fewer than 3 bytes left: the outputs stay.
  offset = score = -7;
  EXPECT_EQ(tzk_find_repeatable_block(reinterpret_cast<const uint8_t *>(ties.data()), 12, 14, &offset, &score), 0);
  EXPECT_EQ(offset, -7);
  EXPECT_EQ(score, -7);
  // A chain with no earlier position: no candidate.
  EXPECT_EQ(tzk_find_repeatable_block(reinterpret_cast<const uint8_t *>(ties.data()), 0, 14, &offset, &score), 0);
  // Unlike the call with too few bytes left, this one does write its outputs.
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(score, -1);

  // Lazy check: "abc" (score 76) at p gives way to "bcde" (score 102) at p + 1.
  // (A run first, so the block is shorter than the text.)
  const std::string run(200, '.');
  const std::vector<token> lazy = tokens_of(compress(run + "abcZbcdeQabcde"));
  // Keeps size() - 2 below from wrapping round on a short list.
  ASSERT_GE(lazy.size(), 2u);
  EXPECT_EQ(lazy[lazy.size() - 2], (token{'l', 'a', 0}));
  EXPECT_EQ(lazy.back(), (token{'r', 6, 4}));
  // Score 128 or more is taken without looking ahead: "abcde" then "fgh".
  const std::vector<token> eager = tokens_of(compress(run + "abcdeZbcdefghQabcdefgh"));
  // Five bytes score 5 * 256 / 10 = 128, just enough, although "bcdefgh" one byte later would
  // match 7.
  EXPECT_EQ(eager[eager.size() - 2], (token{'r', 14, 5}));
  // Two bytes ahead counts as well.
  const std::vector<token> two = tokens_of(compress(run + "abcZcdefQabcdef"));
  // "bcd" has no earlier match, so p + 1 offers nothing and the gain comes from "cdef" at p + 2,
  // found 7 back.
  EXPECT_EQ(two[two.size() - 3], (token{'l', 'a', 0}));
  EXPECT_EQ(two[two.size() - 2], (token{'l', 'b', 0}));
  EXPECT_EQ(two.back(), (token{'r', 7, 4}));
}

TEST(Encoder, LongUnrepeatedStretchIsOneRawBlock) {
  const std::string text = [] {
    std::string s;
    // Repeated lines on both sides of 94 distinct characters: the middle offers no matches of its
    // own, while the ends bring the block well under the text's 954 bytes.
    for (int i = 0; i < 50; i++) s += "local a=1\n";
    for (int c = 33; c < 127; c++) s += char(c);
    for (int i = 0; i < 40; i++) s += "print(a)\n";
    return s;
  }();
  const std::vector<uint8_t> block = compress(text);
  // The exact size pins the encoder's choices, so a change in them shows here even if the text
  // still decodes correctly.
  EXPECT_EQ(block.size(), 172u);
  int raws = 0;
  for (const token &t : tokens_of(block)) raws += t.kind == 'w';
  EXPECT_EQ(raws, 1);
  EXPECT_EQ(decode(block), text);
}

// Texts of many shapes, each compressed twice to the same bytes and decoded
// back to itself.
TEST(Encoder, RoundTrips) {
  // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
  std::mt19937 rng(12345);
  std::vector<std::string> texts;
  const std::string lua =
      "function _update()\n  for i=1,#actors do\n    local a=actors[i]\n    a.x+=a.dx a.y+=a.dy\n"
      "    if (a.x<0 or a.x>127) a.dx=-a.dx\n  end\nend\n-- comment with \x80\x81 glyphs\n";
  // Grown to just under 65535 bytes; the 12 spare bytes cover a number of at most 3 digits and the
  // newline.
  std::string big_lua;
  while (big_lua.size() + lua.size() + 12 < 65535) big_lua += lua + std::to_string(rng() % 1000) + "\n";
  texts.push_back(big_lua);
  // 65535 is the top of the range, since KnownBlocks shows 65536 being refused.
  for (size_t n : {3u, 31u, 33u, 1000u, 40000u, 65535u}) {
    std::string two, runs, noise;
    for (size_t i = 0; i < n; i++) two += char('a' + rng() % 2);
    while (runs.size() < n) runs += std::string(1 + rng() % 300, char('0' + rng() % 40));
    runs.resize(n);
    // Values run from 1 to 255, because decode() would end the text at a zero.
    for (size_t i = 0; i < n; i++) noise += char(1 + rng() % 255);
    texts.push_back(two);
    texts.push_back(runs);
    texts.push_back(noise);
  }
  for (const char *corpus : {"local a=1\n", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab"}) texts.push_back(corpus);
  for (const std::string &t : texts) {
    const std::vector<uint8_t> once = compress(t);
    // Holds even for noise, because a text that does not shrink is stored as it is.
    ASSERT_LE(once.size(), t.size());
    // The second call runs after whatever the first left behind, so equal bytes show that no
    // earlier state leaks into the result.
    EXPECT_EQ(compress(t), once) << t.size();
    const std::string back = decode(once);
    ASSERT_EQ(back.size(), t.size());
    // A plain truth check, because EXPECT_EQ would print both texts, up to 64 KB each, on a
    // mismatch.
    EXPECT_TRUE(back == t) << t.size();
  }
}

}  // namespace
