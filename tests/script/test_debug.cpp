// Error positions and the runtime line, the debug interface (levels,
// function information, locals, stored hooks) and tracebacks, with the
// traceback function carts call.
#include <set>
#include <string>

#include "run_util.h"
#include "vlualib.h"
#include "vs_do.h"

namespace {

// The name kind and name of the function one level up (the script
// function that called this one).
int who(lua_State *L) {
  lua_Debug ar;
  if (!lua_getstack(L, 1, &ar)) return 0;
  lua_getinfo(L, "n", &ar);
  lua_pushfstring(L, "%s %s", ar.namewhat, ar.name ? ar.name : "nil");
  return 1;
}

// "name=value" for each local of the calling level, then its varargs.
int locals(lua_State *L) {
  lua_Debug ar;
  int level = int(luaL_optinteger(L, 1, 1));
  if (!lua_getstack(L, level, &ar)) return 0;
  lua_pushliteral(L, "");  // the text so far, kept below the work
  for (int n = 1;; n++) {
    const char *name = lua_getlocal(L, &ar, n);
    if (name == nullptr) break;
    lua_pushfstring(L, " %s=", name);
    luaL_tolstring(L, -2, nullptr);
    lua_remove(L, -3);  // the local's value
    lua_concat(L, 3);
  }
  for (int n = -1;; n--) {
    const char *name = lua_getlocal(L, &ar, n);
    if (name == nullptr) break;
    lua_pushfstring(L, " %s=", name);
    luaL_tolstring(L, -2, nullptr);
    lua_remove(L, -3);
    lua_concat(L, 3);
  }
  return 1;
}

// The names of the running C function's own slots, read before it pushes
// anything: its arguments, as temporaries, and nothing past them.
int temps(lua_State *L) {
  lua_Debug ar;
  lua_getstack(L, 0, &ar);
  const char *names[3];
  for (int n = 1; n <= 3; n++) {
    names[n - 1] = lua_getlocal(L, &ar, n);
    if (names[n - 1]) lua_pop(L, 1);
  }
  lua_pushfstring(L, "%s %s %s", names[0], names[1], names[2] ? names[2] : "none");
  return 1;
}

// Sets local 1 of the calling level to 99.
int setloc(lua_State *L) {
  lua_Debug ar;
  lua_getstack(L, 1, &ar);
  lua_pushinteger(L, 99);
  const char *name = lua_setlocal(L, &ar, 1);
  lua_pushstring(L, name);
  return 1;
}

// Calls its argument from C.
int callf(lua_State *L) {
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// Raises the message as native code does: no position.
int native_error(lua_State *L) {
  lua_pushliteral(L, "native trouble");
  return lua_error(L);
}

class Debug : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    static const luaL_Reg fns[] = {
        {"trace", db_traceback}, {"who", who},     {"locals", locals},
        {"temps", temps},        {"setloc", setloc}, {"callf", callf},
        {"native_error", native_error}, {nullptr, nullptr},
    };
    lua_pushglobaltable(L);
    luaL_setfuncs(L, fns, 0);
    lua_pop(L, 1);
  }

  // Loads src with luaL_loadstring (named by its own text, as carts are)
  // and runs it; the error message, or "" when it ran.
  std::string run_string(const std::string &src) {
    lua_reset_call_state_vorn5(L);
    lua_settop(L, 0);
    int status = luaL_loadstring(L, src.c_str());
    if (status == LUA_OK) status = lua_resume(L, nullptr, 0);
    if (status == LUA_OK) return "";
    const char *msg = lua_tostring(L, -1);
    return msg ? msg : "(no message)";
  }
};

TEST_F(Debug, NativeErrorsCarryThePositionInterpreterErrorsDoNot) {
  EXPECT_EQ(run_string("-- header\n\n\n\n\n\nrawget(1)\n"),
            "[string \"-- header...\"]:7: bad argument #1 to 'rawget' (table expected, got number)");
  EXPECT_EQ(vorn5_runtime_line, 7);
  EXPECT_EQ(run_string("local a; a = a + 1"), "attempt to perform arithmetic on local 'a' (a nil value)");
  EXPECT_EQ(vorn5_runtime_line, 1);
  // A single-line chunk shows whole in its name.
  EXPECT_EQ(run_string("rawget(1)"),
            "[string \"rawget(1)\"]:1: bad argument #1 to 'rawget' (table expected, got number)");
  // Native code raising its own value leaves the line alone: after a
  // load it is 0, so nothing of an earlier run shows.
  EXPECT_EQ(run_string("\n\nnative_error()"), "native trouble");
  EXPECT_EQ(vorn5_runtime_line, 0);
  // An error of the call machinery while a C function runs: no position.
  EXPECT_EQ(run_string("\nlocal function r() callf(r) end\nr()"), "C stack overflow");
  EXPECT_EQ(vorn5_runtime_line, 0);
  // Lines past 32767 go to the formatter in 16.16 form and show wrapped.
  std::string far(40000, '\n');
  EXPECT_EQ(run_string(far + "rawget(1)"),
            "[string \"...\"]:-25535: bad argument #1 to 'rawget' (table expected, got number)");
  EXPECT_EQ(vorn5_runtime_line, 40001);
}

