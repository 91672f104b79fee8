// The parser: one pass of recursive descent over the tokens, telling the
// code generator what each piece of the chunk means.
//
// Scopes. Each function keeps its active locals at the end of the shared
// Dyndata.actvar list (from fn->first_local), in register order, and a
// chain of open blocks (BlockScope). A block remembers how many locals were
// active when it began; when it ends, the locals declared in it go out of
// scope, and when one of them was captured by an inner function the block
// ends with a jump that closes their upvalues.
//
// Gotos and labels. A label is visible in its block and the blocks inside
// it. A goto is matched when it is read, against the labels of its own
// block so far (a backward jump); otherwise it waits in Dyndata.gt. Every
// label, when read, takes the waiting gotos of its block. When a block ends
// its waiting gotos move out to the enclosing block (their count of active
// locals drops to the block's, and they close the block's upvalues when
// there are captured ones) and are matched against the labels there. A
// goto still waiting when its function's outermost block ends is an error.
// break is a goto to the label "break", which every loop places at its end.
//
// Positions: every statement stores its line in vorn5_last_line_number, and
// messages name source lines through get_vorn5_line/get_vorn5_tab.
#include "vs_parser.h"

#include <cstring>

#include "vs_code.h"
#include "vs_console.h"
#include "vs_debug.h"
#include "vs_do.h"
#include "vs_func.h"
#include "vs_gc.h"
#include "vs_mem.h"
#include "vs_string.h"
#include "vs_table.h"

int32_t vorn5_last_line_number = -1;

int get_vorn5_line(int line) {
  int tab = 0;
  return fx_from_int(find_tab_line(line, &tab));
}

int get_vorn5_tab(int line) {
  int tab = 0;
  find_tab_line(line, &tab);
  return fx_from_int(tab);
}

// An open block of statements.
struct BlockScope {
  BlockScope *outer;
  int first_label;  // its labels start here in Dyndata.label
  int first_goto;   // its waiting gotos start here in Dyndata.gt
  lu_byte nactive;  // active locals when the block began
  bool captured;    // an inner function uses one of the block's locals
  bool loop;        // a loop: breaks inside end here
};

