// Private to the pod file's readers and writers (the container's own chunks
// in wexo_pod_file.cpp and the media chunks beside it): a reader that knows
// where the data ends, so that every count a file claims can be checked
// against the bytes left before anything is allocated, and the chunk head of
// the writer.
//
// Invariant: a reader's reads never pass `end`; a read that would fails and
// reads nothing.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "wexo_stream.h"
#include "wexo_writer.h"

namespace podio {

struct reader {
  cfile *f;
  int64_t end;  // offset of the end of the data
  int64_t pos;  // disk streams: the offset, kept here instead of asking the file each time
};

inline int64_t tell(const reader &r) { return r.f->kind == WEXO_FILE_MEMORY ? r.f->pos : r.pos; }

inline int64_t left(const reader &r) {
  const int64_t n = r.end - tell(r);
  return n > 0 ? n : 0;
}

// After code outside the reader moved a disk stream.
inline void resync(reader &r) {
  if (r.f->kind == WEXO_FILE_MEMORY) return;
  const long p = std::ftell(r.f->file);
  r.pos = p < 0 ? r.end : p;
}

inline bool open_reader(reader &r, cfile *f) {
  r.f = f;
  r.end = r.pos = 0;
  const int64_t n = wexo_stream_bytes_left(f);
  if (n < 0) return false;
  if (f->kind != WEXO_FILE_MEMORY) r.pos = std::ftell(f->file);
  r.end = tell(r) + n;
  return true;
}

inline bool read_bytes(reader &r, void *dst, int64_t n) {
  if (n < 0 || n > left(r)) return false;
  if (n == 0) return true;
  const size_t got = wexo_fread(dst, 1, size_t(n), r.f);
  if (r.f->kind != WEXO_FILE_MEMORY) r.pos += int64_t(got);
  return int64_t(got) == n;
}

inline int32_t get_i32(const uint8_t *b) {
  return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

inline bool read_i32(reader &r, int32_t &v) {
  uint8_t b[4];
  if (!read_bytes(r, b, 4)) return false;
  v = get_i32(b);
  return true;
}

inline bool read_u16(reader &r, uint16_t &v) {
  uint8_t b[2];
  if (!read_bytes(r, b, 2)) return false;
  v = uint16_t(b[0] | b[1] << 8);
  return true;
}

// n little-endian 32-bit words into dst (n >= 0), decoded in place.
inline bool read_words(reader &r, void *dst, int64_t n) {
  if (n < 0 || n > left(r) / 4 || !read_bytes(r, dst, 4 * n)) return false;
  uint8_t *b = static_cast<uint8_t *>(dst);
  for (int64_t i = 0; i < n; i++) {
    const int32_t v = get_i32(b + 4 * i);
    std::memcpy(b + 4 * i, &v, 4);
  }
  return true;
}

inline bool seek(reader &r, int64_t n) {
  if (wexo_fseek(r.f, long(n), SEEK_CUR) != 0) return false;
  if (r.f->kind != WEXO_FILE_MEMORY) r.pos += n;
  return true;
}

inline bool skip(reader &r, int64_t n) {
  if (n < 0 || n > left(r)) return false;
  return n == 0 || seek(r, n);
}

using writer = wexo_writer;

inline void put_i32(writer &w, int32_t v) { wexo_put32(w, uint32_t(v)); }  // signed fields, stored as their bits

inline void put_chunk(writer &w, uint32_t id, uint32_t size) {
  put_i32(w, int32_t(id));
  put_i32(w, int32_t(size));
}

// n 32-bit words as little-endian bytes.
inline void put_words(writer &w, const void *src, int64_t n) {
  const uint8_t *s = static_cast<const uint8_t *>(src);
  uint8_t buf[1024];
  for (int64_t i = 0; i < n;) {
    int64_t k = 0;
    for (; k < int64_t(sizeof buf / 4) && i < n; k++, i++) {
      uint32_t v;
      std::memcpy(&v, s + 4 * i, 4);
      buf[4 * k] = uint8_t(v), buf[4 * k + 1] = uint8_t(v >> 8), buf[4 * k + 2] = uint8_t(v >> 16),
              buf[4 * k + 3] = uint8_t(v >> 24);
    }
    wexo_put(w, buf, size_t(4 * k));
  }
}

constexpr uint32_t chunk_id(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

}  // namespace podio
