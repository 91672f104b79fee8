// The instruction set of the script VM (module luaP_): 53 opcodes in
// 32-bit instructions.
//
//   bits 0-5 opcode | 6-13 A | 14-22 C | 23-31 B      (iABC)
//   bits 0-5 opcode | 6-13 A | 14-31 Bx                (iABx, iAsBx: sBx = Bx - 131071)
//   bits 0-5 opcode | 6-31 Ax                          (iAx)
//
// A B or C operand of 256 or more names constant (operand - 256): an RK
// operand. Opcodes 0-18 are the stock ones; 19-31 are the console's
// bitwise, shift, rotate, integer-division and peek operators, and the
// stock opcodes from UNM on follow them.
#pragma once
#include "vs_limits.h"

enum OpMode { iABC, iABx, iAsBx, iAx };

enum {
  SIZE_C = 9,
  SIZE_B = 9,
  SIZE_Bx = SIZE_C + SIZE_B,
  SIZE_A = 8,
  SIZE_Ax = SIZE_C + SIZE_B + SIZE_A,
  SIZE_OP = 6,
  POS_OP = 0,
  POS_A = POS_OP + SIZE_OP,
  POS_C = POS_A + SIZE_A,
  POS_B = POS_C + SIZE_C,
  POS_Bx = POS_C,
  POS_Ax = POS_A,
};

enum : int {
  MAXARG_Bx = (1 << SIZE_Bx) - 1,
  MAXARG_sBx = MAXARG_Bx >> 1,
  MAXARG_Ax = (1 << SIZE_Ax) - 1,
  MAXARG_A = (1 << SIZE_A) - 1,
  MAXARG_B = (1 << SIZE_B) - 1,
  MAXARG_C = (1 << SIZE_C) - 1,
};

enum OpCode {
  OP_MOVE,      // A B     R(A) := R(B)
  OP_LOADK,     // A Bx    R(A) := Kst(Bx)
  OP_LOADKX,    // A       R(A) := Kst(extra arg)
  OP_LOADBOOL,  // A B C   R(A) := (Bool)B; if (C) pc++
  OP_LOADNIL,   // A B     R(A), ..., R(A+B) := nil
  OP_GETUPVAL,  // A B     R(A) := UpValue[B]
  OP_GETTABUP,  // A B C   R(A) := UpValue[B][RK(C)]
  OP_GETTABLE,  // A B C   R(A) := R(B)[RK(C)]
  OP_SETTABUP,  // A B C   UpValue[A][RK(B)] := RK(C)
  OP_SETUPVAL,  // A B     UpValue[B] := R(A)
  OP_SETTABLE,  // A B C   R(A)[RK(B)] := RK(C)
  OP_NEWTABLE,  // A B C   R(A) := {} (array size B, hash size C, as size bytes)
  OP_SELF,      // A B C   R(A+1) := R(B); R(A) := R(B)[RK(C)]
  OP_ADD,       // A B C   R(A) := RK(B) op RK(C), for ADD .. POW
  OP_SUB,
  OP_MUL,
  OP_DIV,
  OP_MOD,
  OP_POW,
  OP_VNBAND,    // the console's two-operand operators, as ADD
  OP_VNBOR,
  OP_VNBXOR,
  OP_VNSHL,
  OP_VNSHR,
  OP_VNLSHR,
  OP_VNROTL,
  OP_VNROTR,
  OP_VNBNOT,    // A B C   R(A) := op RK(B); C names the constant 0
  OP_VNIDIV,    // A B C   R(A) := RK(B) \ RK(C)
  OP_VNPEEK,    // A B C   R(A) := peek of RK(B); C names the constant 0
  OP_VNPEEK2,
  OP_VNPEEK4,
  OP_UNM,       // A B     R(A) := -R(B)
  OP_NOT,       // A B     R(A) := not R(B)
  OP_LEN,       // A B     R(A) := length of R(B)
  OP_CONCAT,    // A B C   R(A) := R(B).. ... ..R(C)
  OP_JMP,       // A sBx   pc += sBx; if (A) close upvalues >= R(A - 1)
  OP_EQ,        // A B C   if ((RK(B) == RK(C)) ~= A) then pc++
  OP_LT,        // A B C   if ((RK(B) <  RK(C)) ~= A) then pc++
  OP_LE,        // A B C   if ((RK(B) <= RK(C)) ~= A) then pc++
  OP_TEST,      // A C     if not (R(A) <=> C) then pc++
  OP_TESTSET,   // A B C   if (R(B) <=> C) then R(A) := R(B) else pc++
  OP_CALL,      // A B C   R(A), ..., R(A+C-2) := R(A)(R(A+1), ..., R(A+B-1))
  OP_TAILCALL,  // A B C   return R(A)(R(A+1), ..., R(A+B-1))
  OP_RETURN,    // A B     return R(A), ..., R(A+B-2)
  OP_FORLOOP,   // A sBx   R(A) += R(A+2); if R(A) <?= R(A+1) then { pc += sBx; R(A+3) := R(A) }
  OP_FORPREP,   // A sBx   R(A) -= R(A+2); pc += sBx
  OP_TFORCALL,  // A C     R(A+3), ..., R(A+2+C) := R(A)(R(A+1), R(A+2))
  OP_TFORLOOP,  // A sBx   if R(A+1) ~= nil then { R(A) := R(A+1); pc += sBx }
  OP_SETLIST,   // A B C   R(A)[(C-1)*FPF+i] := R(A+i), 1 <= i <= B
  OP_CLOSURE,   // A Bx    R(A) := closure(KPROTO[Bx])
  OP_VARARG,    // A B     R(A), R(A+1), ..., R(A+B-2) = vararg
  OP_EXTRAARG,  // Ax      extra (larger) argument for the previous opcode
};
enum { NUM_OPCODES = OP_EXTRAARG + 1 };
static_assert(NUM_OPCODES == 53 && OP_UNM == 32 && OP_VNIDIV == 28, "opcode numbers");

