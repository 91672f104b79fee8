// Calls, fast C functions, protected calls, coroutines, the CPU budget
// with its forced yields, and the C API's 16.16 rules.
#include <string>

#include "run_util.h"

namespace {

class Calls : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    lua_pushcclosure(L, fast_probe, LUA_FASTCALL);
    lua_setglobal(L, "fast");
    lua_pushcfunction(L, nargs_probe);
    lua_setglobal(L, "nargs");
    last_nargs = -1;
  }

  // A fast C function: records nargs and returns the sum of its arguments
  // read through the accessor, plus 0.5 when a third argument is absent.
  static int fast_probe(lua_State *L) {
    last_nargs = L->nargs;
    int32_t sum = 0;
    for (int i = 0; i < L->nargs; i++) sum = fx_add(sum, lua_fastnumber(L, i));
    if (ttisnil(lua_fastarg(L, 2)) && lua_fastnumber(L, 2) == 0) sum = fx_add(sum, 0x8000);
    return sum;
  }
  static int nargs_probe(lua_State *L) {
    int top = lua_gettop(L);
    lua_pushinteger(L, L->nargs);
    lua_pushinteger(L, top);
    return 2;
  }
  static int last_nargs;
};
int Calls::last_nargs = -1;

struct Case2 {
  const char *src, *want;
};

TEST_F(Calls, FastFunctionsSeeTheirArgumentsAndGiveOneNumber) {
  struct FastCase {
    const char *src, *want;
    int nargs;
  };
  for (const FastCase &c : std::initializer_list<FastCase>{
           {"print(fast())", "0.5\n", 0},
           {"print(fast(1, 2))", "3.5\n", 2},
           {"print(fast(1, 2, 3))", "6\n", 3},
           {"local a, b = fast(4) print(a, b)", "4.5\tnil\n", 1},
           {"print(select('#', fast(1)), select('#', fast(1), fast(2)))", "1\t2\n", 1},
           {"local t = {fast(1)} print(#t)", "1\n", 1},
           {"print(fast('2', {}, 'x'))", "2\n", 3},
           {"local t = setmetatable({}, {__call = fast}) print(t(1, 2))", "3\n", 3},
           {"print(fast(1, 2, 3, 4, 5, 6))", "21\n", 6},
       }) {
    EXPECT_EQ(out(c.src), c.want) << c.src;
    EXPECT_EQ(last_nargs, c.nargs) << c.src;
  }
  // A fast function with a few values above the top never reads them.
  EXPECT_EQ(out("local a, b, c = 7, 8, 9 local function g() return fast() end print(g())"), "0.5\n");
}

TEST_F(Calls, VarargFramesFitAboveManyMissingParameters) {
  // The frame of a vararg function starts above its fixed parameters, all
  // of them filled in: a fresh coroutine's small stack must grow for both.
  std::string params;
  for (int i = 0; i < 190; i++) params += (i ? ",a" : "a") + std::to_string(i);
  EXPECT_EQ(out("local function f(" + params + ", ...) local x = a1 return a189, select('#', ...) end "
                "print(coresume(cocreate(function() return f() end)))"),
            "true\tnil\t0\n");
}

TEST_F(Calls, CFunctionsFindTheirArgumentCount) {
  EXPECT_EQ(out("print(nargs()) print(nargs(1, nil, 3))"), "0\t0\n3\t3\n");
}

TEST_F(Calls, FastFunctionsThroughTheApi) {
  lua_getglobal(L, "fast");
  EXPECT_EQ(lua_type(L, -1), LUA_TFUNCTION);
  EXPECT_TRUE(lua_iscfunction(L, -1));
  EXPECT_EQ(lua_tocfunction(L, -1), &fast_probe);
  EXPECT_STREQ(lua_typename(L, lua_type(L, -1)), "function");
  // A C caller that wants n results gets exactly n.
  int top = lua_gettop(L);
  lua_pushinteger(L, 2);
  lua_call(L, 1, 0);
  EXPECT_EQ(lua_gettop(L), top - 1);
  lua_getglobal(L, "fast");
  lua_call(L, 0, 3);
  EXPECT_EQ(lua_gettop(L), top + 2);
  EXPECT_EQ(lua_tonumber(L, -3), 0x8000);
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_settop(L, 0);
  // Pushing one makes no object and runs no collector step.
  long long blocks = alloc.live_blocks;
  luaE_setdebt(G(L), 100);
  lua_pushcclosure(L, fast_probe, LUA_FASTCALL);
  EXPECT_EQ(alloc.live_blocks, blocks);
  EXPECT_EQ(G(L)->GCdebt, 100);
  lua_pop(L, 1);
}

