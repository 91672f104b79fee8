// The standard libraries from the host's side: what luaL_openlibs and the
// openers leave, the search paths taken from the environment, preload
// loaders, tables filled through the C API, chunks and files that are not
// what they claim to be. What scripts see is checked by the corpus
// (run_stdlib.py).
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "script_fixture.h"
#include "test_util.h"
#include "vorn5_fixmath.h"
#include "vs_stdlib.h"

// POSIX leaves this declaration to the program; program_output passes it on so that the child sees
// the TZ and LC_ALL set by the fixture.
extern char **environ;

namespace {

// The built-in search path, compared whole. The environment test also expects it in place of each
// ";;" in a path variable, so its order and separators matter.
const char kDefaultPath[] =
    "/usr/local/share/lua/5.2/?.lua;/usr/local/share/lua/5.2/?/init.lua;"
    "/usr/local/lib/lua/5.2/?.lua;/usr/local/lib/lua/5.2/?/init.lua;./?.lua";
const char kDefaultCPath[] = "/usr/local/lib/lua/5.2/?.so;/usr/local/lib/lua/5.2/loadall.so;./?.so";

using EnvSetting = test_util::EnvVar;

// Opening the libraries can raise an error, so it runs as the body of luaL_hostcall, which gives a
// status that open_all can assert.
int open_all_body(lua_State *L) {
  vs_stdlib_openall(L);
  return 0;
}

int count_entries(lua_State *L, int index) {
  // The index is made absolute because the key pushed next would shift a relative one: -1 would
  // then name the nil and not the table.
  index = lua_absindex(L, index);
  int n = 0;
  lua_pushnil(L);
  while (lua_next(L, index)) {
    // Drops the value and keeps the key, which lua_next needs to find the next entry. The last
    // lua_next takes the key away, so the stack ends as it began.
    lua_pop(L, 1);
    n++;
  }
  return n;
}

// A bare state with helpers to run script text. The libraries are not opened in SetUp, because
// some tests must first set the environment or look at the state before opening; they call
// open_all themselves.
class Stdlib : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // eval runs its chunk with one lua_pcall and not slice by slice, so the budget is raised to
    // cover a long script.
    lua_set_cpu_cycles_slice_max(0x7fffffff);
  }

  void open_all() { ASSERT_EQ(luaL_hostcall(L, open_all_body, nullptr), LUA_OK); }

  // Runs src (a chunk named "=src") protected and gives its results'
  // texts joined by tabs, or "error: MESSAGE". The stack is left empty.
  std::string eval(const std::string &src) {
    lua_settop(L, 0);
    int status = luaL_loadbufferx(L, src.data(), src.size(), "=src", "t");
    if (status == LUA_OK) status = lua_pcall(L, 0, LUA_MULTRET, 0);
    std::string text;
    if (status != LUA_OK) {
      const char *msg = lua_tostring(L, -1);
      text = std::string("error: ") + (msg ? msg : "(not a string)");
    } else {
      // The count is taken before the loop because luaL_tolstring pushes a text for each result;
      // popping it keeps the indices of the remaining results valid.
      const int n = lua_gettop(L);
      for (int i = 1; i <= n; i++) {
        if (i > 1) text += "\t";
        size_t len = 0;
        const char *s = luaL_tolstring(L, i, &len);
        // Appends by length, so results with zero bytes inside come back whole.
        text.append(s, len);
        lua_pop(L, 1);
      }
    }
    lua_settop(L, 0);
    return text;
  }

  // The raw 32 bits of the number expr gives (0, and a failure, when it
  // raises).
  uint32_t raw_of(const std::string &expr) {
    const std::string src = "return " + expr;
    lua_settop(L, 0);
    EXPECT_EQ(luaL_loadbufferx(L, src.data(), src.size(), "=src", "t"), LUA_OK) << expr;
    if (lua_pcall(L, 0, 1, 0) != LUA_OK) {
      ADD_FAILURE() << expr << ": " << lua_tostring(L, -1);
      lua_settop(L, 0);
      return 0;
    }
    // A number is held in 16.16 fixed point and this takes its bits, not its whole part: 1 gives
    // 65536 and -32768 gives 0x80000000.
    const uint32_t raw = uint32_t(lua_tonumber(L, -1));
    lua_settop(L, 0);
    return raw;
  }
};

TEST_F(Stdlib, OpenLibsOnlyEnsuresOnePreloadTable) {
  lua_pushinteger(L, 7);  // something of the host's on the stack
  luaL_openlibs(L);
  // Still just the 7 pushed above: opening neither takes from the host's stack nor leaves anything
  // on it.
  EXPECT_EQ(lua_gettop(L), 1);
  lua_pushglobaltable(L);
  // An empty global table shows that luaL_openlibs by itself makes no library visible to scripts.
  EXPECT_EQ(count_entries(L, -1), 0);
  lua_pop(L, 1);
  lua_getfield(L, LUA_REGISTRYINDEX, "_PRELOAD");
  ASSERT_TRUE(lua_istable(L, -1));
  const void *first = lua_topointer(L, -1);
  lua_pop(L, 1);
  luaL_openlibs(L);
  lua_getfield(L, LUA_REGISTRYINDEX, "_PRELOAD");
  // The same address means the second call kept the table, so loaders that a host put there
  // earlier would survive.
  EXPECT_EQ(lua_topointer(L, -1), first);
  lua_pop(L, 1);
  // Anything but a table there is replaced.
  lua_pushinteger(L, 3);
  lua_setfield(L, LUA_REGISTRYINDEX, "_PRELOAD");
  luaL_openlibs(L);
  lua_getfield(L, LUA_REGISTRYINDEX, "_PRELOAD");
  EXPECT_TRUE(lua_istable(L, -1));
  // The two entries are the 7 from the start and the _PRELOAD table just fetched.
  EXPECT_EQ(lua_gettop(L), 2);
  lua_settop(L, 0);
  // There is no io library: its opener pushes nothing.
  lua_pushinteger(L, 1);
  EXPECT_EQ(luaopen_io(L), 0);
  EXPECT_EQ(lua_gettop(L), 1);
  lua_settop(L, 0);
}

