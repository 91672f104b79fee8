// The auxiliary library: argument checks and their messages, buffers,
// references, loaders, metatables, the result helpers, luaL_openlibs and
// protected host calls.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "run_util.h"

namespace {

// C functions that run one check on their arguments and return what it
// gave. No object with a destructor lives in them: the checks raise.
int check_integer(lua_State *L) {
  // The script's number is cut down to a whole one by flooring, not towards zero: 2.75 gives 2,
  // -2.75 gives -3 and -0.5 gives -1.
  lua_pushinteger(L, luaL_checkinteger(L, 1));
  return 1;
}
int opt_integer(lua_State *L) {
  // The last argument is the default. It stands in for a missing argument and for nil alike, but a
  // value that is there is still converted, so 5.5 gives 5.
  lua_pushinteger(L, luaL_optinteger(L, 1, 1));
  return 1;
}
int check_number(lua_State *L) {
  lua_pushnumber(L, luaL_checknumber(L, 1));
  return 1;
}
int check_unsigned(lua_State *L) {
  char text[16];
  // The value goes back as text because pushing it as a number would not show the full unsigned
  // range: -1 wraps to 4294967295. Ten digits and the closing zero fit the 16 bytes.
  std::snprintf(text, sizeof text, "%u", unsigned(luaL_checkunsigned(L, 1)));
  lua_pushstring(L, text);
  return 1;
}
int check_string(lua_State *L) {
  size_t len;
  // A number argument is converted in its own stack slot, and the pointer stays valid while that
  // slot holds the string. For 1.5 the text is "1.5" and the length 3.
  const char *s = luaL_checklstring(L, 1, &len);
  lua_pushstring(L, s);
  lua_pushstring(L, luaL_typename(L, 1));  // the slot holds the text now
  lua_pushinteger(L, lua_Integer(len));
  return 3;
}
int opt_string(lua_State *L) {
  lua_pushstring(L, luaL_optstring(L, 1, "default"));
  return 1;
}
int check_option(lua_State *L) {
  static const char *const names[] = {"alpha", "beta", "gamma", nullptr};
  // The result is the position in the list, counted from 0, and the null entry ends the search.
  // With no argument "beta" is looked up, so co() gives 1.
  lua_pushinteger(L, luaL_checkoption(L, 1, "beta", names));
  return 1;
}
int check_table(lua_State *L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  return 0;
}
int check_any(lua_State *L) {
  luaL_checkany(L, 1);
  return 0;
}
int check_point(lua_State *L) {
  // Raises unless the argument is a userdata whose metatable is the one registered as "Point", so
  // the cast to int rests on that name being given only to blocks that hold an int.
  int *p = static_cast<int *>(luaL_checkudata(L, 1, "Point"));
  lua_pushinteger(L, *p);
  return 1;
}
int length_of(lua_State *L) {
  // Goes through __len where there is one, and the answer must convert to a number: a returned '7'
  // counts as 7, while 'x' raises.
  lua_pushinteger(L, luaL_len(L, 1));
  return 1;
}
int check_stack(lua_State *L) {
  // The factor lets a modest script number ask for a huge stack: 20000 becomes 2,000,000 slots and
  // is refused, 100 becomes 10,000 and is granted. Without a second argument the text is null, and
  // the message then has no part in brackets.
  luaL_checkstack(L, int(luaL_checkinteger(L, 1)) * 100, lua_tostring(L, 2));
  return 0;
}

// Fixture that gives scripts the check functions above as globals with short names. Error messages
// quote those names, so renaming an entry changes the expected texts.
class Auxlib : public RunTest {
 protected:
  void SetUp() override {
    // The base must run first, since the lines below already use L.
    RunTest::SetUp();
    static const luaL_Reg checks[] = {
        {"ci", check_integer}, {"oi", opt_integer},   {"cn", check_number},   {"cu", check_unsigned},
        {"cs", check_string},  {"os", opt_string},    {"co", check_option},   {"ct", check_table},
        {"ca", check_any},     {"cp", check_point},   {"len", length_of},     {"cst", check_stack},
        {nullptr, nullptr},
    };
    lua_pushglobaltable(L);
    luaL_setfuncs(L, checks, 0);
    lua_pop(L, 1);
  }

