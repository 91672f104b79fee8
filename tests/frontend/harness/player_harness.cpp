/*
 * Runs the player inside the test process by filling in the engine's own globals: the argument
 * vector, the input snapshot, the print and message watches and the quit flag. The two watches
 * append to the global harness object, which a test reads between passes. A test picks a HOME
 * first, then calls harness_start, steps with harness_pass or harness_run, and ends with
 * harness_stop, which detaches the input and the watches again.
 */
#include "player_harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "vorn5_frontend.h"
#include "vorn5_shell.h"
#include "vorn5_report.h"
#include "wexo_config.h"

player_harness harness;

namespace {

std::vector<std::string> arg_text;
std::vector<char *> arg_ptrs;

void watch_print(const char *text, int colour) { harness.printed.push_back({text, colour}); }
void watch_message(const char *text) { harness.messages.push_back(text); }

bool has(const std::vector<std::string> &args, const char *option) {
  for (const std::string &a : args)
    if (a == option) return true;
  return false;
}

}  // namespace

std::string harness_fresh_home() {
  static int count = 0;
  std::string base = testing::TempDir() + "vorn5harness_" + std::to_string(getpid()) + "_" + std::to_string(++count);
  // Process ids come round again: a folder left by an earlier run under the
  // same id holds its config and save data, so it goes first.
  std::error_code ignored;
  std::filesystem::remove_all(base, ignored);
  wexo_mkdir(base.c_str());
  setenv("HOME", base.c_str(), 1);
  // Under the XDG convention these variables win over HOME, so one left set in the caller's
  // environment could send the player's data outside the fresh folder.
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_STATE_HOME");
  unsetenv("XDG_CONFIG_HOME");
  return base + "/.local/share/vorn-5/";
}

std::string harness_cart_file(const std::string &name, const std::string &code) {
  // A folder of this process's own: the test cases run as parallel
  // processes and reuse the names.
  const std::string folder = testing::TempDir() + "vorn5carts_" + std::to_string(getpid());
  const std::string path = folder + "/" + name;
  // The name may itself contain folders, so the parent of the whole path is made.
  wexo_mkdir_parents(path.substr(0, path.find_last_of('/')).c_str(), 0755);
  std::ofstream f(path);
  f << "vorn-5 cartridge // test\nversion 38\n__lua__\n" << code << "\n";
  return path;
}

void harness_start(const std::vector<std::string> &args) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  harness.input = wexo_input_snapshot{};
  harness.typed.clear();
  harness.printed.clear();
  harness.messages.clear();
  harness.passes = 0;
  arg_text = {"vorn5"};
  arg_text.insert(arg_text.end(), args.begin(), args.end());
  if (!has(args, "-step_ms")) arg_text.insert(arg_text.end(), {"-step_ms", "34"});
  if (!has(args, "-mix_buffer_size")) arg_text.insert(arg_text.end(), {"-mix_buffer_size", "0"});
  // The pointers lead into the strings of arg_text, so they are taken once that vector is
  // complete: a later insert could move the strings. Both vectors live at file level because
  // wexo_argv still points at them after this returns.
  arg_ptrs.clear();
  for (std::string &a : arg_text) arg_ptrs.push_back(&a[0]);
  arg_ptrs.push_back(nullptr);
  vorn5_print_watch = watch_print;
  vorn5_message_watch = watch_message;
  wexo_injected_input = &harness.input;
  wexo_config_loaded = 0;
  wexo_argc = int(arg_text.size());
  wexo_argv = arg_ptrs.data();
  wexo_quit = 0;
  wexo_main_init(wexo_argc, wexo_argv);
}

void harness_pass() {
  // Characters beyond WEXO_KEY_BUFFER stay queued, in order, for a later pass.
  while (!harness.typed.empty() && harness.input.typed_count < WEXO_KEY_BUFFER) {
    harness.input.typed[harness.input.typed_count++] = harness.typed.front();
    harness.typed.erase(harness.typed.begin());
  }
  wexo_frame_pass();
  harness.passes++;
}

int64_t harness_run(int64_t n) {
  int64_t ran = 0;
  while (ran < n && !wexo_quit) {
    harness_pass();
    ran++;
  }
  return ran;
}

void harness_stop() {
  // Shut-down runs with the input and the watches still attached, so lines it prints are recorded
  // too.
  wexo_exit();
  vorn5_release_start_up_records();
  wexo_injected_input = nullptr;
  vorn5_print_watch = nullptr;
  vorn5_message_watch = nullptr;
  wexo_set_virtual_clock(0);
}

std::string harness_read_text(const std::string &path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void harness_write_text(const std::string &path, const std::string &text) {
  std::ofstream f(path);
  f << text;
}