TEST_F(Stdlib, OpeningAllMakesOneGlobalPerLibrary) {
  int libraries = 0;
  // The array ends at an entry with a null name; counting it here lets the expected number of
  // globals follow the list.
  for (const luaL_Reg *lib = vs_stdlib_libraries; lib->name != nullptr; lib++) libraries++;
  open_all();
  EXPECT_EQ(lua_gettop(L), 0);
  lua_pushglobaltable(L);
  // 22 base functions, "_G", "_VERSION", "require" and every library but
  // the base one.
  EXPECT_EQ(count_entries(L, -1), 22 + 3 + libraries - 1);
  lua_pop(L, 1);
  struct Expect {
    const char *name;
    int entries;
  };
  for (const Expect &e : {Expect{"package", 8}, Expect{"coroutine", 6}, Expect{"table", 6}}) {
    lua_getglobal(L, e.name);
    ASSERT_TRUE(lua_istable(L, -1)) << e.name;
    EXPECT_EQ(count_entries(L, -1), e.entries) << e.name;
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_getfield(L, -1, e.name);
    // The stack holds the global at -3, _LOADED at -2 and its field at -1, so this asks for the
    // very same table in both places and not for an equal one.
    EXPECT_TRUE(lua_rawequal(L, -1, -3)) << e.name;
    lua_settop(L, 0);
  }
  EXPECT_EQ(eval("return _VERSION, _G == _G._G, package.loaded._G == _G"), "Lua 5.2\ttrue\ttrue");
}

TEST_F(Stdlib, SearchPathsComeFromTheEnvironment) {
  struct Case {
    const char *path_5_2, *path, *cpath_5_2, *cpath;
    bool noenv;
    std::string want_path, want_cpath;
  };
  const std::string def = kDefaultPath, cdef = kDefaultCPath;
  // Each row gives the versioned and the plain variable for Lua paths, the same for C paths, the
  // LUA_NOENV flag and the two results. The versioned name wins over the plain one. A ";;" becomes
  // ";", the default path and ";", so "a;;b;;c" has the default twice. In the last row the flag
  // makes both variables count for nothing.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, nullptr, false, def, cdef},
      {"./?.x", "ignored", "./?.y", "ignored", false, "./?.x", "./?.y"},
      {nullptr, "./?.old", nullptr, "./?.cold", false, "./?.old", "./?.cold"},
      {"./?.x;;", nullptr, ";;./?.y", nullptr, false, "./?.x;" + def + ";", ";" + cdef + ";./?.y"},
      {"a;;b;;c", nullptr, ";;", nullptr, false, "a;" + def + ";b;" + def + ";c", ";" + cdef + ";"},
      {"./?.x;;", "./?.old", "./?.y", nullptr, true, def, cdef},
  };
  for (const Case &c : cases) {
    EnvSetting p52("LUA_PATH_5_2", c.path_5_2), p("LUA_PATH", c.path);
    EnvSetting c52("LUA_CPATH_5_2", c.cpath_5_2), cp("LUA_CPATH", c.cpath);
    // The paths are read when the libraries are opened, so each case needs a new state made while
    // its variables are set. L is replaced, and TearDown closes the last one.
    lua_close(L);
    L = lua_newstate(CountingAlloc::fn, &alloc);
    ASSERT_NE(L, nullptr);
    if (c.noenv) {
      // Must be in the registry before open_all, which is when the flag is looked at.
      lua_pushboolean(L, 1);
      lua_setfield(L, LUA_REGISTRYINDEX, "LUA_NOENV");
    }
    open_all();
    EXPECT_EQ(eval("return package.path"), c.want_path) << c.want_path;
    EXPECT_EQ(eval("return package.cpath"), c.want_cpath) << c.want_cpath;
  }
}

// A loader that returns no result and records in globals how it was called: the number of
// arguments, the first one and whether the second is nil.
int preload_nothing(lua_State *L) {
  lua_pushinteger(L, lua_gettop(L));
  lua_setglobal(L, "loader_args");
  lua_pushvalue(L, 1);
  lua_setglobal(L, "loader_name");
  // lua_isnil is false for an absent argument, so true means that a nil was really passed; it
  // agrees with the count of 2 recorded above.
  lua_pushboolean(L, lua_isnil(L, 2));
  lua_setglobal(L, "loader_extra_nil");
  return 0;
}

TEST_F(Stdlib, PreloadLoadersGetTheNameAndAreStoredAsTrueForNothing) {
  open_all();
  lua_getfield(L, LUA_REGISTRYINDEX, "_PRELOAD");
  lua_pushcfunction(L, preload_nothing);
  lua_setfield(L, -2, "quiet");
  lua_settop(L, 0);
  // The loader gave nothing, so require returns true and stores true in package.loaded.
  EXPECT_EQ(eval("return require('quiet'), package.loaded.quiet, loader_args, loader_name, loader_extra_nil"),
            "true\ttrue\t2\tquiet\ttrue");
  // loader_args is cleared first and stays nil, which shows that the second require did not run
  // the loader again.
  EXPECT_EQ(eval("loader_args = nil; return require('quiet'), loader_args"), "true\tnil");  // loaded once
}

TEST_F(Stdlib, TablesOfMoreThan32767EntriesHaveANegativeLength) {
  open_all();
  lua_createtable(L, 40000, 0);
  for (int i = 1; i <= 40000; i++) {
    // The mask keeps values within 0 to 16383, so they fit the whole part of a number. The first
    // is 40000 & 0x3fff = 40000 - 32768 = 7232, the value that the concat below begins with.
    lua_pushinteger(L, (40001 - i) & 0x3fff);  // descending runs, never sorted
    lua_rawseti(L, -2, i);
  }
  lua_setglobal(L, "big");
  // The whole part has 16 signed bits, so the length wraps: 40000 - 65536 = -25536.
  EXPECT_EQ(eval("return #big"), "-25536");
  // With a negative length there is nothing to sort, with or without a comparison function. The
  // loop below checks that all 40000 entries kept their places.
  EXPECT_EQ(eval("table.sort(big) table.sort(big, function(a, b) return a < b end) return 1"), "1");
  lua_getglobal(L, "big");
  int changed = 0;
  for (int i = 1; i <= 40000; i++) {
    lua_rawgeti(L, -1, i);
    if (lua_tointeger(L, -1) != ((40001 - i) & 0x3fff)) changed++;
    lua_pop(L, 1);
  }
  EXPECT_EQ(changed, 0);
  lua_settop(L, 0);
  // By default concat ends at the length, which is below the start at 1, so the text is empty.
  // Explicit bounds in the next check still reach the entries.
  EXPECT_EQ(eval("return '[' .. table.concat(big) .. ']'"), "[]");
  EXPECT_EQ(eval("return table.concat(big, ',', 1, 3)"), "7232,7231,7230");
}

