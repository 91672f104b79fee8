// The lexer, parser, code generator and chunk writer: what the comparison
// with the stock compiler (compare_luac.py) cannot show: the console's
// tokens, operators, folding and messages.
#include <algorithm>
#include <string>
#include <vector>

#include "compile_util.h"
#include "console_stubs.h"
#include "listing.h"
#include "script_fixture.h"
#include "vs_code.h"
#include "vs_undump.h"

namespace {

// The fixture for the compiler tests, on the L that ScriptTest supplies. Source goes in under the
// name \"=src\", so messages begin with \"src:\". compile() and code() leave the closure on the
// stack, while error() takes off whatever it pushed.
class Compiler : public ScriptTest {
 protected:
  // The tab stubs are state outside the fixture, so they are reset here too: a test that stops at
  // a failed ASSERT must not pass its tabs on to the next one.
  void TearDown() override {
    stub_reset_tabs();
    ScriptTest::TearDown();
  }

  // Compiles src as the chunk "src"; the closure stays on the stack.
  Proto *compile(const std::string &src) {
    int status = vs_test::compile(L, src.data(), src.size(), "=src");
    if (status != LUA_OK) {
      ADD_FAILURE() << "compile failed: " << top_message(L) << "\nsource: " << src;
      return nullptr;
    }
    // The Proto belongs to the closure on the stack, which keeps it from being collected. The
    // pointer is good only while that closure stays there, so callers must not pop it first.
    return vs_test::top_proto(L);
  }

  // The message of a failed compile ("" when it compiles).
  std::string error(const std::string &src, int want_status = LUA_ERRSYNTAX) {
    int status = vs_test::compile(L, src.data(), src.size(), "=src");
    // Copied before the pop below, since the message lives in a Lua string on the stack.
    std::string msg = status == LUA_OK ? "" : top_message(L);
    // A successful compile passes here whatever want_status is. A test that wanted an error fails
    // instead on comparing its text with the \"\" returned.
    EXPECT_EQ(status, status == LUA_OK ? LUA_OK : want_status) << msg;
    // There is one value to drop either way: the closure or the message.
    L->top--;
    return msg;
  }

  // The main function's instructions as "OPNAME operands", without index,
  // line and comment.
  std::vector<std::string> code(const std::string &src) {
    Proto *f = compile(src);
    std::vector<std::string> out;
    if (f == nullptr) return out;
    return code_of(f);
  }

