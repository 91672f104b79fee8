// The code generator.
//
// What it keeps for the function being built (FuncState):
//  - the code and its line of each instruction, grown together;
//  - jumps_here: the list of jumps that target the next instruction. They
//    are aimed only when that instruction is emitted, so a jump emitted
//    right there can take them along instead (a jump to a jump is never
//    made), and a LOADNIL is never widened across a pending target;
//  - last_target: the highest pc some jump is known to land on;
//  - the constants, found again through the table h.
//
// Tests that leave a value: "a or b" and "a and b" must leave a or b in a
// register. The jump out of such an expression is controlled by TESTSET,
// which copies the tested value into its target register when the jump is
// taken. When the lists are finally aimed, a TESTSET whose value is not
// needed (or is already in place) becomes a plain TEST.
#include "vs_code.h"

#include "vs_debug.h"
#include "vs_do.h"
#include "vs_gc.h"
#include "vs_mem.h"
#include "vs_string.h"
#include "vs_table.h"
#include "vs_vm.h"

namespace {

// The register need from which a function is refused.
enum { REGISTER_LIMIT = 250 };

inline Instruction &instr_of(FuncState *fn, const expdesc *x) { return fn->f->code[x->info]; }
inline bool has_jumps(const expdesc *x) { return x->on_true != x->on_false; }

// A numeral without pending jumps: an operand that can still be folded.
inline bool is_numeral(const expdesc *x) { return x->k == EXP_NUMERAL && !has_jumps(x); }

// ---- emitting ----

void patch_chain(FuncState *fn, int list, int plain_target, int value_reg, int value_target);

int emit(FuncState *fn, Instruction i) {
  Proto *f = fn->f;
  lua_State *L = fn->ls->L;
  if (fn->jumps_here != NO_JUMP) {
    int waiting = fn->jumps_here;
    fn->jumps_here = NO_JUMP;
    patch_chain(fn, waiting, fn->pc, NO_REG, fn->pc);
  }
  luaK_grow(L, f->code, f->sizecode, fn->pc, 32, MAX_INT, "opcodes");
  luaK_grow(L, f->lineinfo, f->sizelineinfo, fn->pc, 32, MAX_INT, "opcodes");
  f->code[fn->pc] = i;
  f->lineinfo[fn->pc] = fn->ls->lastline;
  return fn->pc++;
}

int emit_extra(FuncState *fn, int ax) {
  lua_assert(ax <= MAXARG_Ax);
  return emit(fn, CREATE_Ax(OP_EXTRAARG, ax));
}

// A jump instruction (JMP, FORPREP, FORLOOP, TFORLOOP) not yet aimed.
int emit_open_jump(FuncState *fn, OpCode op, int a) {
  return luaK_codeABx(fn, op, a, unsigned(NO_JUMP + MAXARG_sBx));
}

// ---- registers ----

void release_reg(FuncState *fn, int reg) {
  if (ISK(reg) || reg < fn->nactive) return;  // constants and locals stay
  fn->freereg--;
  lua_assert(reg == fn->freereg);
}

void release_exp(FuncState *fn, const expdesc *x) {
  if (x->k == EXP_REG) release_reg(fn, x->info);
}

// Releases the registers of two operands, the higher one first.
void release_pair(FuncState *fn, const expdesc *x1, int rk1, const expdesc *x2, int rk2) {
  if (rk1 > rk2) {
    release_exp(fn, x1);
    release_exp(fn, x2);
  } else {
    release_exp(fn, x2);
    release_exp(fn, x1);
  }
}

// ---- constants ----

// The index of constant v, added on first use. key is what h files it
// under: v itself, except for nil (h itself) and the number 0 (a string of
// its raw bytes). An entry of h whose constant differs from v (two
// constants sharing a key) is taken over by v.
int addk(FuncState *fn, TValue *key, TValue *v) {
  lua_State *L = fn->ls->L;
  Proto *f = fn->f;
  const TValue *known = luaH_get(fn->h, key);
  if (ttisnumber(known)) {
    int index = int(nvalue(known));
    if (luaV_rawequalobj(&f->k[index], v)) return index;
  }
  // A new constant: an entry taken over (storing a number into it needs no
  // barrier), or a new key.
  TValue *entry = ttisnil(known) ? luaH_set(L, fn->h, key) : const_cast<TValue *>(known);
  int index = fn->nk;
  setnvalue(entry, index);  // the index, unshifted
  int old_size = f->sizek;
  luaK_grow(L, f->k, f->sizek, index, 8, MAXARG_Ax, "constants");
  for (int i = old_size; i < f->sizek; i++) setnilvalue(&f->k[i]);
  setobj(L, &f->k[index], v);
  fn->nk++;
  luaC_barrier(L, f, v);
  return index;
}

int bool_constant(FuncState *fn, bool b) {
  TValue v;
  setbvalue(&v, b ? 1 : 0);
  return addk(fn, &v, &v);
}

int nil_constant(FuncState *fn) {
  TValue key, v;
  setnilvalue(&v);
  sethvalue(fn->ls->L, &key, fn->h);
  return addk(fn, &key, &v);
}

// ---- jump lists ----

// Where the jump at pc goes, or NO_JUMP at the end of its list.
int jump_target(FuncState *fn, int pc) {
  int offset = GETARG_sBx(fn->f->code[pc]);
  return offset == NO_JUMP ? NO_JUMP : pc + 1 + offset;
}

void aim_jump(FuncState *fn, int pc, int target) {
  lua_assert(target != NO_JUMP);
  int offset = target - (pc + 1);
  if (offset > MAXARG_sBx || offset < -MAXARG_sBx)
    luaX_syntaxerror(fn->ls, "control structure too long");
  SETARG_sBx(fn->f->code[pc], offset);
}

// The instruction that decides whether the jump at pc is taken: the test
// in front of it, or the jump itself.
Instruction *jump_control(FuncState *fn, int pc) {
  Instruction *at = &fn->f->code[pc];
  if (pc >= 1 && testTMode(GET_OPCODE(at[-1]))) return at - 1;
  return at;
}

// For a jump controlled by a TESTSET: when its value is wanted in
// value_reg, the copy goes there; otherwise (NO_REG, or the value is
// there already) the TESTSET becomes a TEST. False for other jumps.
bool settle_value_test(FuncState *fn, int pc, int value_reg) {
  Instruction *ctl = jump_control(fn, pc);
  if (GET_OPCODE(*ctl) != OP_TESTSET) return false;
  int tested = GETARG_B(*ctl);
  if (value_reg != NO_REG && value_reg != tested)
    SETARG_A(*ctl, value_reg);
  else
    *ctl = CREATE_ABC(OP_TEST, tested, 0, GETARG_C(*ctl));
  return true;
}

// Aims every jump of list: those that leave a value at value_target (the
// value stored into value_reg), the others at plain_target.
void patch_chain(FuncState *fn, int list, int plain_target, int value_reg, int value_target) {
  while (list != NO_JUMP) {
    int next = jump_target(fn, list);
    bool leaves_value = settle_value_test(fn, list, value_reg);
    aim_jump(fn, list, leaves_value ? value_target : plain_target);
    list = next;
  }
}

// Whether some jump of list is not a value test, so that the value it
// stands for must be made with a LOADBOOL.
bool needs_loaded_value(FuncState *fn, int list) {
  for (; list != NO_JUMP; list = jump_target(fn, list))
    if (GET_OPCODE(*jump_control(fn, list)) != OP_TESTSET) return true;
  return false;
}

// Turns every value test of list into a plain test.
void drop_values(FuncState *fn, int list) {
  for (; list != NO_JUMP; list = jump_target(fn, list)) settle_value_test(fn, list, NO_REG);
}

int cond_jump(FuncState *fn, OpCode op, int a, int b, int c) {
  luaK_codeABC(fn, op, a, b, c);
  return luaK_jump(fn);
}

// Flips the condition of the comparison behind x's jump.
void invert_test(FuncState *fn, const expdesc *x) {
  Instruction *ctl = jump_control(fn, x->info);
  lua_assert(testTMode(GET_OPCODE(*ctl)) && GET_OPCODE(*ctl) != OP_TESTSET &&
             GET_OPCODE(*ctl) != OP_TEST);
  SETARG_A(*ctl, !GETARG_A(*ctl));
}

// ---- values into registers ----

void discharge2reg(FuncState *fn, expdesc *x, int reg) {
  luaK_dischargevars(fn, x);
  switch (x->k) {
    case EXP_NIL:
      luaK_nil(fn, reg, 1);
      break;
    case EXP_TRUE:
    case EXP_FALSE:
      luaK_codeABC(fn, OP_LOADBOOL, reg, x->k == EXP_TRUE, 0);
      break;
    case EXP_CONST:
      luaK_codek(fn, reg, x->info);
      break;
    case EXP_NUMERAL:
      luaK_codek(fn, reg, luaK_numberK(fn, x->nval));
      break;
    case EXP_RELOC:
      SETARG_A(instr_of(fn, x), reg);
      break;
    case EXP_REG:
      if (x->info != reg) luaK_codeABC(fn, OP_MOVE, reg, x->info, 0);
      break;
    default:
      lua_assert(x->k == EXP_VOID || x->k == EXP_JUMP);
      return;  // nothing to load: a jump's value comes from its lists
  }
  x->k = EXP_REG;
  x->info = reg;
}

// Puts x in some register: a new one unless it is in one already.
void to_some_reg(FuncState *fn, expdesc *x) {
  if (x->k == EXP_REG) return;
  luaK_reserveregs(fn, 1);
  discharge2reg(fn, x, fn->freereg - 1);
}

int load_bool_target(FuncState *fn, int reg, int b, int skip) {
  luaK_getlabel(fn);
  return luaK_codeABC(fn, OP_LOADBOOL, reg, b, skip);
}

// Puts x, its jumps included, into register reg. Jumps that carry their
// value (TESTSET) land after the code; a comparison or a plain test lands
// on a LOADBOOL of false or true, which are made only when needed.
void exp2reg(FuncState *fn, expdesc *x, int reg) {
  discharge2reg(fn, x, reg);
  if (x->k == EXP_JUMP) luaK_concat(fn, &x->on_true, x->info);
  if (has_jumps(x)) {
    int load_false = NO_JUMP;
    int load_true = NO_JUMP;
    if (needs_loaded_value(fn, x->on_true) || needs_loaded_value(fn, x->on_false)) {
      int over = x->k == EXP_JUMP ? NO_JUMP : luaK_jump(fn);
      load_false = load_bool_target(fn, reg, 0, 1);
      load_true = load_bool_target(fn, reg, 1, 0);
      luaK_patchtohere(fn, over);
    }
    int end = luaK_getlabel(fn);
    patch_chain(fn, x->on_false, load_false, reg, end);
    patch_chain(fn, x->on_true, load_true, reg, end);
  }
  x->on_true = x->on_false = NO_JUMP;
  x->k = EXP_REG;
  x->info = reg;
}

// A jump taken when x's value is cond. A NOT just made is undone: its
// operand is tested the other way round.
int jumponcond(FuncState *fn, expdesc *x, int cond) {
  if (x->k == EXP_RELOC) {
    Instruction made = instr_of(fn, x);
    if (GET_OPCODE(made) == OP_NOT) {
      fn->pc--;
      return cond_jump(fn, OP_TEST, GETARG_B(made), 0, !cond);
    }
  }
  to_some_reg(fn, x);
  release_exp(fn, x);
  return cond_jump(fn, OP_TESTSET, NO_REG, x->info, cond);
}

void code_not(FuncState *fn, expdesc *x) {
  luaK_dischargevars(fn, x);
  switch (x->k) {
    case EXP_NIL:
    case EXP_FALSE:
      x->k = EXP_TRUE;
      break;
    case EXP_CONST:
    case EXP_NUMERAL:
    case EXP_TRUE:
      x->k = EXP_FALSE;
      break;
    case EXP_JUMP:
      invert_test(fn, x);
      break;
    case EXP_RELOC:
    case EXP_REG: {
      to_some_reg(fn, x);
      release_exp(fn, x);
      int operand = x->info;
      x->info = luaK_codeABC(fn, OP_NOT, 0, operand, 0);
      x->k = EXP_RELOC;
      break;
    }
    default:
      lua_assert(false);
  }
  // Exits on true are now exits on false and the other way round; none of
  // them can keep the old value.
  int was_true = x->on_true;
  x->on_true = x->on_false;
  x->on_false = was_true;
  drop_values(fn, x->on_false);
  drop_values(fn, x->on_true);
}

// ---- operators ----

// Folds op over two numerals into x1. Division and modulo by 0 stay for
// run time; every other operator folds with the VM's own arithmetic.
bool fold_constants(OpCode op, expdesc *x1, const expdesc *x2) {
  if (!is_numeral(x1) || !is_numeral(x2) || op > OP_VNPEEK4) return false;
  if ((op == OP_DIV || op == OP_MOD) && x2->nval == 0) return false;
  x1->nval = luaO_arith(op - OP_ADD, x1->nval, x2->nval);
  return true;
}

// An arithmetic, bitwise or one-operand instruction over x1 and x2 (the
// numeral 0 for one-operand ones), unless it folds. UNM and LEN take no
// second operand; the console's one-operand ones take the constant 0.
void codearith(FuncState *fn, OpCode op, expdesc *x1, expdesc *x2, int line) {
  if (fold_constants(op, x1, x2)) return;
  int c = (op == OP_UNM || op == OP_LEN) ? 0 : luaK_exp2RK(fn, x2);
  int b = luaK_exp2RK(fn, x1);
  release_pair(fn, x1, b, x2, c);
  x1->info = luaK_codeABC(fn, op, 0, b, c);
  x1->k = EXP_RELOC;
  luaK_fixline(fn, line);
}

// A comparison and its jump, taken when the comparison holds. > and >=
// (cond 0 for LT and LE) become < and <= with the operands swapped.
void codecomp(FuncState *fn, OpCode op, int cond, expdesc *x1, expdesc *x2) {
  int left = luaK_exp2RK(fn, x1);
  int right = luaK_exp2RK(fn, x2);
  release_exp(fn, x2);
  release_exp(fn, x1);
  if (cond == 0 && op != OP_EQ) {
    int t = left;
    left = right;
    right = t;
    cond = 1;
  }
  x1->info = cond_jump(fn, op, cond, left, right);
  x1->k = EXP_JUMP;
}

void concat_operands(FuncState *fn, expdesc *x1, expdesc *x2, int line) {
  luaK_exp2val(fn, x2);
  if (x2->k == EXP_RELOC && GET_OPCODE(instr_of(fn, x2)) == OP_CONCAT) {
    // x1 sits right below the range of x2's CONCAT: widen that one.
    Instruction &cat = instr_of(fn, x2);
    lua_assert(x1->info == GETARG_B(cat) - 1);
    release_exp(fn, x1);
    SETARG_B(cat, x1->info);
    x1->k = EXP_RELOC;
    x1->info = x2->info;
    return;
  }
  luaK_exp2nextreg(fn, x2);
  codearith(fn, OP_CONCAT, x1, x2, line);
}

}  // namespace

