// Game controllers with SDL's virtual devices (dummy video driver): the
// game-controller type, which SDL maps as a game controller, and the unknown
// type for a raw joystick; values set on the virtual devices and events
// delivered through the engine's event pump.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_util.h"
#include "wexo.h"

namespace {

using test_util::TempDir;

class Joy : public ::testing::Test {
 protected:
  void SetUp() override {
    old_program = wexo_program_path();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS), 0) << SDL_GetError();
    cconfig = wexo_config_record{};
    cconfig.foreground_sleep_ms = cconfig.background_sleep_ms = 0;
    std::snprintf(cconfig.home_path, sizeof cconfig.home_path, "%s", (dir / "app").c_str());
    wexo_state = wexo_state_record{};
    wexo_debug_indentation = 0;
    wexo_state.log_file = std::fopen((dir / "log.txt").c_str(), "w");
    mkdir((dir / "prog").c_str(), 0755);
    wexo_set_argv0((dir / "prog/engine_tests").c_str());
  }
  void TearDown() override {
    wexo_joystick_exit();
    while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
    std::fclose(wexo_state.log_file);
    wexo_state.log_file = nullptr;
    wexo_set_argv0(old_program.c_str());
    cconfig = wexo_config_record{};
  }
  static int attach(bool controller, int axes = 6, int buttons = 15) {
    return SDL_JoystickAttachVirtual(controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN, axes,
                                     buttons, 0);
  }
  static void pump() { wexo_handle_system_messages(); }
  // The open joystick of a device, as the engine holds it (no reference of our own).
  static SDL_Joystick *held(SDL_JoystickID id) { return SDL_JoystickFromInstanceID(id); }
  static SDL_JoystickID id_of(int device) { return SDL_JoystickGetDeviceInstanceID(device); }
  // Sets values on a device before anything opened it: through a handle of
  // our own, closed again at once (the virtual device keeps the values).
  template <typename F>
  static void before_connect(int device, F set) {
    SDL_Joystick *j = SDL_JoystickOpen(device);
    ASSERT_TRUE(j);
    set(j);
    SDL_JoystickUpdate();
    pending.push_back(j);
  }
  static void drop_own_handles() {
    for (SDL_Joystick *j : pending) SDL_JoystickClose(j);
    pending.clear();
  }
  std::vector<std::string> log() {
    std::fflush(wexo_state.log_file);
    std::vector<std::string> out;
    for (const std::string &l : test_util::split_lines(test_util::read_file(dir / "log.txt")))
      out.push_back(l.size() > 9 ? l.substr(9) : "");
    return out;
  }
  static int read_x(int slot) {
    pump();
    int x, y, b;
    wexo_get_joystick(slot, &x, &y, &b);
    return x;
  }
  static std::vector<SDL_JoystickID> slots() {
    std::vector<SDL_JoystickID> out;
    for (int i = 0; i < WEXO_JOYSTICK_SLOTS; i++) out.push_back(wexo_joystick_slot_instance(i));
    return out;
  }
  TempDir dir;
  std::string old_program;
  static std::vector<SDL_Joystick *> pending;
};
std::vector<SDL_Joystick *> Joy::pending;

size_t count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

TEST_F(Joy, AxesValidateInTheCentreBand) {
  const int d = attach(true);
  before_connect(d, [](SDL_Joystick *j) { SDL_JoystickSetVirtualAxis(j, 0, 32767); });
  testing::internal::CaptureStdout();
  wexo_joystick_init();
  drop_own_handles();
  const struct {
    Sint16 value;
    int x;
  } reads[] = {{32767, 0}, {16384, 0}, {16383, 16383}, {32767, 32767}, {-32768, -32768}};
  for (const auto &r : reads) {
    SDL_JoystickSetVirtualAxis(held(id_of(d)), 0, r.value);
    EXPECT_EQ(read_x(0), r.x) << r.value;
  }
  // The message flag is shared: another device deflected from the start, on
  // both axes, reads 0 and prints nothing more.
  const int d2 = attach(true);
  before_connect(d2, [](SDL_Joystick *j) {
    SDL_JoystickSetVirtualAxis(j, 0, -32768);
    SDL_JoystickSetVirtualAxis(j, 1, 32767);
  });
  pump();
  drop_own_handles();
  int x = 1, y = 1, b = 1;
  pump();
  wexo_get_joystick(1, &x, &y, &b);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(count(out, "** x axis 0 not validated on joystick 0\n"), 1u) << out;
  EXPECT_EQ(count(out, "not validated"), 1u) << out;
}