// Operand kinds of B and C.
enum OpArgMask {
  OpArgN,  // not used
  OpArgU,  // used
  OpArgR,  // a register or a jump offset
  OpArgK,  // a constant or a register (RK)
};

// Mode byte: bits 0-1 the format, 2-3 C's kind, 4-5 B's kind, bit 6 sets A,
// bit 7 the instruction is a test (the next one is a jump).
extern const lu_byte luaP_opmodes[NUM_OPCODES];
extern const char *const luaP_opnames[NUM_OPCODES + 1];  // ends with a null

inline OpMode getOpMode(int m) { return OpMode(luaP_opmodes[m] & 3); }
inline OpArgMask getBMode(int m) { return OpArgMask((luaP_opmodes[m] >> 4) & 3); }
inline OpArgMask getCMode(int m) { return OpArgMask((luaP_opmodes[m] >> 2) & 3); }
inline bool testAMode(int m) { return (luaP_opmodes[m] & (1 << 6)) != 0; }
inline bool testTMode(int m) { return (luaP_opmodes[m] & (1 << 7)) != 0; }

// ---- fields of an instruction ----

inline Instruction vs_mask1(int n, int p) { return (~((~Instruction(0)) << n)) << p; }
inline Instruction vs_mask0(int n, int p) { return ~vs_mask1(n, p); }
inline int vs_getarg(Instruction i, int pos, int size) { return int((i >> pos) & vs_mask1(size, 0)); }
inline void vs_setarg(Instruction &i, int v, int pos, int size) {
  i = (i & vs_mask0(size, pos)) | ((Instruction(v) << pos) & vs_mask1(size, pos));
}

inline OpCode GET_OPCODE(Instruction i) { return OpCode(vs_getarg(i, POS_OP, SIZE_OP)); }
inline void SET_OPCODE(Instruction &i, int o) { vs_setarg(i, o, POS_OP, SIZE_OP); }
inline int GETARG_A(Instruction i) { return vs_getarg(i, POS_A, SIZE_A); }
inline void SETARG_A(Instruction &i, int v) { vs_setarg(i, v, POS_A, SIZE_A); }
inline int GETARG_B(Instruction i) { return vs_getarg(i, POS_B, SIZE_B); }
inline void SETARG_B(Instruction &i, int v) { vs_setarg(i, v, POS_B, SIZE_B); }
inline int GETARG_C(Instruction i) { return vs_getarg(i, POS_C, SIZE_C); }
inline void SETARG_C(Instruction &i, int v) { vs_setarg(i, v, POS_C, SIZE_C); }
inline int GETARG_Bx(Instruction i) { return vs_getarg(i, POS_Bx, SIZE_Bx); }
inline void SETARG_Bx(Instruction &i, int v) { vs_setarg(i, v, POS_Bx, SIZE_Bx); }
inline int GETARG_Ax(Instruction i) { return vs_getarg(i, POS_Ax, SIZE_Ax); }
inline void SETARG_Ax(Instruction &i, int v) { vs_setarg(i, v, POS_Ax, SIZE_Ax); }
inline int GETARG_sBx(Instruction i) { return GETARG_Bx(i) - MAXARG_sBx; }
inline void SETARG_sBx(Instruction &i, int v) { SETARG_Bx(i, v + MAXARG_sBx); }

inline Instruction CREATE_ABC(int o, int a, int b, int c) {
  return (Instruction(o) << POS_OP) | (Instruction(a) << POS_A) | (Instruction(b) << POS_B) |
         (Instruction(c) << POS_C);
}
inline Instruction CREATE_ABx(int o, int a, unsigned bc) {
  return (Instruction(o) << POS_OP) | (Instruction(a) << POS_A) | (Instruction(bc) << POS_Bx);
}
inline Instruction CREATE_Ax(int o, int a) {
  return (Instruction(o) << POS_OP) | (Instruction(a) << POS_Ax);
}

// ---- RK operands ----
enum : int {
  BITRK = 1 << (SIZE_B - 1),  // this bit set: the operand is a constant
  MAXINDEXRK = BITRK - 1,     // largest constant index an RK operand can name
  NO_REG = MAXARG_A,          // "no register" in an A field
};
inline bool ISK(int x) { return (x & BITRK) != 0; }
inline int INDEXK(int r) { return r & ~BITRK; }
inline int RKASK(int x) { return x | BITRK; }

// Values that SETLIST stores per flush.
enum { LFIELDS_PER_FLUSH = 50 };
