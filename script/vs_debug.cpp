// Runtime errors, the names of variables and functions in their texts, and
// the debug interface (levels, function information, locals, hooks).
//
// Names are found by reading the code of the running function backwards
// from the failing instruction: a register that is an active local has the
// local's name; otherwise the instruction that last stored into it says
// what it holds (a global, a field, an upvalue, a constant, a method). The
// reading is static, so it trusts no store that a jump may have skipped.
//
// The saved counter of a script call record points past the instruction
// being run; the interpreter stores it before anything that can raise.
#include <cstring>

#include "vs_debug.h"
#include "vs_do.h"
#include "vs_func.h"
#include "vs_gc.h"
#include "vs_opcodes.h"
#include "vs_string.h"
#include "vs_table.h"
#include "vs_vm.h"

int32_t vorn5_runtime_line = 0;

namespace {

inline Proto *proto_of(CallInfo *ci) { return clLvalue(ci->func)->p; }

}  // namespace

int luaG_currentpc(CallInfo *ci) { return int(ci->u.l.savedpc - proto_of(ci)->code) - 1; }

int luaG_currentline(CallInfo *ci) {
  const Proto *p = proto_of(ci);
  return p->lineinfo != nullptr ? p->lineinfo[luaG_currentpc(ci)] : 0;
}

// ---- naming registers ----

namespace {

const char *upvalue_name(const Proto *p, int index) {
  TString *s = p->upvalues[index].name;
  return s != nullptr ? getstr(s) : "?";
}

// The registers an instruction stores into: first .. last (last may be
// open-ended); false when it stores into none.
bool stored_registers(Instruction ins, int *first, int *last) {
  constexpr int kAllAbove = MAXARG_A + MAXARG_B + 2;
  *first = GETARG_A(ins);
  switch (GET_OPCODE(ins)) {
    case OP_LOADNIL: *last = *first + GETARG_B(ins); return true;
    case OP_TFORCALL: *first += 2; *last = kAllAbove; return true;  // the loop's variables
    case OP_CALL:
    case OP_TAILCALL: *last = kAllAbove; return true;  // results, and what the callee left
    case OP_TEST: *last = *first; return true;
    default: *last = *first; return testAMode(GET_OPCODE(ins));
  }
}

// The last instruction before lastpc that stored into reg, or -1. A store
// that lies before the target of a forward jump (landing at or before
// lastpc) may have been skipped, so it names nothing.
int last_store(const Proto *p, int lastpc, int reg) {
  int found = -1;
  int skippable_below = 0;
  for (int at = 0; at < lastpc; at++) {
    const Instruction ins = p->code[at];
    int lo, hi;
    if (GET_OPCODE(ins) == OP_JMP) {
      const int target = at + 1 + GETARG_sBx(ins);
      if (target > at && target <= lastpc && target > skippable_below) skippable_below = target;
    } else if (stored_registers(ins, &lo, &hi) && lo <= reg && reg <= hi) {
      found = at < skippable_below ? -1 : at;
    }
  }
  return found;
}

const char *getobjname(const Proto *p, int lastpc, int reg, const char **name);

// The name of the key operand rk of the instruction at pc: a string
// constant, or a register that holds one; "?" otherwise.
const char *key_name(const Proto *p, int pc, int rk) {
  if (ISK(rk)) {
    const TValue *k = &p->k[INDEXK(rk)];
    return ttisstring(k) ? svalue(k) : "?";
  }
  const char *held;
  const char *kind = getobjname(p, pc, rk, &held);
  return (kind != nullptr && std::strcmp(kind, "constant") == 0) ? held : "?";
}

// The kind of what register reg holds just before instruction lastpc, with
// its name in *name; null when the code does not tell.
const char *getobjname(const Proto *p, int lastpc, int reg, const char **name) {
  for (;;) {
    const char *local = luaF_getlocalname(p, reg + 1, lastpc);
    if (local != nullptr) {
      *name = local;
      return "local";
    }
    const int at = last_store(p, lastpc, reg);
    if (at < 0) return nullptr;
    const Instruction ins = p->code[at];
    const OpCode code = GET_OPCODE(ins);
    if (code == OP_MOVE && GETARG_B(ins) < GETARG_A(ins)) {
      // A copy from a lower register: what that one held names it.
      lastpc = at;
      reg = GETARG_B(ins);
      continue;
    }
    if (code == OP_GETTABUP || code == OP_GETTABLE) {
      const char *table = code == OP_GETTABUP ? upvalue_name(p, GETARG_B(ins))
                                              : luaF_getlocalname(p, GETARG_B(ins) + 1, at);
      *name = key_name(p, at, GETARG_C(ins));
      return (table != nullptr && std::strcmp(table, "_ENV") == 0) ? "global" : "field";
    }
    if (code == OP_GETUPVAL) {
      *name = upvalue_name(p, GETARG_B(ins));
      return "upvalue";
    }
    if (code == OP_SELF) {
      *name = key_name(p, at, GETARG_C(ins));
      return "method";
    }
    if (code == OP_LOADK || code == OP_LOADKX) {
      const TValue *kv = &p->k[code == OP_LOADK ? GETARG_Bx(ins) : GETARG_Ax(p->code[at + 1])];
      if (!ttisstring(kv)) return nullptr;
      *name = svalue(kv);
      return "constant";
    }
    return nullptr;
  }
}

// ---- naming functions ----

// The event whose handler the instruction op calls, or -1. The operators
// from ADD to UNM are numbered in the order of their events.
int event_of_opcode(OpCode op) {
  static_assert(OP_UNM - OP_ADD == TM_UNM - TM_ADD, "operators in event order");
  if (op >= OP_ADD && op <= OP_UNM) return TM_ADD + (op - OP_ADD);
  switch (op) {
    case OP_GETTABUP:
    case OP_GETTABLE:
    case OP_SELF: return TM_INDEX;
    case OP_SETTABUP:
    case OP_SETTABLE: return TM_NEWINDEX;
    case OP_LEN: return TM_LEN;
    case OP_CONCAT: return TM_CONCAT;
    case OP_EQ: return TM_EQ;
    case OP_LT: return TM_LT;
    case OP_LE: return TM_LE;
    default: return -1;
  }
}

}  // namespace