TEST_F(Joy, ButtonsValidateOnceReleased) {
  const int d = attach(true);
  const SDL_JoystickID id = id_of(d);
  before_connect(d, [](SDL_Joystick *j) { SDL_JoystickSetVirtualButton(j, 0, 1); });
  wexo_joystick_init();
  drop_own_handles();
  // The engine's handle is looked up each time: the announcement of the
  // device by the first pump reopens it.
  auto set = [id](int button, int down) { SDL_JoystickSetVirtualButton(held(id), button, Uint8(down)); };
  auto buttons = [] {
    pump();
    int x, y, b;
    wexo_get_joystick(0, &x, &y, &b);
    return b;
  };
  EXPECT_EQ(buttons(), 0);
  EXPECT_EQ(buttons(), 0);
  set(0, 0);
  EXPECT_EQ(buttons(), 0);
  set(0, 1);
  EXPECT_EQ(buttons(), 1);
  set(0, 0);
  const std::vector<std::string> lines = log();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "** button 0 not validated on joystick 0"), 1);
  // The game-controller order: button i is bit i.
  EXPECT_EQ(buttons(), 0);
  for (int i = 0; i < WEXO_JOYSTICK_BUTTONS; i++) {
    set(i, 1);
    EXPECT_EQ(buttons(), 1 << i) << i;
    set(i, 0);
  }
}