// lua_dump hands over the chunk in pieces, which are joined in the string behind ud. Returning 0
// lets the dump go on; another value would stop it.
int write_chunk(lua_State *, const void *p, size_t n, void *ud) {
  static_cast<std::string *>(ud)->append(static_cast<const char *>(p), n);
  return 0;
}

TEST_F(Stdlib, LoadTakesBinaryChunksThroughTheCheckingReader) {
  open_all();
  const std::string src = "local a, b = ... return a * b + 1";
  ASSERT_EQ(luaL_loadbufferx(L, src.data(), src.size(), "=mul", "t"), LUA_OK);
  std::string chunk;
  ASSERT_EQ(lua_dump(L, write_chunk, &chunk), 0);
  // The function is dropped once dumped, so what runs below comes from the bytes alone.
  lua_settop(L, 0);
  lua_pushlstring(L, chunk.data(), chunk.size());
  lua_setglobal(L, "chunk");
  // The first half begins like a whole chunk but ends too early, which must give an error message
  // and not a read past the end.
  lua_pushlstring(L, chunk.data(), chunk.size() / 2);
  lua_setglobal(L, "half");
  std::string bad = chunk;
  bad[bad.size() - 30] = '\x7f';
  lua_pushlstring(L, bad.data(), bad.size());
  lua_setglobal(L, "bad");
  // The chunk computes a * b + 1, so 6 and 7 give 43, and 2 and 3 give 7 in the next check. The
  // mode 't' then refuses the same bytes because they are binary.
  EXPECT_EQ(eval("return load(chunk)(6, 7)"), "43");
  EXPECT_EQ(eval("return load(chunk, 'c', 'b')(2, 3)"), "7");
  EXPECT_EQ(eval("return load(chunk, 'c', 't')"), "nil\tattempt to load a binary chunk (mode is 't')");
  EXPECT_EQ(eval("return load(half, '=half')"), "nil\thalf: truncated precompiled chunk");
  const std::string r = eval("return select('#', load(bad, '=bad'))");
  EXPECT_EQ(r, "2");  // refused or loaded, never a crash
}

TEST_F(Stdlib, StringResultsTheAllocatorRefusesRaiseNotEnoughMemory) {
  open_all();
  // Allows 4 MiB (4,194,304 bytes) above what is live now, so the limit does not depend on how
  // much opening the libraries took.
  alloc.limit = alloc.live_bytes + (4 << 20);
  // 30,000 copies of 200 bytes make 6,000,000, which is over the cap. The gsub below reaches the
  // same size with 20,000 matches replaced by 300 bytes.
  EXPECT_EQ(eval("return pcall(string.rep, 'x', 30000, string.rep('y', 200))"), "false\tnot enough memory");
  EXPECT_EQ(eval("return pcall(string.gsub, string.rep('a', 20000), 'a', string.rep('b', 300))"),
            "false\tnot enough memory");
  // This one fits under the cap, but its length wraps: 2,000,000 modulo 65536 is 33,920, and less
  // 65536 that is -31616.
  EXPECT_EQ(eval("local s = string.rep('ab', 10000) return #string.rep(s, 100)"), "-31616");  // 2,000,000 bytes
  alloc.limit = -1;
  // 100 letters with 99 separators of 2 bytes between them: 100 + 198 = 298. It also shows that
  // the state still works after the refusals.
  EXPECT_EQ(eval("return #string.rep('x', 100, 'yy')"), "298");
}

// The raw values the math functions give: the double result truncated
// toward zero to 1/65536, the ends of the range for what lies beyond it,
// 0 for not-a-number; and bit32's low 16 bits as the whole part.
TEST_F(Stdlib, MathAndBit32GiveTruncatedRawValues) {
  open_all();
  struct RawCase {
    const char *expr;
    uint32_t raw;
  };
  // Some rows worth tracing: sqrt(2) * 65536 is about 92681.9 and loses its fraction. math.pi is
  // itself cut short, so the sine of half of it is just under 1 and gives 65535. -math.huge
  // negates 0x7fffffff, hence 0x80000001 and not 0x80000000. In bit32 a fraction goes down to the
  // lower whole number, so 1.75 counts as 1 and -0.5 as -1, whose low three bits are 7.
  const RawCase cases[] = {
      {"math.sqrt(2)", 92681},          {"math.exp(1)", 178145},
      {"math.log(2)", 45426},           {"math.atan2(1, 1)", 51471},
      {"math.cos(1)", 35409},           {"math.deg(math.pi)", 11796456},
      {"math.pi", 205887},              {"math.huge", 0x7fffffffu},
      {"math.sin(math.pi / 2)", 65535}, {"math.exp(20)", 0x7fffffffu},
      {"math.log(0)", 0x80000000u},     {"math.fmod(1, 0)", 0},
      {"math.abs(-32768)", 0x7fffffffu}, {"math.sqrt(-1)", 0},
      {"-math.huge", 0x80000001u},      {"math.pow(2, -17)", 0},
      {"bit32.bnot(0)", 0xffff0000u},   {"bit32.band()", 0xffff0000u},
      {"bit32.lshift(1, 15)", 0x80000000u}, {"bit32.lshift(1, 16)", 0},
      {"bit32.rshift(-1, 28)", 15u << 16}, {"bit32.arshift(-16, 2)", 0xfffc0000u},
      {"bit32.band(1.75, 3)", 1u << 16}, {"bit32.band(-0.5, 7)", 7u << 16},
  };
  for (const RawCase &c : cases) EXPECT_EQ(raw_of(c.expr), c.raw) << c.expr;
}

