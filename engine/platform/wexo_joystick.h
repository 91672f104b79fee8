// Game controllers: up to eight game controllers or raw joysticks, one per
// player slot, with the user's mapping files, hot-plug, and reads of sticks
// and buttons that ignore an input already deflected or pressed when first
// seen (a stuck trigger or a badly calibrated stick cannot drive the
// console).
//
// Slot i holds device i at start; every hot-plug event packs the used slots
// to the front, keeping their order. A slot is in use while it holds a
// controller or a joystick handle, and every handle a slot holds is closed
// before the slot is cleared (on connect, removal and exit), so nothing the
// engine opened stays open after wexo_joystick_exit. Without the platform's
// joystick subsystems (headless runs) nothing is opened and every read is 0.
//
// Main thread only.
#pragma once
#include <cstdint>

enum : int {
  WEXO_JOYSTICK_SLOTS = 8,
  WEXO_JOYSTICK_AXES = 32,     // axis indexes outside 0..31 read 0
  WEXO_JOYSTICK_BUTTONS = 15,  // the game-controller order: a, b, x, y, back, guide, start, sticks, shoulders, d-pad
  WEXO_JOYSTICK_CENTRE = 0x3fff,
  WEXO_JOYSTICK_IDLE_POLL_MS = 100,  // the hot-plug scan with no device held: a tenth of a second
};

extern int wexo_joystick_inited;

// Once: the catch-all mapping row, the user's mapping files, then every
// device present in the slot of its index.
void wexo_joystick_init();
void wexo_joystick_exit();
// Opens device index into the slot of the same index (0..7; others ignored).
void connect_joystick(int device_index);
void repack_metacon();
// The mapping files: sdl_controllers.txt in the program folder, then in the
// application-data folder (created there with a comment line when missing).
void add_sdl_controllers();
// Hot-plug, called by the event pump: a game controller was attached (its
// device index) or detached (its instance id).
void wexo_joystick_device_added(int device_index);
void wexo_joystick_device_removed(int instance_id);

// The platform's joystick upkeep, run by the event pump before it reads
// events. While the engine's joystick layer is up, SDL's own update at every
// event pump is switched off and this runs it instead: at every pump while a
// slot holds a device (whose sticks and buttons are then as fresh as
// before), else, with only hot-plug to look for, at most every
// WEXO_JOYSTICK_IDLE_POLL_MS (the device scan costs system calls that a
// loop of some 450 passes a second would pay for nothing).
void wexo_joystick_update(int32_t now);

int wexo_count_joysticks();
// The button count of the slot's raw joystick; 0 for a game controller,
// an index out of range, or before init.
int wexo_count_joystick_buttons(int slot);
// Stick values with validation: an axis reads 0 until it has once read
// within -0x3fff..0x3fff. Outputs are 0 for a slot out of range or unused.
void wexo_get_joystick_axes(int slot, int axis_x, int axis_y, int *x, int *y);
// Axes 0 and 1, and bit i for each validated button i (0..14) held down.
void wexo_get_joystick(int slot, int *x, int *y, int *buttons);
void debug_metacon_state();  // dormant
// The instance id of the device a slot holds; -1 for an unused slot or an
// index out of range (for tests and debugging).
int wexo_joystick_slot_instance(int slot);
