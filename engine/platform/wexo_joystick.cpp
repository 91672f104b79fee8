// Game controllers over SDL (see wexo_joystick.h).
#include "platform/wexo_joystick.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "wexo_core.h"
#include "wexo_file.h"

// Keeps a small table of open SDL devices and reads their axes and buttons by slot. Start-up loads
// the controller mappings, then opens the devices present; after that the event pump refreshes
// device state through wexo_joystick_update and reports hot-plugging, which closes, repacks and
// refills slots. Reads go through the slot's handle and hold back an axis or button until it has
// once been seen at rest. Except for counting and closing, the device is used through whichever of
// the two handles the slot owns.
int wexo_joystick_inited = 0;

namespace {

// A slot owns at most one of the two handles, and with both null it is free. The handles are plain
// pointers, so after a copy one of the two slots must be blanked or the device would be closed
// twice.
struct metacon_slot {
  SDL_GameController *controller;  // null unless opened as a game controller
  SDL_Joystick *joystick;          // null unless opened as a raw joystick
  int32_t instance_id;
  // Non-zero once the axis has read near its centre; until then read_axis answers 0.
  int32_t axis_validated[WEXO_JOYSTICK_AXES];
  uint32_t button_validated;  // bit i: button i has once read up
};
metacon_slot metacon[WEXO_JOYSTICK_SLOTS];

int attached_error_shown = 0;
// Makes the first wexo_joystick_update after init run even with no device open, whatever
// last_update_time still holds.
bool update_due_at_once = true;  // no upkeep has run since init
int32_t last_update_time = 0;
int validated_error_shown = 0;  // shared by both axes
int button_validated_error_shown = 0;

// The catch-all row for devices of the platform's HID driver. SDL's own
// database covers the other devices of this platform.
const char *const controller_db_mapping[] = {
    "hidapi,*,a:b0,b:b1,back:b4,dpdown:b12,dpleft:b13,dpright:b14,dpup:b11,guide:b5,leftshoulder:b9,leftstick:b7,"
    "lefttrigger:a4,leftx:a0,lefty:a1,rightshoulder:b10,rightstick:b8,righttrigger:a5,rightx:a2,righty:a3,start:b6,"
    "x:b2,y:b3,",
    nullptr};

bool platform_ready() { return SDL_WasInit(SDL_INIT_JOYSTICK) != 0; }
bool controllers_ready() { return SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0; }

bool in_use(const metacon_slot &s) { return s.controller || s.joystick; }

// Blanking the slot also forgets the validation, so the next device opened in it has to show its
// axes and buttons at rest again.
void close_slot(metacon_slot &s) {
  if (s.joystick) SDL_JoystickClose(s.joystick);
  if (s.controller) SDL_GameControllerClose(s.controller);
  s = metacon_slot{};
}

// A slot whose device may be read: init done, 0..7, below the platform's count.
metacon_slot *readable_slot(int slot) {
  if (!wexo_joystick_inited || slot < 0 || slot >= WEXO_JOYSTICK_SLOTS || slot >= wexo_count_joysticks()) return nullptr;
  return &metacon[slot];
}

// Blanks and control characters off both ends, in place.
char *trim(char *line) {
  // The unsigned type matters: with a signed char, the bytes of UTF-8 names would be negative and
  // count as blanks.
  auto blank = [](unsigned char c) { return c <= ' ' || c == 127; };
  while (*line && blank(static_cast<unsigned char>(*line))) line++;
  size_t n = std::strlen(line);
  while (n > 0 && blank(static_cast<unsigned char>(line[n - 1]))) line[--n] = 0;
  return line;
}

void read_mapping_file(const char *path) {
  FILE *f = std::fopen(path, "r");
  if (!f) return;
  struct stat st;
  // Checks the opened file itself, so a directory or a pipe at this path is not read.
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(f);
    return;
  }
  wexo_debugf("Reading controller mappings: %s\n", path);
  char buffer[1023];  // 1022 characters and the terminator; the rest of a longer line is read as further lines
  while (std::fgets(buffer, sizeof buffer, f)) {
    char *line = trim(buffer);
    // Skips empty lines and comments, such as the one that add_sdl_controllers writes into a new
    // file.
    if (!line[0] || line[0] == '/') continue;
    switch (SDL_GameControllerAddMapping(line)) {
      case 1: wexo_debugf(" added controller mapping: %s\n", line); break;
      case 0: wexo_debugf(" updated controller mapping: %s\n", line); break;
      default:
        wexo_debugf(" failed to add controller mapping: %s\n", line);
        // Clears SDL's error text so that a bad line is not reported later as the cause of another
        // failure.
        SDL_ClearError();
        break;
    }
  }
  std::fclose(f);
}