  // How many globals there are.
  int global_count() {
    lua_pushglobaltable(L);
    lua_pushnil(L);
    int n = 0;
    // lua_next takes the key off and pushes the next key and value. Popping only the value leaves
    // the key for the next round; at the end the key is gone too, so just the table is left to
    // pop.
    while (lua_next(L, -2)) {
      lua_pop(L, 1);
      n++;
    }
    lua_pop(L, 1);
    return n;
  }
};

TEST_F(Auxlib, ArgumentChecksAndTheirMessages) {
  // A script and the whole text expected from it. A failing script yields "error: ", the message
  // and a newline, so one comparison covers both outcomes.
  struct Case {
    const char *src, *want;
  };
  // The name in a message comes from how the call was written, not from the function: check_table
  // is 'ct' as a global but 'f' when called as t.f. In t:f() the first argument is the object
  // itself, hence the wording about a bad self. The number after "src:" is the line of the call,
  // so two leading newlines give 3.
  for (const Case &c : std::initializer_list<Case>{
           {"print(ci(2.75), ci(-2.75), ci('3'), ci(-0.5))", "2\t-3\t3\t-1\n"},
           {"print(oi(), oi(nil), oi(5.5))", "1\t1\t5\n"},
           {"print(cn(1.5), cn('0x10'), cn(' 2 '))", "1.5\t16\t2\n"},
           {"print(cu(-1), cu(2.5))", "4294967295\t2\n"},
           {"print(cs(1.5))", "1.5\tstring\t3\n"},
           {"print(cs('abc'))", "abc\tstring\t3\n"},
           {"print(os(), os(nil), os(7))", "default\tdefault\t7\n"},
           {"print(co('alpha'), co('gamma'), co())", "0\t2\t1\n"},
           {"ct({}) ca(nil) print('ok')", "ok\n"},
           {"ci({})", "error: src:1: bad argument #1 to 'ci' (number expected, got table)\n"},
           {"ci()", "error: src:1: bad argument #1 to 'ci' (number expected, got no value)\n"},
           {"\n\ncn('abc')", "error: src:3: bad argument #1 to 'cn' (number expected, got string)\n"},
           {"cs({})", "error: src:1: bad argument #1 to 'cs' (string expected, got table)\n"},
           {"co('delta')", "error: src:1: bad argument #1 to 'co' (invalid option 'delta')\n"},
           {"ct(1)", "error: src:1: bad argument #1 to 'ct' (table expected, got number)\n"},
           {"ca()", "error: src:1: bad argument #1 to 'ca' (value expected)\n"},
           {"local t = {f = ct} t.f(2)", "error: src:1: bad argument #1 to 'f' (table expected, got number)\n"},
           {"local t = {f = ci} t:f()", "error: src:1: calling 'f' on bad self (number expected, got table)\n"},
           {"local f = ci f(nil)", "error: src:1: bad argument #1 to 'f' (number expected, got nil)\n"},
           {"cp(1)", "error: src:1: bad argument #1 to 'cp' (Point expected, got number)\n"},
           {"print(len('abc'), len({1, 2}), len(setmetatable({}, {__len = function() return '7' end})))",
            "3\t2\t7\n"},
           {"len(setmetatable({}, {__len = function() return 'x' end}))",
            "error: src:1: object length is not a number\n"},
           {"cst(20000, 'many')", "error: src:1: stack overflow (many)\n"},
           {"cst(20000)", "error: src:1: stack overflow\n"},
           {"cst(100) print('room')", "room\n"},
       })
    EXPECT_EQ(out(c.src), c.want) << c.src;
}

TEST_F(Auxlib, FunctionsFoundOnlyThroughTheGlobalsAreNamed) {
  // Called from C, a function has no calling instruction to name it; the
  // globals are searched, one table deep.
  lua_newtable(L);
  lua_pushcfunction(L, [](lua_State *L) -> int {
    luaL_checktype(L, 1, LUA_TTABLE);
    return 0;
  });
  lua_setfield(L, -2, "inner");
  lua_setglobal(L, "lib");
  lua_getglobal(L, "lib");
  lua_getfield(L, -1, "inner");
  lua_pushinteger(L, 1);
  // No script line made this call, so the message has no "src:1:" in front, and the name is the
  // path found through the globals, 'lib.inner'.
  ASSERT_EQ(lua_pcall(L, 1, 0, 0), LUA_ERRRUN);
  EXPECT_STREQ(lua_tostring(L, -1), "bad argument #1 to 'lib.inner' (table expected, got number)");
  lua_settop(L, 0);
  // A separate lambda is a separate function. This one is stored in no table, so the search finds
  // nothing and the name falls back to '?'.
  lua_pushcfunction(L, [](lua_State *L) -> int {
    luaL_checktype(L, 1, LUA_TTABLE);
    return 0;
  });
  ASSERT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
  EXPECT_STREQ(lua_tostring(L, -1), "bad argument #1 to '?' (table expected, got no value)");
  lua_settop(L, 0);
}

TEST_F(Auxlib, UserdataWithNamedMetatables) {
  // The result tells whether the name was new. Either way the table is pushed, which is why two
  // tables can be compared below.
  EXPECT_EQ(luaL_newmetatable(L, "Point"), 1);
  EXPECT_EQ(luaL_newmetatable(L, "Point"), 0);  // there already: the same table
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  // The registry keeps the metatable, so the stack can be emptied; the userdata made next then
  // sits at index 1.
  lua_settop(L, 0);
  *static_cast<int *>(lua_newuserdata(L, sizeof(int))) = 42;
  EXPECT_EQ(luaL_testudata(L, 1, "Point"), nullptr);  // no metatable yet
  luaL_setmetatable(L, "Point");
  EXPECT_NE(luaL_testudata(L, 1, "Point"), nullptr);
  EXPECT_EQ(luaL_testudata(L, 1, "Other"), nullptr);
  lua_setglobal(L, "p");
  // Same size as p but without a metatable: size plays no part in the check, and the message can
  // only call it userdata.
  lua_newuserdata(L, 4);
  lua_setglobal(L, "q");
  EXPECT_EQ(out("print(cp(p))"), "42\n");
  EXPECT_EQ(out("cp(q)"), "error: src:1: bad argument #1 to 'cp' (Point expected, got userdata)\n");
}

TEST_F(Auxlib, ValueTexts) {
  lua_newtable(L);
  const void *addr = lua_topointer(L, 1);
  char want[64];
  // The expected text keeps just the low 32 bits of the address, in lower-case hex without
  // padding.
  std::snprintf(want, sizeof want, "table: 0x%x", unsigned(reinterpret_cast<uintptr_t>(addr)));
  EXPECT_STREQ(luaL_tolstring(L, 1, nullptr), want);
  // Numbers are 16.16 fixed point and lua_pushnumber takes the raw value: 0x10000 is 1, so
  // -0x18000 is -1.5.
  lua_pushnumber(L, -0x18000);
  EXPECT_STREQ(luaL_tolstring(L, -1, nullptr), "-1.5");
  lua_pushboolean(L, 0);
  EXPECT_STREQ(luaL_tolstring(L, -1, nullptr), "false");
  lua_settop(L, 0);
  EXPECT_EQ(out("print(tostring(setmetatable({}, {__tostring = function() return 'pt' end})))"), "pt\n");
  // The search text is plain, not a pattern, so "." matches only a dot.
  EXPECT_STREQ(luaL_gsub(L, "a.b.c", ".", "::"), "a::b::c");
  // An empty search text matches nothing and the string comes back unchanged.
  EXPECT_STREQ(luaL_gsub(L, "abc", "", "x"), "abc");
  // Matches are taken from the left and do not overlap: the first two letters become "b" and the
  // single "a" left over stays.
  EXPECT_STREQ(luaL_gsub(L, "aaa", "aa", "b"), "ba");
  EXPECT_EQ(lua_gettop(L), 3);
  lua_settop(L, 0);
}

TEST_F(Auxlib, BuffersGrowIntoABoxAndLeaveOneString) {
  // The body runs under protect so that an error raised by a buffer call comes back as a status
  // instead of reaching the panic function.
  int status = protect(L, [&] {
    lua_pushliteral(L, "below");
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int i = 0; i < 300; i++) luaL_addstring(&b, "abc");  // 900 in the own block
    // While the text fits the block inside luaL_Buffer, the stack is untouched.
    EXPECT_EQ(lua_gettop(L), 1);
    for (int i = 0; i < 300; i++) luaL_addchar(&b, char('0' + i % 10));
    EXPECT_EQ(lua_gettop(L), 2);  // the box
    // While a box is in use it must be on top of the stack between buffer calls. luaL_addvalue is
    // the exception: it expects the value just above the box and pops it. 0x28000 is 2.5.
    lua_pushnumber(L, 0x28000);
    luaL_addvalue(&b);  // a number goes in as its text
    lua_pushliteral(L, "!");
    luaL_addvalue(&b);
    EXPECT_EQ(lua_gettop(L), 2);
    // Gives room for 5000 more bytes after the 1204 already there. The bytes count only once
    // luaL_addsize is called, and p may not be used after the buffer grows again.
    char *p = luaL_prepbuffsize(&b, 5000);  // more than doubling
    std::memset(p, 'z', 5000);
    luaL_addsize(&b, 5000);
    EXPECT_EQ(lua_gettop(L), 2);
    luaL_pushresult(&b);
    EXPECT_EQ(lua_gettop(L), 2);  // the box went
    size_t len;
    const char *s = lua_tolstring(L, -1, &len);
    ASSERT_EQ(len, 900u + 300u + 3u + 1u + 5000u);
    EXPECT_EQ(std::string(s, 6), "abcabc");
    // The digits start after the 900 letters and repeat every ten, so twelve of them read 0 to 9,
    // then 0 and 1.
    EXPECT_EQ(std::string(s + 900, 12), "012345678901");
    // Offset 1200 is 900 letters plus 300 digits; the converted number, the mark and the first
    // filler byte follow.
    EXPECT_EQ(std::string(s + 1200, 5), "2.5!z");
    EXPECT_STREQ(lua_tostring(L, 1), "below");
    // A short one never leaves its own block.
    luaL_Buffer c;
    // Initialises and reserves in one step; luaL_pushresultsize below likewise counts the bytes
    // and finishes in one step.
    char *q = luaL_buffinitsize(L, &c, 10);
    std::memcpy(q, "0123456789", 10);
    luaL_pushresultsize(&c, 10);
    EXPECT_STREQ(lua_tostring(L, -1), "0123456789");
    EXPECT_EQ(lua_gettop(L), 3);
    lua_settop(L, 0);
  });
  EXPECT_EQ(status, LUA_OK);
}

