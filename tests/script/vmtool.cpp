// vmtool: the script core's test driver (never shipped).
//
//   vmtool num fmt RAW...        text of each raw 32-bit value (hex)
//   vmtool num read TEXT...      raw value of each text as 0x%08x, or "fail"
//   vmtool str hash SEED TEXT... string hash of each text with the seed (hex)
//
// In place of the list, "-" reads one item a line from standard input and
// "-x" one hex-encoded item a line (for texts with any bytes), so that one
// process can answer many queries.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vs_object.h"
#include "vs_string.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: vmtool num fmt RAW... | num read TEXT... | str hash SEED TEXT...\n"
               "       (\"-\" reads items from stdin, \"-x\" hex-encoded items)\n");
  return 2;
}

bool unhex(const std::string &line, std::string *out) {
  if (line.size() % 2) return false;
  out->clear();
  for (size_t i = 0; i < line.size(); i += 2) {
    int hi = luaO_hexavalue(line[i]), lo = luaO_hexavalue(line[i + 1]);
    if (!vs_isxdigit(line[i]) || !vs_isxdigit(line[i + 1])) return false;
    out->push_back(char(hi * 16 + lo));
  }
  return true;
}

// The items: the arguments, or lines of standard input.
bool items(int argc, char **argv, int first, std::vector<std::string> *out) {
  if (first < argc && (std::strcmp(argv[first], "-") == 0 || std::strcmp(argv[first], "-x") == 0)) {
    bool hex = argv[first][1] == 'x';
    std::string line;
    int c;
    while ((c = std::getchar()) != EOF) {
      if (c != '\n') {
        line.push_back(char(c));
        continue;
      }
      std::string item;
      if (hex && !unhex(line, &item)) return false;
      out->push_back(hex ? item : line);
      line.clear();
    }
    if (!line.empty()) out->push_back(line);
    return true;
  }
  for (int i = first; i < argc; i++) out->push_back(argv[i]);
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) return usage();
  std::string group = argv[1], cmd = argv[2];
  std::vector<std::string> list;
  int first = 3;
  unsigned int seed = 0;
  if (group == "str" && cmd == "hash") {
    if (argc < 4) return usage();
    seed = unsigned(std::strtoul(argv[3], nullptr, 16));
    first = 4;
  } else if (group != "num" || (cmd != "fmt" && cmd != "read")) {
    return usage();
  }
  if (!items(argc, argv, first, &list)) {
    std::fprintf(stderr, "vmtool: bad hex line\n");
    return 2;
  }
  std::string out;
  char buf[64];
  for (const std::string &item : list) {
    if (cmd == "fmt") {
      uint32_t raw = uint32_t(std::strtoul(item.c_str(), nullptr, 16));
      vorn5_fixed_to_string(buf, int32_t(raw));
      out += buf;
    } else if (cmd == "read") {
      lua_Number r;
      if (luaO_str2d(item.data(), item.size(), &r)) {
        std::snprintf(buf, sizeof buf, "0x%08x", unsigned(r));
        out += buf;
      } else {
        out += "fail";
      }
    } else {
      std::snprintf(buf, sizeof buf, "0x%08x", luaS_hash(item.data(), item.size(), seed));
      out += buf;
    }
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