  // Turns the text of a listing back into comparable strings, so that tests name instructions as
  // they are printed. Constants print as negative numbers: -1 is constant 0, -2 is constant 1.
  static std::vector<std::string> code_of(const Proto *f) {
    std::vector<std::string> out;
    std::string text = vs_test::listing(f, false);
    size_t p = 0;
    while (p < text.size()) {
      size_t e = text.find('\n', p);
      std::string line = text.substr(p, e - p);
      p = e + 1;
      // Instruction lines begin with a tab; headings and blank lines don't and are passed over.
      if (line.empty() || line[0] != '\t') continue;
      if (out.size() == size_t(f->sizecode)) break;  // nested functions follow
      // \tN\t[L]\tNAME     \tOPERANDS[\t; comment]
      std::vector<std::string> cols;
      // Starts past the leading tab, so the columns are 0 the index, 1 the line, 2 the name and 3
      // the operands.
      size_t q = 1;
      while (q <= line.size()) {
        size_t t = line.find('\t', q);
        if (t == std::string::npos) t = line.size();
        cols.push_back(line.substr(q, t - q));
        q = t + 1;
      }
      // The name is padded with spaces to line up the listing; they're cut so that the result
      // reads \"LOADK 0 -1\".
      std::string name = cols[2];
      while (!name.empty() && name.back() == ' ') name.pop_back();
      out.push_back(name + " " + cols[3]);
    }
    return out;
  }
};

using Code = std::vector<std::string>;

// ---- operators ----

TEST_F(Compiler, ShiftOfTwoNumeralsIsOneConstant) {
  Proto *f = compile("return 1<<4");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(code_of(f), (Code{"LOADK 0 -1", "RETURN 0 2", "RETURN 0 1"}));
  // Neither 1 nor 4 may be left in the constant table: folding has to happen before the operands
  // are stored. The single constant is 16.0, raw 0x00100000.
  ASSERT_EQ(f->sizek, 1);
  EXPECT_TRUE(ttisnumber(&f->k[0]));
  EXPECT_EQ(uint32_t(nvalue(&f->k[0])), 0x00100000u);
}

// These operators are encoded like binary ones, with the operand in B and a constant 0 filling C.
// All four share that one constant.
TEST_F(Compiler, UnaryConsoleOperatorsNameTheConstantZeroInC) {
  Proto *f = compile("local a = ... return ~a, @a, %a, $a");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(code_of(f), (Code{"VARARG 0 2", "VNBNOT 1 0 -1", "VNPEEK 2 0 -1", "VNPEEK2 3 0 -1",
                              "VNPEEK4 4 0 -1", "RETURN 1 5", "RETURN 0 1"}));
  ASSERT_EQ(f->sizek, 1);
  EXPECT_EQ(nvalue(&f->k[0]), 0);
  for (int pc = 1; pc <= 4; pc++) {
    Instruction i = f->code[pc];
    // Instruction 0 is the VARARG, so the operators are at 1 to 4. The three peeks must have
    // consecutive opcodes: pc 2, 3 and 4 map to OP_VNPEEK + 0, 1 and 2.
    EXPECT_EQ(GET_OPCODE(i), pc == 1 ? OP_VNBNOT : OpCode(OP_VNPEEK + pc - 2));
    EXPECT_EQ(GETARG_C(i), RKASK(0));
  }
}

TEST_F(Compiler, UnaryConsoleOperatorsNeverFold) {
  // The numeral is loaded into a register first and takes constant 0, so the filler 0 becomes
  // constant 1, printed as -2.
  EXPECT_EQ(code("return ~5"), (Code{"LOADK 0 -1", "VNBNOT 0 0 -2", "RETURN 0 2", "RETURN 0 1"}));
  EXPECT_EQ(code("return @0x5f00"),
            (Code{"LOADK 0 -1", "VNPEEK 0 0 -2", "RETURN 0 2", "RETURN 0 1"}));
}

TEST_F(Compiler, ManyUnaryOperatorsShareOneZeroAndPastIndex255ItGoesThroughARegister) {
  std::string src = "local a = ...\nlocal t = {}\n";
  // 300 key names push the table well past index 255, yet the zero was entered at the first ~a and
  // stays at index 1, where an operand can still name it.
  for (int i = 0; i < 300; i++) src += "t.k" + std::to_string(i) + " = ~a\n";
  Proto *f = compile(src);
  ASSERT_NE(f, nullptr);
  int zeros = 0;
  for (int i = 0; i < f->sizek; i++)
    if (ttisnumber(&f->k[i]) && nvalue(&f->k[i]) == 0) zeros++;
  EXPECT_EQ(zeros, 1);
  EXPECT_EQ(nvalue(&f->k[1]), 0);  // after "k0", the first key

  // With 256 constants before it, the 0 no longer fits an RK operand.
  std::string late = "local a = ...\nlocal t = {}\n";
  // The value true takes a constant as well, after \"k0\", so the last key \"k255\" has index 256
  // and the 0 that follows gets 257.
  for (int i = 0; i < 256; i++) late += "t.k" + std::to_string(i) + " = true\n";
  late += "return ~a\n";
  Code c = code(late);
  ASSERT_GE(c.size(), 4u);
  // The two RETURNs end the code, so the load is fourth from the end. Registers 0 and 1 hold a and
  // t, which makes 2 the first free one.
  EXPECT_EQ(c[c.size() - 4], "LOADK 2 -258");  // constant 0 (index 257) into a register
  EXPECT_EQ(c[c.size() - 3], "VNBNOT 2 0 2");
}

// Each source must shrink to one load of one constant, and that constant must equal what
// luaO_arith gives for the same operands. So an expression has one value, whether folded or worked
// out at run time.
TEST_F(Compiler, FoldingUsesTheConsoleArithmetic) {
  struct Case {
    const char *src;
    int op;  // LUA_OP... of luaO_arith
    lua_Number a, b;
  } cases[] = {
      {"return 7 + 5", LUA_OPADD, fx_from_int(7), fx_from_int(5)},
      {"return 32767 + 1", LUA_OPADD, fx_from_int(32767), fx_from_int(1)},
      {"return 3 - 10", LUA_OPSUB, fx_from_int(3), fx_from_int(10)},
      {"return 300 * 300", LUA_OPMUL, fx_from_int(300), fx_from_int(300)},
      {"return 7 / 2", LUA_OPDIV, fx_from_int(7), fx_from_int(2)},
      {"return 7 % 3", LUA_OPMOD, fx_from_int(7), fx_from_int(3)},
      {"return 12 & 10", LUA_OPBAND, fx_from_int(12), fx_from_int(10)},
      {"return 12 | 3", LUA_OPBOR, fx_from_int(12), fx_from_int(3)},
      {"return 12 ^^ 10", LUA_OPBXOR, fx_from_int(12), fx_from_int(10)},
      {"return 12 ~ 10", LUA_OPBXOR, fx_from_int(12), fx_from_int(10)},
      {"return 3 << 2", LUA_OPSHL, fx_from_int(3), fx_from_int(2)},
      {"return -16 >> 2", LUA_OPSHR, fx_from_int(-16), fx_from_int(2)},
      {"return -16 >>> 28", LUA_OPLSHR, fx_from_int(-16), fx_from_int(28)},
      {"return 1 <<> 17", LUA_OPROTL, fx_from_int(1), fx_from_int(17)},
      {"return 1 >>< 1", LUA_OPROTR, fx_from_int(1), fx_from_int(1)},
      {"return 7 \\ 2", LUA_OPIDIV, fx_from_int(7), fx_from_int(2)},
      {"return -7 \\ 2", LUA_OPIDIV, fx_from_int(-7), fx_from_int(2)},
      {"return 1 \\ 0", LUA_OPIDIV, fx_from_int(1), 0},
      {"return -5 \\ 0", LUA_OPIDIV, fx_from_int(-5), 0},
      {"return 0x.8 * 0x.8", LUA_OPMUL, 0x8000, 0x8000},
  };
  for (const Case &c : cases) {
    Proto *f = compile(c.src);
    ASSERT_NE(f, nullptr) << c.src;
    EXPECT_EQ(code_of(f), (Code{"LOADK 0 -1", "RETURN 0 2", "RETURN 0 1"})) << c.src;
    ASSERT_EQ(f->sizek, 1) << c.src;
    // The expected value is computed, not written down: 32767 + 1 wraps to raw 0x80000000, and
    // 0x.8 * 0x.8 is 0x4000, which is 0.25.
    EXPECT_EQ(nvalue(&f->k[0]), luaO_arith(c.op, c.a, c.b)) << c.src;
  }
  EXPECT_EQ(nvalue(&compile("return 1 \\ 0")->k[0]), fx_from_int(32767));
}

TEST_F(Compiler, PowerFoldsAndChargesItsCyclesWhileCompiling) {
  // The counter is shared between tests, so it must be cleared before the compile for the last
  // check to mean anything.
  stub_reset_spent();
  Proto *f = compile("return 2^0.5");
  ASSERT_NE(f, nullptr);
  // One load and two returns show that the power was folded, and the spend calls below can only
  // come from compiling, as the chunk is never run.
  EXPECT_EQ(f->sizecode, 3);
  EXPECT_EQ(nvalue(&f->k[0]), vn_fpow(fx_from_int(2), 0x8000));
  EXPECT_GT(stub_spend_calls, 0);
}

// Unlike \\, which folds with a zero divisor, / and % are left as instructions. The right operand
// is stored first, so 0 is constant -1 and 1 is constant -2.
TEST_F(Compiler, DivisionAndModuloByTheConstantZeroStayForRunTime) {
  EXPECT_EQ(code("return 1/0"), (Code{"DIV 0 -2 -1", "RETURN 0 2", "RETURN 0 1"}));
  EXPECT_EQ(code("return 1%0"), (Code{"MOD 0 -2 -1", "RETURN 0 2", "RETURN 0 1"}));
}

TEST_F(Compiler, NegatedNumeralsWrapIn32Bits) {
  Proto *f = compile("return -(-32768), -32768, - -5");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->sizek, 2);  // -(-32768) and -32768 are one constant
  // 32768 already reads as 0x80000000, and negating that in 32 bits gives the same value again, so
  // one and two minus signs end at the same constant.
  EXPECT_EQ(uint32_t(nvalue(&f->k[0])), 0x80000000u);
  EXPECT_EQ(nvalue(&f->k[1]), fx_from_int(5));
  EXPECT_EQ(f->sizecode, 5);  // three LOADK and the two returns: nothing negated at run time
}