TEST_F(Auxlib, ReferencesReuseFreedKeys) {
  lua_newtable(L);
  lua_pushnil(L);
  // A nil is popped but stored nowhere, and no key is used up, so the next reference is still 1.
  EXPECT_EQ(luaL_ref(L, 1), LUA_REFNIL);
  lua_pushliteral(L, "a");
  int a = luaL_ref(L, 1);
  lua_pushliteral(L, "b");
  int b = luaL_ref(L, 1);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(lua_gettop(L), 1);
  lua_rawgeti(L, 1, b);
  EXPECT_STREQ(lua_tostring(L, -1), "b");
  lua_pop(L, 1);
  // Key 1 goes on the free list, whose head is kept in slot 0 of the same table. That slot is
  // therefore not for other use.
  luaL_unref(L, 1, a);
  luaL_unref(L, 1, LUA_REFNIL);  // ignored
  lua_rawgeti(L, 1, 0);
  EXPECT_EQ(lua_tonumber(L, -1), 0x10000);  // the free list holds the number 1
  lua_pop(L, 1);
  lua_pushliteral(L, "c");
  // The freed key is handed out before a new one is made. With the list empty again, the next
  // reference is one past the keys in use, 3.
  EXPECT_EQ(luaL_ref(L, 1), a);
  lua_pushliteral(L, "d");
  EXPECT_EQ(luaL_ref(L, 1), 3);
  lua_settop(L, 0);
}

