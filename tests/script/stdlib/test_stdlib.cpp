// The standard libraries from the host's side: what luaL_openlibs and the
// openers leave, the search paths taken from the environment, preload
// loaders, tables filled through the C API, chunks and files that are not
// what they claim to be. What scripts see is checked by the corpus
// (run_stdlib.py).
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "script_fixture.h"
#include "test_util.h"
#include "vs_stdlib.h"

namespace {

const char kDefaultPath[] =
    "/usr/local/share/lua/5.2/?.lua;/usr/local/share/lua/5.2/?/init.lua;"
    "/usr/local/lib/lua/5.2/?.lua;/usr/local/lib/lua/5.2/?/init.lua;./?.lua";
const char kDefaultCPath[] = "/usr/local/lib/lua/5.2/?.so;/usr/local/lib/lua/5.2/loadall.so;./?.so";

using EnvSetting = test_util::EnvVar;

int open_all_body(lua_State *L) {
  vs_stdlib_openall(L);
  return 0;
}

int count_entries(lua_State *L, int index) {
  index = lua_absindex(L, index);
  int n = 0;
  lua_pushnil(L);
  while (lua_next(L, index)) {
    lua_pop(L, 1);
    n++;
  }
  return n;
}

class Stdlib : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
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
      const int n = lua_gettop(L);
      for (int i = 1; i <= n; i++) {
        if (i > 1) text += "\t";
        size_t len = 0;
        const char *s = luaL_tolstring(L, i, &len);
        text.append(s, len);
        lua_pop(L, 1);
      }
    }
    lua_settop(L, 0);
    return text;
  }
};

TEST_F(Stdlib, OpenLibsOnlyEnsuresOnePreloadTable) {
  lua_pushinteger(L, 7);  // something of the host's on the stack
  luaL_openlibs(L);
  EXPECT_EQ(lua_gettop(L), 1);
  lua_pushglobaltable(L);
  EXPECT_EQ(count_entries(L, -1), 0);
  lua_pop(L, 1);
  lua_getfield(L, LUA_REGISTRYINDEX, "_PRELOAD");
  ASSERT_TRUE(lua_istable(L, -1));
  const void *first = lua_topointer(L, -1);
  lua_pop(L, 1);
  luaL_openlibs(L);
  lua_getfield(L, LUA_REGISTRYINDEX, "_PRELOAD");
  EXPECT_EQ(lua_topointer(L, -1), first);
  lua_pop(L, 1);
  // Anything but a table there is replaced.
  lua_pushinteger(L, 3);
  lua_setfield(L, LUA_REGISTRYINDEX, "_PRELOAD");
  luaL_openlibs(L);
  lua_getfield(L, LUA_REGISTRYINDEX, "_PRELOAD");
  EXPECT_TRUE(lua_istable(L, -1));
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
    lua_close(L);
    L = lua_newstate(CountingAlloc::fn, &alloc);
    ASSERT_NE(L, nullptr);
    if (c.noenv) {
      lua_pushboolean(L, 1);
      lua_setfield(L, LUA_REGISTRYINDEX, "LUA_NOENV");
    }
    open_all();
    EXPECT_EQ(eval("return package.path"), c.want_path) << c.want_path;
    EXPECT_EQ(eval("return package.cpath"), c.want_cpath) << c.want_cpath;
  }
}

int preload_nothing(lua_State *L) {
  lua_pushinteger(L, lua_gettop(L));
  lua_setglobal(L, "loader_args");
  lua_pushvalue(L, 1);
  lua_setglobal(L, "loader_name");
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
  EXPECT_EQ(eval("return require('quiet'), package.loaded.quiet, loader_args, loader_name, loader_extra_nil"),
            "true\ttrue\t2\tquiet\ttrue");
  EXPECT_EQ(eval("loader_args = nil; return require('quiet'), loader_args"), "true\tnil");  // loaded once
}

TEST_F(Stdlib, TablesOfMoreThan32767EntriesHaveANegativeLength) {
  open_all();
  lua_createtable(L, 40000, 0);
  for (int i = 1; i <= 40000; i++) {
    lua_pushinteger(L, (40001 - i) & 0x3fff);  // descending runs, never sorted
    lua_rawseti(L, -2, i);
  }
  lua_setglobal(L, "big");
  EXPECT_EQ(eval("return #big"), "-25536");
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
  EXPECT_EQ(eval("return '[' .. table.concat(big) .. ']'"), "[]");
  EXPECT_EQ(eval("return table.concat(big, ',', 1, 3)"), "7232,7231,7230");
}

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
  lua_settop(L, 0);
  lua_pushlstring(L, chunk.data(), chunk.size());
  lua_setglobal(L, "chunk");
  lua_pushlstring(L, chunk.data(), chunk.size() / 2);
  lua_setglobal(L, "half");
  std::string bad = chunk;
  bad[bad.size() - 30] = '\x7f';
  lua_pushlstring(L, bad.data(), bad.size());
  lua_setglobal(L, "bad");
  EXPECT_EQ(eval("return load(chunk)(6, 7)"), "43");
  EXPECT_EQ(eval("return load(chunk, 'c', 'b')(2, 3)"), "7");
  EXPECT_EQ(eval("return load(chunk, 'c', 't')"), "nil\tattempt to load a binary chunk (mode is 't')");
  EXPECT_EQ(eval("return load(half, '=half')"), "nil\thalf: truncated precompiled chunk");
  const std::string r = eval("return select('#', load(bad, '=bad'))");
  EXPECT_EQ(r, "2");  // refused or loaded, never a crash
}

