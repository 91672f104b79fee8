// Script values and the records of the collectable objects (module luaO_).
//
// A value is a TValue: an 8-byte value word and a 32-bit tag. The tag's low
// 4 bits are the basic kind, bits 4-5 a variant and bit 6 marks values that
// point at a collectable object. Every collectable object starts with the
// same three header fields (next, tt, marked), so a GCObject pointer can be
// read as any of them once its tt is known.
#pragma once
#include <cstdarg>
#include <cstring>

#include "vs_limits.h"

// Internal kinds beyond the public ones.
enum {
  LUA_TPROTO = LUA_NUMTAGS,      // 9: function prototypes
  LUA_TUPVAL = LUA_NUMTAGS + 1,  // 10: upvalues
  LUA_TDEADKEY = LUA_NUMTAGS + 2,  // 11: table keys whose object was collected
  LUA_TOTALTAGS = LUA_TUPVAL + 2,
};

// Variants.
enum {
  LUA_TLCL = LUA_TFUNCTION | (0 << 4),   // script closure
  LUA_TLCF = LUA_TFUNCTION | (1 << 4),   // light C function
  LUA_TCCL = LUA_TFUNCTION | (2 << 4),   // C closure
  LUA_TFCFV = LUA_TFUNCTION | (3 << 4),  // fast C function (== LUA_TFCF)
  LUA_TSHRSTR = LUA_TSTRING | (0 << 4),  // interned string
  LUA_TLNGSTR = LUA_TSTRING | (1 << 4),  // long string
};
static_assert(int(LUA_TFCFV) == int(LUA_TFCF), "fast C function tag");

enum { BIT_ISCOLLECTABLE = 1 << 6 };
// The tag a value carries for an object of header kind t.
constexpr int ctb(int t) { return t | BIT_ISCOLLECTABLE; }

union GCObject;
struct Table;
struct lua_State;

#define VS_GCHEADER \
  GCObject *next;   \
  lu_byte tt;       \
  lu_byte marked

// The header view of any collectable object.
struct GCheader {
  VS_GCHEADER;
};

union Value {
  GCObject *gc;      // collectable objects
  void *p;           // light userdata
  int b;             // booleans: 0 or 1
  lua_CFunction f;   // light and fast C functions
  lua_Number n;      // numbers: the raw value in the low 4 bytes
};

struct TValue {
  Value value_;
  int tt_;
};
static_assert(sizeof(TValue) == 16, "a value is 16 bytes");

using StkId = TValue *;  // a stack slot

// ---- tags ----
inline int rttype(const TValue *o) { return o->tt_; }
inline int ttype(const TValue *o) { return o->tt_ & 0x3f; }      // with variant
inline int ttypenv(const TValue *o) { return o->tt_ & 0x0f; }    // basic kind
inline bool checktag(const TValue *o, int t) { return o->tt_ == t; }
inline bool ttisnil(const TValue *o) { return checktag(o, LUA_TNIL); }
inline bool ttisboolean(const TValue *o) { return checktag(o, LUA_TBOOLEAN); }
inline bool ttislightuserdata(const TValue *o) { return checktag(o, LUA_TLIGHTUSERDATA); }
inline bool ttisnumber(const TValue *o) { return checktag(o, LUA_TNUMBER); }
inline bool ttisstring(const TValue *o) { return ttypenv(o) == LUA_TSTRING; }
inline bool ttisshrstring(const TValue *o) { return checktag(o, ctb(LUA_TSHRSTR)); }
inline bool ttislngstring(const TValue *o) { return checktag(o, ctb(LUA_TLNGSTR)); }
inline bool ttistable(const TValue *o) { return checktag(o, ctb(LUA_TTABLE)); }
inline bool ttisfunction(const TValue *o) { return ttypenv(o) == LUA_TFUNCTION; }
inline bool ttisclosure(const TValue *o) { return (o->tt_ & 0x1f) == LUA_TFUNCTION; }
inline bool ttisCclosure(const TValue *o) { return checktag(o, ctb(LUA_TCCL)); }
inline bool ttisLclosure(const TValue *o) { return checktag(o, ctb(LUA_TLCL)); }
inline bool ttislcf(const TValue *o) { return checktag(o, LUA_TLCF); }
inline bool ttisfcf(const TValue *o) { return checktag(o, LUA_TFCF); }
// Either light kind of C function (light or fast): (tag | 0x20) == 54.
inline bool ttislightfunction(const TValue *o) { return (o->tt_ | 0x20) == LUA_TFCF; }
inline bool ttisuserdata(const TValue *o) { return checktag(o, ctb(LUA_TUSERDATA)); }
inline bool ttisthread(const TValue *o) { return checktag(o, ctb(LUA_TTHREAD)); }
inline bool ttisdeadkey(const TValue *o) { return checktag(o, LUA_TDEADKEY); }
inline bool ttisequal(const TValue *a, const TValue *b) { return rttype(a) == rttype(b); }
inline bool iscollectable(const TValue *o) { return (o->tt_ & BIT_ISCOLLECTABLE) != 0; }
inline bool l_isfalse(const TValue *o) {
  return ttisnil(o) || (ttisboolean(o) && o->value_.b == 0);
}