// The C library's generator after a seed: the same sequence as a
// stand-alone interpreter on this C library gives.
TEST_F(Stdlib, RandomDrawsOnceACallFromTheSeededCLibraryGenerator) {
  open_all();
  EXPECT_EQ(eval("math.randomseed(42) local t = {} for i = 1, 10 do t[i] = math.random(1, 6) end "
                 "return table.concat(t, ' ')"),
            "2 5 3 2 2 4 6 2 1 3");
  // A failed call has drawn too: the sequence moves on by one.
  EXPECT_EQ(eval("math.randomseed(42) pcall(math.random, 0) local t = {} for i = 1, 9 do t[i] = math.random(1, 6) "
                 "end return table.concat(t, ' ')"),
            "5 3 2 2 4 6 2 1 3");
  // A single argument m asks for 1 to m, so 0 leaves no number to choose.
  EXPECT_EQ(eval("return pcall(math.random, 0)"), "false\tbad argument #1 to 'math.random' (interval is empty)");
  EXPECT_EQ(eval("return pcall(math.random, 1, 2, 3)"), "false\twrong number of arguments");
}

// ---- os ----

// The text a program writes to its standard output, started with an
// argument vector.
std::string program_output(const std::vector<const char *> &argv) {
  int out[2];
  if (pipe(out) != 0) return "(no pipe)";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output becomes the write end of the pipe. It has no use for the read end,
  // which is closed next.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char *> args;
  for (const char *a : argv) args.push_back(const_cast<char *>(a));
  // posix_spawnp finds the end of the arguments by this null.
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must close its own write end, or the read loop below would wait for an end of file
  // that can't come while a writer is open.
  close(out[1]);
  std::string text;
  char buf[256];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  close(out[0]);
  int status = 0;
  // There is a child to wait for just when the spawn succeeded; after a failure pid still holds
  // -1, which would mean any child.
  if (spawned == 0) waitpid(pid, &status, 0);
  // Programs such as date end their line with a newline, which os.date does not add, so one is
  // removed before the texts are compared.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Adds a fixed time zone and locale, opens the libraries in SetUp, and can run a script in a child
// process for tests that end the process or read its standard input.
class StdlibOs : public Stdlib {
 protected:
  // Members are constructed before SetUp runs, so TZ is already set when tzset reads it there. In
  // UTC, dates with and without "!" agree.
  EnvSetting tz{"TZ", "UTC"};
  // The date program started for comparison inherits this, so that its %c has the layout of the C
  // locale.
  EnvSetting lc{"LC_ALL", "C"};
  void SetUp() override {
    Stdlib::SetUp();
    tzset();
    open_all();
  }
  void TearDown() override {
    Stdlib::TearDown();
    tzset();
  }
  // The global `name` holds the number of raw value `raw`.
  void set_raw(const char *name, uint32_t raw) {
    // The bits are taken as they are, without scaling by 65536, because times are carried that
    // way: raw 86400 is one day and not the number 86400.
    lua_pushnumber(L, fx_wrap(raw));
    lua_setglobal(L, name);
  }

  // Runs src in a child process with `input` on its standard input; its
  // exit status (100 when src returned) and what it wrote to standard
  // output and standard error.
  struct ChildRun {
    int status = -1;
    std::string out, err;
  };
  ChildRun run_in_child(const std::string &src, const std::string &input) {
    ChildRun run;
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return run;
    // Text still buffered at the fork would be copied into the child and written a second time
    // from there.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      // After dup2 the child works with descriptors 0 to 2 alone. If it kept in[1] open, it would
      // itself hold off the end of its own standard input.
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
      // An end-of-file mark that the parent's stdin already had would be inherited and make the
      // first read fail.
      std::clearerr(stdin);
      std::printf("%s", eval(src).c_str());
      std::fflush(stdout);
      // Ends the child at once, without the test program's exit handlers or the fixture's
      // TearDown. A status of 100 says that eval came back; a script that calls os.exit does not
      // get here.
      _exit(100);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // The three pipes are served one after another: all input is written first, then output is
    // read to its end, then errors. Input and error text must therefore be small enough for a
    // pipe's buffer, or parent and child could wait for each other.
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) ADD_FAILURE() << "write";
    // Gives the child its end of input, on which the last case of the debug prompt test depends.
    close(in[1]);
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) run.out.append(buf, size_t(n));
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) run.err.append(buf, size_t(n));
    close(out[0]);
    close(err[0]);
    int status = 0;
    // The status stays -1 when the fork failed or a signal ended the child, so a crash can't pass
    // for an exit code.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
  }
};

