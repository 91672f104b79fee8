// Engine streams: one record, cfile, over a disk file or a block of memory;
// growable memory streams (cbuffer); the virtual disk of named in-memory files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

enum : int32_t {
  WEXO_FILE_DISK = 0,
  WEXO_FILE_MEMORY = 1,
  WEXO_VDISK_MAX_FILES = 512,
  WEXO_VDISK_NAME_SIZE = 64,
};

struct cfile {
  int32_t kind;       // WEXO_FILE_DISK or WEXO_FILE_MEMORY
  int32_t vdisk;      // 1 for a file of the virtual disk
  FILE *file;         // disk kind
  uint8_t *data;      // memory kind
  int32_t length;     // bytes of valid data (memory kind)
  int32_t pos;        // read and write position (memory kind)
  char name[WEXO_VDISK_NAME_SIZE];  // the name a virtual-disk file is found by
  int32_t capacity;   // 0: the caller's block (never grown or freed); else the owned block's size
  int32_t extent;     // size of the caller's block: writes into it stop there
};
// A memory stream that owns its (growable) block.
using cbuffer = cfile;

// Opens a disk file (reserved device names refused); a file that does not
// open for reading is looked up on the virtual disk by its base name.
cfile *wexo_fopen(const char *path, const char *mode);
// A stream over the caller's block of len bytes, position 0. Writes never
// pass the block's end.
cfile *wexo_fopen_memory(void *data, int32_t len);
// A stream owning a zeroed block of max(capacity, 4) bytes, length and position 0.
cbuffer *wexo_create_buffer(int32_t capacity);
// Grows an owned block to at least size bytes (new bytes zero). 0 on success;
// -1 for a stream over a caller's block or a size the allocator refuses.
int wexo_allocate_buffer_size(cfile *f, int32_t size);
int wexo_destroy_buffer(cfile *f);
void wexo_clear_buffer(cfile *f);
// Closes a disk file and frees the stream. Nothing for null or a virtual-disk
// file. Returns fclose's result (EOF also when an earlier write failed), else 0.
int wexo_fclose(cfile *f);

// Test hook: while non-zero, every write to a disk stream writes nothing and
// reports 0 (a full disk, as the callers see it); the cart module's safe file
// writer fails too. Nothing in the player sets it.
extern int wexo_fail_disk_writes;
// Memory: bytes copied or written; disk: whole items. A memory write past
// the end of the data (after a forward seek) fills the gap with zeros.
size_t wexo_fread(void *dst, size_t size, size_t count, cfile *f);
size_t wexo_fwrite(const void *data, size_t size, size_t count, cfile *f);
int wexo_feof(cfile *f);
// Only origin 1 (SEEK_CUR) is handled: 0 or the disk seek's result; -1 for
// any other origin and for a memory position that would leave 0..limit.
int wexo_fseek(cfile *f, long offset, int origin);
// Bytes from the position to the end of the data (0 past it); -1 for a null
// stream or a disk file whose size cannot be found. Readers of untrusted
// files bound their counts by it.
int64_t wexo_stream_bytes_left(cfile *f);
// One line without its end (LF, CR or CR LF), at most n - 1 bytes; null at
// the end of the data. Disk and memory streams give the same lines.
char *wexo_fgets_sensitive(char *buffer, int n, cfile *f);
// Memory: as wexo_fgets_sensitive; disk: fgets (the line feed is kept).
char *wexo_fgets(char *buffer, int n, cfile *f);
// Memory: the next byte, 0 at the end; disk: fgetc.
int wexo_fgetc(cfile *f);

// The whole disk file in a new cbuffer, position at its end; null on failure.
cbuffer *wexo_load_file(const char *path);
enum : int {
  WEXO_COPY_OK = 0,
  WEXO_COPY_NO_SOURCE = 1,
  WEXO_COPY_NO_TARGET = 2,
  WEXO_COPY_WRITE_FAILED = 3,  // a read, write or close failed: the target is incomplete
};
int wexo_copy_file(const char *source, const char *target);

// Format into a 1024-byte buffer and write the text; 0, or -1 when the write fell short.
int wexo_fprintf_1d(cfile *f, const char *format, int32_t a);
int wexo_fprintf_4x(cfile *f, const char *format, int32_t a, int32_t b, int32_t c, int32_t d);
int wexo_fprintf_1s(cfile *f, const char *format, const char *text);

// Where the added data now lies, or null when it could not be written.
void *cbuffer_add_data(cfile *f, const void *data, int32_t size);
uint8_t *cbuffer_add_uint8(cfile *f, uint8_t byte);
char *cbuffer_add_string(cfile *f, const char *text);
// The byte at the position (0 at the end, position unchanged).
uint8_t cbuffer_get_uint8(cfile *f);

// Little-endian typed reads (a value cut off by the end keeps the bytes that
// exist) and writes.
uint8_t wexo_fread_uint8(cfile *f);
int32_t wexo_fread_int8(cfile *f);
uint16_t wexo_fread_uint16(cfile *f);
int32_t wexo_fread_int16(cfile *f);
uint32_t wexo_fread_uint32(cfile *f);
int32_t wexo_fread_int32(cfile *f);
float wexo_fread_float(cfile *f);
size_t wexo_fwrite_uint8(uint8_t v, cfile *f);
size_t wexo_fwrite_int8(int32_t v, cfile *f);
size_t wexo_fwrite_uint16(uint16_t v, cfile *f);
size_t wexo_fwrite_int16(int32_t v, cfile *f);
size_t wexo_fwrite_uint32(uint32_t v, cfile *f);
size_t wexo_fwrite_int32(int32_t v, cfile *f);
size_t wexo_fwrite_float(float v, cfile *f);
size_t wexo_fwrite_int32s(const int32_t *data, int32_t count, cfile *f);
size_t wexo_fwrite_int16s(const int16_t *data, int32_t count, cfile *f);
size_t wexo_fread_int32s(int32_t *dst, int32_t count, cfile *f);
size_t wexo_fread_int16s(int16_t *dst, int32_t count, cfile *f);
// Byte-order fixes of file values: the host is little-endian, so identities.
inline uint32_t wexo_fix_uint32(uint32_t v) { return v; }
inline int32_t wexo_fix_int32(int32_t v) { return v; }
inline uint16_t wexo_fix_uint16(uint16_t v) { return v; }
inline int16_t wexo_fix_int16(int16_t v) { return v; }

// The virtual disk: files found by base name (name and extension, case
// sensitive). "w" creates or empties, "r" rewinds; null for other modes, a
// missing file, a name of 64 characters or more, or a full table.
cfile *wexo_fopen_vdisk(const char *path, const char *mode);
int vdisk_file_owned(cfile *f);
extern cfile *vdisk_file[WEXO_VDISK_MAX_FILES];
extern int32_t vdisk_files;