// ---- objects ----

struct TString {
  VS_GCHEADER;
  lu_byte extra;      // short: reserved-word index + 1; long: hash computed
  unsigned int hash;
  size_t len;
  // the bytes follow, with a terminating zero
};
static_assert(sizeof(TString) == 24, "string record");
inline char *getstr(TString *ts) { return reinterpret_cast<char *>(ts + 1); }
inline const char *getstr(const TString *ts) { return reinterpret_cast<const char *>(ts + 1); }
inline size_t sizestring(size_t len) { return sizeof(TString) + len + 1; }

struct Udata {
  VS_GCHEADER;
  Table *metatable;
  Table *env;
  size_t len;
  // the block follows
};
static_assert(sizeof(Udata) == 40, "userdata record");
inline void *getudatamem(Udata *u) { return u + 1; }
inline size_t sizeudata(size_t len) { return sizeof(Udata) + len; }

// Description of an upvalue of a prototype.
struct Upvaldesc {
  TString *name;    // for debug information
  lu_byte instack;  // in the enclosing function's stack (a register)?
  lu_byte idx;      // register or enclosing upvalue index
};

// Description of a local variable of a prototype.
struct LocVar {
  TString *varname;
  int startpc;  // first instruction where the variable is active
  int endpc;    // first instruction where it is dead
};

union Closure;

struct Proto {
  VS_GCHEADER;
  TValue *k;              // constants
  Instruction *code;
  Proto **p;              // nested prototypes
  int *lineinfo;          // source line of each instruction
  LocVar *locvars;
  Upvaldesc *upvalues;    // descriptions of the upvalues
  Closure *cache;         // last closure made from this prototype
  TString *source;
  // The sizes of the vectors above, then the source lines of the function.
  int sizeupvalues, sizek, sizecode, sizelineinfo, sizep, sizelocvars;
  int linedefined, lastlinedefined;
  GCObject *gclist;
  lu_byte numparams, is_vararg, maxstacksize;
};
static_assert(sizeof(Proto) == 128, "prototype record");

// An upvalue: open while v points into a thread's stack, closed once the
// value lives in u.value.
struct UpVal {
  VS_GCHEADER;
  TValue *v;
  union {
    TValue value;   // closed
    struct {        // open: links in the global list of open upvalues
      UpVal *prev;
      UpVal *next;
    } l;
  } u;
};
static_assert(sizeof(UpVal) == 40, "upvalue record");

#define VS_CLOSUREHEADER \
  VS_GCHEADER;           \
  lu_byte nupvalues;     \
  GCObject *gclist

struct CClosure {
  VS_CLOSUREHEADER;
  lua_CFunction f;
  TValue upvalue[1];  // nupvalues values
};

struct LClosure {
  VS_CLOSUREHEADER;
  Proto *p;
  UpVal *upvals[1];  // nupvalues pointers
};

union Closure {
  CClosure c;
  LClosure l;
};

inline size_t sizeCclosure(int n) { return offsetof(CClosure, upvalue) + sizeof(TValue) * size_t(n); }
inline size_t sizeLclosure(int n) { return offsetof(LClosure, upvals) + sizeof(UpVal *) * size_t(n); }
static_assert(offsetof(CClosure, upvalue) == 32 && offsetof(LClosure, upvals) == 32, "closures");

