/*
 * Moves bytes through one record that stands for either a disk file or a block of memory. The
 * typed, text and append functions end in wexo_fread or wexo_fwrite, which branch on the stream's
 * kind; line reading has its own byte helpers. A memory stream has one position for both reading
 * and writing, so it must be moved back before data just written can be read. A non-zero capacity
 * means the block is grown and freed here. Virtual-disk files are memory streams held in a global
 * table, and closing one leaves it there.
 */
#include "wexo_stream.h"

#include <cstdarg>
#include <cstring>

#include "wexo_file.h"
#include "wexo_mem.h"

// The array functions copy integers exactly as they lie in memory, so they match the little-endian
// file format on such a host alone. The single-value functions build their bytes by shifts.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "engine files are little-endian, as is the host");

// Entries 0 to vdisk_files - 1 are in use. Opening a name hands out the table's own record, so two
// users of one name share its position and length.
cfile *vdisk_file[WEXO_VDISK_MAX_FILES];
int32_t vdisk_files = 0;

namespace {

bool is_memory(const cfile *f) { return f && f->kind == WEXO_FILE_MEMORY; }
bool is_disk(const cfile *f) { return f && f->kind == WEXO_FILE_DISK && f->file; }

cfile *new_stream(int32_t kind) {
  cfile *f = static_cast<cfile *>(wexo_calloc(sizeof(cfile)));
  if (f) f->kind = kind;
  return f;
}

// Bytes left to read in a memory stream (0 past the end).
int32_t remaining(const cfile *f) { return f->pos < f->length ? f->length - f->pos : 0; }

// Copies up to width bytes into a zeroed value: the low-order bytes that exist.
uint32_t read_le(cfile *f, int width) {
  // A stream with just the bytes 34 12 left, read with width 4, gives 0x00001234.
  uint8_t b[4] = {0, 0, 0, 0};
  wexo_fread(b, 1, width, f);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

size_t write_le(uint32_t v, int width, cfile *f) {
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  return wexo_fwrite(b, 1, width, f);
}

// Line source over either kind: the next byte or -1 at the end, and a look at
// the next byte that takes it only when it is the one wanted.
int next_byte(cfile *f) {
  if (is_memory(f)) return f->pos < f->length ? f->data[f->pos++] : -1;
  int c = std::fgetc(f->file);
  return c == EOF ? -1 : c;
}

bool at_end(cfile *f) {
  if (is_memory(f)) return f->pos >= f->length;
  // stdio reports the end only after a read has failed, so one byte is read and pushed back.
  int c = std::fgetc(f->file);
  if (c == EOF) return true;
  std::ungetc(c, f->file);
  return false;
}

void take_if(cfile *f, int wanted) {
  if (is_memory(f)) {
    if (f->pos < f->length && f->data[f->pos] == wanted) f->pos++;
    return;
  }
  int c = std::fgetc(f->file);
  if (c != EOF && c != wanted) std::ungetc(c, f->file);
}

}  // namespace

cfile *wexo_fopen(const char *path, const char *mode) {
  if (!path || !mode || wexo_is_reserved_device_name(path)) return nullptr;
  cfile *f = new_stream(WEXO_FILE_DISK);
  if (!f) return nullptr;
  f->file = std::fopen(path, mode);
  if (f->file) return f;
  wexo_free(f);
  // Any mode that starts with 'r' falls back to the virtual disk. A failed "w" does not, so
  // virtual files are created through wexo_fopen_vdisk itself.
  if (mode[0] == 'r') return wexo_fopen_vdisk(path, mode);
  return nullptr;
}

cfile *wexo_fopen_memory(void *data, int32_t len) {
  cfile *f = new_stream(WEXO_FILE_MEMORY);
  if (!f) return nullptr;
  // A null block becomes an empty stream with neither data nor capacity; the first write then
  // allocates an owned block for it.
  if (!data || len < 0) len = 0;
  f->data = static_cast<uint8_t *>(data);
  f->length = len;
  f->extent = len;
  return f;
}

cbuffer *wexo_create_buffer(int32_t capacity) {
  // Capacity must not be 0 here, since wexo_fclose would then take the block for the caller's and
  // not free it.
  if (capacity < 4) capacity = 4;
  cfile *f = new_stream(WEXO_FILE_MEMORY);
  if (!f) return nullptr;
  f->data = static_cast<uint8_t *>(wexo_calloc(size_t(capacity)));
  if (!f->data) {
    wexo_free(f);
    return nullptr;
  }
  f->capacity = capacity;
  return f;
}

int wexo_allocate_buffer_size(cfile *f, int32_t size) {
  if (!is_memory(f) || size < 0) return -1;
  if (f->capacity == 0 && f->data) return -1;  // the caller's block is never resized
  if (f->capacity >= size) return 0;
  if (uint32_t(size) > WEXO_BLOCK_LIMIT) return -1;
  // Doubling keeps a run of small appends from reallocating each time: a 4-byte buffer asked for 5
  // bytes gets 10. Twice a positive int32 still fits in 32 unsigned bits.
  uint32_t cap = uint32_t(size) * 2;
  if (cap > WEXO_BLOCK_LIMIT) cap = WEXO_BLOCK_LIMIT;
  // The block may move, so addresses returned by the cbuffer_add functions hold only until the
  // stream next grows.
  uint8_t *block = f->data ? static_cast<uint8_t *>(wexo_realloc(f->data, cap))
                           : static_cast<uint8_t *>(wexo_malloc(cap));
  if (!block) return -1;
  std::memset(block + f->capacity, 0, cap - uint32_t(f->capacity));
  f->data = block;
  f->capacity = int32_t(cap);
  return 0;
}

int wexo_destroy_buffer(cfile *f) { return wexo_fclose(f); }

// Block, capacity and extent stay, so the stream can be refilled without a new allocation. The old
// bytes stay too, which is why wexo_fwrite zeroes gaps.
void wexo_clear_buffer(cfile *f) {
  if (!f) return;
  f->length = 0;
  f->pos = 0;
}

int wexo_fclose(cfile *f) {
  // The table still points at a virtual-disk record, so freeing it here would leave a dangling
  // entry.
  if (!f || f->vdisk) return 0;
  int result = 0;
  if (f->kind == WEXO_FILE_DISK && f->file) {
    // The error flag has to be read before fclose ends the FILE; fclose itself can succeed after
    // an earlier write has failed.
    bool failed = std::ferror(f->file) != 0;
    result = std::fclose(f->file);
    if (failed) result = EOF;
  }
  if (f->capacity) wexo_free(f->data);
  wexo_free(f);
  return result;
}

size_t wexo_fread(void *dst, size_t size, size_t count, cfile *f) {
  if (is_disk(f)) return std::fread(dst, size, count, f->file);
  if (!is_memory(f) || !dst) return 0;
  // Lowering the count keeps the product from wrapping; the bytes left limit the copy anyway. With
  // 10 bytes left, 3 items of 4 bytes copy 10 bytes and return 10.
  if (size && count > SIZE_MAX / size) count = SIZE_MAX / size;
  size_t want = size * count;
  size_t n = size_t(remaining(f));
  if (want < n) n = want;
  if (n) std::memcpy(dst, f->data + f->pos, n);
  f->pos += int32_t(n);
  return n;
}

int wexo_fail_disk_writes = 0;

size_t wexo_fwrite(const void *data, size_t size, size_t count, cfile *f) {
  if (is_disk(f)) {
    if (wexo_fail_disk_writes) return 0;
    if (data) return std::fwrite(data, size, count, f->file);
    size_t done = 0;  // null data writes zeros
    for (; done < size * count; done++)
      if (std::fputc(0, f->file) == EOF) break;
    return size ? done / size : 0;
  }
  if (!is_memory(f) || f->pos < 0) return 0;
  if (size && count > SIZE_MAX / size) return 0;
  size_t n = size * count;
  if (n == 0) return 0;
  // Testing n alone first keeps the sum in the second test from wrapping.
  if (n > WEXO_BLOCK_LIMIT || size_t(f->pos) + n > WEXO_BLOCK_LIMIT) return 0;
  // Room is needed up to the position plus n, not the length plus n, because a write after a seek
  // back overwrites existing bytes.
  if (f->capacity || !f->data) {
    if (wexo_allocate_buffer_size(f, int32_t(size_t(f->pos) + n)) != 0) return 0;
  } else {
    // The caller's block: what does not fit is not written.
    size_t room = f->pos < f->extent ? size_t(f->extent - f->pos) : 0;
    // At position 8 of a 10-byte block, a write of 4 bytes stores 2 and returns 2. An owned block
    // takes all the bytes or none.
    if (n > room) n = room;
    if (n == 0) return 0;
  }
  // A write beyond the end of the data (after a forward seek) leaves a gap
  // that reads as zeros, whatever the block held before it was cleared.
  if (f->length >= 0 && f->pos > f->length) std::memset(f->data + f->length, 0, size_t(f->pos - f->length));
  if (data)
    std::memcpy(f->data + f->pos, data, n);
  else
    std::memset(f->data + f->pos, 0, n);
  f->pos += int32_t(n);
  // Overwriting inside the data leaves the length, and so the bytes after the write, as they were.
  if (f->length < f->pos) f->length = f->pos;
  return n;
}

int wexo_feof(cfile *f) {
  // The end shows as soon as the last byte is taken, without a failed read as on disk.
  if (is_memory(f)) return f->pos >= f->length;
  if (is_disk(f)) return std::feof(f->file) != 0;
  return 1;
}

int wexo_fseek(cfile *f, long offset, int origin) {
  if (!f || origin != SEEK_CUR) return -1;
  if (is_disk(f)) return std::fseek(f->file, offset, SEEK_CUR);
  if (!is_memory(f)) return -1;
  long long p = (long long)f->pos + offset;
  if (p < 0 || p > (long long)WEXO_BLOCK_LIMIT) return -1;
  // A position past the length is accepted: reads there give nothing, and a write fills the gap.
  f->pos = int32_t(p);
  return 0;
}

int64_t wexo_stream_bytes_left(cfile *f) {
  if (is_memory(f)) return remaining(f);
  if (!is_disk(f)) return -1;
  // The size is found by seeking to the end, then the old position is restored for the next read.
  const long here = std::ftell(f->file);
  if (here < 0 || std::fseek(f->file, 0, SEEK_END) != 0) return -1;
  const long size = std::ftell(f->file);
  if (std::fseek(f->file, here, SEEK_SET) != 0 || size < 0) return -1;
  return size > here ? int64_t(size) - here : 0;
}

// An empty line gives an empty string, not null. A longer line comes in pieces: with n = 4,
// "abcdefg" is returned as "abc", "def" and "g". A line of exactly n - 1 bytes leaves its line end
// for the next call, which returns an empty string.
char *wexo_fgets_sensitive(char *buffer, int n, cfile *f) {
  if (!buffer || n < 1) return nullptr;
  buffer[0] = 0;
  if (n < 2 || !(is_memory(f) || is_disk(f)) || at_end(f)) return nullptr;
  int stored = 0;
  int c = next_byte(f);
  int end = c;  // the character that ended the line, -1 for the end of the data
  // A byte 0xff in first place is consumed and gives an empty line; later in a line it is stored
  // like other bytes.
  if (c != '\n' && c != '\r' && c != 0xff) {
    buffer[stored++] = char(c);
    end = 0;
    while (stored < n - 1) {
      c = next_byte(f);
      if (c < 0 || c == '\n' || c == '\r') {
        end = c;
        break;
      }
      buffer[stored++] = char(c);
    }
  }
  buffer[stored] = 0;
  // Taking the LF after a CR keeps a CR LF pair from counting as two lines.
  if (end == '\r') take_if(f, '\n');
  // A disk stream knows its end only after a read finds it; looking ahead
  // sets the end flag after the last line, as a memory stream's end shows.
  if (is_disk(f)) at_end(f);
  return buffer;
}

char *wexo_fgets(char *buffer, int n, cfile *f) {
  if (is_memory(f)) return wexo_fgets_sensitive(buffer, n, f);
  if (is_disk(f)) return std::fgets(buffer, n, f->file);
  return nullptr;
}

int wexo_fgetc(cfile *f) {
  // The 0 at the end looks the same as a stored zero byte; wexo_feof before the call tells them
  // apart.
  if (is_memory(f)) return f->pos < f->length ? f->data[f->pos++] : 0;
  if (is_disk(f)) return std::fgetc(f->file);
  return 0;
}

cbuffer *wexo_load_file(const char *path) {
  if (!path) return nullptr;
  FILE *in = std::fopen(path, "rb");
  if (!in) return nullptr;
  cbuffer *b = wexo_create_buffer(0x10000);
  static thread_local uint8_t block[0x10000];
  bool ok = b != nullptr;
  while (ok) {
    size_t got = std::fread(block, 1, sizeof block, in);
    if (got && wexo_fwrite(block, 1, got, b) != got) ok = false;
    // A short block means the end or an error, and ferror decides which. A file of 70000 bytes
    // arrives as 65536 and then 4464; one of exactly 65536 takes a second read that returns 0.
    if (got < sizeof block) {
      if (std::ferror(in)) ok = false;
      break;
    }
  }
  std::fclose(in);
  if (!ok) {
    // b is null here when the buffer could not be created, which wexo_fclose accepts.
    wexo_fclose(b);
    return nullptr;
  }
  return b;
}

int wexo_copy_file(const char *source, const char *target) {
  FILE *in = source ? std::fopen(source, "rb") : nullptr;
  if (!in) return WEXO_COPY_NO_SOURCE;
  // Opening with "wb" empties the target, so the source is opened first: a missing source leaves
  // the target untouched.
  FILE *out = target ? std::fopen(target, "wb") : nullptr;
  if (!out) {
    std::fclose(in);
    return WEXO_COPY_NO_TARGET;
  }
  static thread_local uint8_t block[0x10000];
  bool ok = true;
  for (;;) {
    size_t got = std::fread(block, 1, sizeof block, in);
    if (got && std::fwrite(block, 1, got, out) != got) ok = false;
    if (!ok || got < sizeof block) {
      if (std::ferror(in)) ok = false;
      break;
    }
  }
  std::fclose(in);
  // Buffered bytes may reach the disk only in fclose, so its failure counts as a failed write.
  if (std::fclose(out) != 0) ok = false;
  return ok ? WEXO_COPY_OK : WEXO_COPY_WRITE_FAILED;
}

namespace {

int write_text(cfile *f, const char *text) {
  size_t n = std::strlen(text);
  if (n == 0) return 0;
  // With an item size of 1, disk and memory streams both return the byte count, so one comparison
  // serves both.
  return wexo_fwrite(text, 1, n, f) == n ? 0 : -1;
}

}  // namespace

int wexo_fprintf_1d(cfile *f, const char *format, int32_t a) {
  char text[1024] = {};
  // Text beyond 1023 characters is cut, and the result is still 0 if the cut text is written.
  std::snprintf(text, sizeof text, format, a);
  return write_text(f, text);
}

int wexo_fprintf_4x(cfile *f, const char *format, int32_t a, int32_t b, int32_t c, int32_t d) {
  char text[1024] = {};
  std::snprintf(text, sizeof text, format, a, b, c, d);
  return write_text(f, text);
}

int wexo_fprintf_1s(cfile *f, const char *format, const char *text) {
  if (!format || !text) return -1;
  // Sized for a format with one plain %s: "name=%s" with "cart" needs 10 bytes and gets 7 + 4 + 16
  // = 27.
  size_t size = std::strlen(format) + std::strlen(text) + 16;
  char *out = static_cast<char *>(wexo_calloc(size));
  if (!out) return -1;
  std::snprintf(out, size, format, text);
  int r = write_text(f, out);
  wexo_free(out);
  return r;
}

void *cbuffer_add_data(cfile *f, const void *data, int32_t size) {
  if (!is_memory(f) || size < 0) return nullptr;
  // Memory writes return bytes even for one large item, hence the comparison with size. The data
  // goes in at the position, which need not be the end.
  if (wexo_fwrite(data, size_t(size), 1, f) != size_t(size)) return nullptr;
  return f->data + f->pos - size;
}

uint8_t *cbuffer_add_uint8(cfile *f, uint8_t byte) {
  if (!is_memory(f) || wexo_fwrite(&byte, 1, 1, f) != 1) return nullptr;
  return f->data + f->pos - 1;
}

char *cbuffer_add_string(cfile *f, const char *text) {
  if (!text) return nullptr;
  return static_cast<char *>(cbuffer_add_data(f, text, int32_t(std::strlen(text) + 1)));
}

uint8_t cbuffer_get_uint8(cfile *f) {
  if (!is_memory(f) || f->pos < 0 || f->pos >= f->length) return 0;
  return f->data[f->pos++];
}

uint8_t wexo_fread_uint8(cfile *f) { return uint8_t(read_le(f, 1)); }
// The narrow signed cast extends the sign: the byte fe gives -2, where wexo_fread_uint8 gives 254.
int32_t wexo_fread_int8(cfile *f) { return int8_t(uint8_t(read_le(f, 1))); }
uint16_t wexo_fread_uint16(cfile *f) { return uint16_t(read_le(f, 2)); }
int32_t wexo_fread_int16(cfile *f) { return int16_t(uint16_t(read_le(f, 2))); }
uint32_t wexo_fread_uint32(cfile *f) { return read_le(f, 4); }
int32_t wexo_fread_int32(cfile *f) { return int32_t(read_le(f, 4)); }
float wexo_fread_float(cfile *f) {
  uint32_t bits = read_le(f, 4);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

size_t wexo_fwrite_uint8(uint8_t v, cfile *f) { return write_le(v, 1, f); }
size_t wexo_fwrite_int8(int32_t v, cfile *f) { return write_le(uint32_t(v), 1, f); }
size_t wexo_fwrite_uint16(uint16_t v, cfile *f) { return write_le(v, 2, f); }
size_t wexo_fwrite_int16(int32_t v, cfile *f) { return write_le(uint32_t(v), 2, f); }
size_t wexo_fwrite_uint32(uint32_t v, cfile *f) { return write_le(v, 4, f); }
size_t wexo_fwrite_int32(int32_t v, cfile *f) { return write_le(uint32_t(v), 4, f); }
size_t wexo_fwrite_float(float v, cfile *f) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return write_le(bits, 4, f);
}

size_t wexo_fwrite_int32s(const int32_t *data, int32_t count, cfile *f) {
  // A negative count must stop here, as the cast to size_t would make it huge.
  return count > 0 ? wexo_fwrite(data, 4, size_t(count), f) : 0;
}
size_t wexo_fwrite_int16s(const int16_t *data, int32_t count, cfile *f) {
  return count > 0 ? wexo_fwrite(data, 2, size_t(count), f) : 0;
}
size_t wexo_fread_int32s(int32_t *dst, int32_t count, cfile *f) {
  return count > 0 ? wexo_fread(dst, 4, size_t(count), f) : 0;
}
size_t wexo_fread_int16s(int16_t *dst, int32_t count, cfile *f) {
  return count > 0 ? wexo_fread(dst, 2, size_t(count), f) : 0;
}

cfile *wexo_fopen_vdisk(const char *path, const char *mode) {
  if (!path || !mode || (mode[0] != 'r' && mode[0] != 'w')) return nullptr;
  char name[WEXO_PATH_SIZE], ext[WEXO_PATH_SIZE], key[2 * WEXO_PATH_SIZE];
  wexo_split_filename(path, nullptr, name, ext);
  // Folders are not part of the key, so files of the same name in different folders are one
  // virtual file.
  std::snprintf(key, sizeof key, "%s%s", name, ext);
  if (key[0] == 0 || std::strlen(key) >= WEXO_VDISK_NAME_SIZE) return nullptr;
  for (int32_t i = 0; i < vdisk_files; i++) {
    cfile *f = vdisk_file[i];
    if (std::strcmp(f->name, key) != 0) continue;
    // Both modes rewind, but "w" also drops the data while keeping the block for reuse.
    if (mode[0] == 'w') f->length = 0;
    f->pos = 0;
    return f;
  }
  if (mode[0] == 'r' || vdisk_files >= WEXO_VDISK_MAX_FILES) return nullptr;
  cfile *f = wexo_create_buffer(4);
  if (!f) return nullptr;
  // This mark makes wexo_fclose leave the record to the table.
  f->vdisk = 1;
  std::memcpy(f->name, key, std::strlen(key) + 1);
  vdisk_file[vdisk_files++] = f;
  return f;
}

// Compares addresses without reading through f, so it can be asked about a stream that has already
// been closed.
int vdisk_file_owned(cfile *f) {
  if (!f) return 0;
  for (int32_t i = 0; i < vdisk_files; i++)
    if (vdisk_file[i] == f) return 1;
  return 0;
}
