// Fuzz target of the console settings: each input is a config.txt text whose
// lines (cut to 254 characters, as the engine reads them) go through the
// console reader, then the writer. The written section, read again from a
// fresh start, must write the very same bytes (the writer's output holds
// every value it needs), and no value the players index with may leave its
// range. Nothing may read past a line or write past a field.
//
// Built two ways, as the other fuzz targets:
//  * fuzz_console_config: the loop driver (the CTest run, a few seconds);
//  * fuzz_console_config_libfuzzer (a clang build with -DVORN5_FUZZ=ON).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_driver.h"
#include "test_util.h"
#include "vorn5_app.h"
#include "vorn5_machine.h"
#include "vorn5_settings.h"
#include "wexo.h"

namespace {

constexpr size_t kMaxInput = 16384;

void fresh() {
  static const vorn5_app blank{};
  app = blank;
  vorn5_clear_machine_record();
  cconfig.sound_volume = 256;
  set_default_app_config();
}

void read_lines(const std::string &text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.size() > 254) continue;  // the engine drops such a line whole
    while (!line.empty() && line.back() == '\r') line.pop_back();
    vorn5_load_config(line.c_str());
  }
}

std::string write_section() {
  cbuffer *b = wexo_create_buffer(4096);
  vorn5_save_config(b);
  std::string s(reinterpret_cast<const char *>(b->data), size_t(b->length));
  wexo_destroy_buffer(b);
  return s;
}

void fail(const char *why) {
  std::fprintf(stderr, "fuzz_console_config: %s\n", why);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > kMaxInput) return 0;
  std::string text(reinterpret_cast<const char *>(data), size);
  // The engine's line reader stops a line at a zero byte.
  for (char &c : text)
    if (c == '\0') c = '\n';
  fresh();
  read_lines(text);
  for (int32_t k : app.button_keys)
    if (k < 0 || k > 511) fail("button scancode out of range");
  if (app.joystick_index < 0 || app.joystick_index > 7) fail("joystick index out of range");
  if (app.gif_len < 0) fail("negative gif_len");
  if (cconfig.sound_volume < 0 || cconfig.sound_volume > 256) fail("sound volume out of range");
  if (strnlen(pstate.root_folder, sizeof pstate.root_folder) >= sizeof pstate.root_folder) fail("root folder");
  if (strnlen(pstate.cdata_folder, sizeof pstate.cdata_folder) >= sizeof pstate.cdata_folder) fail("cdata folder");
  const std::string first = write_section();
  fresh();
  read_lines(first);
  if (write_section() != first) fail("the section read back writes other bytes");
  return 0;
}

#ifndef VORN5_LIBFUZZER
namespace {

const char *const kPieces[] = {
    "\n", "volume", "volume ", "root_path ", "cdata_path", "button_keys", " 1", " 600", " -1", " 511", " 512",
    "gif_len", "gif_reset_mode", "content_filter 2", "joystick_index", " 8", "flip_ampersand 1", "tab_width",
    " 99999999999", " -2147483648", "\\", "//", "/", "  ", "\t", "\r", "x", "0", "version 0.2.5c",
};
constexpr size_t kNumPieces = sizeof(kPieces) / sizeof(kPieces[0]);

void add_seed(const std::string &path, std::vector<std::string> *seeds) { seeds->push_back(test_util::read_file(path)); }

std::string mutate(std::mt19937 &rng, const std::vector<std::string> &seeds) {
  auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
  std::string s;
  if (seeds.empty() || rng() % 4 == 0) {
    const size_t n = 1 + pick(80);
    for (size_t i = 0; i < n; i++) s += kPieces[pick(kNumPieces)];
    return s;
  }
  return vs_fuzz::edited_seed(rng, seeds, kPieces, kNumPieces, kMaxInput);
}

}  // namespace

int main(int argc, char **argv) {
  return vs_fuzz::run_main("fuzz_console_config", argc, argv, add_seed, mutate);
}
#endif