TEST_F(Calls, FastFunctionAsACoroutineBody) {
  EXPECT_EQ(out("local co = cocreate(fast) print(coresume(co, 2, 3)) print(costatus(co), coresume(co))"),
            "true\t5.5\ndead\tfalse\tcorolib: cannot resume dead coroutine\n");
}

TEST_F(Calls, CallingWhatIsNoFunction) {
  EXPECT_EQ(out("local x x()"), "error: attempt to call local 'x' (a nil value)\n");
  EXPECT_EQ(out("local t = setmetatable({}, {__call = function(self, a) return a * 2 end}) print(t(21))"),
            "42\n");
}

TEST_F(Calls, NestedHandlersOverflowTheCStack) {
  EXPECT_EQ(out("local mt = {} mt.__index = function(t, k) return setmetatable({}, mt)[k] end "
                "print(setmetatable({}, mt).x)"),
            "error: C stack overflow\n");
}

TEST_F(Calls, DeepRecursionMeetsTheStackLimit) {
  // Script calls do not nest on the C stack: deep recursion grows the
  // stack to its limit instead.
  EXPECT_EQ(out("local function f(n) return 1 + f(n + 1) end f(1)"), "error: stack overflow\n");
}

TEST_F(Calls, Coroutines) {
  struct Case {
    const char *src, *want;
  };
  for (const Case &c : std::initializer_list<Case>{
           {"local co = cocreate(function(a, b) local c = yield(a + b) local d, e = yield(c * 2) "
            "return d + e end) "
            "print(coresume(co, 1, 2)) print(coresume(co, 10)) print(coresume(co, 3, 4)) "
            "print(costatus(co), coresume(co))",
            "true\t3\ntrue\t20\ntrue\t7\ndead\tfalse\tcorolib: cannot resume dead coroutine\n"},
           {"local co co = cocreate(function() print(costatus(co)) return coresume(co) end) "
            "print(costatus(co), coresume(co))",
            "running\nsuspended\ttrue\tfalse\tcannot resume non-suspended coroutine\n"},
           {"local outer outer = cocreate(function() local inner = cocreate(function() "
            "print(costatus(outer)) end) coresume(inner) end) coresume(outer)",
            "normal\n"},
           {"local co = cocreate(function() local x = nil return x.y end) "
            "print(coresume(co)) print(costatus(co), coresume(co))",
            "false\tattempt to index local 'x' (a nil value)\n"
            "dead\tfalse\tcannot resume dead coroutine\n"},
           {"print(coresume(1))", "error: src:1: bad argument #1 to 'coresume' (coroutine expected)\n"},
           {"local gen = cocreate(function() for i = 1, 3 do yield(i) end end) "
            "local s = '' for i = 1, 4 do local ok, v = coresume(gen) s = s .. tostring(v) .. ' ' end print(s)",
            "1 2 3 nil \n"},
       })
    EXPECT_EQ(out(c.src), c.want) << c.src;
}

// ---- continuations, protected calls and error handlers from C ----

int after_yield(lua_State *L) {
  int ctx = 0;
  int status = lua_getctx(L, &ctx);
  lua_pushinteger(L, status);
  lua_pushinteger(L, ctx);
  return lua_gettop(L);
}

// Calls its argument with a continuation: the callee may yield.
int call_k(lua_State *L) {
  lua_callk(L, lua_gettop(L) - 1, LUA_MULTRET, 7, after_yield);
  return after_yield(L);
}

// A protected call with a continuation: an error after a yield still comes
// back here, as the status of the continuation.
int pcall_k(lua_State *L) {
  int status = lua_pcallk(L, lua_gettop(L) - 1, LUA_MULTRET, 0, 9, after_yield);
  lua_pushinteger(L, status);
  return lua_gettop(L);
}

