// The instruction loop.
//
// One activation of luaV_execute runs script calls until a RETURN leaves a
// call that it did not enter itself. A CALL of a script closure opens the
// callee's frame and goes on in the same activation (the record is marked
// CIST_REENTRY), and that callee's RETURN comes back to its caller's frame
// here too; a tail call reuses the caller's record. C functions, handlers
// and iterators called through luaD_call run in activations of their own.
//
// The activation's locals, and what keeps them true:
//   ci     the running call (L->ci), fn its closure;
//   pc     the next instruction. ci->u.l.savedpc is brought up to date
//          (SYNC) before anything that can raise, call out, collect or
//          suspend: error lines, variable names and resumes read it there.
//   frame  ci->u.l.base, register 0. Anything that may move the stack (a
//          call out, a collector step, a growth) makes it stale: REFRESH
//          reloads it.
//   konst  the constants of the running function.
//   cyc    the slice's cycle count, which cpu_cycles_slice holds only
//          after a SYNC: the same points bring it up to date, since
//          whatever the loop calls may read or charge it. After a call
//          out that may charge (C functions, handlers, concatenation,
//          "^", the peeks) REFRESH reads it back.
//   L->top == ci->top, except from an instruction that leaves an open top
//          (CALL with C = 0, VARARG with B = 0) to the one that takes it.
//
// Bulk work (vs_limits.h) is charged into cyc by the instructions that copy
// or store an open list of values (VARARG, RETURN, SETLIST and a script
// TAILCALL up to the top); the helpers
// that compare long strings or search a border charge cpu_cycles_slice,
// so the paths that reach them write cyc out before and read it back after.
//
// Every fetch makes the budget check before the instruction is charged;
// a comparison or test that holds takes the JMP after it without a fetch
// of its own, and TFORCALL goes straight into its TFORLOOP, so neither
// companion is checked, charged or counted.
//
// Dispatch is one indirect jump at the end of every opcode's code, through
// a table of label addresses (GCC's computed goto).
#include <cstring>

#include "vs_console.h"
#include "vs_debug.h"
#include "vs_do.h"
#include "vs_func.h"
#include "vs_gc.h"
#include "vs_opcodes.h"
#include "vs_table.h"
#include "vs_vm.h"

#if defined(__GNUC__)
#define VS_RARELY(c) __builtin_expect(!!(c), 0)
#define VS_MOSTLY(c) __builtin_expect(!!(c), 1)
#else
#define VS_RARELY(c) (c)
#define VS_MOSTLY(c) (c)
#endif

