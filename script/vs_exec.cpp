// The instruction loop (module luaV_): fetch, the CPU budget check, the
// charge, then one jump-table dispatch per instruction. Script-to-script
// calls and returns stay inside one activation of the loop; errors and
// budget suspensions leave it with a throw.
//
// The program counter lives in a local between instructions and is stored
// into the call record (savepc) before anything that can raise an error,
// call out, collect or suspend, so that error texts, line numbers and a
// resume find the right instruction.
#include <cstring>

#include "vs_console.h"
#include "vs_debug.h"
#include "vs_do.h"
#include "vs_func.h"
#include "vs_gc.h"
#include "vs_opcodes.h"
#include "vs_table.h"
#include "vs_vm.h"

namespace {

bool counting = false;
uint64_t instructions = 0;

// The budget check fired at the instruction just taken (the saved counter
// is already past it). Either lets it run (the call was resumed from a
// suspension at this very instruction) or suspends the thread before it.
[[gnu::noinline]] void budget_fire(lua_State *L, CallInfo *ci) {
  L->yielded_to_escape_slice = 1;
  if (ci->callstatus & CIST_BUDGET) {
    ci->callstatus &= lu_byte(~CIST_BUDGET);
    return;
  }
  lua_yieldk(L, 0, 0, nullptr);  // raises where no yield is possible
  ci->u.l.savedpc--;             // take this instruction again on resume
  ci->callstatus |= CIST_BUDGET;
  ci->func = L->top - 1;  // the suspension hands no values to the resumer
  luaD_throw(L, LUA_YIELD);
}

// The cached closure of prototype p when its upvalues are the ones a new
// closure would get here, else null.
Closure *getcached(Proto *p, UpVal **encup, StkId base) {
  Closure *c = p->cache;
  if (c != nullptr) {
    int nup = p->sizeupvalues;
    Upvaldesc *uv = p->upvalues;
    for (int i = 0; i < nup; i++) {
      TValue *v = uv[i].instack ? base + uv[i].idx : encup[uv[i].idx]->v;
      if (c->l.upvals[i]->v != v) return nullptr;
    }
  }
  return c;
}

// A new closure of p in ra, which becomes the prototype's cached one.
void pushclosure(lua_State *L, Proto *p, UpVal **encup, StkId base, StkId ra) {
  int nup = p->sizeupvalues;
  Upvaldesc *uv = p->upvalues;
  Closure *ncl = luaF_newLclosure(L, nup);
  ncl->l.p = p;
  setclLvalue(L, ra, &ncl->l);  // anchored before the upvalues are made
  for (int i = 0; i < nup; i++) {
    if (uv[i].instack)
      ncl->l.upvals[i] = luaF_findupval(L, base + uv[i].idx);
    else
      ncl->l.upvals[i] = encup[uv[i].idx];
  }
  luaC_barrierproto(L, p, ncl);
  p->cache = ncl;
}

inline void charge(uint32_t cost) { cpu_cycles_slice = fx_wrap(uint32_t(cpu_cycles_slice) + cost); }

template <bool kCount>
void execute(lua_State *L) {
  CallInfo *ci = L->ci;
  LClosure *cl;
  TValue *k;
  StkId base;
  const Instruction *pc;
  Instruction i;
  StkId ra;

#define savepc() (ci->u.l.savedpc = pc)
#define Protect(x) \
  {                \
    savepc();      \
    x;             \
    base = ci->u.l.base; \
  }
#define RA(i) (base + GETARG_A(i))
#define RB(i) (base + GETARG_B(i))
#define RC(i) (base + GETARG_C(i))
#define RKB(i) (ISK(GETARG_B(i)) ? k + INDEXK(GETARG_B(i)) : base + GETARG_B(i))
#define RKC(i) (ISK(GETARG_C(i)) ? k + INDEXK(GETARG_C(i)) : base + GETARG_C(i))
// A collector step while in debt, with the top at the end of the live
// registers.
#define checkGC(c)                  \
  {                                 \
    if (G(L)->GCdebt > 0) {         \
      savepc();                     \
      L->top = (c);                 \
      luaC_step(L);                 \
      L->top = ci->top;             \
      base = ci->u.l.base;          \
    }                               \
  }
#define dojump(ji, e)                                   \
  {                                                     \
    int a_ = GETARG_A(ji);                              \
    if (a_ > 0) luaF_close(L, base + a_ - 1);           \
    pc += GETARG_sBx(ji) + (e);                         \
  }
// A comparison or test that holds runs the jump that follows it at once.
#define donextjump() \
  {                  \
    Instruction ni = *pc; \
    dojump(ni, 1);   \
  }
// Fetch, budget check, charge of the next instruction's cost, dispatch.
#define DISPATCH()                                                            \
  {                                                                           \
    i = *pc++;                                                                \
    if (__builtin_expect((cpu_cycles_slice | cpu_superyield) > cpu_cycles_slice_max, 0)) { \
      savepc();                                                               \
      budget_fire(L, ci);                                                     \
    }                                                                         \
    if (kCount) instructions++;                                               \
    ra = RA(i);                                                               \
    goto *disptab[GET_OPCODE(i)];                                             \
  }
#define vmcase(op, cost) L_##op : charge(cost);
#define vmbreak DISPATCH()

  static const void *const disptab[64] = {
      &&L_OP_MOVE,     &&L_OP_LOADK,    &&L_OP_LOADKX,   &&L_OP_LOADBOOL, &&L_OP_LOADNIL,
      &&L_OP_GETUPVAL, &&L_OP_GETTABUP, &&L_OP_GETTABLE, &&L_OP_SETTABUP, &&L_OP_SETUPVAL,
      &&L_OP_SETTABLE, &&L_OP_NEWTABLE, &&L_OP_SELF,     &&L_OP_ADD,      &&L_OP_SUB,
      &&L_OP_MUL,      &&L_OP_DIV,      &&L_OP_MOD,      &&L_OP_POW,      &&L_OP_VNBAND,
      &&L_OP_VNBOR,    &&L_OP_VNBXOR,   &&L_OP_VNSHL,    &&L_OP_VNSHR,    &&L_OP_VNLSHR,
      &&L_OP_VNROTL,   &&L_OP_VNROTR,   &&L_OP_VNBNOT,   &&L_OP_VNIDIV,   &&L_OP_VNPEEK,
      &&L_OP_VNPEEK2,  &&L_OP_VNPEEK4,  &&L_OP_UNM,      &&L_OP_NOT,      &&L_OP_LEN,
      &&L_OP_CONCAT,   &&L_OP_JMP,      &&L_OP_EQ,       &&L_OP_LT,       &&L_OP_LE,
      &&L_OP_TEST,     &&L_OP_TESTSET,  &&L_OP_CALL,     &&L_OP_TAILCALL, &&L_OP_RETURN,
      &&L_OP_FORLOOP,  &&L_OP_FORPREP,  &&L_OP_TFORCALL, &&L_OP_TFORLOOP, &&L_OP_SETLIST,
      &&L_OP_CLOSURE,  &&L_OP_VARARG,   &&L_OP_EXTRAARG, &&L_NOOP,        &&L_NOOP,
      &&L_NOOP,        &&L_NOOP,        &&L_NOOP,        &&L_NOOP,        &&L_NOOP,
      &&L_NOOP,        &&L_NOOP,        &&L_NOOP,        &&L_NOOP,
  };
  static_assert(NUM_OPCODES == 53, "one entry per opcode");

newframe:
  lua_assert(ci == L->ci);
  cl = clLvalue(ci->func);
  k = cl->p->k;
  base = ci->u.l.base;
  pc = ci->u.l.savedpc;
  DISPATCH();

  vmcase(OP_MOVE, 1) {
    setobjs2s(L, ra, RB(i));
    vmbreak;
  }
  vmcase(OP_LOADK, 1) {
    setobj2s(L, ra, k + GETARG_Bx(i));
    vmbreak;
  }
  vmcase(OP_LOADKX, 2) {
    lua_assert(GET_OPCODE(*pc) == OP_EXTRAARG);
    setobj2s(L, ra, k + GETARG_Ax(*pc++));
    vmbreak;
  }
  vmcase(OP_LOADBOOL, 2) {
    setbvalue(ra, GETARG_B(i));
    if (GETARG_C(i)) pc++;
    vmbreak;
  }
  vmcase(OP_LOADNIL, 2) {
    int b = GETARG_B(i);
    do {
      setnilvalue(ra++);
    } while (b--);
    vmbreak;
  }
  vmcase(OP_GETUPVAL, 2) {
    setobj2s(L, ra, cl->upvals[GETARG_B(i)]->v);
    vmbreak;
  }
  vmcase(OP_GETTABUP, 2) {
    TValue *t = cl->upvals[GETARG_B(i)]->v;
    TValue *rc = RKC(i);
    if (ttistable(t) && ttisshrstring(rc)) {  // the first step of luaV_gettable
      Table *h = hvalue(t);
      const TValue *res = luaH_getstr(h, rawtsvalue(rc));
      if (!ttisnil(res) || fasttm(L, h->metatable, TM_INDEX) == nullptr) {
        setobj2s(L, ra, res);
        vmbreak;
      }
    }
    Protect(luaV_gettable(L, t, rc, ra));
    vmbreak;
  }
  vmcase(OP_GETTABLE, 2) {
    TValue *rb = RB(i);
    TValue *rc = RKC(i);
    if (ttistable(rb)) {
      Table *h = hvalue(rb);
      const TValue *res = luaH_get(h, rc);
      if (!ttisnil(res) || fasttm(L, h->metatable, TM_INDEX) == nullptr) {
        setobj2s(L, ra, res);
        vmbreak;
      }
    }
    Protect(luaV_gettable(L, rb, rc, ra));
    vmbreak;
  }
  vmcase(OP_SETTABUP, 2) {
    Protect(luaV_settable(L, cl->upvals[GETARG_A(i)]->v, RKB(i), RKC(i)));
    vmbreak;
  }
  vmcase(OP_SETUPVAL, 2) {
    UpVal *uv = cl->upvals[GETARG_B(i)];
    setobj(L, uv->v, ra);
    luaC_barrier(L, uv, ra);
    vmbreak;
  }
  vmcase(OP_SETTABLE, 2) {
    TValue *rb = RKB(i);
    TValue *rc = RKC(i);
    if (ttistable(ra)) {  // the first step of luaV_settable: a present entry
      Table *h = hvalue(ra);
      TValue *slot = const_cast<TValue *>(luaH_get(h, rb));
      if (!ttisnil(slot)) {
        setobj2t(L, slot, rc);
        h->flags = 0;
        luaC_barrierback(L, h, rc);
        vmbreak;
      }
    }
    Protect(luaV_settable(L, ra, rb, rc));
    vmbreak;
  }
  vmcase(OP_NEWTABLE, 2) {
    int b = GETARG_B(i);
    int c = GETARG_C(i);
    savepc();
    Table *t = luaH_new(L);
    sethvalue(L, ra, t);
    if (b != 0 || c != 0) luaH_resize(L, t, luaO_fb2int(b), luaO_fb2int(c));
    checkGC(ra + 1);
    vmbreak;
  }
  vmcase(OP_SELF, 2) {
    StkId rb = RB(i);
    setobjs2s(L, ra + 1, rb);
    Protect(luaV_gettable(L, rb, RKC(i), ra));
    vmbreak;
  }

// Two-operand operators: both numbers (exact tag 3) take the raw path.
#define arith_op(expr, tm)                                  \
  {                                                         \
    TValue *rb = RKB(i);                                    \
    TValue *rc = RKC(i);                                    \
    if (ttisnumber(rb) && ttisnumber(rc)) {                 \
      lua_Number nb = nvalue(rb), nc = nvalue(rc);          \
      setnvalue(ra, (expr));                                \
    } else {                                                \
      Protect(luaV_arith(L, ra, rb, rc, tm));               \
    }                                                       \
    vmbreak;                                                \
  }
  vmcase(OP_ADD, 1) arith_op(fx_add(nb, nc), TM_ADD)
  vmcase(OP_SUB, 1) arith_op(fx_sub(nb, nc), TM_SUB)
  vmcase(OP_MUL, 2) arith_op(vn_fmul(nb, nc), TM_MUL)
  vmcase(OP_DIV, 2) arith_op(vn_fdiv(nb, nc), TM_DIV)
  vmcase(OP_MOD, 2) arith_op(vn_fmod(nb, nc), TM_MOD)
  vmcase(OP_POW, 2) arith_op(vn_fpow(nb, nc), TM_POW)
  vmcase(OP_VNBAND, 1) arith_op(nb & nc, TM_AND)
  vmcase(OP_VNBOR, 1) arith_op(nb | nc, TM_OR)
  vmcase(OP_VNBXOR, 1) arith_op(nb ^ nc, TM_XOR)
  vmcase(OP_VNSHL, 1) arith_op(vorn5_shl(nb, nc), TM_SHL)
  vmcase(OP_VNSHR, 1) arith_op(vorn5_ashr(nb, nc), TM_SHR)
  vmcase(OP_VNLSHR, 1) arith_op(vorn5_lshr(nb, nc), TM_LSHR)
  vmcase(OP_VNROTL, 1) arith_op(vorn5_rotl(nb, nc), TM_ROTL)
  vmcase(OP_VNROTR, 1) arith_op(vorn5_rotr(nb, nc), TM_ROTR)
  vmcase(OP_VNBNOT, 1) arith_op(((void)nc, ~nb), TM_NOT)
  vmcase(OP_VNIDIV, 2) arith_op(luaO_arith(LUA_OPIDIV, nb, nc), TM_IDIV)
  vmcase(OP_VNPEEK, 1) arith_op(((void)nc, vorn5_peek_1(nb)), TM_PEEK)
  vmcase(OP_VNPEEK2, 1) arith_op(((void)nc, vorn5_peek_2(nb)), TM_PEEK2)
  vmcase(OP_VNPEEK4, 1) arith_op(((void)nc, vorn5_peek_4(nb)), TM_PEEK4)
#undef arith_op

  vmcase(OP_UNM, 1) {
    TValue *rb = RB(i);
    if (ttisnumber(rb)) {
      setnvalue(ra, fx_neg(nvalue(rb)));
    } else {
      Protect(luaV_arith(L, ra, rb, rb, TM_UNM));
    }
    vmbreak;
  }
  vmcase(OP_NOT, 2) {
    int res = l_isfalse(RB(i));
    setbvalue(ra, res);
    vmbreak;
  }
  vmcase(OP_LEN, 2) {
    Protect(luaV_objlen(L, ra, RB(i)));
    vmbreak;
  }
  vmcase(OP_CONCAT, 2) {
    int b = GETARG_B(i);
    int c = GETARG_C(i);
    L->top = base + c + 1;  // the end of the operands
    Protect(luaV_concat(L, c - b + 1));
    ra = RA(i);  // handlers may have moved the stack
    StkId rb = base + b;
    setobjs2s(L, ra, rb);
    checkGC(ra >= rb ? ra + 1 : rb);
    L->top = ci->top;
    vmbreak;
  }
  vmcase(OP_JMP, 2) {
    if (GETARG_A(i) > 0) savepc();
    dojump(i, 0);
    vmbreak;
  }
  vmcase(OP_EQ, 2) {
    TValue *rb = RKB(i);
    TValue *rc = RKC(i);
    int res;
    if (ttisnumber(rb) && ttisnumber(rc)) {
      res = nvalue(rb) == nvalue(rc);
    } else {
      Protect(res = luaV_equalobj(L, rb, rc));
    }
    if (res != GETARG_A(i))
      pc++;
    else
      donextjump();
    vmbreak;
  }
  vmcase(OP_LT, 2) {
    TValue *rb = RKB(i);
    TValue *rc = RKC(i);
    int res;
    if (ttisnumber(rb) && ttisnumber(rc)) {
      res = nvalue(rb) < nvalue(rc);
    } else {
      Protect(res = luaV_lessthan(L, rb, rc));
    }
    if (res != GETARG_A(i))
      pc++;
    else
      donextjump();
    vmbreak;
  }
  vmcase(OP_LE, 2) {
    TValue *rb = RKB(i);
    TValue *rc = RKC(i);
    int res;
    if (ttisnumber(rb) && ttisnumber(rc)) {
      res = nvalue(rb) <= nvalue(rc);
    } else {
      Protect(res = luaV_lessequal(L, rb, rc));
    }
    if (res != GETARG_A(i))
      pc++;
    else
      donextjump();
    vmbreak;
  }
  vmcase(OP_TEST, 2) {
    if (GETARG_C(i) ? l_isfalse(ra) : !l_isfalse(ra))
      pc++;
    else
      donextjump();
    vmbreak;
  }
  vmcase(OP_TESTSET, 2) {
    TValue *rb = RB(i);
    if (GETARG_C(i) ? l_isfalse(rb) : !l_isfalse(rb)) {
      pc++;
    } else {
      setobjs2s(L, ra, rb);
      donextjump();
    }
    vmbreak;
  }
  vmcase(OP_CALL, 2) {
    int b = GETARG_B(i);
    int nresults = GETARG_C(i) - 1;
    if (b != 0) L->top = ra + b;  // else the previous instruction set the top
    savepc();
    if (luaD_precall(L, ra, nresults)) {  // a C function: done
      if (nresults >= 0) L->top = ci->top;
      base = ci->u.l.base;
      vmbreak;
    }
    ci = L->ci;  // a script function: run it in this activation
    ci->callstatus |= CIST_REENTRY;
    goto newframe;
  }
  vmcase(OP_TAILCALL, 2) {
    int b = GETARG_B(i);
    if (b != 0) L->top = ra + b;
    lua_assert(GETARG_C(i) - 1 == LUA_MULTRET);
    savepc();
    if (luaD_precall(L, ra, LUA_MULTRET)) {
      base = ci->u.l.base;
      vmbreak;
    }
    // The called frame takes the place of the calling one.
    CallInfo *nci = L->ci;
    CallInfo *oci = nci->previous;
    StkId nfunc = nci->func;
    StkId ofunc = oci->func;
    StkId lim = nci->u.l.base + clLvalue(nfunc)->p->numparams;
    if (cl->p->sizep > 0) luaF_close(L, oci->u.l.base);
    for (int aux = 0; nfunc + aux < lim; aux++) setobjs2s(L, ofunc + aux, nfunc + aux);
    oci->u.l.base = ofunc + (nci->u.l.base - nfunc);
    oci->top = L->top = ofunc + (L->top - nfunc);
    oci->u.l.savedpc = nci->u.l.savedpc;
    oci->callstatus |= CIST_TAIL;
    ci = L->ci = oci;
    lua_assert(L->top == oci->u.l.base + clLvalue(ofunc)->p->maxstacksize);
    goto newframe;
  }
  vmcase(OP_RETURN, 2) {
    int b = GETARG_B(i);
    if (b != 0) L->top = ra + b - 1;
    if (cl->p->sizep > 0) luaF_close(L, base);
    savepc();
    b = luaD_poscall(L, ra);
    if (!(ci->callstatus & CIST_REENTRY)) return;  // called from outside
    ci = L->ci;  // back to the calling script function
    if (b) L->top = ci->top;
    lua_assert(isLua(ci) && GET_OPCODE(*(ci->u.l.savedpc - 1)) == OP_CALL);
    goto newframe;
  }
  vmcase(OP_FORLOOP, 2) {
    lua_Number step = nvalue(ra + 2);
    lua_Number idx = fx_add(nvalue(ra), step);
    lua_Number limit = nvalue(ra + 1);
    if (step > 0 ? idx <= limit : (step < 0 && idx >= limit)) {
      pc += GETARG_sBx(i);
      setnvalue(ra, idx);
      setnvalue(ra + 3, idx);
      // At the ends of the 32-bit range the next step would wrap: a zero
      // step ends the loop at the next FORLOOP instead.
      if (step > 0) {
        if (idx >= 0 && step >= 0x7fffffff - idx) setnvalue(ra + 2, 0);
      } else if (idx < 0 && step < fx_wrap(0x80000000u - uint32_t(idx))) {
        setnvalue(ra + 2, 0);
      }
    }
    vmbreak;
  }
  vmcase(OP_FORPREP, 2) {
    const TValue *init = ra;
    const TValue *plimit = ra + 1;
    const TValue *pstep = ra + 2;
    savepc();
    if (!ttisnumber(init) && (init = luaV_tonumber(init, ra)) == nullptr)
      luaG_runerror(L, "'for' initial value must be a number");
    if (!ttisnumber(plimit) && (plimit = luaV_tonumber(plimit, ra + 1)) == nullptr)
      luaG_runerror(L, "'for' limit must be a number");
    if (!ttisnumber(pstep) && (pstep = luaV_tonumber(pstep, ra + 2)) == nullptr)
      luaG_runerror(L, "'for' step must be a number");
    setnvalue(ra, fx_sub(nvalue(ra), nvalue(pstep)));
    pc += GETARG_sBx(i);
    vmbreak;
  }
  vmcase(OP_TFORCALL, 2) {
    StkId cb = ra + 3;  // the call base
    setobjs2s(L, cb + 2, ra + 2);
    setobjs2s(L, cb + 1, ra + 1);
    setobjs2s(L, cb, ra);
    L->top = cb + 3;  // the function and its two arguments
    Protect(luaD_call(L, cb, GETARG_C(i), 1));
    L->top = ci->top;
    // The TFORLOOP that follows runs at once, without a fetch of its own.
    i = *pc++;
    ra = RA(i);
    lua_assert(GET_OPCODE(i) == OP_TFORLOOP);
    goto l_tforloop;
  }
  vmcase(OP_TFORLOOP, 2) {
  l_tforloop:
    if (!ttisnil(ra + 1)) {
      setobjs2s(L, ra, ra + 1);  // the control variable
      pc += GETARG_sBx(i);
    }
    vmbreak;
  }
  vmcase(OP_SETLIST, 2) {
    int n = GETARG_B(i);
    int c = GETARG_C(i);
    if (n == 0) n = cast_int(L->top - ra) - 1;
    if (c == 0) {
      lua_assert(GET_OPCODE(*pc) == OP_EXTRAARG);
      c = GETARG_Ax(*pc++);
    }
    if (!ttistable(ra)) {  // only crafted binary code stores into anything else
      savepc();
      luaG_typeerror(L, ra, "index");
    }
    Table *h = hvalue(ra);
    int last = ((c - 1) * LFIELDS_PER_FLUSH) + n;
    savepc();
    if (last > h->sizearray) luaH_resizearray(L, h, last);  // all at once
    for (; n > 0; n--) luaH_setint(L, h, last--, ra + n);  // with the barrier
    L->top = ci->top;  // after an open call
    vmbreak;
  }
  vmcase(OP_CLOSURE, 2) {
    Proto *p = cl->p->p[GETARG_Bx(i)];
    Closure *ncl = getcached(p, cl->upvals, base);
    if (ncl == nullptr) {
      Protect(pushclosure(L, p, cl->upvals, base, ra));
    } else {
      setclLvalue(L, ra, &ncl->l);
    }
    checkGC(ra + 1);
    vmbreak;
  }
  vmcase(OP_VARARG, 2) {
    int b = GETARG_B(i) - 1;
    int n = cast_int(base - ci->func) - cl->p->numparams - 1;
    if (b < 0) {  // all of them
      b = n;
      Protect(luaD_checkstack(L, n));
      ra = RA(i);
      L->top = ra + n;
    }
    for (int j = 0; j < b; j++) {
      if (j < n) {
        setobjs2s(L, ra + j, base - n + j);
      } else {
        setnilvalue(ra + j);
      }
    }
    vmbreak;
  }
  vmcase(OP_EXTRAARG, 2) { vmbreak; }
L_NOOP:
  charge(2);
  vmbreak;

#undef savepc
#undef Protect
#undef RA
#undef RB
#undef RC
#undef RKB
#undef RKC
#undef checkGC
#undef dojump
#undef donextjump
#undef DISPATCH
#undef vmcase
#undef vmbreak
}

}  // namespace