TEST_F(Stdlib, StringResultsTheAllocatorRefusesRaiseNotEnoughMemory) {
  open_all();
  alloc.limit = alloc.live_bytes + (4 << 20);
  EXPECT_EQ(eval("return pcall(string.rep, 'x', 30000, string.rep('y', 200))"), "false\tnot enough memory");
  EXPECT_EQ(eval("return pcall(string.gsub, string.rep('a', 20000), 'a', string.rep('b', 300))"),
            "false\tnot enough memory");
  EXPECT_EQ(eval("local s = string.rep('ab', 10000) return #string.rep(s, 100)"), "-31616");  // 2,000,000 bytes
  alloc.limit = -1;
  EXPECT_EQ(eval("return #string.rep('x', 100, 'yy')"), "298");
}

class StdlibFiles : public Stdlib {
 protected:
  std::string dir;
  void SetUp() override {
    Stdlib::SetUp();
    char templ[] = "/tmp/vorn5_stdlib_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir = templ;
  }
  void TearDown() override {
    for (const std::string &f : files) std::remove(f.c_str());
    rmdir(dir.c_str());
    Stdlib::TearDown();
  }
  std::vector<std::string> files;
  void write(const std::string &name, const std::string &bytes) {
    const std::string path = dir + "/" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    files.push_back(path);
  }
  // Opens the libraries with the search paths in the folder.
  void open_in_folder() {
    EnvSetting p("LUA_PATH_5_2", (dir + "/?.lua").c_str());
    EnvSetting c("LUA_CPATH_5_2", (dir + "/?.so").c_str());
    open_all();
    lua_pushstring(L, dir.c_str());
    lua_setglobal(L, "dir");
  }
};

TEST_F(StdlibFiles, BrokenFilesGiveMessagesNotCrashes) {
  write("garbage.lua", std::string("\x1bLua\x52\x00\x01\x04\x08\x04\x04\x01\x19\x93\r\n\x1a\n\xff\xff\xff\xff", 22));
  write("short.lua", std::string("\x1bLuQ", 4));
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
  EXPECT_EQ(eval("return select('#', dofile(dir .. '/onlyhash.lua'))"), "0");
  EXPECT_EQ(eval("return loadfile(dir .. '/syntax.lua')"),
            "nil\t" + dir + "/syntax.lua:1: unexpected symbol near '='");
  EXPECT_EQ(eval("return pcall(dofile, dir .. '/garbage.lua')"),
            "false\t" + dir + "/garbage.lua: corrupted precompiled chunk");
  EXPECT_EQ(eval("return pcall(dofile, dir .. '/raises.lua')"), "false\t" + dir + "/raises.lua:1: raised in file");
  EXPECT_EQ(eval("return pcall(dofile, dir .. '/none.lua')"),
            "false\tcannot open " + dir + "/none.lua: No such file or directory");
  EXPECT_EQ(eval("return loadfile(dir)"), "nil\tcannot read " + dir + ": Is a directory");
  EXPECT_EQ(eval("return pcall(require, 'garbage')"), "false\terror loading module 'garbage' from file '" + dir +
                                                          "/garbage.lua':\n\t" + dir +
                                                          "/garbage.lua: corrupted precompiled chunk");
  EXPECT_EQ(eval("return pcall(require, 'syntax')"), "false\terror loading module 'syntax' from file '" + dir +
                                                         "/syntax.lua':\n\t" + dir +
                                                         "/syntax.lua:1: unexpected symbol near '='");
  EXPECT_EQ(eval("return pcall(require, 'raises')"), "false\t" + dir + "/raises.lua:1: raised in file");
  EXPECT_EQ(eval("return package.loaded.raises, package.loaded.syntax"), "nil\tnil");
}

TEST_F(StdlibFiles, CLibrariesNeverLoad) {
  write("clib.so", "not a library at all");
  open_in_folder();
  const std::string no = "dynamic libraries not enabled; check your Lua installation";
  EXPECT_EQ(eval("return pcall(require, 'clib')"),
            "false\terror loading module 'clib' from file '" + dir + "/clib.so':\n\t" + no);
  EXPECT_EQ(eval("return pcall(require, 'clib.part')"),
            "false\terror loading module 'clib.part' from file '" + dir + "/clib.so':\n\t" + no);
  EXPECT_EQ(eval("return package.loadlib(dir .. '/clib.so', 'luaopen_clib')"), "nil\t" + no + "\tabsent");
  lua_getfield(L, LUA_REGISTRYINDEX, "_CLIBS");
  EXPECT_TRUE(lua_istable(L, -1));
  EXPECT_EQ(count_entries(L, -1), 0);
  lua_settop(L, 0);
}

}  // namespace