TEST_F(Debug, MethodCallsBlameTheirSelf) {
  EXPECT_EQ(out("local o = setmetatable({}, {__index = {f = cocreate}}) o:f()"),
            "error: src:1: calling 'f' on bad self (function expected, got table)\n");
  EXPECT_EQ(out("local o = {f = rawget} o:f()"),
            "error: src:1: bad argument #1 to 'f' (value expected)\n");  // the key, shown as #1
}

TEST_F(Debug, WhereSkipsLevelsWithoutALine) {
  vorn5_runtime_line = 5;
  luaL_where(L, 1);  // no such level
  EXPECT_STREQ(lua_tostring(L, -1), "");
  lua_settop(L, 0);
  // A C function at the level: nothing either.
  lua_pushcfunction(L, [](lua_State *L) -> int {
    luaL_where(L, 0);
    return 1;
  });
  lua_call(L, 0, 1);
  EXPECT_STREQ(lua_tostring(L, -1), "");
  EXPECT_EQ(vorn5_runtime_line, 5);
  lua_settop(L, 0);
}

TEST_F(Debug, FunctionNamesByTheirCall) {
  const char *w = "local function w() local r = who() return r end ";
  struct Case {
    const char *src, *want;
  };
  for (const Case &c : std::initializer_list<Case>{
           {"print(w())", "local w\n"},
           {"W = w print(W())", "global W\n"},
           {"local t = {m = w} print(t.m())", "field m\n"},
           {"local t = {m = w} print(t:m())", "method m\n"},
           {"local w2 = w local function h() local r = w2() return r end print(h())", "upvalue w2\n"},
           {"print(setmetatable({}, {__index = w}).x)", "metamethod __index\n"},
           {"local u = setmetatable({}, {__call = w}) print(u())", "local u\n"},
           {"local u = setmetatable({}, {__len = w}) print(#u)", "metamethod __len\n"},
           {"local u = setmetatable({}, {__unm = w}) print(-u)", "metamethod __unm\n"},
           {"local u = setmetatable({}, {__add = w}) print(u + 1)", "metamethod __add\n"},
           {"local u = setmetatable({}, {__shl = w}) print(u << 1)", "metamethod __shl\n"},
           {"local u = setmetatable({}, {__peek = w}) print(@u)", "metamethod __peek\n"},
           {"local u = setmetatable({}, {__idiv = w}) print(u \\ 2)", "metamethod __idiv\n"},
           {"local u = setmetatable({}, {__concat = w}) print(u .. 'x')", "metamethod __concat\n"},
           {"for k in w do print(k) break end", "for iterator for iterator\n"},
           {"print(callf(w))", " nil\n"},  // called from C: no name
           {"local function h() return w() end print(h())", " nil\n"},  // a tail call has none
       })
    EXPECT_EQ(out(std::string(w) + c.src), c.want) << c.src;
}

