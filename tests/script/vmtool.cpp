// vmtool: the script core's test driver (never shipped).
//
//   vmtool num fmt RAW...        text of each raw 32-bit value (hex)
//   vmtool num read TEXT...      raw value of each text as 0x%08x, or "fail"
//   vmtool str hash SEED TEXT... string hash of each text with the seed (hex)
//   vmtool tokens FILE           the tokens of a source, one a line: line, token
//                                and, for names, strings and numbers, the value
//   vmtool list [-l] FILE        the compiled functions as the stock compiler's
//                                "-l" listing ("-l -l" with -l: also constants,
//                                locals and upvalues)
//   vmtool dump [-s] FILE -o OUT the binary chunk (-s: without debug information)
//   vmtool run [--libs] [--budget N] [--slices N] [--stats] FILE
//                                runs a program slice by slice (vmtool_run.cpp)
//
// Compile errors go to standard error with exit status 1.
// In place of the list, "-" reads one item a line from standard input and
// "-x" one hex-encoded item a line (for texts with any bytes), so that one
// process can answer many queries.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compile_util.h"
#include "listing.h"
#include "test_globals.h"
#include "vs_gc.h"
#include "vs_lex.h"
#include "vs_object.h"
#include "vs_string.h"
#include "vs_table.h"
#include "vs_undump.h"

int vmtool_run(int argc, char **argv);

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: vmtool num fmt RAW... | num read TEXT... | str hash SEED TEXT...\n"
               "       (\"-\" reads items from stdin, \"-x\" hex-encoded items)\n"
               "       vmtool tokens FILE | list [-l] FILE | dump [-s] FILE -o OUT\n"
               "       vmtool run [--libs] [--budget N] [--slices N] [--stats] FILE\n");
  return 2;
}

void *plain_alloc(void *, void *block, size_t, size_t nsize) {
  if (nsize == 0) {
    std::free(block);
    return nullptr;
  }
  return std::realloc(block, nsize);
}

int write_file(lua_State *, const void *p, size_t sz, void *ud) {
  return std::fwrite(p, 1, sz, static_cast<FILE *>(ud)) == sz ? 0 : 1;
}

// tokens, list and dump
int source_command(const std::string &cmd, int argc, char **argv) {
  bool full = false, strip = false;
  const char *file = nullptr, *outname = nullptr;
  for (int i = 2; i < argc; i++) {
    std::string a = argv[i];
    if (cmd == "list" && a == "-l") {
      full = true;
    } else if (cmd == "dump" && a == "-s") {
      strip = true;
    } else if (cmd == "dump" && a == "-o" && i + 1 < argc) {
      outname = argv[++i];
    } else if (file == nullptr) {
      file = argv[i];
    } else {
      return usage();
    }
  }
  if (file == nullptr || (cmd == "dump" && outname == nullptr)) return usage();
  std::string text;
  if (!vs_test::read_file(file, &text)) {
    std::fprintf(stderr, "vmtool: cannot read %s\n", file);
    return 1;
  }
  std::string name = std::string("@") + file;
  lua_State *L = lua_newstate(plain_alloc, nullptr);
  if (L == nullptr) return 1;
  int rc = 0;
  std::string out;
  int status;
  if (cmd == "tokens") {
    status = vs_test::tokens(L, text, name.c_str(), &out);
  } else {
    status = vs_test::compile(L, text.data(), text.size(), name.c_str());
  }
  if (status != LUA_OK) {
    std::fwrite(out.data(), 1, out.size(), stdout);
    const char *msg = ttisstring(L->top - 1) ? svalue(L->top - 1) : "(error object is not a string)";
    if (status == LUA_ERRMEM) msg = "not enough memory";
    std::fprintf(stderr, "vmtool: %s\n", msg);
    rc = 1;
  } else if (cmd == "tokens") {
    std::fwrite(out.data(), 1, out.size(), stdout);
  } else if (cmd == "list") {
    out = vs_test::listing(vs_test::top_proto(L), full);
    std::fwrite(out.data(), 1, out.size(), stdout);
  } else {
    FILE *f = std::fopen(outname, "wb");
    if (f == nullptr || luaU_dump(L, vs_test::top_proto(L), write_file, f, strip ? 1 : 0) != 0) {
      std::fprintf(stderr, "vmtool: cannot write %s\n", outname);
      rc = 1;
    }
    if (f != nullptr && std::fclose(f) != 0) rc = 1;
  }
  lua_close(L);
  return rc;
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
  if (group == "tokens" || group == "list" || group == "dump") return source_command(group, argc, argv);
  if (group == "run") return vmtool_run(argc, argv);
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
