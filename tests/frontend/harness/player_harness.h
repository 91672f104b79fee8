// The player run in-process for tests: start-up from an argument vector
// (SDL's dummy video, no audio device, the virtual clock), then one engine
// pass at a time. The event pump reads held keys and the mouse from the
// harness's input snapshot and typed characters from its queue; every
// console message line (text and colour) and overlay message is recorded.
// The test reads wexo_back_page, the display bitmaps, pstate and app
// directly.
//
// One player at a time: harness_start after harness_stop starts afresh
// (config.txt is read again).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "wexo.h"

struct harness_line {
  std::string text;
  int colour;
};

struct player_harness {
  wexo_input_snapshot input;          // held[scancode] = 1, mouse_x/y/buttons
  std::vector<int32_t> typed;         // characters waiting for the next passes
  std::vector<harness_line> printed;  // every vorn_print_col
  std::vector<std::string> messages;  // every overlay message
  int64_t passes;
};

extern player_harness harness;

// A fresh HOME for the run (a new empty folder under the test's temporary
// folder); returns its application-data folder (".../.local/share/vorn-5/").
std::string harness_fresh_home();
// A text cart of the code in this process's folder under the test's
// temporary folder; its path.
std::string harness_cart_file(const std::string &name, const std::string &code);
// Runs start-up with "vorn5", the arguments and (unless given) "-step_ms 34"
// and "-mix_buffer_size 0".
void harness_start(const std::vector<std::string> &args);
// One frame-loop pass (typed characters are handed over as they fit).
void harness_pass();
// Passes until the player quits or n passes ran; the passes run.
int64_t harness_run(int64_t n);
// The engine's shut-down (exit hook, config.txt), and the state cleared.
void harness_stop();
// A whole file as text ("" when it cannot be read), and a file written anew.
std::string harness_read_text(const std::string &path);
void harness_write_text(const std::string &path, const std::string &text);
