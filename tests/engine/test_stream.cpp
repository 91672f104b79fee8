/*
 * Exercises one stream interface over a caller's memory block, a growing block of its own, disk
 * files and named files on a virtual disk. The tests call the read, write, seek and close
 * functions, then look at pos, length and capacity to see what each call did. Closing tests cover
 * SHA-1, string helpers and the allocator. Virtual disk files stay in a table for the whole run,
 * so a test that counts them has to allow for those made earlier.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_util.h"
#include "wexo.h"

using test_util::TempDir;

namespace {

// Every line the reader gives, then checks that the end shows as wexo_feof.
std::vector<std::string> read_lines(cfile *f, int size = 256) {
  std::vector<std::string> lines;
  std::vector<char> buf(size);
  while (wexo_fgets_sensitive(buf.data(), size, f)) lines.push_back(buf.data());
  // The call that finds no more lines must still clear the buffer, or the previous line would
  // remain in it.
  EXPECT_EQ(buf[0], 0) << "the buffer is emptied at the end";
  EXPECT_TRUE(wexo_feof(f));
  return lines;
}

struct LineCase {
  std::string data;
  std::vector<std::string> lines;
  // Buffer size including the terminator, so size 4 yields pieces of at most three characters:
  // "abcdefg" arrives as "abc", "def" and "g".
  int size;
};

TEST(LineReader, SameLinesFromDiskAndMemory) {
  // CR, LF and CR LF each end one line, and a last line needs no ending. In "x\r\r\ny\n" the first
  // CR ends x and the following CR LF ends one empty line. A 0xff byte also ends a line.
  const LineCase cases[] = {
      {"a\r\nb\rc\n", {"a", "b", "c"}, 256},
      {"a\n", {"a"}, 256},
      {"a", {"a"}, 256},
      {"a\r", {"a"}, 256},
      {"", {}, 256},
      {"\n\n", {"", ""}, 256},
      {"x\r\r\ny\n", {"x", "", "y"}, 256},
      {"\xff" "b\n", {"", "b"}, 256},
      {"abcdefg\nh", {"abc", "def", "g", "h"}, 4},
  };
  TempDir dir;
  for (const LineCase &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.data));
    std::string copy = c.data;
    // For the empty case this points at the string's terminator with length 0, so the reader must
    // report the end at once.
    cfile *m = wexo_fopen_memory(&copy[0], int32_t(copy.size()));
    EXPECT_EQ(read_lines(m, c.size), c.lines);
    wexo_fclose(m);

    ASSERT_TRUE(test_util::write_file(dir / "lines.txt", c.data));
    cfile *d = wexo_fopen((dir / "lines.txt").c_str(), "rb");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(read_lines(d, c.size), c.lines);
    EXPECT_EQ(wexo_fclose(d), 0);
  }
}

TEST(LineReader, TinyBuffersAndNullStreams) {
  // Starts with text in it, so the check of buf[0] proves that the call stored a terminator.
  char buf[4] = "zz";
  std::string data = "ab\n";
  cfile *m = wexo_fopen_memory(&data[0], 3);
  EXPECT_EQ(wexo_fgets_sensitive(buf, 1, m), nullptr);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(m->pos, 0) << "a buffer without room for a byte reads nothing";
  EXPECT_EQ(wexo_fgets_sensitive(buf, 4, nullptr), nullptr);
  wexo_fclose(m);
}

TEST(MemoryStream, WritesStayInsideTheCallersBlock) {
  unsigned char block[16];
  // The stream gets bytes 4 to 11; the 0xaa bytes on both sides show any write that strays
  // outside.
  std::memset(block, 0xaa, sizeof block);
  cfile *f = wexo_fopen_memory(block + 4, 8);
  EXPECT_EQ(f->capacity, 0);
  const char text[] = "0123456789ab";
  EXPECT_EQ(wexo_fwrite(text, 1, 12, f), 8u);
  EXPECT_EQ(std::memcmp(block + 4, text, 8), 0);
  // The block is full, so nothing is stored and pos stays at 8.
  EXPECT_EQ(wexo_fwrite_uint32(0x01020304u, f), 0u);
  EXPECT_EQ(f->pos, 8);
  for (int i : {0, 1, 2, 3, 12, 13, 14, 15}) EXPECT_EQ(block[i], 0xaa) << i;
  // Back two bytes: a four-byte write keeps the two that fit.
  EXPECT_EQ(wexo_fseek(f, -2, SEEK_CUR), 0);
  // From position 6 only the low bytes 01 and 02 fit, and they land in block[10] and block[11].
  EXPECT_EQ(wexo_fwrite_uint32(0x04030201u, f), 2u);
  EXPECT_EQ(block[10], 1);
  EXPECT_EQ(block[11], 2);
  EXPECT_EQ(block[12], 0xaa);
  wexo_fclose(f);
  EXPECT_EQ(block[4], '0') << "closing leaves the caller's block alone";
}

TEST(MemoryStream, OwnedBlockGrowsZeroed) {
  cbuffer *b = wexo_create_buffer(0);
  EXPECT_EQ(b->capacity, 4);
  EXPECT_EQ(wexo_fwrite("0123456789", 1, 10, b), 10u);
  // Ten bytes do not fit in 4, and the new capacity is twice the 10 needed.
  EXPECT_EQ(b->capacity, 20);
  EXPECT_EQ(b->length, 10);
  for (int i = 10; i < 20; i++) EXPECT_EQ(b->data[i], 0);
  // Moves the end from 10 to 13, which is why the next byte is expected at offset 13.
  EXPECT_EQ(wexo_fwrite(nullptr, 1, 3, b), 3u) << "null data writes zeros";
  EXPECT_EQ(b->data[12], 0);
  uint8_t *at = cbuffer_add_uint8(b, 0x7f);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(at, b->data + 13);
  EXPECT_EQ(*at, 0x7f);
  char *s = cbuffer_add_string(b, "hi");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "hi");
  // 10 digits, 3 zeros, 1 byte and "hi" with its terminator make 17.
  EXPECT_EQ(b->length, 17);
  wexo_clear_buffer(b);
  EXPECT_EQ(b->length, 0);
  EXPECT_EQ(b->pos, 0);
  // One more than 2^30: doubled, it would not fit in a signed 32-bit integer. The request is
  // refused with -1.
  EXPECT_EQ(wexo_allocate_buffer_size(b, 0x40000001), -1);
  unsigned char caller[4];
  cfile *m = wexo_fopen_memory(caller, 4);
  EXPECT_EQ(wexo_allocate_buffer_size(m, 100), -1) << "a caller's block is never resized";
  wexo_fclose(m);
  wexo_destroy_buffer(b);
}

TEST(MemoryStream, TypedValuesRoundTripAndCutOff) {
  cbuffer *b = wexo_create_buffer(4);
  wexo_fwrite_uint8(0xfe, b);
  wexo_fwrite_int8(-2, b);
  wexo_fwrite_uint16(0xbeef, b);
  wexo_fwrite_int16(-2, b);
  wexo_fwrite_uint32(0xdeadbeefu, b);
  wexo_fwrite_int32(-123456789, b);
  wexo_fwrite_float(1.5f, b);
  const int32_t words[2] = {7, -7};
  wexo_fwrite_int32s(words, 2, b);
  EXPECT_EQ(b->length, 1 + 1 + 2 + 2 + 4 + 4 + 4 + 8);
  EXPECT_EQ(b->data[2], 0xef) << "little-endian";
  // Set directly because wexo_fseek refuses SEEK_SET on a memory stream.
  b->pos = 0;
  EXPECT_EQ(wexo_fread_uint8(b), 0xfe);
  EXPECT_EQ(wexo_fread_int8(b), -2);
  EXPECT_EQ(wexo_fread_uint16(b), 0xbeef);
  EXPECT_EQ(wexo_fread_int16(b), -2);
  EXPECT_EQ(wexo_fread_uint32(b), 0xdeadbeefu);
  EXPECT_EQ(wexo_fread_int32(b), -123456789);
  EXPECT_EQ(wexo_fread_float(b), 1.5f);
  int32_t back[3] = {0, 0, 99};
  // Three values would need 12 bytes but 8 remain. The result counts bytes, not values, and
  // back[2] keeps its 99.
  EXPECT_EQ(wexo_fread_int32s(back, 3, b), 8u) << "at most what remains";
  EXPECT_EQ(back[0], 7);
  EXPECT_EQ(back[1], -7);
  EXPECT_EQ(back[2], 99);
  wexo_destroy_buffer(b);

  // A value cut off by the end keeps the bytes that exist, unextended.
  unsigned char one = 0x80;
  cfile *m = wexo_fopen_memory(&one, 1);
  // The single byte gives 128; sign extension would have given -128.
  EXPECT_EQ(wexo_fread_int16(m), 0x80);
  EXPECT_EQ(m->pos, 1);
  EXPECT_EQ(wexo_fread_uint32(m), 0u);
  EXPECT_EQ(wexo_fgetc(m), 0);
  EXPECT_EQ(cbuffer_get_uint8(m), 0) << "reading past the end gives 0";
  EXPECT_EQ(m->pos, 1);
  wexo_fclose(m);
}

TEST(MemoryStream, SeekHandlesOnlyRelativeMoves) {
  char data[8] = "abcdefg";
  cfile *m = wexo_fopen_memory(data, 7);
  EXPECT_EQ(wexo_fseek(m, 3, SEEK_CUR), 0);
  EXPECT_EQ(wexo_fgetc(m), 'd');
  // Position 4 minus 5 would be -1, so the move is refused and pos is left as it was.
  EXPECT_EQ(wexo_fseek(m, -5, SEEK_CUR), -1) << "before the start";
  EXPECT_EQ(m->pos, 4);
  EXPECT_EQ(wexo_fseek(m, 0, SEEK_SET), -1);
  EXPECT_EQ(wexo_fseek(m, 0, SEEK_END), -1);
  EXPECT_EQ(m->pos, 4);
  wexo_fclose(m);
}

TEST(DiskStream, ReservedDeviceNamesAreRefused) {
  TempDir dir;
  // A reserved name is matched without regard to case, after any folder, and with one or two
  // extensions; "nul.a.b.c" with three passes. The com and lpt names need a single digit, so
  // "com10" and "lpt.txt" are legal.
  struct Case {
    const char *path;
    bool refused;
  } cases[] = {{"con.txt", true},    {"Lpt1", true},         {"folder/aux.vn", true}, {"con.vn.png", true},
               {"COM9.x", true},     {"console.txt", false}, {"com10", false},        {"nul.a.b.c", false},
               {"lpt.txt", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(wexo_is_legal_filename(c.path), c.refused ? 0 : 1);
    // The subfolder does not exist in dir, so opening would fail whatever the name check says.
    if (std::strchr(c.path, '/')) continue;
    cfile *f = wexo_fopen((dir / c.path).c_str(), "wb");
    EXPECT_EQ(f == nullptr, c.refused);
    // Also reached with a null stream for the refused names, so closing null has to be harmless.
    wexo_fclose(f);
  }
}

TEST(DiskStream, LostWritesAreReported) {
  // On Linux, writes to this device fail with "no space left". Buffering can delay that error
  // until the close, so the result of wexo_fclose is what has to report it.
  cfile *f = wexo_fopen("/dev/full", "wb");
  ASSERT_NE(f, nullptr);
  char block[8192] = {};
  wexo_fwrite(block, 1, sizeof block, f);
  EXPECT_NE(wexo_fclose(f), 0);

  TempDir dir;
  std::string src = dir / "src.bin", dst = dir / "dst.bin";
  std::string data(200000, 'q');
  // One differing byte deep in the data lets the comparison notice a block copied to the wrong
  // place.
  data[123456] = 'z';
  ASSERT_TRUE(test_util::write_file(src, data));
  EXPECT_EQ(wexo_copy_file(src.c_str(), dst.c_str()), WEXO_COPY_OK);
  EXPECT_EQ(test_util::read_file(dst), data);
  EXPECT_EQ(wexo_copy_file((dir / "missing").c_str(), dst.c_str()), WEXO_COPY_NO_SOURCE);
  EXPECT_EQ(wexo_copy_file(src.c_str(), (dir / "no/such/folder").c_str()), WEXO_COPY_NO_TARGET);
  EXPECT_EQ(wexo_copy_file(src.c_str(), "/dev/full"), WEXO_COPY_WRITE_FAILED);
}

TEST(DiskStream, LoadFileReadsTheWholeDiskFile) {
  TempDir dir;
  std::string data(150000, '\0');
  for (size_t i = 0; i < data.size(); i++) data[i] = char(i * 7);
  ASSERT_TRUE(test_util::write_file(dir / "blob.bin", data));
  cbuffer *b = wexo_load_file((dir / "blob.bin").c_str());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->length, int32_t(data.size()));
  // Loading leaves the position at the end, so a caller must rewind before reading from the
  // buffer.
  EXPECT_EQ(b->pos, b->length);
  EXPECT_EQ(std::memcmp(b->data, data.data(), data.size()), 0);
  wexo_destroy_buffer(b);

  cfile *v = wexo_fopen_vdisk("only_in_memory.bin", "w");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(wexo_load_file("only_in_memory.bin"), nullptr) << "the virtual disk is not searched";
}

TEST(DiskStream, FormattedWrites) {
  cbuffer *b = wexo_create_buffer(0);
  // Success is 0, not the number of characters as with fprintf.
  EXPECT_EQ(wexo_fprintf_1d(b, "n=%d;", -5), 0);
  EXPECT_EQ(wexo_fprintf_4x(b, "%x.%x.%x.%x", 1, 2, 255, 4096), 0);
  EXPECT_EQ(wexo_fprintf_1s(b, "[%s]", "text"), 0);
  // Takes the length from the buffer, since the pieces are written without terminators.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(b->data), size_t(b->length)), "n=-5;1.2.ff.1000[text]");
  wexo_destroy_buffer(b);
}

TEST(VirtualDisk, FilesAreFoundByBaseName) {
  cfile *w = wexo_fopen_vdisk("carts/x.vn", "w");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->vdisk, 1);
  EXPECT_STREQ(w->name, "x.vn");
  wexo_fwrite("first", 1, 5, w);
  EXPECT_EQ(wexo_fclose(w), 0);
  EXPECT_TRUE(vdisk_file_owned(w)) << "closing leaves it open";

  cfile *r = wexo_fopen("any/folder/x.vn", "r");
  // Opening gives back the same stream, not a second handle, so position and contents are shared
  // by everyone who has the file open.
  ASSERT_EQ(r, w);
  char buf[16] = {};
  EXPECT_EQ(wexo_fread(buf, 1, 15, r), 5u);
  EXPECT_STREQ(buf, "first");
  EXPECT_EQ(wexo_fopen("X.vn", "r"), nullptr) << "names are case sensitive";
  EXPECT_TRUE(wexo_file_exists("elsewhere/x.vn"));
  EXPECT_EQ(wexo_fopen_vdisk("x.vn", "a"), nullptr);

  cfile *again = wexo_fopen_vdisk("x.vn", "w");
  EXPECT_EQ(again, w);
  EXPECT_EQ(again->length, 0) << "writing again replaces the contents";
  wexo_fwrite("2", 1, 1, again);
  r = wexo_fopen_vdisk("x.vn", "r");
  EXPECT_EQ(r->pos, 0) << "opening for reading rewinds";
  EXPECT_EQ(r->length, 1);

  // With ".vn" the name has 63 characters, the longest accepted; one more "n" makes 64 and is
  // refused.
  std::string name63(63 - 3, 'n');
  name63 += ".vn";
  EXPECT_NE(wexo_fopen_vdisk(name63.c_str(), "w"), nullptr);
  EXPECT_EQ(wexo_fopen_vdisk(("n" + name63).c_str(), "w"), nullptr) << "a name that does not fit is refused";
  EXPECT_EQ(wexo_fopen_vdisk("folder/", "w"), nullptr);
}

TEST(VirtualDisk, TheTableHoldsFiveHundredTwelveFiles) {
  // The table lives for the run, so it is filled in a child process.
  EXPECT_EXIT(
      {
        int made = 0;
        int room = 512 - vdisk_files;
        for (int i = 0; i < 600; i++) {
          char name[32];
          std::snprintf(name, sizeof name, "f%d.vn", i);
          // Each name is new, so opens succeed until the table is full: with 3 files already
          // there, 509 succeed and 91 fail. Reopening f5.vn must still work then, because it needs
          // no new entry.
          if (wexo_fopen_vdisk(name, "w")) made++;
        }
        bool reopened = wexo_fopen_vdisk("f5.vn", "w") != nullptr;
        std::exit(made == room && vdisk_files == 512 && reopened ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(Sha1, AgreesWithSha1sum) {
  // 40 hex digits and the terminator.
  char out[41];
  EXPECT_EQ(wexo_sha1("", 0, out), 1);
  EXPECT_STREQ(out, "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(wexo_sha1("abc", 3, out), 1);
  EXPECT_STREQ(out, "a9993e364706816aba3e25717850c26c9cd0d89d");

  TempDir dir;
  std::string data(1 << 20, '\0');
  uint32_t x = 12345;
  // The fixed start value makes the data the same on every run. The top byte is used because the
  // low bits of such a generator repeat after short periods.
  for (char &c : data) c = char((x = x * 1103515245u + 12345u) >> 24);
  std::string path = dir / "random.bin";
  ASSERT_TRUE(test_util::write_file(path, data));
  std::string cmd = "sha1sum " + path;
  FILE *p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char expected[41] = {};
  // sha1sum prints the digest first and the file name after it, so 40 characters are enough.
  ASSERT_EQ(std::fread(expected, 1, 40, p), 40u);
  pclose(p);
  wexo_sha1(data.data(), data.size(), out);
  EXPECT_STREQ(out, expected);
}

TEST(Strings, CaseInsensitiveSearchAndTrim) {
  const char *hay = "Hello World";
  EXPECT_EQ(wexo_strcasestr(hay, "WORLD"), hay + 6);
  EXPECT_EQ(wexo_strcasestr(hay, "worlds"), nullptr);
  EXPECT_EQ(wexo_strcasestr(hay, ""), hay);
  // Only the ends are trimmed. Bytes of the UTF-8 letter are removed there like white space, while
  // 0x7f stays.
  struct {
    const char *in, *out;
  } trims[] = {{"  a b \t\r\n", "a b"}, {"\xc3\xa9x\xc3\xa9", "x"}, {"\x7f", "\x7f"}, {"   ", ""}, {"", ""}};
  for (auto &t : trims) EXPECT_STREQ(wexo_trim(t.in), t.out) << t.in;
  char same[] = "keep";
  // Source and target are the same here, which the standard strcpy does not allow.
  wexo_strcpy(same, same);
  EXPECT_STREQ(same, "keep");
}

TEST(Allocator, FreeChecksTheHeaderAndHonoursDeferral) {
  // A block whose header is not the engine's is reported and kept.
  alignas(8) unsigned char fake[24] = {};
  // Stands in for the eight-byte header before a block: a wrong marker, then the size 16, which
  // the message prints in hex as 10.
  const uint32_t bad[2] = {0x12345678u, 16u};
  std::memcpy(fake, bad, 8);
  testing::internal::CaptureStdout();
  // The block is on the stack, so passing it on to the system's free would be an error; the header
  // check has to stop first.
  wexo_free(fake + 8);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "wexo_free fail 12345678 10\n");

  cconfig.deferred_dealloc = 1;
  unsigned char *p = static_cast<unsigned char *>(wexo_calloc(6));
  wexo_free(p);
  uint32_t magic;
  std::memcpy(&magic, p - 8, 4);
  EXPECT_EQ(magic, 0xc0d0b10cu) << "deferred: the block is kept as it was";
  // Must be cleared before the second wexo_free, which then releases the block; the setting is
  // global and would also affect later tests.
  cconfig.deferred_dealloc = 0;
  wexo_free(p);
}

}  // namespace
