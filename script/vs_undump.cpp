// The binary chunk reader: the header, then the main function and every
// nested one, field by field, all little-endian.
//
// A chunk comes from outside, so nothing in it is trusted. Arrays grow as
// their elements really arrive (a count that lies ends "truncated", not in
// a huge allocation), and once a function is read its code is checked so
// that nothing the interpreter does with it can leave the function's
// registers, constants, upvalues, nested functions or code: every operand
// is in range, every jump lands inside the code, an instruction that needs
// a companion (a jump after a test, EXTRAARG, TFORLOOP) has it, and an
// instruction that leaves an open stack top hands it straight to one that
// takes it. A chunk that fails any of this is "corrupted".
#include <cstring>

#include "vs_do.h"
#include "vs_func.h"
#include "vs_gc.h"
#include "vs_mem.h"
#include "vs_opcodes.h"
#include "vs_stream.h"
#include "vs_string.h"
#include "vs_undump.h"

namespace {

struct LoadState {
  lua_State *L;
  ZIO *Z;
  Mbuffer *b;
  const char *name;  // the chunk name as messages show it
  int depth;         // nesting of the function being read
};

[[noreturn]] void error(LoadState *S, const char *why) {
  luaO_pushfstring(S->L, "%s: %s precompiled chunk", S->name, why);
  luaD_throw(S->L, LUA_ERRSYNTAX);
}

[[noreturn]] void corrupted(LoadState *S) { error(S, "corrupted"); }

inline void check(LoadState *S, bool ok) {
  if (!ok) corrupted(S);
}

void LoadBlock(LoadState *S, void *b, size_t n) {
  if (luaZ_read(S->Z, b, n) != 0) error(S, "truncated");
}

int LoadByte(LoadState *S) {
  lu_byte x;
  LoadBlock(S, &x, 1);
  return x;
}

int32_t LoadInt(LoadState *S) {
  lu_byte b[4];
  LoadBlock(S, b, 4);
  return fx_wrap(uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24));
}

// A count, a line or an instruction position: never negative.
int LoadCount(LoadState *S) {
  int n = LoadInt(S);
  check(S, n >= 0);
  return n;
}

uint64_t LoadSize(LoadState *S) {
  lu_byte b[8];
  LoadBlock(S, b, 8);
  uint64_t x = 0;
  for (int i = 7; i >= 0; i--) x = (x << 8) | b[i];
  return x;
}

// A size, then that many bytes with a terminating zero; null for size 0.
// The bytes are read in growing pieces, so a lying size ends "truncated".
TString *LoadString(LoadState *S) {
  uint64_t size = LoadSize(S);
  if (size == 0) return nullptr;
  uint64_t len = size - 1;
  check(S, len < MAX_SIZET / 2);
  char *buf = nullptr;
  size_t got = 0;
  while (got < len) {
    size_t step = size_t(len) - got;
    size_t most = got < 4096 ? 4096 : got;  // doubles the room each time
    if (step > most) step = most;
    buf = luaZ_openspace(S->L, S->b, got + step);
    LoadBlock(S, buf + got, step);
    got += step;
  }
  LoadByte(S);  // the terminating zero
  return luaS_newlstr(S->L, buf != nullptr ? buf : "", size_t(len));
}

// Makes room for element i of an array that will hold n: from at most 64
// elements the room doubles, never past n. The size field follows the
// block, so a memory error leaves the prototype whole.
template <class T> void reserve(lua_State *L, T *&v, int &size, int i, int n) {
  if (i < size) return;
  int ns = size < 32 ? 64 : (size <= n / 2 ? size * 2 : n);
  if (ns > n) ns = n;
  luaM_reallocvector(L, v, size_t(size), size_t(ns));
  size = ns;
}

void LoadFunction(LoadState *S, Proto *f);

void LoadCode(LoadState *S, Proto *f) {
  int n = LoadCount(S);
  for (int i = 0; i < n; i++) {
    reserve(S->L, f->code, f->sizecode, i, n);
    f->code[i] = Instruction(uint32_t(LoadInt(S)));
  }
}

