// Fuzz target of the cart-address and save-data readers. One input is a
// kind byte and the text that follows it:
//   kind 0: a code text for load_data_from_url;
//   kind 1: a sprite text for load_data_from_url;
//   kind 2: both, split at the first '&';
//   kind 3: the base64 decoder alone, in the alphabet of the kind's bit 7;
//   kind 4: a save-data file, read by the cartdata call of a running cart.
// Whatever the text, no decoder writes past its buffer, the working cart's
// code stays within its block, the sprite pixels stay colours 0-15 and the
// save data reads whole.
//
// Built two ways:
//  * fuzz_url_cdata: the loop driver of tests/script/fuzz_driver.h (the CTest
//    run, a few seconds under the sanitizers).
//      fuzz_url_cdata [-seconds N] [-runs N] [-seed S] [-save FILE] [FILE_OR_FOLDER...]
//  * fuzz_url_cdata_libfuzzer (a clang build with -DVORN5_FUZZ=ON), for long
//    runs: make fuzz-url-cdata FUZZ_SECONDS=600
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_driver.h"
#include "machine_setup.h"
#include "test_util.h"
#include "vorn5_app.h"
#include "vorn5_cart_data.h"
#include "vorn5_cart_url.h"
#include "wexo_config.h"

namespace {

constexpr size_t kMaxInput = 64 * 1024;

const std::string &work_folder() {
  static const std::string folder = [] {
    // Removed with what the inputs left in it when the program exits.
    static const test_util::TempDir made("vorn5_fuzz_url_");
    if (made.path().empty()) std::abort();
    machine_test_setup();
    pstate.exec_mode = 1;
    std::snprintf(pstate.cdata_folder, sizeof pstate.cdata_folder, "%s/", made.c_str());
    return made.path();
  }();
  return folder;
}

void check_working_cart() {
  const vorn5_cart *c = pitem->cart;
  if (strnlen(c->code, VORN5_CODE_BLOCK) > size_t(VORN5_CODE_BLOCK - 1)) std::abort();
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++)
      if (c->sprite_sheet->rows[y][x] > 15) std::abort();
  if (app.url_safe_b64 != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  if (size > kMaxInput) size = kMaxInput;
  const std::string folder = work_folder();
  const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  const int kind = data[0] & 0x7f;
  switch (kind % 5) {
    case 0: load_data_from_url(text.c_str(), nullptr); break;
    case 1: load_data_from_url(nullptr, text.c_str()); break;
    case 2: {
      const size_t amp = text.find('&');
      const std::string code = text.substr(0, amp), gfx = amp == std::string::npos ? "" : text.substr(amp + 1);
      load_data_from_url(code.c_str(), gfx.c_str());
      break;
    }
    case 3: {
      app.url_safe_b64 = data[0] >> 7;
      static uint8_t out[VORN5_URL_CODE_BYTES];
      base64_decodestate state;
      base64_init_decodestate(&state);
      const int n = base64_decode_block(text.data(), int(text.size()), out, int(sizeof out), &state);
      if (n < 0 || n > int(sizeof out)) std::abort();
      app.url_safe_b64 = 0;
      break;
    }
    default: {
      if (!test_util::write_file(folder + "/fuzz.vnd.txt", text)) std::abort();
      vorn5_cart_state &cs = pstate.cart_state;
      cs.machine_mode = 1;
      cs.cart_program = 1;
      cs.cartdata_id[0] = '\0';
      if (load_cdata("fuzz") != 0) std::abort();
      cs.machine_mode = 0;
      cs.cart_program = 0;
      break;
    }
  }
  check_working_cart();
  return 0;
}

#ifndef VORN5_LIBFUZZER

#include <random>
#include <vector>

namespace {

const char *const kPieces[] = {"AHR6awBkABAXG-z-----Cw==", "1-F", "=", "==", "_", "-", "+", "/", "&", "\n",
                               "00010000", "ffff0000", " ", "\xff"};
constexpr size_t kNumPieces = sizeof(kPieces) / sizeof(kPieces[0]);

void add_seed(const std::string &path, std::vector<std::string> *seeds) {
  seeds->push_back(test_util::read_file(path));
}

std::string mutate(std::mt19937 &rng, const std::vector<std::string> &seeds) {
  std::string s = vs_fuzz::edited_seed(rng, seeds, kPieces, kNumPieces, kMaxInput);
  if (!s.empty() && rng() % 4 == 0) s[0] = char(rng());
  return s;
}

}  // namespace

int main(int argc, char **argv) { return vs_fuzz::run_main("fuzz_url_cdata", argc, argv, add_seed, mutate); }

#endif
