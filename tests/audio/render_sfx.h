// carttool's render-sfx: a cart's sound effects rendered offline as the
// sound export does it, each into a WAV file (22050 Hz, mono, 16-bit, the
// 44-byte header).
#pragma once
#include <string>

struct vorn5_cart;

// Renders sfx `which` (0-63, or "all" with "%d" in out for 0-63 in order,
// each from the mixer state the previous one left) of the cart. Prints
// "sfx %d :: ticks %d" per sfx. 0 done; 1 after a message on standard error.
int render_sfx_command(vorn5_cart *cart, const std::string &which, const std::string &out);
