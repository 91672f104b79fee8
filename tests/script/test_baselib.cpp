// The script functions carts see: the table functions with their CPU
// charges, assert and the console's assert text, select, the ipairs step
// and the two "dead coroutine" answers of coresume.
#include <cstring>
#include <string>

#include "console_stubs.h"
#include "run_util.h"

namespace {

// What a program prints (with "error: MESSAGE" when it fails) and the
// cycles the functions charge through spend_cpu.
struct ChargedCase {
  // Runs as a chunk reported as "src", so an error raised on its first line starts with "src:1:".
  const char *src;
  // Compared exactly, so it needs the tabs print puts between values and the newline after each
  // call.
  const char *want;
  // The sum over all the calls in the program: two add calls costing 4 and 6 give 10.
  int64_t cycles;
};

// Cases share one global cycle counter, so a check is only meaningful when the counter is cleared
// just before its program runs.
class CartFunctions : public RunTest {
 protected:
  void expect_cases(std::initializer_list<ChargedCase> cases) {
    for (const ChargedCase &c : cases) {
      // Charges accumulate in the stub. Without this reset each row would also be billed for the
      // rows before it.
      stub_reset_spent();
      // Running the program is what fills the counter, so this has to come before the cycle check.
      // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
      EXPECT_EQ(out(c.src), c.want) << c.src;
      EXPECT_EQ(stub_spent_cycles, c.cycles) << c.src;
    }
  }
};

// An insert at a given position costs 2 cycles per value moved up: position 1 of three values
// moves 3 and costs 6. Position 4 moves nothing yet still costs 2, while an append without a
// position is free. An explicit nil position is an error, unlike an omitted one, and '2.5' is
// converted and cut to 2. In the 32768 row the append adds nothing, so the whole 65536 comes from
// count visiting every value.
TEST_F(CartFunctions, AddInsertsAndChargesTheMoves) {
  expect_cases({
      {"local t = {1, 2, 3} print(add(t, 5, 1), t[1], t[2], t[3], t[4], #t)", "5\t5\t1\t2\t3\t4\n", 6},
      {"local t = {} print(add(t, 5), t[1], #t)", "5\t5\t1\n", 0},
      {"local t = {1, 2, 3} print(add(t, 9, 4), t[4])", "9\t9\n", 2},
      {"local t = {1, 2, 3} print(add(t, 9, '2.5'), t[2], t[3], t[4], add(t, 0, 2, 'ignored'))",
       "9\t9\t2\t3\t0\n", 4 + 6},
      {"local t = {1, 2, 3} add(t, 5, 5)", "error: src:1: bad argument #3 to 'add' (position out of bounds)\n", 0},
      {"local t = {1, 2, 3} add(t, 5, nil)", "error: src:1: bad argument #3 to 'add' (position out of bounds)\n",
       0},
      {"add({}, 5, 0)", "error: src:1: bad argument #3 to 'add' (position out of bounds)\n", 0},
      {"print(select('#', add(nil, 1)), select('#', add(5, 1)), select('#', add({})))", "0\t0\t0\n", 0},
      // The length is the length operator's.
      {"local t = setmetatable({}, {__len = function() return 2 end}) add(t, 'a', 3) print(rawget(t, 3))",
       "a\n", 2},
      {"local t = setmetatable({}, {__len = function() return 'x' end}) add(t, 1)",
       "error: src:1: object length is not a number\n", 0},
      // Index 32768 is the key -32768.0, which scripts read and traversal
      // names once (the array part of a table that scripts fill stops at
      // 32767 slots).
      {"local t = {} for i = 1, 32767 do t[i] = i end add(t, 'x') "
       "local n, seen = 0, 0 for k, v in pairs(t) do n = n + 1 if k == -32768 then seen = seen + 1 end end "
       "print(t[-32768], n, seen, #t, count(t, 'x'))",
       "x\t-32768\t1\t-32768\t1\n", 32768 * 2},
      {"local t = {} for i = 1, 32767 do t[i] = i end add(t, 'x') print(deli(t), t[-32768], #t)",
       "x\tnil\t32767\n", 2},
      {"local t = {} t[-32768] = 'y' for i = 1, 32767 do t[i] = i end "
       "local n = 0 for k in pairs(t) do n = n + 1 end print(n, t[-32768], #t)",
       "-32768\ty\t-32768\n", 0},
  });
}

// The charge follows the values that close the gap: removing position 1 of three moves two and
// costs 4, and removing the last moves none but costs the minimum of 2. A position outside the
// table, or an explicit nil, returns no values at all, removes nothing and costs nothing.
TEST_F(CartFunctions, DeliRemovesByPosition) {
  expect_cases({
      {"local t = {1, 2, 3} print(deli(t), #t)", "3\t2\n", 2},
      {"local t = {1, 2, 3} print(deli(t, 1), t[1], t[2], t[3])", "1\t2\t3\tnil\n", 4},
      {"local t = {1, 2, 3} print(deli(t, '2'), t[2], #t)", "2\t3\t2\n", 2},
      {"print(select('#', deli({})), select('#', deli({1}, 0)), select('#', deli({1}, 2)))", "0\t0\t0\n", 0},
      {"local t = {1} print(select('#', deli(t, nil)), select('#', deli(nil)), #t)", "0\t0\t1\n", 0},
  });
}

// The charge is 2 cycles per value of the whole table, wherever the match is: four values cost 8
// both when the second one matches and when none does. Only the first match goes, so the later 2
// stays and shifts down to position 3. Leaving out the value returns nothing and is free.
TEST_F(CartFunctions, DelRemovesTheFirstEqualValue) {
  expect_cases({
      {"local t = {1, 2, 3, 2} print(del(t, 2), #t, t[1], t[2], t[3], t[4])", "2\t3\t1\t3\t2\tnil\n", 8},
      {"local t = {1, 2, 3, 2} print(select('#', del(t, 9)), #t)", "0\t4\n", 8},
      {"print(select('#', del({}, 1)))", "0\n", 2},  // an empty table charges spend_cpu(0)
      {"print(select('#', del({1})), select('#', del(nil, 1)), select('#', del(7, 7)))", "0\t0\t0\n", 0},
      {"local t = {'a', 'b'} print(del(t, 'b'), #t)", "b\t1\n", 4},
      // Tables compare through "__eq".
      {"local mt = {__eq = function() return true end} "
       "local a, b = setmetatable({}, mt), setmetatable({}, mt) "
       "local t = {1, a} print(del(t, b) == a, #t)",
       "true\t1\n", 4},
  });
}

// Counting matches costs 2 cycles per value, at least 2. Without a second argument the result is
// the length at a flat 2, but an explicit nil counts the nil slots. The string '1' does not equal
// the number 1.
TEST_F(CartFunctions, CountCountsEqualValues) {
  expect_cases({
      {"print(count({1, 2, 1}, 1))", "2\n", 6},
      {"print(count({1, 2, 1}))", "3\n", 2},
      {"print(select('#', count(nil)), count({}, 1))", "0\t0\n", 2},
      {"print(count({nil, 2}, nil), count({'1', 1}, 1))", "1\t1\n", 8},
  });
}

// Both directions cost 4 cycles per value, nils included: unpacking -1 to 1 yields three values
// for 12. They differ when there is nothing to do: pack() still pays 2, while an empty unpack
// range pays nothing. Field n keeps the argument count even when the values are nil.
TEST_F(CartFunctions, PackAndUnpack) {
  expect_cases({
      {"local p = pack() print(p.n, #p)", "0\t0\n", 2},
      {"local p = pack(nil, nil) print(p.n, p[1], p[2])", "2\tnil\tnil\n", 8},
      {"local p = pack(4, nil, 6) print(p.n, p[1], p[2], p[3])", "3\t4\tnil\t6\n", 12},
      {"print(unpack({1, 2, 3}, 2))", "2\t3\n", 8},
      {"print(unpack({1, 2, 3}))", "1\t2\t3\n", 12},
      {"print(unpack({1, 2, 3}, -1, 1))", "nil\tnil\t1\n", 12},
      {"print(unpack({1, 2, 3}, '2', 2.9))", "2\n", 4},
      {"print(select('#', unpack({})), select('#', unpack({1}, 3)))", "0\t0\n", 0},
      {"unpack(5)", "error: src:1: bad argument #1 to 'unpack' (table expected, got number)\n", 0},
      {"unpack({}, 'x')", "error: src:1: bad argument #2 to 'unpack' (number expected, got string)\n", 0},
  });
}

TEST_F(CartFunctions, AssertRaisesWithThePositionAndSetsTheAssertText) {
  struct AssertCase {
    // The two expectations differ on purpose: err carries the position prefix, text only the
    // message passed to assert. Text is empty when there was no message or it had the wrong type.
    const char *src, *err, *text;
  };
  for (const AssertCase &c : std::initializer_list<AssertCase>{
           {"\n\nassert(false)", "src:3: assertion failed!", ""},
           {"\n\nassert(nil, 42)", "src:3: 42", "42"},
           {"\n\nassert(false, 'boom')", "src:3: boom", "boom"},
           {"\n\nassert(false, nil)", "src:3: assertion failed!", ""},
           {"\n\nassert(false, {})", "src:3: bad argument #2 to 'assert' (string expected, got table)", ""},
           {"\n\nassert()", "src:3: assertion failed!", ""},
       }) {
    // A stale text shows that a failing assert without a message clears the buffer instead of
    // leaving it alone.
    std::strcpy(stub_assert_message, "old");
    // Cleared so that the 3 expected below can only come from this run.
    vorn5_runtime_line = 0;
    std::string err;
    EXPECT_EQ(run(c.src, &err), LUA_ERRRUN) << c.src;
    EXPECT_EQ(err, c.err) << c.src;
    EXPECT_STREQ(stub_assert_message, c.text) << c.src;
    EXPECT_EQ(vorn5_runtime_line, 3) << c.src;
  }
  // An assert that holds passes all its arguments through, the message included.
  EXPECT_EQ(out("print(assert(1, 2, 'x'))"), "1\t2\tx\n");
  EXPECT_EQ(out("print(select('#', assert(true)))"), "1\n");
}

// A first argument that merely starts with '#' asks for the count, as '#x' shows. Negative
// positions count from the end, so -1 picks the last value, and -2 with a single value is out of
// range. A position past the end is no error and gives no values, which print shows as an empty
// line. Fractions are cut: 2.9 picks from 2.
TEST_F(CartFunctions, SelectCountsAndPicks) {
  expect_cases({
      {"print(select('#'), select('#', nil, nil), select('#x', 1))", "0\t2\t1\n", 0},
      {"print(select(-1, 'a', 'b'))", "b\n", 0},
      {"print(select(2, 'a', 'b', 'c'))", "b\tc\n", 0},
      {"print(select(2.9, 'a', 'b'))", "b\n", 0},
      {"print(select('2', 'a', 'b'))", "b\n", 0},
      {"print(select(5, 'a'))", "\n", 0},
      {"select(0, 'a')", "error: src:1: bad argument #1 to 'select' (index out of range)\n", 0},
      {"select(-2, 'a')", "error: src:1: bad argument #1 to 'select' (index out of range)\n", 0},
      {"select({})", "error: src:1: bad argument #1 to 'select' (number expected, got table)\n", 0},
  });
}

TEST_F(CartFunctions, IpairsStepEndsTheLoop) {
  EXPECT_EQ(out("for i, v in ipairs{1, 2} do print(i) end print('done')"), "1\n2\ndone\n");
  // The loop stops at the first nil, so the 3 behind the hole is not reached.
  EXPECT_EQ(out("for i, v in ipairs{} do print(i) end for i, v in ipairs{1, nil, 3} do print(i, v) end"),
            "1\t1\n");
  // The step gives the index and value, or a single nil at the end.
  EXPECT_EQ(out("local t = {5, 6, 7} print(inext(t)) print(inext(t, 2.7)) print(inext(t, '2')) "
                "print(select('#', inext(t, 3)), inext(t, 3))"),
            "1\t5\n3\t7\n1\t5\n1\tnil\n");
  EXPECT_EQ(out("inext(nil, 1)"), "error: src:1: bad argument #1 to 'inext' (table expected, got nil)\n");
  EXPECT_EQ(out("print(rawlen('hello'), rawlen({1, 2}))"), "5\t2\n");
}

// Both coroutines end up "dead" and both later resumes return false, so the message is the only
// thing that tells a finished one from a failed one. The first resume of the failing one also
// shows that its error arrives without a "src:1:" prefix.
TEST_F(CartFunctions, ResumingADeadCoroutineAnswersInTwoForms) {
  // Finished: the resume function itself refuses, with its prefix.
  EXPECT_EQ(out("local co = cocreate(function() return 1 end) print(coresume(co)) "
                "print(coresume(co)) print(costatus(co))"),
            "true\t1\nfalse\tcorolib: cannot resume dead coroutine\ndead\n");
  // Stopped by an error: the resume machinery refuses, without it.
  EXPECT_EQ(out("local co = cocreate(function() local x x = x + 1 end) print(coresume(co)) "
                "print(coresume(co)) print(costatus(co))"),
            "false\tattempt to perform arithmetic on local 'x' (a nil value)\n"
            "false\tcannot resume dead coroutine\ndead\n");
}

}  // namespace