namespace {

bool counting = false;
uint64_t executed = 0;

// ---- what the opcodes share, out of the loop ----

// The cached closure of p, when its upvalues are the ones a new closure
// made here would get.
Closure *cached_closure(Proto *p, UpVal **outer, StkId frame) {
  Closure *hit = p->cache;
  if (hit == nullptr) return nullptr;
  for (int n = 0; n < p->sizeupvalues; n++) {
    const Upvaldesc &d = p->upvalues[n];
    const TValue *want = d.instack ? frame + d.idx : outer[d.idx]->v;
    if (hit->l.upvals[n]->v != want) return nullptr;
  }
  return hit;
}

// A new closure of p into slot `to` (anchored there before its upvalues
// are found or made), which then becomes p's cached one.
void make_closure(lua_State *L, Proto *p, UpVal **outer, StkId frame, StkId to) {
  Closure *c = luaF_newLclosure(L, p->sizeupvalues);
  c->l.p = p;
  setclLvalue(L, to, &c->l);
  for (int n = 0; n < p->sizeupvalues; n++) {
    const Upvaldesc &d = p->upvalues[n];
    c->l.upvals[n] = d.instack ? luaF_findupval(L, frame + d.idx) : outer[d.idx];
  }
  luaC_barrierproto(L, p, c);
  p->cache = c;
}

// A number into a slot: the raw value zero-extended over the whole value
// word in one store (what setnvalue leaves there), then the tag.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the number is the low half of the word");
inline void put_number(TValue *slot, lua_Number n) {
  const uint64_t word = uint32_t(n);
  std::memcpy(&slot->value_, &word, sizeof word);
  slot->tt_ = LUA_TNUMBER;
}

// The fast half of an index read: a table that has the key, or whose
// metatable is known to have no "__index". False when the chain must
// answer; *own is then the table's own (nil) entry, or null for no table.
inline bool quick_read(const TValue *t, const TValue *key, TValue *out, const TValue **own) {
  *own = nullptr;
  if (!ttistable(t) || ttislngstring(key)) return false;  // a long key may charge its compare
  Table *tab = hvalue(t);
  const TValue *v = vs_raw_get(tab, key);
  if (ttisnil(v) && tab->metatable != nullptr && !(tab->metatable->flags & (1u << TM_INDEX))) {
    *own = v;
    return false;
  }
  *out = *v;
  return true;
}

// The fast half of an index write: into a table that has the key, or whose
// metatable is known to have no "__newindex" (a new key may raise or
// allocate: the counter must be saved). On false, *own as for quick_read.
inline bool quick_write(lua_State *L, const TValue *t, const TValue *key, const TValue *val,
                        const TValue **own) {
  *own = nullptr;
  if (!ttistable(t) || ttislngstring(key)) return false;  // as in quick_read
  Table *tab = hvalue(t);
  TValue *cell = const_cast<TValue *>(vs_raw_get(tab, key));
  if (ttisnil(cell)) {
    if (tab->metatable != nullptr && !(tab->metatable->flags & (1u << TM_NEWINDEX))) {
      *own = cell;
      return false;
    }
    if (cell == luaO_nilobject) cell = luaH_newkey(L, tab, key);
  }
  setobj2t(L, cell, val);
  tab->flags = 0;  // it may be a metatable: its absence cache is stale now
  luaC_barrierback(L, tab, val);
  return true;
}

// The budget check fired at the instruction just taken (the saved counter
// points past it). Returns when the instruction is to run anyway (the call
// was resumed after a suspension); otherwise the coroutine is suspended
// and the yield thrown, or the yield is refused with an error.
[[gnu::noinline, gnu::cold]] void budget_fired(lua_State *L, CallInfo *ci) {
  L->yielded_to_escape_slice = 1;
  if (ci->callstatus & CIST_BUDGET) {
    ci->callstatus &= lu_byte(~CIST_BUDGET);
    return;
  }
  lua_yieldk(L, 0, 0, nullptr);  // marks the thread suspended, or raises
  ci->u.l.savedpc--;             // this instruction runs when resumed
  ci->callstatus |= CIST_BUDGET;
  ci->func = L->top - 1;         // no values go to the resumer
  luaD_throw(L, LUA_YIELD);
}

[[noreturn, gnu::noinline]] void for_error(lua_State *L, const char *what) {
  luaG_runerror(L, "'for' %s must be a number", what);
}

// ---- the loop ----

// RK operands: a constant, or a register.
#define RK(x) (ISK(x) ? konst + INDEXK(x) : frame + (x))
#define SYNC()                           \
  do {                                   \
    ci->u.l.savedpc = pc;                \
    cpu_cycles_slice = int32_t(cyc);     \
  } while (0)
#define REFRESH()                   \
  do {                              \
    frame = ci->u.l.base;            \
    cyc = uint32_t(cpu_cycles_slice); \
  } while (0)
// Fetch, budget check, dispatch.
#define DISPATCH()                                                                   \
  do {                                                                               \
    i = *pc++;                                                                       \
    if (VS_RARELY(int32_t(cyc | uint32_t(cpu_superyield)) > cpu_cycles_slice_max)) \
      goto budget;                                                                   \
    goto *kJump[i & 0x3fu];                                                          \
  } while (0)
// The charge of the instruction being run (and its count, when counting).
#define CHARGE(n)           \
  do {                      \
    cyc += (n);             \
    if (kCount) executed++; \
  } while (0)
// Bulk work of n values on top of the instruction's charge.
#define CHARGE_BULK(n)                                                                   \
  do {                                                                                   \
    const ptrdiff_t n_ = (n);                                                            \
    if (VS_RARELY(n_ >= ptrdiff_t(2 * kFreeBulkUnits))) cyc = vs_cycles_plus(cyc, vs_bulk_cycles(size_t(n_))); \
  } while (0)
// The JMP after a comparison or test that holds, run as part of it.
#define TAKE_JUMP()                                           \
  do {                                                        \
    const Instruction j = *pc;                                \
    if (GETARG_A(j) != 0) luaF_close(L, frame + GETARG_A(j) - 1); \
    pc += GETARG_sBx(j) + 1;                                  \
  } while (0)
// A collector step when one is due, with the stack's live part ending at
// `end` meanwhile.
#define COLLECT_BELOW(end)         \
  do {                             \
    if (G(L)->GCdebt > 0) {        \
      SYNC();                   \
      L->top = (end);              \
      luaC_step(L);                \
      L->top = ci->top;            \
      REFRESH();                   \
    }                              \
  } while (0)

// Two-operand operators: the raw operation when both are numbers, else
// luaV_arith. An operation that may charge (CHARGING) has the counter
// written out before and read back after.
#define PURE false
#define CHARGING true
#define BINARY(NAME, COST, RESULT, EVENT, MAY_CHARGE)              \
  op_##NAME : {                                                    \
    CHARGE(COST);                                                  \
    const TValue *x = RK(GETARG_B(i)), *y = RK(GETARG_C(i));       \
    slot = frame + GETARG_A(i);                                    \
    if (VS_MOSTLY(ttisnumber(x) && ttisnumber(y))) {               \
      const lua_Number a = nvalue(x), b = nvalue(y);               \
      (void)b;                                                     \
      if (MAY_CHARGE) cpu_cycles_slice = int32_t(cyc);             \
      put_number(slot, (RESULT));                                  \
      if (MAY_CHARGE) cyc = uint32_t(cpu_cycles_slice);            \
    } else {                                                       \
      SYNC();                                                      \
      luaV_arith(L, slot, x, y, EVENT);                            \
      REFRESH();                                                   \
    }                                                              \
    DISPATCH();                                                    \
  }

