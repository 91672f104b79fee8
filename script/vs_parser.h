// The parser (module luaY_): the records it shares with the code generator
// and the entry point that compiles a chunk.
//
// The parser reads the tokens once, left to right, and tells the code
// generator what each piece means; no syntax tree is built. What a parsed
// expression is, before its value has a place, is an expdesc: a kind and
// what the kind needs (a register, a constant, a pending instruction, a
// table and a key), plus two lists of jumps still waiting for a target,
// taken when the expression's value turns out true or false.
#pragma once
#include "vs_lex.h"
#include "vs_object.h"
#include "vs_stream.h"

enum ExpKind : int {
  EXP_VOID,       // no value: an empty expression list
  EXP_NIL,
  EXP_TRUE,
  EXP_FALSE,
  EXP_CONST,      // constant info of the function's constant array
  EXP_NUMERAL,    // the number nval, not yet a constant
  EXP_REG,        // the value is in register info
  EXP_LOCAL,      // the local variable in register info
  EXP_UPVAL,      // upvalue info
  EXP_INDEX_REG,  // field: table in register tab, key the RK operand key
  EXP_INDEX_UP,   // field: table in upvalue tab, key the RK operand key
  EXP_JUMP,       // a comparison: info is the pc of the jump after it
  EXP_RELOC,      // info is the pc of an instruction whose target A is still open
  EXP_CALL,       // info is the pc of a CALL
  EXP_VARARG,     // info is the pc of a VARARG
};

// A place an assignment can store into.
inline bool exp_is_assignable(ExpKind k) { return k >= EXP_LOCAL && k <= EXP_INDEX_UP; }
inline bool exp_is_indexed(ExpKind k) { return k == EXP_INDEX_REG || k == EXP_INDEX_UP; }
// An expression that can give any number of values.
inline bool exp_is_multi(ExpKind k) { return k == EXP_CALL || k == EXP_VARARG; }

struct expdesc {
  ExpKind k;
  int info;         // register, constant, upvalue or pc, as the kind says
  int tab;          // EXP_INDEX_*: the table's register or upvalue
  int key;          // EXP_INDEX_*: the key as an RK operand
  lua_Number nval;  // EXP_NUMERAL
  int on_true;      // jumps taken when the value is true (NO_JUMP: none)
  int on_false;     // jumps taken when the value is false
};

// The lists below live as long as one compile and are shared by all the
// functions of the chunk; each function and block remembers where its part
// begins. The loader owns and frees the arrays.

// An active local variable: its name and its record in f->locvars.
struct ActiveLocal {
  TString *name;
  short locvar;
};

// A goto waiting for its label, or a label visible in an open block.
struct JumpPoint {
  TString *name;
  int pc;           // goto: its list of jumps; label: the position it marks
  int line;
  lu_byte nactive;  // active locals at that point
};

struct ActiveList {
  ActiveLocal *arr;
  int n;
  int size;
};

struct JumpPointList {
  JumpPoint *arr;
  int n;
  int size;
};

struct Dyndata {
  ActiveList actvar;    // active locals of every open function, outermost first
  JumpPointList gt;     // pending gotos (a break is a goto to the label "break")
  JumpPointList label;  // labels of the open blocks
};

struct BlockScope;

// A function being compiled.
struct FuncState {
  Proto *f;            // its prototype
  Table *h;            // constant -> index; also anchors the scanned strings
  FuncState *prev;     // the enclosing function
  LexState *ls;
  BlockScope *scope;   // the innermost open block
  int pc;              // index of the next instruction
  int last_target;     // highest pc known to be a jump target
  int jumps_here;      // jumps that go to the next instruction, once it exists
  int nk;              // constants in f->k
  int np;              // nested prototypes in f->p
  int first_local;     // this function's first entry in Dyndata.actvar
  short nlocvars;      // records in f->locvars
  lu_byte nactive;     // active locals
  lu_byte nups;        // upvalues
  lu_byte freereg;     // first free register
};

// The line of the statement the parser began last, in any function of the
// chunk; -1 before the first compile. The cart runtime reads it after a
// failed compile to place the error.
extern int32_t vorn5_last_line_number;

// A line of the joined chunk as a line within its code tab, and that tab's
// index, each shifted left 16 for a %d directive of a message.
int get_vorn5_line(int line);
int get_vorn5_tab(int line);

// Compiles the chunk read from z, whose first character (already read) is
// firstchar, and leaves the closure of its main function (a vararg
// function with one upvalue, _ENV, not yet made) on the stack. Errors are
// thrown: LUA_ERRSYNTAX with "chunk:line: message" on the stack, LUA_ERRRUN
// for a list past its limit, LUA_ERRMEM. The caller frees buff and the
// arrays of dyd afterwards, whatever happened.
Closure *luaY_parser(lua_State *L, ZIO *z, Mbuffer *buff, Dyndata *dyd, const char *name,
                     int firstchar);
