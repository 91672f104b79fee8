// The interpreter: 16.16 arithmetic and the console's operators, string
// indexing, the changed numeric for, metamethods, error texts with their
// variable names and lines, cycle costs. Behaviour that the stock Lua can
// judge is also checked against it by run_corpus.py.
#include <string>

#include "console_stubs.h"
#include "run_util.h"

namespace {

class Interp : public RunTest {};

struct Case {
  const char *src;
  const char *want;
};

TEST_F(Interp, ArithmeticWrapsAndDividesAsTheConsole) {
  // Operands in locals, so that nothing is folded at compile time.
  for (const Case &c : std::initializer_list<Case>{
           {"local a = 32767 print(a + 1)", "-32768\n"},
           {"local a = -32768 print(-a, a - 1)", "-32768\t32767\n"},
           {"local a, b = 7, 2 print(a \\ b, -a \\ b)", "3\t-4\n"},
           {"local a, z = 5, 0 print(a \\ z, -a \\ z)", "32767\t-32768\n"},
           {"local a, b = 7, 2 print(a / b, a % b, a * b, b ^ b)", "3.5\t1\t14\t4\n"},
           {"local s = '3' print(s + 4, 4 - s, s * s)", "7\t1\t9\n"},
           {"local a, b = 1, -1 print(a < b, -32768 < 32767, b <= b)", "false\ttrue\ttrue\n"},
           {"local z = 0 print(~z == -0x0.0001, ~z)", "true\t-0\n"},
           {"local a, b = 12, 10 print(a & b, a | b, a ^^ b, a ~ b)", "8\t14\t6\t6\n"},
           {"local a = 1 print(a << 4, -16 >> 2, -16 >>> 28, a <<> 31, a >>< 1)",
            "16\t-4\t0.0002\t0.5\t0.5\n"},
           {"local s = '0x10' print(s & 1, s | 0)", "0\t16\n"},
           {"local e = '' print(#e, #'abc')", "0\t3\n"},
       })
    EXPECT_EQ(out(c.src), c.want) << c.src;
}

TEST_F(Interp, PeekOperatorsReadConsoleMemory) {
  stub_memory[0x5f00] = 0x12;
  stub_memory[0x5f01] = 0x34;
  stub_memory[0x5f02] = 0x56;
  stub_memory[0x5f03] = 0x78;
  EXPECT_EQ(out("local a = 0x5f00 print(@a, %a == 0x3412, $a == 0x7856.3412, @'0x5f01')"),
            "18\ttrue\ttrue\t52\n");
  std::memset(stub_memory, 0, sizeof stub_memory);
}

TEST_F(Interp, LengthOfLongStringsWraps) {
  EXPECT_EQ(out("local s = 'ab' for i = 1, 14 do s = s .. s end print(#s, #(s .. 'x'))"),
            "-32768\t-32767\n");
}

TEST_F(Interp, ArraySlotsStillAskTheirHandlers) {
  // Reads and writes of array slots go straight to the slot, except that a
  // nil slot still consults "__index" / "__newindex".
  for (const Case &c : std::initializer_list<Case>{
           {"local t = setmetatable({1, nil, 3}, {__index = function(t, k) return k * 10 end}) "
            "print(t[1], t[2], t[3], t[4])",
            "1\t20\t3\t40\n"},
           {"local log = '' local t = setmetatable({1, nil, 3}, {__newindex = function(t, k, v) "
            "log = log .. k .. '=' .. v .. ' ' rawset(t, k, v) end}) t[1] = 5 t[2] = 6 t[2] = 7 print(log, t[1], t[2])",
            "2=6 \t5\t7\n"},
           {"local t = {10, 20} t[1.5] = 'a' print(t[1.5], t[1], t[0], t[-1], t[2.0], t['1'])",
            "a\t10\tnil\tnil\t20\tnil\n"},
           {"local base = {x = 1} local t = setmetatable({}, {__index = base}) "
            "print(t.x, t.y) base.y = 2 print(t.y) t.y = 3 print(t.y, base.y)",
            "1\tnil\n2\n3\t2\n"},
       })
    EXPECT_EQ(out(c.src), c.want) << c.src;
}

TEST_F(Interp, StringsIndexByPosition) {
  EXPECT_EQ(out("local s = 'abc' print(s[2], s[-1], s[0] == '', s[4] == '', s.x == '', s['2'], s[1.9])"),
            "b\tc\ttrue\ttrue\ttrue\tb\ta\n");
  // A chain of "__index" that reaches a string ends in it without error.
  EXPECT_EQ(out("local t = setmetatable({}, {__index = 'xyz'}) print(t[3], t.k == '')"), "z\ttrue\n");
}

TEST_F(Interp, StringsAreImmutable) {
  for (const Case &c : std::initializer_list<Case>{
           {"local s = 'abc' s[1] = 'z'", "error: attempt to modify local 's' (strings are immutable)\n"},
           {"s = 'abc' s[1] = 'z'", "error: attempt to modify global 's' (strings are immutable)\n"},
           {"local function f() return 'abc' end f()[1] = 'z'", "error: attempt to index a string value\n"},
           {"local s = 'abc' print(s:len())", "error: attempt to call method 'len' (a string value)\n"},
       })
    EXPECT_EQ(out(c.src), c.want) << c.src;
}

TEST_F(Interp, NumericForStopsAtTheEndsOfTheRange) {
  for (const Case &c : std::initializer_list<Case>{
           {"local n = 0 for i = 32766, 32767 do n = n + 1 end print(n)", "2\n"},
           {"local n, last = 0 for i = 0, 32767 do n = n + 1 last = i end print(n == -32768, last)",
            "true\t32767\n"},
           {"local n = 0 for i = -32767, -32768, -1 do n = n + 1 end print(n)", "2\n"},
           {"local n = 0 for i = 1, 3, 0 do n = n + 1 end print(n)", "0\n"},
           {"local n = 0 for i = '1', '3' do n = n + i end print(n)", "6\n"},
           {"for i = {}, 2 do end", "error: 'for' initial value must be a number\n"},
           {"for i = 1, 'x' do end", "error: 'for' limit must be a number\n"},
           {"for i = 1, 2, nil do end", "error: 'for' step must be a number\n"},
       })
    EXPECT_EQ(out(c.src), c.want) << c.src;
}

TEST_F(Interp, ErrorTextsNameTheVariable) {
  for (const Case &c : std::initializer_list<Case>{
           {"local a a = a + 1", "error: attempt to perform arithmetic on local 'a' (a nil value)\n"},
           {"local t = {} print(1 + t)", "error: attempt to perform arithmetic on local 't' (a table value)\n"},
           {"print(x.y)", "error: attempt to index global 'x' (a nil value)\n"},
           {"local t = {} print(t.a.b)", "error: attempt to index field 'a' (a nil value)\n"},
           {"local u local function f() return u.x end f()",
            "error: attempt to index upvalue 'u' (a nil value)\n"},
           {"nofunc()", "error: attempt to call global 'nofunc' (a nil value)\n"},
           {"local t = setmetatable({}, {__call = 'x'}) t()",
            "error: attempt to call local 't' (a table value)\n"},
           {"print(#nil)", "error: attempt to get length of a nil value\n"},
           {"local a = {} print('x' .. a)", "error: attempt to concatenate local 'a' (a table value)\n"},
           {"print({} < {})", "error: attempt to compare two table values\n"},
           {"print(1 < 'x')", "error: attempt to compare number with string\n"},
           {"local t = {} t[nil] = 1", "error: table index is nil\n"},
           {"local z z = ~z", "error: attempt to perform arithmetic on local 'z' (a nil value)\n"},
       })
    EXPECT_EQ(out(c.src), c.want) << c.src;
}

TEST_F(Interp, InterpreterErrorsStoreTheirLine) {
  vorn5_runtime_line = 0;
  std::string err;
  EXPECT_EQ(run("local a = 1\n\nlocal b = a + nil\n", &err), LUA_ERRRUN);
  EXPECT_EQ(err, "attempt to perform arithmetic on a nil value");
  EXPECT_EQ(vorn5_runtime_line, 3);
  // Errors of C functions through the auxiliary library carry the
  // position and store it too.
  EXPECT_EQ(run("\n\n\n\n\n\nrawget(1)\n", &err), LUA_ERRRUN);
  EXPECT_EQ(err, "src:7: bad argument #1 to 'rawget' (table expected, got number)");
  EXPECT_EQ(vorn5_runtime_line, 7);
  EXPECT_EQ(run("local t = {}\nsetmetatable(t, {__metatable = 1})\nsetmetatable(t, {})", &err), LUA_ERRRUN);
  EXPECT_EQ(err, "src:3: cannot change a protected metatable");
}

TEST_F(Interp, NewMetamethodsGetTheirOperands) {
  const char *meta =
      "local mt = {} local t = setmetatable({}, mt) "
      "for _, e in ipairs({'and', 'or', 'xor', 'shl', 'shr', 'lshr', 'rotl', 'rotr', 'not', 'idiv', "
      "'peek', 'peek2', 'peek4'}) do "
      "  mt['__' .. e] = function(a, b) return e .. ':' .. tostring(a == t) .. ',' .. tostring(b == t or b) end "
      "end ";
  EXPECT_EQ(out(std::string(meta) +
                "print(t & 5, 5 | t, t ^^ 1, t << 2, t >> 3, t >>> 4, t <<> 1, t >>< 6)"),
            "and:true,5\tor:false,true\txor:true,1\tshl:true,2\tshr:true,3\tlshr:true,4\t"
            "rotl:true,1\trotr:true,6\n");
  EXPECT_EQ(out(std::string(meta) + "print(~t, t \\ 2, @t, %t, $t)"),
            "not:true,0\tidiv:true,2\tpeek:true,0\tpeek2:true,0\tpeek4:true,0\n");
}

TEST_F(Interp, InstructionCostsAreCharged) {
  ASSERT_EQ(run("local a=0 for i=1,100 do a=a+i end"), LUA_OK);
  lua_cpu_prepare_for_slice();
  EXPECT_EQ(lua_get_cpu_cycles(), 310);
  // Cost 1: MOVE, LOADK, ADD, SUB and the console's one-cycle operators;
  // everything else costs 2. Each body runs once between a LOADK (1) and
  // the final RETURN (2).
  for (const Case &c : std::initializer_list<Case>{
           {"local a = 1 local b = a", "4"},          // LOADK MOVE RETURN
           {"local a = 1 a = a * a", "5"},            // LOADK MUL RETURN
           {"local a = 1 a = ~a a = -a a = @a", "6"},  // LOADK VNBNOT UNM VNPEEK RETURN
           {"local a = 1 a = a \\ a", "5"},           // LOADK VNIDIV RETURN
           {"local a = {}", "4"},                     // NEWTABLE RETURN
       }) {
    lua_reset_cpu_cycles();
    ASSERT_EQ(run(c.src), LUA_OK) << c.src;
    lua_cpu_prepare_for_slice();
    EXPECT_EQ(std::to_string(lua_get_cpu_cycles()), c.want) << c.src;
  }
}

TEST_F(Interp, ConcatenationChargesItsCopies) {
  lua_pushstring(L, std::string(64, 'a').c_str());
  lua_pushstring(L, std::string(64, 'b').c_str());
  int before = cpu_cycles_slice;
  lua_concat(L, 2);
  EXPECT_EQ(cpu_cycles_slice - before, 4);  // 64 / 32 per piece
  EXPECT_EQ(lua_rawlen(L, -1), 128u);
  // A join that only passes one operand through costs nothing.
  lua_pushliteral(L, "");
  before = cpu_cycles_slice;
  lua_concat(L, 2);
  EXPECT_EQ(cpu_cycles_slice - before, 0);
  lua_pop(L, 1);
}

TEST_F(Interp, ClosureCacheReusesClosuresWithTheSameUpvalues) {
  EXPECT_EQ(out("local fs = {} for i = 1, 3 do fs[i] = function() return 1 end end "
                "print(fs[1] == fs[2], fs[2] == fs[3])"),
            "true\ttrue\n");
  EXPECT_EQ(out("local fs = {} for i = 1, 3 do fs[i] = function() return i end end "
                "print(fs[1] == fs[2], fs[1](), fs[3]())"),
            "false\t1\t3\n");
  EXPECT_EQ(out("local x = 0 local function mk() return function() x = x + 1 return x end end "
                "local a, b = mk(), mk() print(a == b, a(), b())"),
            "true\t1\t2\n");
}

TEST_F(Interp, InstructionCountsOfTheFusedJumps) {
  // A comparison or test that holds runs its jump as part of itself, and
  // the TFORLOOP after a TFORCALL has no fetch of its own, as the stock
  // count hook sees them.
  luaV_setcounting(true);
  ASSERT_EQ(run("local a = 1 if a == 1 then a = 2 end"), LUA_OK);
  EXPECT_EQ(luaV_instructioncount(), 4u);  // LOADK EQ LOADK RETURN
  luaV_setcounting(true);
  ASSERT_EQ(run("for k in next, {1} do end"), LUA_OK);
  // GETTABUP NEWTABLE LOADK SETLIST LOADNIL JMP, TFORCALL (with its
  // TFORLOOP) twice, RETURN
  EXPECT_EQ(luaV_instructioncount(), 9u);
}

}  // namespace