namespace {

enum {
  CONSTANT_TABLE_START = 32,  // entries of a function's constant table at first
  LOCALS_LIMIT = 200,   // active locals of one function
  UNARY_PRIORITY = 18,  // operands of unary operators bind this tightly
};

// ---- operators: token -> operator code, and the priorities ----

constexpr lu_byte NOT_AN_OPERATOR = 0xff;

struct OperatorTables {
  lu_byte binary[TK_ATAT + 1];
  lu_byte unary[TK_ATAT + 1];
};

constexpr OperatorTables make_operator_tables() {
  OperatorTables t{};
  for (int i = 0; i <= TK_ATAT; i++) t.binary[i] = t.unary[i] = NOT_AN_OPERATOR;
  const int binary_tokens[][2] = {
      {'+', BOP_ADD},      {'-', BOP_SUB},      {'*', BOP_MUL},    {'/', BOP_DIV},
      {'%', BOP_MOD},      {'^', BOP_POW},      {'&', BOP_BAND},   {'|', BOP_BOR},
      {TK_XOR, BOP_BXOR},  {'~', BOP_BXOR},     {TK_SHL, BOP_SHL}, {TK_SHR, BOP_SHR},
      {TK_LSHR, BOP_LSHR}, {TK_ROTL, BOP_ROTL}, {TK_ROTR, BOP_ROTR}, {'\\', BOP_IDIV},
      {TK_CONCAT, BOP_CONCAT}, {TK_EQ, BOP_EQ}, {'<', BOP_LT},     {TK_LE, BOP_LE},
      {TK_NE, BOP_NE},     {'>', BOP_GT},       {TK_GE, BOP_GE},   {TK_AND, BOP_AND},
      {TK_OR, BOP_OR},
  };
  for (const auto &p : binary_tokens) t.binary[p[0]] = lu_byte(p[1]);
  const int unary_tokens[][2] = {
      {'-', UOP_MINUS}, {TK_NOT, UOP_NOT}, {'#', UOP_LEN},    {'~', UOP_BNOT},
      {'@', UOP_PEEK},  {'%', UOP_PEEK2},  {'$', UOP_PEEK4},
  };
  for (const auto &p : unary_tokens) t.unary[p[0]] = lu_byte(p[1]);
  return t;
}
constexpr OperatorTables kOperators = make_operator_tables();

// Left and right priority of each binary operator code: the loop of
// subexpr takes an operator while its left priority is above the limit,
// and parses the right operand with the right priority as the limit.
struct Priority {
  lu_byte left, right;
};
constexpr Priority kPriority[BOP_COUNT] = {
    {16, 16}, {16, 16},                      // + -
    {17, 17}, {17, 17}, {17, 17},            // * / %
    {20, 19},                                // ^ (right associative)
    {8, 8}, {6, 6}, {7, 7},                  // & | ^^
    {9, 9}, {9, 9}, {9, 9}, {9, 9}, {9, 9},  // << >> >>> <<> >><
    {5, 5},                                  // the slot of unary ~
    {17, 17},                                // backslash
    {40, 40}, {40, 40}, {40, 40},            // the slots of unary @ % $
    {15, 14},                                // .. (right associative)
    {3, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3},  // == < <= ~= > >=
    {2, 2}, {1, 1},                          // and or
};

inline int binary_op(int token) { return token <= TK_ATAT ? kOperators.binary[token] : NOT_AN_OPERATOR; }
inline int unary_op(int token) { return token <= TK_ATAT ? kOperators.unary[token] : NOT_AN_OPERATOR; }

void statement(LexState *lx);
void statlist(LexState *lx);
void expr(LexState *lx, expdesc *x);
int subexpr(LexState *lx, expdesc *x, int limit);
void constructor(LexState *lx, expdesc *t);

// ---- descriptors ----

void set_exp(expdesc *x, ExpKind k, int info) {
  x->k = k;
  x->info = info;
  x->on_true = x->on_false = NO_JUMP;
}

void set_string(LexState *lx, expdesc *x, TString *s) { set_exp(x, EXP_CONST, luaK_stringK(lx->fs, s)); }

// Short strings are interned: the same text is the same object. Only a
// long name needs its bytes compared.
inline bool same_name(const TString *a, const TString *b) {
  if (a == b) return true;
  if (a->tt != LUA_TLNGSTR) return false;
  return b->tt == LUA_TLNGSTR && luaS_eqlngstr(const_cast<TString *>(a), const_cast<TString *>(b));
}

// ---- errors ----

[[noreturn]] void semerror(LexState *lx, const char *msg) {
  lx->t.token = 0;  // such messages name no token
  luaX_syntaxerror(lx, msg);
}

[[noreturn]] void error_expected(LexState *lx, int token) {
  luaX_syntaxerror(lx, luaO_pushfstring(lx->L, "%s expected", luaX_token2str(lx, token)));
}

[[noreturn]] void errorlimit(FuncState *fn, int limit, const char *what) {
  lua_State *L = fn->ls->L;
  int line = fn->f->linedefined;
  const char *where = line == 0 ? "main function"
                                : luaO_pushfstring(L, "function at line %d (tab %d)",
                                                   get_vorn5_line(line), get_vorn5_tab(line));
  luaX_syntaxerror(fn->ls, luaO_pushfstring(L, "too many %s (limit is %d) in %s", what,
                                            fx_from_int(limit), where));
}

inline void limit_check(FuncState *fn, int value, int limit, const char *what) {
  if (value > limit) errorlimit(fn, limit, what);
}

inline void check_condition(LexState *lx, bool ok, const char *msg) {
  if (!ok) luaX_syntaxerror(lx, msg);
}

// ---- tokens ----

bool accept(LexState *lx, int token) {
  if (lx->t.token != token) return false;
  luaX_next(lx);
  return true;
}

void require_token(LexState *lx, int token) {
  if (lx->t.token != token) error_expected(lx, token);
}

void expect(LexState *lx, int token) {
  require_token(lx, token);
  luaX_next(lx);
}

// The closing token `what` of `who`, opened on line `where`.
void check_match(LexState *lx, int what, int who, int where) {
  if (accept(lx, what)) return;
  if (where == lx->linenumber) error_expected(lx, what);
  const char *expected = luaX_token2str(lx, what);
  const char *opener = luaX_token2str(lx, who);
  luaX_syntaxerror(lx, luaO_pushfstring(lx->L, "%s expected (to close %s at line %d (tab %d))",
                                        expected, opener, get_vorn5_line(where),
                                        get_vorn5_tab(where)));
}

TString *take_name(LexState *lx) {
  require_token(lx, TK_NAME);
  TString *name = lx->t.seminfo.ts;
  luaX_next(lx);
  return name;
}

// A block ends at these tokens (a repeat body also at until).
bool block_follow(LexState *lx, bool until_ends) {
  switch (lx->t.token) {
    case TK_ELSE:
    case TK_ELSEIF:
    case TK_END:
    case TK_EOS:
      return true;
    case TK_UNTIL:
      return until_ends;
    default:
      return false;
  }
}

void enter_level(LexState *lx) {
  lua_State *L = lx->L;
  L->nCcalls++;
  limit_check(lx->fs, L->nCcalls, LUAI_MAXCCALLS, "C levels");
}

inline void leave_level(LexState *lx) { lx->L->nCcalls--; }

// ---- local variables ----

ActiveLocal &active_entry(FuncState *fn, int i) { return fn->ls->dyd->actvar.arr[fn->first_local + i]; }
LocVar *local_record(FuncState *fn, int i) { return &fn->f->locvars[active_entry(fn, i).locvar]; }

int add_locvar_record(LexState *lx, TString *name) {
  FuncState *fn = lx->fs;
  Proto *f = fn->f;
  int old_size = f->sizelocvars;
  luaK_grow(lx->L, f->locvars, f->sizelocvars, fn->nlocvars, 8, SHRT_MAX, "local variables");
  for (int i = old_size; i < f->sizelocvars; i++) f->locvars[i].varname = nullptr;
  f->locvars[fn->nlocvars].varname = name;
  luaC_objbarrier(lx->L, f, name);
  return fn->nlocvars++;
}

// Declares a local; it is active (visible) only after activate_locals.
void new_localvar(LexState *lx, TString *name) {
  FuncState *fn = lx->fs;
  ActiveList &list = lx->dyd->actvar;
  int record = add_locvar_record(lx, name);
  limit_check(fn, list.n + 1 - fn->first_local, LOCALS_LIMIT, "local variables");
  luaK_grow(lx->L, list.arr, list.size, list.n, 8, MAX_INT, "local variables");
  list.arr[list.n].name = name;
  list.arr[list.n].locvar = short(record);
  list.n++;
}

void new_local_named(LexState *lx, const char *name, size_t len) {
  new_localvar(lx, luaX_newstring(lx, name, len));
}

// Makes the last n declared locals active from the next instruction on.
void activate_locals(LexState *lx, int n) {
  FuncState *fn = lx->fs;
  int first = fn->nactive;
  fn->nactive = lu_byte(first + n);
  for (int i = first; i < first + n; i++) local_record(fn, i)->startpc = fn->pc;
}

// Ends the scope of the locals from `level` on.
void deactivate_locals(FuncState *fn, int level) {
  fn->ls->dyd->actvar.n -= fn->nactive - level;
  while (fn->nactive > level) local_record(fn, --fn->nactive)->endpc = fn->pc;
}

int find_active_local(FuncState *fn, TString *name) {
  const ActiveLocal *locals = fn->ls->dyd->actvar.arr + fn->first_local;
  int i = fn->nactive - 1;
  if (name->tt == LUA_TSHRSTR)  // the same text is the same object
    while (i >= 0 && locals[i].name != name) i--;
  else
    while (i >= 0 && !same_name(name, locals[i].name)) i--;
  return i;
}

// The local `level` is used by an inner function: its block must close it.
void mark_captured(FuncState *fn, int level) {
  BlockScope *bl = fn->scope;
  while (bl->nactive > level) bl = bl->outer;
  bl->captured = true;
}

int find_upvalue(FuncState *fn, TString *name) {
  const Upvaldesc *up = fn->f->upvalues;
  for (int i = 0; i < fn->nups; i++)
    if (same_name(name, up[i].name)) return i;
  return -1;
}

// A new upvalue of fn for name, which x finds in the enclosing function
// (a local there, or one of its upvalues).
int newupvalue(FuncState *fn, TString *name, const expdesc *x) {
  lua_State *L = fn->ls->L;
  Proto *f = fn->f;
  limit_check(fn, fn->nups + 1, MAXUPVAL, "upvalues");
  int old_size = f->sizeupvalues;
  luaK_grow(L, f->upvalues, f->sizeupvalues, fn->nups, 8, MAXUPVAL, "upvalues");
  for (int i = old_size; i < f->sizeupvalues; i++) f->upvalues[i].name = nullptr;
  Upvaldesc &up = f->upvalues[fn->nups];
  up.instack = x->k == EXP_LOCAL;
  up.idx = lu_byte(x->info);
  up.name = name;
  luaC_objbarrier(L, f, name);
  return fn->nups++;
}

// Finds name as seen from fn: a local (base: fn is the function that uses
// it; otherwise the local is captured), an upvalue (made on the way back
// in for every function between), or nothing: EXP_VOID, a global.
ExpKind singlevaraux(FuncState *fn, TString *name, expdesc *var, int base) {
  if (fn == nullptr) return EXP_VOID;
  int local = find_active_local(fn, name);
  if (local >= 0) {
    set_exp(var, EXP_LOCAL, local);
    if (!base) mark_captured(fn, local);
    return EXP_LOCAL;
  }
  int up = find_upvalue(fn, name);
  if (up < 0) {
    if (singlevaraux(fn->prev, name, var, 0) == EXP_VOID) return EXP_VOID;
    up = newupvalue(fn, name, var);
  }
  set_exp(var, EXP_UPVAL, up);
  return EXP_UPVAL;
}

// A name in an expression; a global is the field of _ENV.
void singlevar(LexState *lx, expdesc *var) {
  TString *name = take_name(lx);
  FuncState *fn = lx->fs;
  if (singlevaraux(fn, name, var, 1) != EXP_VOID) return;
  expdesc key;
  singlevaraux(fn, lx->envn, var, 1);
  lua_assert(var->k == EXP_LOCAL || var->k == EXP_UPVAL);
  set_string(lx, &key, name);
  luaK_indexed(fn, var, &key);
}

// ---- gotos and labels ----

int add_jump_point(LexState *lx, JumpPointList *list, TString *name, int line, int pc) {
  luaK_grow(lx->L, list->arr, list->size, list->n, 8, SHRT_MAX, "labels/gotos");
  JumpPoint &p = list->arr[list->n];
  p.name = name;
  p.line = line;
  p.pc = pc;
  p.nactive = lx->fs->nactive;
  return list->n++;
}

// Joins the waiting goto g to label: aims its jumps there and forgets it.
void closegoto(LexState *lx, int g, const JumpPoint *label) {
  FuncState *fn = lx->fs;
  JumpPointList &gotos = lx->dyd->gt;
  JumpPoint *gt = &gotos.arr[g];
  lua_assert(same_name(gt->name, label->name));
  if (gt->nactive < label->nactive) {
    TString *local = active_entry(fn, gt->nactive).name;
    semerror(lx, luaO_pushfstring(lx->L, "<goto %s> at line %d (tab %d) jumps into the scope of local '%s'",
                                  getstr(gt->name), get_vorn5_line(gt->line),
                                  get_vorn5_tab(gt->line), getstr(local)));
  }
  luaK_patchlist(fn, gt->pc, label->pc);
  for (int i = g; i + 1 < gotos.n; i++) gotos.arr[i] = gotos.arr[i + 1];
  gotos.n--;
}

// Matches the waiting goto g against the labels of the current block; a
// match that leaves locals behind closes their upvalues.
bool findlabel(LexState *lx, int g) {
  FuncState *fn = lx->fs;
  const JumpPointList &labels = lx->dyd->label;
  JumpPoint *gt = &lx->dyd->gt.arr[g];
  for (int i = fn->scope->first_label; i < labels.n; i++) {
    const JumpPoint *label = &labels.arr[i];
    if (!same_name(label->name, gt->name)) continue;
    if (gt->nactive > label->nactive) luaK_patchclose(fn, gt->pc, label->nactive);
    closegoto(lx, g, label);
    return true;
  }
  return false;
}

// A new label takes the gotos of the current block that wait for it.
void take_waiting_gotos(LexState *lx, int label_index) {
  const JumpPoint *label = &lx->dyd->label.arr[label_index];
  JumpPointList &gotos = lx->dyd->gt;
  int i = lx->fs->scope->first_goto;
  while (i < gotos.n) {
    if (same_name(gotos.arr[i].name, label->name))
      closegoto(lx, i, label);  // removes entry i
    else
      i++;
  }
}

[[noreturn]] void undefgoto(LexState *lx, const JumpPoint *gt) {
  const char *msg;
  if (isreserved(gt->name))  // "break"
    msg = luaO_pushfstring(lx->L, "<%s> at line %d not inside a loop", getstr(gt->name),
                           get_vorn5_line(gt->line));
  else
    msg = luaO_pushfstring(lx->L, "no visible label '%s' for <goto> at line %d (tab %d)",
                           getstr(gt->name), get_vorn5_line(gt->line), get_vorn5_tab(gt->line));
  semerror(lx, msg);
}

// The block bl has ended: its waiting gotos now wait in the enclosing one.
void move_gotos_out(FuncState *fn, const BlockScope *bl) {
  LexState *lx = fn->ls;
  JumpPointList &gotos = lx->dyd->gt;
  int i = bl->first_goto;
  while (i < gotos.n) {
    JumpPoint &gt = gotos.arr[i];
    if (gt.nactive > bl->nactive) {
      if (bl->captured) luaK_patchclose(fn, gt.pc, bl->nactive);
      gt.nactive = bl->nactive;
    }
    if (!findlabel(lx, i)) i++;
  }
}

// ---- blocks ----

void enter_scope(FuncState *fn, BlockScope *bl, bool loop) {
  bl->outer = fn->scope;
  bl->loop = loop;
  bl->captured = false;
  bl->nactive = fn->nactive;
  bl->first_label = fn->ls->dyd->label.n;
  bl->first_goto = fn->ls->dyd->gt.n;
  fn->scope = bl;
  lua_assert(fn->freereg >= fn->nactive);
}

void leaveblock(FuncState *fn) {
  BlockScope *bl = fn->scope;
  LexState *lx = fn->ls;
  bool outermost = bl->outer == nullptr;
  if (!outermost && bl->captured) {
    // a jump to the next instruction, closing the block's upvalues
    int close = luaK_jump(fn);
    luaK_patchclose(fn, close, bl->nactive);
    luaK_patchtohere(fn, close);
  }
  if (bl->loop) {
    int label = add_jump_point(lx, &lx->dyd->label, luaS_newliteral(lx->L, "break"), 0, fn->pc);
    take_waiting_gotos(lx, label);
  }
  fn->scope = bl->outer;
  deactivate_locals(fn, bl->nactive);
  fn->freereg = fn->nactive;
  lx->dyd->label.n = bl->first_label;  // the block's labels are out of sight
  if (!outermost)
    move_gotos_out(fn, bl);
  else if (bl->first_goto < lx->dyd->gt.n)
    undefgoto(lx, &lx->dyd->gt.arr[bl->first_goto]);
}

// ---- functions ----

Proto *add_prototype(LexState *lx) {
  lua_State *L = lx->L;
  FuncState *fn = lx->fs;
  Proto *f = fn->f;
  int old_size = f->sizep;
  luaK_grow(L, f->p, f->sizep, fn->np, 8, MAXARG_Bx, "functions");
  for (int i = old_size; i < f->sizep; i++) f->p[i] = nullptr;
  Proto *child = luaF_newproto(L);
  f->p[fn->np++] = child;
  luaC_objbarrier(L, f, child);
  return child;
}

// Starts compiling into fn->f (already made and anchored) as the function
// inside the current one. Its constant table is anchored on the stack
// until close_func.
void open_func(LexState *lx, FuncState *fn, BlockScope *bl) {
  lua_State *L = lx->L;
  Proto *f = fn->f;
  *fn = FuncState();  // no code, constants, locals or upvalues yet
  fn->f = f;
  fn->ls = lx;
  fn->prev = lx->fs;
  fn->jumps_here = NO_JUMP;
  fn->first_local = lx->dyd->actvar.n;
  lx->fs = fn;
  f->source = lx->source;
  luaC_objbarrier(L, f, lx->source);
  f->maxstacksize = 2;  // registers 0 and 1 are always there
  fn->h = luaH_new(L);
  sethvalue2s(L, L->top, fn->h);
  incr_top(L);
  // Room for the names and constants of a typical function from the start:
  // growing the table step by step would rehash it over and over.
  luaH_resize(L, fn->h, 0, CONSTANT_TABLE_START);
  enter_scope(fn, bl, false);
}

// Shrinks a vector of the prototype to the n elements in use.
template <class T>
void fit(lua_State *L, T *&vec, int &size, int n) {
  if (size == n) return;
  luaM_reallocvector(L, vec, size_t(size), size_t(n));
  size = n;
}

void close_func(LexState *lx) {
  lua_State *L = lx->L;
  FuncState *fn = lx->fs;
  Proto *f = fn->f;
  luaK_ret(fn, 0, 0);  // the final return
  leaveblock(fn);
  fit(L, f->k, f->sizek, fn->nk);
  fit(L, f->code, f->sizecode, fn->pc);
  fit(L, f->p, f->sizep, fn->np);
  fit(L, f->lineinfo, f->sizelineinfo, fn->pc);
  fit(L, f->locvars, f->sizelocvars, fn->nlocvars);
  fit(L, f->upvalues, f->sizeupvalues, fn->nups);
  lua_assert(fn->scope == nullptr);
  luaX_unanchor(lx);
  lx->fs = fn->prev;
  // The current token's string was anchored in the table that goes now.
  if (lx->fs != nullptr && (lx->t.token == TK_NAME || lx->t.token == TK_STRING)) {
    TString *s = lx->t.seminfo.ts;
    lx->t.seminfo.ts = luaX_newstring(lx, getstr(s), s->len);
  }
  L->top--;  // the constant table
  luaC_checkGC(L);
}

// The CLOSURE of the function just compiled, in the enclosing function.
void emit_closure(LexState *lx, expdesc *x) {
  FuncState *outer = lx->fs->prev;
  set_exp(x, EXP_RELOC, luaK_codeABx(outer, OP_CLOSURE, 0, unsigned(outer->np - 1)));
  luaK_exp2nextreg(outer, x);
}

void parameter_list(LexState *lx) {
  FuncState *fn = lx->fs;
  Proto *f = fn->f;
  int count = 0;
  f->is_vararg = 0;
  if (lx->t.token != ')') {
    do {
      if (lx->t.token == TK_NAME) {
        new_localvar(lx, take_name(lx));
        count++;
      } else if (lx->t.token == TK_DOTS) {
        luaX_next(lx);
        f->is_vararg = 1;
      } else {
        luaX_syntaxerror(lx, "<name> or '...' expected");
      }
    } while (!f->is_vararg && accept(lx, ','));
  }
  activate_locals(lx, count);
  f->numparams = fn->nactive;
  luaK_reserveregs(fn, fn->nactive);
}

// A function body, from its parameter list to its end; its closure ends up
// in the next register of the enclosing function.
void body(LexState *lx, expdesc *x, bool method, int line) {
  FuncState fn;
  BlockScope bl;
  fn.f = add_prototype(lx);
  fn.f->linedefined = line;
  open_func(lx, &fn, &bl);
  expect(lx, '(');
  if (method) {
    new_local_named(lx, "self", 4);
    activate_locals(lx, 1);
  }
  parameter_list(lx);
  expect(lx, ')');
  statlist(lx);
  fn.f->lastlinedefined = lx->linenumber;
  check_match(lx, TK_END, TK_FUNCTION, line);
  emit_closure(lx, x);
  close_func(lx);
}

// ---- expressions ----

int explist(LexState *lx, expdesc *x) {
  int n = 1;
  expr(lx, x);
  while (accept(lx, ',')) {
    luaK_exp2nextreg(lx->fs, x);
    expr(lx, x);
    n++;
  }
  return n;
}

// [key]
void index_key(LexState *lx, expdesc *x) {
  luaX_next(lx);
  expr(lx, x);
  luaK_exp2val(lx->fs, x);
  expect(lx, ']');
}

// .name or :name after x
void field_selector(LexState *lx, expdesc *x) {
  expdesc key;
  luaK_exp2anyregup(lx->fs, x);
  luaX_next(lx);
  set_string(lx, &key, take_name(lx));
  luaK_indexed(lx->fs, x, &key);
}

// The arguments of a call of f (in its register); `line` is where the
// called expression began.
void funcargs(LexState *lx, expdesc *f, int line) {
  FuncState *fn = lx->fs;
  expdesc args;
  switch (lx->t.token) {
    case '(':
      luaX_next(lx);
      if (lx->t.token == ')') {
        args.k = EXP_VOID;
      } else {
        explist(lx, &args);
        luaK_setreturns(fn, &args, LUA_MULTRET);
      }
      check_match(lx, ')', '(', line);
      break;
    case '{':
      constructor(lx, &args);
      break;
    case TK_STRING:
      set_string(lx, &args, lx->t.seminfo.ts);
      luaX_next(lx);
      break;
    default:
      luaX_syntaxerror(lx, "function arguments expected");
  }
  lua_assert(f->k == EXP_REG);
  int func = f->info;
  int nargs;
  if (exp_is_multi(args.k)) {
    nargs = LUA_MULTRET;  // up to the top
  } else {
    if (args.k != EXP_VOID) luaK_exp2nextreg(fn, &args);
    nargs = fn->freereg - (func + 1);
  }
  set_exp(f, EXP_CALL, luaK_codeABC(fn, OP_CALL, func, nargs + 1, 2));
  luaK_fixline(fn, line);
  fn->freereg = lu_byte(func + 1);  // the call leaves one result, for now
}

// A name or a parenthesised expression.
void primary(LexState *lx, expdesc *x) {
  if (lx->t.token == TK_NAME) {
    singlevar(lx, x);
    return;
  }
  if (lx->t.token != '(') luaX_syntaxerror(lx, "unexpected symbol");
  int line = lx->linenumber;
  luaX_next(lx);
  expr(lx, x);
  check_match(lx, ')', '(', line);
  luaK_dischargevars(lx->fs, x);
}

// A primary expression followed by fields, indexing, method calls and calls.
void suffixedexp(LexState *lx, expdesc *x) {
  FuncState *fn = lx->fs;
  int line = lx->linenumber;
  primary(lx, x);
  for (;;) {
    switch (lx->t.token) {
      case '.':
        field_selector(lx, x);
        break;
      case '[': {
        expdesc key;
        luaK_exp2anyregup(fn, x);
        index_key(lx, &key);
        luaK_indexed(fn, x, &key);
        break;
      }
      case ':': {
        expdesc method;
        luaX_next(lx);
        set_string(lx, &method, take_name(lx));
        luaK_self(fn, x, &method);
        funcargs(lx, x, line);
        break;
      }
      case '(':
      case TK_STRING:
      case '{':
        luaK_exp2nextreg(fn, x);
        funcargs(lx, x, line);
        break;
      default:
        return;
    }
  }
}

// ---- table constructors ----

struct TableBuild {
  expdesc *table;  // the new table, in its register
  expdesc item;    // the last list item, not stored yet (EXP_VOID: none)
  int nlist;       // list items so far
  int nhash;       // keyed fields so far
  int waiting;     // list items in registers, not yet given to a SETLIST
};

// Puts the previous list item in its register, with a SETLIST after every
// LFIELDS_PER_FLUSH of them.
void flush_item(FuncState *fn, TableBuild *tb) {
  if (tb->item.k == EXP_VOID) return;
  luaK_exp2nextreg(fn, &tb->item);
  tb->item.k = EXP_VOID;
  if (tb->waiting == LFIELDS_PER_FLUSH) {
    luaK_setlist(fn, tb->table->info, tb->nlist, tb->waiting);
    tb->waiting = 0;
  }
}

// The SETLIST of the items still waiting; a call or ... as the last item
// gives all its values.
void finish_list(FuncState *fn, TableBuild *tb) {
  if (tb->waiting == 0) return;
  if (exp_is_multi(tb->item.k)) {
    luaK_setreturns(fn, &tb->item, LUA_MULTRET);
    luaK_setlist(fn, tb->table->info, tb->nlist, LUA_MULTRET);
    tb->nlist--;  // the open item does not count in the size hint
    return;
  }
  if (tb->item.k != EXP_VOID) luaK_exp2nextreg(fn, &tb->item);
  luaK_setlist(fn, tb->table->info, tb->nlist, tb->waiting);
}

// name = value, or [key] = value
void recfield(LexState *lx, TableBuild *tb) {
  FuncState *fn = lx->fs;
  int free_before = fn->freereg;
  expdesc key, value;
  if (lx->t.token == TK_NAME) {
    limit_check(fn, tb->nhash, MAX_INT, "items in a constructor");
    set_string(lx, &key, take_name(lx));
  } else {
    index_key(lx, &key);
  }
  tb->nhash++;
  expect(lx, '=');
  int key_rk = luaK_exp2RK(fn, &key);
  expr(lx, &value);
  int value_rk = luaK_exp2RK(fn, &value);
  luaK_codeABC(fn, OP_SETTABLE, tb->table->info, key_rk, value_rk);
  fn->freereg = lu_byte(free_before);
}

void list_item(LexState *lx, TableBuild *tb) {
  expr(lx, &tb->item);
  limit_check(lx->fs, tb->nlist, MAX_INT, "items in a constructor");
  tb->nlist++;
  tb->waiting++;
}

void constructor(LexState *lx, expdesc *t) {
  FuncState *fn = lx->fs;
  int line = lx->linenumber;
  int pc = luaK_codeABC(fn, OP_NEWTABLE, 0, 0, 0);  // sizes set at the end
  TableBuild tb;
  tb.table = t;
  tb.nlist = tb.nhash = tb.waiting = 0;
  set_exp(&tb.item, EXP_VOID, 0);
  set_exp(t, EXP_RELOC, pc);
  luaK_exp2nextreg(fn, t);
  expect(lx, '{');
  do {
    if (lx->t.token == '}') break;
    flush_item(fn, &tb);
    bool keyed = lx->t.token == '[' || (lx->t.token == TK_NAME && luaX_lookahead(lx) == '=');
    if (keyed)
      recfield(lx, &tb);
    else
      list_item(lx, &tb);
  } while (accept(lx, ',') || accept(lx, ';'));
  check_match(lx, '}', '{', line);
  finish_list(fn, &tb);
  SETARG_B(fn->f->code[pc], luaO_int2fb(unsigned(tb.nlist)));
  SETARG_C(fn->f->code[pc], luaO_int2fb(unsigned(tb.nhash)));
}

// ---- operators ----

// A simple value, or a suffixed expression.
void simple_value(LexState *lx, expdesc *x) {
  FuncState *fn = lx->fs;
  switch (lx->t.token) {
    case TK_NUMBER:
      set_exp(x, EXP_NUMERAL, 0);
      x->nval = lx->t.seminfo.r;
      break;
    case TK_STRING:
      set_string(lx, x, lx->t.seminfo.ts);
      break;
    case TK_NIL:
      set_exp(x, EXP_NIL, 0);
      break;
    case TK_TRUE:
      set_exp(x, EXP_TRUE, 0);
      break;
    case TK_FALSE:
      set_exp(x, EXP_FALSE, 0);
      break;
    case TK_DOTS:
      check_condition(lx, fn->f->is_vararg, "cannot use '...' outside a vararg function");
      set_exp(x, EXP_VARARG, luaK_codeABC(fn, OP_VARARG, 0, 1, 0));
      break;
    case '{':
      constructor(lx, x);
      return;
    case TK_FUNCTION:
      luaX_next(lx);
      body(lx, x, false, lx->linenumber);
      return;
    default:
      suffixedexp(lx, x);
      return;
  }
  luaX_next(lx);
}

// An expression whose operators all bind tighter than `limit`; returns the
// binary operator that stopped it (or NOT_AN_OPERATOR).
int subexpr(LexState *lx, expdesc *x, int limit) {
  enter_level(lx);
  int uop = unary_op(lx->t.token);
  if (uop != NOT_AN_OPERATOR) {
    int line = lx->linenumber;
    luaX_next(lx);
    subexpr(lx, x, UNARY_PRIORITY);
    luaK_prefix(lx->fs, UnaryOp(uop), x, line);
  } else {
    simple_value(lx, x);
  }
  int op = binary_op(lx->t.token);
  while (op != NOT_AN_OPERATOR && kPriority[op].left > limit) {
    int line = lx->linenumber;
    expdesc right;
    luaX_next(lx);
    luaK_infix(lx->fs, BinaryOp(op), x);
    int following = subexpr(lx, &right, kPriority[op].right);
    luaK_posfix(lx->fs, BinaryOp(op), x, &right, line);
    op = following;
  }
  leave_level(lx);
  return op;
}

void expr(LexState *lx, expdesc *x) { subexpr(lx, x, 0); }

// ---- statements ----

void statlist(LexState *lx) {
  while (!block_follow(lx, true)) {
    if (lx->t.token == TK_RETURN) {  // the last statement of a block
      statement(lx);
      return;
    }
    statement(lx);
  }
}

void block(LexState *lx) {
  BlockScope bl;
  enter_scope(lx->fs, &bl, false);
  statlist(lx);
  leaveblock(lx->fs);
}

// Gives nvars variables the values of nexps expressions, the last of them
// x: a call or ... gives as many values as are missing, otherwise the
// missing ones are nil.
void adjust_assign(LexState *lx, int nvars, int nexps, expdesc *x) {
  FuncState *fn = lx->fs;
  int missing = nvars - nexps;
  if (exp_is_multi(x->k)) {
    int from_last = missing + 1 < 0 ? 0 : missing + 1;
    luaK_setreturns(fn, x, from_last);
    if (from_last > 1) luaK_reserveregs(fn, from_last - 1);
    return;
  }
  if (x->k != EXP_VOID) luaK_exp2nextreg(fn, x);
  if (missing > 0) {
    int first = fn->freereg;
    luaK_reserveregs(fn, missing);
    luaK_nil(fn, first, missing);
  }
}

// One target of a multiple assignment, chained to the targets before it.
struct AssignTarget {
  AssignTarget *prev;
  expdesc target;
};

// x, a local or upvalue, is assigned now; earlier targets that index with
// it (as table or as key) are stored later and must see its old value, so
// it is copied to a new register first and they are pointed there.
void protect_reused(LexState *lx, AssignTarget *earlier, const expdesc *x) {
  FuncState *fn = lx->fs;
  int copy = fn->freereg;
  bool reused = false;
  for (AssignTarget *t = earlier; t != nullptr; t = t->prev) {
    expdesc &target = t->target;
    if (!exp_is_indexed(target.k)) continue;
    bool table_is_v = target.k == EXP_INDEX_UP ? x->k == EXP_UPVAL : x->k == EXP_LOCAL;
    if (table_is_v && target.tab == x->info) {
      reused = true;
      target.k = EXP_INDEX_REG;
      target.tab = copy;
    }
    if (x->k == EXP_LOCAL && target.key == x->info) {
      reused = true;
      target.key = copy;
    }
  }
  if (!reused) return;
  luaK_codeABC(fn, x->k == EXP_LOCAL ? OP_MOVE : OP_GETUPVAL, copy, x->info, 0);
  luaK_reserveregs(fn, 1);
}

// Parses the targets after `last` (count targets so far), then the values,
// and stores into `last`; as the recursion unwinds, every earlier target
// takes the value below.
void assignment(LexState *lx, AssignTarget *last, int count) {
  FuncState *fn = lx->fs;
  check_condition(lx, exp_is_assignable(last->target.k), "syntax error");
  expdesc value;
  if (accept(lx, ',')) {
    AssignTarget next;
    next.prev = last;
    suffixedexp(lx, &next.target);
    if (!exp_is_indexed(next.target.k)) protect_reused(lx, last, &next.target);
    limit_check(fn, count + lx->L->nCcalls, LUAI_MAXCCALLS, "C levels");
    assignment(lx, &next, count + 1);
    set_exp(&value, EXP_REG, fn->freereg - 1);
  } else {
    expect(lx, '=');
    int nexps = explist(lx, &value);
    if (nexps == count) {
      luaK_setoneret(fn, &value);  // the last value goes to the last target directly
    } else {
      adjust_assign(lx, count, nexps, &value);
      if (nexps > count) fn->freereg = lu_byte(fn->freereg - (nexps - count));
      set_exp(&value, EXP_REG, fn->freereg - 1);
    }
  }
  luaK_storevar(fn, &last->target, &value);
}

// A call, or the start of an assignment.
void expression_statement(LexState *lx) {
  AssignTarget first;
  first.prev = nullptr;
  suffixedexp(lx, &first.target);
  if (lx->t.token == '=' || lx->t.token == ',') {
    assignment(lx, &first, 1);
    return;
  }
  check_condition(lx, first.target.k == EXP_CALL, "syntax error");
  SETARG_C(lx->fs->f->code[first.target.info], 1);  // a call statement keeps no result
}

// The false exits of a condition; nil counts as false.
int condition(LexState *lx) {
  expdesc x;
  expr(lx, &x);
  if (x.k == EXP_NIL) x.k = EXP_FALSE;
  luaK_goiftrue(lx->fs, &x);
  return x.on_false;
}

void goto_statement(LexState *lx, int jumps) {
  int line = lx->linenumber;
  TString *name;
  if (accept(lx, TK_GOTO)) {
    name = take_name(lx);
  } else {
    luaX_next(lx);  // break
    name = luaS_newliteral(lx->L, "break");
  }
  int g = add_jump_point(lx, &lx->dyd->gt, name, line, jumps);
  findlabel(lx, g);
}

// ';' and labels, which make no code
void skip_noops(LexState *lx) {
  while (lx->t.token == ';' || lx->t.token == TK_DBCOLON) statement(lx);
}

void label_statement(LexState *lx, TString *name, int line) {
  FuncState *fn = lx->fs;
  JumpPointList *labels = &lx->dyd->label;
  for (int i = fn->scope->first_label; i < labels->n; i++) {
    const JumpPoint &other = labels->arr[i];
    if (same_name(other.name, name))
      semerror(lx, luaO_pushfstring(lx->L, "label '%s' already defined on line %d (tab %d)",
                                    getstr(name), get_vorn5_line(other.line),
                                    get_vorn5_tab(other.line)));
  }
  expect(lx, TK_DBCOLON);
  int label = add_jump_point(lx, labels, name, line, fn->pc);
  skip_noops(lx);
  // A label that ends its block is outside the scope of the block's locals.
  if (block_follow(lx, false)) labels->arr[label].nactive = fn->scope->nactive;
  take_waiting_gotos(lx, label);
}

// The condition and block of an if or elseif; a block that is just a goto
// (or break) jumps away on the condition itself.
void test_then_block(LexState *lx, int *escapes) {
  FuncState *fn = lx->fs;
  BlockScope bl;
  expdesc cond;
  int skip;  // jumps over the block when the condition fails
  luaX_next(lx);
  expr(lx, &cond);
  expect(lx, TK_THEN);
  if (lx->t.token == TK_GOTO || lx->t.token == TK_BREAK) {
    luaK_goiffalse(fn, &cond);
    enter_scope(fn, &bl, false);
    goto_statement(lx, cond.on_true);
    skip_noops(lx);
    if (block_follow(lx, false)) {
      leaveblock(fn);
      return;
    }
    skip = luaK_jump(fn);
  } else {
    luaK_goiftrue(fn, &cond);
    enter_scope(fn, &bl, false);
    skip = cond.on_false;
  }
  statlist(lx);
  leaveblock(fn);
  if (lx->t.token == TK_ELSE || lx->t.token == TK_ELSEIF) luaK_concat(fn, escapes, luaK_jump(fn));
  luaK_patchtohere(fn, skip);
}

void if_statement(LexState *lx, int line) {
  int escapes = NO_JUMP;  // jumps to the end, after each taken branch
  test_then_block(lx, &escapes);
  while (lx->t.token == TK_ELSEIF) test_then_block(lx, &escapes);
  if (accept(lx, TK_ELSE)) block(lx);
  check_match(lx, TK_END, TK_IF, line);
  luaK_patchtohere(lx->fs, escapes);
}

void while_statement(LexState *lx, int line) {
  FuncState *fn = lx->fs;
  BlockScope loop;
  luaX_next(lx);
  int top = luaK_getlabel(fn);
  int exits = condition(lx);
  enter_scope(fn, &loop, true);
  expect(lx, TK_DO);
  block(lx);
  luaK_patchlist(fn, luaK_jump(fn), top);
  check_match(lx, TK_END, TK_WHILE, line);
  leaveblock(fn);
  luaK_patchtohere(fn, exits);
}

// The body's locals are in scope in the condition after until.
void repeat_statement(LexState *lx, int line) {
  FuncState *fn = lx->fs;
  BlockScope loop, scope;
  int top = luaK_getlabel(fn);
  enter_scope(fn, &loop, true);
  enter_scope(fn, &scope, false);
  luaX_next(lx);
  statlist(lx);
  check_match(lx, TK_UNTIL, TK_REPEAT, line);
  int again = condition(lx);  // the false exits go round once more
  if (scope.captured) luaK_patchclose(fn, again, scope.nactive);
  leaveblock(fn);
  luaK_patchlist(fn, again, top);
  leaveblock(fn);
}

// FORPREP, FORLOOP or TFORLOOP, not yet aimed.
int open_loop_jump(FuncState *fn, OpCode op, int a) {
  return luaK_codeABx(fn, op, a, unsigned(NO_JUMP + MAXARG_sBx));
}

void exp1(LexState *lx) {
  expdesc x;
  expr(lx, &x);
  luaK_exp2nextreg(lx->fs, &x);
}

// The loop body after the control registers from base: the prepare jump,
// the block with its nvars variables, and the loop instruction at the end.
void forbody(LexState *lx, int base, int line, int nvars, bool numeric) {
  FuncState *fn = lx->fs;
  BlockScope scope;
  activate_locals(lx, 3);  // the three control variables
  expect(lx, TK_DO);
  int prep = numeric ? open_loop_jump(fn, OP_FORPREP, base) : luaK_jump(fn);
  enter_scope(fn, &scope, false);
  activate_locals(lx, nvars);
  luaK_reserveregs(fn, nvars);
  block(lx);
  leaveblock(fn);
  luaK_patchtohere(fn, prep);
  int back;
  if (numeric) {
    back = open_loop_jump(fn, OP_FORLOOP, base);
  } else {
    luaK_codeABC(fn, OP_TFORCALL, base, 0, nvars);
    luaK_fixline(fn, line);
    back = open_loop_jump(fn, OP_TFORLOOP, base + 2);
  }
  luaK_patchlist(fn, back, prep + 1);
  luaK_fixline(fn, line);
}

// The three hidden control variables of a for loop and its first variable;
// returns the register of the first control variable.
int declare_for_locals(LexState *lx, const char *const hidden[3], TString *first) {
  int base = lx->fs->freereg;
  for (int i = 0; i < 3; i++) new_local_named(lx, hidden[i], std::strlen(hidden[i]));
  new_localvar(lx, first);
  return base;
}

void numeric_for(LexState *lx, TString *name, int line) {
  FuncState *fn = lx->fs;
  static const char *const hidden[3] = {"(for index)", "(for limit)", "(for step)"};
  int base = declare_for_locals(lx, hidden, name);
  expect(lx, '=');
  exp1(lx);  // the start
  expect(lx, ',');
  exp1(lx);  // the limit
  if (accept(lx, ',')) {
    exp1(lx);  // the step
  } else {
    luaK_codek(fn, fn->freereg, luaK_numberK(fn, FX_ONE));
    luaK_reserveregs(fn, 1);
  }
  forbody(lx, base, line, 1, true);
}

void generic_for(LexState *lx, TString *first_name) {
  FuncState *fn = lx->fs;
  static const char *const hidden[3] = {"(for generator)", "(for state)", "(for control)"};
  int base = declare_for_locals(lx, hidden, first_name);
  int nvars = 1;
  while (accept(lx, ',')) {
    new_localvar(lx, take_name(lx));
    nvars++;
  }
  expect(lx, TK_IN);
  int line = lx->linenumber;
  expdesc x;
  int nexps = explist(lx, &x);
  adjust_assign(lx, 3, nexps, &x);
  luaK_checkstack(fn, 3);  // room to call the generator
  forbody(lx, base, line, nvars, false);
}

void for_statement(LexState *lx, int line) {
  FuncState *fn = lx->fs;
  BlockScope loop;  // the control variables and the break label
  enter_scope(fn, &loop, true);
  luaX_next(lx);
  TString *name = take_name(lx);
  if (lx->t.token == '=')
    numeric_for(lx, name, line);
  else if (lx->t.token == ',' || lx->t.token == TK_IN)
    generic_for(lx, name);
  else
    luaX_syntaxerror(lx, "'=' or 'in' expected");
  check_match(lx, TK_END, TK_FOR, line);
  leaveblock(fn);
}

// function a.b.c:m(...) ... end
void function_statement(LexState *lx, int line) {
  expdesc target, closure;
  luaX_next(lx);
  singlevar(lx, &target);
  while (lx->t.token == '.') field_selector(lx, &target);
  bool method = lx->t.token == ':';
  if (method) field_selector(lx, &target);
  body(lx, &closure, method, line);
  luaK_storevar(lx->fs, &target, &closure);
  luaK_fixline(lx->fs, line);  // the definition happens on its first line
}

void local_function(LexState *lx) {
  FuncState *fn = lx->fs;
  expdesc closure;
  new_localvar(lx, take_name(lx));
  activate_locals(lx, 1);  // visible inside its own body, for recursion
  body(lx, &closure, false, lx->linenumber);
  // debug information sees the variable once it holds the closure
  local_record(fn, closure.info)->startpc = fn->pc;
}

void local_statement(LexState *lx) {
  int nvars = 0;
  do {
    new_localvar(lx, take_name(lx));
    nvars++;
  } while (accept(lx, ','));
  expdesc x;
  int nexps = 0;
  if (accept(lx, '='))
    nexps = explist(lx, &x);
  else
    set_exp(&x, EXP_VOID, 0);
  adjust_assign(lx, nvars, nexps, &x);
  activate_locals(lx, nvars);
}

void return_statement(LexState *lx) {
  FuncState *fn = lx->fs;
  int first = 0;
  int nret = 0;
  if (!block_follow(lx, true) && lx->t.token != ';') {
    expdesc x;
    nret = explist(lx, &x);
    if (exp_is_multi(x.k)) {
      luaK_setreturns(fn, &x, LUA_MULTRET);
      if (x.k == EXP_CALL && nret == 1) {  // return f(...): a tail call
        SET_OPCODE(fn->f->code[x.info], OP_TAILCALL);
        lua_assert(GETARG_A(fn->f->code[x.info]) == fn->nactive);
      }
      first = fn->nactive;
      nret = LUA_MULTRET;
    } else if (nret == 1) {
      first = luaK_exp2anyreg(fn, &x);
    } else {
      luaK_exp2nextreg(fn, &x);
      first = fn->nactive;
      lua_assert(nret == fn->freereg - first);
    }
  }
  luaK_ret(fn, first, nret);
  accept(lx, ';');
}

void statement(LexState *lx) {
  int line = lx->linenumber;
  vorn5_last_line_number = line;  // where an error in this statement is placed
  enter_level(lx);
  switch (lx->t.token) {
    case ';':
      luaX_next(lx);
      break;
    case TK_IF:
      if_statement(lx, line);
      break;
    case TK_WHILE:
      while_statement(lx, line);
      break;
    case TK_DO:
      luaX_next(lx);
      block(lx);
      check_match(lx, TK_END, TK_DO, line);
      break;
    case TK_FOR:
      for_statement(lx, line);
      break;
    case TK_REPEAT:
      repeat_statement(lx, line);
      break;
    case TK_FUNCTION:
      function_statement(lx, line);
      break;
    case TK_LOCAL:
      luaX_next(lx);
      if (accept(lx, TK_FUNCTION))
        local_function(lx);
      else
        local_statement(lx);
      break;
    case TK_DBCOLON:
      luaX_next(lx);
      label_statement(lx, take_name(lx), line);
      break;
    case TK_RETURN:
      luaX_next(lx);
      return_statement(lx);
      break;
    case TK_BREAK:
    case TK_GOTO:
      goto_statement(lx, luaK_jump(lx->fs));
      break;
    default:
      expression_statement(lx);
      break;
  }
  FuncState *fn = lx->fs;
  lua_assert(fn->f->maxstacksize >= fn->freereg && fn->freereg >= fn->nactive);
  fn->freereg = fn->nactive;  // a statement leaves no temporaries
  leave_level(lx);
}

// The main function: a vararg function whose one upvalue is _ENV.
void main_function(LexState *lx, FuncState *fn) {
  BlockScope bl;
  open_func(lx, fn, &bl);
  fn->f->is_vararg = 1;
  expdesc env;
  set_exp(&env, EXP_LOCAL, 0);
  newupvalue(fn, lx->envn, &env);
  luaX_next(lx);
  statlist(lx);
  require_token(lx, TK_EOS);
  close_func(lx);
}

}  // namespace

Closure *luaY_parser(lua_State *L, ZIO *z, Mbuffer *buff, Dyndata *dyd, const char *name,
                     int firstchar) {
  // The closure on the stack anchors the prototype, which anchors the rest.
  Closure *cl = luaF_newLclosure(L, 1);
  setclLvalue(L, L->top, &cl->l);
  incr_top(L);
  Proto *main_proto = luaF_newproto(L);
  cl->l.p = main_proto;
  luaC_objbarrier(L, cl, main_proto);
  main_proto->source = luaS_new(L, name);
  luaC_objbarrier(L, main_proto, main_proto->source);
  LexState lexer;
  lexer.buff = buff;
  lexer.dyd = dyd;
  dyd->actvar.n = 0;
  dyd->gt.n = 0;
  dyd->label.n = 0;
  luaX_setinput(L, &lexer, z, main_proto->source, firstchar);
  FuncState fn;
  fn.f = main_proto;
  main_function(&lexer, &fn);
  lua_assert(fn.prev == nullptr && fn.nups == 1 && lexer.fs == nullptr);
  lua_assert(dyd->actvar.n == 0 && dyd->gt.n == 0 && dyd->label.n == 0);
  return cl;
}