const char *luaG_getfuncname(lua_State *L, CallInfo *ci, const char **name) {
  if (ci == nullptr || (ci->callstatus & CIST_TAIL) || !isLua(ci->previous)) return nullptr;
  CallInfo *caller = ci->previous;
  const Proto *p = proto_of(caller);
  const int at = luaG_currentpc(caller);
  const Instruction call = p->code[at];
  switch (GET_OPCODE(call)) {
    case OP_CALL:
    case OP_TAILCALL: return getobjname(p, at, GETARG_A(call), name);
    case OP_TFORCALL: return *name = "for iterator";
    default: {
      const int ev = event_of_opcode(GET_OPCODE(call));
      if (ev < 0) return nullptr;
      *name = getstr(G(L)->tmname[ev]);
      return "metamethod";  // a handler, called by the operator
    }
  }
}

// ---- raising ----

namespace {

// The register of the running script call that v is, or -1.
int register_of(CallInfo *ci, const TValue *v) {
  uintptr_t lo = uintptr_t(ci->u.l.base), hi = uintptr_t(ci->top), at = uintptr_t(v);
  if (at < lo || at >= hi || (at - lo) % sizeof(TValue) != 0) return -1;
  return int((at - lo) / sizeof(TValue));
}

// The kind and name of the variable of the running script call that holds
// v (one of its upvalues or registers); null when it has none.
const char *variable_of(lua_State *L, const TValue *v, const char **name) {
  CallInfo *running = L->ci;
  if (!isLua(running)) return nullptr;
  const LClosure *fn = clLvalue(running->func);
  for (int n = 0; n < fn->nupvalues; n++) {
    if (fn->upvals[n]->v == v) {
      *name = upvalue_name(fn->p, n);
      return "upvalue";
    }
  }
  const int reg = register_of(running, v);
  return reg < 0 ? nullptr : getobjname(fn->p, luaG_currentpc(running), reg, name);
}

// The error position of the interpreter: no prefix in the text, the line
// of the running script function in vorn5_runtime_line. Errors raised while
// a C function runs leave the line as it was.
void addinfo(lua_State *L) {
  if (isLua(L->ci)) vorn5_runtime_line = luaG_currentline(L->ci);
}

}  // namespace

void luaG_runerror(lua_State *L, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  luaO_pushvfstring(L, fmt, args);
  va_end(args);
  addinfo(L);
  luaG_errormsg(L);
}