void *luaK_grow_(lua_State *L, void *block, int *size, size_t elem, int first, int limit,
                 const char *what) {
  if (*size >= limit) luaG_runerror(L, "too many %s (limit is %d)", what, fx_from_int(limit));
  int grown = *size > limit / 2 ? limit : (*size * 2 > first ? *size * 2 : first);
  void *bigger = luaM_reallocv(L, block, size_t(*size), size_t(grown), elem);
  *size = grown;
  return bigger;
}

// ---- instructions ----

int luaK_code(FuncState *fn, Instruction i) { return emit(fn, i); }

int luaK_codeABC(FuncState *fn, OpCode o, int a, int b, int c) {
  lua_assert(getOpMode(o) == iABC && a <= MAXARG_A && b <= MAXARG_B && c <= MAXARG_C);
  return emit(fn, CREATE_ABC(o, a, b, c));
}

int luaK_codeABx(FuncState *fn, OpCode o, int a, unsigned int bx) {
  lua_assert((getOpMode(o) == iABx || getOpMode(o) == iAsBx) && a <= MAXARG_A &&
             bx <= unsigned(MAXARG_Bx));
  return emit(fn, CREATE_ABx(o, a, bx));
}

int luaK_codek(FuncState *fn, int reg, int k) {
  if (k <= MAXARG_Bx) return luaK_codeABx(fn, OP_LOADK, reg, unsigned(k));
  int at = luaK_codeABx(fn, OP_LOADKX, reg, 0);
  emit_extra(fn, k);
  return at;
}

