// Runtime errors and their texts. An error raised while a script function
// runs gets no position prefix: the function's current line is stored in
// vorn5_runtime_line, where the console's error report looks for it. Type
// errors name the variable that held the bad value, found by reading the
// function's code backwards from the failing instruction.
#include "vs_debug.h"

#include <cstring>

#include "vs_do.h"
#include "vs_func.h"
#include "vs_opcodes.h"
#include "vs_string.h"
#include "vs_table.h"
#include "vs_vm.h"

int32_t vorn5_runtime_line = 0;

namespace {

inline LClosure *ci_func(CallInfo *ci) { return clLvalue(ci->func); }

const char *upvalname(const Proto *p, int uv) {
  lua_assert(uv < p->sizeupvalues);
  TString *s = p->upvalues[uv].name;
  return s == nullptr ? "?" : getstr(s);
}

const char *getobjname(const Proto *p, int lastpc, int reg, const char **name);

// The name of an RK key operand: a string constant, or a register loaded
// from one.
void kname(const Proto *p, int pc, int c, const char **name) {
  if (ISK(c)) {
    const TValue *kvalue = &p->k[INDEXK(c)];
    if (ttisstring(kvalue)) {
      *name = svalue(kvalue);
      return;
    }
  } else {
    const char *what = getobjname(p, pc, c, name);
    if (what && *what == 'c') return;  // a constant
  }
  *name = "?";
}

// An instruction inside code that a forward jump may skip cannot tell who
// set a register.
inline int filterpc(int pc, int jmptarget) { return pc < jmptarget ? -1 : pc; }

// The last instruction before lastpc that set register reg, or -1.
int findsetreg(const Proto *p, int lastpc, int reg) {
  int setreg = -1;
  int jmptarget = 0;  // code before this address is conditional
  for (int pc = 0; pc < lastpc; pc++) {
    Instruction i = p->code[pc];
    OpCode op = GET_OPCODE(i);
    int a = GETARG_A(i);
    switch (op) {
      case OP_LOADNIL:
        if (a <= reg && reg <= a + GETARG_B(i)) setreg = filterpc(pc, jmptarget);
        break;
      case OP_TFORCALL:
        if (reg >= a + 2) setreg = filterpc(pc, jmptarget);
        break;
      case OP_CALL:
      case OP_TAILCALL:
        if (reg >= a) setreg = filterpc(pc, jmptarget);
        break;
      case OP_JMP: {
        int dest = pc + 1 + GETARG_sBx(i);
        if (pc < dest && dest <= lastpc && dest > jmptarget) jmptarget = dest;
        break;
      }
      case OP_TEST:
        if (reg == a) setreg = filterpc(pc, jmptarget);
        break;
      default:
        if (int(op) < int(NUM_OPCODES) && testAMode(op) && reg == a) setreg = filterpc(pc, jmptarget);
        break;
    }
  }
  return setreg;
}

const char *getobjname(const Proto *p, int lastpc, int reg, const char **name) {
  *name = luaF_getlocalname(p, reg + 1, lastpc);
  if (*name) return "local";
  int pc = findsetreg(p, lastpc, reg);
  if (pc == -1) return nullptr;
  Instruction i = p->code[pc];
  OpCode op = GET_OPCODE(i);
  switch (op) {
    case OP_MOVE: {
      int b = GETARG_B(i);
      if (b < GETARG_A(i)) return getobjname(p, pc, b, name);
      break;
    }
    case OP_GETTABUP:
    case OP_GETTABLE: {
      int t = GETARG_B(i);
      const char *vn = (op == OP_GETTABLE) ? luaF_getlocalname(p, t + 1, pc) : upvalname(p, t);
      kname(p, pc, GETARG_C(i), name);
      return (vn && std::strcmp(vn, "_ENV") == 0) ? "global" : "field";
    }
    case OP_GETUPVAL:
      *name = upvalname(p, GETARG_B(i));
      return "upvalue";
    case OP_LOADK:
    case OP_LOADKX: {
      int b = (op == OP_LOADK) ? GETARG_Bx(i) : GETARG_Ax(p->code[pc + 1]);
      if (ttisstring(&p->k[b])) {
        *name = svalue(&p->k[b]);
        return "constant";
      }
      break;
    }
    case OP_SELF:
      kname(p, pc, GETARG_C(i), name);
      return "method";
    default:
      break;
  }
  return nullptr;
}

bool isinstack(CallInfo *ci, const TValue *o) {
  for (StkId p = ci->u.l.base; p < ci->top; p++)
    if (o == p) return true;
  return false;
}

const char *getupvalname(CallInfo *ci, const TValue *o, const char **name) {
  LClosure *c = ci_func(ci);
  for (int i = 0; i < c->nupvalues; i++) {
    if (c->upvals[i]->v == o) {
      *name = upvalname(c->p, i);
      return "upvalue";
    }
  }
  return nullptr;
}

// The event whose handler an instruction other than a call can run.
int calling_event(OpCode op) {
  switch (op) {
    case OP_SELF:
    case OP_GETTABUP:
    case OP_GETTABLE: return TM_INDEX;
    case OP_SETTABUP:
    case OP_SETTABLE: return TM_NEWINDEX;
    case OP_EQ: return TM_EQ;
    case OP_LT: return TM_LT;
    case OP_LE: return TM_LE;
    case OP_UNM: return TM_UNM;
    case OP_LEN: return TM_LEN;
    case OP_CONCAT: return TM_CONCAT;
    case OP_VNBNOT: return TM_NOT;
    case OP_VNIDIV: return TM_IDIV;
    case OP_VNPEEK: return TM_PEEK;
    case OP_VNPEEK2: return TM_PEEK2;
    case OP_VNPEEK4: return TM_PEEK4;
    default:
      // ADD .. VNROTR follow the events "__add" .. "__rotr" in order.
      if (op >= OP_ADD && op <= OP_VNROTR) return TM_ADD + (op - OP_ADD);
      return -1;
  }
}

}  // namespace