int read_axis(int slot, metacon_slot &s, int axis, bool is_x) {
  if (axis < 0 || axis >= WEXO_JOYSTICK_AXES) return 0;
  int v = 0;
  if (s.controller && SDL_GameControllerGetAttached(s.controller)) {
    if (axis < SDL_CONTROLLER_AXIS_MAX) v = SDL_GameControllerGetAxis(s.controller, SDL_GameControllerAxis(axis));
  } else if (s.joystick) {
    v = SDL_JoystickGetAxis(s.joystick, axis);
  } else {
    if (!attached_error_shown) {
      attached_error_shown = 1;
      wexo_debugf("** could not read joystick %d (not attached)\n", slot);
    }
    return 0;
  }
  // Holds back an axis whose resting value is not known yet. It reads 0 until one reading falls
  // within WEXO_JOYSTICK_CENTRE of zero; from then on its values pass unchanged, however large,
  // until the slot is closed.
  if (!s.axis_validated[axis]) {
    if (v >= -WEXO_JOYSTICK_CENTRE && v <= WEXO_JOYSTICK_CENTRE) {
      s.axis_validated[axis] = 1;
    } else {
      if (!validated_error_shown) {
        validated_error_shown = 1;
        std::printf(is_x ? "** x axis %d not validated on joystick %d\n" : "** y axis %d not validated on joystick %d\n",
                    axis, slot);
        std::fflush(stdout);
      }
      return 0;
    }
  }
  return v;
}

}  // namespace

// Mappings go in before any device is opened, because SDL_IsGameController answers by them and
// connect_joystick uses that answer to choose the kind of handle.
void wexo_joystick_init() {
  if (wexo_joystick_inited) return;
  for (metacon_slot &s : metacon) s = metacon_slot{};
  if (controllers_ready()) {
    for (const char *const *row = controller_db_mapping; *row; row++) SDL_GameControllerAddMapping(*row);
    add_sdl_controllers();
  }
  wexo_debug(">searching for joysticks\n");
  const int n = wexo_count_joysticks();
  wexo_debugf("found %d joysticks\n", n);
  wexo_joystick_inited = 1;
  // Stops SDL's event pump from updating the joysticks by itself, which leaves that to
  // wexo_joystick_update. wexo_joystick_exit restores the default.
  SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
  update_due_at_once = true;
  // n may exceed the number of slots; connect_joystick turns the surplus indexes away.
  for (int i = 0; i < n; i++) connect_joystick(i);
  wexo_debug("<ok\n");
}

void wexo_joystick_exit() {
  if (!wexo_joystick_inited) return;
  for (metacon_slot &s : metacon) close_slot(s);
  wexo_joystick_inited = 0;
  SDL_ResetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS);
}

void wexo_joystick_update(int32_t now) {
  if (!wexo_joystick_inited || !platform_ready()) return;
  bool holding = false;
  for (const metacon_slot &s : metacon) holding = holding || in_use(s);
  const int32_t waited = int32_t(uint32_t(now) - uint32_t(last_update_time));
  // With no device open, the update runs just often enough to notice a new one. A negative wait,
  // from a clock that was set back, counts as due instead of stalling the search.
  if (!holding && !update_due_at_once && waited >= 0 && waited < WEXO_JOYSTICK_IDLE_POLL_MS) return;
  SDL_JoystickUpdate();
  update_due_at_once = false;
  last_update_time = now;
}