void LoadConstants(LoadState *S, Proto *f) {
  lua_State *L = S->L;
  int n = LoadCount(S);
  for (int i = 0; i < n; i++) {
    int old = f->sizek;
    reserve(L, f->k, f->sizek, i, n);
    for (int j = old; j < f->sizek; j++) setnilvalue(&f->k[j]);  // before the collector sees them
    TValue *o = &f->k[i];
    switch (LoadByte(S)) {
      case LUA_TNIL: break;
      case LUA_TBOOLEAN: {
        int b = LoadByte(S);
        check(S, b <= 1);
        setbvalue(o, b);
        break;
      }
      case LUA_TNUMBER: setnvalue(o, LoadInt(S)); break;  // the raw 16.16 value
      case LUA_TSTRING: {
        TString *s = LoadString(S);
        check(S, s != nullptr);
        setsvalue2n(L, o, s);
        luaC_objbarrier(L, f, s);
        break;
      }
      default: corrupted(S);
    }
  }
  n = LoadCount(S);
  for (int i = 0; i < n; i++) {
    int old = f->sizep;
    reserve(L, f->p, f->sizep, i, n);
    for (int j = old; j < f->sizep; j++) f->p[j] = nullptr;
    f->p[i] = luaF_newproto(L);
    luaC_objbarrier(L, f, f->p[i]);
    LoadFunction(S, f->p[i]);
  }
}

void LoadUpvalues(LoadState *S, Proto *f) {
  int n = LoadCount(S);
  check(S, n <= MAXUPVAL);  // a closure counts its upvalues in a byte
  luaM_reallocvector(S->L, f->upvalues, 0, size_t(n));
  for (int i = 0; i < n; i++) f->upvalues[i].name = nullptr;
  f->sizeupvalues = n;
  for (int i = 0; i < n; i++) {
    int instack = LoadByte(S);
    check(S, instack <= 1);
    f->upvalues[i].instack = lu_byte(instack);
    f->upvalues[i].idx = lu_byte(LoadByte(S));
  }
}

void LoadDebug(LoadState *S, Proto *f) {
  lua_State *L = S->L;
  f->source = LoadString(S);
  if (f->source != nullptr) luaC_objbarrier(L, f, f->source);
  // Line information is absent or gives every instruction its line.
  int n = LoadCount(S);
  check(S, n == 0 || n == f->sizecode);
  if (n > 0) {
    luaM_reallocvector(L, f->lineinfo, 0, size_t(n));
    f->sizelineinfo = n;
    for (int i = 0; i < n; i++) f->lineinfo[i] = LoadCount(S);
  }
  n = LoadCount(S);
  for (int i = 0; i < n; i++) {
    int old = f->sizelocvars;
    reserve(L, f->locvars, f->sizelocvars, i, n);
    for (int j = old; j < f->sizelocvars; j++) f->locvars[j].varname = nullptr;
    TString *s = LoadString(S);
    check(S, s != nullptr);  // messages print local names
    f->locvars[i].varname = s;
    luaC_objbarrier(L, f, s);
    f->locvars[i].startpc = LoadCount(S);
    f->locvars[i].endpc = LoadCount(S);
  }
  n = LoadCount(S);
  check(S, n <= f->sizeupvalues);
  for (int i = 0; i < n; i++) {
    TString *s = LoadString(S);
    f->upvalues[i].name = s;
    if (s != nullptr) luaC_objbarrier(L, f, s);
  }
}

// ---- the code check ----

// The largest size byte of NEWTABLE whose decoded size fits an int.
enum { MAX_SIZE_BYTE = 28 << 3 | 7 };
// The largest SETLIST block number whose first index fits an int, with a
// whole stack of values after it.
enum { MAX_SETLIST_BLOCK = (0x7fffffff - LUAI_MAXSTACK) / LFIELDS_PER_FLUSH };

bool opens_top(Instruction i) {
  switch (GET_OPCODE(i)) {
    case OP_CALL: return GETARG_C(i) == 0;
    case OP_VARARG: return GETARG_B(i) == 0;
    case OP_TAILCALL: return true;  // a C function's results stay open
    default: return false;
  }
}

