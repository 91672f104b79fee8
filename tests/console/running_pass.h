// The front-end's running pass as the cart runtime's tests drive it: the
// pending machine command, then one console frame of a running cart (the
// front-end's own steps).
#pragma once
#include "vorn5_update.h"

inline void running_pass_command() { process_machine_command(); }
inline void running_pass_frame() { run_console_frame(); }