// i is both the platform's device index and the slot. Whatever the slot held is closed first, so
// connecting the same index again reopens the device with fresh validation.
void connect_joystick(int i) {
  if (i < 0 || i >= WEXO_JOYSTICK_SLOTS || !platform_ready()) return;
  metacon_slot &s = metacon[i];
  close_slot(s);
  wexo_debugf("connecting joystick %d\n", i);
  if (controllers_ready() && SDL_IsGameController(i)) {
    if ((s.controller = SDL_GameControllerOpen(i)) != nullptr) {
      const char *name = SDL_GameControllerName(s.controller);
      wexo_debugf("Controller %d: %s\n", i, name ? name : "");
      SDL_Joystick *j = SDL_GameControllerGetJoystick(s.controller);
      if (!j) return;
      s.instance_id = SDL_JoystickInstanceID(j);
      wexo_debugf(" Number of Axes: %d\n", SDL_JoystickNumAxes(j));
      wexo_debugf(" Number of Buttons: %d\n", SDL_JoystickNumButtons(j));
      wexo_debugf(" Number of Balls: %d\n", SDL_JoystickNumBalls(j));
      char *mapping = SDL_GameControllerMapping(s.controller);
      wexo_debugf(" Mapping: %s\n", mapping ? mapping : "");
      // SDL allocates the mapping string for the caller, unlike the name above, which stays SDL's.
      SDL_free(mapping);
      return;
    }
  }
  // Reached for a device without a mapping, and also when opening it as a game controller failed.
  s.joystick = SDL_JoystickOpen(i);
  if (!s.joystick) {
    wexo_debugf(" could not open joystick %d: %s\n", i, SDL_GetError());
    SDL_ClearError();
    return;
  }
  s.instance_id = SDL_JoystickInstanceID(s.joystick);
  const char *name = SDL_JoystickName(s.joystick);
  wexo_debugf("Unmapped Joystick %d: %s\n", i, name ? name : "");
  wexo_debugf(" Number of Axes: %d\n", SDL_JoystickNumAxes(s.joystick));
  wexo_debugf(" Number of Buttons: %d\n", SDL_JoystickNumButtons(s.joystick));
  wexo_debugf(" Number of Balls: %d\n", SDL_JoystickNumBalls(s.joystick));
}

// Moves the used slots to the front and keeps their order: with slots 0 and 2 in use, slot 2 moves
// to 1. Handles and validation move along, and the source is blanked without closing, since the
// device now belongs to the new slot.
void repack_metacon() {
  int to = 0;
  for (int from = 0; from < WEXO_JOYSTICK_SLOTS; from++) {
    if (!in_use(metacon[from])) continue;
    if (from != to) {
      metacon[to] = metacon[from];
      metacon[from] = metacon_slot{};
    }
    to++;
  }
  for (; to < WEXO_JOYSTICK_SLOTS; to++)
    if (!in_use(metacon[to])) metacon[to] = metacon_slot{};
}

// Reads the program folder's file first and the user's second, so a user's mapping replaces an
// earlier one for the same device. A missing user file is created with one comment line as a
// start.
void add_sdl_controllers() {
  char path[WEXO_PATH_SIZE];
  const char *folder = wexo_program_folder();
  const int n = std::snprintf(path, sizeof path, "%ssdl_controllers.txt", folder ? folder : "");
  // snprintf returns the full length it needed, so this leaves out a path that was cut short.
  if (n > 0 && size_t(n) < sizeof path) read_mapping_file(path);

  if (wexo_prefix_with_appdata_path("sdl_controllers.txt", path) != 0 || !path[0]) return;
  struct stat st;
  if (stat(path, &st) != 0) {
    if (FILE *f = std::fopen(path, "w")) {
      std::fputs("// add SDL2 game controller mappings to this file\n", f);
      std::fclose(f);
    }
  }
  read_mapping_file(path);
}