// Two sources that group alike must give identical code. The shared head puts the same variables
// in the same registers, so a difference can come only from the grouping.
TEST_F(Compiler, PrioritiesGroupAsTheParenthesisedForms) {
  const char *head = "local a, b, c, d, x = ...\nreturn ";
  struct Pair {
    const char *plain, *grouped;
  } same[] = {
      {"a|b^^c&d", "a|(b^^(c&d))"},
      {"a..b<<2", "(a..b)<<2"},
      {"-x^2", "-(x^2)"},
      {"@a+1", "(@a)+1"},
      {"a+b<<c", "(a+b)<<c"},
      {"a&b==c", "(a&b)==c"},
      {"a~b", "a^^b"},
      {"a<<b<<c", "(a<<b)<<c"},
      {"a>>>b>><c<<>d", "((a>>>b)>><c)<<>d"},
      {"a\\b*c", "(a\\b)*c"},
      {"%a*b", "(%a)*b"},
      {"$a..b", "($a)..b"},
      {"~~a", "~(~a)"},
      {"~a^b", "~(a^b)"},
      {"not a|b", "(not a)|b"},
      {"a^b^c", "a^(b^c)"},
      {"a|b<c", "(a|b)<c"},
      {"a<b and c|d", "(a<b) and (c|d)"},
      {"a^^b|c^^d", "(a^^b)|(c^^d)"},
      {"a&b^^c&d", "(a&b)^^(c&d)"},
  };
  for (const Pair &p : same)
    EXPECT_EQ(code(std::string(head) + p.plain), code(std::string(head) + p.grouped)) << p.plain;
  // The counterpart: here the parentheses go against the priorities, so the code must change. It
  // shows that the comparison above can tell two groupings apart.
  struct Pair differ[] = {
      {"a|b^^c&d", "(a|b)^^c&d"},
      {"a..b<<2", "a..(b<<2)"},
      {"@a+1", "@(a+1)"},
      {"a<<b<<c", "a<<(b<<c)"},
  };
  for (const Pair &p : differ)
    EXPECT_NE(code(std::string(head) + p.plain), code(std::string(head) + p.grouped)) << p.plain;
}

TEST_F(Compiler, BinaryOperatorsUseTheirOpcodes) {
  struct {
    const char *op;
    const char *name;
  } ops[] = {{"&", "VNBAND"}, {"|", "VNBOR"},   {"^^", "VNBXOR"},  {"~", "VNBXOR"},
             {"<<", "VNSHL"}, {">>", "VNSHR"},  {">>>", "VNLSHR"}, {"<<>", "VNROTL"},
             {">><", "VNROTR"}, {"\\", "VNIDIV"}, {"%", "MOD"},     {"^", "POW"}};
  for (auto &o : ops) {
    // a and b are in registers 0 and 1 and the result goes to 2, hence \"2 0 1\" for each
    // operator. The four instructions are VARARG, the operator and two RETURNs.
    Code c = code(std::string("local a, b = ... return a ") + o.op + " b");
    ASSERT_EQ(c.size(), 4u) << o.op;
    EXPECT_EQ(c[1], std::string(o.name) + " 2 0 1") << o.op;
  }
}

