// The binary chunk writer: the header, then the main function and, inside
// it, every nested one, field by field, all little-endian.
#include "vs_undump.h"

#include <cstring>

namespace {

struct DumpState {
  lua_State *L;
  lua_Writer writer;
  void *data;
  int strip;
  int status;  // the first failure of the writer stops everything after it
};

void DumpBlock(const void *b, size_t size, DumpState *D) {
  if (D->status == 0) D->status = D->writer(D->L, b, size, D->data);
}

void DumpChar(int y, DumpState *D) {
  char x = char(y);
  DumpBlock(&x, 1, D);
}

void DumpInt(int x, DumpState *D) {
  lu_byte b[4];
  uint32_t u = uint32_t(x);
  for (int i = 0; i < 4; i++) b[i] = lu_byte(u >> (8 * i));
  DumpBlock(b, 4, D);
}

void DumpSize(size_t x, DumpState *D) {
  lu_byte b[8];
  uint64_t u = uint64_t(x);
  for (int i = 0; i < 8; i++) b[i] = lu_byte(u >> (8 * i));
  DumpBlock(b, 8, D);
}

void DumpNumber(lua_Number x, DumpState *D) { DumpInt(x, D); }  // the raw 16.16 value

void DumpString(const TString *s, DumpState *D) {
  if (s == nullptr) {
    DumpSize(0, D);
    return;
  }
  size_t size = s->len + 1;  // with the terminating zero
  DumpSize(size, D);
  DumpBlock(getstr(s), size, D);
}

void DumpCode(const Proto *f, DumpState *D) {
  DumpInt(f->sizecode, D);
  for (int i = 0; i < f->sizecode; i++) DumpInt(int(f->code[i]), D);
}

void DumpFunction(const Proto *f, DumpState *D);

void DumpConstants(const Proto *f, DumpState *D) {
  DumpInt(f->sizek, D);
  for (int i = 0; i < f->sizek; i++) {
    const TValue *o = &f->k[i];
    DumpChar(ttypenv(o), D);
    switch (ttypenv(o)) {
      case LUA_TNIL: break;
      case LUA_TBOOLEAN: DumpChar(bvalue(o), D); break;
      case LUA_TNUMBER: DumpNumber(nvalue(o), D); break;
      case LUA_TSTRING: DumpString(rawtsvalue(o), D); break;
      default: lua_assert(0);
    }
  }
  DumpInt(f->sizep, D);
  for (int i = 0; i < f->sizep; i++) DumpFunction(f->p[i], D);
}

void DumpUpvalues(const Proto *f, DumpState *D) {
  DumpInt(f->sizeupvalues, D);
  for (int i = 0; i < f->sizeupvalues; i++) {
    DumpChar(f->upvalues[i].instack, D);
    DumpChar(f->upvalues[i].idx, D);
  }
}

void DumpDebug(const Proto *f, DumpState *D) {
  DumpString(D->strip ? nullptr : f->source, D);
  int n = D->strip ? 0 : f->sizelineinfo;
  DumpInt(n, D);
  for (int i = 0; i < n; i++) DumpInt(f->lineinfo[i], D);
  n = D->strip ? 0 : f->sizelocvars;
  DumpInt(n, D);
  for (int i = 0; i < n; i++) {
    DumpString(f->locvars[i].varname, D);
    DumpInt(f->locvars[i].startpc, D);
    DumpInt(f->locvars[i].endpc, D);
  }
  n = D->strip ? 0 : f->sizeupvalues;
  DumpInt(n, D);
  for (int i = 0; i < n; i++) DumpString(f->upvalues[i].name, D);
}

void DumpFunction(const Proto *f, DumpState *D) {
  DumpInt(f->linedefined, D);
  DumpInt(f->lastlinedefined, D);
  DumpChar(f->numparams, D);
  DumpChar(f->is_vararg, D);
  DumpChar(f->maxstacksize, D);
  DumpCode(f, D);
  DumpConstants(f, D);
  DumpUpvalues(f, D);
  DumpDebug(f, D);
}

}  // namespace

void luaU_header(lu_byte *h) {
  std::memcpy(h, LUA_SIGNATURE, 4);
  h[4] = 0x52;  // version 5.2
  h[5] = 0;     // the official format
  h[6] = 1;     // little-endian
  h[7] = 4;     // int
  h[8] = 8;     // size_t
  h[9] = sizeof(Instruction);
  h[10] = sizeof(lua_Number);  // 4: 16.16 fixed point
  h[11] = 1;                   // numbers are integral
  std::memcpy(h + 12, LUAC_TAIL, 6);
}

int luaU_dump(lua_State *L, const Proto *f, lua_Writer w, void *data, int strip) {
  DumpState D;
  D.L = L;
  D.writer = w;
  D.data = data;
  D.strip = strip;
  D.status = 0;
  lu_byte h[LUAC_HEADERSIZE];
  luaU_header(h);
  DumpBlock(h, LUAC_HEADERSIZE, &D);
  DumpFunction(f, &D);
  return D.status;
}