void luaK_fixline(FuncState *fn, int line) { fn->f->lineinfo[fn->pc - 1] = line; }

void luaK_nil(FuncState *fn, int from, int n) {
  int last = from + n - 1;
  if (fn->pc > fn->last_target) {  // no jump lands here: the previous one may grow
    Instruction *prev = &fn->f->code[fn->pc - 1];
    if (GET_OPCODE(*prev) == OP_LOADNIL) {
      int pfirst = GETARG_A(*prev);
      int plast = pfirst + GETARG_B(*prev);
      if (from <= plast + 1 && pfirst <= last + 1) {  // the ranges touch
        int lo = from < pfirst ? from : pfirst;
        int hi = last > plast ? last : plast;
        SETARG_A(*prev, lo);
        SETARG_B(*prev, hi - lo);
        return;
      }
    }
  }
  luaK_codeABC(fn, OP_LOADNIL, from, n - 1, 0);
}

void luaK_ret(FuncState *fn, int first, int nret) { luaK_codeABC(fn, OP_RETURN, first, nret + 1, 0); }

void luaK_setlist(FuncState *fn, int base, int nelems, int tostore) {
  int block = (nelems - 1) / LFIELDS_PER_FLUSH + 1;
  int count = tostore == LUA_MULTRET ? 0 : tostore;
  lua_assert(tostore != 0 && block <= MAXARG_Ax);
  if (block <= MAXARG_C) {
    luaK_codeABC(fn, OP_SETLIST, base, count, block);
  } else {
    luaK_codeABC(fn, OP_SETLIST, base, count, 0);
    emit_extra(fn, block);
  }
  fn->freereg = lu_byte(base + 1);
}