// There is no greater-than instruction: x > y is coded as y < x, so B is 1 and C is 0. Inequality
// keeps the order and turns the wanted result to 0 in A.
TEST_F(Compiler, GreaterComparisonsSwapTheirOperands) {
  EXPECT_EQ(code("local x, y = ... return x > y")[1], "LT 1 1 0");
  EXPECT_EQ(code("local x, y = ... return x >= y")[1], "LE 1 1 0");
  EXPECT_EQ(code("local x, y = ... return x ~= y")[1], "EQ 0 0 1");
}

TEST_F(Compiler, NumericForWithoutStepUsesTheConstantOne) {
  Proto *f = compile("for i = 1, 3 do end");
  ASSERT_NE(f, nullptr);
  // The constants are 1 and 3 only: the step that was left out uses the same entry as the start
  // value, which is why the third load names -1 again.
  ASSERT_EQ(f->sizek, 2);
  EXPECT_EQ(nvalue(&f->k[0]), FX_ONE);
  EXPECT_EQ(code_of(f)[2], "LOADK 2 -1");
}

TEST_F(Compiler, RepeatedNamesAndNumbersAreOneConstant) {
  std::string src = "local t = {}\n";
  for (int i = 0; i < 100; i++) src += "t.same = t.same + 77\n";
  Proto *f = compile(src);
  ASSERT_NE(f, nullptr);
  // The name \"same\" and the number 77, however often they are used.
  EXPECT_EQ(f->sizek, 2);
}

TEST_F(Compiler, ZeroAndAStringOfFourZeroBytesShareAKeyWithoutMixingUp) {
  // The number 0 is kept under the four raw bytes of its value; the string
  // of those bytes takes the key over, so a later 0 is a new entry.
  Proto *f = compile(std::string("return 0, \"\\0\\0\\0\\0\", 0, 1"));
  ASSERT_NE(f, nullptr);
  // The entries are 0, the string, 0 again and 1. The second 0 costs a slot, but no number is ever
  // read from the string's entry or the other way round.
  ASSERT_EQ(f->sizek, 4);
  EXPECT_TRUE(ttisnumber(&f->k[0]));
  EXPECT_TRUE(ttisstring(&f->k[1]));
  EXPECT_EQ(rawtsvalue(&f->k[1])->len, 4u);
  EXPECT_TRUE(ttisnumber(&f->k[2]));
  EXPECT_EQ(nvalue(&f->k[2]), 0);
}

// ---- the lexer ----

class Lexer : public Compiler {
 protected:
  // The tokens of src as "token" or "token value", space separated.
  std::string lex(const std::string &src) {
    // Flattens the token listing to one line, so that a case can be written as a short string. A
    // failed scan comes back as \"error: \" and the message, in the same form, so both kinds fit
    // one table.
    std::string out;
    int status = vs_test::tokens(L, src, "=src", &out);
    if (status != LUA_OK) {
      std::string msg = top_message(L);
      // The message has been copied, so it can leave the stack and the next case starts at the
      // same height.
      L->top--;
      return "error: " + msg;
    }
    std::string joined;
    size_t p = 0;
    while (p < out.size()) {
      size_t e = out.find('\n', p);
      std::string line = out.substr(p, e - p);
      p = e + 1;
      line = line.substr(line.find('\t') + 1);  // drop the line number
      for (char &c : line)
        if (c == '\t') c = ' ';
      // The end marker is dropped; an empty source and one with only blanks would both give \"\".
      if (line == "<eof>") break;
      if (!joined.empty()) joined += ' ';
      joined += line;
    }
    return joined;
  }
};

// The longest operator wins: >>> is one token and not >> and >. The scanner has no shift-assign
// tokens, so >>= falls into '>>' and '='.
TEST_F(Lexer, TokensOfTheConsoleOperators) {
  struct {
    const char *src, *tokens;
  } cases[] = {
      {"a<<>b", "<name> a '<<>' <name> b"},
      {"a>><b", "<name> a '>><' <name> b"},
      {"a>>>b", "<name> a '>>>' <name> b"},
      {"a^^b", "<name> a '^^' <name> b"},
      {"a>>=b", "<name> a '>>' '=' <name> b"},
      {"a<<=b", "<name> a '<<' '=' <name> b"},
      {"a<=b>=c", "<name> a '<=' <name> b '>=' <name> c"},
      {"@@x", "'@' '@' <name> x"},
      {"~a~=b~~c", "'~' <name> a '~=' <name> b '~' '~' <name> c"},
      {"%a$b\\c", "'%' <name> a '$' <name> b '\\' <name> c"},
      {"! ? ` &", "'!' '?' '`' '&'"},
      {"a^b", "<name> a '^' <name> b"},
      {"x::y", "<name> x '::' <name> y"},
  };
  for (auto &c : cases) EXPECT_EQ(lex(c.src), c.tokens) << c.src;
}

