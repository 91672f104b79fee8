// The binary chunk reader: chunks of the writer read back and run the
// same, the load modes, header faults, truncation anywhere, counts that
// lie, and crafted code that must be refused before it can run.
#include <string>
#include <utility>
#include <vector>

#include "run_util.h"
#include "vs_opcodes.h"
#include "vs_undump.h"

namespace {

// ---- a small chunk assembler ----

std::string i32(int64_t v) {
  std::string s(4, '\0');
  // Writes the low 32 bits, least significant byte first. The 64-bit parameter lets vector sizes,
  // unsigned instructions and negative values share the helper; i32(-1) becomes four 0xff bytes.
  for (int i = 0; i < 4; i++) s[i] = char(uint32_t(v) >> (8 * i));
  return s;
}
std::string u8(int v) { return std::string(1, char(v)); }
std::string size64(uint64_t v) {
  std::string s(8, '\0');
  for (int i = 0; i < 8; i++) s[i] = char(v >> (8 * i));
  return s;
}
// The stored size counts the closing zero byte, so "x" is written as size 2, then 'x' and 0. That
// leaves size 0 free to mean an absent string, which differs from an empty one (size 1).
std::string bstr(const std::string &s) { return size64(s.size() + 1) + s + std::string(1, '\0'); }
// Takes the raw 16.16 value, not a whole number: callers that want 7 pass fx_from_int(7).
std::string knum(int32_t raw) { return u8(LUA_TNUMBER) + i32(raw); }

std::string header() {
  lu_byte h[LUAC_HEADERSIZE];
  luaU_header(h);
  return std::string(reinterpret_cast<char *>(h), LUAC_HEADERSIZE);
}

Instruction abc(int op, int a, int b, int c) { return CREATE_ABC(op, a, b, c); }
Instruction abx(int op, int a, int bx) { return CREATE_ABx(op, a, unsigned(bx)); }
// A signed offset is stored with a bias of MAXARG_sBx, so -2 is encoded as MAXARG_sBx - 2. Jump
// targets count from the instruction after the jump.
Instruction asbx(int op, int a, int sbx) { return CREATE_ABx(op, a, unsigned(sbx + MAXARG_sBx)); }
Instruction ax(int op, int a) { return CREATE_Ax(op, a); }
// B is the number of returned values plus one, so B = 1 returns nothing.
const Instruction kRet = abc(OP_RETURN, 0, 1, 0);

// One function of a chunk; the defaults make a valid main function.
struct Fn {
  // With maxstack 2 the legal registers are 0 and 1; the crafted cases below rely on 2 being the
  // first register past the frame.
  int line = 0, last = 0, nparams = 0, vararg = 1, maxstack = 2;
  std::vector<Instruction> code{kRet};
  std::vector<std::string> k;  // encoded constants
  std::vector<Fn> p;
  // Each pair is the in-stack flag and the index. An in-stack upvalue names a register of the
  // enclosing function, otherwise the index picks one of that function's own upvalues.
  std::vector<std::pair<int, int>> up{{1, 0}};
  // In order: an absent source name, then the counts of line entries, local variables and upvalue
  // names. Tests that damage debug data replace this whole string and must keep that order.
  std::string debug = size64(0) + i32(0) + i32(0) + i32(0);  // stripped

