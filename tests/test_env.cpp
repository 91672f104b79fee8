// Every test program runs headless unless told otherwise: SDL's dummy video
// and audio drivers, set before any test starts.
//
// Every test program also gets a scratch folder of its own: a fresh folder
// under $TMPDIR (or /tmp) named in TEST_TMPDIR, which is where
// testing::TempDir() points, and where test_util::TempDir makes its folders.
// The process that made it removes it, with all it holds, when it exits,
// whether its tests passed or failed; a process that finds TEST_TMPDIR set
// already (a death test's child, a test program one of our tests runs, or a
// caller that chose the folder) uses that folder and leaves it alone.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "engine/test_util.h"

namespace {
struct headless_drivers {
  headless_drivers() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
  }
} headless_drivers_at_start;

struct scratch_folder {
  std::string path;
  pid_t owner = 0;
  scratch_folder() {
    const char *chosen = std::getenv("TEST_TMPDIR");
    if (chosen && *chosen) return;
    std::string pattern = test_util::temp_root() + "/vorn5_tests_XXXXXX";
    if (!mkdtemp(&pattern[0])) return;  // the tests then write to /tmp as before
    path = pattern;
    owner = getpid();
    setenv("TEST_TMPDIR", path.c_str(), 1);
  }
  // A child forked from this process (and leaving through exit) must not take
  // the folder from under its parent.
  ~scratch_folder() {
    if (path.empty() || getpid() != owner) return;
    test_util::remove_tree(path);
  }
} scratch_folder_for_the_run;
}  // namespace
