// Pods: the engine's container of typed items in numbered slots, the pea pod
// (fixed-size elements handed out of one block), pod sets, and the pod file
// format that the engine stores its data in (data.pod is one).
//
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "wexo_stream.h"

// Item types. The type decides how a deleted item is destroyed and which
// chunk the pod file stores it as.
enum : int32_t {
  CPOD_EMPTY = 0,      // a free slot
  CPOD_TAKEN = 1,      // taken by cpod_get_free_item; nothing to destroy, nothing stored
  CPOD_BLOCK = 2,      // a plain engine block (wexo_free); not stored
  CPOD_POD = 3,        // a cpod (wexo_destroy_pod); not stored
  CPOD_BITMAP = 4,     // cbitmap; CBMP, packed cBMP
  CPOD_PALETTE = 5,    // 768 bytes; CPAL
  CPOD_MODEL = 6,      // cmodel; CMOD
  CPOD_MATERIAL = 7,   // cmaterial, 96 bytes; CMAT
  CPOD_ANIM = 8,       // canim; CANI
  CPOD_SOUND = 9,      // csound; CSND (audio_sound; see wexo_pod_media.h)
  CPOD_VOXMAP = 10,    // cvoxmap; CVMP, packed cVMP
  CPOD_SYNTH = 11,     // csynth; CSYN (media; see wexo_pod_media.h)
  CPOD_FILE = 12,      // an in-memory cfile (wexo_fclose); CFIL, packed cFIL
  CPOD_APP_FIRST = 100 // 100 and above: the application's items and chunks
};

enum : int32_t {
  CPOD_NAME_SIZE = 32,
  CPOD_FILE_NAME_SIZE = 64,
  CPOD_SET_SIZE = 256,
};

// The most bytes one packed chunk may unpack to. A packed block can claim up
// to 255 bytes for each byte it holds, so without this bound a few megabytes
// of file could make the reader ask for a gigabyte before it decodes a byte.
constexpr int32_t WEXO_POD_MAX_UNPACKED = 64 << 20;

// Slot bookkeeping: order[0..count-1] lists the used slots, order[count..]
// the free ones in the order they will be handed out; position is the
// inverse (position[order[i]] == i).
struct cpod {
  void **items;
  int32_t *types;
  int32_t *order;
  int32_t *position;
  int32_t count;
  int32_t capacity;
  int32_t pea;            // 1 for a pea pod
  int32_t element_size;   // pea pods
  char name[CPOD_NAME_SIZE];
  uint8_t *elements;      // pea pods: the block the slots point into
};

// A pod set: 256 pods (or nulls), saved one after another in one file.
using cpod_set = cpod *[CPOD_SET_SIZE];

// The application's items (types 100 and above). Nothing in the engine sets them.
using wexo_destroy_item_func = void (*)(void *item, int32_t type);
using wexo_save_item_func = void (*)(cfile *f, cpod *pod, int32_t slot);
// Returns 0 when it consumed the chunk (the stream stands just after the id and size).
using wexo_load_item_func = int (*)(cfile *f, cpod *pod, uint32_t chunk_id);
void wexo_set_destroy_item_func(wexo_destroy_item_func f);
void wexo_set_save_item_func(wexo_save_item_func f);
void wexo_set_load_item_func(wexo_load_item_func f);

// The container. Each pod is one live engine object.
cpod *wexo_create_pod(int32_t capacity);
// n slots pointing into one zeroed block of n * size bytes (slot i at i * size), all free.
cpod *wexo_create_pea_pod(int32_t n, int32_t size);
void wexo_destroy_pod(cpod *pod);  // null allowed; destroys the items
// Grows the slot arrays of an ordinary pod to size slots (never shrinks);
// 0, or -1 when the memory is not there or the pod is a pea pod.
int cpod_set_size(cpod *pod, int32_t size);
// The slot taken, or -1 when a pea pod is full (or an ordinary pod cannot grow).
int32_t cpod_add_item(cpod *pod, int32_t type, void *item);
int32_t cpod_get_free_item(cpod *pod);
void cpod_delete_item(cpod *pod, int32_t slot);       // destroys the item (ordinary pods)
void cpod_delete_item_soft(cpod *pod, int32_t slot);  // frees the slot only
void cpod_clear(cpod *pod);
// Null for a null pod, a slot outside 0..count-1, or a type (other than 0)
// that differs. Note the bound is the count, not the capacity: after
// deletions a used slot can lie at or above the count.
void *cpod_get_item(const cpod *pod, int32_t slot, int32_t type);
// Pea pods: the index of an element, -1 for a pointer that is not one.
int32_t cpod_get_item_index(const cpod *pod, const void *element);
// Pea pods: the element in the last used position of order, then the one
// before it; null at the end.
void *cpod_first(const cpod *pod);
void *cpod_next(const cpod *pod, const void *element);

void cpod_set_init(cpod_set set);
void cpod_set_clear(cpod_set set);

// The pod file format. Readers trust nothing in the data: a damaged chunk
// destroys what was read and gives null, with a log line. Stray bytes at the
// end too short for a chunk head, and an unknown chunk that claims more bytes
// than are left, end the pod there instead: the items read so far are kept
// and a log line says where the pod ended.
// One pod from the stream's position: null for a damaged pod, one without
// items, or a pod set's CNOP placeholder (which is passed over). A following
// CPOD or CNOP is left for the next read.
cpod *wexo_load_pod_file(cfile *f);
// Result codes of the writers.
enum : int {
  WEXO_POD_SAVED = 0,
  WEXO_POD_NO_STREAM = 1,
  WEXO_POD_WRITE_FAILED = 2,   // the stream took fewer bytes than given
  WEXO_POD_UNWRITABLE = 3,     // an item that has no file form here (nothing written)
};
// Writes the pod (a null pod as a CNOP placeholder). Packed chunks when
// cconfig.compress_pods is on. The first argument is not read.
int wexo_save_pod_file(void *unused, cpod *pod, cfile *f);
cpod *wexo_load_pod(const char *path);
int wexo_save_pod(const char *path, cpod *pod);
// Clears the set, then reads 256 pods (nulls for placeholders and for what
// the file does not hold). 0; 1 when the file does not open; 2 for a damaged
// file, which leaves the set empty.
int wexo_load_pod_set(const char *path, cpod_set set);
// Writes the 256 entries (placeholders for nulls): the first failure, else 0.
int wexo_save_pod_set(const char *path, cpod_set set);
// As wexo_load_pod_set over the caller's bytes, except that the set is not
// cleared first: every entry is replaced, and a pod it held is destroyed.
// A damaged file changes nothing.
int wexo_load_pod_set_from_memory(const void *data, int32_t length, cpod_set set);
// Lines "index path" (index 0..255); lines starting with '/' or shorter than
// 4 characters are skipped. 0, or 1 when the file does not open.
int wexo_load_pod_set_from_text_file(const char *path, cpod_set set);

// Packed blocks: int32 packed length, then an LZ4 block. 0 on success.
// The write packs at a fixed high-compression level, so equal data always
// gives equal bytes. The read unpacks into exactly length bytes; a block
// that does not (or that claims more bytes than the stream holds) fails.
int wexo_fwrite_lz4(const void *data, int32_t length, cfile *f);
int wexo_fread_lz4(void *dst, int32_t length, cfile *f);
