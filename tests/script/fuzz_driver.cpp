/*
 * Drives a fuzz target in a loop without libFuzzer, and gives it a capped allocator and a chunk
 * writer. Control goes from parsed flags to collected seeds to the run, which feeds
 * LLVMFuzzerTestOneInput; run_main chains these steps, and a target with its own flags can call
 * them itself. One random generator, seeded from the arguments, is handed to the mutator for every
 * input.
 */
#include "fuzz_driver.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>

namespace vs_fuzz {

void *Capped::fn(void *ud, void *block, size_t osize, size_t nsize) {
  Capped *c = static_cast<Capped *>(ud);
  // For a new block Lua passes a kind tag in osize, not a size, so it must not count as bytes
  // held.
  size_t old = block ? osize : 0;
  if (nsize == 0) {
    std::free(block);
    c->live -= old;
    return nullptr;
  }
  // Testing nsize > old first keeps the unsigned difference from wrapping and lets shrinking pass
  // even at the cap. With live 100 and limit 120, growing 30 to 60 asks for 130 and fails; the old
  // block stays valid and counted.
  if (nsize > old && c->live + (nsize - old) > c->limit) return nullptr;
  void *p = std::realloc(block, nsize);
  if (p != nullptr) c->live = c->live - old + nsize;
  return p;
}

int append(lua_State *, const void *p, size_t sz, void *ud) {
  static_cast<std::string *>(ud)->append(static_cast<const char *>(p), sz);
  return 0;
}

void basic_edit(std::mt19937 &rng, std::string *s, const char *const *pieces, size_t count) {
  auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
  // The extra position is the end of the string: an insert there appends, while deleting and
  // duplicating do nothing.
  const size_t at = pick(s->size() + 1);
  switch (rng() % 4) {
    case 0:
      if (!s->empty()) (*s)[pick(s->size())] = char(rng());
      break;
    case 1: s->insert(at, pieces[pick(count)]); break;
    case 2:
      if (at < s->size()) s->erase(at, pick(32));
      break;
    default:
      if (at < s->size()) s->insert(at, s->substr(at, pick(64)));
      break;
  }
}

std::string edited_seed(std::mt19937 &rng, const std::vector<std::string> &seeds, const char *const *pieces,
                        size_t count, size_t max_size) {
  std::string s = seeds[rng() % seeds.size()];
  const int rounds = 1 + int(rng() % 8);
  for (int r = 0; r < rounds; r++) {
    basic_edit(rng, &s, pieces, count);
    // Cutting after each round bounds what the next edit has to copy.
    if (s.size() > max_size) s.resize(max_size);
  }
  return s;
}

Args parse_args(int argc, char **argv, bool (*own)(const std::string &arg)) {
  Args r;
  r.seed = unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    // A value flag that comes last has no value to take, so it falls through to `own` and then to
    // the paths.
    if (a == "-save" && i + 1 < argc)
      r.save = argv[++i];
    else if (a == "-seconds" && i + 1 < argc)
      r.seconds = std::atof(argv[++i]);
    else if (a == "-runs" && i + 1 < argc)
      r.runs = std::atoll(argv[++i]);
    else if (a == "-seed" && i + 1 < argc)
      r.seed = unsigned(std::strtoul(argv[++i], nullptr, 10));
    else if (own == nullptr || !own(a))
      r.paths.push_back(a);
  }
  return r;
}

std::vector<std::string> collect_seeds(const std::vector<std::string> &paths,
                                       void (*add_seed)(const std::string &path, std::vector<std::string> *seeds)) {
  std::vector<std::string> seeds;
  for (const std::string &path : paths) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;
    if (!S_ISDIR(st.st_mode)) {
      add_seed(path, &seeds);
      continue;
    }
    DIR *d = opendir(path.c_str());
    if (d == nullptr) continue;
    while (dirent *e = readdir(d)) {
      std::string name = e->d_name;
      // The length test keeps size() - 4 from wrapping on short names.
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lua") == 0) add_seed(path + "/" + name, &seeds);
    }
    closedir(d);
  }
  return seeds;
}

long long run(const Args &a, const std::vector<std::string> &seeds, Mutator mutate) {
  // The unchanged seeds run before the clock starts and are not in the returned count.
  for (const std::string &s : seeds) LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(s.data()), s.size());
  std::mt19937 rng(a.seed);
  auto start = std::chrono::steady_clock::now();
  long long n = 0;
  for (;; n++) {
    if (a.runs >= 0 && n >= a.runs) break;
    // The clock is read only at n = 0, 64, 128 and so on, so a timed run can overshoot by up to 63
    // inputs. A -runs value makes `seconds` irrelevant.
    if ((n & 63) == 0 && a.runs < 0) {
      std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
      if (spent.count() >= a.seconds) break;
    }
    std::string input = mutate(rng, seeds);
    if (a.save != nullptr) {
      if (FILE *f = std::fopen(a.save, "wb")) {
        std::fwrite(input.data(), 1, input.size(), f);
        // Closing flushes the input before the target runs, so it survives a crash.
        std::fclose(f);
      }
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.data()), input.size());
  }
  return n;
}

int run_main(const char *name, int argc, char **argv,
             void (*add_seed)(const std::string &path, std::vector<std::string> *seeds), Mutator mutate) {
  Args args = parse_args(argc, argv);
  std::vector<std::string> seeds = collect_seeds(args.paths, add_seed);
  std::printf("%s: seed %u, %zu seed files\n", name, args.seed, seeds.size());
  // Without the flush, a crash in the run could lose the buffered line with the seed.
  std::fflush(stdout);
  long long n = run(args, seeds, mutate);
  std::printf("%s: %lld inputs, no fault\n", name, n);
  return 0;
}

}  // namespace vs_fuzz
