// Game controllers.
#pragma once

void wexo_joystick_init();
void wexo_joystick_exit();
// Hot-plug, called by the event pump: a game controller was attached (its
// device index) or detached (its instance id).
void wexo_joystick_device_added(int device_index);
void wexo_joystick_device_removed(int instance_id);
