// The button operations that other console modules and the front-end call.
#pragma once

// Samples keys, controllers and the forced masks into btn_current.
void read_buttons();
// The per-frame update of pulses and repeat countdowns.
void update_buttons();
// Every held button counts as held until it is released.
void block_buttons();
