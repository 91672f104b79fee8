// Empty application hooks for programs that link the engine without an
// application (tests, benchmarks). An application's own definitions of these
// names take their place at link time.
#include "wexo_core.h"

__attribute__((weak)) int wexo_main_init(int, char **) { return 0; }
__attribute__((weak)) int wexo_main_update() { return 0; }
__attribute__((weak)) int wexo_main_draw() { return 0; }
__attribute__((weak)) int wexo_main_exit() { return 0; }