void luaV_execute(lua_State *L) {
  if (__builtin_expect(counting, 0))
    execute<true>(L);
  else
    execute<false>(L);
}

void luaV_setcounting(bool on) {
  counting = on;
  instructions = 0;
}

uint64_t luaV_instructioncount() { return instructions; }

void luaV_finishOp(lua_State *L) {
  CallInfo *ci = L->ci;
  StkId base = ci->u.l.base;
  Instruction inst = *(ci->u.l.savedpc - 1);  // the interrupted instruction
  OpCode op = GET_OPCODE(inst);
  switch (op) {
    case OP_GETTABUP:
    case OP_GETTABLE:
    case OP_SELF:
    case OP_UNM:
    case OP_LEN:
      setobjs2s(L, base + GETARG_A(inst), --L->top);
      break;
    case OP_LE:
    case OP_LT:
    case OP_EQ: {
      int res = !l_isfalse(L->top - 1);
      L->top--;
      // "<=" answered by "__lt" is the negation of b < a. The first operand
      // may be a constant (1 <= t, compiled from t >= 1): read it as RK.
      int rb = GETARG_B(inst);
      const TValue *first = ISK(rb) ? clLvalue(ci->func)->p->k + INDEXK(rb) : base + rb;
      if (op == OP_LE && ttisnil(luaT_gettmbyobj(L, first, TM_LE))) res = !res;
      lua_assert(GET_OPCODE(*ci->u.l.savedpc) == OP_JMP);
      if (res != GETARG_A(inst)) ci->u.l.savedpc++;  // skip the jump
      break;
    }
    case OP_CONCAT: {
      StkId top = L->top - 1;  // the top when the handler was called
      int b = GETARG_B(inst);
      int total = cast_int(top - 1 - (base + b));  // values still to join
      setobj2s(L, top - 2, top);  // the handler's result in its place
      if (total > 1) {
        L->top = top - 1;
        luaV_concat(L, total);  // may yield again
      }
      setobj2s(L, ci->u.l.base + GETARG_A(inst), L->top - 1);
      L->top = ci->top;
      break;
    }
    case OP_TFORCALL:
      lua_assert(GET_OPCODE(*ci->u.l.savedpc) == OP_TFORLOOP);
      L->top = ci->top;
      break;
    case OP_CALL:
      if (GETARG_C(inst) - 1 >= 0) L->top = ci->top;
      break;
    default:
      // ADD .. VNPEEK4 leave the handler's result too; the rest (TAILCALL,
      // SETTABUP, SETTABLE, ...) have nothing to finish.
      if (op >= OP_ADD && op <= OP_VNPEEK4) setobjs2s(L, base + GETARG_A(inst), --L->top);
      break;
  }
}