TEST_F(Lexer, NamesTakeGlyphBytesAndTheBytes1eAnd1f) {
  EXPECT_EQ(lex("\x80"), "<name> \x80");
  // The literals are split because a hex escape in C++ takes as many hex digits as follow:
  // \"\\xffb\" would be one escape, not the byte 0xff and a b.
  EXPECT_EQ(lex("a\xff" "b\x1e" "c\x1f" "9 x"), "<name> a\xff" "b\x1e" "c\x1f" "9 <name> x");
  EXPECT_EQ(lex("\x1e\x1f"), "<name> \x1e\x1f");
  // A reserved word counts only as a whole name, so endx is a plain name and end is not.
  EXPECT_EQ(lex("endx end"), "<name> endx 'end'");
  EXPECT_EQ(lex("runs_to_the_end"), "<name> runs_to_the_end");
}

// Values keep only the low 16 bits of their whole part: 1e5 is 0x186a0, so 0x86a0 is left, and
// 32768 lands on the sign bit. 0b1101.01 is 13.25, or 0x000d4000.
TEST_F(Lexer, NumeralsAreReadAs1616Values) {
  struct {
    const char *src, *tokens;
  } cases[] = {
      {"1", "<number> 0x00010000"},
      {"0x1.8", "<number> 0x00018000"},
      {"0x.8", "<number> 0x00008000"},
      {"0b1101.01", "<number> 0x000d4000"},
      {".5", "<number> 0x00008000"},
      {"1e5", "<number> 0x86a00000"},
      {"32768", "<number> 0x80000000"},
      {"0xffff", "<number> 0xffff0000"},
      {"3x", "<number> 0x00030000 <name> x"},
      {"1..2", "error: src:1: malformed number near '1..2'"},
      {"0x1p4", "error: src:1: malformed number near '0x1p4'"},
      {"0b102", "error: src:1: malformed number near '0b102'"},
      {"1e", "error: src:1: malformed number near '1e'"},
  };
  for (auto &c : cases) EXPECT_EQ(lex(c.src), c.tokens) << c.src;
}

TEST_F(Lexer, StringEscapes) {
  // These six escapes stand for the bytes 1 to 6, in this order.
  EXPECT_EQ(lex("'\\*\\#\\-\\|\\+\\^'"), "<string> \"\\001\\002\\003\\004\\005\\006\"");
  EXPECT_EQ(lex("'\\a\\b\\f\\n\\r\\t\\v\\\\\\\"\\''"), "<string> \"\\a\\b\\f\\n\\r\\t\\v\\\\\\\"'\"");
  // \\65 is A in decimal, \\x42 is B in hex, and \\z skips the blanks and the line end up to the
  // C.
  EXPECT_EQ(lex("'\\65\\x42\\z  \n  C'"), "<string> \"ABC\"");
  // The line end right after the opening bracket is dropped, and ]] doesn't close a string opened
  // with two equal signs.
  EXPECT_EQ(lex("[==[\nx]]y]==]"), "<string> \"x]]y\"");
  struct {
    const char *src, *msg;
  } errors[] = {
      {"'\\q'", "invalid escape sequence near '\\q'"},
      {"'\\xg'", "hexadecimal digit expected near '\\xg'"},
      {"'\\x5", "hexadecimal digit expected near '\\x5'"},
      {"'\\256'", "decimal escape too large near '\\256'"},
      {"'abc", "unfinished string near <eof>"},
      {"'abc\nd'", "unfinished string near ''abc'"},
      {"'abc\\", "unfinished string near <eof>"},
      {"[[abc", "unfinished long string near <eof>"},
      {"--[[abc", "unfinished long comment near <eof>"},
      {"[=abc", "invalid long string delimiter near '[='"},
  };
  // The text after \"near\" is what had been read when the scan stopped, so a string cut by a line
  // end is quoted, while one that meets the end of the input gives <eof>.
  for (auto &e : errors) EXPECT_EQ(lex(e.src), std::string("error: src:1: ") + e.msg) << e.src;
}

TEST_F(Lexer, SingleCharactersAreQuotedInMessages) {
  EXPECT_EQ(error("x = !"), "src:1: unexpected symbol near '!'");
  EXPECT_EQ(error("x = \x01"), "src:1: unexpected symbol near '\x01'");
  EXPECT_EQ(error("x = 1 ?"), "src:1: unexpected symbol near '?'");
  EXPECT_EQ(error("x = 1 <<>"), "src:1: unexpected symbol near <eof>");
  EXPECT_EQ(error("x y"), "src:1: syntax error near 'y'");
}

TEST_F(Lexer, LinesCountEveryKindOfLineEnd) {
  // \n\r, \r\n, \r\n, \n\n (two lines) and \n: six lines in all
  EXPECT_EQ(error("\n\r\n\r\r\n\n\r\n x = !"), "src:6: unexpected symbol near '!'");
  EXPECT_EQ(error("x = [[\n\n]] .. 'a\\\nb' !"), "src:4: unexpected symbol near '!'");
}

// The scanner takes runs of characters straight from the reader's current
// block; a run cut by the end of a block must carry on in the next one.
struct Pieces {
  // Borrowed, not copied: the string must outlive the load.
  const std::string *text;
  size_t at = 0;
  size_t piece;
  // Gives out the next piece bytes, or fewer at the end. The block points straight into the text,
  // so pieces follow each other without a gap, and the null pointer with size 0 ends the input.
  static const char *read(lua_State *, void *ud, size_t *size) {
    Pieces *p = static_cast<Pieces *>(ud);
    size_t n = std::min(p->piece, p->text->size() - p->at);
    *size = n;
    // Taken before at moves on, or the block would begin one piece too late.
    const char *block = p->text->data() + p->at;
    p->at += n;
    return n ? block : nullptr;
  }
};