TEST_F(Calls, TailCallsTakeOverTheCallersRecord) {
  for (const Case2 &c : std::initializer_list<Case2>{
           // No growth however deep: each call replaces the one before.
           {"local function loop(n, acc) if n == 0 then return acc end return loop(n - 1, acc + 1) end "
            "print(loop(30000, 0))",
            "30000\n"},
           {"local function f(...) return select('#', ...), ... end local function g(...) return f(...) end "
            "print(g(1, nil, 3))",
            "3\t1\tnil\t3\n"},
           {"local function f(a, b, c) return c, a end local function g() return f(1) end print(g())",
            "nil\t1\n"},
           {"local t = setmetatable({}, {__call = function(self, x) return x * 2 end}) "
            "local function g(x) return t(x) end print(g(21))",
            "42\n"},
           {"local function g(t) return rawlen(t) end print(g({1, 2, 3}))", "3\n"},
           {"local function g() return fast(1, 2) end print(g())", "3.5\n"},
           // The caller's upvalues are closed before its frame is overwritten.
           {"local function id(f) return f end "
            "local function g() local x = 10 local f = function() return x end return id(f) end print(g()())",
            "10\n"},
           // The record keeps what its caller wanted.
           {"local function h() return 1, 2, 3 end local function g() return h() end "
            "local a, b = g() print(a, b, (g()))",
            "1\t2\t1\n"},
           {"local function h() return 5 end local function g() return h() end print(g() + 1)", "6\n"},
       })
    EXPECT_EQ(out(c.src), c.want) << c.src;
  EXPECT_LT(L->stacksize, 1000);
}

// Yields its arguments with a continuation that yields once more before
// the call returns "done".
int yield_twice_k(lua_State *L) {
  int ctx = 0;
  lua_getctx(L, &ctx);
  if (ctx == 1) {
    lua_pushliteral(L, "again");
    return lua_yieldk(L, 1, 2, yield_twice_k);
  }
  lua_pushliteral(L, "done");
  return 1;
}
int yield_twice(lua_State *L) { return lua_yieldk(L, lua_gettop(L), 1, yield_twice_k); }

TEST_F(Calls, YieldsFromEveryKindOfPlace) {
  // A C function called straight from script code suspends by returning;
  // one under a handler, an iterator or a C call suspends by a throw. Both
  // must come back to the same place.
  lua_register(L, "yield_twice", yield_twice);
  for (const Case2 &c : std::initializer_list<Case2>{
           {"local co = cocreate(function(a) return yield(a + 1) end) "
            "print(coresume(co, 1)) print(coresume(co, 'x')) print(costatus(co))",
            "true\t2\ntrue\tx\ndead\n"},
           {"local co = cocreate(yield) print(coresume(co, 1, 2)) print(coresume(co, 3)) print(costatus(co))",
            "true\t1\t2\ntrue\t3\ndead\n"},
           {"local t = setmetatable({}, {__index = function(t, k) return yield(k) end}) "
            "local co = cocreate(function() return t.key .. '!' end) print(coresume(co)) print(coresume(co, 'v'))",
            "true\tkey\ntrue\tv!\n"},
           {"local function it(s, i) if i < 3 then yield(i) return i + 1 end end "
            "local co = cocreate(function() local n = 0 for i in it, nil, 0 do n = n + i end return n end) "
            "for r = 1, 4 do print(coresume(co)) end",
            "true\t0\ntrue\t1\ntrue\t2\ntrue\t6\n"},
           {"local inner = cocreate(function() yield('a') yield('b') end) "
            "local outer = cocreate(function() while true do local ok, v = coresume(inner) "
            "if not v then return 'done' end yield(v) end end) "
            "for i = 1, 3 do print(coresume(outer)) end",
            "true\ta\ntrue\tb\ntrue\tdone\n"},
           {"local co = cocreate(function() local r = yield_twice(7) return r end) "
            "for i = 1, 3 do print(coresume(co)) end",
            "true\t7\ntrue\tagain\ntrue\tdone\n"},
           {"local co = cocreate(function() return yield_twice(7, 8) end) for i = 1, 3 do print(coresume(co)) end",
            "true\t7\t8\ntrue\tagain\ntrue\tdone\n"},
           // The main thread runs resumed too.
           {"print(1) yield() print(2)", "1\n2\n"},
       })
    EXPECT_EQ(out(c.src), c.want) << c.src;
}

