// The print engine's operations that other console modules call.
#pragma once

// Frees the print buffer and resets the print context (a runtime reset).
void reset_print_context();
// Goes on with printed text that waits for a key or a frame; non-zero while
// it still waits (then no script runs this frame).
int continue_print_text();
// Reloads the console font (registers 0x5f58-0x5f5b were reset).
void reload_font();
