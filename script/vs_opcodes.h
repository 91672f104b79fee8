// Instruction words of the script VM (module luaP_).
//
// Every instruction is one 32-bit word whose low six bits select the
// opcode. The other 26 bits carry the operands in one of four layouts:
//
//   layout   A          C           B           wide fields
//   iABC     bits 6-13  bits 14-22  bits 23-31
//   iABx     bits 6-13                          Bx  = bits 14-31
//   iAsBx    bits 6-13                          sBx = Bx - 131071
//   iAx                                         Ax  = bits 6-31
//
// B and C are often "RK" operands: below 256 they name a register, from
// 256 on the constant (operand - 256). Jumps keep their signed distance in
// sBx, counted from the instruction after the jump.
//
// The opcodes, their numbers, names and operand kinds all come from one
// table, VS_OPCODE_TABLE, so that the enum, luaP_opnames and luaP_opmodes
// cannot drift apart. The numbering: the stock opcodes up to POW keep their
// numbers (0-18), the console's thirteen bitwise, shift, rotate,
// integer-division and peek operators take 19-31, and the stock opcodes
// from UNM on follow them (32-52).
#pragma once
#include "vs_limits.h"

// The four layouts (bits 0-1 of a mode byte).
enum OpMode { iABC, iABx, iAsBx, iAx };

// What an operand field holds, for B and C (two bits each in a mode byte):
// nothing, a plain number, a register or jump distance, or an RK operand.
enum OpArgMask { OpArgN, OpArgU, OpArgR, OpArgK };

// Field geometry. The positions follow from the sizes: opcode first, then
// A, then C, then B; Bx spans C and B, Ax spans A, C and B.
enum {
  SIZE_OP = 6,
  SIZE_A = 8,
  SIZE_C = 9,
  SIZE_B = 9,
  SIZE_Bx = SIZE_C + SIZE_B,
  SIZE_Ax = SIZE_A + SIZE_C + SIZE_B,
  POS_OP = 0,
  POS_A = SIZE_OP,
  POS_C = SIZE_OP + SIZE_A,
  POS_B = SIZE_OP + SIZE_A + SIZE_C,
  POS_Bx = POS_C,
  POS_Ax = POS_A,
};

enum : int {
  MAXARG_A = (1 << SIZE_A) - 1,
  MAXARG_B = (1 << SIZE_B) - 1,
  MAXARG_C = (1 << SIZE_C) - 1,
  MAXARG_Bx = (1 << SIZE_Bx) - 1,
  MAXARG_sBx = MAXARG_Bx >> 1,  // 131071: the bias of sBx and the longest jump
  MAXARG_Ax = (1 << SIZE_Ax) - 1,
};

// Row flags of the table below.
enum : lu_byte {
  OPF_NONE = 0,
  OPF_SETA = 1 << 6,  // the instruction writes register A
  OPF_TEST = 1 << 7,  // a test: the next instruction is the jump it guards
};