TEST_F(Calls, ContinuationsRunAfterAYield) {
  lua_register(L, "callk", call_k);
  lua_register(L, "pcallk", pcall_k);
  EXPECT_EQ(out("local co = cocreate(function() return callk(function() return yield(1) + 1 end) end) "
                "print(coresume(co)) print(coresume(co, 41))"),
            "true\t1\ntrue\t42\t1\t7\n");
  EXPECT_EQ(out("local co = cocreate(function() return pcallk(function() yield(1) error_here() end) end) "
                "print(coresume(co)) local ok, msg, st, ctx = coresume(co) print(ok, msg, st, ctx)"),
            "true\t1\ntrue\tattempt to call global 'error_here' (a nil value)\t2\t9\n");
  // Without a yield a protected call just returns its status.
  EXPECT_EQ(out("print(pcallk(function() return 5 end))"), "5\t0\n");
  // The main thread runs resumed, so it can yield: the error reaches the
  // continuation as well.
  EXPECT_EQ(out("print(pcallk(function() local a = {} .. 1 end))"),
            "attempt to concatenate a table value\t2\t9\n");
}

int error_handler(lua_State *L) {
  lua_pushfstring(L, "handled: %s", lua_tostring(L, 1));
  return 1;
}

int failing_handler(lua_State *L) {
  lua_pushnil(L);
  return lua_error(L);
}

TEST_F(Calls, ProtectedCallsAndErrorHandlers) {
  ASSERT_EQ(load("local x = nil .. 1"), LUA_OK);
  lua_pushcfunction(L, error_handler);
  lua_insert(L, 1);
  EXPECT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRRUN);
  EXPECT_STREQ(lua_tostring(L, -1), "handled: attempt to concatenate a nil value");
  lua_settop(L, 0);
  ASSERT_EQ(load("local x = nil .. 1"), LUA_OK);
  lua_pushcfunction(L, failing_handler);
  lua_insert(L, 1);
  EXPECT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRERR);
  EXPECT_STREQ(lua_tostring(L, -1), "error in error handling");
  lua_settop(L, 0);
  // A memory error puts the fixed message.
  ASSERT_EQ(load("local t = {} for i = 1, 30000 do t[i] = i end"), LUA_OK);
  alloc.limit = alloc.live_bytes + 4096;
  EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRMEM);
  alloc.limit = -1;
  EXPECT_STREQ(lua_tostring(L, -1), "not enough memory");
  lua_settop(L, 0);
}

// ---- the CPU budget ----

TEST_F(Calls, BudgetSuspendsAtTheInstructionAfterTheLimit) {
  lua_set_cpu_cycles_slice_max(100);
  ASSERT_EQ(load("local a = 0 while true do a = a + 1 end"), LUA_OK);
  luaV_setcounting(true);
  ASSERT_EQ(slice(), LUA_YIELD);
  EXPECT_EQ(L->yielded_to_escape_slice, 1);
  // LOADK, then ADD + JMP (3 cycles a turn): the check fires at the first
  // fetch past 100.
  int first = lua_cpu_prepare_for_slice();
  EXPECT_GE(first, 101);
  EXPECT_LE(first, 102);
  EXPECT_EQ(luaV_instructioncount(), 68u);
  lua_reset_cpu_cycles();
  // Later slices: the suspended call first runs the moved-back instruction
  // without a check, and then exactly what the budget allows.
  for (int s = 0; s < 3; s++) {
    uint64_t before = luaV_instructioncount();
    ASSERT_EQ(slice(), LUA_YIELD);
    EXPECT_EQ(luaV_instructioncount() - before, 68u);
    EXPECT_EQ(cpu_cycles_slice, 102);
  }
  // Resumed without a new slice, each resume advances one instruction.
  for (int s = 0; s < 3; s++) {
    uint64_t before = luaV_instructioncount();
    ASSERT_EQ(lua_resume(L, nullptr, 0), LUA_YIELD);
    EXPECT_EQ(luaV_instructioncount() - before, 1u);
  }
}

TEST_F(Calls, SuperyieldEndsTheSliceAtOnce) {
  lua_set_cpu_cycles_slice_max(139810);  // the request passes any real budget
  ASSERT_EQ(load("local a = 0 for i = 1, 10 do a = a + i end print(a)"), LUA_OK);
  lua_cpu_prepare_for_slice();
  lua_cpu_superyield();
  luaV_setcounting(true);
  ASSERT_EQ(lua_resume(L, nullptr, 0), LUA_YIELD);
  EXPECT_EQ(luaV_instructioncount(), 0u);
  EXPECT_EQ(cpu_cycles_slice, 0);
  lua_cpu_prepare_for_resume();
  EXPECT_EQ(lua_resume(L, nullptr, 0), LUA_OK);
  EXPECT_EQ(vs_test::take_printed(), "55\n");
}