TEST_F(Compiler, InputSplitIntoSmallBlocksCompilesAlike) {
  // The first source has the long runs that a block end can cut: names, numerals, comments,
  // strings, escapes and line ends. The other three fail in the middle of a token, so their
  // messages are compared as well.
  const std::string sources[] = {
      "local long_name_of_a_local, other = 12345, 0x5f00 -- a comment that runs on\n"
      "--[==[ a long\ncomment ]] ]=] ]==] x = long_name_of_a_local .. [[\nlong\r\nstring]]\n"
      "y = 'plain \\65\\x42\\z   \n  and \\\nescapes' .. \"dq\" .. 1.5e2 .. 0b101.1 .. .25\n"
      "return x, y, a<<>b, a>>>b, a^^b, other\t\v\f ~= 3\n",
      "z = 'unfinished",
      "w = [=[ never closed",
      "v = 12.5.6",
  };
  for (const std::string &src : sources) {
    int whole_status = vs_test::compile(L, src.data(), src.size(), "=src");
    std::string whole = whole_status == LUA_OK ? vs_test::listing(vs_test::top_proto(L), true)
                                               : top_message(L);
    L->top--;
    // A piece of 1 cuts between every two bytes; 2, 3 and 7 move the cuts to other places in the
    // longer tokens.
    for (size_t piece : {1, 2, 3, 7}) {
      Pieces p{&src, 0, piece};
      int status = lua_load(L, Pieces::read, &p, "=src", "t");
      EXPECT_EQ(status, whole_status) << src << " in pieces of " << piece;
      std::string split = status == LUA_OK ? vs_test::listing(vs_test::top_proto(L), true)
                                           : top_message(L);
      L->top--;
      // Compares the listing or the error text with that of the undivided input, so a lost or
      // doubled byte at a cut shows up.
      EXPECT_EQ(split, whole) << src << " in pieces of " << piece;
    }
  }
}