// Dates are read back from the raw 32 bits of a time value: what the
// system's date program prints for the epoch, a day as raw 86,400, the
// table form, and local times made by time.
TEST_F(StdlibOs, DatesOfTimesCarriedInTheRawBits) {
  EXPECT_EQ(eval("return os.date('!%Y-%m-%d %H:%M:%S', 0)"),
            program_output({"date", "-u", "-d", "@0", "+%Y-%m-%d %H:%M:%S"}));
  EXPECT_EQ(eval("return os.date('!%c', 0)"), program_output({"date", "-u", "-d", "@0", "+%c"}));
  EXPECT_EQ(eval("return os.date('!%c', 0)"), "Thu Jan  1 00:00:00 1970");
  // 1.318359375 * 65536 = 86400, so this ordinary number is one day after the epoch when read as a
  // time.
  EXPECT_EQ(eval("return 1.318359375, os.date('!%Y-%m-%d', 1.318359375)"), "1.3184\t1970-01-02");
  // The raw bits are taken as signed, so all ones mean one second before the epoch.
  set_raw("before_epoch", 0xffffffffu);  // -1 s
  EXPECT_EQ(eval("return os.date('!%Y-%m-%d %H:%M:%S', before_epoch)"), "1969-12-31 23:59:59");
  EXPECT_EQ(eval("return os.date('!%Y-%m-%d %H:%M:%S', os.time{year=2000, month=1, day=1})"),
            "2000-01-01 12:00:00");
  // Without an hour the table means noon: midnight is 946684800, and 12 * 3600 = 43200 more gives
  // this value.
  EXPECT_EQ(raw_of("os.time{year=2000, month=1, day=1}"), 946728000u);
  EXPECT_EQ(raw_of("os.time{year=2038, month=1, day=19, hour=3, min=14, sec=8}"), 0x80000000u);  // the low 32 bits
  EXPECT_EQ(eval("local t = os.date('!*t', 0) "
                 "return t.year, t.month, t.day, t.hour, t.min, t.sec, t.wday, t.yday, t.isdst"),
            "1970\t1\t1\t0\t0\t0\t5\t1\tfalse");
  // 2024 is a leap year, so its last day is number 366. Weekdays count from Sunday as 1, which
  // makes this Tuesday 3.
  EXPECT_EQ(eval("local t = os.date('*t', os.time{year=2024, month=12, day=31, hour=23, min=59, sec=58}) "
                 "return t.year, t.month, t.day, t.hour, t.min, t.sec, t.wday, t.yday"),
            "2024\t12\t31\t23\t59\t58\t3\t366");
  const uint32_t now = raw_of("os.time()");
  // Adding 1 in unsigned arithmetic turns the differences -1, 0 and 1 into 0, 1 and 2, so one
  // comparison accepts a clock that ticks between the two readings.
  EXPECT_LE(uint32_t(now - uint32_t(time(nullptr))) + 1u, 2u);  // the low 32 bits of now
  EXPECT_EQ(eval("return os.time{year=2000, month=1}"), "error: src:1: field 'day' missing in date table");
}

TEST_F(StdlibOs, SecondsBetweenTimesSaturateAtTheNumberRange) {
  set_raw("t0", 1000000000u);
  set_raw("t60", 1000000060u);
  set_raw("t_far", 1000040000u);  // 40,000 s later
  EXPECT_EQ(eval("return os.difftime(t60, t0), os.difftime(t0, t60), os.difftime(t0, t0)"), "60\t-60\t0");
  // A whole part ends at 32767, so 40,000 seconds give the largest number, and the smallest with
  // the arguments swapped. The raw times themselves are far apart without trouble, since no
  // scaling is applied to them.
  EXPECT_EQ(raw_of("os.difftime(t_far, t0)"), 0x7fffffffu);
  EXPECT_EQ(raw_of("os.difftime(t0, t_far)"), 0x80000000u);
  EXPECT_EQ(raw_of("os.difftime(t60)"), 0x7fffffffu);  // from 0: far beyond the range
  EXPECT_EQ(eval("local c = os.clock() return c >= 0, c < 1000"), "true\ttrue");
}

// Every byte after '%' either converts, alone, or raises the specifier
// error quoting the rest of the format.
TEST_F(StdlibOs, EveryByteAfterPercentConvertsOrRaises) {
  // The letters that convert by themselves. E and O are missing because they are modifiers and
  // raise the error too.
  const std::string letters = "aAbBcdHIjmMpSUwWxXyYz%";
  // Three days after the epoch is 1970-01-04 at midnight, which the check after the loop reads
  // back as 04, 004, 70 and AM.
  set_raw("day3", 3 * 86400);
  for (int b = 0; b < 256; b++) {
    const std::string format = std::string("!%") + char(b) + "rest";
    // The format goes in as a global and not as script text, so quotes, newlines and zero bytes
    // need no escaping.
    lua_pushlstring(L, format.data(), format.size());
    lua_setglobal(L, "format");
    const std::string got = eval("return os.date(format, day3)");
    if (b != 0 && letters.find(char(b)) != std::string::npos) {
      // Just the tail is compared, because what the specifier gives differs from letter to letter.
      // The test of the size keeps substr within a result shorter than four bytes.
      EXPECT_EQ(got.substr(got.size() < 4 ? 0 : got.size() - 4), "rest") << "byte " << b;
      EXPECT_EQ(got.find("error"), std::string::npos) << "byte " << b << ": " << got;
    } else {
      // A zero byte ends the quoted text as it ends any C string.
      const std::string quoted = b == 0 ? "%" : std::string("%") + char(b) + "rest";
      EXPECT_EQ(got, "error: src:1: bad argument #1 to 'date' (invalid conversion specifier '" + quoted + "')")
          << "byte " << b;
    }
  }
  EXPECT_EQ(eval("return os.date('!%d|%j|%y|%%|%p', day3)"), "04|004|70|%|AM");
  EXPECT_EQ(eval("return os.date('%Qab')"), "error: src:1: bad argument #1 to 'date' (invalid conversion specifier '%Qab')");
  EXPECT_EQ(eval("return os.date('%')"), "error: src:1: bad argument #1 to 'date' (invalid conversion specifier '%')");
  EXPECT_EQ(eval("return os.date('!%Ec', 0)"), "error: src:1: bad argument #1 to 'date' (invalid conversion specifier '%Ec')");
  // In the C locale %c takes 24 characters here, so 1000 of them make 24000. The result has to
  // grow well past a single conversion.
  EXPECT_EQ(eval("return #os.date('!' .. string.rep('%c', 1000), 0)"), "24000");
  // A zero byte in the format is copied and conversion goes on after it. The expected literal is
  // split because \001 would be read as one octal escape, and its length is given because it holds
  // a zero.
  EXPECT_EQ(eval("return os.date('!a\\0%d', 0)"), std::string("a\0" "01", 4));
}

// The process stays in the "C" locale.
TEST_F(StdlibOs, SetlocaleAnswersForTheCLocaleAndChangesNothing) {
  // Asking for the current locale, with or without a category, and setting C or its other name
  // POSIX all answer "C".
  EXPECT_EQ(eval("return os.setlocale(), os.setlocale(nil, 'time'), os.setlocale('C'), os.setlocale('POSIX', 'ctype')"),
            "C\tC\tC\tC");
  // Other names are refused, the empty one included. The last case shows that the name is compared
  // whole and not up to its zero byte.
  EXPECT_EQ(eval("return os.setlocale(''), os.setlocale('C.UTF-8'), os.setlocale('xx_YY'), os.setlocale('C\\0x')"),
            "nil\tnil\tnil\tnil");
  EXPECT_EQ(eval("return os.setlocale(nil, 'everything')"),
            "error: src:1: bad argument #2 to 'setlocale' (invalid option 'everything')");
  // Asks the C library itself, so a call above that had really switched the locale would show
  // here.
  EXPECT_STREQ(setlocale(LC_ALL, nullptr), "C");
  EXPECT_EQ(eval("return string.format('%.2f', 1.5), tostring(0.5)"), "1.50\t0.5");
}

