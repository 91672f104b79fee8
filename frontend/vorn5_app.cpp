// The front-end record and the front-end operations the console machine
// calls, as far as they exist before the player's own modules.
#include "vorn5_app.h"

vorn5_app app;

int activate_extpal_glitch_calls = 0;

void activate_extpal_glitch() { activate_extpal_glitch_calls++; }