// Whether instruction i takes the open top left by an instruction whose
// results start at register a: the values it takes from the top must
// start above its own register (at it, for RETURN).
bool takes_top(Instruction i, int a) {
  if (GETARG_B(i) != 0) return false;
  switch (GET_OPCODE(i)) {
    case OP_CALL:
    case OP_TAILCALL:
    case OP_SETLIST: return a > GETARG_A(i);
    case OP_RETURN: return a >= GETARG_A(i);
    default: return false;
  }
}

void CheckCode(LoadState *S, const Proto *f) {
  const int nreg = f->maxstacksize, nk = f->sizek, nup = f->sizeupvalues, n = f->sizecode;
  check(S, n > 0 && f->numparams <= nreg && f->is_vararg <= 1);
  auto reg = [nreg](int r) { return r < nreg; };
  auto rk = [nreg, nk](int x) { return ISK(x) ? INDEXK(x) < nk : x < nreg; };
  auto inside = [n](int pc) { return pc >= 0 && pc < n; };
  for (int pc = 0; pc < n; pc++) {
    Instruction i = f->code[pc];
    int op = GET_OPCODE(i), a = GETARG_A(i), b = GETARG_B(i), c = GETARG_C(i);
    Instruction next = inside(pc + 1) ? f->code[pc + 1] : 0;
    bool falls = true;  // goes on to pc + 1
    bool ok;
    switch (op) {
      case OP_MOVE:
      case OP_UNM:
      case OP_NOT:
      case OP_LEN: ok = reg(a) && reg(b); break;
      case OP_LOADK: ok = reg(a) && GETARG_Bx(i) < nk; break;
      case OP_LOADKX:
        ok = reg(a) && GET_OPCODE(next) == OP_EXTRAARG && inside(pc + 1) && GETARG_Ax(next) < nk;
        break;
      case OP_LOADBOOL: ok = reg(a) && (c == 0 || inside(pc + 2)); break;
      case OP_LOADNIL: ok = reg(a + b); break;
      case OP_GETUPVAL:
      case OP_SETUPVAL: ok = reg(a) && b < nup; break;
      case OP_GETTABUP: ok = reg(a) && b < nup && rk(c); break;
      case OP_GETTABLE: ok = reg(a) && reg(b) && rk(c); break;
      case OP_SETTABUP: ok = a < nup && rk(b) && rk(c); break;
      case OP_SETTABLE: ok = reg(a) && rk(b) && rk(c); break;
      case OP_NEWTABLE: ok = reg(a) && b <= MAX_SIZE_BYTE && c <= MAX_SIZE_BYTE; break;
      case OP_SELF: ok = reg(a + 1) && reg(b) && rk(c); break;
      case OP_CONCAT: ok = reg(a) && b < c && reg(c); break;
      case OP_JMP:
        ok = a <= nreg && inside(pc + 1 + GETARG_sBx(i));  // a - 1: the lowest register closed
        falls = false;
        break;
      case OP_EQ:
      case OP_LT:
      case OP_LE:
      case OP_TEST:
      case OP_TESTSET:
        // What holds runs the jump that follows; what fails skips it.
        ok = GET_OPCODE(next) == OP_JMP && inside(pc + 2);
        if (op == OP_TEST) ok = ok && reg(a);
        else if (op == OP_TESTSET) ok = ok && reg(a) && reg(b);
        else ok = ok && rk(b) && rk(c);
        break;
      case OP_CALL: ok = reg(a) && (b == 0 || a + b <= nreg) && (c == 0 || a + c - 1 <= nreg); break;
      case OP_TAILCALL: ok = reg(a) && (b == 0 || a + b <= nreg) && c == 0; break;  // all results
      case OP_RETURN:
        ok = b == 0 ? a <= nreg : a + b - 1 <= nreg;
        falls = false;
        break;
      case OP_FORLOOP: ok = reg(a + 3) && inside(pc + 1 + GETARG_sBx(i)); break;
      case OP_FORPREP:
        ok = reg(a + 2) && inside(pc + 1 + GETARG_sBx(i));
        falls = false;
        break;
      case OP_TFORCALL:
        // The call takes registers a + 3 .. a + 5, its c results a + 3 on.
        ok = a + 6 <= nreg && a + 3 + c <= nreg && GET_OPCODE(next) == OP_TFORLOOP && inside(pc + 1);
        break;
      case OP_TFORLOOP: ok = reg(a + 1) && inside(pc + 1 + GETARG_sBx(i)); break;
      case OP_SETLIST:
        ok = reg(a) && (b == 0 || reg(a + b));
        if (c == 0)
          ok = ok && GET_OPCODE(next) == OP_EXTRAARG && inside(pc + 1) && GETARG_Ax(next) <= MAX_SETLIST_BLOCK + 1;
        break;
      case OP_CLOSURE: ok = reg(a) && GETARG_Bx(i) < f->sizep; break;
      case OP_VARARG: ok = f->is_vararg && reg(a) && (b == 0 || a + b - 1 <= nreg); break;
      case OP_EXTRAARG: ok = true; break;
      default:
        // The arithmetic, bitwise and peek operators (the unary ones name
        // the constant 0 in C); anything else is no opcode.
        ok = op >= OP_ADD && op <= OP_VNPEEK4 && reg(a) && rk(b) && rk(c);
        break;
    }
    if (ok && falls) ok = inside(pc + 1);
    if (ok && opens_top(i)) ok = takes_top(next, a);
    check(S, ok);
  }
  // What a nested function takes from this one: registers or upvalues.
  for (int j = 0; j < f->sizep; j++) {
    const Proto *p = f->p[j];
    for (int u = 0; u < p->sizeupvalues; u++) {
      const Upvaldesc &uv = p->upvalues[u];
      check(S, uv.instack ? uv.idx < nreg : uv.idx < nup);
    }
  }
}