// name, layout, kind of B, kind of C, flags. The console's unary operators
// (VNBNOT and the peeks) carry the RK operand of the constant 0 in C, but
// keep UNM's modes, so C reads as unused here; the interpreter decodes it.
#define VS_OPCODE_TABLE(X)                                   \
  X(MOVE,     iABC,  OpArgR, OpArgN, OPF_SETA)               \
  X(LOADK,    iABx,  OpArgK, OpArgN, OPF_SETA)               \
  X(LOADKX,   iABx,  OpArgN, OpArgN, OPF_SETA)               \
  X(LOADBOOL, iABC,  OpArgU, OpArgU, OPF_SETA)               \
  X(LOADNIL,  iABC,  OpArgU, OpArgN, OPF_SETA)               \
  X(GETUPVAL, iABC,  OpArgU, OpArgN, OPF_SETA)               \
  X(GETTABUP, iABC,  OpArgU, OpArgK, OPF_SETA)               \
  X(GETTABLE, iABC,  OpArgR, OpArgK, OPF_SETA)               \
  X(SETTABUP, iABC,  OpArgK, OpArgK, OPF_NONE)               \
  X(SETUPVAL, iABC,  OpArgU, OpArgN, OPF_NONE)               \
  X(SETTABLE, iABC,  OpArgK, OpArgK, OPF_NONE)               \
  X(NEWTABLE, iABC,  OpArgU, OpArgU, OPF_SETA)               \
  X(SELF,     iABC,  OpArgR, OpArgK, OPF_SETA)               \
  X(ADD,      iABC,  OpArgK, OpArgK, OPF_SETA)               \
  X(SUB,      iABC,  OpArgK, OpArgK, OPF_SETA)               \
  X(MUL,      iABC,  OpArgK, OpArgK, OPF_SETA)               \
  X(DIV,      iABC,  OpArgK, OpArgK, OPF_SETA)               \
  X(MOD,      iABC,  OpArgK, OpArgK, OPF_SETA)               \
  X(POW,      iABC,  OpArgK, OpArgK, OPF_SETA)               \
  X(VNBAND,   iABC,  OpArgK, OpArgK, OPF_SETA)               \
  X(VNBOR,    iABC,  OpArgK, OpArgK, OPF_SETA)               \
  X(VNBXOR,   iABC,  OpArgK, OpArgK, OPF_SETA)               \
  X(VNSHL,    iABC,  OpArgK, OpArgK, OPF_SETA)               \
  X(VNSHR,    iABC,  OpArgK, OpArgK, OPF_SETA)               \
  X(VNLSHR,   iABC,  OpArgK, OpArgK, OPF_SETA)               \
  X(VNROTL,   iABC,  OpArgK, OpArgK, OPF_SETA)               \
  X(VNROTR,   iABC,  OpArgK, OpArgK, OPF_SETA)               \
  X(VNBNOT,   iABC,  OpArgR, OpArgN, OPF_SETA)               \
  X(VNIDIV,   iABC,  OpArgK, OpArgK, OPF_SETA)               \
  X(VNPEEK,   iABC,  OpArgR, OpArgN, OPF_SETA)               \
  X(VNPEEK2,  iABC,  OpArgR, OpArgN, OPF_SETA)               \
  X(VNPEEK4,  iABC,  OpArgR, OpArgN, OPF_SETA)               \
  X(UNM,      iABC,  OpArgR, OpArgN, OPF_SETA)               \
  X(NOT,      iABC,  OpArgR, OpArgN, OPF_SETA)               \
  X(LEN,      iABC,  OpArgR, OpArgN, OPF_SETA)               \
  X(CONCAT,   iABC,  OpArgR, OpArgR, OPF_SETA)               \
  X(JMP,      iAsBx, OpArgR, OpArgN, OPF_NONE)               \
  X(EQ,       iABC,  OpArgK, OpArgK, OPF_TEST)               \
  X(LT,       iABC,  OpArgK, OpArgK, OPF_TEST)               \
  X(LE,       iABC,  OpArgK, OpArgK, OPF_TEST)               \
  X(TEST,     iABC,  OpArgN, OpArgU, OPF_TEST)               \
  X(TESTSET,  iABC,  OpArgR, OpArgU, OPF_TEST | OPF_SETA)    \
  X(CALL,     iABC,  OpArgU, OpArgU, OPF_SETA)               \
  X(TAILCALL, iABC,  OpArgU, OpArgU, OPF_SETA)               \
  X(RETURN,   iABC,  OpArgU, OpArgN, OPF_NONE)               \
  X(FORLOOP,  iAsBx, OpArgR, OpArgN, OPF_SETA)               \
  X(FORPREP,  iAsBx, OpArgR, OpArgN, OPF_SETA)               \
  X(TFORCALL, iABC,  OpArgN, OpArgU, OPF_NONE)               \
  X(TFORLOOP, iAsBx, OpArgR, OpArgN, OPF_SETA)               \
  X(SETLIST,  iABC,  OpArgU, OpArgU, OPF_NONE)               \
  X(CLOSURE,  iABx,  OpArgU, OpArgN, OPF_SETA)               \
  X(VARARG,   iABC,  OpArgU, OpArgN, OPF_SETA)               \
  X(EXTRAARG, iAx,   OpArgU, OpArgU, OPF_NONE)

// What the operands mean (R: register, K: constant, RK: either, U: upvalue):
//   MOVE A B: R[A] = R[B]. LOADK A Bx: R[A] = K[Bx]; LOADKX takes the index
//   from the EXTRAARG after it. LOADBOOL A B C: R[A] = B != 0, then skips
//   one instruction when C != 0. LOADNIL A B: B + 1 registers from A = nil.
//   GETUPVAL A B / SETUPVAL A B: copy between R[A] and U[B].
//   GETTABUP A B C: R[A] = U[B][RK C]; GETTABLE A B C: R[A] = R[B][RK C];
//   SETTABUP A B C: U[A][RK B] = RK C; SETTABLE A B C: R[A][RK B] = RK C.
//   NEWTABLE A B C: R[A] = a table sized by the size bytes B (array) and C
//   (hash). SELF A B C: R[A+1] = R[B], R[A] = R[B][RK C].
//   ADD .. VNIDIV (two operands) A B C: R[A] = RK B op RK C. VNBNOT and the
//   peeks A B C: R[A] = op RK B. UNM, NOT, LEN A B: R[A] = op R[B].
//   CONCAT A B C: R[A] = R[B] .. ... .. R[C].
//   JMP A sBx: jump by sBx; A > 0 first closes the upvalues from R[A-1] up.
//   EQ, LT, LE A B C: unless (RK B op RK C) == A, skip the next instruction.
//   TEST A C: unless R[A] is C as a truth value, skip the next instruction.
//   TESTSET A B C: the same test on R[B]; when it holds, R[A] = R[B].
//   CALL A B C: call R[A] with B - 1 arguments (B = 0: up to the top), keep
//   C - 1 results (C = 0: all). TAILCALL A B: the same as a return.
//   RETURN A B: return B - 1 values from R[A] (B = 0: up to the top).
//   FORPREP A sBx / FORLOOP A sBx: the numeric loop over R[A] .. R[A+3].
//   TFORCALL A C: R[A+3 ..] = C results of R[A](R[A+1], R[A+2]);
//   TFORLOOP A sBx: when R[A+1] is not nil, R[A] = R[A+1] and jump.
//   SETLIST A B C: stores B values above R[A] (B = 0: up to the top) into
//   the table R[A], block C of LFIELDS_PER_FLUSH (C = 0: in the EXTRAARG).
//   CLOSURE A Bx: R[A] = a closure of nested prototype Bx.
//   VARARG A B: copies B - 1 extra arguments to R[A] .. (B = 0: all).
//   EXTRAARG Ax: the wide operand of the instruction before it.