TEST_F(Debug, GetInfoOfLevelsAndFunctions) {
  static lua_Debug seen[3];
  static int status[3];
  lua_pushcfunction(L, [](lua_State *L) -> int {
    for (int level = 0; level < 3; level++) {
      lua_getstack(L, level, &seen[level]);
      status[level] = lua_getinfo(L, "nSltu", &seen[level]);
    }
    return 0;
  });
  lua_setglobal(L, "probe");
  ASSERT_EQ(run("local function g(a, b, ...)\n  local c = a\n  probe()\n  return c\nend\n\ng(1, 2)\n"), LUA_OK);
  for (int s : status) EXPECT_EQ(s, 1);
  const lua_Debug &c = seen[0], &g = seen[1], &m = seen[2];
  EXPECT_STREQ(c.what, "C");
  EXPECT_STREQ(c.source, "=[C]");
  EXPECT_STREQ(c.short_src, "[C]");
  EXPECT_EQ(c.currentline, -1);
  EXPECT_EQ(c.linedefined, -1);
  EXPECT_EQ(c.nups, 0);
  EXPECT_EQ(c.isvararg, 1);
  EXPECT_STREQ(c.namewhat, "global");
  EXPECT_STREQ(c.name, "probe");
  EXPECT_STREQ(g.what, "Lua");
  EXPECT_STREQ(g.source, "=src");
  EXPECT_STREQ(g.short_src, "src");
  EXPECT_EQ(g.currentline, 3);
  EXPECT_EQ(g.linedefined, 1);
  EXPECT_EQ(g.lastlinedefined, 5);
  EXPECT_EQ(g.nups, 1);  // _ENV
  EXPECT_EQ(g.nparams, 2);
  EXPECT_EQ(g.isvararg, 1);
  EXPECT_EQ(g.istailcall, 0);
  EXPECT_STREQ(g.namewhat, "local");
  EXPECT_STREQ(g.name, "g");
  EXPECT_STREQ(m.what, "main");
  EXPECT_EQ(m.currentline, 7);
  EXPECT_EQ(m.linedefined, 0);
  EXPECT_STREQ(m.namewhat, "");
  EXPECT_EQ(m.name, nullptr);
  // A tail-called level says so and has no name.
  ASSERT_EQ(run("local function g() probe() return 1 end\nlocal function h() return g() end\nh()"), LUA_OK);
  EXPECT_EQ(seen[1].istailcall, 1);
  EXPECT_STREQ(seen[1].namewhat, "");
  EXPECT_FALSE(lua_getstack(L, -1, &seen[0]));
  EXPECT_FALSE(lua_getstack(L, 0, &seen[0]));  // nothing runs now
}

TEST_F(Debug, GetInfoOfAFunctionOnTop) {
  ASSERT_EQ(run("function f(x)\n  local y = x\n\n  return y\nend"), LUA_OK);
  lua_settop(L, 0);
  lua_pushliteral(L, "below");
  lua_getglobal(L, "f");
  lua_Debug ar;
  EXPECT_EQ(lua_getinfo(L, ">SuL", &ar), 1);
  EXPECT_EQ(lua_gettop(L), 2);  // the function went, the lines came
  EXPECT_STREQ(lua_tostring(L, 1), "below");
  EXPECT_STREQ(ar.what, "Lua");
  EXPECT_EQ(ar.linedefined, 1);
  EXPECT_EQ(ar.nparams, 1);
  std::set<int32_t> lines;
  lua_pushnil(L);
  while (lua_next(L, 2)) {
    EXPECT_TRUE(lua_toboolean(L, -1));
    lines.insert(lua_tonumber(L, -2));
    lua_pop(L, 1);
  }
  EXPECT_EQ(lines, (std::set<int32_t>{0x20000, 0x40000, 0x50000}));
  lua_settop(L, 0);
  // "f" gives the function back; an unknown option still fills the others.
  lua_getglobal(L, "f");
  EXPECT_EQ(lua_getinfo(L, ">fSx", &ar), 0);
  EXPECT_EQ(ar.linedefined, 1);
  EXPECT_EQ(lua_type(L, -1), LUA_TFUNCTION);
  EXPECT_EQ(lua_gettop(L), 1);
  lua_settop(L, 0);
  // C functions of every kind.
  lua_pushcclosure(L, who, LUA_FASTCALL);
  EXPECT_EQ(lua_getinfo(L, ">SuL", &ar), 1);
  EXPECT_STREQ(ar.what, "C");
  EXPECT_EQ(ar.nups, 0);
  EXPECT_TRUE(lua_isnil(L, -1));  // no lines
  lua_settop(L, 0);
  lua_pushinteger(L, 1);
  lua_pushinteger(L, 2);
  lua_pushcclosure(L, who, 2);
  EXPECT_EQ(lua_getinfo(L, ">u", &ar), 1);
  EXPECT_EQ(ar.nups, 2);
  lua_settop(L, 0);
}

