// The pod file format: round trips plain and packed, the chunk layout, pods
// back to back, pod sets, loading by path, and the refusal of damaged data.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "pod_fixture.h"
#include "test_util.h"
#include "tool_util.h"
#include "wexo.h"

using pod_fixture::describe;
using pod_fixture::load_bytes;
using pod_fixture::pod_bytes;
using test_util::TempDir;

namespace {

// Folds in the bytes from the highest offset down, so the first byte is the lowest: 44 00 00 00
// gives 0x44, or 68. The uint8_t cast keeps a byte of 0x80 or more from spreading its sign bit.
// Four bytes must exist at the offset.
uint32_t le32(const std::string &s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = v << 8 | uint8_t(s[at + size_t(i)]);
  return v;
}

void put32(std::string &s, uint32_t v) {
  for (int i = 0; i < 4; i++) s += char(v >> (8 * i));
}

// The size is written as given and not taken from body, since file chunks carry 0 there and some
// hand-made chunks need a size that does not match.
std::string chunk(const char *id, uint32_t size, const std::string &body) {
  std::string s(id, 4);
  put32(s, size);
  return s + body;
}

// The 68 bytes are version 4, name 32, count 4 and 28 zeros. The name is padded or cut to 32, so
// one of 32 characters has no ending zero. The count stays 1 whatever chunks a test appends.
std::string header(const std::string &name = "hand") {
  std::string body;
  put32(body, 1);
  std::string n = name;
  n.resize(32, '\0');
  body += n;
  put32(body, 1);
  body += std::string(28, '\0');
  return chunk("CPOD", 68, body);
}

// The values wrap to 32 bits, so -3 is stored as 0xfffffffd and a negative length can be written
// plainly.
std::string i32s(std::initializer_list<int64_t> values) {
  std::string s;
  for (int64_t v : values) put32(s, uint32_t(v));
  return s;
}

// One chunk of a pod file as this test reads the format, independently of
// the engine's reader: its id, where its body starts, the payload bytes
// (pixels or file bytes, packed or not) and, for a packed chunk, the size
// they unpack to.
struct chunk_view {
  std::string id;
  std::string payload;
  size_t unpacked;
};

// Steps by working out each chunk's length from its own fields, because the size word is not
// enough: it is 0 for file chunks and gives the unpacked size for packed pixels. The position
// moves past the 8-byte head, the fixed fields (lead), the packed length if there is one, and the
// payload.
std::vector<chunk_view> walk(const std::string &s) {
  std::vector<chunk_view> out;
  size_t at = 0;
  while (at + 8 <= s.size()) {
    chunk_view c;
    c.id = s.substr(at, 4);
    const uint32_t size = le32(s, at + 4);
    at += 8;
    c.unpacked = 0;
    const bool packed = c.id[0] == 'c';
    const std::string kind = c.id.substr(1);
    size_t payload = 0, lead = 0;
    if (c.id == "CPOD") {
      lead = 68;
    } else if (kind == "BMP" || kind == "VMP") {
      const uint64_t w = le32(s, at), h = le32(s, at + 4), d = le32(s, at + 8);
      // Bitmap depth is in bits, so 64 x 64 x 32 gives 16384 bytes; a voxel map has one byte per
      // cell, so 2 x 2 x 2 gives 8.
      c.unpacked = size_t(kind == "BMP" ? w * h * d / 8 : w * h * d);
      EXPECT_EQ(size, 20 + c.unpacked) << c.id;
      lead = 20;
      payload = c.unpacked;
    } else if (kind == "FIL") {
      c.unpacked = le32(s, at);
      EXPECT_EQ(size, 0u);
      lead = 68;
      payload = c.unpacked;
    } else if (c.id == "CPAL" || c.id == "CMAT") {
      payload = size;
    }
    at += lead;
    // In a packed chunk a 32-bit length comes before the block and replaces the unpacked size as
    // the distance to the next chunk.
    if (packed) {
      payload = le32(s, at);
      at += 4;
    }
    // substr clips a payload that runs past the end, but the position still moves by the full
    // length, so the check after the loop catches it.
    c.payload = s.substr(at, payload);
    at += payload;
    out.push_back(c);
  }
  EXPECT_EQ(at, s.size()) << "the chunks cover the file exactly";
  return out;
}

TEST(PodFile, RoundTripsPlainAndPacked) {
  cpod *pod = pod_fixture::make_sample_pod();
  const std::string expected = describe(pod);
  for (bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "packed" : "plain");
    const int before = wexo_items_created;
    const std::string bytes = pod_bytes(pod, packed);
    cpod *back = load_bytes(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(describe(back), expected);
    wexo_destroy_pod(back);
    EXPECT_EQ(wexo_items_created, before);
    EXPECT_EQ(pod_bytes(pod, packed), bytes) << "the same pod always gives the same bytes";
  }
  wexo_destroy_pod(pod);
}

TEST(PodFile, ChunkLayout) {
  cpod *pod = pod_fixture::make_sample_pod();
  const std::string plain = pod_bytes(pod, false), packed = pod_bytes(pod, true);
  std::vector<std::string> plain_ids, packed_ids;
  for (auto &c : walk(plain)) plain_ids.push_back(c.id);
  for (auto &c : walk(packed)) packed_ids.push_back(c.id);
  EXPECT_EQ(plain_ids, (std::vector<std::string>{"CPOD", "CBMP", "CBMP", "CPAL", "CMAT", "CVMP", "CFIL", "CFIL",
                                                 "CFIL"}));
  EXPECT_EQ(packed_ids, (std::vector<std::string>{"CPOD", "cBMP", "cBMP", "CPAL", "CMAT", "cVMP", "cFIL", "cFIL",
                                                  "cFIL"}));
  // The header: version 1, the name, the count, 28 zero bytes.
  EXPECT_EQ(le32(plain, 8), 1u);
  EXPECT_EQ(plain.substr(12, 7), std::string("sample\0", 7));
  // 44 is 8 for the id and size, 4 for the version and 32 for the name. The count of 8 matches the
  // eight chunks listed after CPOD above.
  EXPECT_EQ(le32(plain, 44), 8u);
  EXPECT_EQ(plain.substr(48, 28), std::string(28, '\0'));
  // A file chunk: its length, then its 64-byte name.
  const size_t fil = plain.find("CFIL");
  EXPECT_EQ(le32(plain, fil + 8), 300u);
  EXPECT_EQ(plain.substr(fil + 12, 8), std::string("cart.vn\0", 8));
  wexo_destroy_pod(pod);
}

// The packed blocks are standard LZ4 blocks: another decoder unpacks each to
// the payload of the matching plain chunk.
TEST(PodFile, PackedBlocksDecodeWithAStandardDecoder) {
  if (!tool_util::exists("/usr/bin/python3") ||
      tool_util::run({"/usr/bin/python3", "-c", "import lz4.block"}) != 0)
    GTEST_SKIP() << "python3-lz4 is not installed";
  cpod *pod = pod_fixture::make_sample_pod();
  const auto plain = walk(pod_bytes(pod, false)), packed = walk(pod_bytes(pod, true));
  wexo_destroy_pod(pod);
  ASSERT_EQ(plain.size(), packed.size());
  TempDir dir;
  const char *script =
      "import lz4.block, sys\n"
      "data = open(sys.argv[1], 'rb').read()\n"
      "out = lz4.block.decompress(data, uncompressed_size=int(sys.argv[2]))\n"
      "open(sys.argv[3], 'wb').write(out)\n";
  int checked = 0;
  for (size_t i = 0; i < plain.size(); i++) {
    if (packed[i].id[0] != 'c') continue;
    SCOPED_TRACE(packed[i].id + " #" + std::to_string(i));
    ASSERT_TRUE(test_util::write_file(dir / "block", packed[i].payload));
    // An LZ4 block does not record its unpacked size, so the script gets it from the chunk's own
    // fields.
    ASSERT_EQ(tool_util::run({"/usr/bin/python3", "-c", script, dir / "block", std::to_string(packed[i].unpacked),
                              dir / "out"}),
              0);
    EXPECT_EQ(test_util::read_file(dir / "out"), plain[i].payload);
    checked++;
  }
  // Two bitmaps, one voxel map and three files; the header, palette and material are not packed.
  EXPECT_EQ(checked, 6);
}

TEST(PodFile, PlainAndPackedBitmapsReadToTheSamePixels) {
  cpod *pod = wexo_create_pod(0);
  cbitmap *b = wexo_create_bitmap(64, 64, 32);
  // Indexes the whole bitmap through row 0, which needs the rows to lie one after another without
  // gaps. Row 1 is filled with 0x01010101, so the 16384 pixel bytes are long runs that pack well.
  for (int i = 0; i < 64 * 64; i++) wexo_row32(b, 0)[i] = uint32_t(i / 64) * 0x01010101u;
  cpod_add_item(pod, CPOD_BITMAP, b);
  const std::string plain = pod_bytes(pod, false), packed = pod_bytes(pod, true);
  EXPECT_LT(packed.size(), plain.size() / 10);
  cpod *a = load_bytes(plain), *c = load_bytes(packed);
  EXPECT_EQ(describe(a), describe(c));
  EXPECT_EQ(describe(a), describe(pod));
  wexo_destroy_pod(a);
  wexo_destroy_pod(c);
  wexo_destroy_pod(pod);
}

TEST(PodFile, TwoPodsBackToBackOnOneStream) {
  cpod *one = pod_fixture::make_sample_pod();
  cpod *two = wexo_create_pod(0);
  std::strcpy(two->name, "second");
  cpod_add_item(two, CPOD_FILE, pod_fixture::make_file("x", 5, 1));
  for (bool packed : {false, true}) {
    std::string bytes = pod_bytes(one, packed) + pod_bytes(two, packed);
    cfile *f = wexo_fopen_memory(&bytes[0], int32_t(bytes.size()));
    cpod *a = wexo_load_pod_file(f);
    // Had the first load run past the second CPOD chunk head, the next load would find no header
    // and give null.
    EXPECT_EQ(f->pos, int32_t(pod_bytes(one, packed).size())) << "the next pod's header is left in the stream";
    cpod *b = wexo_load_pod_file(f);
    cpod *c = wexo_load_pod_file(f);
    EXPECT_EQ(describe(a), describe(one));
    EXPECT_EQ(describe(b), describe(two));
    EXPECT_EQ(c, nullptr) << "the end of the data";
    wexo_destroy_pod(a);
    wexo_destroy_pod(b);
    wexo_fclose(f);
  }
  wexo_destroy_pod(one);
  wexo_destroy_pod(two);
}

TEST(PodFile, DiskAndMemoryReadAlike) {
  TempDir dir;
  cpod *pod = pod_fixture::make_sample_pod();
  const std::string path = dir / "data.pod";
  for (bool packed : {false, true}) {
    // Saving to a path takes the packing choice from this global. It goes back to 0 right after
    // the save, so the load is not told which form to expect.
    cconfig.compress_pods = packed;
    ASSERT_EQ(wexo_save_pod(path.c_str(), pod), 0);
    cconfig.compress_pods = 0;
    EXPECT_EQ(test_util::read_file(path), pod_bytes(pod, packed));
    cpod *back = wexo_load_pod(path.c_str());
    EXPECT_EQ(describe(back), describe(pod));
    wexo_destroy_pod(back);
  }
  EXPECT_EQ(wexo_load_pod((dir / "missing.pod").c_str()), nullptr);
  EXPECT_NE(wexo_save_pod((dir / "no/such/folder.pod").c_str(), pod), 0);
  wexo_destroy_pod(pod);
}

TEST(PodFile, PodSetsKeepTheirEmptyEntries) {
  TempDir dir;
  cpod_set set, back;
  cpod_set_init(set);
  cpod_set_init(back);
  set[0] = pod_fixture::make_sample_pod();
  set[2] = wexo_create_pod(0);
  cpod_add_item(set[2], CPOD_PALETTE, wexo_create_palette());
  set[255] = pod_fixture::make_sample_pod();
  const std::string path = dir / "set.pods";
  ASSERT_EQ(wexo_save_pod_set(path.c_str(), set), 0);
  // Counts the pods in set but not back[7], which the load must destroy; otherwise the check after
  // both clears would be one too high.
  const int before = wexo_items_created;
  back[7] = wexo_create_pod(0);  // cleared by the load
  ASSERT_EQ(wexo_load_pod_set(path.c_str(), back), 0);
  for (int i = 0; i < CPOD_SET_SIZE; i++) EXPECT_EQ(describe(back[i]), describe(set[i])) << "entry " << i;

  // The same bytes from memory, into a set that is not cleared first.
  const std::string bytes = test_util::read_file(path);
  cpod_set mem;
  cpod_set_init(mem);
  ASSERT_EQ(wexo_load_pod_set_from_memory(bytes.data(), int32_t(bytes.size()), mem), 0);
  for (int i = 0; i < CPOD_SET_SIZE; i++) EXPECT_EQ(describe(mem[i]), describe(set[i])) << "entry " << i;
  cpod_set_clear(mem);
  cpod_set_clear(back);
  EXPECT_EQ(wexo_items_created, before);

  // A damaged entry (the last file cut short) spoils the whole set; a memory
  // load then changes nothing.
  std::string damaged = bytes;
  damaged.resize(damaged.size() - 3);
  mem[9] = wexo_create_pod(0);
  EXPECT_EQ(wexo_load_pod_set_from_memory(damaged.data(), int32_t(damaged.size()), mem), 2);
  EXPECT_NE(mem[9], nullptr);
  // Entry 0 is whole in the damaged data, yet mem[0] stays null: no entry is handed over until the
  // entire set has been read.
  EXPECT_EQ(mem[0], nullptr);
  cpod_set_clear(mem);
  ASSERT_TRUE(test_util::write_file(dir / "bad.pods", damaged));
  back[1] = wexo_create_pod(0);
  // The path load differs here: it clears the set even when it fails, so back[1] is gone. It gives
  // 2 for damaged data and 1 for a file that is not there.
  EXPECT_EQ(wexo_load_pod_set((dir / "bad.pods").c_str(), back), 2);
  for (cpod *p : back) EXPECT_EQ(p, nullptr);
  EXPECT_EQ(wexo_load_pod_set((dir / "missing").c_str(), back), 1);
  EXPECT_EQ(wexo_items_created, before);
  cpod_set_clear(set);
}

TEST(PodFile, PodSetFromATextFile) {
  TempDir dir;
  cpod *pod = pod_fixture::make_sample_pod();
  ASSERT_EQ(wexo_save_pod((dir / "a.pod").c_str(), pod), 0);
  // Each entry line is a number and a path. Lines that start with text or a slash, name entry 300
  // or -1, or point to a missing file are skipped without failing the load. The / operator binds
  // tighter than +, so each path is joined before it is added to the list.
  const std::string list = "// a comment line\n"
                           "4 " + dir / "a.pod" + "\n"
                           "x\n"
                           "300 " + dir / "a.pod" + "\n"
                           "-1 " + dir / "a.pod" + "\n"
                           "9 " + dir / "missing.pod" + "\n"
                           "/4 " + dir / "a.pod" + "\n"
                           "4 " + dir / "a.pod" + "\n";
  ASSERT_TRUE(test_util::write_file(dir / "list.txt", list));
  cpod_set set;
  cpod_set_init(set);
  const int before = wexo_items_created;
  ASSERT_EQ(wexo_load_pod_set_from_text_file((dir / "list.txt").c_str(), set), 0);
  for (int i = 0; i < CPOD_SET_SIZE; i++) EXPECT_EQ(set[i] != nullptr, i == 4) << i;
  EXPECT_EQ(describe(set[4]), describe(pod));
  cpod_set_clear(set);
  EXPECT_EQ(wexo_items_created, before) << "the entry loaded twice was not leaked";
  EXPECT_EQ(wexo_load_pod_set_from_text_file((dir / "nope.txt").c_str(), set), 1);
  wexo_destroy_pod(pod);
}

TEST(PodFile, SavingWalksEveryUsedSlot) {
  // After a deletion the used slots are 1 and 2 with a count of 2: both are written.
  cpod *pod = wexo_create_pod(0);
  for (int i = 0; i < 3; i++) cpod_add_item(pod, CPOD_FILE, pod_fixture::make_file(std::to_string(i).c_str(), 3, i));
  cpod_delete_item(pod, 0);
  cpod *back = load_bytes(pod_bytes(pod, false));
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->count, 2);
  // Order is 2, 1 | 0 after the deletion, but the items come back as 1, 2, so they are written by
  // slot number. A loop over the slots below the count would write slot 1 and miss slot 2.
  EXPECT_STREQ(static_cast<cfile *>(back->items[0])->name, "1");
  EXPECT_STREQ(static_cast<cfile *>(back->items[1])->name, "2");
  wexo_destroy_pod(back);
  wexo_destroy_pod(pod);
}

