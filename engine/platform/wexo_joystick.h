// Game controllers.
#pragma once

void wexo_joystick_init();
void wexo_joystick_exit();