TEST_F(StdlibOs, CommandsAndEnvironment) {
  // Without a command the call asks whether a shell is available.
  EXPECT_EQ(eval("return os.execute()"), "true");
  EXPECT_EQ(eval("return os.execute('exit 0')"), "true\texit\t0");
  // The exit code sits in the second byte of the status: 3 * 256 = 768.
  EXPECT_EQ(eval("return os.execute('exit 3')"), "nil\texit\t768");  // the status as system gives it
  // Cut at the zero byte, the command would be a plain "true" and succeed. It is refused with
  // EINVAL, which is 22.
  EXPECT_EQ(eval("return os.execute('true\\0; exit 3')"), "nil\tInvalid argument\t22");
  EnvSetting set("VORN5_OS_TEST", "value here");
  // The name with a zero byte gives nil, not the value of the shorter name that is set.
  EXPECT_EQ(eval("return os.getenv('VORN5_OS_TEST'), os.getenv('VORN5_OS_TEST\\0x'), os.getenv('VORN5_NOT_SET')"),
            "value here\tnil\tnil");
  EXPECT_EQ(eval("return pcall(os.getenv)"), "false\tbad argument #1 to 'os.getenv' (string expected, got no value)");
}

TEST_F(StdlibOs, ExitEndsTheProcessWithItsCode) {
  struct Case {
    const char *src;
    int status;
  };
  // Booleans stand for success (0) and failure (1), and a fraction is dropped, so 7.9 ends with 7.
  // In the last row the script returns, which run_in_child reports as 100.
  const Case cases[] = {
      {"os.exit(3)", 3},           {"os.exit(true)", 0},     {"os.exit(false)", 1}, {"os.exit()", 0},
      {"os.exit(7.9)", 7},         {"os.exit(5, true)", 5},  {"print('out') os.exit(2, false)", 2},
      {"return 1", 100},
  };
  // Each script gets its own child because os.exit would otherwise end the test program.
  for (const Case &c : cases) EXPECT_EQ(run_in_child(c.src, "").status, c.status) << c.src;
  // os.exit does not return to the fflush in run_in_child, so the printed text must get out as
  // part of the exit itself.
  EXPECT_EQ(run_in_child("print('out') os.exit(2, false)", "").out, "out\n");
}

TEST_F(StdlibOs, DebugPromptRunsLinesUntilCont) {
  ChildRun run = run_in_child("debug.debug() return 'back'", "cont\n");
  // The prompt goes to standard error and the script's text to standard output, so the two can be
  // checked apart.
  EXPECT_EQ(run.out, "back");
  EXPECT_EQ(run.err, "lua_debug> ");
  // Five lines are read, hence five prompts in the expected errors. A failing line prints its
  // message and the loop goes on; error with level 0 adds no position. print(2) comes after cont
  // and leaves no output.
  run = run_in_child("debug.debug() return 'back'", "print(1)\nerror('oops', 0)\nerror({})\nlocal = 1\ncont\nprint(2)\n");
  EXPECT_EQ(run.out, "1\nback");
  EXPECT_EQ(run.err,
            "lua_debug> lua_debug> oops\nlua_debug> (error object is not a string)\n"
            "lua_debug> (debug command):1: <name> expected near '='\nlua_debug> ");
  run = run_in_child("debug.debug() return 'at the end'", "x = 1\n");  // the end of input
  EXPECT_EQ(run.out, "at the end");
}

TEST_F(StdlibOs, TmpnameMakesAFileThatRemoveTakes) {
  const std::string name = eval("tmp = os.tmpname() return tmp");
  // A failed call would give an error text here, so the prefix is asserted before the name is used
  // on the file system.
  ASSERT_EQ(name.compare(0, 9, "/tmp/lua_"), 0) << name;
  // The 9 characters of the prefix and 6 more that make the name unique.
  EXPECT_EQ(name.size(), 15u);
  struct stat st;
  // The file must already exist when tmpname returns, not just its name.
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(eval("return os.rename(tmp, tmp .. '.moved')"), "true");
  EXPECT_EQ(eval("return os.remove(tmp .. '.moved')"), "true");
  EXPECT_NE(stat((name + ".moved").c_str(), &st), 0);
  // remove puts the file's name before the system's message and rename, checked next, does not.
  // Both add the error number, 2 for ENOENT.
  EXPECT_EQ(eval("return os.remove(tmp)"), "nil\t" + name + ": No such file or directory\t2");
  EXPECT_EQ(eval("return os.rename(tmp, tmp)"), "nil\tNo such file or directory\t2");
}

// A name holding a zero byte reaches no file: the C library would take a
// shorter name.
TEST_F(StdlibOs, NamesWithAZeroByteAreRefused) {
  const std::string name = eval("tmp = os.tmpname() return tmp");
  struct stat st;
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  // The message shows the name up to its zero byte, which is the very file that must stay
  // untouched.
  EXPECT_EQ(eval("return os.remove(tmp .. '\\0.other')"), "nil\t" + name + ": Invalid argument\t22");
  EXPECT_EQ(eval("return os.rename(tmp .. '\\0x', tmp .. '.new')"), "nil\tInvalid argument\t22");
  EXPECT_EQ(eval("return os.rename(tmp, tmp .. '.new\\0')"), "nil\tInvalid argument\t22");
  // The file is still there, so neither remove nor the two renames acted on the shortened name.
  EXPECT_EQ(stat(name.c_str(), &st), 0);
  EXPECT_EQ(eval("return os.remove(tmp)"), "true");
}

// ---- debug ----

int fast_seven(lua_State *) { return 7 << 16; }