int luaG_currentpc(CallInfo *ci) {
  lua_assert(isLua(ci));
  return cast_int(ci->u.l.savedpc - ci_func(ci)->p->code) - 1;
}

int luaG_currentline(CallInfo *ci) {
  const Proto *p = ci_func(ci)->p;
  return p->lineinfo ? p->lineinfo[luaG_currentpc(ci)] : 0;
}

const char *luaG_getfuncname(lua_State *L, CallInfo *ci, const char **name) {
  // Only a call made by a script instruction (not a tail call) has a name.
  if (ci == nullptr || (ci->callstatus & CIST_TAIL) || ci->previous == nullptr ||
      !isLua(ci->previous))
    return nullptr;
  CallInfo *caller = ci->previous;
  const Proto *p = ci_func(caller)->p;
  int pc = luaG_currentpc(caller);
  Instruction i = p->code[pc];
  OpCode op = GET_OPCODE(i);
  if (op == OP_CALL || op == OP_TAILCALL) return getobjname(p, pc, GETARG_A(i), name);
  if (op == OP_TFORCALL) {
    *name = "for iterator";
    return "for iterator";
  }
  int tm = calling_event(op);
  if (tm < 0) return nullptr;
  *name = getstr(G(L)->tmname[tm]);
  return "metamethod";
}

void luaG_typeerror(lua_State *L, const TValue *o, const char *op) {
  CallInfo *ci = L->ci;
  const char *name = nullptr;
  const char *t = objtypename(o);
  const char *kind = nullptr;
  if (isLua(ci)) {
    kind = getupvalname(ci, o, &name);
    if (!kind && isinstack(ci, o))
      kind = getobjname(ci_func(ci)->p, luaG_currentpc(ci), cast_int(o - ci->u.l.base), &name);
  }
  if (kind == nullptr) luaG_runerror(L, "attempt to %s a %s value", op, t);
  // Reads of strings always succeed, so indexing one means writing into it.
  if (std::strcmp(op, "index") == 0 && ttisstring(o))
    luaG_runerror(L, "attempt to modify %s '%s' (strings are immutable)", kind, name);
  luaG_runerror(L, "attempt to %s %s '%s' (a %s value)", op, kind, name, t);
}

void luaG_concaterror(lua_State *L, StkId p1, StkId p2) {
  if (ttisstring(p1) || ttisnumber(p1)) p1 = p2;
  lua_assert(!ttisstring(p1) && !ttisnumber(p1));
  luaG_typeerror(L, p1, "concatenate");
}