// A label's name is held only by the constant table of the function it is
// in, which goes when the function is done; the scanner must not hand the
// same string out again afterwards. With a collection at every allocation
// a stale one is freed memory (the sanitizer build shows the read).
TEST_F(Compiler, NamesOfAFinishedFunctionAreAnchoredAgain) {
  // Each name is used first inside a function that is then finished, and again in the main chunk:
  // the label after f, and the local of g as a global.
  const std::string src =
      "local function f() goto only_here_label ::only_here_label:: end\n"
      "do goto only_here_label end ::only_here_label::\n"
      "local function g() local only_here_local = 1 end\n"
      "return only_here_local\n";
  Proto *f = compile(src);
  ASSERT_NE(f, nullptr);
  // Made without forced collections, this listing is what the second compile must reproduce.
  std::string plain = vs_test::listing(f, true);
  L->top--;
  luaC_setstress(L, 1);
  Proto *again = compile(src);
  // Switched off before the checks, so that a failed ASSERT doesn't leave the state collecting at
  // every allocation.
  luaC_setstress(L, 0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(vs_test::listing(again, true), plain);
}

// ---- parser messages ----

TEST_F(Compiler, MalformedNumberNamesTheNumeral) {
  EXPECT_EQ(error("x = 0x1p4"), "src:1: malformed number near '0x1p4'");
}

TEST_F(Compiler, UnclosedTokensNameTheLineAndTabOfTheOpeningOne) {
  // The chunk as the console joins it: two header lines, tab 0 with two
  // newlines (chunk lines 3-6 with its separator), then tab 1.
  stub_tab_header_lines = 2;
  stub_tab_count = 2;
  stub_tab_newlines[0] = 2;
  stub_tab_newlines[1] = 5;
  std::string src = "-- header 1\n-- header 2\nlocal a = 1\n\n\n-->8\nlocal b = 2\nx = (1 +\n2\n";
  EXPECT_EQ(error(src), "src:10: ')' expected (to close '(' at line 2 (tab 1)) near <eof>");
  // The sources below have no header lines, so with the stub values still set their lines would be
  // worked out wrongly.
  stub_reset_tabs();
  EXPECT_EQ(error("\n\nwhile true do\nx = 1\n"),
            "src:5: 'end' expected (to close 'while' at line 3 (tab 0)) near <eof>");
  EXPECT_EQ(error("f(1,\n2"), "src:2: ')' expected (to close '(' at line 1 (tab 0)) near <eof>");
  // Opened and missed on the same line, so the part about the opening one is left out.
  EXPECT_EQ(error("x = (1 + 2"), "src:1: ')' expected near <eof>");
  EXPECT_EQ(error("t = {1, 2\n"), "src:2: '}' expected (to close '{' at line 1 (tab 0)) near <eof>");
}

TEST_F(Compiler, TooManyCLevels) {
  // One level more than the limit of 200; the 150 levels below must still compile.
  std::string deep = "x = " + std::string(201, '(') + "1" + std::string(201, ')');
  EXPECT_EQ(error(deep), "src:1: too many C levels (limit is 200) in main function near '('");
  std::string ok = "x = " + std::string(150, '(') + "1" + std::string(150, ')');
  EXPECT_EQ(error(ok), "");
  std::string inner = "\n\nlocal function f()\n return " + std::string(201, '(') + "1" +
                      std::string(201, ')') + "\nend";
  EXPECT_EQ(error(inner),
            "src:4: too many C levels (limit is 200) in function at line 3 (tab 0) near '('");
  // The errors left the parser from deep inside; if the depth weren't put back, later compiles
  // would reach the limit too early.
  EXPECT_EQ(L->nCcalls, 0);
}

TEST_F(Compiler, BreakOutsideALoop) {
  // The break is reported once its block ends without a loop around it. So the prefix is the line
  // the parser had reached, 3, and the text names the line of the break, 2.
  EXPECT_EQ(error("x = 1\nbreak\n"), "src:3: <break> at line 2 not inside a loop");
  EXPECT_EQ(error("for i = 1, 2 do end\nif x then break end"),
            "src:2: <break> at line 2 not inside a loop");
  // The loop is outside the function, and a break can't leave the function it is written in.
  EXPECT_EQ(error("while x do local function f() break end end"),
            "src:1: <break> at line 1 not inside a loop");
}

TEST_F(Compiler, GotoAndLabelMessages) {
  EXPECT_EQ(error("goto nowhere"), "src:1: no visible label 'nowhere' for <goto> at line 1 (tab 0)");
  EXPECT_EQ(error("::a::\n::a::"), "src:2: label 'a' already defined on line 1 (tab 0)");
  // Jumping to x would skip the declaration of y while y is in use after the label. The last case
  // differs only in that nothing follows the label.
  EXPECT_EQ(error("goto x\nlocal y\n::x:: print(y)"),
            "src:3: <goto x> at line 1 (tab 0) jumps into the scope of local 'y'");
  EXPECT_EQ(error("do goto x end do ::x:: end"),
            "src:1: no visible label 'x' for <goto> at line 1 (tab 0)");
  EXPECT_EQ(error("goto x; local y; ::x::"), "");  // a label at the end of its block
}

TEST_F(Compiler, LimitsOfLocalsUpvaluesAndRegisters) {
  std::string locals = "local v0";
  // With v0 that makes 201 names, one above the limit.
  for (int i = 1; i < 201; i++) locals += ", v" + std::to_string(i);
  EXPECT_EQ(error(locals), "src:1: too many local variables (limit is 200) in main function near <eof>");

  // 150 + 150 locals of two enclosing functions used by an inner one.
  std::string ups = "local function outer()\nlocal a0";
  // One function can't hold enough locals to go past 255 upvalues, as its own limit is 200. So the
  // names come from two levels, 150 each.
  for (int i = 1; i < 150; i++) ups += ", a" + std::to_string(i);
  ups += "\nlocal function mid()\nlocal b0";
  for (int i = 1; i < 150; i++) ups += ", b" + std::to_string(i);
  ups += "\nreturn function()\n";
  for (int i = 0; i < 150; i++) ups += "x = a" + std::to_string(i) + " x = b" + std::to_string(i) + "\n";
  ups += "end end end";
  // _ENV (for x) is the first upvalue, a0 the second ...: a127 is the 256th.
  EXPECT_EQ(error(ups), "src:133: too many upvalues (limit is 255) in function at line 5 (tab 0) near 'x'");

  std::string call = "f(";
  // Each argument needs a register of its own until the call, and 260 are more than a function can
  // have.
  for (int i = 0; i < 260; i++) call += (i ? ",x" : "x");
  call += ")";
  EXPECT_EQ(error(call), "src:1: function or expression too complex near 'x'");
}

TEST_F(Compiler, StockSyntaxMessages) {
  struct {
    const char *src, *msg;
  } cases[] = {
      {"x", "src:1: syntax error near <eof>"},
      {"f() = 1", "src:1: syntax error near '='"},
      {"a:b + 1", "src:1: function arguments expected near '+'"},
      {"function f(1) end", "src:1: <name> or '...' expected near '1'"},
      {"for i do end", "src:1: '=' or 'in' expected near 'do'"},
      {"function f() return ... end", "src:1: cannot use '...' outside a vararg function near '...'"},
      {"return 1 x = 2", "src:1: <eof> expected near 'x'"},
      {"local 1", "src:1: <name> expected near '1'"},
      {"if x then", "src:1: 'end' expected near <eof>"},
  };
  for (auto &c : cases) EXPECT_EQ(error(c.src), c.msg) << c.src;
}

TEST_F(Compiler, LastLineNumberIsTheStatementWhereTheErrorWasFound) {
  error("x = 1\ny = 2\nz = (3 +\n\n!)\nw = 4");
  EXPECT_EQ(vorn5_last_line_number, 3);
  error("x = 1\nlocal function f()\n  local a = 1\n  a = a +\n end\n");
  EXPECT_EQ(vorn5_last_line_number, 4);
  error("if x then\n  y = 1\nelse\n  !\nend");
  EXPECT_EQ(vorn5_last_line_number, 4);  // the innermost statement, begun at the '!'
  // A successful compile leaves the line of the last statement there.
  compile("a = 1\n\nb = 2\n");
  EXPECT_EQ(vorn5_last_line_number, 3);
}

TEST_F(Compiler, ListGrowthBeyondItsLimitIsARuntimeError) {
  // 32767 pending gotos and labels at one time: the next one is refused.
  std::string src;
  // Each line takes 7 bytes, so the whole text fits without growing again.
  src.reserve(32768 * 8);
  for (int i = 0; i < 32768; i++) src += "goto a\n";
  src += "::a::";
  // Hitting this limit isn't a syntax error, so the message has no position and the status is
  // LUA_ERRRUN. The label at the end is never reached.
  EXPECT_EQ(error(src, LUA_ERRRUN), "too many labels/gotos (limit is 32767)");
}

// ---- failed allocations ----

TEST(CompilerMemory, EveryFailedAllocationIsAMemoryErrorAndLeaksNothing) {
  const std::string src =
      "local t = {1, 2, 3, x = 'a'}\n"
      "local function f(...) local a, b = ... return a and b or t.x .. 'z' end\n"
      "for i = 1, 10 do t[i] = f(i, i + 1) end\n"
      "goto done\n::done::\nreturn t\n";
  int failures = 0;
  // Each round lets the failure happen a little later in the compile, until one round gets through
  // without it. The test thus covers every allocation without knowing how many there are.
  for (long long n = 0;; n++) {
    CountingAlloc a;
    lua_State *L = lua_newstate(CountingAlloc::fn, &a);
    ASSERT_NE(L, nullptr);
    // Set only after the state exists, so that it's the compile that fails and not lua_newstate.
    a.fail_countdown = n;
    int status = vs_test::compile(L, src.data(), src.size(), "=src");
    // Closing must free everything, including what a broken-off compile had built, so the byte
    // count is read after it.
    lua_close(L);
    EXPECT_EQ(a.live_bytes, 0) << n;
    EXPECT_EQ(a.size_mismatches, 0) << n;
    // Comes after the two checks, so that the round that succeeds is tested for leaks as well.
    if (status == LUA_OK) break;
    EXPECT_EQ(status, LUA_ERRMEM) << n;
    failures++;
    // Stops the test if no round ever succeeds, as the loop has no other bound.
    ASSERT_LT(n, 100000);
  }
  // Guards against a test that proves nothing, with the failures never reaching the compiler.
  EXPECT_GT(failures, 20);
}

// ---- binary chunks ----

struct Sink {
  std::string bytes;
  int calls = 0;
  int fail_at = -1;  // the call that fails (0 = the first)
  static int write(lua_State *, const void *p, size_t n, void *ud) {
    Sink *s = static_cast<Sink *>(ud);
    // Counts the failing call too. With fail_at at -1 the test is never true, since calls starts
    // at 0.
    if (s->calls++ == s->fail_at) return 7;
    s->bytes.append(static_cast<const char *>(p), n);
    return 0;
  }
};

TEST_F(Compiler, ChunkStartsWithTheHeaderAndKeepsRaw1616Numbers) {
  Proto *f = compile("return 1.5, -1");
  ASSERT_NE(f, nullptr);
  Sink s;
  ASSERT_EQ(luaU_dump(L, f, Sink::write, &s, 1), 0);
  const unsigned char header[18] = {0x1b, 0x4c, 0x75, 0x61, 0x52, 0x00, 0x01, 0x04, 0x08,
                                    0x04, 0x04, 0x01, 0x19, 0x93, 0x0d, 0x0a, 0x1a, 0x0a};
  ASSERT_GE(s.bytes.size(), 18u);
  EXPECT_EQ(s.bytes.substr(0, 18), std::string(reinterpret_cast<const char *>(header), 18));
  // The type tag 3 and the raw value 0x00018000, low byte first, which is 1.5. The length is given
  // because the bytes contain zeros, where a plain C string would end. The next line does the same
  // for -1, raw 0xffff0000.
  EXPECT_NE(s.bytes.find(std::string("\x03\x00\x80\x01\x00", 5)), std::string::npos);
  EXPECT_NE(s.bytes.find(std::string("\x03\x00\x00\xff\xff", 5)), std::string::npos);
  lu_byte h[LUAC_HEADERSIZE];
  luaU_header(h);
  // The header is checked twice, against fixed bytes and against luaU_header, so a change in
  // either one is noticed.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(h), 18), s.bytes.substr(0, 18));

  Sink full;
  ASSERT_EQ(luaU_dump(L, f, Sink::write, &full, 0), 0);
  // The last argument is strip: with 0 the debug data is written too, including the source name,
  // which the stripped dump must not contain.
  EXPECT_GT(full.bytes.size(), s.bytes.size());
  EXPECT_NE(full.bytes.find("=src"), std::string::npos);
  EXPECT_EQ(s.bytes.find("=src"), std::string::npos);
}

TEST_F(Compiler, AFailingWriterStopsTheDumpWithItsStatus) {
  Proto *f = compile("local function g() return 'x' end return g");
  ASSERT_NE(f, nullptr);
  Sink s;
  s.fail_at = 3;
  EXPECT_EQ(luaU_dump(L, f, Sink::write, &s, 0), 7);
  // Calls 0, 1 and 2 succeed and the fourth returns 7. A count of exactly 4 shows that the writer
  // isn't called again after it failed.
  EXPECT_EQ(s.calls, 4);
}

}  // namespace
