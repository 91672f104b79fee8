// The code generator (module luaK_): the instructions of one function,
// built as the parser reports what it read.
//
// Registers: the locals of a function hold the lowest registers, one each,
// in the order they became active; above them the registers from
// fn->freereg up are free, and every temporary value takes the first free
// one, so temporaries are released in the reverse order of their making.
//
// Jumps whose target is not known yet form lists: such a jump keeps in
// its offset field the distance to the next jump of the same list, and
// NO_JUMP ends a list. A list is named by the pc of its first jump.
#pragma once
#include "vs_opcodes.h"
#include "vs_parser.h"

enum { NO_JUMP = -1 };

// Binary operators: codes 0-18 give the opcode code + OP_ADD (14 and
// 16-18 are the slots of unary operators and never come from a token);
// the rest are the concatenation, the comparisons and the two logical
// operators.
enum BinaryOp {
  BOP_ADD, BOP_SUB, BOP_MUL, BOP_DIV, BOP_MOD, BOP_POW,
  BOP_BAND, BOP_BOR, BOP_BXOR, BOP_SHL, BOP_SHR, BOP_LSHR, BOP_ROTL, BOP_ROTR,
  BOP_BNOT_SLOT, BOP_IDIV, BOP_PEEK_SLOT, BOP_PEEK2_SLOT, BOP_PEEK4_SLOT,
  BOP_CONCAT,
  BOP_EQ, BOP_LT, BOP_LE, BOP_NE, BOP_GT, BOP_GE,
  BOP_AND, BOP_OR,
  BOP_COUNT,
};
static_assert(BOP_IDIV + OP_ADD == OP_VNIDIV && BOP_ROTR + OP_ADD == OP_VNROTR &&
                  BOP_COUNT == 28,
              "binary operator codes");

// Unary operators; the console's carry the code of their opcode's slot.
enum UnaryOp {
  UOP_MINUS = 0,
  UOP_NOT = 1,
  UOP_LEN = 2,
  UOP_BNOT = 14,
  UOP_PEEK = 16,
  UOP_PEEK2 = 17,
  UOP_PEEK4 = 18,
};
static_assert(UOP_BNOT + OP_ADD == OP_VNBNOT && UOP_PEEK4 + OP_ADD == OP_VNPEEK4,
              "unary operator codes");

// ---- growing vectors ----
// Makes element `index` of vector v (size elements) fit: doubling, at least
// `first` elements, never past `limit`; at the limit a runtime error "too
// many <what> (limit is <limit>)". New slots are the caller's to fill.
void *luaK_grow_(lua_State *L, void *block, int *size, size_t elem, int first, int limit,
                 const char *what);
template <class T>
inline void luaK_grow(lua_State *L, T *&v, int &size, int index, int first, int limit,
                      const char *what) {
  if (index >= size) v = static_cast<T *>(luaK_grow_(L, v, &size, sizeof(T), first, limit, what));
}

// ---- instructions ----
// Each appends one instruction (its line: where the last token consumed
// ended) and returns its pc; jumps waiting for this pc are settled first.
int luaK_code(FuncState *fn, Instruction i);
int luaK_codeABC(FuncState *fn, OpCode o, int a, int b, int c);
int luaK_codeABx(FuncState *fn, OpCode o, int a, unsigned int bx);
// Loads constant k into register reg (LOADK, or LOADKX and EXTRAARG).
int luaK_codek(FuncState *fn, int reg, int k);
// Gives the last instruction the source line `line`.
void luaK_fixline(FuncState *fn, int line);
// Sets n registers from `from` to nil, widening the LOADNIL just before when
// the ranges meet and no jump lands between them.
void luaK_nil(FuncState *fn, int from, int n);
void luaK_ret(FuncState *fn, int first, int nret);
// SETLIST of the tostore values above base (LUA_MULTRET: up to the top),
// nelems being the count of list items so far; frees their registers.
void luaK_setlist(FuncState *fn, int base, int nelems, int tostore);

// ---- registers and constants ----
void luaK_checkstack(FuncState *fn, int n);
void luaK_reserveregs(FuncState *fn, int n);
int luaK_stringK(FuncState *fn, TString *s);
int luaK_numberK(FuncState *fn, lua_Number r);

// ---- jumps ----
// An unconditional jump, not yet aimed; jumps waiting for this pc join it.
int luaK_jump(FuncState *fn);
// Marks the next pc as a jump target and returns it.
int luaK_getlabel(FuncState *fn);
void luaK_concat(FuncState *fn, int *l1, int l2);
void luaK_patchlist(FuncState *fn, int list, int target);
void luaK_patchtohere(FuncState *fn, int list);
// Makes every jump of list close the upvalues from register level up.
void luaK_patchclose(FuncState *fn, int list, int level);

// ---- expressions ----
void luaK_dischargevars(FuncState *fn, expdesc *x);
int luaK_exp2anyreg(FuncState *fn, expdesc *x);
void luaK_exp2anyregup(FuncState *fn, expdesc *x);
void luaK_exp2nextreg(FuncState *fn, expdesc *x);
void luaK_exp2val(FuncState *fn, expdesc *x);
int luaK_exp2RK(FuncState *fn, expdesc *x);
void luaK_setreturns(FuncState *fn, expdesc *x, int nresults);
void luaK_setoneret(FuncState *fn, expdesc *x);
void luaK_storevar(FuncState *fn, expdesc *var, expdesc *value);
// obj:key, as the function and its first argument in two new registers.
void luaK_self(FuncState *fn, expdesc *obj, expdesc *key);
// t[k]; t must be in a register or an upvalue.
void luaK_indexed(FuncState *fn, expdesc *t, expdesc *k);
// Jumps on the expression's value: goiftrue falls through when it is true
// (the false exits join x->on_false), goiffalse the other way round.
void luaK_goiftrue(FuncState *fn, expdesc *x);
void luaK_goiffalse(FuncState *fn, expdesc *x);

// ---- operators ----
void luaK_prefix(FuncState *fn, UnaryOp op, expdesc *x, int line);
// The left operand of op, before the right one is parsed.
void luaK_infix(FuncState *fn, BinaryOp op, expdesc *x);
// Both operands of op; the result replaces x1.
void luaK_posfix(FuncState *fn, BinaryOp op, expdesc *x1, expdesc *x2, int line);