// Fixture that adds one temporary file, made in SetUp and removed in TearDown. Tests fill it with
// write and load it with run_file.
class AuxFiles : public Auxlib {
 protected:
  std::string path;
  void SetUp() override {
    Auxlib::SetUp();
    // Must be a writable array, because mkstemp replaces the X letters in place with the name it
    // chose.
    char name[] = "/tmp/vorn5_auxlib_XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    // Only the name is needed from here on; write opens the file anew each time.
    close(fd);
    path = name;
  }
  void TearDown() override {
    std::remove(path.c_str());
    Auxlib::TearDown();
  }
  void write(const std::string &text) {
    // Opening with "wb" empties the file first, so each write replaces the last text. The size is
    // passed along, so zero bytes inside the text are written too.
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  // Loads the file and runs it; its first result's text, or the error.
  std::string run_file(const char *mode = nullptr) {
    int status = luaL_loadfilex(L, path.c_str(), mode);
    // A failed load leaves its message on top and a run leaves either its one result or its
    // message, so the top slot is the right one to read in each case. The status in front tells
    // them apart, as in "0 5".
    if (status == LUA_OK) status = lua_pcall(L, 0, 1, 0);
    std::string r = std::to_string(status) + " ";
    const char *s = lua_tostring(L, -1);
    r += s ? s : "(nil)";
    // The text has been copied into r by now; once off the stack, the string may be collected and
    // s may dangle.
    lua_settop(L, 0);
    return r;
  }
};

TEST_F(AuxFiles, LoadingFiles) {
  write("return 5");
  EXPECT_EQ(run_file(), "0 5");
  // The first line is skipped because it starts with '#', but its newline still counts, so the
  // reported line matches the file.
  write("#!/usr/bin/vorn5\n\nreturn = 1\n");  // line 3 stays line 3
  EXPECT_EQ(run_file(), "3 " + path + ":3: unexpected symbol near '='");
  // A complete UTF-8 byte order mark is dropped before parsing. The next case shows that a '#'
  // line is still recognised behind it.
  write("\xEF\xBB\xBFreturn 6");
  EXPECT_EQ(run_file(), "0 6");
  write("\xEF\xBB\xBF# comment\nreturn 7");
  EXPECT_EQ(run_file(), "0 7");
  write("\xEF\xBBreturn 8");  // a broken mark is kept and fails the parse
  EXPECT_EQ(run_file().substr(0, 2), "3 ");
  // The length is given because the bytes include a zero, at which a plain literal would be cut
  // off.
  write(std::string("\x1bLua\x52\0\x01", 7));
  EXPECT_EQ(run_file("t"), "3 attempt to load a binary chunk (mode is 't')");
  std::string missing = path + ".none";
  EXPECT_EQ(luaL_loadfilex(L, missing.c_str(), nullptr), LUA_ERRFILE);
  EXPECT_EQ(std::string(lua_tostring(L, -1)), "cannot open " + missing + ": No such file or directory");
  EXPECT_EQ(lua_gettop(L), 1);  // only the message
  lua_settop(L, 0);
  // A folder opens but cannot be read.
  EXPECT_EQ(luaL_loadfilex(L, "/tmp", nullptr), LUA_ERRFILE);
  EXPECT_STREQ(lua_tostring(L, -1), "cannot read /tmp: Is a directory");
  lua_settop(L, 0);
}

TEST_F(Auxlib, LoadStringReadsTextOnly) {
  // The cart runtime's loader: the chunk is named by its own text and a
  // binary chunk is never loaded from it.
  ASSERT_EQ(luaL_loadstring(L, "-- header\nreturn 1 +"), LUA_ERRSYNTAX);
  EXPECT_STREQ(lua_tostring(L, -1), "[string \"-- header...\"]:2: unexpected symbol near <eof>");
  lua_settop(L, 0);
  ASSERT_EQ(luaL_loadstring(L, "\x1bLua\x52"), LUA_ERRSYNTAX);
  EXPECT_STREQ(lua_tostring(L, -1), "attempt to load a binary chunk (mode is 't')");
  lua_settop(L, 0);
  ASSERT_EQ(luaL_dostring(L, "return 3 * 4"), LUA_OK);
  EXPECT_EQ(lua_tointeger(L, -1), 12);
  lua_settop(L, 0);
}

TEST_F(Auxlib, ResultHelpers) {
  // The failure case reads errno, so it must be set directly before the call.
  errno = ENOENT;
  // The result is how many values were pushed: nil, message and error code on failure, a lone true
  // on success.
  EXPECT_EQ(luaL_fileresult(L, 0, "f.txt"), 3);
  EXPECT_TRUE(lua_isnil(L, 1));
  EXPECT_STREQ(lua_tostring(L, 2), "f.txt: No such file or directory");
  // lua_tonumber gives the raw fixed-point value, so the code has to be scaled before comparing.
  EXPECT_EQ(lua_tonumber(L, 3), fx_from_int(ENOENT));
  lua_settop(L, 0);
  EXPECT_EQ(luaL_fileresult(L, 1, "f.txt"), 1);
  EXPECT_TRUE(lua_toboolean(L, 1));
  lua_settop(L, 0);
  struct Case {
    int stat;
    const char *first, *second;
    int third;
  };
  // The status is passed on as the exit code unchanged, 3 as 3. Only zero gives true as the first
  // value; any other code shown here gives nil.
  for (const Case &c : {Case{0, "boolean", "exit", 0}, Case{3, "nil", "exit", 3}}) {
    EXPECT_EQ(luaL_execresult(L, c.stat), 3);
    EXPECT_STREQ(luaL_typename(L, 1), c.first);
    EXPECT_STREQ(lua_tostring(L, 2), c.second);
    EXPECT_EQ(lua_tointeger(L, 3), c.third);
    lua_settop(L, 0);
  }
  errno = EACCES;
  // A status of -1 means the command could not be run at all, so the result is built from errno,
  // with no file name before the message.
  EXPECT_EQ(luaL_execresult(L, -1), 3);
  EXPECT_STREQ(lua_tostring(L, 2), "Permission denied");
  lua_settop(L, 0);
}

TEST_F(Auxlib, RegistrationHelpers) {
  // setfuncs: closures sharing copies of the upvalues, which are popped.
  static const luaL_Reg fns[] = {
      {"up", [](lua_State *L) -> int {
         lua_pushvalue(L, lua_upvalueindex(1));
         return 1;
       }},
      {"two", [](lua_State *L) -> int {
         lua_pushvalue(L, lua_upvalueindex(2));
         return 1;
       }},
      {nullptr, nullptr},
  };
  luaL_newlibtable(L, fns);
  lua_pushliteral(L, "first");
  lua_pushinteger(L, 2);
  // Both functions get their own copy of the two values above the table, in push order, so index 1
  // is "first" and index 2 is 2.
  luaL_setfuncs(L, fns, 2);
  EXPECT_EQ(lua_gettop(L), 1);
  lua_setglobal(L, "lib");
  EXPECT_EQ(out("print(lib.up(), lib.two())"), "first\t2\n");
  // getsubtable and requiref.
  EXPECT_EQ(luaL_getsubtable(L, LUA_REGISTRYINDEX, "sub"), 0);
  EXPECT_EQ(luaL_getsubtable(L, LUA_REGISTRYINDEX, "sub"), 1);
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  lua_settop(L, 0);
  // The opener is called with the module name as its argument. Its result is recorded in _LOADED,
  // and the final 1 also makes it a global; a copy stays on the stack.
  luaL_requiref(L, "mod", [](lua_State *L) -> int {
    lua_newtable(L);
    lua_pushvalue(L, 1);  // its name
    lua_setfield(L, -2, "name");
    return 1;
  }, 1);
  EXPECT_EQ(lua_gettop(L), 1);
  lua_settop(L, 0);
  EXPECT_EQ(out("print(mod.name)"), "mod\n");
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  lua_getfield(L, -1, "mod");
  EXPECT_TRUE(lua_istable(L, -1));
  lua_settop(L, 0);
  // The version check.
  luaL_checkversion(L);
  // Raises on a mismatch, so it needs protect; the plain call above must pass without one.
  EXPECT_EQ(protect(L, [&] { luaL_checkversion_(L, 501); }), LUA_ERRRUN);
  EXPECT_STREQ(lua_tostring(L, -1), "version mismatch: app. needs 501, Lua core provides 502");
  lua_settop(L, 0);
}

TEST_F(Auxlib, OpenLibsOpensNothingButThePreloadTable) {
  int before = global_count();
  luaL_openlibs(L);
  EXPECT_EQ(global_count(), before);
  EXPECT_EQ(lua_gettop(L), 0);
  lua_getfield(L, LUA_REGISTRYINDEX, "_PRELOAD");
  ASSERT_TRUE(lua_istable(L, -1));
  lua_pushnil(L);
  EXPECT_EQ(lua_next(L, -2), 0);  // empty
  lua_settop(L, 0);
  luaL_openlibs(L);  // a second time keeps the table
  EXPECT_EQ(out("print(string, math, table, require)"), "nil\tnil\tnil\tnil\n");
}

TEST_F(Auxlib, HostCallsTurnMemoryErrorsIntoAStatus) {
  // It captures nothing, as a lambda must to serve as a lua_CFunction; the counter reaches it
  // through the user pointer at index 1.
  auto register_many = [](lua_State *L) -> int {
    int *count = static_cast<int *>(lua_touserdata(L, 1));
    char name[16];
    for (int i = 0; i < 200; i++) {
      std::snprintf(name, sizeof name, "g%d", i);
      lua_pushinteger(L, i);
      lua_setglobal(L, name);
      (*count)++;
    }
    return 0;
  };
  int count = 0;
  // With the limit set to what is in use now, the new globals cannot all be stored, so the loop is
  // cut short and count stays below 200.
  alloc.limit = alloc.live_bytes;  // nothing more can be had
  EXPECT_EQ(luaL_hostcall(L, register_many, &count), LUA_ERRMEM);
  EXPECT_STREQ(lua_tostring(L, -1), "not enough memory");
  EXPECT_LT(count, 200);
  lua_settop(L, 0);
  // Lifts the limit. The second run sets the globals from g0 again, so whatever the first one
  // managed to store does no harm.
  alloc.limit = -1;
  count = 0;
  EXPECT_EQ(luaL_hostcall(L, register_many, &count), LUA_OK);
  EXPECT_EQ(count, 200);
  EXPECT_EQ(lua_gettop(L), 0);
  EXPECT_EQ(out("print(g0, g199)"), "0\t199\n");
  // An error raised in the body comes back with its message.
  EXPECT_EQ(luaL_hostcall(L, [](lua_State *L) -> int { return luaL_error(L, "host says %s", "no"); }, nullptr),
            LUA_ERRRUN);
  EXPECT_STREQ(lua_tostring(L, -1), "host says no");
  lua_settop(L, 0);
  // Values handed over follow ud; they are popped, the rest stays.
  lua_pushliteral(L, "stays");
  lua_pushinteger(L, 5);
  lua_pushnumber(L, 0x18000);
  char seen[32] = "";
  // The body sees ud at index 1, then 5 and 1.5 at 2 and 3, which makes its top 3. "stays" belongs
  // to the caller and is not visible to it.
  EXPECT_EQ(luaL_hostcall(L, [](lua_State *L) -> int {
    const char *a = lua_tostring(L, 2);
    const char *b = lua_tostring(L, 3);
    std::snprintf(static_cast<char *>(lua_touserdata(L, 1)), 32, "%d %s %s", lua_gettop(L), a, b);
    return 0;
  }, seen, 2), LUA_OK);
  EXPECT_STREQ(seen, "3 5 1.5");
  EXPECT_EQ(lua_gettop(L), 1);
  lua_settop(L, 0);
  // A thread that ended in an error has no room above its top; the host
  // call makes its own (the error report of vmtool and of the console).
  std::string err;
  ASSERT_EQ(run("local t = nil\nreturn t.x", &err), LUA_ERRRUN);
  ASSERT_TRUE(lua_checkstack(L, 1));
  // The copy is what the host call takes and pops; the message itself stays below it.
  lua_pushvalue(L, -1);
  EXPECT_EQ(luaL_hostcall(L, [](lua_State *L) -> int {
    std::snprintf(static_cast<char *>(lua_touserdata(L, 1)), 32, "%s", lua_tostring(L, 2));
    return 0;
  }, seen, 1), LUA_OK);
  // The body writes at most 31 characters and a closing zero into seen, so the expected message is
  // cut to the same length.
  EXPECT_EQ(std::string(seen), err.substr(0, 31));
  lua_reset_call_state_vorn5(L);
  lua_settop(L, 0);
}

TEST(AuxStateDeathTest, NewStateUsesTheCLibraryAndPanicsAloud) {
  lua_State *L = luaL_newstate();
  ASSERT_NE(L, nullptr);
  // Leaves a live value behind, so closing has something to release.
  lua_pushliteral(L, "a string of the state");
  luaL_openlibs(L);
  lua_close(L);
  // The statement runs in a child process, so the abort does not end the test run. With no
  // protected call around it, lua_error ends in the panic function, which prints the message
  // matched here; the brackets are escaped because the text is a regular expression.
  EXPECT_DEATH(
      {
        lua_State *P = luaL_newstate();
        lua_pushliteral(P, "boom");
        lua_error(P);
      },
      "PANIC: unprotected error in call to Lua API \\(boom\\)");
}

}  // namespace