// ---- registers and constants ----

void luaK_checkstack(FuncState *fn, int n) {
  int need = fn->freereg + n;
  if (need <= fn->f->maxstacksize) return;
  if (need >= REGISTER_LIMIT) luaX_syntaxerror(fn->ls, "function or expression too complex");
  fn->f->maxstacksize = lu_byte(need);
}

void luaK_reserveregs(FuncState *fn, int n) {
  luaK_checkstack(fn, n);
  fn->freereg = lu_byte(fn->freereg + n);
}

int luaK_stringK(FuncState *fn, TString *s) {
  TValue v;
  setsvalue(fn->ls->L, &v, s);
  return addk(fn, &v, &v);
}

int luaK_numberK(FuncState *fn, lua_Number r) {
  lua_State *L = fn->ls->L;
  TValue v;
  setnvalue(&v, r);
  if (r != 0) return addk(fn, &v, &v);
  // 0 is filed under the string of its raw bytes, kept on the stack meanwhile.
  setsvalue2s(L, L->top, luaS_newlstr(L, reinterpret_cast<const char *>(&r), sizeof r));
  incr_top(L);
  int index = addk(fn, L->top - 1, &v);
  L->top--;
  return index;
}

// ---- jumps ----

int luaK_jump(FuncState *fn) {
  int joining = fn->jumps_here;  // these now go where the new jump goes
  fn->jumps_here = NO_JUMP;
  int j = emit_open_jump(fn, OP_JMP, 0);
  luaK_concat(fn, &j, joining);
  return j;
}