TEST_F(Debug, LocalsOfALevel) {
  struct Case {
    const char *src, *want;
  };
  for (const Case &c : std::initializer_list<Case>{
           {"local function f(a, b, ...) local c = a + b local r = locals() return r end print(f(1, 2, 'x', 'y'))",
            " a=1 b=2 c=3 (*vararg)=x (*vararg)=y\n"},
           {"local function f(a) local r = locals() return r end print(f())", " a=nil\n"},
           {"print(temps(1, 2))", "(*temporary) (*temporary) none\n"},
           {"local function f(a) local s = setloc() return a, s end print(f(1))", "99\ta\n"},
       })
    EXPECT_EQ(out(c.src), c.want) << c.src;
  // Parameter names of a function on top, nothing pushed.
  ASSERT_EQ(run("function p(first, second) local third end"), LUA_OK);
  lua_settop(L, 0);
  lua_getglobal(L, "p");
  EXPECT_STREQ(lua_getlocal(L, nullptr, 1), "first");
  EXPECT_STREQ(lua_getlocal(L, nullptr, 2), "second");
  EXPECT_EQ(lua_getlocal(L, nullptr, 3), nullptr);
  EXPECT_EQ(lua_gettop(L), 1);
  lua_settop(L, 0);
}

TEST_F(Debug, TheHookCallRunsTheStoredHookWithRoomAndHooksOff) {
  // Nothing in the system calls luaD_hook; what it does is its own.
  struct Seen {
    int event = -1, line = -1, room = -1, allowed = -1;
  };
  static Seen seen;
  seen = Seen{};
  lua_Hook hook = [](lua_State *L, lua_Debug *ar) {
    seen = {ar->event, ar->currentline, int(L->ci->top - L->top), L->allowhook};
    lua_pushliteral(L, "left behind");  // the top comes back anyway
  };
  const int top = lua_gettop(L);
  luaD_hook(L, LUA_HOOKLINE, 12);  // no hook set: nothing
  EXPECT_EQ(seen.event, -1);
  lua_sethook(L, hook, LUA_MASKLINE, 0);
  luaD_hook(L, LUA_HOOKLINE, 12);
  EXPECT_EQ(seen.event, LUA_HOOKLINE);
  EXPECT_EQ(seen.line, 12);
  EXPECT_GE(seen.room, LUA_MINSTACK);
  EXPECT_EQ(seen.allowed, 0);
  EXPECT_EQ(L->allowhook, 1);
  EXPECT_EQ(lua_gettop(L), top);
  lua_sethook(L, nullptr, 0, 0);
}

TEST_F(Debug, HooksAreStoredButNeverCalled) {
  static int calls = 0;
  lua_Hook hook = [](lua_State *, lua_Debug *) { calls++; };
  EXPECT_EQ(lua_sethook(L, hook, LUA_MASKCALL | LUA_MASKLINE | LUA_MASKCOUNT, 5), 1);
  EXPECT_EQ(lua_gethook(L), hook);
  EXPECT_EQ(lua_gethookmask(L), LUA_MASKCALL | LUA_MASKLINE | LUA_MASKCOUNT);
  EXPECT_EQ(lua_gethookcount(L), 5);
  lua_State *T = lua_newthread(L);  // a new thread takes the settings
  EXPECT_EQ(lua_gethook(T), hook);
  EXPECT_EQ(lua_gethookcount(T), 5);
  lua_settop(L, 0);
  EXPECT_EQ(out("local s = 0 for i = 1, 10 do s = s + i end print(s)"), "55\n");
  EXPECT_EQ(calls, 0);
  lua_sethook(L, hook, 0, 3);  // a zero mask turns them off
  EXPECT_EQ(lua_gethook(L), nullptr);
  EXPECT_EQ(lua_gethookmask(L), 0);
  lua_sethook(L, nullptr, LUA_MASKRET, 0);
  EXPECT_EQ(lua_gethookmask(L), 0);
}

// The traceback of the recursion f(depth) .. f(0), each level waiting on
// line 6 and the last one in trace() on line 3.
std::string recursion(int depth) {
  return "local function f(n)\n"
         "  if n == 0 then\n"
         "    local t = trace()\n"
         "    return t\n"
         "  end\n"
         "  local r = f(n - 1)\n"
         "  return r\n"
         "end\n"
         "print(f(" + std::to_string(depth) + "))\n";
}

TEST_F(Debug, LongTracebacksAreCut) {
  // 31 levels: trace (0), f(0) .. f(28) (1 .. 29), the main chunk (30).
  std::string want = "stack traceback:\n\tsrc:3: in function 'f'";
  for (int level = 2; level <= 10; level++) want += "\n\tsrc:6: in function 'f'";
  want += "\n\t...";
  for (int level = 20; level <= 29; level++) want += "\n\tsrc:6: in function 'f'";
  want += "\n\tsrc:9: in main chunk\n";
  EXPECT_EQ(out(recursion(28)), want);
  // 23 levels (count 22): all of them.
  want = "stack traceback:\n\tsrc:3: in function 'f'";
  for (int level = 2; level <= 21; level++) want += "\n\tsrc:6: in function 'f'";
  want += "\n\tsrc:9: in main chunk\n";
  EXPECT_EQ(out(recursion(20)), want);
}