struct Node {
  TValue i_val;
  TValue i_key;
  Node *next;  // next node of the collision chain
};
static_assert(sizeof(Node) == 40, "table node");

struct Table {
  VS_GCHEADER;
  lu_byte flags;      // bit e set: event e (0-5) is absent from this metatable
  lu_byte lsizenode;  // log2 of the node count
  int sizearray;
  Table *metatable;
  TValue *array;
  Node *node;
  Node *lastfree;     // free nodes are taken below this one
  GCObject *gclist;
};
static_assert(sizeof(Table) == 56, "table record");

// ---- access ----
inline lua_Number nvalue(const TValue *o) { return o->value_.n; }
inline GCObject *gcvalue(const TValue *o) { return o->value_.gc; }
inline void *pvalue(const TValue *o) { return o->value_.p; }
inline int bvalue(const TValue *o) { return o->value_.b; }
inline lua_CFunction fvalue(const TValue *o) { return o->value_.f; }
inline TString *rawtsvalue(const TValue *o) { return reinterpret_cast<TString *>(o->value_.gc); }
inline TString *tsvalue(const TValue *o) { return rawtsvalue(o); }
inline const char *svalue(const TValue *o) { return getstr(rawtsvalue(o)); }
inline Udata *rawuvalue(const TValue *o) { return reinterpret_cast<Udata *>(o->value_.gc); }
inline Udata *uvalue(const TValue *o) { return rawuvalue(o); }
inline Closure *clvalue(const TValue *o) { return reinterpret_cast<Closure *>(o->value_.gc); }
inline LClosure *clLvalue(const TValue *o) { return &clvalue(o)->l; }
inline CClosure *clCvalue(const TValue *o) { return &clvalue(o)->c; }
inline Table *hvalue(const TValue *o) { return reinterpret_cast<Table *>(o->value_.gc); }
inline lua_State *thvalue(const TValue *o) { return reinterpret_cast<lua_State *>(o->value_.gc); }
inline GCObject *deadvalue(const TValue *o) { return o->value_.gc; }

template <class T> inline GCObject *obj2gco(T *v) { return reinterpret_cast<GCObject *>(v); }
inline GCheader *gch(GCObject *o) { return reinterpret_cast<GCheader *>(o); }
inline TString *gco2ts(GCObject *o) { return reinterpret_cast<TString *>(o); }
inline Udata *gco2u(GCObject *o) { return reinterpret_cast<Udata *>(o); }
inline Closure *gco2cl(GCObject *o) { return reinterpret_cast<Closure *>(o); }
inline LClosure *gco2lcl(GCObject *o) { return &gco2cl(o)->l; }
inline CClosure *gco2ccl(GCObject *o) { return &gco2cl(o)->c; }
inline Table *gco2t(GCObject *o) { return reinterpret_cast<Table *>(o); }
inline Proto *gco2p(GCObject *o) { return reinterpret_cast<Proto *>(o); }
inline UpVal *gco2uv(GCObject *o) { return reinterpret_cast<UpVal *>(o); }
inline lua_State *gco2th(GCObject *o) { return reinterpret_cast<lua_State *>(o); }