TEST(PodFile, WriterResults) {
  cpod *pod = pod_fixture::make_sample_pod();
  EXPECT_EQ(wexo_save_pod_file(nullptr, pod, nullptr), WEXO_POD_NO_STREAM);
  EXPECT_EQ(pod_bytes(nullptr, false), chunk("CNOP", 0, ""));
  // A stream over a small caller block takes only what fits: the writer says so.
  std::vector<uint8_t> small(100);
  cfile *f = wexo_fopen_memory(small.data(), int32_t(small.size()));
  // Marks the 100-byte block as empty for writing. The header takes 8 + 68 = 76 bytes, and the 28
  // bytes that open the first bitmap chunk no longer fit in the 24 left.
  f->length = 0;
  EXPECT_EQ(wexo_save_pod_file(nullptr, pod, f), WEXO_POD_WRITE_FAILED);
  wexo_fclose(f);
  // Items whose records have no file form in this build refuse the pod
  // before anything is written.
  int fake_sound = 0;
  cpod *media = wexo_create_pod(0);
  cpod_add_item(media, CPOD_FILE, pod_fixture::make_file("a", 1, 1));
  cpod_add_item(media, CPOD_SOUND, &fake_sound);
  cbuffer *out = wexo_create_buffer(16);
  EXPECT_EQ(wexo_save_pod_file(nullptr, media, out), WEXO_POD_UNWRITABLE);
  EXPECT_EQ(out->length, 0);
  wexo_fclose(out);
  // fake_sound is a local int and no real sound, so it leaves the pod before the pod destroys its
  // items.
  cpod_delete_item_soft(media, 1);
  wexo_destroy_pod(media);
  wexo_destroy_pod(pod);
}

