// The player's process entry: the engine runs the frame loop around the
// application hooks.
#include "vorn5_shell.h"
#include "wexo_core.h"

int main(int argc, char **argv) {
  const int status = wexo_main(argc, argv);
  return status != 0 ? status : vorn5_exit_status();
}