// ---- stores ----
// The lua_State argument is kept on every store that may later want it (for
// checks of liveness); stores into tables, upvalues and objects must be
// followed by the matching collector barrier (vs_gc.h).
inline void setnilvalue(TValue *o) { o->tt_ = LUA_TNIL; }
inline void setnvalue(TValue *o, lua_Number x) {
  o->value_.gc = nullptr;  // keep the high half of the word clean
  o->value_.n = x;
  o->tt_ = LUA_TNUMBER;
}
inline void setbvalue(TValue *o, int x) {
  o->value_.gc = nullptr;
  o->value_.b = x;
  o->tt_ = LUA_TBOOLEAN;
}
inline void setpvalue(TValue *o, void *x) { o->value_.p = x; o->tt_ = LUA_TLIGHTUSERDATA; }
inline void setfvalue(TValue *o, lua_CFunction x) { o->value_.f = x; o->tt_ = LUA_TLCF; }
inline void setfcfvalue(TValue *o, lua_CFunction x) { o->value_.f = x; o->tt_ = LUA_TFCF; }
inline void settagged(TValue *o, GCObject *x, int tag) {
  o->value_.gc = x;
  o->tt_ = tag;
}
inline void setgcovalue(lua_State *, TValue *o, GCObject *x) { settagged(o, x, ctb(gch(x)->tt)); }
inline void setsvalue(lua_State *, TValue *o, TString *x) { settagged(o, obj2gco(x), ctb(x->tt)); }
inline void setuvalue(lua_State *, TValue *o, Udata *x) {
  settagged(o, obj2gco(x), ctb(LUA_TUSERDATA));
}
inline void setthvalue(lua_State *, TValue *o, lua_State *x) {
  settagged(o, obj2gco(x), ctb(LUA_TTHREAD));
}
inline void setclLvalue(lua_State *, TValue *o, LClosure *x) { settagged(o, obj2gco(x), ctb(LUA_TLCL)); }
inline void setclCvalue(lua_State *, TValue *o, CClosure *x) { settagged(o, obj2gco(x), ctb(LUA_TCCL)); }
inline void sethvalue(lua_State *, TValue *o, Table *x) { settagged(o, obj2gco(x), ctb(LUA_TTABLE)); }
inline void setptvalue(lua_State *, TValue *o, Proto *x) { settagged(o, obj2gco(x), ctb(LUA_TPROTO)); }
inline void setdeadvalue(TValue *o) { o->tt_ = LUA_TDEADKEY; }
inline void setobj(lua_State *, TValue *dst, const TValue *src) {
  dst->value_ = src->value_;
  dst->tt_ = src->tt_;
}
// Aliases that say where a value goes: s = stack, t = table, n = new object.
inline void setobjs2s(lua_State *L, TValue *d, const TValue *s) { setobj(L, d, s); }
inline void setobj2s(lua_State *L, TValue *d, const TValue *s) { setobj(L, d, s); }
inline void setsvalue2s(lua_State *L, TValue *d, TString *s) { setsvalue(L, d, s); }
inline void sethvalue2s(lua_State *L, TValue *d, Table *h) { sethvalue(L, d, h); }
inline void setptvalue2s(lua_State *L, TValue *d, Proto *p) { setptvalue(L, d, p); }
inline void setobjt2t(lua_State *L, TValue *d, const TValue *s) { setobj(L, d, s); }
inline void setobj2t(lua_State *L, TValue *d, const TValue *s) { setobj(L, d, s); }
inline void setobj2n(lua_State *L, TValue *d, const TValue *s) { setobj(L, d, s); }
inline void setsvalue2n(lua_State *L, TValue *d, TString *s) { setsvalue(L, d, s); }

// The shared nil value returned by failed lookups; never written.
extern const TValue luaO_nilobject_;
inline const TValue *const luaO_nilobject = &luaO_nilobject_;

// ---- number text and helpers ----

// Text of a 16.16 number into dst (32 bytes); returns its length.
int vorn5_fixed_to_string(char *dst, int32_t raw);
// 1 when the whole of s[0..len) is a number (decimal, 0x hex or 0b binary,
// with up to 4 hex or 16 binary fraction digits), with the raw value in
// *result; 0 otherwise. Reads nothing past s + len.
int luaO_str2d(const char *text, size_t len, lua_Number *result);
// Raw 16.16 result of arithmetic operation op (LUA_OPADD .. LUA_OPUNM).
lua_Number luaO_arith(int op, lua_Number a, lua_Number b);

// Size hints: the byte form (eeeeexxx, rounded up) of a size and back.
int luaO_int2fb(unsigned int size);
int luaO_fb2int(int hint);
// The least k with 2^k >= x; the value of a hex digit.
int luaO_ceillog2(unsigned int n);
int luaO_hexavalue(int digit);
// A source name as messages show it, in at most bufflen bytes.
void luaO_chunkid(char *out, const char *name, size_t bufflen);

// Formatted messages: %s %c %d %f %p %%; %d and %f take raw 16.16 values.
// Push the result on the stack and return its characters.
const char *luaO_pushvfstring(lua_State *, const char *format, va_list args);
const char *luaO_pushfstring(lua_State *, const char *format, ...);

// s modulo size, for a power-of-two size.
inline int lmod(unsigned int s, int size) { return int(s & unsigned(size - 1)); }
constexpr int twoto(int bits) { return 1 << bits; }