TEST(PodFile, NamesAlwaysEndInAZero) {
  // The names fill their fields of 32 and 64 bytes with no ending zero. The loader has to give up
  // the last character, so 31 and 63 remain.
  std::string name_chunk = header(std::string(32, 'N'));
  std::string file = i32s({2}) + std::string(64, 'F') + "ab";
  cpod *pod = load_bytes(name_chunk + chunk("CFIL", 0, file));
  ASSERT_NE(pod, nullptr);
  EXPECT_EQ(std::string(pod->name), std::string(31, 'N'));
  cfile *f = static_cast<cfile *>(pod->items[0]);
  EXPECT_EQ(std::string(f->name), std::string(63, 'F'));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(f->data), 2), "ab");
  EXPECT_EQ(f->pos, 0);
  wexo_destroy_pod(pod);
}

int app_loads = 0;

TEST(PodFile, ApplicationChunksAndUnknownChunks) {
  // An application item of type 120 saves as an "APPX" chunk holding one int32.
  wexo_set_save_item_func([](cfile *f, cpod *pod, int32_t slot) {
    // The callback writes the whole chunk, head included. The size of 4 has to match the one int32
    // after it, because a reader that does not know the id skips by that size.
    wexo_fwrite("APPX", 1, 4, f);
    wexo_fwrite_int32(4, f);
    wexo_fwrite_int32(*static_cast<int32_t *>(pod->items[slot]), f);
  });
  static int32_t value = 4242, loaded = 0;
  wexo_set_load_item_func([](cfile *f, cpod *pod, uint32_t id) {
    // A nonzero result says the chunk is not the callback's own; 0 says it has been read.
    if (std::memcmp(&id, "APPX", 4) != 0) return 1;
    loaded = wexo_fread_int32(f);
    app_loads++;
    cpod_add_item(pod, 120, &loaded);
    return 0;
  });
  cpod *pod = wexo_create_pod(0);
  cpod_add_item(pod, 120, &value);
  cpod_add_item(pod, CPOD_PALETTE, wexo_create_palette());
  std::string bytes = pod_bytes(pod, false);
  cpod_delete_item_soft(pod, 0);
  // A chunk nobody knows is passed over by its size.
  const size_t pal = bytes.find("CPAL");
  // Goes between the APPX and CPAL chunks. The odd size of 5 shows that the next chunk follows at
  // once, with no padding.
  bytes.insert(pal, chunk("ZZZZ", 5, "12345"));
  app_loads = 0;
  cpod *back = load_bytes(bytes);
  // Both callbacks are removed before the ASSERT, which may leave the test early, so later tests
  // do not run with them.
  wexo_set_save_item_func(nullptr);
  wexo_set_load_item_func(nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(app_loads, 1);
  EXPECT_EQ(back->count, 2);
  EXPECT_EQ(back->types[0], 120);
  EXPECT_EQ(loaded, 4242);
  EXPECT_EQ(back->types[1], CPOD_PALETTE);
  cpod_delete_item_soft(back, 0);
  wexo_destroy_pod(back);
  wexo_destroy_pod(pod);
}

// Hand-made files that a reader must refuse (null, nothing left behind) or
// read as no pod at all.
TEST(PodFile, DamagedAndEmptyFilesGiveNull) {
  const std::string ok_file = chunk("CFIL", 0, i32s({3}) + std::string(64, '\0') + "abc");
  // 4 x 4 pixels at 8 bits are 16 bytes, hence the size of 36, or 20 + 16, in the cases that use
  // this.
  const std::string bmp_head = i32s({4, 4, 8, 0, 0});
  std::string packed16;  // a real packed block of 16 zero bytes
  {
    cbuffer *b = wexo_create_buffer(16);
    const std::string zeros(16, '\0');
    ASSERT_EQ(wexo_fwrite_lz4(zeros.data(), 16, b), 0);
    // The buffer holds the packed length as an int32 and then the block, which is what follows the
    // fixed fields in a packed chunk.
    packed16.assign(reinterpret_cast<char *>(b->data), size_t(b->length));
    wexo_fclose(b);
  }
  // The 16 bytes in packed16 are too few for 4 x 5 pixels and too many for 3 x 4. A claim of 1 <<
  // 30 bytes fails since LZ4 expands a byte to at most about 255. A header with nothing after it
  // is no pod either.
  struct {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"only a header", header()},
      {"no header", ok_file},
      {"a cut header", header().substr(0, 40)},
      {"a cut chunk size", header() + "CFIL" + "\x01"},
      {"a file longer than the data", header() + chunk("CFIL", 0, i32s({30}) + std::string(64, '\0') + "abc")},
      {"a negative file length", header() + chunk("CFIL", 0, i32s({-3}) + std::string(64, '\0') + "abc")},
      {"a bitmap of depth 16", header() + chunk("CBMP", 52, i32s({4, 4, 16, 0, 0}) + std::string(32, 'x'))},
      {"a bitmap of width 0", header() + chunk("CBMP", 20, i32s({0, 4, 8, 0, 0}))},
      {"a negative height", header() + chunk("CBMP", 20, i32s({4, -4, 8, 0, 0}) + std::string(16, 'x'))},
      {"pixels cut short", header() + chunk("CBMP", 36, bmp_head + std::string(15, 'x'))},
      {"a huge bitmap in a small file", header() + chunk("CBMP", 36, i32s({65536, 65536, 32, 0, 0}) + "xx")},
      {"a packed block longer than the data", header() + chunk("cBMP", 36, bmp_head + i32s({100}) + "xyz")},
      {"a packed block of length 0", header() + chunk("cBMP", 36, bmp_head + i32s({0}))},
      {"a block that unpacks short", header() + chunk("cBMP", 36, i32s({4, 5, 8, 0, 0}) + packed16)},
      {"a block that unpacks long", header() + chunk("cBMP", 36, i32s({3, 4, 8, 0, 0}) + packed16)},
      {"a packed claim no block can reach",
       header() + chunk("cFIL", 0, i32s({1 << 30}) + std::string(64, '\0') + packed16)},
      {"packed garbage", header() + chunk("cBMP", 36, bmp_head + i32s({6}) + "\xff\xff\xff\xff\xff\xff")},
      {"a voxel map cut short", header() + chunk("CVMP", 28, i32s({2, 2, 2, 0, 0}) + "1234567")},
      {"a cut palette", header() + chunk("CPAL", 768, std::string(700, 'p'))},
      {"a cut material", header() + chunk("CMAT", 96, std::string(95, 'm'))},
      {"a model cut short", header() + ok_file + chunk("CMOD", 0, i32s({1, 0, 0}))},
      {"an animation cut short", header() + chunk("CANI", 0, i32s({1, 0, 0, 0, 0, 0, 0, 0}))},
      // Raw sounds and synths belong to libraries this program does not link.
      {"a sound", header() + chunk("CSND", 24, i32s({0, 8, 22050, 1, 0, 0}))},
      {"a synth", header() + chunk("CSYN", 0, i32s({1, 0, 1, 0, 0}))},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Items built before the damage is met, such as the good file ahead of the cut model, have to
    // be destroyed too.
    const int before = wexo_items_created;
    cpod *pod = load_bytes(c.bytes);
    EXPECT_EQ(pod, nullptr);
    wexo_destroy_pod(pod);
    EXPECT_EQ(wexo_items_created, before);
  }
  // The good file itself, trailing zero bytes, and an end that comes between
  // chunks (a cut chunk id, an unknown chunk longer than the data) do read.
  for (const std::string &tail : {std::string(), std::string(3, '\0'), std::string(9, '\0'), std::string("CF"),
                                  chunk("ZZZZ", 100, "12")}) {
    // Three zero bytes are less than an id and nine are more than a whole chunk head, so the end
    // is met in both places. None of the tails adds an item.
    cpod *pod = load_bytes(header() + ok_file + tail);
    ASSERT_NE(pod, nullptr);
    EXPECT_EQ(pod->count, 1);
    wexo_destroy_pod(pod);
  }
}