// R(A) = t[key]: the table's own answer, else the handler chain from the
// lookup already made.
#define READ_INDEX(T, KEY)                                  \
  do {                                                      \
    const TValue *t_ = (T);                                 \
    TValue *key_ = (KEY);                                   \
    const TValue *own_;                                     \
    slot = frame + GETARG_A(i);                             \
    if (!quick_read(t_, key_, slot, &own_)) {               \
      SYNC();                                               \
      vs_gettable_from(L, t_, key_, slot, own_);            \
      REFRESH();                                            \
    }                                                       \
  } while (0)
// t[RK(B)] = RK(C), the same way.
#define WRITE_INDEX(T)                                            \
  do {                                                            \
    const TValue *t_ = (T);                                       \
    TValue *key_ = RK(GETARG_B(i)), *val_ = RK(GETARG_C(i));      \
    const TValue *own_;                                           \
    SYNC();                                                       \
    if (!quick_write(L, t_, key_, val_, &own_)) {                 \
      vs_settable_from(L, t_, key_, val_, own_);                  \
      REFRESH();                                                  \
    }                                                             \
  } while (0)

// A comparison that holds as A wants takes the JMP after it; else it is
// skipped.
#define JUMP_IF(holds)                  \
  do {                                  \
    if ((holds) == (GETARG_A(i) != 0))  \
      TAKE_JUMP();                      \
    else                                \
      pc++;                             \
  } while (0)
// LT and LE: signed numbers in line, everything else through luaV_.
#define ORDER(NAME, OP, SLOW)                                 \
  op_##NAME : {                                               \
    CHARGE(2);                                                \
    const TValue *x = RK(GETARG_B(i)), *y = RK(GETARG_C(i));  \
    bool holds;                                               \
    if (ttisnumber(x) && ttisnumber(y)) {                     \
      holds = nvalue(x) OP nvalue(y);                         \
    } else {                                                  \
      SYNC();                                                 \
      holds = SLOW(L, x, y) != 0;                             \
      REFRESH();                                              \
    }                                                         \
    JUMP_IF(holds);                                           \
    DISPATCH();                                               \
  }