TEST_F(Debug, TraceFunctionForms) {
  struct Case {
    const char *src, *want;
  };
  for (const Case &c : std::initializer_list<Case>{
           {"print(trace())", "stack traceback:\n\tsrc:1: in main chunk\n"},
           {"print(trace(nil))", "stack traceback:\n\tsrc:1: in main chunk\n"},
           {"print(trace('oops'))", "oops\nstack traceback:\n\tsrc:1: in main chunk\n"},
           {"print(trace(1.5))", "1.5\nstack traceback:\n\tsrc:1: in main chunk\n"},
           {"local t = {} print(trace(t) == t)", "true\n"},
           {"print(trace('m', 2))", "m\nstack traceback:\n"},
           {"print(trace('m', 0))", "m\nstack traceback:\n\t[C]: in function 'trace'\n\tsrc:1: in main chunk\n"},
           {"trace('m', 'x')", "error: src:1: bad argument #2 to 'trace' (number expected, got string)\n"},
           // Levels of every kind.
           {"local function g() local t = trace() return t end\nlocal function h() return g() end\nprint(h())",
            "stack traceback:\n\tsrc:1: in function <src:1>\n\t(...tail calls...)\n\tsrc:3: in main chunk\n"},
           {"print(callf(function() return (trace()) end))",
            "stack traceback:\n\tsrc:1: in function <src:1>\n\t[C]: in function 'callf'\n\tsrc:1: in main chunk\n"},
           {"local t = setmetatable({}, {__index = function() return (trace()) end})\nprint(t.x)",
            "stack traceback:\n\tsrc:1: in function '__index'\n\tsrc:2: in main chunk\n"},
           // Another thread: from level 0, its yield included.
           {"local co = cocreate(function() local x = 1\nyield()\nend)\ncoresume(co)\nprint(trace(co))",
            "stack traceback:\n\t[C]: in function 'yield'\n\tsrc:2: in function <src:1>\n"},
           {"local co = cocreate(function() yield() end) coresume(co) print(trace(co, 'at', 1))",
            "at\nstack traceback:\n\tsrc:1: in function <src:1>\n"},
           {"local co = cocreate(print) print(trace(co, 'fresh'))", "fresh\nstack traceback:\n"},
       })
    EXPECT_EQ(out(c.src), c.want) << c.src;
}

TEST_F(Debug, TheErrorReportTakesTheTracebackOfTheFailedThread) {
  // As the console's report does: after the resume failed, "__trace" is
  // called protected on the same thread, whose call records still show
  // where the error happened.
  std::string err;
  ASSERT_EQ(run("local function f(t)\n  return t.x.y\nend\nlocal function g() local r = f({}) return r end\n"
                "g()\n",
                &err),
            LUA_ERRRUN);
  EXPECT_EQ(err, "attempt to index field 'x' (a nil value)");
  EXPECT_EQ(vorn5_runtime_line, 2);
  ASSERT_TRUE(lua_checkstack(L, 2));
  lua_pushcfunction(L, db_traceback);
  lua_setglobal(L, "__trace");
  lua_getglobal(L, "__trace");
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK);
  EXPECT_STREQ(lua_tostring(L, -1),
               "stack traceback:\n\tsrc:2: in function 'f'\n\tsrc:4: in function 'g'\n\tsrc:5: in main chunk");
  lua_pop(L, 1);
  // Raised by a C function: that level comes first.
  ASSERT_EQ(run("local function f()\n  rawget(1)\nend\nf()", &err), LUA_ERRRUN);
  ASSERT_TRUE(lua_checkstack(L, 2));
  lua_getglobal(L, "__trace");
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK);
  EXPECT_STREQ(lua_tostring(L, -1),
               "stack traceback:\n\t[C]: in function 'rawget'\n\tsrc:2: in function 'f'\n\tsrc:4: in main chunk");
  lua_pop(L, 1);
}

TEST_F(Debug, TracebackOfAThreadWithoutCalls) {
  lua_State *T = lua_newthread(L);
  luaL_traceback(L, T, "msg", 0);
  EXPECT_STREQ(lua_tostring(L, -1), "msg\nstack traceback:");
  luaL_traceback(L, T, nullptr, 0);
  EXPECT_STREQ(lua_tostring(L, -1), "stack traceback:");
  lua_settop(L, 0);
}

}  // namespace