void luaG_errormsg(lua_State *L) {
  const ptrdiff_t handler_at = L->errfunc;
  if (handler_at != 0) {
    // handler(error value) replaces the error value, or the handler slot
    // holds no function: an error in error handling.
    const TValue *handler = restorestack(L, handler_at);
    if (!ttisfunction(handler)) luaD_throw(L, LUA_ERRERR);
    StkId call = L->top - 1;
    setobjs2s(L, call + 1, call);
    setobjs2s(L, call, handler);
    const ptrdiff_t call_at = savestack(L, call);
    incr_top(L);  // may move the stack
    luaD_call(L, restorestack(L, call_at), 1, 0);
  }
  luaD_throw(L, LUA_ERRRUN);
}

void luaG_typeerror(lua_State *L, const TValue *v, const char *op) {
  const char *var = nullptr;
  const char *kind = variable_of(L, v, &var);
  const char *type = objtypename(v);
  if (kind == nullptr) luaG_runerror(L, "attempt to %s a %s value", op, type);
  // Reads of strings always succeed, so indexing a string here is a write.
  if (std::strcmp(op, "index") == 0 && std::strcmp(type, "string") == 0)
    luaG_runerror(L, "attempt to modify %s '%s' (strings are immutable)", kind, var);
  luaG_runerror(L, "attempt to %s %s '%s' (a %s value)", op, kind, var, type);
}

void luaG_concaterror(lua_State *L, StkId a, StkId b) {
  luaG_typeerror(L, (ttisstring(a) || ttisnumber(a)) ? b : a, "concatenate");
}

void luaG_aritherror(lua_State *L, const TValue *a, const TValue *b) {
  TValue spare;
  luaG_typeerror(L, luaV_tonumber(a, &spare) != nullptr ? b : a, "perform arithmetic on");
}

void luaG_ordererror(lua_State *L, const TValue *a, const TValue *b) {
  const char *ta = objtypename(a), *tb = objtypename(b);
  if (std::strcmp(ta, tb) == 0) luaG_runerror(L, "attempt to compare two %s values", ta);
  luaG_runerror(L, "attempt to compare %s with %s", ta, tb);
}

// ---- hooks: stored and reported, never called by the interpreter ----

int lua_sethook(lua_State *L, lua_Hook fn, int events, int every) {
  const bool off = fn == nullptr || events == 0;
  L->hook = off ? nullptr : fn;
  L->hookmask = lu_byte(off ? 0 : events);
  L->hookcount = L->basehookcount = every;
  if (isLua(L->ci)) L->oldpc = L->ci->u.l.savedpc;
  return 1;
}

lua_Hook lua_gethook(lua_State *L) { return L->hook; }
int lua_gethookmask(lua_State *L) { return L->hookmask; }
int lua_gethookcount(lua_State *L) { return L->basehookcount; }

// ---- levels and function information ----

int lua_getstack(lua_State *L, int level, lua_Debug *ar) {
  // Records down from the running one; the base record runs nothing.
  int depth = 0;
  for (CallInfo *rec = L->ci; rec != &L->base_ci; rec = rec->previous, depth++) {
    if (depth == level) {
      ar->i_ci = rec;
      return 1;
    }
  }
  return 0;
}

namespace {

// The script closure of a function value, or null for C functions of any
// kind.
LClosure *script_closure(const TValue *f) { return ttisLclosure(f) ? clLvalue(f) : nullptr; }

void describe_source(lua_Debug *ar, const TValue *f) {
  const LClosure *fn = script_closure(f);
  const Proto *p = fn != nullptr ? fn->p : nullptr;
  if (p == nullptr)
    ar->source = "=[C]";
  else
    ar->source = p->source != nullptr ? getstr(p->source) : "=?";
  ar->linedefined = p != nullptr ? p->linedefined : -1;
  ar->lastlinedefined = p != nullptr ? p->lastlinedefined : -1;
  ar->what = p == nullptr ? "C" : p->linedefined == 0 ? "main" : "Lua";
  luaO_chunkid(ar->short_src, ar->source, sizeof ar->short_src);
}

void describe_params(lua_Debug *ar, const TValue *f) {
  LClosure *cl = script_closure(f);
  ar->nups = ttisclosure(f) ? clvalue(f)->c.nupvalues : 0;  // light and fast functions: none
  ar->isvararg = cl != nullptr ? char(cl->p->is_vararg) : 1;
  ar->nparams = cl != nullptr ? cl->p->numparams : 0;
}

// Pushes the set of lines that have code (keys the line numbers, values
// true), or nil for a C function.
void push_code_lines(lua_State *L, const TValue *f) {
  const LClosure *fn = script_closure(f);
  StkId slot = L->top;
  incr_top(L);
  if (fn == nullptr) {
    setnilvalue(slot);
    return;
  }
  Table *lines = luaH_new(L);
  sethvalue(L, L->top - 1, lines);
  const Proto *p = fn->p;
  TValue yes;
  setbvalue(&yes, 1);
  for (int pc = 0; pc < p->sizelineinfo; pc++) luaH_setint(L, lines, p->lineinfo[pc], &yes);
}

}  // namespace