TEST_F(Calls, RefundsDelayTheSuspension) {
  lua_set_cpu_cycles_slice_max(100);
  ASSERT_EQ(load("local a = 0 while true do a = a + 1 end"), LUA_OK);
  lua_cpu_prepare_for_slice();
  lua_add_cpu_cycles(-60);
  ASSERT_EQ(lua_resume(L, nullptr, 0), LUA_YIELD);
  EXPECT_GT(lua_cpu_prepare_for_slice(), 100);
  EXPECT_EQ(lua_get_cpu_cycles(), cpu_cycles_frame);
  EXPECT_GT(cpu_cycles_frame, 100);
}

TEST_F(Calls, BudgetSuspensionInsideAHandlerFinishesTheInstruction) {
  // The "__add" handler spends the budget; each slice ends inside it, and
  // the sum lands in the addition's register once it returns.
  lua_set_cpu_cycles_slice_max(60);
  std::string err;
  int status = run(
      "local mt = {__add = function(a, b) local s = 0 for i = 1, 50 do s = s + i end return s end} "
      "local t = setmetatable({}, mt) local r = t + 1 print(r) "
      "mt.__rotl = function(a, b) for i = 1, 30 do end return b * 2 end print(t <<> 21) "
      "mt.__concat = function(a, b) for i = 1, 30 do end return 'c' end print(1 .. 2 .. t .. 3) "
      "mt.__lt = function(a, b) for i = 1, 30 do end return true end print(t < t, t > 1)",
      &err);
  EXPECT_EQ(status, LUA_OK) << err;
  EXPECT_GT(slices_run, 4);
  EXPECT_EQ(vs_test::take_printed(), "1275\n42\n12c\ntrue\ttrue\n");
}

TEST_F(Calls, BudgetSuspensionOfACoroutineReturnsToItsResumer) {
  lua_set_cpu_cycles_slice_max(200);
  std::string err;
  int status = run(
      "local co = cocreate(function() local n = 0 for i = 1, 200 do n = n + 1 end return n end) "
      "local results = 0 local ok, v repeat ok, v = coresume(co) results = results + 1 "
      "until costatus(co) == 'dead' print(ok, v, results > 1)",
      &err);
  EXPECT_EQ(status, LUA_OK) << err;
  EXPECT_EQ(vs_test::take_printed(), "true\t200\ttrue\n");
}

TEST_F(Calls, NoSuspensionAcrossACBoundary) {
  // pairs calls "__pairs" without a continuation: a forced yield inside
  // it cannot suspend and raises instead.
  const char *src =
      "local t = setmetatable({}, {__pairs = function(t) for i = 1, 100 do end return next, t, nil end}) "
      "for k in pairs(t) do end";
  lua_set_cpu_cycles_slice_max(50);
  std::string err;
  EXPECT_EQ(run(src, &err), LUA_ERRRUN);
  EXPECT_EQ(err, "attempt to yield from outside a coroutine");
  EXPECT_EQ(L->yielded_to_escape_slice, 1);
  lua_reset_cpu_cycles();
  EXPECT_EQ(out(std::string("local co = cocreate(function() ") + src + " end) print(coresume(co))"),
            "false\tattempt to yield across a C-call boundary\n");
}

// ---- the C API and its 16.16 rules ----

TEST_F(Calls, IntegersCrossAsShiftedNumbers) {
  lua_pushinteger(L, 32767);
  lua_pushinteger(L, 32768);
  lua_pushinteger(L, -1);
  lua_pushunsigned(L, 65537);
  EXPECT_EQ(lua_tonumber(L, 1), 0x7fff0000);
  EXPECT_EQ(lua_tonumber(L, 2), int32_t(0x80000000));
  EXPECT_EQ(lua_tonumber(L, 3), int32_t(0xffff0000));
  EXPECT_EQ(lua_tonumber(L, 4), 0x10000);
  lua_settop(L, 0);
  int isnum = -1;
  lua_pushnumber(L, -0x8000);  // -0.5
  EXPECT_EQ(lua_tointegerx(L, 1, &isnum), -1);
  EXPECT_EQ(isnum, 1);
  lua_pushnumber(L, -0x18000);  // -1.5
  EXPECT_EQ(lua_tointeger(L, 2), -2);
  lua_pushstring(L, "0x10");
  EXPECT_EQ(lua_tointeger(L, 3), 16);
  lua_pushstring(L, "abc");
  EXPECT_EQ(lua_tointegerx(L, 4, &isnum), 0);
  EXPECT_EQ(isnum, 0);
  lua_pushinteger(L, -1);
  EXPECT_EQ(lua_tounsigned(L, 5), 4294967295u);
  lua_settop(L, 0);
}