void luaG_aritherror(lua_State *L, const TValue *p1, const TValue *p2) {
  TValue temp;
  if (luaV_tonumber(p1, &temp) == nullptr) p2 = p1;  // the first is the bad one
  luaG_typeerror(L, p2, "perform arithmetic on");
}

void luaG_ordererror(lua_State *L, const TValue *p1, const TValue *p2) {
  const char *t1 = objtypename(p1);
  const char *t2 = objtypename(p2);
  if (std::strcmp(t1, t2) == 0) luaG_runerror(L, "attempt to compare two %s values", t1);
  luaG_runerror(L, "attempt to compare %s with %s", t1, t2);
}

void luaG_errormsg(lua_State *L) {
  if (L->errfunc != 0) {
    StkId errfunc = restorestack(L, L->errfunc);
    if (!ttisfunction(errfunc)) luaD_throw(L, LUA_ERRERR);
    setobjs2s(L, L->top, L->top - 1);  // the message becomes the argument
    setobjs2s(L, L->top - 1, errfunc);
    incr_top(L);
    luaD_call(L, L->top - 2, 1, 0);
  }
  luaD_throw(L, LUA_ERRRUN);
}

void luaG_runerror(lua_State *L, const char *fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  luaO_pushvfstring(L, fmt, argp);
  va_end(argp);
  // No position in the text; the line of a script function goes aside.
  if (isLua(L->ci)) vorn5_runtime_line = luaG_currentline(L->ci);
  luaG_errormsg(L);
}

// ---- the debug interface ----
// Levels are call records counted down from the running one. Hooks are
// only stored: the interpreter never calls one.

int lua_sethook(lua_State *L, lua_Hook func, int mask, int count) {
  if (func == nullptr || mask == 0) {  // either turns hooks off
    mask = 0;
    func = nullptr;
  }
  if (isLua(L->ci)) L->oldpc = L->ci->u.l.savedpc;
  L->hook = func;
  L->basehookcount = count;
  L->hookcount = L->basehookcount;
  L->hookmask = cast_byte(mask);
  return 1;
}

lua_Hook lua_gethook(lua_State *L) { return L->hook; }
int lua_gethookmask(lua_State *L) { return L->hookmask; }
int lua_gethookcount(lua_State *L) { return L->basehookcount; }

int lua_getstack(lua_State *L, int level, lua_Debug *ar) {
  if (level < 0) return 0;
  CallInfo *ci = L->ci;
  for (; level > 0 && ci != &L->base_ci; ci = ci->previous) level--;
  if (level != 0 || ci == &L->base_ci) return 0;
  ar->i_ci = ci;
  return 1;
}

