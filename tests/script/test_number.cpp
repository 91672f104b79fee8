// Number text, formatted messages and the small object helpers.
#include <clocale>
#include <filesystem>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <memory>
#include <string>

#include "console_stubs.h"
#include "script_fixture.h"

namespace {

// Takes the raw bits of a 16.16 number: the whole part in the high 16 bits, 1/65536 steps in the
// low 16, so 0x00018000 is 1.5. The returned length is checked on each call too.
std::string fmt(uint32_t raw) {
  char buf[32];
  int n = vorn5_fixed_to_string(buf, int32_t(raw));
  EXPECT_EQ(size_t(n), std::strlen(buf));
  return buf;
}

// Reads text from a block of exactly its length (no terminating zero), so
// that AddressSanitizer sees any read past the end.
bool read(const std::string &text, uint32_t *raw) {
  std::unique_ptr<char[]> exact(new char[text.empty() ? 1 : text.size()]);
  std::memcpy(exact.get(), text.data(), text.size());
  // Starting from zero gives *raw a defined value even if a rejected text leaves r unset.
  lua_Number r = 0;
  int ok = luaO_str2d(exact.get(), text.size(), &r);
  *raw = uint32_t(r);
  return ok != 0;
}

// Values are rounded to four places and trailing zeros dropped: 0x5678 is 22136/65536 = 0.33777,
// shown as .3378. Rounding does not lift a value into the last place, though: 6/65536, about
// 0.00009, gives 0, while 7/65536, about 0.000107, gives 0.0001. A negative value keeps its sign
// even when no digit is left, hence -0.
TEST(NumberText, Formats) {
  const struct {
    uint32_t raw;
    const char *text;
  } cases[] = {
      {0x00010000, "1"},     {0x00008000, "0.5"},    {0x00005555, "0.3333"},
      {0x0000ffff, "1"},     {0x00001999, "0.1"},    {0x0000199a, "0.1"},
      {0x00000800, "0.0312"}, {0x00000006, "0"},     {0x00000007, "0.0001"},
      {0x00000001, "0"},     {0xffffffff, "-0"},     {0xffff8000, "-0.5"},
      {0x7fffffff, "32768"}, {0x80000000, "-32768"}, {0x12345678, "4660.3378"},
      {0x00000000, "0"},     {0x000a0000, "10"},     {0xfff60000, "-10"},
      {0x00018000, "1.5"},   {0x7fff0000, "32767"},  {0x00001000, "0.0625"},
  };
  for (const auto &c : cases) EXPECT_EQ(fmt(c.raw), c.text) << std::hex << c.raw;
}

// Decimal texts are cut toward zero: 0.1 * 65536 = 6553.6 gives 6553 (0x1999), and -0.1 gives
// -6553. Whole parts out of range wrap instead of saturating, so 1e5 = 0x186a0 keeps 0x86a0. Hex
// and binary wrap too and drop digits past the 16 fraction bits: 0x12345.6789a reads as
// 0x2345.6789.
TEST(NumberText, Reads) {
  const struct {
    const char *text;
    uint32_t raw;
  } cases[] = {
      {"0.1", 0x00001999},           {"-0.1", 0xffffe667},
      {"32767", 0x7fff0000},         {"32768", 0x80000000},
      {"-32769", 0x7fff0000},        {"65536", 0x00000000},
      {"1e5", 0x86a00000},           {"0.00001", 0x00000000},
      {"-0.00001", 0x00000000},      {"1e30", 0x00000000},
      {"1e400", 0x00000000},         {"0x7fff.ffff", 0x7fffffff},
      {"0xffff", 0xffff0000},        {"0x8000", 0x80000000},
      {"0x10000", 0x00000000},       {"0x.8", 0x00008000},
      {"0x.001", 0x00000010},        {"0x.00001", 0x00000000},
      {"0x12345.6789a", 0x23456789}, {"0b1.1", 0x00018000},
      {"0b.0000000000000001", 0x00000001},
      {"0b11111111111111111", 0xffff0000},
      {" 12 ", 0x000c0000},          {"\t-0x10\n", 0xfff00000},
      {"+0B1", 0x00010000},          {"1.", 0x00010000},
      {".5", 0x00008000},            {"0XaB", 0x00ab0000},
      {"-0b.1", 0xffff8000},         {"2.5e-1", 0x00004000},
  };
  for (const auto &c : cases) {
    uint32_t raw;
    EXPECT_TRUE(read(c.text, &raw)) << c.text;
    EXPECT_EQ(raw, c.raw) << c.text;
  }
  // The C library's strtod would take nan, inf and hex with a p exponent; this reader must not.
  // The others lack a digit, misplace or repeat the sign, or leave text behind the number.
  const char *fails[] = {"",    "nan",  "inf", "0x",  "0x.", "0b",   "0b2", "1b",
                         "0x1p4", "0x1g", "12abc", "0x-1", "1e",  ". ",  "5 5", "-",
                         "0X1P4", " ",   "Infinity", "0b1e1", "--1", "0x1.8p1"};
  for (const char *t : fails) {
    uint32_t raw;
    EXPECT_FALSE(read(t, &raw)) << '"' << t << '"';
  }
}

TEST(NumberText, ReadsOnlyTheGivenLength) {
  lua_Number r;
  EXPECT_TRUE(luaO_str2d("123", 2, &r));
  EXPECT_EQ(r, fx_from_int(12));
  // An octal escape takes at most three digits, so the literal is '1', '2', a zero byte and '3',
  // the four bytes announced.
  EXPECT_FALSE(luaO_str2d("12\0003", 4, &r));  // an embedded zero is not space
  EXPECT_TRUE(luaO_str2d("0x10n", 4, &r));     // the n lies beyond the length
  EXPECT_EQ(r, fx_from_int(16));
  // Long decimal texts take the slow path of the reader.
  std::string longtext(300, '0');
  longtext += "7.25";
  uint32_t raw;
  EXPECT_TRUE(read(longtext, &raw));
  EXPECT_EQ(raw, 0x00074000u);
}

// A locale with a decimal comma: an installed one, or one built for the
// test with localedef into a temporary folder.
bool use_comma_locale(std::string *made) {
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr) return true;
  if (access("/usr/bin/localedef", X_OK) != 0 || access("/usr/share/i18n/locales/de_DE", R_OK) != 0)
    return false;
  char dir[] = "/tmp/vorn5-locale-XXXXXX";
  if (mkdtemp(dir) == nullptr) return false;
  *made = dir;
  // made is already set here, so the caller can remove the folder whichever later step fails.
  std::string out = std::string(dir) + "/de_DE.utf8";
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl("/usr/bin/localedef", "localedef", "-i", "de_DE", "-f", "UTF-8", out.c_str(),
          static_cast<char *>(nullptr));
    // Reached only if execl fails. _exit ends the child without running exit handlers or flushing
    // stdio buffers copied from the parent.
    _exit(127);
  }
  int status = 0;
  // The exit status is not examined: the setlocale call below decides whether a usable locale came
  // out.
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
  setenv("LOCPATH", dir, 1);
  return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

