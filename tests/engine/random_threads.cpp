// Two threads step the engine generator at once (as the main and the audio
// thread do). Built with the thread sanitizer; it also checks that no step was
// lost or torn: the end state is the one of the same number of steps in a row.
#include <cstdio>
#include <thread>

#include "wexo_random.h"

int main() {
  const int steps = 20000;
  wexo_srand(77);
  std::thread a([] { for (int i = 0; i < steps; i++) wexo_random(100); });
  std::thread b([] { for (int i = 0; i < steps; i++) wexo_rand(); });
  a.join();
  b.join();
  uint32_t high, low;
  wexo_random_get_seeds(&high, &low);

  wexo_srand(77);
  for (int i = 0; i < 2 * steps; i++) wexo_rand();
  uint32_t want_high, want_low;
  wexo_random_get_seeds(&want_high, &want_low);
  if (high != want_high || low != want_low) {
    std::printf("shared generator lost steps: %08x %08x, want %08x %08x\n", high, low, want_high,
                want_low);
    return 1;
  }
  return 0;
}
