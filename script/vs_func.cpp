// Prototypes, closures and upvalues (module luaF_).
//
// An upvalue is open while its value is still a stack slot of a live call:
// v then points at that slot, and the upvalue sits in two lists, its
// thread's openupval (sorted by slot, highest first, at most one upvalue
// per slot) and the state's circular list at uvhead (which the collector
// walks to mark the slots of open upvalues it has reached). Closing it
// copies the slot into the upvalue itself (v points at u.value) and moves
// it to allgc like any other object.
#include "vs_func.h"

#include <algorithm>
#include <cstring>

#include "vs_gc.h"
#include "vs_mem.h"

namespace {

inline UpVal *as_upval(GCObject *o) { return gco2uv(o); }

// Takes an open upvalue out of the state's list at uvhead.
void leave_open_list(UpVal *up) {
  UpVal *before = up->u.l.prev, *after = up->u.l.next;
  before->u.l.next = after;
  after->u.l.prev = before;
}

void join_open_list(global_State *gs, UpVal *up) {
  UpVal *head = &gs->uvhead;
  up->u.l.prev = head;
  up->u.l.next = head->u.l.next;
  head->u.l.next->u.l.prev = up;
  head->u.l.next = up;
}

// The upvalue of the stack slot level, or null. One that the collector
// found unreachable but has not freed yet is brought back to life.
UpVal *open_upvalue_at(lua_State *L, StkId level) {
  for (GCObject *o = L->openupval; o != nullptr; o = gch(o)->next) {
    UpVal *up = as_upval(o);
    if (up->v < level) break;
    if (up->v == level) {
      if (isdead(G(L), o)) changewhite(o);
      return up;
    }
  }
  return nullptr;
}

template <class T> void drop_vector(lua_State *L, T *v, int n) {
  if (v != nullptr) luaM_freearray(L, v, size_t(n));
}

}  // namespace

// Closures start with nil upvalues (C) or none bound yet (script).
Closure *luaF_newCclosure(lua_State *L, int count) {
  Closure *c = gco2cl(luaC_newobj(L, LUA_TCCL, sizeCclosure(count), nullptr, 0));
  c->c.nupvalues = lu_byte(count);
  c->c.f = nullptr;
  for (TValue *v = c->c.upvalue; v < c->c.upvalue + count; v++) setnilvalue(v);
  return c;
}

Closure *luaF_newLclosure(lua_State *L, int count) {
  Closure *c = gco2cl(luaC_newobj(L, LUA_TLCL, sizeLclosure(count), nullptr, 0));
  c->l.nupvalues = lu_byte(count);
  c->l.p = nullptr;
  std::fill(c->l.upvals, c->l.upvals + count, nullptr);
  return c;
}

// A closed upvalue holding nil.
UpVal *luaF_newupval(lua_State *L) {
  UpVal *up = as_upval(luaC_newobj(L, LUA_TUPVAL, sizeof(UpVal), nullptr, 0));
  up->v = &up->u.value;
  setnilvalue(up->v);
  return up;
}

UpVal *luaF_findupval(lua_State *L, StkId slot) {
  if (UpVal *known = open_upvalue_at(L, slot)) return known;
  // The allocation may collect, and so free dead upvalues of this very
  // list: the place in the list is found only once the upvalue exists.
  GCObject *made = nullptr;
  UpVal *up = as_upval(luaC_newobj(L, LUA_TUPVAL, sizeof(UpVal), &made, 0));
  up->v = slot;
  GCObject **link = &L->openupval;
  while (*link != nullptr && as_upval(*link)->v > slot) link = &gch(*link)->next;
  up->next = *link;
  *link = obj2gco(up);
  join_open_list(G(L), up);
  return up;
}

void luaF_freeupval(lua_State *L, UpVal *up) {
  if (up->v != &up->u.value) leave_open_list(up);
  luaM_free(L, up);
}

// Closes the open upvalues of slots at or above from (they are the front
// of openupval). Dead ones are freed; the others keep the value and join
// allgc at its head, young again for the generational kind (allgc is kept
// in age order), with their colour fixed for the phase.
void luaF_close(lua_State *L, StkId from) {
  global_State *gs = G(L);
  while (L->openupval != nullptr && as_upval(L->openupval)->v >= from) {
    GCObject *o = L->openupval;
    UpVal *up = as_upval(o);
    L->openupval = gch(o)->next;
    if (isdead(gs, o)) {
      luaF_freeupval(L, up);
      continue;
    }
    leave_open_list(up);
    up->u.value = *up->v;
    up->v = &up->u.value;
    up->marked &= lu_byte(~bitmask(OLDBIT));
    up->next = gs->allgc;
    gs->allgc = o;
    luaC_checkupvalcolor(gs, up);
  }
}

Proto *luaF_newproto(lua_State *L) {
  Proto *p = gco2p(luaC_newobj(L, LUA_TPROTO, sizeof(Proto), nullptr, 0));
  // Everything after the header starts empty.
  GCObject *keep_next = p->next;
  lu_byte keep_tt = p->tt, keep_marked = p->marked;
  std::memset(static_cast<void *>(p), 0, sizeof(Proto));
  p->next = keep_next;
  p->tt = keep_tt;
  p->marked = keep_marked;
  return p;
}

void luaF_freeproto(lua_State *L, Proto *p) {
  drop_vector(L, p->code, p->sizecode);
  drop_vector(L, p->p, p->sizep);
  drop_vector(L, p->k, p->sizek);
  drop_vector(L, p->lineinfo, p->sizelineinfo);
  drop_vector(L, p->locvars, p->sizelocvars);
  drop_vector(L, p->upvalues, p->sizeupvalues);
  luaM_free(L, p);
}

// Locals are listed in the order they become active, so those active at
// pc are the ones with startpc <= pc < endpc among the leading entries
// whose startpc is not past pc.
const char *luaF_getlocalname(const Proto *func, int local_number, int pc) {
  int seen = 0;
  for (const LocVar *v = func->locvars; v < func->locvars + func->sizelocvars; v++) {
    if (v->startpc > pc) break;
    if (pc < v->endpc && ++seen == local_number) return getstr(v->varname);
  }
  return nullptr;
}