int luaK_getlabel(FuncState *fn) {
  fn->last_target = fn->pc;
  return fn->pc;
}

void luaK_concat(FuncState *fn, int *l1, int l2) {
  if (l2 == NO_JUMP) return;
  if (*l1 == NO_JUMP) {
    *l1 = l2;
    return;
  }
  int tail = *l1;
  for (int next = jump_target(fn, tail); next != NO_JUMP; next = jump_target(fn, tail)) tail = next;
  aim_jump(fn, tail, l2);
}

void luaK_patchlist(FuncState *fn, int list, int target) {
  if (target == fn->pc) {
    luaK_patchtohere(fn, list);
    return;
  }
  lua_assert(target < fn->pc);
  patch_chain(fn, list, target, NO_REG, target);
}

void luaK_patchtohere(FuncState *fn, int list) {
  luaK_getlabel(fn);
  luaK_concat(fn, &fn->jumps_here, list);
}

void luaK_patchclose(FuncState *fn, int list, int level) {
  for (; list != NO_JUMP; list = jump_target(fn, list)) {
    Instruction &j = fn->f->code[list];
    lua_assert(GET_OPCODE(j) == OP_JMP && (GETARG_A(j) == 0 || GETARG_A(j) >= level + 1));
    SETARG_A(j, level + 1);
  }
}

