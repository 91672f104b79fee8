/*
 * Turns a function prototype into readable text, appending everything to one string that listing
 * creates and hands down by reference. For a prototype, function writes the header, the
 * instructions and, when asked, the debug tables, then calls itself for the nested prototypes.
 * Instruction comments and the constants table share constant_text, which escapes strings so that
 * a constant stays on one line. The prototype is read and not changed.
 */
#include "listing.h"

#include <cstdarg>
#include <cstdio>

#include "vs_opcodes.h"

namespace vs_test {

namespace {

void add(std::string &out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// One call appends at most 511 characters and cuts the rest, so the whole constants in OP_LOADK
// and in debug are appended with += instead.
void add(std::string &out, const char *fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  out += buf;
}

const char *plural(int n) { return n == 1 ? "" : "s"; }

// A missing name becomes "-" so that the columns and the operand comments keep their places.
const char *upvalname(const Proto *f, int i) {
  const TString *s = f->upvalues[i].name;
  return s ? getstr(s) : "-";
}

// The unary console operators name the constant 0 in C although C is not
// one of their operands for the interpreter's decoder of modes.
bool shows_c(OpCode o) {
  return o == OP_VNBNOT || o == OP_VNPEEK || o == OP_VNPEEK2 || o == OP_VNPEEK4;
}

// Makes a constant index negative so that it can't be taken for a register: index 0 gives -1 and
// index 4 gives -5, which is entry 5 in the table debug prints.
int myk(int x) { return -1 - x; }

// A register has no text to show, so it holds its place with "-".
std::string rk_comment(const Proto *f, int x) {
  return ISK(x) ? constant_text(&f->k[INDEXK(x)]) : std::string("-");
}

void header(std::string &out, const Proto *f) {
  // A missing source becomes "=?", whose first character is skipped below, leaving "?". Source
  // text used as the chunk name has no such mark and shows as "(string)".
  const char *s = f->source ? getstr(f->source) : "=?";
  if (*s == '@' || *s == '=')
    s++;
  else if (*s == '\x1b')
    s = "(bstring)";
  else
    s = "(string)";
  add(out, "\n%s <%s:%d,%d> (%d instruction%s)\n", f->linedefined == 0 ? "main" : "function", s,
      f->linedefined, f->lastlinedefined, f->sizecode, plural(f->sizecode));
  add(out, "%d%s param%s, %d slot%s, %d upvalue%s, ", int(f->numparams), f->is_vararg ? "+" : "",
      plural(f->numparams), int(f->maxstacksize), plural(f->maxstacksize), f->sizeupvalues,
      plural(f->sizeupvalues));
  add(out, "%d local%s, %d constant%s, %d function%s\n", f->sizelocvars, plural(f->sizelocvars),
      f->sizek, plural(f->sizek), f->sizep, plural(f->sizep));
}

void code(std::string &out, const Proto *f) {
  for (int pc = 0; pc < f->sizecode; pc++) {
    Instruction i = f->code[pc];
    OpCode o = GET_OPCODE(i);
    int a = GETARG_A(i), b = GETARG_B(i), c = GETARG_C(i);
    int ax = GETARG_Ax(i), bx = GETARG_Bx(i), sbx = GETARG_sBx(i);
    int line = (f->lineinfo && pc < f->sizelineinfo) ? f->lineinfo[pc] : 0;
    add(out, "\t%d\t", pc + 1);
    if (line > 0)
      add(out, "[%d]\t", line);
    else
      add(out, "[-]\t");
    add(out, "%-9s\t", int(o) < NUM_OPCODES ? luaP_opnames[o] : "?");
    // The mode table has no entry for such an opcode, so the raw word is printed and getOpMode is
    // not reached.
    if (int(o) >= NUM_OPCODES) {
      add(out, "0x%08x\n", unsigned(i));
      continue;
    }
    switch (getOpMode(o)) {
      case iABC:
        add(out, "%d", a);
        if (getBMode(o) != OpArgN) add(out, " %d", ISK(b) ? myk(INDEXK(b)) : b);
        if (getCMode(o) != OpArgN || shows_c(o)) add(out, " %d", ISK(c) ? myk(INDEXK(c)) : c);
        break;
      case iABx:
        add(out, "%d", a);
        if (getBMode(o) == OpArgK) add(out, " %d", myk(bx));
        if (getBMode(o) == OpArgU) add(out, " %d", bx);
        break;
      case iAsBx:
        add(out, "%d %d", a, sbx);
        break;
      case iAx:
        add(out, "%d", myk(ax));
        break;
    }
    switch (o) {
      case OP_LOADK:
        out += "\t; " + constant_text(&f->k[bx]);
        break;
      case OP_GETUPVAL:
      case OP_SETUPVAL:
        add(out, "\t; %s", upvalname(f, b));
        break;
      case OP_GETTABUP:
        add(out, "\t; %s %s", upvalname(f, b), rk_comment(f, c).c_str());
        break;
      case OP_SETTABUP:
        add(out, "\t; %s %s %s", upvalname(f, a), rk_comment(f, b).c_str(),
            rk_comment(f, c).c_str());
        break;
      case OP_JMP:
      case OP_FORLOOP:
      case OP_FORPREP:
      case OP_TFORLOOP:
        // The offset counts from the next instruction and the listing counts from 1, hence the 2:
        // at pc 4, shown as 5, an offset of 3 leads to 9.
        add(out, "\t; to %d", sbx + pc + 2);
        break;
      case OP_CLOSURE:
        add(out, "\t; function %d", bx);
        break;
      case OP_SETLIST:
        // As the stock listing does, a block number in the EXTRAARG after
        // it is shown here and that instruction gets no line of its own.
        if (c == 0 && pc + 1 < f->sizecode)
          add(out, "\t; %d", GETARG_Ax(f->code[++pc]));
        else
          add(out, "\t; %d", c);
        break;
      default:
        // Needs a constant in at least one operand; an addition of a register and the constant 1
        // gets "; - 1".
        if (getOpMode(o) == iABC && (ISK(b) || ISK(c)) &&
            (getBMode(o) == OpArgK || getCMode(o) == OpArgK || shows_c(o)))
          add(out, "\t; %s %s", rk_comment(f, b).c_str(), rk_comment(f, c).c_str());
        break;
    }
    out += '\n';
  }
}

void debug(std::string &out, const Proto *f) {
  add(out, "constants (%d):\n", f->sizek);
  for (int i = 0; i < f->sizek; i++) {
    add(out, "\t%d\t", i + 1);
    out += constant_text(&f->k[i]);
    out += '\n';
  }
  // Locals and upvalues count from 0, while constants count from 1 to match myk. The pc range is
  // moved up by 1 to match the numbers code prints.
  add(out, "locals (%d):\n", f->sizelocvars);
  for (int i = 0; i < f->sizelocvars; i++)
    add(out, "\t%d\t%s\t%d\t%d\n", i, getstr(f->locvars[i].varname), f->locvars[i].startpc + 1,
        f->locvars[i].endpc + 1);
  add(out, "upvalues (%d):\n", f->sizeupvalues);
  for (int i = 0; i < f->sizeupvalues; i++)
    add(out, "\t%d\t%s\t%d\t%d\n", i, upvalname(f, i), f->upvalues[i].instack,
        f->upvalues[i].idx);
}

void function(std::string &out, const Proto *f, bool full) {
  header(out, f);
  code(out, f);
  if (full) debug(out, f);
  for (int i = 0; i < f->sizep; i++) function(out, f->p[i], full);
}

}  // namespace

std::string constant_text(const TValue *o) {
  std::string out;
  switch (ttypenv(o)) {
    case LUA_TNIL: return "nil";
    case LUA_TBOOLEAN: return bvalue(o) ? "true" : "false";
    case LUA_TNUMBER: {
      char buf[32];
      vorn5_fixed_to_string(buf, nvalue(o));
      return buf;
    }
    case LUA_TSTRING: {
      const TString *ts = rawtsvalue(o);
      const char *s = getstr(ts);
      out += '"';
      // Goes by the stored length, so a zero byte inside the string shows as \000 and does not end
      // it.
      for (size_t i = 0; i < ts->len; i++) {
        int c = static_cast<unsigned char>(s[i]);
        switch (c) {
          case '"': out += "\\\""; break;
          case '\\': out += "\\\\"; break;
          case '\a': out += "\\a"; break;
          case '\b': out += "\\b"; break;
          case '\f': out += "\\f"; break;
          case '\n': out += "\\n"; break;
          case '\r': out += "\\r"; break;
          case '\t': out += "\\t"; break;
          case '\v': out += "\\v"; break;
          default:
            if (c >= 32 && c < 127) {
              out += char(c);
            } else {
              char buf[8];
              // Three digits keep a following digit apart: byte 1 before the character 2 gives
              // \0012.
              std::snprintf(buf, sizeof buf, "\\%03d", c);
              out += buf;
            }
        }
      }
      out += '"';
      return out;
    }
    default: return "?";
  }
}

std::string listing(const Proto *f, bool full) {
  std::string out;
  function(out, f, full);
  return out;
}

}  // namespace vs_test
