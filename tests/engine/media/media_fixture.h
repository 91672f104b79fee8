// Small fixtures shared by the media tests: float comparisons of vectors and
// a capture of the engine's debug log.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../test_util.h"
#include "media/wexo_vector.h"
#include "wexo_core.h"

namespace media_test {

inline ::testing::AssertionResult near(const cvector &got, const cvector &want, double tol) {
  if (std::abs(got.x - want.x) <= tol && std::abs(got.y - want.y) <= tol && std::abs(got.z - want.z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << ") is not ("
                                       << want.x << ", " << want.y << ", " << want.z << ") within " << tol;
}

// Sends the debug log to a temporary file for the life of the object.
class LogCapture {
 public:
  LogCapture() : path_(dir_ / "log.txt") {
    saved_ = wexo_state.log_file;
    saved2_ = wexo_state.log_file2;
    wexo_state.log_file = std::fopen(path_.c_str(), "w");
    wexo_state.log_file2 = nullptr;
  }
  ~LogCapture() { restore(); }
  // Everything logged so far; the log goes back where it was.
  std::string text() {
    restore();
    return test_util::read_file(path_);
  }

 private:
  void restore() {
    if (wexo_state.log_file && wexo_state.log_file != saved_) std::fclose(wexo_state.log_file);
    wexo_state.log_file = saved_;
    wexo_state.log_file2 = saved2_;
  }
  test_util::TempDir dir_;
  std::string path_;
  FILE *saved_ = nullptr, *saved2_ = nullptr;
};

}  // namespace media_test
