// The chunk writer: a prototype and everything below it as a binary chunk.
//
// Layout (all numbers little-endian): the 18 header bytes, then the main
// function. A function is its two line numbers, three bytes (parameters,
// vararg flag, registers), its code, its constants, its nested functions
// (each a function in the same form), its upvalue descriptors, and its
// debug part: source name, a line per instruction, local variables and
// upvalue names. Counts are 4-byte ints; a string is an 8-byte size (its
// length + 1, or 0 for none) and its bytes with the terminating zero;
// numbers are their raw 16.16 value in 4 bytes.
//
// The writer is called once per field or array. Its first non-zero result
// becomes the status; from then on nothing more reaches it.
#include "vs_undump.h"

#include <cstring>

namespace {

struct ChunkSink {
  lua_State *L;
  lua_Writer writer;
  void *data;
  bool strip;  // leave the debug part empty
  int status;
};

void put(ChunkSink *out, const void *bytes, size_t n) {
  if (out->status != 0 || n == 0) return;
  out->status = out->writer(out->L, bytes, n, out->data);
}

// An unsigned value as `width` little-endian bytes.
void put_le(ChunkSink *out, uint64_t v, int width) {
  lu_byte b[8];
  for (int i = 0; i < width; i++) b[i] = lu_byte(v >> (8 * i));
  put(out, b, size_t(width));
}

void put_byte(ChunkSink *out, int v) { put_le(out, uint64_t(v & 0xff), 1); }
void put_int(ChunkSink *out, int v) { put_le(out, uint32_t(v), 4); }

// A string: its size (length + 1), then its bytes and the zero; absent
// strings are the size 0 alone.
void put_string(ChunkSink *out, const TString *s) {
  if (s == nullptr) {
    put_le(out, 0, 8);
    return;
  }
  put_le(out, uint64_t(s->len) + 1, 8);
  put(out, getstr(s), s->len + 1);
}

// A count and that many 4-byte values, as one piece: the host keeps them
// little-endian already.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a little-endian host");
template <class T>
void put_array(ChunkSink *out, const T *items, int n) {
  static_assert(sizeof(T) == 4, "4-byte elements");
  put_int(out, n);
  put(out, items, size_t(n) * 4);
}

void put_constant(ChunkSink *out, const TValue *k) {
  int kind = ttypenv(k);
  put_byte(out, kind);
  switch (kind) {
    case LUA_TNIL:
      break;
    case LUA_TBOOLEAN:
      put_byte(out, bvalue(k));
      break;
    case LUA_TNUMBER:
      put_le(out, uint32_t(nvalue(k)), 4);
      break;
    case LUA_TSTRING:
      put_string(out, rawtsvalue(k));
      break;
    default:
      lua_assert(false);  // no other kind is ever a constant
  }
}

void DumpFunction(ChunkSink *out, const Proto *f) {
  put_int(out, f->linedefined);
  put_int(out, f->lastlinedefined);
  lu_byte shape[3] = {f->numparams, f->is_vararg, f->maxstacksize};
  put(out, shape, sizeof shape);
  put_array(out, f->code, f->sizecode);

  put_int(out, f->sizek);
  for (int i = 0; i < f->sizek; i++) put_constant(out, &f->k[i]);
  put_int(out, f->sizep);
  for (int i = 0; i < f->sizep; i++) DumpFunction(out, f->p[i]);

  put_int(out, f->sizeupvalues);
  for (int i = 0; i < f->sizeupvalues; i++) {
    lu_byte where[2] = {f->upvalues[i].instack, f->upvalues[i].idx};
    put(out, where, sizeof where);
  }

  // the debug part: written empty when stripped
  bool keep = !out->strip;
  put_string(out, keep ? f->source : nullptr);
  put_array(out, f->lineinfo, keep ? f->sizelineinfo : 0);
  int nlocals = keep ? f->sizelocvars : 0;
  put_int(out, nlocals);
  for (int i = 0; i < nlocals; i++) {
    const LocVar &v = f->locvars[i];
    put_string(out, v.varname);
    put_int(out, v.startpc);
    put_int(out, v.endpc);
  }
  int nnames = keep ? f->sizeupvalues : 0;
  put_int(out, nnames);
  for (int i = 0; i < nnames; i++) put_string(out, f->upvalues[i].name);
}

}  // namespace

void luaU_header(lu_byte *h) {
  static_assert(sizeof(int) == 4 && sizeof(size_t) == 8 && sizeof(Instruction) == 4 &&
                    sizeof(lua_Number) == 4,
                "the sizes the header names");
  const lu_byte head[LUAC_HEADERSIZE] = {
      0x1b, 'L', 'u', 'a',  // signature
      0x52, 0,              // version 5.2, format 0
      1,                    // little-endian
      4, 8, 4, 4,           // sizes of int, size, instruction and number
      1,                    // numbers are integral (16.16 fixed point)
      0x19, 0x93, '\r', '\n', 0x1a, '\n',
  };
  static_assert(sizeof(LUA_SIGNATURE) - 1 + 8 + sizeof(LUAC_TAIL) - 1 == LUAC_HEADERSIZE,
                "header layout");
  std::memcpy(h, head, LUAC_HEADERSIZE);
}

int luaU_dump(lua_State *L, const Proto *f, lua_Writer w, void *data, int strip) {
  ChunkSink out{L, w, data, strip != 0, 0};
  lu_byte header[LUAC_HEADERSIZE];
  luaU_header(header);
  put(&out, header, sizeof header);
  DumpFunction(&out, f);
  return out.status;
}