enum OpCode {
#define VS_OPCODE_ENUM(name, layout, b, c, flags) OP_##name,
  VS_OPCODE_TABLE(VS_OPCODE_ENUM)
#undef VS_OPCODE_ENUM
};
enum { NUM_OPCODES = OP_EXTRAARG + 1 };
static_assert(NUM_OPCODES == 53 && OP_VNBAND == 19 && OP_VNIDIV == 28 && OP_UNM == 32,
              "opcode numbers");

// Mode byte of each opcode: layout in bits 0-1, C's kind in 2-3, B's kind
// in 4-5, OPF_SETA and OPF_TEST above.
extern const lu_byte luaP_opmodes[NUM_OPCODES];
// Opcode names as listings print them, ending with a null entry.
extern const char *const luaP_opnames[NUM_OPCODES + 1];

inline OpMode getOpMode(int op) { return OpMode(luaP_opmodes[op] & 3); }
inline OpArgMask getBMode(int op) { return OpArgMask((luaP_opmodes[op] >> 4) & 3); }
inline OpArgMask getCMode(int op) { return OpArgMask((luaP_opmodes[op] >> 2) & 3); }
inline bool testAMode(int op) { return (luaP_opmodes[op] & OPF_SETA) != 0; }
inline bool testTMode(int op) { return (luaP_opmodes[op] & OPF_TEST) != 0; }

// ---- reading and writing fields ----

// A field of `bits` bits at bit `pos`.
template <int pos, int bits>
struct InsField {
  static constexpr Instruction mask = ((Instruction(1) << bits) - 1) << pos;
  static constexpr int get(Instruction i) { return int((i & mask) >> pos); }
  static void set(Instruction &i, int v) { i = (i & ~mask) | ((Instruction(v) << pos) & mask); }
};
using FieldOp = InsField<POS_OP, SIZE_OP>;
using FieldA = InsField<POS_A, SIZE_A>;
using FieldB = InsField<POS_B, SIZE_B>;
using FieldC = InsField<POS_C, SIZE_C>;
using FieldBx = InsField<POS_Bx, SIZE_Bx>;
using FieldAx = InsField<POS_Ax, SIZE_Ax>;

inline OpCode GET_OPCODE(Instruction i) { return OpCode(FieldOp::get(i)); }
inline void SET_OPCODE(Instruction &i, int op) { FieldOp::set(i, op); }
inline int GETARG_A(Instruction i) { return FieldA::get(i); }
inline void SETARG_A(Instruction &i, int v) { FieldA::set(i, v); }
inline int GETARG_B(Instruction i) { return FieldB::get(i); }
inline void SETARG_B(Instruction &i, int v) { FieldB::set(i, v); }
inline int GETARG_C(Instruction i) { return FieldC::get(i); }
inline void SETARG_C(Instruction &i, int v) { FieldC::set(i, v); }
inline int GETARG_Bx(Instruction i) { return FieldBx::get(i); }
inline void SETARG_Bx(Instruction &i, int v) { FieldBx::set(i, v); }
inline int GETARG_Ax(Instruction i) { return FieldAx::get(i); }
inline void SETARG_Ax(Instruction &i, int v) { FieldAx::set(i, v); }
inline int GETARG_sBx(Instruction i) { return FieldBx::get(i) - MAXARG_sBx; }
inline void SETARG_sBx(Instruction &i, int v) { FieldBx::set(i, v + MAXARG_sBx); }

// Whole instructions of each layout; every operand must fit its field.
inline Instruction CREATE_ABC(int op, int a, int b, int c) {
  return Instruction(op) | Instruction(a) << POS_A | Instruction(b) << POS_B |
         Instruction(c) << POS_C;
}
inline Instruction CREATE_ABx(int op, int a, unsigned bx) {
  return Instruction(op) | Instruction(a) << POS_A | Instruction(bx) << POS_Bx;
}
inline Instruction CREATE_Ax(int op, int ax) { return Instruction(op) | Instruction(ax) << POS_Ax; }

// ---- RK operands ----
enum : int {
  BITRK = 1 << (SIZE_B - 1),  // set in an RK operand that names a constant
  MAXINDEXRK = BITRK - 1,     // the highest constant an RK operand can name
  NO_REG = MAXARG_A,          // an A field that names no register
};
inline bool ISK(int rk) { return (rk & BITRK) != 0; }
inline int INDEXK(int rk) { return rk & ~BITRK; }
inline int RKASK(int k) { return k | BITRK; }

// How many list items one SETLIST stores at most.
enum { LFIELDS_PER_FLUSH = 50 };
