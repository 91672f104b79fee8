// The parser (module luaY_): expression descriptors, the function state
// shared with the code generator, and the entry point that compiles a chunk.
#pragma once
#include "vs_lex.h"
#include "vs_object.h"
#include "vs_stream.h"

// Kinds of expression descriptors.
enum expkind {
  VVOID,       // no value (an empty expression list)
  VNIL,
  VTRUE,
  VFALSE,
  VK,          // info = index of the constant in k
  VKNUM,       // nval = the raw 16.16 value
  VNONRELOC,   // info = the register holding the value
  VLOCAL,      // info = the local's register
  VUPVAL,      // info = the upvalue's index
  VINDEXED,    // ind.t = table register or upvalue, ind.idx = key RK, ind.vt = VLOCAL or VUPVAL
  VJMP,        // info = pc of the comparison's jump
  VRELOCABLE,  // info = pc of the instruction whose A is still to be set
  VCALL,       // info = pc of the CALL
  VVARARG,     // info = pc of the VARARG
};

inline bool vkisvar(expkind k) { return VLOCAL <= k && k <= VINDEXED; }
inline bool vkisinreg(expkind k) { return k == VNONRELOC || k == VLOCAL; }

struct expdesc {
  expkind k;
  union {
    struct {
      short idx;   // index (an RK operand)
      lu_byte t;   // table (register or upvalue)
      lu_byte vt;  // VLOCAL or VUPVAL: where the table is
    } ind;
    int info;
    lua_Number nval;
  } u;
  int t;  // patch list of "exit when true"
  int f;  // patch list of "exit when false"
};

// An active local variable: its index in the prototype's locvars.
struct Vardesc {
  short idx;
};

// A pending goto or a label.
struct Labeldesc {
  TString *name;
  int pc;           // the goto's jump, or the label's position
  int line;         // where it appeared
  lu_byte nactvar;  // active locals at that point
};

struct Labellist {
  Labeldesc *arr;
  int n;     // entries in use
  int size;  // entries allocated
};

// The parser's growing lists, shared by all functions of one chunk.
struct Dyndata {
  struct {
    Vardesc *arr;
    int n;
    int size;
  } actvar;
  Labellist gt;     // pending gotos
  Labellist label;  // active labels
};

struct BlockCnt;

// The state of one function being compiled.
struct FuncState {
  Proto *f;            // the prototype being built
  Table *h;            // constant -> index (also anchors the lexer's strings)
  FuncState *prev;     // the enclosing function
  LexState *ls;
  BlockCnt *bl;        // the current block
  int pc;              // next instruction index (count of code)
  int lasttarget;      // pc of the last jump target
  int jpc;             // list of pending jumps to pc
  int nk;              // constants in k
  int np;              // nested prototypes in p
  int firstlocal;      // index of the first local of this function in actvar
  short nlocvars;      // local-variable records in f->locvars
  lu_byte nactvar;     // active locals
  lu_byte nups;        // upvalues
  lu_byte freereg;     // first free register
};

// Line of the statement the parser began last, in any function of the
// chunk (-1 before the first parse). The cart runtime reads it after a
// failed compile to place the error.
extern int32_t vorn5_last_line_number;

// Compiles the chunk read from z (firstchar is its first character, already
// read) into the prototype of a new closure with one upvalue (_ENV), left
// on the stack. Errors are thrown: syntax errors with LUA_ERRSYNTAX.
// The caller frees buff and the lists of dyd afterwards, whatever happens.
Closure *luaY_parser(lua_State *L, ZIO *z, Mbuffer *buff, Dyndata *dyd, const char *name,
                     int firstchar);