namespace {

// Varargs lie between the function slot and the base: the arguments as
// given, whose fixed part was moved up to the base. Vararg n (1 = the
// first) is the slot after the fixed parameters' old places.
const char *findvararg(CallInfo *ci, int n, StkId *pos) {
  int nparams = ci_func(ci)->p->numparams;
  int nextra = cast_int(ci->u.l.base - ci->func) - 1 - nparams;
  if (n > nextra) return nullptr;
  *pos = ci->func + nparams + n;
  return "(*vararg)";
}

// The slot and name of local n of the call at ci.
const char *findlocal(lua_State *L, CallInfo *ci, int n, StkId *pos) {
  const char *name = nullptr;
  StkId base;
  if (isLua(ci)) {
    if (n < 0) return findvararg(ci, -n, pos);
    base = ci->u.l.base;
    name = luaF_getlocalname(ci_func(ci)->p, n, luaG_currentpc(ci));
  } else {
    base = ci->func + 1;
  }
  if (name == nullptr) {  // any live slot of the call has a generic name
    StkId limit = (ci == L->ci) ? L->top : ci->next->func;
    if (n <= 0 || limit - base < n) return nullptr;
    name = "(*temporary)";
  }
  *pos = base + (n - 1);
  return name;
}

void funcinfo(lua_Debug *ar, const TValue *fn) {
  if (!ttisLclosure(fn)) {  // light, fast and closure C functions
    ar->source = "=[C]";
    ar->linedefined = -1;
    ar->lastlinedefined = -1;
    ar->what = "C";
  } else {
    const Proto *p = clLvalue(fn)->p;
    ar->source = p->source ? getstr(p->source) : "=?";
    ar->linedefined = p->linedefined;
    ar->lastlinedefined = p->lastlinedefined;
    ar->what = (ar->linedefined == 0) ? "main" : "Lua";
  }
  luaO_chunkid(ar->short_src, ar->source, LUA_IDSIZE);
}

// Pushes a table whose keys are the lines with code (values true); nil
// for a C function.
void collectvalidlines(lua_State *L, const TValue *fn) {
  if (!ttisLclosure(fn)) {
    setnilvalue(L->top);
    incr_top(L);
    return;
  }
  const Proto *p = clLvalue(fn)->p;  // read now: the push may move the stack
  Table *t = luaH_new(L);
  sethvalue(L, L->top, t);
  incr_top(L);
  TValue v;
  setbvalue(&v, 1);
  for (int i = 0; i < p->sizelineinfo; i++) luaH_setint(L, t, p->lineinfo[i], &v);
}

// Fills the fields of every known option; 0 when an option is unknown.
int auxgetinfo(lua_State *L, const char *what, lua_Debug *ar, const TValue *fn, CallInfo *ci) {
  int status = 1;
  for (; *what; what++) {
    switch (*what) {
      case 'S': funcinfo(ar, fn); break;
      case 'l': ar->currentline = (ci != nullptr && isLua(ci)) ? luaG_currentline(ci) : -1; break;
      case 'u':
        if (ttisLclosure(fn)) {
          const LClosure *cl = clLvalue(fn);
          ar->nups = cl->nupvalues;
          ar->isvararg = char(cl->p->is_vararg);
          ar->nparams = cl->p->numparams;
        } else {
          ar->nups = ttisCclosure(fn) ? clCvalue(fn)->nupvalues : 0;
          ar->isvararg = 1;
          ar->nparams = 0;
        }
        break;
      case 't': ar->istailcall = (ci != nullptr) ? char((ci->callstatus & CIST_TAIL) != 0) : 0; break;
      case 'n':
        ar->namewhat = luaG_getfuncname(L, ci, &ar->name);
        if (ar->namewhat == nullptr) {
          ar->namewhat = "";
          ar->name = nullptr;
        }
        break;
      case 'L':
      case 'f':  // done by lua_getinfo
        break;
      default: status = 0; break;
    }
  }
  return status;
}

}  // namespace

int lua_getinfo(lua_State *L, const char *what, lua_Debug *ar) {
  CallInfo *ci = nullptr;
  StkId func;
  bool fromtop = (*what == '>');
  if (fromtop) {
    // The function stays in its slot until the end, so that a collection
    // made by the line table cannot take it.
    func = L->top - 1;
    api_check(L, ttisfunction(func), "function expected");
    what++;
  } else {
    ci = ar->i_ci;
    func = ci->func;
    lua_assert(ttisfunction(func));
  }
  ptrdiff_t funcr = savestack(L, func);
  int status = auxgetinfo(L, what, ar, func, ci);
  int pushed = 0;
  if (std::strchr(what, 'f')) {
    setobjs2s(L, L->top, restorestack(L, funcr));
    incr_top(L);
    pushed++;
  }
  if (std::strchr(what, 'L')) {
    collectvalidlines(L, restorestack(L, funcr));
    pushed++;
  }
  if (fromtop) {  // the function goes from under what was pushed
    StkId p = restorestack(L, funcr);
    for (int i = 0; i < pushed; i++) setobjs2s(L, p + i, p + i + 1);
    L->top--;
  }
  return status;
}

const char *lua_getlocal(lua_State *L, const lua_Debug *ar, int n) {
  if (ar == nullptr) {  // parameter names of the function on top
    if (!ttisLclosure(L->top - 1)) return nullptr;
    return luaF_getlocalname(clLvalue(L->top - 1)->p, n, 0);
  }
  StkId pos = nullptr;
  const char *name = findlocal(L, ar->i_ci, n, &pos);
  if (name) {
    setobj2s(L, L->top, pos);
    incr_top(L);
  }
  return name;
}

const char *lua_setlocal(lua_State *L, const lua_Debug *ar, int n) {
  StkId pos = nullptr;
  const char *name = findlocal(L, ar->i_ci, n, &pos);
  if (name) setobjs2s(L, pos, L->top - 1);
  L->top--;  // the value goes either way
  return name;
}