// ---- expressions ----

void luaK_setreturns(FuncState *fn, expdesc *x, int nresults) {
  if (x->k == EXP_CALL) {
    SETARG_C(instr_of(fn, x), nresults + 1);
  } else if (x->k == EXP_VARARG) {
    Instruction &va = instr_of(fn, x);
    SETARG_B(va, nresults + 1);
    SETARG_A(va, fn->freereg);
    luaK_reserveregs(fn, 1);
  }
}

void luaK_setoneret(FuncState *fn, expdesc *x) {
  if (x->k == EXP_CALL) {
    // a call leaves its one result where the function was
    x->k = EXP_REG;
    x->info = GETARG_A(instr_of(fn, x));
  } else if (x->k == EXP_VARARG) {
    SETARG_B(instr_of(fn, x), 2);
    x->k = EXP_RELOC;
  }
}

void luaK_dischargevars(FuncState *fn, expdesc *x) {
  switch (x->k) {
    case EXP_LOCAL:
      x->k = EXP_REG;
      return;
    case EXP_UPVAL:
      x->info = luaK_codeABC(fn, OP_GETUPVAL, 0, x->info, 0);
      x->k = EXP_RELOC;
      return;
    case EXP_INDEX_REG:
      release_reg(fn, x->key);
      release_reg(fn, x->tab);
      x->info = luaK_codeABC(fn, OP_GETTABLE, 0, x->tab, x->key);
      x->k = EXP_RELOC;
      return;
    case EXP_INDEX_UP:
      release_reg(fn, x->key);
      x->info = luaK_codeABC(fn, OP_GETTABUP, 0, x->tab, x->key);
      x->k = EXP_RELOC;
      return;
    case EXP_CALL:
    case EXP_VARARG:
      luaK_setoneret(fn, x);
      return;
    default:
      return;  // already a value
  }
}

