// The least a frame loop with a fixed sleep per pass can cost on this
// machine: a process that does nothing but sleep the given milliseconds
// (default 2, the player's foreground sleep), over and over, until it is
// killed. bench_host_cpu.py measures it the way it measures the player, so
// the player's figures can be read against what the wake-ups alone take.
#include <cstdlib>
#include <ctime>

int main(int argc, char **argv) {
  const long ms = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 2;
  const timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
  for (;;) nanosleep(&pause, nullptr);
}
