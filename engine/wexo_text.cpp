// The least of the bitmap-font text module: nothing to build before the
// fonts exist. The text module replaces this file.
#include "wexo_text.h"

void wexo_text_init() {}
void wexo_text_exit() {}
