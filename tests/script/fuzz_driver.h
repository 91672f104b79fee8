// What the script fuzz targets share: a memory-capped allocator for the
// fresh state of each input, a chunk writer into a string, and the loop
// driver of their own builds (the CTest runs):
//   TARGET [-seconds N] [-runs N] [-seed S] [-save FILE] [own flags] FILE_OR_FOLDER...
// -save writes each input to FILE before it is tried: after a crash FILE
// holds the input that caused it. The libFuzzer builds use only the first
// two.
#pragma once
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "vlua.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace vs_fuzz {

// The allocator of a state that may hold at most `limit` bytes: beyond it
// an allocation fails, as on a small machine.
struct Capped {
  size_t live = 0;
  size_t limit = size_t(64) << 20;
  static void *fn(void *ud, void *block, size_t osize, size_t nsize);
};

// A lua_Writer that appends to the std::string at ud.
int append(lua_State *, const void *p, size_t sz, void *ud);

struct Args {
  double seconds = 5;
  long long runs = -1;  // -1: run for `seconds`
  unsigned seed = 0;    // by default from the clock
  const char *save = nullptr;
  std::vector<std::string> paths;  // seed files and folders
};

// The driver's flags; `own` (when given) takes a target's own flag and
// says whether it did. Anything else is a seed path.
Args parse_args(int argc, char **argv, bool (*own)(const std::string &arg) = nullptr);

// The seeds of every path: each file named, and each .lua file of each
// folder named, handed to add_seed.
std::vector<std::string> collect_seeds(const std::vector<std::string> &paths,
                                       void (*add_seed)(const std::string &path, std::vector<std::string> *seeds));

using Mutator = std::string (*)(std::mt19937 &rng, const std::vector<std::string> &seeds);

// One of the plain edits most mutators start from, at a random place of s:
// a byte flipped, one of the `count` pieces inserted, up to 31 bytes
// deleted, or up to 63 bytes duplicated.
void basic_edit(std::mt19937 &rng, std::string *s, const char *const *pieces, size_t count);
// A random seed after one to eight plain edits, cut to max_size bytes
// (seeds must not be empty).
std::string edited_seed(std::mt19937 &rng, const std::vector<std::string> &seeds, const char *const *pieces,
                        size_t count, size_t max_size);

// Tries every seed, then mutated inputs until -runs or -seconds is spent;
// returns the count of mutated inputs.
long long run(const Args &a, const std::vector<std::string> &seeds, Mutator mutate);

// The main of a loop-driver build: the driver's flags, the seeds, the run,
// and a line each about the seeds and the inputs tried ("NAME: ...").
int run_main(const char *name, int argc, char **argv,
             void (*add_seed)(const std::string &path, std::vector<std::string> *seeds), Mutator mutate);

}  // namespace vs_fuzz