TEST(NumberText, DoesNotDependOnTheLocale) {
  std::string made;
  bool ok = use_comma_locale(&made);
  if (!made.empty()) std::filesystem::remove_all(made);  // loaded already, or failed
  if (!ok) GTEST_SKIP() << "no locale with a decimal comma";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 2.5);
  EXPECT_STREQ(probe, "2,5");  // the process locale really has a comma
  uint32_t raw;
  EXPECT_TRUE(read("2.5", &raw));
  EXPECT_EQ(raw, 0x00028000u);
  EXPECT_FALSE(read("2,5", &raw));
  EXPECT_TRUE(read("1e-1", &raw));
  EXPECT_EQ(raw, 0x00001999u);
  EXPECT_EQ(fmt(0x00028000), "2.5");
  EXPECT_EQ(fmt(0x12345678), "4660.3378");
  // Later tests in this process would otherwise run with the comma. The skip needs no reset, as a
  // failed setlocale leaves the locale unchanged.
  std::setlocale(LC_ALL, "C");
}

TEST(ObjectHelpers, FloatingByteSizes) {
  // Values below 8 are stored as they are. Above that, the low three bits m and the upper bits e
  // stand for (8 + m) * 2^(e - 1): byte 17 has e = 2, m = 1, so 9 * 2 = 18, and byte 37 has e = 4,
  // m = 5, so 13 * 8 = 104.
  for (unsigned x = 0; x < 8; x++) EXPECT_EQ(luaO_int2fb(x), int(x));
  EXPECT_EQ(luaO_int2fb(8), 8);
  EXPECT_EQ(luaO_int2fb(16), 16);
  EXPECT_EQ(luaO_int2fb(17), 17);   // 17 rounds up to 18
  EXPECT_EQ(luaO_fb2int(17), 18);
  EXPECT_EQ(luaO_int2fb(100), 37);  // 100 -> 104
  EXPECT_EQ(luaO_fb2int(37), 104);
  // The byte form never loses room: fb2int(int2fb(x)) >= x, within 1/8.
  for (unsigned x = 0; x < 100000; x += 7) {
    int back = luaO_fb2int(luaO_int2fb(x));
    EXPECT_GE(back, int(x));
    EXPECT_LE(back - int(x), int(x / 8) + 1);
  }
  const struct {
    unsigned x;
    int l;
  } logs[] = {{1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {256, 8}, {257, 9}, {65536, 16},
              {65537, 17}, {0x40000000u, 30}, {0x80000000u, 31}};
  for (const auto &c : logs) EXPECT_EQ(luaO_ceillog2(c.x), c.l) << c.x;
  EXPECT_EQ(luaO_hexavalue('7'), 7);
  EXPECT_EQ(luaO_hexavalue('a'), 10);
  EXPECT_EQ(luaO_hexavalue('F'), 15);
}

TEST(ObjectHelpers, ChunkNames) {
  char out[LUA_IDSIZE];
  // The lengths sit on the edge of the buffer, where 59 characters and a terminating zero fit. A
  // long '=' source loses its end, a long '@' name its start. Other sources are quoted, at most 9
  // + 45 + 3 + 2 = 59 characters, so a text of 45 gets the dots although all of it is shown.
  const std::string b58(58, 'b'), c58(58, 'c');
  const struct {
    std::string source, want;
  } cases[] = {
      {"=stdin", "stdin"},
      {"=" + c58 + "XY", c58 + "X"},
      {"@file.lua", "file.lua"},
      {"@" + b58 + "X", b58 + "X"},
      {"@" + b58 + "XY", "..." + std::string(54, 'b') + "XY"},
      {"print(1)", "[string \"print(1)\"]"},
      {"line1\nline2", "[string \"line1...\"]"},
      {std::string(44, 'a'), "[string \"" + std::string(44, 'a') + "\"]"},
      {std::string(45, 'a'), "[string \"" + std::string(45, 'a') + "...\"]"},
      {std::string(80, 'a'), "[string \"" + std::string(45, 'a') + "...\"]"},
  };
  for (const auto &c : cases) {
    luaO_chunkid(out, c.source.c_str(), LUA_IDSIZE);
    EXPECT_EQ(std::string(out), c.want) << c.source;
    EXPECT_LT(std::strlen(out), size_t(LUA_IDSIZE));
  }
}

// Operands are raw 16.16 values, shift counts included: 0x100000 is 16. The product 6553 * 6553 =
// 42941809, moved down 16 bits, is 655. Modulo and whole division round down, so -7 mod 3 is 2 and
// -7 over 2 is -4. Division by zero gives an extreme value, not an error.
TEST(ObjectHelpers, Arithmetic) {
  const struct {
    int op;
    int32_t a, b, want;
  } cases[] = {
      {LUA_OPADD, 0x7fff0000, 0x10000, int32_t(0x80000000u)},  // 32767 + 1 wraps
      {LUA_OPSUB, int32_t(0x80000000u), 0x10000, 0x7fff0000},
      {LUA_OPMUL, 6553, 6553, 655},
      {LUA_OPDIV, 0x10000, 0, 0x7fffffff},
      {LUA_OPMOD, -0x70000, 0x30000, 0x20000},
      {LUA_OPPOW, 0x20000, 0x30000, 0x80000},
      {LUA_OPBAND, 0x30000, 0x18000, 0x10000},
      {LUA_OPBOR, 0x10000, 0x8000, 0x18000},
      {LUA_OPBXOR, 0x30000, 0x10000, 0x20000},
      {LUA_OPSHL, 0x10000, 0x20000, 0x40000},
      {LUA_OPSHR, -0x10000, 0x10000, -0x8000},
      {LUA_OPLSHR, -0x10000, 0x100000, 0xffff},
      {LUA_OPROTL, 0x10000, 0x100000, 0x1},
      {LUA_OPROTR, 0x10000, 0x10000, 0x8000},
      {LUA_OPBNOT, 0, 0, -1},
      {LUA_OPIDIV, 0x70000, 0x20000, 0x30000},
      {LUA_OPIDIV, -0x70000, 0x20000, -0x40000},
      {LUA_OPIDIV, 0x50000, 0, 0x7fff0000},
      {LUA_OPIDIV, -0x50000, 0, int32_t(0x80000000u)},
      {LUA_OPUNM, int32_t(0x80000000u), 0, int32_t(0x80000000u)},
      {LUA_OPUNM, 0x10000, 0, -0x10000},
  };
  for (const auto &c : cases) EXPECT_EQ(luaO_arith(c.op, c.a, c.b), c.want) << "op " << c.op;
  // The whole part of the operand is the address, and the lowest byte comes first. Bytes fe ff
  // make 0xfffe = -2, placed in the whole part; a four-byte read fills the fraction as well.
  stub_memory[0x1234] = 0xfe;
  stub_memory[0x1235] = 0xff;
  stub_memory[0x1236] = 0x01;
  stub_memory[0x1237] = 0x80;
  EXPECT_EQ(luaO_arith(LUA_OPPEEK, 0x12340000, 0), 0xfe0000);
  EXPECT_EQ(luaO_arith(LUA_OPPEEK2, 0x12340000, 0), -0x20000);  // signed 16-bit
  EXPECT_EQ(luaO_arith(LUA_OPPEEK4, 0x12340000, 0), int32_t(0x8001fffeu));
}

class Messages : public ScriptTest {};

TEST_F(Messages, FormatsRawNumbersAndPushesOneString) {
  StkId top = L->top;
  // The %d directive expects a raw fixed-point number, so 5 << 16 prints 5, while a plain 5 is
  // 5/65536 and prints 0.
  const char *s = luaO_pushfstring(L, "a%db%sc%%%c%p|%f|%d", 5 << 16, "x", 'Z',
                                   reinterpret_cast<void *>(0x1234abcdu), 0x8000, 5);
  EXPECT_STREQ(s, "a5bxc%Z0x1234abcd|0.5|0");
  EXPECT_EQ(L->top, top + 1);
  EXPECT_STREQ(svalue(L->top - 1), s);
  EXPECT_STREQ(luaO_pushfstring(L, "%s and %p", static_cast<char *>(nullptr), static_cast<void *>(nullptr)),
               "(null) and 0x0");
  EXPECT_STREQ(luaO_pushfstring(L, "no directives"), "no directives");
  // Messages longer than the buffer's first size.
  std::string big(1000, 'q');
  EXPECT_EQ(std::string(luaO_pushfstring(L, "<%s>", big.c_str())), "<" + big + ">");
}

TEST_F(Messages, UnknownDirectiveIsARuntimeError) {
  // The error is thrown, so the call must run inside protect, which returns the status and leaves
  // the message on top.
  int status = protect(L, [&] { luaO_pushfstring(L, "bad %q here", 1); });
  EXPECT_EQ(status, LUA_ERRRUN);
  EXPECT_STREQ(top_message(L), "invalid option '%q' to 'lua_pushfstring'");
}

TEST_F(Messages, GrowsTheStackWhenFull) {
  // Fill the base call's room and keep pushing: each push makes room.
  for (int i = 0; i < 100; i++) luaO_pushfstring(L, "%d", fx_from_int(i));
  EXPECT_GE(L->stacksize, 100);
  EXPECT_STREQ(svalue(L->top - 1), "99");
  // Slot 0 belongs to the base call, so the first message is in slot 1; finding it intact shows
  // that growth kept the old contents.
  EXPECT_STREQ(svalue(L->stack + 1), "0");
}

}  // namespace
