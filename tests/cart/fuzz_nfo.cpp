// Fuzz target of info files (".nfo"), outside input of the cart downloads:
// one input is read as an info table into a browser item and the running
// item, then taken up by the download poll as a finished info file of a
// cart load, and as a finished
// silent update check. No network: the service address stays empty. No
// sanitizer may report, every item field must end inside its 128 bytes, and
// every file the poll writes must lie under the cache folder forum/.
//
// Built two ways:
//  * fuzz_nfo: the loop driver of tests/script/fuzz_driver.h (the CTest run,
//    a few seconds under the sanitizers), seeded from tests/cart/fuzz_nfo_seeds:
//      fuzz_nfo [-seconds N] [-runs N] [-seed S] [-save FILE] [FILE_OR_FOLDER...]
//  * fuzz_nfo_libfuzzer (a clang build with -DVORN5_FUZZ=ON), for long runs:
//    make fuzz-nfo FUZZ_SECONDS=600
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_driver.h"
#include "test_util.h"
#include "machine_setup.h"
#include "vorn5_browse.h"
#include "vorn5_download.h"
#include "vorn5_run_chain.h"
#include "wexo.h"
#include "wexo_stable.h"

namespace {

namespace fs = std::filesystem;
constexpr size_t kMaxInput = 1 << 16;

[[noreturn]] void fail(const char *why) {
  std::fprintf(stderr, "fuzz_nfo: %s\n", why);
  std::abort();
}

fs::path home;

void setup_once() {
  static bool done = false;
  if (done) return;
  done = true;
  home = fs::temp_directory_path() / ("vorn5_fuzz_nfo_" + std::to_string(getpid()));
  fs::remove_all(home);
  fs::create_directories(home);
  std::snprintf(cconfig.home_path, sizeof cconfig.home_path, "%s/", home.c_str());
  machine_test_setup();
  browse_init();
  std::atexit([] { fs::remove_all(home); });
}

void check_item(const browse_item &it) {
  for (const char *f : {it.title, it.author, it.file, it.zid, it.mid})
    if (!std::memchr(f, 0, BROWSE_TEXT)) fail("a text field runs past its 128 bytes");
}

// Every file under the application-data folder is in forum/ (or one of the
// engine's own files at its top).
void check_files() {
  for (const auto &e : fs::recursive_directory_iterator(home)) {
    const std::string rel = fs::relative(e.path(), home).string();
    if (rel == "forum" || rel.rfind("forum/", 0) == 0 || rel == "log.txt" || rel == "favourites.txt") continue;
    fail(("a file outside forum/: " + rel).c_str());
  }
}

void write_file(const fs::path &p, const uint8_t *data, size_t size) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char *>(data), std::streamsize(size));
}

// The poll taking up a finished download of the info file.
void poll_info(const fs::path &info, int update_check) {
  std::snprintf(app.download_destination, sizeof app.download_destination, "%s", info.c_str());
  app.download_update_check = update_check;
  app.download_state = 2;
  update_load_download();
  if (app.download_state != 0) cancel_download(nullptr);
  reset_run_chain();
}

void one_input(const uint8_t *data, size_t size) {
  setup_once();
  const fs::path info = home / "forum" / "carts" / "temp-f.nfo";
  write_file(info, data, size);
  stable *t = wexo_load_stable_config(info.c_str());
  if (!t) fail("the info file did not load");
  browse_item item{};
  set_item_from_nfo(&item, t);
  check_item(item);
  set_running_item_from_nfo(t);
  check_item(running_item);
  wexo_destroy_stable(t);

  add_run_chain_item("back.vn", "", 1);
  poll_info(info, 0);
  pstate.overlay = 2;
  poll_info(info, 1);
  pstate.overlay = 0;
  check_item(running_item);
  check_files();
  fs::remove_all(home / "forum");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > kMaxInput) return 0;
  one_input(data, size);
  return 0;
}

#ifndef VORN5_LIBFUZZER

namespace {

const char *const kPieces[] = {"\n", " ", "title ", "author ", "zid ", "mid ", "catsub ", "0", "-", "..", "/",
                               "::", "\xff", "abc-2", "123456", "temp-"};
constexpr size_t kNumPieces = sizeof(kPieces) / sizeof(kPieces[0]);

void add_seed(const std::string &path, std::vector<std::string> *seeds) { seeds->push_back(test_util::read_file(path)); }

std::string mutate(std::mt19937 &rng, const std::vector<std::string> &seeds) {
  return vs_fuzz::edited_seed(rng, seeds, kPieces, kNumPieces, kMaxInput);
}

}  // namespace

int main(int argc, char **argv) { return vs_fuzz::run_main("fuzz_nfo", argc, argv, add_seed, mutate); }

#endif