void luaK_exp2nextreg(FuncState *fn, expdesc *x) {
  luaK_dischargevars(fn, x);
  release_exp(fn, x);
  luaK_reserveregs(fn, 1);
  exp2reg(fn, x, fn->freereg - 1);
}

int luaK_exp2anyreg(FuncState *fn, expdesc *x) {
  luaK_dischargevars(fn, x);
  if (x->k == EXP_REG) {
    if (!has_jumps(x)) return x->info;
    if (x->info >= fn->nactive) {  // a temporary: its jumps can land in it
      exp2reg(fn, x, x->info);
      return x->info;
    }
  }
  luaK_exp2nextreg(fn, x);
  return x->info;
}

void luaK_exp2anyregup(FuncState *fn, expdesc *x) {
  if (x->k != EXP_UPVAL || has_jumps(x)) luaK_exp2anyreg(fn, x);
}

void luaK_exp2val(FuncState *fn, expdesc *x) {
  if (has_jumps(x))
    luaK_exp2anyreg(fn, x);
  else
    luaK_dischargevars(fn, x);
}

int luaK_exp2RK(FuncState *fn, expdesc *x) {
  luaK_exp2val(fn, x);
  int k = -1;
  switch (x->k) {
    case EXP_NIL:
    case EXP_TRUE:
    case EXP_FALSE:
      // only while the new constant could still be named by an RK operand
      if (fn->nk <= MAXINDEXRK) k = x->k == EXP_NIL ? nil_constant(fn) : bool_constant(fn, x->k == EXP_TRUE);
      break;
    case EXP_NUMERAL:
      k = luaK_numberK(fn, x->nval);
      break;
    case EXP_CONST:
      k = x->info;
      break;
    default:
      break;
  }
  if (k >= 0) {
    x->k = EXP_CONST;
    x->info = k;
    if (k <= MAXINDEXRK) return RKASK(k);
  }
  return luaK_exp2anyreg(fn, x);
}

void luaK_storevar(FuncState *fn, expdesc *var, expdesc *value) {
  switch (var->k) {
    case EXP_LOCAL:
      release_exp(fn, value);
      exp2reg(fn, value, var->info);
      return;
    case EXP_UPVAL: {
      int reg = luaK_exp2anyreg(fn, value);
      luaK_codeABC(fn, OP_SETUPVAL, reg, var->info, 0);
      break;
    }
    case EXP_INDEX_REG:
    case EXP_INDEX_UP: {
      int rk = luaK_exp2RK(fn, value);
      OpCode op = var->k == EXP_INDEX_REG ? OP_SETTABLE : OP_SETTABUP;
      luaK_codeABC(fn, op, var->tab, var->key, rk);
      break;
    }
    default:
      lua_assert(false);
  }
  release_exp(fn, value);
}

void luaK_self(FuncState *fn, expdesc *obj, expdesc *key) {
  luaK_exp2anyreg(fn, obj);
  int object_reg = obj->info;
  release_exp(fn, obj);
  int base = fn->freereg;  // the method, then the object as its first argument
  luaK_reserveregs(fn, 2);
  int method = luaK_exp2RK(fn, key);
  luaK_codeABC(fn, OP_SELF, base, object_reg, method);
  release_exp(fn, key);
  obj->k = EXP_REG;
  obj->info = base;
}

void luaK_indexed(FuncState *fn, expdesc *t, expdesc *k) {
  lua_assert(!has_jumps(t) && (t->k == EXP_REG || t->k == EXP_LOCAL || t->k == EXP_UPVAL));
  int table = t->info;
  t->key = luaK_exp2RK(fn, k);
  t->tab = table;
  t->k = t->k == EXP_UPVAL ? EXP_INDEX_UP : EXP_INDEX_REG;
}

