// The exporter's pieces in process: the zip writer's one-shot switches
// (force-new and executable-next, cleared by the entry after them, also a
// failed one), and the framework names that must not become paths.
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "test_util.h"
#include "vorn5_export.h"
#include "vorn5_zip.h"
#include "wexo.h"

namespace {

// One entry as the zip's central directory records it, kept to the fields the tests compare.
struct zip_row {
  std::string name;
  unsigned long made_by, attributes, size;
};

// Returns no rows when the archive cannot be opened and a shorter list when an entry cannot be
// read, so callers assert the row count before they index into it.
std::vector<zip_row> read_zip(const std::string &path) {
  std::vector<zip_row> rows;
  unzFile z = unzOpen(path.c_str());
  if (!z) return rows;
  for (int r = unzGoToFirstFile(z); r == UNZ_OK; r = unzGoToNextFile(z)) {
    unz_file_info info;
    char name[256];
    if (unzGetCurrentFileInfo(z, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
    rows.push_back({name, info.version, info.external_fa, info.uncompressed_size});
  }
  unzClose(z);
  return rows;
}

class ExportFiles : public testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    made = std::make_unique<test_util::TempDir>("vorn5_export_");
    ASSERT_FALSE(made->path().empty());
    dir = made->path();
  }
  void TearDown() override { ASSERT_TRUE(test_util::remove_tree(dir)) << dir; }
  std::unique_ptr<test_util::TempDir> made;
  // lstat does not follow links, so a symbolic link counts as present even when its target is
  // missing.
  bool exists(const std::string &rel) const {
    struct stat st;
    return lstat((dir + "/" + rel).c_str(), &st) == 0;
  }
};

TEST_F(ExportFiles, ZipSwitchesHoldForOneEntry) {
  const std::string zip = dir + "/a.zip";
  const char data[] = "0123456789abcdef0123456789abcdef";
  mz_set_force_create_new_file();
  mz_set_executable_bit_on_next_file();
  ASSERT_EQ(vorn5_zip_add_entry(zip.c_str(), "run", data, sizeof data), 0);
  ASSERT_EQ(vorn5_zip_add_entry(zip.c_str(), "sub/", nullptr, 0), 0);  // appended
  ASSERT_EQ(vorn5_zip_add_entry(zip.c_str(), "sub/note.txt", data, 5), 0);
  std::vector<zip_row> rows = read_zip(zip);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].name, "run");
  // The upper 16 bits hold the Unix mode: 0x81FD is octal 100775, a regular file with the execute
  // bits set.
  EXPECT_EQ(rows[0].attributes, 0x81FD0000u);
  // sizeof counts the terminating zero as well, so the entry is 33 bytes long, not 32.
  EXPECT_EQ(rows[0].size, sizeof data);
  // Mode 0775 without a file type, plus 0x10, the DOS directory attribute. The trailing slash in
  // the name is what marks this entry as a folder.
  EXPECT_EQ(rows[1].attributes, 0x01FD0010u);
  // 0x81A4 is octal 100644, a plain file without execute bits.
  EXPECT_EQ(rows[2].attributes, 0x81A40000u);  // the executable switch held for one entry
  // The high byte 3 names Unix as the host system, which is what makes readers take the upper
  // attribute bits as a mode. The low byte 0x1E is 30, version 3.0.
  for (const zip_row &r : rows) EXPECT_EQ(r.made_by, 0x031Eu) << r.name;

  // Force-new starts the archive again.
  mz_set_force_create_new_file();
  ASSERT_EQ(vorn5_zip_add_entry(zip.c_str(), "only", data, 3), 0);
  rows = read_zip(zip);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "only");

  // A failed entry uses up both switches.
  mkdir((dir + "/folder.zip").c_str(), 0755);
  mz_set_force_create_new_file();
  mz_set_executable_bit_on_next_file();
  EXPECT_EQ(vorn5_zip_add_entry((dir + "/folder.zip").c_str(), "x", data, 3), -1);
  ASSERT_EQ(vorn5_zip_add_entry(zip.c_str(), "after", data, 3), 0);
  rows = read_zip(zip);
  ASSERT_EQ(rows.size(), 2u);  // appended, not made anew
  EXPECT_EQ(rows[1].attributes, 0x81A40000u);
  EXPECT_EQ(vorn5_zip_add_entry(zip.c_str(), "", data, 3), -1);
  EXPECT_EQ(vorn5_zip_add_entry(nullptr, "x", data, 3), -1);
}

TEST_F(ExportFiles, FrameworkNamesStayInsideTheFramework) {
  // Each pair is an item name and its byte count. The first four must be written; the others climb
  // out, are absolute after the "./", hold a backslash or name nothing.
  const std::pair<const char *, int> items[] = {
      {"./lib", 10},       {"./Headers/x.h", 4}, {"./Res", 0},        {"./_CodeSignature/c", 2},
      {".//abs", 3},       {"./a\\b", 3},        {"./x/../../up", 3}, {"./..", 0},
      {"./../side", 3},    {"./", 3},            {".", 3},            {"", 3},
  };
  cpod *pod = wexo_create_pod(16);
  for (const auto &it : items) {
    cbuffer *f = wexo_create_buffer(16);
    std::snprintf(f->name, sizeof f->name, "%s", it.first);
    for (int i = 0; i < it.second; i++) cbuffer_add_uint8(f, uint8_t('a' + i));
    f->pos = 0;
    ASSERT_GE(cpod_add_item(pod, CPOD_FILE, f), 0);
  }
  cbuffer *stream = wexo_create_buffer(4096);
  ASSERT_EQ(wexo_save_pod_file(nullptr, pod, stream), WEXO_POD_SAVED);
  wexo_destroy_pod(pod);
  // The framework sits one folder below the temp dir, so a name that climbs out would land where
  // the checks below can look for it and TearDown can remove it.
  const std::string fw = dir + "/fw/SDL2.framework";
  mkdir((dir + "/fw").c_str(), 0755);
  mkdir(fw.c_str(), 0755);
  ASSERT_EQ(save_osx_framework(fw.c_str(), stream), 0);
  // The files live in Versions/A and are also reachable through Versions/Current and the top
  // level, except _CodeSignature, which must not show at the top.
  for (const char *rel : {"lib", "Headers/x.h", "Res", "Versions/A/lib", "Versions/A/_CodeSignature/c",
                          "Versions/Current/Headers/x.h", "Versions/Current/Res"})
    EXPECT_TRUE(exists("fw/SDL2.framework/" + std::string(rel))) << rel;
  for (const char *rel : {"fw/SDL2.framework/_CodeSignature", "abs", "fw/abs", "fw/SDL2.framework/abs", "up",
                          "fw/up", "side", "fw/side", "fw/SDL2.framework/a\\b", "fw/SDL2.framework/x"})
    EXPECT_FALSE(exists(rel)) << rel;
  wexo_fclose(stream);

  // Bytes that are no pod: nothing written, -1.
  uint8_t junk[64] = {1, 2, 3};
  cfile *bad = wexo_fopen_memory(junk, sizeof junk);
  EXPECT_EQ(save_osx_framework((dir + "/fw2").c_str(), bad), -1);
  EXPECT_FALSE(exists("fw2"));
  wexo_fclose(bad);
}

}  // namespace
