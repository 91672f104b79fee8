// Small fixtures shared by the media tests: float comparisons of vectors and
// the capture of the engine's debug log.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../log_capture.h"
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

using test_util::LogCapture;

}  // namespace media_test