  // The counts come from the vectors, so they always match what follows them. A chunk with a false
  // count has to be put together by hand or patched afterwards.
  std::string bytes() const {
    std::string s = i32(line) + i32(last) + u8(nparams) + u8(vararg) + u8(maxstack);
    s += i32(int64_t(code.size()));
    for (Instruction i : code) s += i32(i);
    s += i32(int64_t(k.size()));
    for (const std::string &c : k) s += c;
    s += i32(int64_t(p.size()));
    // Nested functions are written in place, without a header, before the upvalues and debug data
    // of the function that holds them.
    for (const Fn &f : p) s += f.bytes();
    s += i32(int64_t(up.size()));
    for (auto &u : up) s += u8(u.first) + u8(u.second);
    return s + debug;
  }
  std::string chunk() const { return header() + bytes(); }
};

// Everything but the code and the frame size keeps its valid default, so a refused load can be
// blamed on the instructions.
Fn with_code(std::vector<Instruction> code, int maxstack = 2) {
  Fn f;
  f.code = std::move(code);
  f.maxstack = maxstack;
  return f;
}

// A zero result tells the dumper to go on; ud is the string that collects the pieces.
int writer(lua_State *, const void *p, size_t sz, void *ud) {
  static_cast<std::string *>(ud)->append(static_cast<const char *>(p), sz);
  return 0;
}

class Chunks : public RunTest {
 protected:
  // Loads bytes as the chunk `name` with `mode`; the status, with the
  // message in *msg on failure. Leaves the stack empty.
  int load_bytes(const std::string &bytes, const char *mode = "b", std::string *msg = nullptr,
                 const char *name = "=bin") {
    lua_settop(L, 0);
    int status = luaL_loadbufferx(L, bytes.data(), bytes.size(), name, mode);
    // The message is copied out before the stack is cleared, because the pointer from lua_tostring
    // is only good while the string stays reachable.
    if (status != LUA_OK && msg != nullptr) *msg = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_settop(L, 0);
    return status;
  }
  std::string load_error(const std::string &bytes) {
    std::string msg;
    int status = load_bytes(bytes, "b", &msg);
    // Folds status and message into one string so that a single comparison checks both; a syntax
    // error reads "3 bin: ...".
    return status == LUA_OK ? "loaded" : std::to_string(status) + " " + msg;
  }
  // The binary chunk of source src, with or without debug information.
  std::string dump(const std::string &src, bool strip) {
    EXPECT_EQ(load(src), LUA_OK) << src;
    std::string bytes;
    // The compiled closure stays on the stack until the dump is done, which keeps its prototype
    // from being collected meanwhile.
    EXPECT_EQ(luaU_dump(L, clLvalue(L->top - 1)->p, writer, &bytes, strip), 0);
    lua_settop(L, 0);
    return bytes;
  }
  // What a binary chunk prints when run, as out() does for source.
  std::string run_binary(const std::string &bytes) {
    lua_reset_call_state_vorn5(L);
    lua_settop(L, 0);
    int status = luaL_loadbufferx(L, bytes.data(), bytes.size(), "=bin", "b");
    // On entry LUA_OK only means that the chunk was loaded, while from slice() it means that the
    // program has ended, hence the break. LUA_YIELD asks for another slice, and any other status
    // is an error that ends the loop.
    while (status == LUA_OK || status == LUA_YIELD) {
      status = slice();
      if (status == LUA_OK) break;
    }
    std::string text = vs_test::take_printed();
    // Output printed before the failure is kept, with the error as its last line.
    if (status != LUA_OK) text += "error: " + std::string(lua_tostring(L, -1) ? lua_tostring(L, -1) : "?") + "\n";
    return text;
  }
};

const char *const kProgram =
    "local a, b, s = 1.5, -1, 'hello world'\n"
    "local t = {true, false, a, b, s, 0x7fff.ffff}\n"
    "local function counter(start, ...)\n"
    "  local n = start + select('#', ...)\n"
    "  return function(step) n = n + step return n end\n"
    "end\n"
    "local c = counter(10, 'p', 'q')\n"
    "print(a, b, s, #t, t[6], c(1), c(2))\n"
    "for i, v in ipairs(t) do if i > 4 then print(i, v) end end\n"
    "local long = 'a string constant longer than forty bytes, so not interned'\n"
    "print(#long, long == 'a string constant longer than forty bytes, so not interned')\n"
    "print(coresume(cocreate(function(x) local z z = z .. x end), 1))\n";

TEST_F(Chunks, DumpedProgramsRunTheSame) {
  std::string want = out(kProgram);
  // The counter starts at 10 plus two extra arguments, 12, so c(1) gives 13 and c(2) gives 15. The
  // last line is an error caught by the coroutine, whose text depends on debug information.
  ASSERT_EQ(want,
            "1.5\t-1\thello world\t6\t32768\t13\t15\n5\thello world\n6\t32768\n"
            "58\ttrue\nfalse\tattempt to concatenate local 'z' (a nil value)\n");
  EXPECT_EQ(run_binary(dump(kProgram, false)), want);
  // Without debug information the names are gone, as in the stock machine.
  std::string stripped = want;
  // Only the variable's name may disappear from the text; all other output must match that of the
  // source exactly.
  stripped.replace(stripped.find("local 'z' (a nil value)"), std::string("local 'z' (a nil value)").size(),
                   "a nil value");
  EXPECT_EQ(run_binary(dump(kProgram, true)), stripped);
}

TEST_F(Chunks, StrippedFunctionsHaveNoLines) {
  const char *src = "local x\n\nx = x + 1\n";
  // Starts from a value neither run produces, so the 3 and the 0 checked below must have been set
  // by the runs themselves.
  vorn5_runtime_line = -1;
  EXPECT_EQ(run_binary(dump(src, false)), "error: attempt to perform arithmetic on local 'x' (a nil value)\n");
  EXPECT_EQ(vorn5_runtime_line, 3);
  EXPECT_EQ(run_binary(dump(src, true)), "error: attempt to perform arithmetic on a nil value\n");
  EXPECT_EQ(vorn5_runtime_line, 0);
  // Errors through the auxiliary library lose their position prefix.
  EXPECT_EQ(run_binary(dump("\nrawget(1)", true)), "error: bad argument #1 to 'rawget' (table expected, got number)\n");
  // The prefix says src, not bin: with debug information the source name travels inside the chunk
  // and wins over the name given at load time.
  EXPECT_EQ(run_binary(dump("\nrawget(1)", false)),
            "error: src:2: bad argument #1 to 'rawget' (table expected, got number)\n");
}

TEST_F(Chunks, ModesDecideWhatLoads) {
  std::string bin = Fn().chunk();
  std::string msg;
  EXPECT_EQ(load_bytes(bin, "t", &msg), LUA_ERRSYNTAX);
  EXPECT_EQ(msg, "attempt to load a binary chunk (mode is 't')");
  // A load without a mode reads text only.
  EXPECT_EQ(load_bytes(bin, nullptr, &msg), LUA_ERRSYNTAX);
  EXPECT_EQ(msg, "attempt to load a binary chunk (mode is 't')");
  EXPECT_EQ(load_bytes("return 1", "b", &msg), LUA_ERRSYNTAX);
  EXPECT_EQ(msg, "attempt to load a text chunk (mode is 'b')");
  EXPECT_EQ(load_bytes(bin, "b"), LUA_OK);
  EXPECT_EQ(load_bytes(bin, "bt"), LUA_OK);
  EXPECT_EQ(load_bytes("return 1", "bt"), LUA_OK);
  EXPECT_EQ(load_bytes("return 1", nullptr), LUA_OK);
}

TEST_F(Chunks, HeaderFaultsAreNamed) {
  // Each case overwrites one byte of an otherwise valid chunk, so the message can only come from
  // that offset. Offset 4 set to 0x51, for example, must give "3 bin: version mismatch in
  // precompiled chunk".
  struct HeaderCase {
    int offset, byte;
    const char *why;
  };
  for (const HeaderCase &c : std::initializer_list<HeaderCase>{
           {1, 'l', "not a"},
           {3, 'A', "not a"},
           {4, 0x51, "version mismatch in"},
           {5, 1, "version mismatch in"},
           {6, 0, "incompatible"},
           {7, 8, "incompatible"},
           {8, 4, "incompatible"},
           {9, 8, "incompatible"},
           {10, 8, "incompatible"},  // the number size of a double-precision build
           {11, 0, "incompatible"},
           {12, 0x18, "corrupted"},
           {17, '\r', "corrupted"},
       }) {
    std::string bin = Fn().chunk();
    bin[size_t(c.offset)] = char(c.byte);
    EXPECT_EQ(load_error(bin), std::string("3 bin: ") + c.why + " precompiled chunk") << c.offset;
  }
}

TEST_F(Chunks, MessagesNameTheChunk) {
  // Ten bytes end inside the header, the simplest way to get an error that carries the chunk name.
  // A leading = or @ is dropped from the name, and a name that starts like a binary chunk is
  // replaced by "binary string".
  std::string bin = header().substr(0, 10);
  struct NameCase {
    const char *name, *want;
  };
  for (const NameCase &c : std::initializer_list<NameCase>{
           {"=game", "game: truncated precompiled chunk"},
           {"@cart.lua", "cart.lua: truncated precompiled chunk"},
           {"\x1bLua", "binary string: truncated precompiled chunk"},
           {"plain", "plain: truncated precompiled chunk"},
       }) {
    std::string msg;
    EXPECT_EQ(load_bytes(bin, "b", &msg, c.name), LUA_ERRSYNTAX);
    EXPECT_EQ(msg, c.want);
  }
}

TEST_F(Chunks, EveryCutIsTruncated) {
  for (bool strip : {false, true}) {
    std::string bin = dump("local s = 'hello world' local function f(a) return a + 1.5, s end print(f(2))", strip);
    ASSERT_EQ(load_bytes(bin), LUA_OK);
    // Starts at 1 because empty input has no first byte to mark it as binary. Since the whole
    // chunk has just loaded, each shorter prefix must be reported as truncated, never as
    // corrupted.
    for (size_t n = 1; n < bin.size(); n++)
      ASSERT_EQ(load_error(bin.substr(0, n)), "3 bin: truncated precompiled chunk") << n << " of " << bin.size();
    // A cut inside the string constant, as the stock reader reports it.
    size_t at = bin.find("hello world");
    ASSERT_NE(at, std::string::npos);
    // Ends the input right after "hello", while the stored size still promises the full string.
    EXPECT_EQ(load_error(bin.substr(0, at + 5)), "3 bin: truncated precompiled chunk");
  }
}

TEST_F(Chunks, LyingCountsEndTruncatedWithoutHugeBlocks) {
  // No more than a little memory for any of these: a reader that believed
  // a count would fail with a memory error instead.
  alloc.limit = alloc.live_bytes + (1 << 20);
  // Announces 0x7fffffff instructions and supplies one. Four bytes for each would need about 8
  // GiB, far over the 1 MiB allowed above.
  std::string code_count = header() + i32(0) + i32(0) + u8(0) + u8(1) + u8(2) + i32(0x7fffffff) + i32(kRet);
  std::string const_count = header() + i32(0) + i32(0) + u8(0) + u8(1) + u8(2) + i32(1) + i32(kRet) +
                            i32(0x7ffffff0) + knum(1);
  // The string claims 2 to the 40th bytes and 20000 follow. Those fit within the limit, so the
  // reader has to run out of input before it runs out of memory.
  std::string string_size = header() + i32(0) + i32(0) + u8(0) + u8(1) + u8(2) + i32(1) + i32(kRet) + i32(1) +
                            u8(LUA_TSTRING) + size64(uint64_t(1) << 40) + std::string(20000, 'x');
  std::string locvar_count = Fn().chunk();
  // Drops the last two counts, four bytes each, to put a false count of local variables in their
  // place.
  locvar_count.resize(locvar_count.size() - 8);
  locvar_count += i32(0x7fffffff) + bstr("x") + i32(0);
  for (const std::string &bin : {code_count, const_count, string_size, locvar_count})
    EXPECT_EQ(load_error(bin), "3 bin: truncated precompiled chunk");
  // Lifts the limit again so that later work on this state can allocate freely.
  alloc.limit = -1;
}

TEST_F(Chunks, FieldsOutOfRangeAreCorrupted) {
  std::vector<std::pair<const char *, Fn>> cases;
  auto add = [&cases](const char *what, Fn f) { cases.emplace_back(what, std::move(f)); };
  // Counts, flags and constants.
  add("negative line", [] { Fn g; g.line = -1; return g; }());
  add("numparams above the frame", [] { Fn g; g.nparams = 3; return g; }());
  add("vararg flag 2", [] { Fn g; g.vararg = 2; return g; }());
  add("constant type 9", [] { Fn g; g.k = {u8(9)}; return g; }());
  add("boolean 2", [] { Fn g; g.k = {u8(LUA_TBOOLEAN) + u8(2)}; return g; }());
  // Size 0 is fine for the source name in stripped debug data but not for a constant, which must
  // have a value.
  add("absent string constant", [] { Fn g; g.k = {u8(LUA_TSTRING) + size64(0)}; return g; }());
  add("256 upvalues", [] { Fn g; g.up.assign(256, {0, 0}); return g; }());
  add("upvalue in-stack flag 2", [] { Fn g; g.up = {{2, 0}}; return g; }());
  // Two instructions with one line entry. A count of zero stands for stripped code, so it is the
  // partial table that is refused.
  add("line information for half the code", [] {
    Fn g = with_code({abc(OP_MOVE, 0, 1, 0), kRet});
    g.debug = size64(0) + i32(1) + i32(1) + i32(0) + i32(0);
    return g;
  }());
  // The count matches the single instruction, which leaves the negative entry as the only fault.
  add("negative line information", [] {
    Fn g;
    g.debug = size64(0) + i32(1) + i32(-5) + i32(0) + i32(0);
    return g;
  }());
  add("nameless local", [] {
    Fn g;
    g.debug = size64(0) + i32(0) + i32(1) + size64(0) + i32(0) + i32(1) + i32(0);
    return g;
  }());
  add("more upvalue names than upvalues", [] {
    Fn g;
    g.debug = size64(0) + i32(0) + i32(0) + i32(2) + bstr("_ENV") + bstr("x");
    return g;
  }());
  // Code.
  add("no code", with_code({}));
  add("code that runs off its end", with_code({abc(OP_MOVE, 0, 1, 0)}));
  add("unknown opcode", with_code({abc(60, 0, 0, 0), kRet}));
  add("register past the frame", with_code({abc(OP_MOVE, 0, 2, 0), kRet}));
  add("constant operand past the constants", with_code({abc(OP_ADD, 0, RKASK(0), 1), kRet}));
  add("unary operator's constant past the constants", with_code({abc(OP_VNBNOT, 0, 1, RKASK(0)), kRet}));
  add("LOADK past the constants", [] { Fn g = with_code({abx(OP_LOADK, 0, 1), kRet}); g.k = {knum(0)}; return g; }());
  add("LOADKX without EXTRAARG", [] { Fn g = with_code({abc(OP_LOADKX, 0, 0, 0), kRet}); g.k = {knum(0)}; return g; }());
  add("EXTRAARG past the constants",
      [] { Fn g = with_code({abc(OP_LOADKX, 0, 0, 0), ax(OP_EXTRAARG, 5), kRet}); g.k = {knum(0)}; return g; }());
  add("upvalue past the upvalues", with_code({abc(OP_GETUPVAL, 0, 1, 0), kRet}));
  add("SETTABUP past the upvalues", with_code({abc(OP_SETTABUP, 1, 0, 0), kRet}));
  // LOADNIL clears registers A to A + B, here 0 to 2, one more than the frame has.
  add("LOADNIL past the frame", with_code({abc(OP_LOADNIL, 0, 2, 0), kRet}));
  // SELF writes both A and A + 1, so A = 1 reaches register 2.
  add("SELF past the frame", with_code({abc(OP_SELF, 1, 0, 0), kRet}));
  add("CONCAT of one value", with_code({abc(OP_CONCAT, 0, 1, 1), kRet}));
  // The size operand is a small floating-point byte: 255 means 15 shifted left by 30, about 16
  // billion.
  add("NEWTABLE size past an int", with_code({abc(OP_NEWTABLE, 0, 255, 0), kRet}));
  add("jump past the end", with_code({asbx(OP_JMP, 0, 5), kRet}));
  // The jump sits at 0 and counts from 1, so -2 leads to -1.
  add("jump before the start", with_code({asbx(OP_JMP, 0, -2), kRet}));
  add("jump closing past the frame", with_code({asbx(OP_JMP, 4, 0), kRet}));
  add("comparison without its jump", with_code({abc(OP_EQ, 0, 0, 1), kRet, kRet}));
  // The jump itself is valid, going from 2 back to 0. The fault is the test's other way out, which
  // skips the jump and lands at 2, past the last instruction.
  add("test skipping past the end", with_code({abc(OP_TEST, 0, 0, 0), asbx(OP_JMP, 0, -2)}));
  add("LOADBOOL skipping past the end", with_code({abc(OP_LOADBOOL, 0, 1, 1), kRet}));
  // C is the result count plus one: four results need registers 0 to 3.
  add("call results past the frame", with_code({abc(OP_CALL, 0, 1, 5), kRet}));
  add("call arguments past the frame", with_code({abc(OP_CALL, 0, 4, 1), kRet}));
  add("tail call wanting a fixed count", with_code({abc(OP_TAILCALL, 0, 1, 2), abc(OP_RETURN, 0, 0, 0)}));
  add("return values past the frame", with_code({abc(OP_RETURN, 0, 4, 0)}));
  // C = 0 leaves a variable number of results up to the stack top, so the next instruction must be
  // one that reads up to the top. MOVE is not.
  add("open results nobody takes", with_code({abc(OP_CALL, 0, 1, 0), abc(OP_MOVE, 0, 0, 0), kRet}));
  // The first call may return nothing, leaving the top at register 0, below the second call's
  // function in register 1. Three registers rule out a plain frame fault.
  add("open results taken below the call", with_code({abc(OP_CALL, 0, 1, 0), abc(OP_CALL, 1, 0, 1), kRet}, 3));
  add("VARARG outside a vararg function", [] { Fn g = with_code({abc(OP_VARARG, 0, 2, 0), kRet}); g.vararg = 0; return g; }());
  // A numeric loop uses four registers from A on, one more than this frame holds.
  add("FORLOOP past the frame", with_code({asbx(OP_FORLOOP, 0, -1), kRet}, 3));
  add("TFORCALL without TFORLOOP", with_code({abc(OP_TFORCALL, 0, 0, 1), kRet}, 8));
  add("TFORCALL results past the frame",
      with_code({abc(OP_TFORCALL, 0, 0, 4), asbx(OP_TFORLOOP, 1, -2), kRet}, 6));
  // With the stock 50 items a block, block 0x3ffffff would start beyond 3.3 billion, more than an
  // int can index.
  add("SETLIST block past an int", with_code({abc(OP_SETLIST, 0, 1, 0), ax(OP_EXTRAARG, 0x3ffffff), kRet}));
  add("CLOSURE past the functions", with_code({abx(OP_CLOSURE, 0, 0), kRet}));
  add("nested upvalue from past the frame", [] {
    Fn g;
    Fn inner;
    inner.up = {{1, 5}};
    g.p = {inner};
    return g;
  }());
  add("nested upvalue from past the upvalues", [] {
    Fn g;
    Fn inner;
    inner.up = {{0, 3}};
    g.p = {inner};
    return g;
  }());
  add("fault in a nested function", [] {
    Fn g;
    g.p = {with_code({abc(OP_MOVE, 0, 9, 0), kRet})};
    return g;
  }());
  // All cases expect the same message, so the label is what tells a failing one apart.
  for (auto &c : cases) EXPECT_EQ(load_error(c.second.chunk()), "3 bin: corrupted precompiled chunk") << c.first;
  std::string negative_count = Fn().chunk();
  // The count follows two four-byte line numbers and three single bytes: 4 + 4 + 3 = 11.
  negative_count.replace(LUAC_HEADERSIZE + 11, 4, i32(-1));  // the instruction count
  EXPECT_EQ(load_error(negative_count), "3 bin: corrupted precompiled chunk");
}

TEST_F(Chunks, ValidCraftedCodeLoadsAndRuns) {
  // return 7, through an open call that takes the vararg values.
  Fn f = with_code({abx(OP_LOADK, 0, 0), abc(OP_RETURN, 0, 2, 0)});
  f.k = {knum(fx_from_int(7))};
  // The open VARARG puts 1 and 2 in registers 1 and 2, the call with B = 0 takes everything up to
  // the top, and its open results feed the return. The callee ignores its arguments and returns
  // its constant 7.
  Fn g = with_code({abx(OP_CLOSURE, 0, 0), abc(OP_VARARG, 1, 0, 0), abc(OP_CALL, 0, 0, 0),
                    abc(OP_RETURN, 0, 0, 0)},
                   3);
  g.p = {f};
  g.p[0].up.clear();
  lua_settop(L, 0);
  std::string bin = g.chunk();
  ASSERT_EQ(luaL_loadbufferx(L, bin.data(), bin.size(), "=bin", "b"), LUA_OK);
  lua_pushinteger(L, 1);
  lua_pushinteger(L, 2);
  ASSERT_EQ(lua_pcallk(L, 2, LUA_MULTRET, 0, 0, nullptr), LUA_OK);
  ASSERT_EQ(lua_gettop(L), 1);
  EXPECT_EQ(lua_tointeger(L, 1), 7);
  lua_settop(L, 0);
  // A main function without upvalues gets none, with three it gets three.
  Fn none;
  none.up.clear();
  EXPECT_EQ(load_error(none.chunk()), "loaded");
  Fn three;
  three.up = {{1, 0}, {0, 0}, {1, 1}};
  ASSERT_EQ(load_bytes(three.chunk()), LUA_OK);
  std::string bin3 = three.chunk();
  ASSERT_EQ(luaL_loadbufferx(L, bin3.data(), bin3.size(), "=bin", "b"), LUA_OK);
  EXPECT_EQ(clLvalue(L->top - 1)->nupvalues, 3);
  lua_settop(L, 0);
}

TEST_F(Chunks, ListStoresIntoNoTableFailAtRunTime) {
  // Only crafted code can do this; the interpreter checks rather than the
  // reader, which cannot know what a register holds.
  Fn f = with_code({abx(OP_LOADK, 0, 0), abx(OP_LOADK, 1, 0), abc(OP_SETLIST, 0, 1, 1), kRet});
  // Register 0, the target of the list store, holds the number 3 instead of a table, and every
  // operand is within range, so the chunk loads.
  f.k = {knum(fx_from_int(3))};
  EXPECT_EQ(run_binary(f.chunk()), "error: attempt to index a number value\n");
}

TEST_F(Chunks, NestingIsLimited) {
  auto nest = [](int depth) {
    Fn f;
    // Counts from 1 because the innermost function is already one level: nest(1) is a single
    // function, and nest(n) has n, one inside the other.
    for (int i = 1; i < depth; i++) {
      Fn outer;
      outer.p = {f};
      f = outer;
    }
    return f;
  };
  EXPECT_EQ(load_error(nest(LUAI_MAXCCALLS).chunk()), "loaded");
  EXPECT_EQ(load_error(nest(LUAI_MAXCCALLS + 1).chunk()), "3 bin: corrupted precompiled chunk");
}

TEST_F(Chunks, MemoryFailuresAnywhereLeaveNothingBehind) {
  std::string bin = dump(kProgram, false);
  int failures = 0;
  // Fails the first allocation, then the second, and so on, until n exceeds what a whole load
  // needs and the load succeeds.
  for (long long n = 0;; n++) {
    alloc.fail_countdown = n;
    std::string msg;
    int status = load_bytes(bin, "b", &msg);
    // Disarmed before the checks, so that the next round and the final run start with a working
    // allocator.
    alloc.fail_countdown = -1;
    if (status == LUA_OK) break;
    ASSERT_EQ(status, LUA_ERRMEM) << n;
    EXPECT_EQ(msg, "not enough memory");
    failures++;
  }
  // Guards against an empty test: had the countdown not reached the reader, the first load would
  // succeed and the loop would prove nothing.
  EXPECT_GT(failures, 20);
  EXPECT_EQ(run_binary(bin), out(kProgram));
}

}  // namespace
