// Sends the engine's debug log to a temporary file for the life of the object,
// for tests that check what was logged.
#pragma once
#include <cstdio>
#include <string>

#include "test_util.h"
#include "wexo_core.h"

namespace test_util {

class LogCapture {
 public:
  LogCapture() : path_(dir_ / "log.txt") {
    saved_ = wexo_state.log_file;
    saved2_ = wexo_state.log_file2;
    wexo_state.log_file = std::fopen(path_.c_str(), "w");
    wexo_state.log_file2 = nullptr;
  }
  ~LogCapture() { restore(); }
  LogCapture(const LogCapture &) = delete;
  LogCapture &operator=(const LogCapture &) = delete;
  // Everything logged so far; the log goes back where it was.
  std::string text() {
    restore();
    return read_file(path_);
  }

 private:
  void restore() {
    if (wexo_state.log_file && wexo_state.log_file != saved_) std::fclose(wexo_state.log_file);
    wexo_state.log_file = saved_;
    wexo_state.log_file2 = saved2_;
  }
  TempDir dir_;
  std::string path_;
  FILE *saved_ = nullptr, *saved2_ = nullptr;
};

}  // namespace test_util