TEST_F(Joy, HotPlugKeepsTheOrder) {
  for (int i = 0; i < 3; i++) attach(true);
  const SDL_JoystickID a = id_of(0), b = id_of(1), c = id_of(2);
  wexo_joystick_init();
  pump();  // SDL announces the devices present at start once more
  EXPECT_EQ(slots(), (std::vector<SDL_JoystickID>{a, b, c, -1, -1, -1, -1, -1}));
  SDL_JoystickDetachVirtual(0);
  pump();
  EXPECT_EQ(slots(), (std::vector<SDL_JoystickID>{b, c, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(wexo_state.controller_removed, 0x100);
  const int d = attach(true);
  pump();
  EXPECT_EQ(wexo_state.controller_added, d + 0x100);
  EXPECT_EQ(slots()[2], id_of(d));
  while (SDL_NumJoysticks() < 9) attach(true);
  pump();
  const SDL_JoystickID ninth = id_of(8);
  EXPECT_EQ(held(ninth), nullptr);
  const std::vector<SDL_JoystickID> full = slots();
  EXPECT_EQ(std::count(full.begin(), full.end(), -1), 0);
  int x = 1, y = 1, btn = 1;
  wexo_get_joystick(8, &x, &y, &btn);
  EXPECT_EQ(x | y | btn, 0);

  const std::vector<SDL_JoystickID> before = slots();
  testing::internal::CaptureStdout();
  SDL_JoystickDetachVirtual(8);
  pump();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("** failed to disconnect\n"), std::string::npos) << out;
  EXPECT_EQ(slots(), before);
}

TEST_F(Joy, RawJoysticks) {
  attach(false, 3, 5);
  attach(true);
  wexo_joystick_init();
  pump();
  const std::vector<std::string> lines = log();
  const std::string name = SDL_JoystickNameForIndex(0) ? SDL_JoystickNameForIndex(0) : "";
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  Unmapped Joystick 0: " + name), lines.end());
  EXPECT_EQ(wexo_count_joystick_buttons(0), 5);
  EXPECT_EQ(wexo_count_joystick_buttons(1), 0);
  const int later = attach(false, 2, 2);
  pump();
  EXPECT_EQ(held(id_of(later)), nullptr);
  EXPECT_EQ(slots()[2], -1);
}

TEST_F(Joy, MappingFiles) {
  const std::string app_file = dir / "app/sdl_controllers.txt", prog_file = dir / "prog/sdl_controllers.txt";
  const std::string first = "03000000ffff0000aaaa000000000000,vorn test pad,a:b0,b:b1,";
  const std::string second = "03000000ffff0000bbbb000000000000,vorn other pad,a:b1,b:b0,";
  ASSERT_TRUE(test_util::write_file(prog_file, first + "\n" + first + "\ngarbage\n// note\n\n  \t" + second + "  \r\n"));
  wexo_joystick_init();
  EXPECT_EQ(test_util::read_file(app_file), "// add SDL2 game controller mappings to this file\n");
  std::vector<std::string> lines = log();
  lines.resize(std::find(lines.begin(), lines.end(), "searching for joysticks") - lines.begin());
  const std::vector<std::string> want = {
      "Reading controller mappings: " + prog_file,
      " added controller mapping: " + first,
      " updated controller mapping: " + first,
      " failed to add controller mapping: garbage",
      " added controller mapping: " + second,
      "Reading controller mappings: " + app_file,
  };
  EXPECT_EQ(lines, want);
}

TEST_F(Joy, MappingFilesOfAnyShape) {
  // Any bytes, a line far over the 1022-character buffer, no final line end;
  // the application-data name taken by a folder.
  std::string junk;
  for (int i = 0; i < 3000; i++) junk += char((i * 37 + 11) % 256);
  junk += "\n" + std::string(5000, 'x') + "\n03000000ffff0000cccc000000000000,pad,a:b0,";
  ASSERT_TRUE(test_util::write_file(dir / "prog/sdl_controllers.txt", junk));
  mkdir((dir / "app").c_str(), 0755);
  mkdir((dir / "app/sdl_controllers.txt").c_str(), 0755);
  wexo_joystick_init();
  const std::vector<std::string> lines = log();
  // The long line comes in pieces of 1022 characters, each refused; their
  // log lines are over the log's 900-character limit and show its notice.
  EXPECT_GE(std::count(lines.begin(), lines.end(), "[debug string too long!]"), 4);
  EXPECT_NE(std::find(lines.begin(), lines.end(), " added controller mapping: 03000000ffff0000cccc000000000000,pad,a:b0,"),
            lines.end());
}

TEST_F(Joy, ExitClosesEverything) {
  attach(true);
  attach(false, 2, 3);
  attach(true);
  std::vector<SDL_JoystickID> ids = {id_of(0), id_of(1), id_of(2)};
  wexo_joystick_init();
  pump();
  attach(true);
  ids.push_back(id_of(3));
  pump();
  for (SDL_JoystickID id : ids) EXPECT_NE(held(id), nullptr) << id;
  wexo_joystick_exit();
  for (SDL_JoystickID id : ids) EXPECT_EQ(held(id), nullptr) << id;
}

TEST_F(Joy, OutOfRangeReadsZero) {
  attach(true, 2, 2);
  auto zeros = [](int slot) {
    int x = 7, y = 7, b = 7;
    wexo_get_joystick(slot, &x, &y, &b);
    int ax = 7, ay = 7;
    wexo_get_joystick_axes(slot, 0, 1, &ax, &ay);
    return x == 0 && y == 0 && b == 0 && ax == 0 && ay == 0 && wexo_count_joystick_buttons(slot) == 0;
  };
  EXPECT_TRUE(zeros(0));  // before init
  wexo_joystick_init();
  for (int slot : {-1, 1, 8, 1 << 30}) EXPECT_TRUE(zeros(slot)) << slot;
  // Axis indexes outside 0..31 read 0; nulls are allowed.
  int x = 7, y = 7;
  wexo_get_joystick_axes(0, 32, -1, &x, &y);
  EXPECT_EQ(x | y, 0);
  wexo_get_joystick_axes(0, 0, 1, nullptr, nullptr);
  wexo_get_joystick(0, nullptr, nullptr, nullptr);
  // Devices with no axes and buttons, or with very many.
  attach(true, 0, 0);
  attach(false, 40, 100);
  pump();
  for (int slot = 0; slot < 3; slot++)
    for (int axis = 0; axis < WEXO_JOYSTICK_AXES; axis++) wexo_get_joystick_axes(slot, axis, axis, &x, &y);
  EXPECT_EQ(wexo_count_joysticks(), 3);
}

}  // namespace
