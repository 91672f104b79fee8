// Small fixtures shared by the engine tests: temporary folders, whole-file
// reads and writes, environment variables put back at the end of a test.
#pragma once
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace test_util {

// Opens up a folder and every folder under it (owner read, write, search) so
// that what a test made unreadable or unwritable can go; symbolic links are
// left as they are, never followed.
inline void open_up_tree(const std::string &path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  chmod(path.c_str(), 0700);
  DIR *d = opendir(path.c_str());
  if (!d) return;
  while (const dirent *e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") open_up_tree(path + "/" + name);
  }
  closedir(d);
}

// Removes a file, or a folder with everything in it (symbolic links inside
// are removed, not followed). True when nothing is left of it.
inline bool remove_tree(const std::string &path) {
  std::error_code failed;
  std::filesystem::remove_all(path, failed);
  if (!failed) return true;
  open_up_tree(path);
  failed.clear();
  std::filesystem::remove_all(path, failed);
  return !failed;
}

// The folder temporary test files go in: the test program's own scratch
// folder when it has one (TEST_TMPDIR, see tests/test_env.cpp), else $TMPDIR,
// else /tmp (as testing::TempDir() chooses).
inline std::string temp_root() {
  std::string root = "/tmp";
  for (const char *name : {"TEST_TMPDIR", "TMPDIR"}) {
    const char *value = std::getenv(name);
    if (value && *value) {
      root = value;
      break;
    }
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

// A fresh folder (under temp_root() unless a test needs another root) for the
// life of the object, removed with all it holds when the object goes (at the
// end of a test, or at exit for a static one), pass or fail.
class TempDir {
 public:
  explicit TempDir(const char *prefix = "vorn5_test_", const std::string &root = temp_root()) {
    std::string pattern = root + "/" + prefix + "XXXXXX";
    if (mkdtemp(&pattern[0])) path_ = pattern;
  }
  ~TempDir() {
    if (!path_.empty()) remove_tree(path_);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }
  const char *c_str() const { return path_.c_str(); }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The whole file appended to *out; false when it cannot be opened or read
// (a folder opens but does not read).
inline bool read_file(const char *path, std::string *out) {
  FILE *f = std::fopen(path, "rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// The whole file, or what could be read of it ("" when it cannot be opened).
inline std::string read_file(const std::string &path) {
  std::string out;
  read_file(path.c_str(), &out);
  return out;
}

inline bool write_file(const std::string &path, const std::string &data) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return std::fclose(f) == 0 && ok;
}

inline std::vector<std::string> split_lines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Sets (or with null, unsets) an environment variable for the life of the object.
class EnvVar {
 public:
  EnvVar(const char *name, const char *value) : name_(name) {
    const char *old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvVar() {
    if (had_)
      setenv(name_.c_str(), old_.c_str(), 1);
    else
      unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

}  // namespace test_util