void luaK_goiftrue(FuncState *fn, expdesc *x) {
  luaK_dischargevars(fn, x);
  int exit;
  switch (x->k) {
    case EXP_JUMP:  // leave when the comparison fails
      invert_test(fn, x);
      exit = x->info;
      break;
    case EXP_CONST:
    case EXP_NUMERAL:
    case EXP_TRUE:  // always true: never leave
      exit = NO_JUMP;
      break;
    default:
      exit = jumponcond(fn, x, 0);
  }
  luaK_concat(fn, &x->on_false, exit);
  luaK_patchtohere(fn, x->on_true);
  x->on_true = NO_JUMP;
}

void luaK_goiffalse(FuncState *fn, expdesc *x) {
  luaK_dischargevars(fn, x);
  int exit;
  switch (x->k) {
    case EXP_JUMP:
      exit = x->info;
      break;
    case EXP_NIL:
    case EXP_FALSE:  // always false: never leave
      exit = NO_JUMP;
      break;
    default:
      exit = jumponcond(fn, x, 1);
  }
  luaK_concat(fn, &x->on_true, exit);
  luaK_patchtohere(fn, x->on_false);
  x->on_false = NO_JUMP;
}

// ---- operators ----

void luaK_prefix(FuncState *fn, UnaryOp op, expdesc *x, int line) {
  expdesc zero;
  zero.k = EXP_NUMERAL;
  zero.nval = 0;
  zero.on_true = zero.on_false = NO_JUMP;
  switch (op) {
    case UOP_MINUS:
      if (is_numeral(x)) {
        x->nval = fx_neg(x->nval);  // wraps: -(-32768) is -32768
        return;
      }
      luaK_exp2anyreg(fn, x);
      codearith(fn, OP_UNM, x, &zero, line);
      return;
    case UOP_NOT:
      code_not(fn, x);
      return;
    case UOP_LEN:
      luaK_exp2anyreg(fn, x);
      codearith(fn, OP_LEN, x, &zero, line);
      return;
    default:  // ~ @ % $: never folded, C names the constant 0
      luaK_exp2anyreg(fn, x);
      codearith(fn, OpCode(OP_ADD + op), x, &zero, line);
      return;
  }
}

void luaK_infix(FuncState *fn, BinaryOp op, expdesc *x) {
  switch (op) {
    case BOP_AND:
      luaK_goiftrue(fn, x);
      return;
    case BOP_OR:
      luaK_goiffalse(fn, x);
      return;
    case BOP_CONCAT:
      luaK_exp2nextreg(fn, x);  // the operands of CONCAT are consecutive registers
      return;
    case BOP_EQ:
    case BOP_LT:
    case BOP_LE:
    case BOP_NE:
    case BOP_GT:
    case BOP_GE:
      luaK_exp2RK(fn, x);
      return;
    default:
      if (!is_numeral(x)) luaK_exp2RK(fn, x);  // a numeral waits: it may fold
      return;
  }
}

void luaK_posfix(FuncState *fn, BinaryOp op, expdesc *x1, expdesc *x2, int line) {
  switch (op) {
    case BOP_AND:
      lua_assert(x1->on_true == NO_JUMP);  // luaK_infix aimed them
      luaK_dischargevars(fn, x2);
      luaK_concat(fn, &x2->on_false, x1->on_false);
      *x1 = *x2;
      return;
    case BOP_OR:
      lua_assert(x1->on_false == NO_JUMP);
      luaK_dischargevars(fn, x2);
      luaK_concat(fn, &x2->on_true, x1->on_true);
      *x1 = *x2;
      return;
    case BOP_CONCAT:
      concat_operands(fn, x1, x2, line);
      return;
    case BOP_EQ:
    case BOP_LT:
    case BOP_LE:
      codecomp(fn, OpCode(OP_EQ + (op - BOP_EQ)), 1, x1, x2);
      return;
    case BOP_NE:
    case BOP_GT:
    case BOP_GE:
      codecomp(fn, OpCode(OP_EQ + (op - BOP_NE)), 0, x1, x2);
      return;
    default:
      codearith(fn, OpCode(OP_ADD + op), x1, x2, line);
      return;
  }
}
