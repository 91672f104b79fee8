// Faults found by driving the engine foundation from outside, one row each:
// every row builds the small situation that showed its fault and returns
// what it finds wrong (an empty text when the engine behaves). Each row is
// its own CTest test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "log_capture.h"
#include "pod_fixture.h"
#include "test_util.h"
#include "wexo.h"

using test_util::LogCapture;
using test_util::TempDir;

namespace {

// ------------------------------------------------------------------ helpers


std::string chunk(const char *id, uint32_t size, const std::string &body) {
  std::string s(id, 4);
  for (int i = 0; i < 4; i++) s += char(size >> (8 * i));
  return s + body;
}

std::string i32s(std::initializer_list<int64_t> values) {
  std::string s;
  for (int64_t v : values)
    for (int i = 0; i < 4; i++) s += char(uint32_t(v) >> (8 * i));
  return s;
}

// A pod holding one small in-memory file, as file bytes.
std::string one_file_pod() {
  cpod *pod = wexo_create_pod(0);
  cpod_add_item(pod, CPOD_FILE, pod_fixture::make_file("a.vn", 5, 1));
  std::string s = pod_fixture::pod_bytes(pod, false);
  wexo_destroy_pod(pod);
  return s;
}

std::string mode_text(mode_t m) {
  char s[16];
  std::snprintf(s, sizeof s, "%04o", unsigned(m & 07777));
  return s;
}

std::string hex_bytes(const uint8_t *p, size_t n) {
  std::string s;
  char b[4];
  for (size_t i = 0; i < n; i++) {
    std::snprintf(b, sizeof b, "%s%02x", i ? " " : "", p[i]);
    s += b;
  }
  return s;
}

// ------------------------------------------------------------------ rows

// config.txt as a symbolic link (through a second link, relative) to a 0600
// file elsewhere: the save writes the file at the end of the links and keeps
// its mode; the links stay links. A link to a file not made yet makes it. A
// plain config.txt keeps its mode too.
std::string config_through_a_link() {
  TempDir home, dots;
  std::string out;
  const std::string real = dots / "real.txt", hop = dots / "hop";
  test_util::write_file(real, "sessions 3\n");
  chmod(real.c_str(), 0600);
  if (symlink("real.txt", hop.c_str()) != 0 || symlink(hop.c_str(), (home / "config.txt").c_str()) != 0)
    return "cannot make the links";
  std::strcpy(wexo_state.app_title, "mends");
  auto save_with_home = [&](const std::string &folder) {
    wexo_config_default();
    std::snprintf(cconfig.home_path, sizeof cconfig.home_path, "%s", folder.c_str());
    wexo_config_loaded = 0;
    wexo_config_load();
    cconfig0 = cconfig;
    cconfig.sessions++;
    return wexo_config_save();
  };
  if (save_with_home(home.path()) != 0) out += "the save failed; ";
  struct stat st;
  if (lstat((home / "config.txt").c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
    out += "config.txt is no longer a link; ";
  if (lstat(hop.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) out += "the inner link is no longer a link; ";
  if (test_util::read_file(real).find("\nsessions 4 //") == std::string::npos)
    out += "the link's target keeps the old text; ";
  if (stat(real.c_str(), &st) != 0 || (st.st_mode & 07777) != 0600)
    out += "the target's mode became " + mode_text(st.st_mode) + "; ";

  // A link to a file that does not exist yet: the file is made, the link stays.
  TempDir fresh;
  if (symlink("later.txt", (fresh / "config.txt").c_str()) != 0) return "cannot make the link";
  if (save_with_home(fresh.path()) != 0) out += "the save through a dangling link failed; ";
  if (lstat((fresh / "config.txt").c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
    out += "a dangling config.txt link is no longer a link; ";
  if (test_util::read_file(fresh / "later.txt").find("\nsessions 1 //") == std::string::npos)
    out += "the dangling link's target was not written; ";

  TempDir plain;
  const std::string cfg = plain / "config.txt";
  test_util::write_file(cfg, "sessions 1\n");
  chmod(cfg.c_str(), 0640);
  if (save_with_home(plain.path()) != 0) out += "the plain save failed; ";
  if (stat(cfg.c_str(), &st) != 0 || (st.st_mode & 07777) != 0640)
    out += "a plain config.txt's mode became " + mode_text(st.st_mode) + "; ";
  wexo_config_default();
  return out;
}

// TGA sides are 16 bits: wider or taller bitmaps are refused with a log line,
// the largest side that fits is written as it is.
std::string tga_sides_above_16_bits() {
  TempDir dir;
  std::string out;
  struct {
    int w, h, depth;
    bool refused;
  } cases[] = {{65536, 1, 8, true}, {70000, 1, 32, true}, {1, 65536, 8, true}, {65535, 1, 8, false}};
  for (auto &c : cases) {
    const std::string path = dir / ("t" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".tga");
    cbitmap *b = wexo_create_bitmap(c.w, c.h, c.depth);
    LogCapture log;
    const int result = wexo_save_tga(path.c_str(), b);
    const std::string logged = log.text();
    wexo_destroy_bitmap(b);
    std::ostringstream what;
    what << c.w << "x" << c.h << ": ";
    if (c.refused) {
      if (result == 0) out += what.str() + "saved with success; ";
      if (logged.find("65535") == std::string::npos) out += what.str() + "no log line names the limit; ";
    } else {
      const std::string bytes = test_util::read_file(path);
      if (result != 0 || bytes.size() < 18) {
        out += what.str() + "not saved; ";
      } else {
        const int width = uint8_t(bytes[12]) | uint8_t(bytes[13]) << 8;
        if (width != c.w) out += what.str() + "header width " + std::to_string(width) + "; ";
      }
    }
  }
  return out;
}

// A packed chunk may unpack to at most WEXO_POD_MAX_UNPACKED bytes: a real
// block one byte over that (a file, and a bitmap of the same size) is refused
// with a log line before anything is made for it.
std::string packed_claims_are_bounded() {
  const int32_t n = 8192 * 8193;  // just over 64 MiB
  std::string out;
  if (int64_t(n) <= int64_t(WEXO_POD_MAX_UNPACKED)) return "the fixture is not over the bound";
  std::string block;
  {
    std::vector<uint8_t> zeros(size_t(n), 0);
    cbuffer *b = wexo_create_buffer(1 << 20);
    if (wexo_fwrite_lz4(zeros.data(), n, b) != 0) {
      wexo_fclose(b);
      return "cannot pack the fixture";
    }
    block.assign(reinterpret_cast<char *>(b->data), size_t(b->length));
    wexo_fclose(b);
  }
  const std::string file = one_file_pod();
  const std::string head = file.substr(0, 76);  // the pod header chunk
  struct {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"a packed file", head + chunk("cFIL", 0, i32s({n}) + std::string(64, '\0') + block)},
      {"a packed bitmap", head + chunk("cBMP", uint32_t(20 + n), i32s({8192, 8193, 8, 0, 0}) + block)},
  };
  for (auto &c : cases) {
    const int before = wexo_items_created;
    LogCapture log;
    cpod *pod = pod_fixture::load_bytes(c.bytes);
    const std::string logged = log.text();
    if (pod) out += std::string(c.what) + " was loaded; ";
    wexo_destroy_pod(pod);
    if (logged.find("unpack to") == std::string::npos) out += std::string(c.what) + ": no log line; ";
    if (wexo_items_created != before) out += std::string(c.what) + ": live objects left; ";
  }
  return out;
}

// Loading a pod set from memory into a set that holds pods destroys the pods
// it replaces.
std::string pod_set_from_memory_replaces_live_entries() {
  cpod_set set, fresh;
  cpod_set_init(set);
  cpod_set_init(fresh);
  fresh[0] = pod_fixture::make_sample_pod();
  cbuffer *b = wexo_create_buffer(64);
  for (int i = 0; i < CPOD_SET_SIZE; i++) wexo_save_pod_file(nullptr, fresh[i], b);
  cpod_set_clear(fresh);
  const std::string bytes(reinterpret_cast<char *>(b->data), size_t(b->length));
  wexo_fclose(b);

  const int before = wexo_items_created;
  set[0] = pod_fixture::make_sample_pod();  // replaced by entry 0 of the file
  set[5] = pod_fixture::make_sample_pod();  // replaced by a placeholder
  std::string out;
  if (wexo_load_pod_set_from_memory(bytes.data(), int32_t(bytes.size()), set) != 0) out += "the load failed; ";
  if (!set[0] || set[5]) out += "the entries are not those of the file; ";
  cpod_set_clear(set);
  if (wexo_items_created != before)
    out += std::to_string(wexo_items_created - before) + " live objects left after clearing the set; ";
  return out;
}

// A forward seek past the end of the data, then a write: the gap reads as
// zero bytes, also where the block still holds bytes of earlier contents.
std::string seek_gap_reads_as_zeros() {
  std::string out;
  auto gap_after = [&](const char *what, cfile *f) {
    wexo_fwrite("ab", 1, 2, f);
    wexo_fseek(f, 4, SEEK_CUR);
    wexo_fwrite("cd", 1, 2, f);
    static const uint8_t want[8] = {'a', 'b', 0, 0, 0, 0, 'c', 'd'};
    if (f->length != 8 || std::memcmp(f->data, want, 8) != 0)
      out += std::string(what) + " reads " + hex_bytes(f->data, size_t(f->length)) + "; ";
  };
  cbuffer *b = wexo_create_buffer(4);
  wexo_fwrite("XXXXXXXX", 1, 8, b);
  wexo_clear_buffer(b);
  gap_after("a cleared buffer", b);
  wexo_fclose(b);

  cfile *v = wexo_fopen_vdisk("mends_gap.vn", "w");
  wexo_fwrite("XXXXXXXX", 1, 8, v);
  v = wexo_fopen_vdisk("mends_gap.vn", "w");
  gap_after("a virtual-disk file opened again with w", v);

  uint8_t block[8];
  std::memset(block, 'X', sizeof block);
  cfile *m = wexo_fopen_memory(block, sizeof block);
  wexo_clear_buffer(m);
  gap_after("a cleared stream over the caller's block", m);
  wexo_fclose(m);
  return out;
}

// The end of a pod: 1-3 trailing bytes that are not zero, or a last unknown
// chunk that claims more bytes than are left, end the pod there; the items
// read so far are kept and a log line says where the pod ended.
std::string pod_end_keeps_the_items_read() {
  const std::string good = one_file_pod();
  struct {
    const char *what;
    std::string tail;
  } cases[] = {
      {"one trailing byte", "\x01"},
      {"three trailing bytes", "CFI"},
      {"an unknown chunk past the end", chunk("ZZZZ", 100, "12")},
      {"an unknown chunk without its size", std::string("ZZZZ\x05", 5)},
  };
  std::string out;
  for (auto &c : cases) {
    const int before = wexo_items_created;
    LogCapture log;
    cpod *pod = pod_fixture::load_bytes(good + c.tail);
    const std::string logged = log.text();
    if (!pod || pod->count != 1) out += std::string(c.what) + ": the item is lost; ";
    wexo_destroy_pod(pod);
    const std::string where = "at byte " + std::to_string(good.size());
    if (logged.find(where) == std::string::npos) out += std::string(c.what) + ": no log line " + where + "; ";
    if (wexo_items_created != before) out += std::string(c.what) + ": live objects left; ";
  }
  return out;
}

// The examples in the string tables' header comment read as the comment says.
// Example lines are "//     | text"; the line after them,
// "//   gives (brace) ..." or "//   gives (key-value) ...", lists what the
// table holds ("key: <s1> <s2>; ...").
std::string string_table_examples_hold() {
  const std::string header = test_util::read_file(std::string(VORN5_SOURCE_DIR) + "/engine/wexo_stable.h");
  if (header.empty()) return "cannot read the header";
  std::string out;
  int examples = 0;
  std::vector<std::string> text;
  for (const std::string &line : test_util::split_lines(header)) {
    const size_t bar = line.find("//     | ");
    if (bar == 0) {
      text.push_back(line.substr(9));
      continue;
    }
    if (line.rfind("//     |", 0) == 0) {
      text.push_back("");
      continue;
    }
    const size_t gives = line.find("gives ");
    if (text.empty() || line.rfind("//", 0) != 0 || gives == std::string::npos) {
      text.clear();
      continue;
    }
    const bool key_value = line.find("(key-value)") != std::string::npos;
    std::string file;
    for (const std::string &t : text) file += t + "\n";
    text.clear();
    TempDir dir;
    const std::string path = dir / "table.txt";
    test_util::write_file(path, file);
    stable *t = key_value ? wexo_load_stable_config(path.c_str()) : wexo_load_stable(path.c_str());
    std::string got;
    for (int k = 0; t && k < t->num_keys; k++) {
      got += std::string(k ? " " : "") + t->keys[k] + ":";
      const int end = k + 1 < t->num_keys ? t->first_string[k + 1] : t->num_strings;
      for (int i = t->first_string[k]; i < end; i++) got += " <" + std::string(t->strings[i]) + ">";
      got += ";";
    }
    wexo_destroy_stable(t);
    const size_t form_end = line.find(") ", gives);
    const std::string want = form_end == std::string::npos ? "" : line.substr(form_end + 2);
    examples++;
    if (got != want) out += "example " + std::to_string(examples) + " gives " + got + "; ";
  }
  if (examples < 2) out += "the header shows " + std::to_string(examples) + " checkable examples; ";
  return out;
}

struct mend_case {
  const char *name;
  std::function<std::string()> check;
};

const mend_case mend_cases[] = {
    {"ConfigThroughALink", config_through_a_link},
    {"TgaSidesAbove16Bits", tga_sides_above_16_bits},
    {"PackedClaimsAreBounded", packed_claims_are_bounded},
    {"PodSetFromMemoryReplacesLiveEntries", pod_set_from_memory_replaces_live_entries},
    {"SeekGapReadsAsZeros", seek_gap_reads_as_zeros},
    {"PodEndKeepsTheItemsRead", pod_end_keeps_the_items_read},
    {"StringTableExamplesHold", string_table_examples_hold},
};

void PrintTo(const mend_case &c, std::ostream *os) { *os << c.name; }

class EngineMends : public ::testing::TestWithParam<mend_case> {};

TEST_P(EngineMends, Holds) { EXPECT_EQ(GetParam().check(), ""); }

INSTANTIATE_TEST_SUITE_P(Rows, EngineMends, ::testing::ValuesIn(mend_cases),
                         [](const ::testing::TestParamInfo<mend_case> &info) { return info.param.name; });

}  // namespace
