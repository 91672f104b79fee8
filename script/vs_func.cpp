// Prototypes, closures and upvalues.
//
// An open upvalue points at a stack slot. It is in its thread's openupval
// list (sorted by level, highest first, linked through the object header)
// and in the global doubly linked list at uvhead. Closing it copies the
// slot's value into the upvalue and moves it to allgc like any object.
#include "vs_func.h"

#include "vs_gc.h"
#include "vs_mem.h"

Closure *luaF_newCclosure(lua_State *L, int n) {
  Closure *c = gco2cl(luaC_newobj(L, LUA_TCCL, sizeCclosure(n), nullptr, 0));
  c->c.nupvalues = cast_byte(n);
  c->c.gclist = nullptr;
  c->c.f = nullptr;
  return c;
}

Closure *luaF_newLclosure(lua_State *L, int n) {
  Closure *c = gco2cl(luaC_newobj(L, LUA_TLCL, sizeLclosure(n), nullptr, 0));
  c->l.p = nullptr;
  c->l.nupvalues = cast_byte(n);
  c->l.gclist = nullptr;
  for (int i = 0; i < n; i++) c->l.upvals[i] = nullptr;
  return c;
}

UpVal *luaF_newupval(lua_State *L) {
  UpVal *uv = gco2uv(luaC_newobj(L, LUA_TUPVAL, sizeof(UpVal), nullptr, 0));
  uv->v = &uv->u.value;
  setnilvalue(uv->v);
  return uv;
}

UpVal *luaF_findupval(lua_State *L, StkId level) {
  global_State *g = G(L);
  GCObject **pp = &L->openupval;
  while (*pp != nullptr) {
    UpVal *p = gco2uv(*pp);
    if (p->v < level) break;  // the list is sorted: no upvalue for level
    if (p->v == level) {
      if (isdead(g, obj2gco(p))) changewhite(obj2gco(p));  // revive it
      return p;
    }
    pp = &p->next;
  }
  // A new open upvalue. The allocation may run a collection that frees
  // dead upvalues of this list, so the object is made first and its place
  // in the thread's list (sorted by level) found afterwards ...
  GCObject *made = nullptr;
  UpVal *uv = gco2uv(luaC_newobj(L, LUA_TUPVAL, sizeof(UpVal), &made, 0));
  pp = &L->openupval;
  while (*pp != nullptr && gco2uv(*pp)->v > level) pp = &gch(*pp)->next;
  uv->next = *pp;
  *pp = obj2gco(uv);
  uv->v = level;
  // ... and at the head of the global list.
  uv->u.l.prev = &g->uvhead;
  uv->u.l.next = g->uvhead.u.l.next;
  uv->u.l.next->u.l.prev = uv;
  g->uvhead.u.l.next = uv;
  lua_assert(uv->u.l.next->u.l.prev == uv && uv->u.l.prev->u.l.next == uv);
  return uv;
}

namespace {
void unlinkupval(UpVal *uv) {
  lua_assert(uv->u.l.next->u.l.prev == uv && uv->u.l.prev->u.l.next == uv);
  uv->u.l.next->u.l.prev = uv->u.l.prev;
  uv->u.l.prev->u.l.next = uv->u.l.next;
}
}  // namespace

void luaF_freeupval(lua_State *L, UpVal *uv) {
  if (uv->v != &uv->u.value) unlinkupval(uv);  // still open
  luaM_free(L, uv);
}

void luaF_close(lua_State *L, StkId level) {
  global_State *g = G(L);
  while (L->openupval != nullptr) {
    UpVal *uv = gco2uv(L->openupval);
    if (uv->v < level) break;
    GCObject *o = obj2gco(uv);
    lua_assert(!isblack(o) && uv->v != &uv->u.value);
    L->openupval = uv->next;  // out of the open list
    if (isdead(g, o)) {
      luaF_freeupval(L, uv);
    } else {
      unlinkupval(uv);
      setobj(L, &uv->u.value, uv->v);  // the value now lives here
      uv->v = &uv->u.value;
      gch(o)->next = g->allgc;
      g->allgc = o;
      luaC_checkupvalcolor(g, uv);
    }
  }
}

Proto *luaF_newproto(lua_State *L) {
  Proto *f = gco2p(luaC_newobj(L, LUA_TPROTO, sizeof(Proto), nullptr, 0));
  f->k = nullptr;
  f->sizek = 0;
  f->p = nullptr;
  f->sizep = 0;
  f->code = nullptr;
  f->cache = nullptr;
  f->sizecode = 0;
  f->lineinfo = nullptr;
  f->sizelineinfo = 0;
  f->sizeupvalues = 0;
  f->numparams = 0;
  f->is_vararg = 0;
  f->maxstacksize = 0;
  f->locvars = nullptr;
  f->sizelocvars = 0;
  f->linedefined = 0;
  f->lastlinedefined = 0;
  f->source = nullptr;
  f->upvalues = nullptr;
  f->gclist = nullptr;
  return f;
}

void luaF_freeproto(lua_State *L, Proto *f) {
  luaM_freearray(L, f->code, size_t(f->sizecode));
  luaM_freearray(L, f->p, size_t(f->sizep));
  luaM_freearray(L, f->k, size_t(f->sizek));
  luaM_freearray(L, f->lineinfo, size_t(f->sizelineinfo));
  luaM_freearray(L, f->locvars, size_t(f->sizelocvars));
  luaM_freearray(L, f->upvalues, size_t(f->sizeupvalues));
  luaM_free(L, f);
}

const char *luaF_getlocalname(const Proto *f, int local_number, int pc) {
  for (int i = 0; i < f->sizelocvars && f->locvars[i].startpc <= pc; i++) {
    if (pc < f->locvars[i].endpc) {  // active at pc
      local_number--;
      if (local_number == 0) return getstr(f->locvars[i].varname);
    }
  }
  return nullptr;
}