template <bool kCount>
void run(lua_State *L) {
  static void *const kJump[64] = {
      &&op_MOVE,     &&op_LOADK,    &&op_LOADKX,   &&op_LOADBOOL, &&op_LOADNIL,  &&op_GETUPVAL,
      &&op_GETTABUP, &&op_GETTABLE, &&op_SETTABUP, &&op_SETUPVAL, &&op_SETTABLE, &&op_NEWTABLE,
      &&op_SELF,     &&op_ADD,      &&op_SUB,      &&op_MUL,      &&op_DIV,      &&op_MOD,
      &&op_POW,      &&op_VNBAND,   &&op_VNBOR,    &&op_VNBXOR,   &&op_VNSHL,    &&op_VNSHR,
      &&op_VNLSHR,   &&op_VNROTL,   &&op_VNROTR,   &&op_VNBNOT,   &&op_VNIDIV,   &&op_VNPEEK,
      &&op_VNPEEK2,  &&op_VNPEEK4,  &&op_UNM,      &&op_NOT,      &&op_LEN,      &&op_CONCAT,
      &&op_JMP,      &&op_EQ,       &&op_LT,       &&op_LE,       &&op_TEST,     &&op_TESTSET,
      &&op_CALL,     &&op_TAILCALL, &&op_RETURN,   &&op_FORLOOP,  &&op_FORPREP,  &&op_TFORCALL,
      &&op_TFORLOOP, &&op_SETLIST,  &&op_CLOSURE,  &&op_VARARG,   &&op_NOTHING,  &&op_NOTHING,
      &&op_NOTHING,  &&op_NOTHING,  &&op_NOTHING,  &&op_NOTHING,  &&op_NOTHING,  &&op_NOTHING,
      &&op_NOTHING,  &&op_NOTHING,  &&op_NOTHING,  &&op_NOTHING,
  };
  static_assert(OP_VARARG == 51 && OP_EXTRAARG == 52, "jump table order");
  CallInfo *ci = L->ci;
  uint32_t cyc = uint32_t(cpu_cycles_slice);
  LClosure *fn;
  TValue *konst;
  StkId frame, slot;
  const Instruction *pc;
  Instruction i;

enter:  // a script call starts or goes on
  fn = clLvalue(ci->func);
  konst = fn->p->k;
  frame = ci->u.l.base;
  pc = ci->u.l.savedpc;
  DISPATCH();

budget:
  SYNC();
  budget_fired(L, ci);
  goto *kJump[GET_OPCODE(i)];

op_MOVE:
  CHARGE(1);
  setobjs2s(L, frame + GETARG_A(i), frame + GETARG_B(i));
  DISPATCH();

op_LOADK:
  CHARGE(1);
  setobj2s(L, frame + GETARG_A(i), konst + GETARG_Bx(i));
  DISPATCH();

op_LOADKX:
  CHARGE(2);
  setobj2s(L, frame + GETARG_A(i), konst + GETARG_Ax(*pc));
  pc++;  // its EXTRAARG
  DISPATCH();

op_LOADBOOL:
  CHARGE(2);
  setbvalue(frame + GETARG_A(i), GETARG_B(i));
  if (GETARG_C(i) != 0) pc++;
  DISPATCH();

op_LOADNIL: {
  CHARGE(2);
  slot = frame + GETARG_A(i);
  for (StkId end = slot + GETARG_B(i); slot <= end; slot++) setnilvalue(slot);
  DISPATCH();
}

op_GETUPVAL:
  CHARGE(2);
  setobj2s(L, frame + GETARG_A(i), fn->upvals[GETARG_B(i)]->v);
  DISPATCH();

op_GETTABUP:
  CHARGE(2);
  READ_INDEX(fn->upvals[GETARG_B(i)]->v, RK(GETARG_C(i)));
  DISPATCH();

op_GETTABLE:
  CHARGE(2);
  READ_INDEX(frame + GETARG_B(i), RK(GETARG_C(i)));
  DISPATCH();

op_SETTABUP:
  CHARGE(2);
  WRITE_INDEX(fn->upvals[GETARG_A(i)]->v);
  DISPATCH();

op_SETUPVAL: {
  CHARGE(2);
  UpVal *uv = fn->upvals[GETARG_B(i)];
  slot = frame + GETARG_A(i);
  setobj(L, uv->v, slot);
  luaC_barrier(L, uv, slot);
  DISPATCH();
}

op_SETTABLE:
  CHARGE(2);
  WRITE_INDEX(frame + GETARG_A(i));
  DISPATCH();

op_NEWTABLE: {
  CHARGE(2);
  slot = frame + GETARG_A(i);
  const int narray = GETARG_B(i), nhash = GETARG_C(i);
  SYNC();
  Table *made = luaH_new(L);
  sethvalue(L, slot, made);
  if (narray != 0 || nhash != 0) luaH_resize(L, made, luaO_fb2int(narray), luaO_fb2int(nhash));
  COLLECT_BELOW(slot + 1);
  DISPATCH();
}

op_SELF:
  CHARGE(2);
  setobjs2s(L, frame + GETARG_A(i) + 1, frame + GETARG_B(i));
  READ_INDEX(frame + GETARG_B(i), RK(GETARG_C(i)));
  DISPATCH();

  BINARY(ADD, 1, fx_add(a, b), TM_ADD, PURE)
  BINARY(SUB, 1, fx_sub(a, b), TM_SUB, PURE)
  BINARY(MUL, 2, vn_fmul(a, b), TM_MUL, PURE)
  BINARY(DIV, 2, vn_fdiv(a, b), TM_DIV, PURE)
  BINARY(MOD, 2, vn_fmod(a, b), TM_MOD, PURE)
  BINARY(POW, 2, vn_fpow(a, b), TM_POW, CHARGING)
  BINARY(VNBAND, 1, a & b, TM_AND, PURE)
  BINARY(VNBOR, 1, a | b, TM_OR, PURE)
  BINARY(VNBXOR, 1, a ^ b, TM_XOR, PURE)
  BINARY(VNSHL, 1, vorn5_shl(a, b), TM_SHL, PURE)
  BINARY(VNSHR, 1, vorn5_ashr(a, b), TM_SHR, PURE)
  BINARY(VNLSHR, 1, vorn5_lshr(a, b), TM_LSHR, PURE)
  BINARY(VNROTL, 1, vorn5_rotl(a, b), TM_ROTL, PURE)
  BINARY(VNROTR, 1, vorn5_rotr(a, b), TM_ROTR, PURE)
  // The unary console operators carry the constant 0 in C: both operands
  // are decoded, and the handler gets (operand, 0).
  BINARY(VNBNOT, 1, ~a, TM_NOT, PURE)
  BINARY(VNIDIV, 2, fx_wrap(uint32_t(vn_fdiv(a, b)) & 0xffff0000u), TM_IDIV, PURE)
  BINARY(VNPEEK, 1, vorn5_peek_1(a), TM_PEEK, CHARGING)
  BINARY(VNPEEK2, 1, vorn5_peek_2(a), TM_PEEK2, CHARGING)
  BINARY(VNPEEK4, 1, vorn5_peek_4(a), TM_PEEK4, CHARGING)

op_UNM: {
  CHARGE(1);
  StkId x = frame + GETARG_B(i);
  slot = frame + GETARG_A(i);
  if (ttisnumber(x)) {
    put_number(slot, fx_neg(nvalue(x)));
  } else {
    SYNC();
    luaV_arith(L, slot, x, x, TM_UNM);
    REFRESH();
  }
  DISPATCH();
}

op_NOT:
  CHARGE(2);
  setbvalue(frame + GETARG_A(i), l_isfalse(frame + GETARG_B(i)) ? 1 : 0);
  DISPATCH();

op_LEN: {
  CHARGE(2);
  StkId x = frame + GETARG_B(i);
  slot = frame + GETARG_A(i);
  if (ttisstring(x)) {
    put_number(slot, fx_from_int(int64_t(tsvalue(x)->len)));
  } else if (ttistable(x) && hvalue(x)->metatable == nullptr) {
    cpu_cycles_slice = int32_t(cyc);  // a long border search charges
    put_number(slot, fx_from_int(luaH_getn(hvalue(x))));
    cyc = uint32_t(cpu_cycles_slice);
  } else {
    SYNC();
    luaV_objlen(L, slot, x);
    REFRESH();
  }
  DISPATCH();
}

op_CONCAT: {
  CHARGE(2);
  const int first = GETARG_B(i), last = GETARG_C(i);
  L->top = frame + last + 1;  // the operands are the top of the stack
  SYNC();
  luaV_concat(L, last - first + 1);
  REFRESH();
  slot = frame + GETARG_A(i);
  StkId joined = frame + first;
  setobjs2s(L, slot, joined);
  COLLECT_BELOW(slot >= joined ? slot + 1 : joined);
  L->top = ci->top;
  DISPATCH();
}

op_JMP: {
  CHARGE(2);
  const int a = GETARG_A(i);
  if (a != 0) luaF_close(L, frame + a - 1);
  pc += GETARG_sBx(i);
  DISPATCH();
}

op_EQ: {
  CHARGE(2);
  const TValue *x = RK(GETARG_B(i)), *y = RK(GETARG_C(i));
  bool same;
  if (!ttisequal(x, y)) {
    same = false;
  } else if (ttisnumber(x)) {
    same = nvalue(x) == nvalue(y);
  } else if (ttistable(x) || ttisuserdata(x)) {  // these may ask "__eq"
    SYNC();
    same = luaV_equalobj_(L, x, y) != 0;
    REFRESH();
  } else if (ttislngstring(x)) {  // compared by bytes, which charges
    cpu_cycles_slice = int32_t(cyc);
    same = luaS_eqlngstr(rawtsvalue(x), rawtsvalue(y)) != 0;
    cyc = uint32_t(cpu_cycles_slice);
  } else {
    same = luaV_rawequalobj(x, y);
  }
  JUMP_IF(same);
  DISPATCH();
}

  ORDER(LT, <, luaV_lessthan)
  ORDER(LE, <=, luaV_lessequal)

op_TEST:
  CHARGE(2);
  if (l_isfalse(frame + GETARG_A(i)) == (GETARG_C(i) != 0))
    pc++;
  else
    TAKE_JUMP();
  DISPATCH();

op_TESTSET: {
  CHARGE(2);
  StkId x = frame + GETARG_B(i);
  if (l_isfalse(x) == (GETARG_C(i) != 0)) {
    pc++;
  } else {
    setobjs2s(L, frame + GETARG_A(i), x);
    TAKE_JUMP();
  }
  DISPATCH();
}

op_CALL: {
  CHARGE(2);
  slot = frame + GETARG_A(i);
  const int nargs1 = GETARG_B(i), want = GETARG_C(i) - 1;
  if (nargs1 != 0) L->top = slot + nargs1;  // else the previous instruction left the top
  SYNC();
  switch (rttype(slot)) {
    case ctb(LUA_TLCL): {
      // The callee's closure is at hand: no need to read it back from its
      // record (the object stays put when the stack moves).
      LClosure *callee = clLvalue(slot);
      ci = vs_open_frame(L, slot, want, CIST_LUA | CIST_REENTRY);
      fn = callee;
      konst = callee->p->k;
      frame = ci->u.l.base;
      pc = callee->p->code;
      DISPATCH();
    }
    case LUA_TLCF:
      vs_call_c(L, slot, want, fvalue(slot));
      goto c_returned;
    case ctb(LUA_TCCL):
      vs_call_c(L, slot, want, clCvalue(slot)->f);
      goto c_returned;
    case LUA_TFCF:
      vs_call_fast(L, slot, want);
      goto c_returned;
    default: break;
  }
  if (luaD_precall(L, slot, want)) {  // a C function ran
  c_returned:
    if (VS_RARELY(L->status == LUA_YIELD)) return;  // it yielded by returning: leave as it is
    if (want >= 0) L->top = ci->top;
    REFRESH();
    DISPATCH();
  }
  ci = L->ci;  // "__call" gave a script closure
  ci->callstatus |= CIST_REENTRY;
  goto enter;
}

op_TAILCALL: {
  CHARGE(2);
  slot = frame + GETARG_A(i);
  if (GETARG_B(i) != 0) L->top = slot + GETARG_B(i);
  SYNC();
  if (!ttisfunction(slot)) slot = vs_insert_call_handler(L, slot);
  if (!ttisLclosure(slot)) {  // a C function runs here; the RETURN after takes its results
    luaD_precall(L, slot, LUA_MULTRET);
    if (VS_RARELY(L->status == LUA_YIELD)) return;  // as in CALL
    REFRESH();
    DISPATCH();
  }
  // The callee takes over the running call's record and the stack from its
  // function slot up.
  if (fn->p->sizep > 0) luaF_close(L, ci->u.l.base);
  StkId to = ci->func;
  const int moved = int(L->top - slot);
  if (GETARG_B(i) == 0) CHARGE_BULK(moved);  // an open argument list
  for (int n = 0; n < moved; n++) setobjs2s(L, to + n, slot + n);
  L->top = to + moved;
  const int status = ci->callstatus | CIST_TAIL;
  const int wanted = ci->nresults;
  L->ci = ci->previous;
  ci = vs_open_frame(L, to, wanted, status);
  goto enter;
}

op_RETURN: {
  CHARGE(2);
  slot = frame + GETARG_A(i);
  if (GETARG_B(i) != 0)
    L->top = slot + GETARG_B(i) - 1;
  else
    CHARGE_BULK(L->top - slot);  // an open list (a fixed one is the code's own size)
  if (fn->p->sizep > 0) luaF_close(L, frame);
  const bool here = (ci->callstatus & CIST_REENTRY) != 0;
  const int wanted = vs_close_frame(L, slot);
  if (!here) {  // the call was entered from outside
    cpu_cycles_slice = int32_t(cyc);
    return;
  }
  ci = L->ci;
  if (wanted != LUA_MULTRET) L->top = ci->top;
  goto enter;
}

op_FORLOOP: {
  CHARGE(2);
  slot = frame + GETARG_A(i);
  const int32_t step = nvalue(slot + 2), limit = nvalue(slot + 1);
  const int32_t next = fx_add(nvalue(slot), step);
  if (step > 0 ? next <= limit : (step < 0 && next >= limit)) {
    pc += GETARG_sBx(i);
    put_number(slot, next);
    put_number(slot + 3, next);
    // The next step would pass an end of the 32-bit range: stop after this one.
    if (step > 0 ? (next >= 0 && step >= INT32_MAX - next)
                 : (next < 0 && int64_t(step) < int64_t(INT32_MIN) - next))
      put_number(slot + 2, 0);
  }
  DISPATCH();
}

op_FORPREP: {
  CHARGE(2);
  slot = frame + GETARG_A(i);
  TValue s0, s1, s2;
  const TValue *init = luaV_tonumber(slot, &s0);
  const TValue *limit = init ? luaV_tonumber(slot + 1, &s1) : nullptr;
  const TValue *step = limit ? luaV_tonumber(slot + 2, &s2) : nullptr;
  if (step == nullptr) {
    SYNC();
    for_error(L, init == nullptr ? "initial value" : limit == nullptr ? "limit" : "step");
  }
  const lua_Number v0 = nvalue(init), v1 = nvalue(limit), v2 = nvalue(step);
  put_number(slot, fx_sub(v0, v2));
  put_number(slot + 1, v1);
  put_number(slot + 2, v2);
  pc += GETARG_sBx(i);
  DISPATCH();
}

op_TFORCALL: {
  CHARGE(2);
  slot = frame + GETARG_A(i);
  StkId call = slot + 3;  // iterator(state, control) above the loop's registers
  setobjs2s(L, call, slot);
  setobjs2s(L, call + 1, slot + 1);
  setobjs2s(L, call + 2, slot + 2);
  L->top = call + 3;
  SYNC();
  if (ttislcf(call) && L->nCcalls + 1 < LUAI_MAXCCALLS) {
    // A light C iterator (next, say): the call luaD_call would make, inline.
    L->nCcalls++;
    vs_call_c(L, call, GETARG_C(i), fvalue(call));
    L->nCcalls--;
  } else {
    luaD_call(L, call, GETARG_C(i), 1);
  }
  L->top = ci->top;
  REFRESH();
  i = *pc++;  // its TFORLOOP, taken without a fetch of its own
  goto tforloop;
}

op_TFORLOOP:
  CHARGE(2);
tforloop:
  slot = frame + GETARG_A(i);
  if (!ttisnil(slot + 1)) {
    setobjs2s(L, slot, slot + 1);
    pc += GETARG_sBx(i);
  }
  DISPATCH();

op_SETLIST: {
  CHARGE(2);
  slot = frame + GETARG_A(i);
  int n = GETARG_B(i), block = GETARG_C(i);
  if (n == 0) {
    n = int(L->top - slot) - 1;  // up to the top an open call left
    CHARGE_BULK(n);
  }
  if (block == 0) block = GETARG_Ax(*pc++);
  SYNC();
  if (!ttistable(slot)) luaG_typeerror(L, slot, "index");  // only crafted code gets here
  Table *h = hvalue(slot);
  int last = (block - 1) * LFIELDS_PER_FLUSH + n;
  if (last > h->sizearray) luaH_resizearray(L, h, last);
  for (; n > 0; n--) luaH_setint(L, h, last--, slot + n);
  L->top = ci->top;
  DISPATCH();
}

op_CLOSURE: {
  CHARGE(2);
  slot = frame + GETARG_A(i);
  Proto *np = fn->p->p[GETARG_Bx(i)];
  SYNC();
  Closure *c = cached_closure(np, fn->upvals, frame);
  if (c != nullptr)
    setclLvalue(L, slot, &c->l);
  else
    make_closure(L, np, fn->upvals, frame, slot);
  COLLECT_BELOW(slot + 1);
  DISPATCH();
}

op_VARARG: {
  CHARGE(2);
  const int extras = int(frame - ci->func) - 1 - fn->p->numparams;
  int want = GETARG_B(i) - 1;
  if (want < 0) {  // all of them, up to a new open top
    want = extras;
    CHARGE_BULK(want);
    if (L->stack_last - L->top <= extras) {
      SYNC();
      luaD_growstack(L, extras);
      REFRESH();
    }
    L->top = frame + GETARG_A(i) + extras;
  }
  slot = frame + GETARG_A(i);
  for (int n = 0; n < want; n++) {
    if (n < extras)
      setobjs2s(L, slot + n, frame - extras + n);
    else
      setnilvalue(slot + n);
  }
  DISPATCH();
}

op_NOTHING:  // EXTRAARG and the unused opcodes
  CHARGE(2);
  DISPATCH();
}