TEST(PodFile, PackedBlockFunctions) {
  std::vector<uint8_t> data(5000);
  pod_fixture::fill_pattern(data.data(), data.size(), 11);
  cbuffer *b = wexo_create_buffer(16);
  ASSERT_EQ(wexo_fwrite_lz4(data.data(), int32_t(data.size()), b), 0);
  // An empty block still has to be written in a form that reads back; the check that pos equals
  // length shows both blocks are consumed exactly.
  ASSERT_EQ(wexo_fwrite_lz4(nullptr, 0, b), 0);
  b->pos = 0;
  std::vector<uint8_t> back(data.size());
  EXPECT_EQ(wexo_fread_lz4(back.data(), int32_t(back.size()), b), 0);
  EXPECT_EQ(back, data);
  uint8_t none = 0;
  EXPECT_EQ(wexo_fread_lz4(&none, 0, b), 0);
  EXPECT_EQ(b->pos, b->length);
  b->pos = 0;
  // Room for 4999 of the 5000 bytes is an error, not a shortened read.
  EXPECT_NE(wexo_fread_lz4(back.data(), int32_t(back.size()) - 1, b), 0) << "the size must match exactly";
  EXPECT_EQ(wexo_fwrite_lz4(data.data(), -1, b), -1);
  wexo_fclose(b);
}

}  // namespace