int lua_getinfo(lua_State *L, const char *options, lua_Debug *ar) {
  // The function either stays in its slot on top until the end (">"), so
  // nothing made here can collect it, or is the one of ar's level.
  CallInfo *ci = nullptr;
  ptrdiff_t fslot;
  const char *what = options;
  const bool on_top = *what == '>';
  if (on_top) {
    what++;
    fslot = savestack(L, L->top - 1);
  } else {
    ci = ar->i_ci;
    fslot = savestack(L, ci->func);
  }
  int known = 1;
  for (const char *o = what; *o != '\0'; o++) {
    const TValue *f = restorestack(L, fslot);
    switch (*o) {
      case 'S': describe_source(ar, f); break;
      case 'l': ar->currentline = (ci != nullptr && isLua(ci)) ? luaG_currentline(ci) : -1; break;
      case 'u': describe_params(ar, f); break;
      case 't': ar->istailcall = ci != nullptr ? char((ci->callstatus & CIST_TAIL) != 0) : 0; break;
      case 'n': {
        const char *kind = luaG_getfuncname(L, ci, &ar->name);
        if (kind == nullptr) ar->name = nullptr;
        ar->namewhat = kind != nullptr ? kind : "";
        break;
      }
      case 'f':
      case 'L': break;  // pushed below, in this order
      default: known = 0;
    }
  }
  if (std::strchr(what, 'f') != nullptr) {
    setobj2s(L, L->top, restorestack(L, fslot));
    incr_top(L);
  }
  if (std::strchr(what, 'L') != nullptr) push_code_lines(L, restorestack(L, fslot));
  if (on_top) {  // the function's slot goes; what was pushed moves down
    for (StkId s = restorestack(L, fslot); s + 1 < L->top; s++) setobjs2s(L, s, s + 1);
    L->top--;
  }
  return known;
}

// ---- locals ----

namespace {

// The slot and name of local n of the call at ci: named locals of a script
// function, "(*vararg)" for its extra arguments (n negative), and
// "(*temporary)" for any other live slot of the call. Null when there is
// no such local.
const char *findlocal(lua_State *L, CallInfo *rec, int n, StkId *pos) {
  StkId first = rec->func + 1;
  const char *found = nullptr;
  if (isLua(rec)) {
    const Proto *p = proto_of(rec);
    first = rec->u.l.base;
    if (n < 0) {  // the extra arguments lie between the function and its base
      const int extras = int(first - rec->func) - 1 - p->numparams;
      if (-n > extras) return nullptr;
      *pos = rec->func + (p->numparams - n);
      return "(*vararg)";
    }
    found = luaF_getlocalname(p, n, luaG_currentpc(rec));
  }
  if (found == nullptr) {  // a live slot of the call without a name
    const StkId end = rec == L->ci ? L->top : rec->next->func;
    if (n <= 0 || end - first < n) return nullptr;
    found = "(*temporary)";
  }
  *pos = first + (n - 1);
  return found;
}

}  // namespace

const char *lua_getlocal(lua_State *L, const lua_Debug *where, int n) {
  if (where == nullptr) {  // a parameter of the script function on top
    const TValue *f = L->top - 1;
    return ttisLclosure(f) ? luaF_getlocalname(clLvalue(f)->p, n, 0) : nullptr;
  }
  StkId slot = nullptr;
  const char *local = findlocal(L, where->i_ci, n, &slot);
  if (local != nullptr) {
    const TValue value = *slot;  // the push may move the stack
    incr_top(L);
    setobj2s(L, L->top - 1, &value);
  }
  return local;
}

const char *lua_setlocal(lua_State *L, const lua_Debug *where, int n) {
  StkId slot = nullptr;
  const char *local = findlocal(L, where->i_ci, n, &slot);
  L->top--;
  if (local != nullptr) setobjs2s(L, slot, L->top);
  return local;
}
