// Compiling a source text in a state, protected, and running the lexer
// alone, for the test programs, the fuzz target and the benchmarks.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

#include "listing.h"
#include "vlauxlib.h"

#include "vs_do.h"
#include "vs_mem.h"
#include "vs_parser.h"
#include "vs_string.h"
#include "vs_table.h"

namespace vs_test {

// Compiles text[0..len) as the chunk `name` ("@file", "=name" or source)
// with the loader, text only. LUA_OK: the new closure is on top of the
// stack. Otherwise the status of the error, with its message on top of the
// stack.
inline int compile(lua_State *L, const char *text, size_t len, const char *name) {
  return luaL_loadbufferx(L, text, len, name, "t");
}

// ---- the lexer alone ----

struct TokenJob {
  const std::string *text;
  const char *name;
  std::string *out;
  Mbuffer buff;  // the lexer's buffer, freed after the run
};

inline const char *token_reader(lua_State *, void *ud, size_t *size) {
  TokenJob *j = static_cast<TokenJob *>(ud);
  if (j->text == nullptr || j->text->empty()) {
    *size = 0;
    return nullptr;
  }
  const std::string *t = j->text;
  j->text = nullptr;
  *size = t->size();
  return t->data();
}

// The lexer needs a function state only for its constant table. The output
// string belongs to the caller: nothing with a destructor lives here.
inline void token_body(lua_State *L, void *ud) {
  TokenJob *j = static_cast<TokenJob *>(ud);
  ZIO z;
  luaZ_init(L, &z, token_reader, j);
  LexState ls;
  ls.buff = &j->buff;
  ls.dyd = nullptr;
  // The source name stays on the stack: the lexer's allocations may collect.
  TString *source = luaS_new(L, j->name);
  setsvalue2s(L, L->top, source);
  L->top++;
  luaX_setinput(L, &ls, &z, source, zgetc(&z));
  FuncState fs;
  fs.h = luaH_new(L);
  sethvalue2s(L, L->top, fs.h);
  L->top++;
  ls.fs = &fs;
  char line[128];
  do {
    luaX_next(&ls);
    ptrdiff_t top = savestack(L, L->top);
    const char *t = luaX_token2str(&ls, ls.t.token);  // may push its text
    std::snprintf(line, sizeof line, "%d\t%s", ls.linenumber, t);
    L->top = restorestack(L, top);
    *j->out += line;
    if (ls.t.token == TK_NUMBER) {
      std::snprintf(line, sizeof line, "\t0x%08x", unsigned(ls.t.seminfo.r));
      *j->out += line;
    } else if (ls.t.token == TK_NAME) {
      *j->out += '\t';
      j->out->append(getstr(ls.t.seminfo.ts), ls.t.seminfo.ts->len);
    } else if (ls.t.token == TK_STRING) {
      TValue v;
      setsvalue(L, &v, ls.t.seminfo.ts);
      *j->out += '\t';
      *j->out += constant_text(&v);
    }
    *j->out += '\n';
  } while (ls.t.token != TK_EOS);
}

// One token a line: the line number, the printable token and, for
// numbers, names and strings, the value (raw hex, the name, the quoted
// text). On an error the lines so far are in *out, the message on top of
// the stack, and the status is returned.
inline int tokens(lua_State *L, const std::string &text, const char *name, std::string *out) {
  TokenJob job;
  job.text = &text;
  job.name = name;
  job.out = out;
  luaZ_initbuffer(L, &job.buff);
  int status = luaD_pcall(L, token_body, &job, savestack(L, L->top), L->errfunc);
  luaZ_freebuffer(L, &job.buff);
  return status;
}

// The prototype of the closure on top of the stack.
inline Proto *top_proto(lua_State *L) { return clLvalue(L->top - 1)->p; }

}  // namespace vs_test
