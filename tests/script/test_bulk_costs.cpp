// Work that grows with the size of an operand is charged on top of the
// flat cost of the instruction or function: one cycle per 64 bytes or
// values past the first 64. Each case runs one body after a setup, three
// times: with operands that need no bulk work (numbers, or what the flat
// cost alone covers), with operands of ordinary size (which must cost
// exactly the same), and with large ones (which cost that plus the bulk).
#include <string>

#include "run_util.h"

namespace {

struct BulkCase {
  const char *name;
  std::string plain;     // setup whose operands need no bulk work
  std::string ordinary;  // setup with ordinary sizes: the same cost
  std::string large;     // setup with large operands
  const char *body;
  int32_t bulk;          // cycles the large operands add
};

// "x" doubled n times: a string of 2^n bytes, a new object each time.
std::string doubled(const char *name, int n) {
  return std::string(name) + " = 'x' for i = 1, " + std::to_string(n) + " do " + name + " = " + name +
         " .. " + name + " end ";
}

class BulkCosts : public RunTest {
 protected:
  int32_t cycles_of(const std::string &setup, const std::string &body) {
    std::string err;
    EXPECT_EQ(run(setup, &err), LUA_OK) << setup << err;
    lua_reset_cpu_cycles();
    EXPECT_EQ(run(body, &err), LUA_OK) << body << err;
    return lua_get_cpu_cycles();
  }
};

TEST_F(BulkCosts, LargeOperandsPayForTheirSizeAndOrdinaryOnesDoNot) {
  const std::string big = doubled("a", 12) + doubled("b", 12);     // 4096 bytes each
  const std::string small = doubled("a", 6) + doubled("b", 6);     // 64 bytes each, not interned
  const BulkCase cases[] = {
      {"== on two long strings", "a, b = 1, 1", small, big, "local r = a == b", 63},
      {"< on two long strings", "a, b = 1, 1", small, big, "local r = a < b", 63},
      {"<= on two long strings", "a, b = 1, 1", small, big, "local r = a <= b", 63},
      {"a long string key looked up by an equal one", "a, b = 1, 1 t = {[a] = 1}",
       small + "t = {[a] = 1}", big + "t = {[a] = 1}", "local r = t[b]", 63},
      // The border search's linear end reads the whole node part (65,536
      // nodes of 40 bytes) and the bitmap of the keys (1,024 words).
      {"# on a table holding every whole number", "t = {} for i = 1, 10 do t[i] = i end",
       "t = {} for i = 1, 3000 do t[i] = i end",
       "t = {} for i = -32768, 32767 do t[i] = true end", "local n = #t",
       (65536 * 40 + 1024 * 8 - 64) / 64},
      // next passes 1,999 empty array slots of 16 bytes.
      {"next past a run of empty slots", "t = {1}", "t = {} for i = 1, 8 do t[i] = i end for i = 1, 7 do t[i] = nil end",
       "t = {} for i = 1, 2000 do t[i] = i end for i = 1, 1999 do t[i] = nil end", "local k = next(t)",
       (1999 * 16 - 64) / 64},
      // VARARG copies 1,000 values, RETURN gives them back, and the C
      // function unpack returns them: 14 cycles each.
      {"varargs and results", "t = {}", "t = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}",
       "t = {} for i = 1, 1000 do t[i] = i end",
       "local function f(...) return ... end local n = select('#', f(unpack(t)))", 3 * 14},
      // unpack's results, the VARARG of f, the tail call that moves 1,002
      // values down, the VARARG of g.
      {"a tail call with many values", "t = {}", "t = {1, 2, 3}", "t = {} for i = 1, 1000 do t[i] = i end",
       "local function g(...) return select('#', ...) end local function f(...) return g(1, ...) end "
       "local n = f(unpack(t))",
       14 * 4},
      // A constructor stores 1,000 values of an open call in one go.
      {"a constructor of many values", "t = {}", "t = {1, 2, 3}", "t = {} for i = 1, 1000 do t[i] = i end",
       "local u = {unpack(t)}", 14 + 14},
      // A resume hands 1,000 values over and gets them back.
      {"a resume with many values", "t = {}", "t = {1, 2, 3}", "t = {} for i = 1, 1000 do t[i] = i end",
       "local co = cocreate(function(...) yield(...) end) local r = select('#', coresume(co, unpack(t)))",
       14 * 5},
  };
  for (const BulkCase &c : cases) {
    const int32_t plain = cycles_of(c.plain, c.body);
    EXPECT_EQ(cycles_of(c.ordinary, c.body), plain) << c.name;
    EXPECT_EQ(cycles_of(c.large, c.body), plain + c.bulk) << c.name;
  }
}

TEST_F(BulkCosts, TheChargeRule) {
  EXPECT_EQ(vs_bulk_cycles(0), 0u);
  EXPECT_EQ(vs_bulk_cycles(127), 0u);
  EXPECT_EQ(vs_bulk_cycles(128), 1u);
  EXPECT_EQ(vs_bulk_cycles(64 + 64 * 1000), 1000u);
  EXPECT_EQ(vs_bulk_cycles(~size_t(0)), 0x40000000u);
  // The counter is held at its largest value rather than wrapping.
  EXPECT_EQ(vs_cycles_plus(0x7ffffff0u, 0x40000000u), 0x7fffffffu);
  EXPECT_EQ(vs_cycles_plus(5, 7), 12u);
  EXPECT_EQ(vs_cycles_plus(uint32_t(-10), 4), uint32_t(-6));  // a refunded count still counts up
}

}  // namespace