TEST_F(Calls, ValueReaders) {
  TValue v;
  setnilvalue(&v);
  EXPECT_EQ(lua_tonumber_from_tvalue(&v), 0);
  lua_newtable(L);
  EXPECT_EQ(lua_tonumber_from_tvalue(L->top - 1), 0);
  lua_pushstring(L, "abc");
  EXPECT_EQ(lua_tonumber_from_tvalue(L->top - 1), 0);
  lua_pushstring(L, "2.5");
  EXPECT_EQ(lua_tonumber_from_tvalue(L->top - 1), 0x28000);
  lua_pushstring(L, "abc");
  EXPECT_EQ(lua_rawlen(L, -1), 3u);
  lua_len(L, -1);
  EXPECT_EQ(lua_tonumber(L, -1), 0x30000);
  lua_pushnumber(L, 0x18000);
  size_t len;
  EXPECT_STREQ(lua_tolstring(L, -1, &len), "1.5");
  EXPECT_EQ(lua_type(L, -1), LUA_TSTRING);  // converted in its slot
  EXPECT_EQ(lua_type(L, 20), LUA_TNONE);
  lua_settop(L, 0);
}

TEST_F(Calls, TablesThroughTheApi) {
  ASSERT_EQ(run("t = {10, 20}"), LUA_OK);
  lua_settop(L, 0);
  lua_getglobal(L, "t");
  lua_pushnil(L);
  std::string keys;
  while (lua_next(L, 1)) {
    keys += std::to_string(lua_tonumber(L, -2)) + "=" + std::to_string(lua_tointeger(L, -1)) + " ";
    lua_pop(L, 1);
  }
  EXPECT_EQ(keys, "65536=10 131072=20 ");
  lua_rawgeti(L, 1, 2);
  EXPECT_EQ(lua_tointeger(L, -1), 20);
  lua_pushinteger(L, 7);
  lua_rawseti(L, 1, 3);
  lua_pushliteral(L, "v");
  lua_setfield(L, 1, "k");
  lua_getfield(L, 1, "k");
  EXPECT_STREQ(lua_tostring(L, -1), "v");
  EXPECT_EQ(lua_rawlen(L, 1), 3u);
  lua_settop(L, 0);
  EXPECT_EQ(out("print(t[3], t.k)"), "7\tv\n");
}

TEST_F(Calls, ArithAndCompare) {
  lua_pushinteger(L, 5);
  lua_arith(L, LUA_OPUNM);
  EXPECT_EQ(lua_tointeger(L, -1), -5);
  EXPECT_EQ(lua_gettop(L), 1);
  lua_pushinteger(L, 0);
  lua_arith(L, LUA_OPBNOT);  // takes two, ignores the second
  EXPECT_EQ(lua_gettop(L), 1);
  EXPECT_EQ(lua_tonumber(L, -1), ~fx_from_int(-5));
  lua_pushinteger(L, 7);
  lua_pushinteger(L, 2);
  lua_arith(L, LUA_OPIDIV);
  EXPECT_EQ(lua_tointeger(L, -1), 3);
  lua_pushinteger(L, -1);
  EXPECT_TRUE(lua_compare(L, -1, -2, LUA_OPLT));
  EXPECT_FALSE(lua_compare(L, -2, -1, LUA_OPLE));
  EXPECT_FALSE(lua_compare(L, -2, 10, LUA_OPEQ));  // no value
  lua_settop(L, 0);
}

TEST_F(Calls, ResetCallStateRevivesAThread) {
  std::string err;
  ASSERT_EQ(run("local x = nil + 1", &err), LUA_ERRRUN);
  EXPECT_EQ(lua_status(L), LUA_ERRRUN);
  lua_reset_call_state_vorn5(L);
  EXPECT_EQ(lua_status(L), LUA_OK);
  EXPECT_EQ(L->ci, &L->base_ci);
  EXPECT_EQ(out("print('again')"), "again\n");
  // A thread left suspended by the budget loads and runs a new chunk too.
  lua_set_cpu_cycles_slice_max(10);
  EXPECT_EQ(run("while true do end", nullptr, 3), LUA_YIELD);
  lua_set_cpu_cycles_slice_max(0x7fffffff);
  EXPECT_EQ(out("print('and again')"), "and again\n");
}

}  // namespace