#undef BINARY
#undef ORDER

}  // namespace

void luaV_execute(lua_State *L) {
  if (counting)
    run<true>(L);
  else
    run<false>(L);
}

void luaV_setcounting(bool on) {
  counting = on;
  executed = 0;
}

uint64_t luaV_instructioncount() { return executed; }

void luaV_finishOp(lua_State *L) {
  CallInfo *const ci = L->ci;
  StkId frame = ci->u.l.base;
  const Instruction i = *(ci->u.l.savedpc - 1);  // the instruction that waited
  const OpCode op = GET_OPCODE(i);
  switch (op) {
    case OP_CALL:
      if (GETARG_C(i) != 0) L->top = ci->top;  // a fixed count of results
      return;
    case OP_GETTABUP:
    case OP_GETTABLE:
    case OP_SELF:
    case OP_LEN:
    value_on_top:
      // The handler's result is on top: it is the instruction's value.
      L->top--;
      setobjs2s(L, frame + GETARG_A(i), L->top);
      return;
    case OP_EQ:
    case OP_LT:
    case OP_LE: {
      bool holds = !l_isfalse(L->top - 1);
      L->top--;
      if (op == OP_LE) {
        // Answered by "__lt" (as not b < a) when the first operand has no "__le".
        const int b = GETARG_B(i);
        const TValue *first = ISK(b) ? clLvalue(ci->func)->p->k + INDEXK(b) : frame + b;
        if (ttisnil(luaT_gettmbyobj(L, first, TM_LE))) holds = !holds;
      }
      if (holds != (GETARG_A(i) != 0)) ci->u.l.savedpc++;  // the jump is not taken
      return;
    }
    case OP_CONCAT: {
      // The handler joined the two values below the concatenation's top at
      // the time; its result takes their place and the rest is joined now.
      StkId result = L->top - 1;
      StkId pair = result - 2;
      const int left = int(pair - (frame + GETARG_B(i))) + 1;
      setobjs2s(L, pair, result);
      if (left > 1) {
        L->top = pair + 1;
        luaV_concat(L, left);
      }
      setobjs2s(L, ci->u.l.base + GETARG_A(i), L->top - 1);
      L->top = ci->top;
      return;
    }
    case OP_TFORCALL: L->top = ci->top; return;
    default:
      if (op >= OP_ADD && op <= OP_UNM) goto value_on_top;  // the operators
      return;
  }
}