void wexo_joystick_device_added(int device_index) {
  if (!wexo_joystick_inited) return;
  repack_metacon();
  connect_joystick(device_index);
  // The offset keeps device 0 apart from "nothing added": index 0 is stored as 256, index 2 as
  // 258.
  wexo_state.controller_added = int32_t(uint32_t(device_index) + 0x100);
}

void wexo_joystick_device_removed(int instance_id) {
  if (!wexo_joystick_inited) return;
  for (int i = 0; i < WEXO_JOYSTICK_SLOTS; i++) {
    metacon_slot &s = metacon[i];
    // SDL instance ids can be 0, which is also what a blank slot holds, so the match needs in_use
    // as well.
    if (s.instance_id != instance_id || !in_use(s)) continue;
    close_slot(s);
    // Stores the slot number from before the repacking, which may give that slot to another
    // device.
    wexo_state.controller_removed = i + 0x100;
    repack_metacon();
    return;
  }
  std::printf("** failed to disconnect\n");
  std::fflush(stdout);
  repack_metacon();
}

int wexo_count_joysticks() {
  if (!platform_ready()) return 0;
  const int n = SDL_NumJoysticks();
  return n < 0 ? 0 : n;
}

int wexo_count_joystick_buttons(int slot) {
  if (!wexo_joystick_inited || slot < 0 || slot >= WEXO_JOYSTICK_SLOTS) return 0;
  const metacon_slot &s = metacon[slot];
  // A slot opened as a game controller has no raw handle and answers 0.
  if (!s.joystick) return 0;
  const int n = SDL_JoystickNumButtons(s.joystick);
  return n < 0 ? 0 : n;
}

void wexo_get_joystick_axes(int slot, int axis_x, int axis_y, int *x, int *y) {
  // Zeroed first, so each early return leaves defined outputs.
  if (x) *x = 0;
  if (y) *y = 0;
  metacon_slot *s = readable_slot(slot);
  if (!s || !in_use(*s)) return;
  const int vx = read_axis(slot, *s, axis_x, true);
  const int vy = read_axis(slot, *s, axis_y, false);
  if (x) *x = vx;
  if (y) *y = vy;
}

void wexo_get_joystick(int slot, int *x, int *y, int *buttons) {
  if (x) *x = 0;
  if (y) *y = 0;
  if (buttons) *buttons = 0;
  metacon_slot *s = readable_slot(slot);
  if (!s || !in_use(*s)) return;
  wexo_get_joystick_axes(slot, 0, 1, x, y);
  int b = 0;
  const bool controller = s->controller && SDL_GameControllerGetAttached(s->controller);
  for (int i = 0; i < WEXO_JOYSTICK_BUTTONS; i++) {
    int down;
    if (controller)
      down = SDL_GameControllerGetButton(s->controller, SDL_GameControllerButton(i));
    else if (s->joystick)
      down = SDL_JoystickGetButton(s->joystick, i);
    else
      continue;
    const uint32_t bit = 1u << i;
    // A button counts only after it has once read up. Button 2 held while connecting gives 0; its
    // release sets bit 2 of button_validated, and the next press adds 4 to the mask.
    if (!down) {
      s->button_validated |= bit;
    } else if (s->button_validated & bit) {
      b |= int(bit);
    } else if (controller && !button_validated_error_shown) {
      button_validated_error_shown = 1;
      wexo_debugf("** button %d not validated on joystick %d\n", i, slot);
    }
  }
  if (buttons) *buttons = b;
}

void debug_metacon_state() {
  std::printf(":: controllers:\n");
  for (int i = 0; i < WEXO_JOYSTICK_SLOTS; i++)
    if (in_use(metacon[i])) std::printf(" %d: %s\n", i, metacon[i].joystick ? "joystick" : "controller");
  std::fflush(stdout);
}

int wexo_joystick_slot_instance(int slot) {
  // The answer for an empty slot is -1 because 0 can be a real instance id.
  if (slot < 0 || slot >= WEXO_JOYSTICK_SLOTS || !in_use(metacon[slot])) return -1;
  return metacon[slot].instance_id;
}