TEST_F(StdlibOs, HooksAreStoredAndReportedButNeverRun) {
  // With no hook set the answer is nil, an empty mask and a count of 0.
  EXPECT_EQ(eval("return debug.gethook()"), "nil\t\t0");
  // f would set ran if it were called. The loop makes three calls, which a working call hook would
  // notice, yet ran stays false. f and ran are globals, so the checks below can use them again.
  EXPECT_EQ(eval("ran = false function f() ran = true end debug.sethook(f, 'c') "
                 "local h, mask, count = debug.gethook() "
                 "for i = 1, 3 do tostring(i) end return h == f, mask, count, ran"),
            "true\tc\t0\tfalse");
  // The mask comes back in the fixed order c, r, l, whatever order it was given in.
  EXPECT_EQ(eval("debug.sethook(f, 'lrc', 5) local h, m, c = debug.gethook() return h == f, m, c, ran"),
            "true\tcrl\t5\tfalse");
  // An empty mask with a count of 0 leaves no event, so the hook is removed although a function
  // was given.
  EXPECT_EQ(eval("debug.sethook(f, '', 0) return debug.gethook()"), "nil\t\t0");  // nothing to report: off
  EXPECT_EQ(eval("debug.sethook(f, 'r') debug.sethook() return debug.gethook()"), "nil\t\t0");
  // Another thread's hook is its own, kept in the weak table.
  EXPECT_EQ(eval("co = coroutine.create(function() end) debug.sethook(co, f, 'l') "
                 "local h, m = debug.gethook(co) return h == f, m, (debug.gethook())"),
            "true\tl\tnil");
  // The table is its own metatable and has weak keys, so an entry does not by itself keep its
  // thread alive.
  EXPECT_EQ(eval("local hooks = debug.getregistry()._HKEY local mt = getmetatable(hooks) "
                 "return mt == hooks, mt.__mode, hooks[co] == f"),
            "true\tk\ttrue");
  EXPECT_EQ(eval("return pcall(debug.sethook, f)"),
            "false\tbad argument #2 to 'debug.sethook' (string expected, got no value)");
  EXPECT_EQ(eval("return pcall(debug.sethook, 1, 'c')"),
            "false\tbad argument #1 to 'debug.sethook' (function expected, got number)");
  // A hook the host set is not one of the library's.
  lua_sethook(L, [](lua_State *, lua_Debug *) {}, LUA_MASKRET, 0);
  // The library can't give a script a function for a hook that it did not set, so it answers with
  // this text, while the mask is still reported.
  EXPECT_EQ(eval("return debug.gethook()"), "external hook\tr\t0");
  lua_sethook(L, nullptr, 0, 0);
}

TEST_F(StdlibOs, FastFunctionsAreCFunctionsWithoutUpvaluesOrLocals) {
  // LUA_FASTCALL goes where the number of upvalues belongs and marks the function as a fast one.
  lua_pushcclosure(L, fast_seven, LUA_FASTCALL);
  lua_setglobal(L, "fast");
  // Described like other C functions: no parameters but variable arguments, and line -1 because it
  // has no source.
  EXPECT_EQ(eval("local i = debug.getinfo(fast) return i.what, i.short_src, i.nups, i.nparams, i.isvararg, "
                 "i.func == fast, i.currentline"),
            "C\t[C]\t0\t0\ttrue\ttrue\t-1");
  // The two differ for something absent: getupvalue returns no value at all, counted as 0, and
  // getlocal returns nil.
  EXPECT_EQ(eval("return select('#', debug.getupvalue(fast, 1)), debug.getlocal(fast, 1)"), "0\tnil");
  EXPECT_EQ(eval("return pcall(debug.upvalueid, fast, 1)"),
            "false\tbad argument #2 to 'debug.upvalueid' (invalid upvalue index)");
  // g reads the global fast and so has _ENV as its upvalue 1. The first pair is therefore valid,
  // and the error must name argument 4.
  EXPECT_EQ(eval("local function g() return fast end return pcall(debug.upvaluejoin, g, 1, fast, 1)"),
            "false\tbad argument #4 to 'debug.upvaluejoin' (invalid upvalue index)");
}

TEST_F(StdlibOs, GetinfoTakesOnlyItsOwnOptionLetters) {
  // In the C API ">" makes lua_getinfo take a function from the stack, so a script must not be
  // able to pass it on, neither with a level nor with a function.
  EXPECT_EQ(eval("return pcall(debug.getinfo, 1, '>S')"),
            "false\tbad argument #2 to 'debug.getinfo' (invalid option)");
  EXPECT_EQ(eval("return pcall(debug.getinfo, print, '>')"),
            "false\tbad argument #2 to 'debug.getinfo' (invalid option)");
  // co is left suspended inside its function, so level 1 exists on it and the error comes from the
  // option x. The thread comes first, which moves the options to argument 3.
  EXPECT_EQ(eval("co = coroutine.create(function() coroutine.yield() end) coroutine.resume(co) "
                 "return pcall(debug.getinfo, co, 1, 'fLx')"),
            "false\tbad argument #3 to 'debug.getinfo' (invalid option)");
  lua_State *co = nullptr;
  lua_getglobal(L, "co");
  co = lua_tothread(L, -1);
  ASSERT_NE(co, nullptr);
  // The height is noted before the next query, because the results of f and L are first pushed on
  // the thread described and must then be moved away. The global co keeps the thread alive after
  // the stack of L is cleared.
  const int depth = lua_gettop(co);
  lua_settop(L, 0);
  EXPECT_EQ(eval("local i = debug.getinfo(co, 1, 'fL') return type(i.func), type(i.activelines)"),
            "function\ttable");
  EXPECT_EQ(lua_gettop(co), depth);  // nothing left behind on the thread described
  EXPECT_EQ(eval("return debug.getinfo(1, '').what, debug.getinfo(1, 'l').currentline"), "nil\t1");
}