void LoadFunction(LoadState *S, Proto *f) {
  // Chunks of the compiler nest no deeper than its own limit.
  check(S, ++S->depth <= LUAI_MAXCCALLS);
  f->linedefined = LoadCount(S);
  f->lastlinedefined = LoadCount(S);
  f->numparams = lu_byte(LoadByte(S));
  f->is_vararg = lu_byte(LoadByte(S));
  f->maxstacksize = lu_byte(LoadByte(S));
  LoadCode(S, f);
  LoadConstants(S, f);
  LoadUpvalues(S, f);
  LoadDebug(S, f);
  CheckCode(S, f);
  S->depth--;
}

void LoadHeader(LoadState *S) {
  lu_byte h[LUAC_HEADERSIZE], s[LUAC_HEADERSIZE];
  luaU_header(h);
  s[0] = h[0];  // the signature byte the loader has seen
  LoadBlock(S, s + 1, LUAC_HEADERSIZE - 1);
  if (std::memcmp(h, s, LUAC_HEADERSIZE) == 0) return;
  if (std::memcmp(h, s, 4) != 0) error(S, "not a");
  if (std::memcmp(h + 4, s + 4, 2) != 0) error(S, "version mismatch in");
  if (std::memcmp(h + 6, s + 6, 6) != 0) error(S, "incompatible");
  corrupted(S);
}

}  // namespace

Closure *luaU_undump(lua_State *L, ZIO *Z, Mbuffer *buff, const char *name) {
  LoadState S;
  if (*name == '@' || *name == '=')
    S.name = name + 1;
  else if (*name == LUA_SIGNATURE[0])
    S.name = "binary string";
  else
    S.name = name;
  S.L = L;
  S.Z = Z;
  S.b = buff;
  S.depth = 0;
  LoadHeader(&S);
  Closure *cl = luaF_newLclosure(L, 1);
  setclLvalue(L, L->top, &cl->l);
  incr_top(L);
  cl->l.p = luaF_newproto(L);
  luaC_objbarrier(L, cl, cl->l.p);
  LoadFunction(&S, cl->l.p);
  Proto *p = cl->l.p;
  if (p->sizeupvalues != 1) {  // a closure with the upvalues the function declares
    cl = luaF_newLclosure(L, p->sizeupvalues);
    cl->l.p = p;
    setclLvalue(L, L->top - 1, &cl->l);
  }
  return cl;
}
