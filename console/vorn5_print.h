// The print engine's operations that other console modules call.
#pragma once

// Frees the print buffer and resets the print context (a runtime reset).
void reset_print_context();