// Gives each test a temporary folder to write files in and opens the libraries with both search
// paths pointing there. Files can be written before or after opening, since the paths are patterns
// that are tried when a module is required.
class StdlibFiles : public Stdlib {
 protected:
  std::string dir;
  void SetUp() override {
    Stdlib::SetUp();
    // Directly in /tmp: the messages checked here quote a file's name whole
    // only while it is short.
    made = std::make_unique<test_util::TempDir>("vorn5_stdlib_", "/tmp");
    ASSERT_FALSE(made->path().empty());
    dir = made->path();
  }
  void TearDown() override {
    made.reset();  // the folder, with whatever the script made in it
    Stdlib::TearDown();
  }
  std::unique_ptr<test_util::TempDir> made;
  void write(const std::string &name, const std::string &bytes) {
    const std::string path = dir + "/" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Written in binary mode and by length, so chunks with zero bytes and line ends reach the file
    // unchanged.
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // Opens the libraries with the search paths in the folder.
  void open_in_folder() {
    // The variables need to last just until open_all has read them; package.path and package.cpath
    // keep the values afterwards.
    EnvSetting p("LUA_PATH_5_2", (dir + "/?.lua").c_str());
    EnvSetting c("LUA_CPATH_5_2", (dir + "/?.so").c_str());
    open_all();
    lua_pushstring(L, dir.c_str());
    lua_setglobal(L, "dir");
  }
};

TEST_F(StdlibFiles, BrokenFilesGiveMessagesNotCrashes) {
  // The first 18 bytes are a valid head, and the four 0xff bytes after it make the content fail.
  // The explicit lengths are needed because the literals hold zero bytes.
  write("garbage.lua", std::string("\x1bLua\x52\x00\x01\x04\x08\x04\x04\x01\x19\x93\r\n\x1a\n\xff\xff\xff\xff", 22));
  // The escape byte alone sends a file to the binary loader. With 4 bytes it is too short for a
  // head, so it counts as truncated although its last letter is wrong as well.
  write("short.lua", std::string("\x1bLuQ", 4));
  // Differs from the head of garbage.lua in the fifth byte, 0x51 in place of 0x52, which is enough
  // for the version error.
  write("oldversion.lua", std::string("\x1bLua\x51\x00\x01\x04\x08\x04\x04\x01\x19\x93\r\n\x1a\n", 18));
  write("onlyhash.lua", "# nothing but a comment line");
  write("syntax.lua", "return = 1");
  write("raises.lua", "error('raised in file')");
  open_in_folder();
  EXPECT_EQ(eval("return loadfile(dir .. '/garbage.lua')"),
            "nil\t" + dir + "/garbage.lua: corrupted precompiled chunk");
  EXPECT_EQ(eval("return loadfile(dir .. '/short.lua')"), "nil\t" + dir + "/short.lua: truncated precompiled chunk");
  EXPECT_EQ(eval("return loadfile(dir .. '/oldversion.lua')"),
            "nil\t" + dir + "/oldversion.lua: version mismatch in precompiled chunk");
  // A first line starting with # is skipped, which leaves an empty chunk that runs and returns
  // nothing.
  EXPECT_EQ(eval("return select('#', dofile(dir .. '/onlyhash.lua'))"), "0");
  EXPECT_EQ(eval("return loadfile(dir .. '/syntax.lua')"),
            "nil\t" + dir + "/syntax.lua:1: unexpected symbol near '='");
  // dofile raises the message that loadfile returns after nil, so pcall is needed to see it.
  EXPECT_EQ(eval("return pcall(dofile, dir .. '/garbage.lua')"),
            "false\t" + dir + "/garbage.lua: corrupted precompiled chunk");
  EXPECT_EQ(eval("return pcall(dofile, dir .. '/raises.lua')"), "false\t" + dir + "/raises.lua:1: raised in file");
  EXPECT_EQ(eval("return pcall(dofile, dir .. '/none.lua')"),
            "false\tcannot open " + dir + "/none.lua: No such file or directory");
  // A folder can be opened for reading and fails at the first read, so the message says "cannot
  // read" and not "cannot open".
  EXPECT_EQ(eval("return loadfile(dir)"), "nil\tcannot read " + dir + ": Is a directory");
  // When a module's file does not load, require wraps the message with the module's name and the
  // file. An error raised while the file runs, as in raises.lua below, comes through unwrapped.
  EXPECT_EQ(eval("return pcall(require, 'garbage')"), "false\terror loading module 'garbage' from file '" + dir +
                                                          "/garbage.lua':\n\t" + dir +
                                                          "/garbage.lua: corrupted precompiled chunk");
  EXPECT_EQ(eval("return pcall(require, 'syntax')"), "false\terror loading module 'syntax' from file '" + dir +
                                                         "/syntax.lua':\n\t" + dir +
                                                         "/syntax.lua:1: unexpected symbol near '='");
  EXPECT_EQ(eval("return pcall(require, 'raises')"), "false\t" + dir + "/raises.lua:1: raised in file");
  // A module that failed leaves no entry, so a later require would try it again.
  EXPECT_EQ(eval("return package.loaded.raises, package.loaded.syntax"), "nil\tnil");
}

TEST_F(StdlibFiles, CLibrariesNeverLoad) {
  // The file must exist for the searcher to find it; otherwise require would report a missing
  // module and not the refusal to load it.
  write("clib.so", "not a library at all");
  open_in_folder();
  const std::string no = "dynamic libraries not enabled; check your Lua installation";
  EXPECT_EQ(eval("return pcall(require, 'clib')"),
            "false\terror loading module 'clib' from file '" + dir + "/clib.so':\n\t" + no);
  // For a dotted name the file of the part before the first dot is tried as well, so clib.part
  // ends at the same clib.so.
  EXPECT_EQ(eval("return pcall(require, 'clib.part')"),
            "false\terror loading module 'clib.part' from file '" + dir + "/clib.so':\n\t" + no);
  // loadlib returns its failure and does not raise it. The third value, "absent", tells that
  // loading is not supported at all.
  EXPECT_EQ(eval("return package.loadlib(dir .. '/clib.so', 'luaopen_clib')"), "nil\t" + no + "\tabsent");
  lua_getfield(L, LUA_REGISTRYINDEX, "_CLIBS");
  EXPECT_TRUE(lua_istable(L, -1));
  // The table for open libraries exists but stays empty, so none of the attempts above left a
  // handle behind.
  EXPECT_EQ(count_entries(L, -1), 0);
  lua_settop(L, 0);
}

}  // namespace
