// The pod file format: chunks of a 4-byte id, a u32 size and a body, all
// integers little-endian. The reader trusts nothing in the data: every count
// and size is checked against its field and against the bytes the stream
// still holds before anything is allocated, and a damaged chunk throws the
// partly read pod away. The end of the data may come between chunks: stray
// bytes too short for a chunk head, or an unknown chunk that runs past the
// end, end the pod there and keep what was read.
#include <lz4.h>
#include <lz4hc.h>

#include <cstring>

#include "media/wexo_material.h"
#include "wexo_bitmap.h"
#include "wexo_config.h"
#include "wexo_core.h"
#include "wexo_mem.h"
#include "wexo_pod.h"
#include "wexo_pod_io.h"
#include "wexo_pod_media.h"

extern wexo_save_item_func cpod_save_item_callback;
extern wexo_load_item_func cpod_load_item_callback;

namespace {

using namespace podio;

constexpr uint32_t ID_CPOD = chunk_id("CPOD"), ID_CNOP = chunk_id("CNOP");
constexpr uint32_t ID_CBMP = chunk_id("CBMP"), ID_PACKED_BMP = chunk_id("cBMP");
constexpr uint32_t ID_CVMP = chunk_id("CVMP"), ID_PACKED_VMP = chunk_id("cVMP");
constexpr uint32_t ID_CPAL = chunk_id("CPAL"), ID_CMAT = chunk_id("CMAT");
constexpr uint32_t ID_CFIL = chunk_id("CFIL"), ID_PACKED_FIL = chunk_id("cFIL");
constexpr uint32_t ID_CMOD = chunk_id("CMOD"), ID_CANI = chunk_id("CANI");
constexpr uint32_t ID_CSND = chunk_id("CSND"), ID_CSYN = chunk_id("CSYN");

constexpr int32_t POD_VERSION = 1;
constexpr int32_t HEADER_BYTES = 68;   // version, name, count, 28 spare bytes
constexpr int32_t IMAGE_HEADER = 20;   // width, height, depth, extra word, 0
// The high-compression level is fixed so that a pod always packs to the same bytes.
constexpr int LZ4_LEVEL = 9;
// An LZ4 block cannot unpack to more than about 255 bytes per packed byte.
constexpr uint64_t LZ4_MAX_RATIO = 255;
constexpr uint64_t LZ4_RATIO_SLACK = 64;

// ------------------------------------------------------------------ reading

// The int32 packed length of a packed block, checked against the bytes left
// and against the most that it could unpack to.
bool read_packed_length(reader &r, uint64_t unpacked, int32_t &packed) {
  if (!read_i32(r, packed) || packed <= 0 || packed > left(r)) return false;
  return unpacked <= uint64_t(packed) * LZ4_MAX_RATIO + LZ4_RATIO_SLACK;
}

// The packed bytes of a block whose length was read, unpacked into exactly n bytes.
bool unpack(reader &r, int32_t packed, void *dst, int32_t n) {
  const char *src;
  char *copy = nullptr;
  if (r.f->kind == WEXO_FILE_MEMORY) {
    src = reinterpret_cast<const char *>(r.f->data + r.f->pos);
    r.f->pos += packed;
  } else {
    copy = static_cast<char *>(wexo_malloc_(size_t(packed)));
    if (!copy || !read_bytes(r, copy, packed)) {
      wexo_free(copy);
      return false;
    }
    src = copy;
  }
  const int got = LZ4_decompress_safe(src, static_cast<char *>(dst), packed, n);
  wexo_free(copy);
  return got == n;
}

bool read_block(reader &r, bool packed, void *dst, int32_t n) {
  if (!packed) return read_bytes(r, dst, n);
  int32_t length;
  return read_packed_length(r, uint64_t(n), length) && unpack(r, length, dst, n);
}

// Checks what the pixels of a packed or plain block of n bytes need before
// the object is made. For a packed block the length is read here. A plain
// block must lie in the data; a packed one may claim at most
// WEXO_POD_MAX_UNPACKED bytes, however many its packed bytes could give.
bool check_block(reader &r, bool packed, uint64_t n, int32_t &packed_length) {
  if (n > WEXO_BLOCK_LIMIT) return false;
  if (!packed) return int64_t(n) <= left(r);
  if (n > uint64_t(WEXO_POD_MAX_UNPACKED)) {
    wexo_debugf("wexo_load_pod_file: a packed chunk claims %llu bytes, more than the %d one chunk may unpack to\n",
                static_cast<unsigned long long>(n), WEXO_POD_MAX_UNPACKED);
    return false;
  }
  return read_packed_length(r, n, packed_length);
}

bool fill_block(reader &r, bool packed, int32_t packed_length, void *dst, int32_t n) {
  return packed ? unpack(r, packed_length, dst, n) : read_bytes(r, dst, n);
}

struct image_header {
  int32_t width, height, depth, extra, spare;
};

bool read_image_header(reader &r, image_header &h) {
  return read_i32(r, h.width) && read_i32(r, h.height) && read_i32(r, h.depth) && read_i32(r, h.extra) &&
         read_i32(r, h.spare) && h.width > 0 && h.height > 0 && h.depth > 0;
}

bool add(cpod *pod, int32_t type, void *item) { return cpod_add_item(pod, type, item) >= 0; }

// Bitmaps and voxel maps alike: the n pixel bytes are checked against the
// data, then the object is made, filled and added.
template <typename T>
bool read_raster(reader &r, cpod *pod, bool packed, int32_t type, const image_header &h, uint64_t n,
                 T *(*create)(int, int, int), void (*destroy)(T *)) {
  int32_t packed_length = 0;
  if (!check_block(r, packed, n, packed_length)) return false;
  T *item = create(h.width, h.height, h.depth);
  if (!item) return false;
  item->extra = h.extra;
  if (!fill_block(r, packed, packed_length, item->pixels, int32_t(n)) || !add(pod, type, item)) {
    destroy(item);
    return false;
  }
  return true;
}

bool read_bitmap(reader &r, cpod *pod, bool packed) {
  image_header h;
  if (!read_image_header(r, h) || (h.depth != 8 && h.depth != 32)) return false;
  const uint64_t n = uint64_t(h.width) * uint64_t(h.height) * uint64_t(h.depth / 8);
  return read_raster(r, pod, packed, CPOD_BITMAP, h, n, wexo_create_bitmap, wexo_destroy_bitmap);
}

bool read_voxmap(reader &r, cpod *pod, bool packed) {
  image_header h;
  if (!read_image_header(r, h)) return false;
  const uint64_t n = uint64_t(h.width) * uint64_t(h.height) * uint64_t(h.depth);
  return read_raster(r, pod, packed, CPOD_VOXMAP, h, n, wexo_create_voxmap, wexo_destroy_voxmap);
}

bool read_palette(reader &r, cpod *pod) {
  if (left(r) < WEXO_PALETTE_BYTES) return false;
  uint8_t *p = wexo_create_palette();
  if (!p) return false;
  if (!read_bytes(r, p, WEXO_PALETTE_BYTES) || !add(pod, CPOD_PALETTE, p)) {
    wexo_destroy_palette(p);
    return false;
  }
  return true;
}

bool read_material(reader &r, cpod *pod) {
  if (left(r) < WEXO_MATERIAL_BYTES) return false;
  cmaterial *m = wexo_create_material();
  if (!m) return false;
  if (!read_bytes(r, m->bytes, WEXO_MATERIAL_BYTES) || !add(pod, CPOD_MATERIAL, m)) {
    wexo_destroy_material(m);
    return false;
  }
  return true;
}

bool read_file(reader &r, cpod *pod, bool packed) {
  int32_t length;
  char name[CPOD_FILE_NAME_SIZE];
  if (!read_i32(r, length) || length < 0 || !read_bytes(r, name, sizeof name)) return false;
  name[sizeof name - 1] = 0;
  int32_t packed_length = 0;
  if (!check_block(r, packed, uint64_t(length), packed_length)) return false;
  cbuffer *b = wexo_create_buffer(length);
  if (!b) return false;
  std::memcpy(b->name, name, sizeof name);
  if (!fill_block(r, packed, packed_length, b->data, length) || !add(pod, CPOD_FILE, b)) {
    wexo_fclose(b);
    return false;
  }
  b->length = length;
  b->pos = 0;
  return true;
}

void id_text(uint32_t id, char out[5]) {
  for (int i = 0; i < 4; i++) {
    const char c = char(id >> (8 * i));
    out[i] = c >= 32 && c < 127 ? c : '?';
  }
  out[4] = 0;
}

enum class chunk_result { read, damaged, past_the_end };

// One chunk body (the id and size already read): read, damaged, or (an
// unknown chunk that claims more bytes than are left) past the end.
chunk_result read_chunk(reader &r, cpod *pod, uint32_t id, uint32_t size) {
  const auto known = [](bool ok) { return ok ? chunk_result::read : chunk_result::damaged; };
  switch (id) {
    case ID_CBMP: return known(read_bitmap(r, pod, false));
    case ID_PACKED_BMP: return known(read_bitmap(r, pod, true));
    case ID_CVMP: return known(read_voxmap(r, pod, false));
    case ID_PACKED_VMP: return known(read_voxmap(r, pod, true));
    case ID_CPAL: return known(read_palette(r, pod));
    case ID_CMAT: return known(read_material(r, pod));
    case ID_CFIL: return known(read_file(r, pod, false));
    case ID_PACKED_FIL: return known(read_file(r, pod, true));
    case ID_CMOD:
    case ID_CANI:
    case ID_CSND:
    case ID_CSYN: return known(cpod_media_read(r, id, size, pod));
    default: break;
  }
  if (cpod_load_item_callback) {
    const bool consumed = cpod_load_item_callback(r.f, pod, id) == 0;
    resync(r);
    if (consumed) return chunk_result::read;
  }
  wexo_debug("wexo_load_pod_file: Unknown Chunk!\n");
  if (int64_t(size) > left(r)) {
    skip(r, left(r));
    return chunk_result::past_the_end;
  }
  return known(skip(r, size));
}

enum class read_result { pod, nothing, placeholder, damaged };

enum class next { chunk, end, cut };

// The next chunk id. The end of the data and a zero id end a pod; so do
// fewer than four bytes left when they are zeros (what a read at the end
// gives); other such bytes are a cut chunk id.
next next_id(reader &r, uint32_t &id) {
  uint8_t b[4] = {};
  const int64_t n = left(r) < 4 ? left(r) : 4;
  read_bytes(r, b, n);
  id = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  if (id == 0) return next::end;
  return n == 4 ? next::chunk : next::cut;
}

// One pod from the reader's position. A pod with no items, the end of the
// data and a placeholder give null without damage.
cpod *read_pod(reader &r, read_result &result) {
  result = read_result::damaged;
  char why[96] = "";
  cpod *pod = nullptr;
  int32_t size32 = 0;
  uint32_t id = 0;
  const next next_chunk = next_id(r, id);
  if (next_chunk == next::end) {
    result = read_result::nothing;
    return nullptr;
  }
  if (next_chunk == next::cut) {
    std::snprintf(why, sizeof why, "the data ends inside a chunk id");
  } else if (!read_i32(r, size32)) {
    std::snprintf(why, sizeof why, "the data ends inside a chunk size");
  } else if (id == ID_CNOP) {
    result = read_result::placeholder;
    return nullptr;
  } else if (id != ID_CPOD) {
    std::snprintf(why, sizeof why, "it does not begin with a pod header");
  } else if (left(r) < HEADER_BYTES) {
    std::snprintf(why, sizeof why, "the pod header is cut short");
  } else if (!(pod = wexo_create_pod(0))) {
    std::snprintf(why, sizeof why, "out of memory");
  } else {
    int32_t version, count;
    read_i32(r, version);
    read_bytes(r, pod->name, CPOD_NAME_SIZE);
    pod->name[CPOD_NAME_SIZE - 1] = 0;
    read_i32(r, count);
    skip(r, HEADER_BYTES - 8 - CPOD_NAME_SIZE);
    // Once the header is read, the end of the data may come anywhere between
    // chunks: a chunk head cut short (stray bytes at the end of a file) or an
    // unknown chunk that runs past the end ends the pod there, with the items
    // read so far. A known chunk that is damaged spoils the pod.
    for (;;) {
      const int64_t at = tell(r);
      const next step = next_id(r, id);
      const char *ended = nullptr;
      char text[5];
      id_text(id, text);
      if (step == next::cut) {
        ended = "stray bytes shorter than a chunk id";
      } else if (step == next::end) {
        break;
      } else if (!read_i32(r, size32)) {
        skip(r, left(r));
        ended = "a chunk id without its size";
      } else if (id == ID_CPOD || id == ID_CNOP) {
        seek(r, -8);  // left for the next read
        break;
      } else {
        const chunk_result c = read_chunk(r, pod, id, uint32_t(size32));
        if (c == chunk_result::damaged) {
          if (!why[0]) std::snprintf(why, sizeof why, "item %d (a %s chunk) is damaged", pod->count, text);
          break;
        }
        if (c == chunk_result::past_the_end) ended = "an unknown chunk that runs past the end of the data";
      }
      if (ended) {
        wexo_debugf("wexo_load_pod_file: the pod ends at byte %lld, at %s (id %s); %d items kept\n",
                    static_cast<long long>(at), ended, text, pod->count);
        break;
      }
    }
  }
  if (why[0]) {
    wexo_debugf("wexo_load_pod_file: refused, %s\n", why);
    wexo_destroy_pod(pod);
    return nullptr;
  }
  if (pod->count == 0) {
    wexo_destroy_pod(pod);
    result = read_result::nothing;
    return nullptr;
  }
  result = read_result::pod;
  return pod;
}

// ------------------------------------------------------------------ writing

bool pack(writer &w, const void *data, int32_t n) {
  if (wexo_fwrite_lz4(data, n, w.f) != 0) w.failed = true;
  return !w.failed;
}

void write_block(writer &w, const uint8_t *data, int32_t n, bool packed) {
  if (packed)
    pack(w, data, n);
  else
    wexo_put(w, data, size_t(n));
}

// The chunk head of a bitmap or voxel map of n pixel bytes.
void put_image_header(writer &w, uint32_t id, uint64_t n, int32_t width, int32_t height, int32_t depth,
                      int32_t extra) {
  put_chunk(w, id, uint32_t(IMAGE_HEADER + n));
  put_i32(w, width);
  put_i32(w, height);
  put_i32(w, depth);
  put_i32(w, extra);
  put_i32(w, 0);
}

void write_bitmap(writer &w, const cbitmap *b, bool packed) {
  const size_t row = size_t(b->width) * size_t(b->depth / 8);
  const uint64_t n = uint64_t(row) * uint64_t(b->height);
  put_image_header(w, packed ? ID_PACKED_BMP : ID_CBMP, n, b->width, b->height, b->depth, b->extra);
  bool contiguous = true;
  for (int y = 0; y < b->height && contiguous; y++) contiguous = b->rows[y] == b->pixels + size_t(y) * row;
  if (contiguous) {
    write_block(w, b->pixels, int32_t(n), packed);
    return;
  }
  if (!packed) {
    for (int y = 0; y < b->height; y++) wexo_put(w, b->rows[y], row);
    return;
  }
  uint8_t *copy = static_cast<uint8_t *>(wexo_malloc_(size_t(n)));
  if (!copy) {
    w.failed = true;
    return;
  }
  for (int y = 0; y < b->height; y++) std::memcpy(copy + size_t(y) * row, b->rows[y], row);
  write_block(w, copy, int32_t(n), packed);
  wexo_free(copy);
}

void write_voxmap(writer &w, const cvoxmap *m, bool packed) {
  const uint64_t n = uint64_t(m->width) * uint64_t(m->height) * uint64_t(m->depth);
  put_image_header(w, packed ? ID_PACKED_VMP : ID_CVMP, n, m->width, m->height, m->depth, m->extra);
  write_block(w, m->pixels, int32_t(n), packed);
}

void write_file(writer &w, const cfile *f, bool packed) {
  char name[CPOD_FILE_NAME_SIZE];
  std::memcpy(name, f->name, sizeof name);
  name[sizeof name - 1] = 0;
  put_chunk(w, packed ? ID_PACKED_FIL : ID_CFIL, 0);
  put_i32(w, f->length);
  wexo_put(w, name, sizeof name);
  write_block(w, f->data, f->length, packed);
}

// Only what the reader gives back can be written: an item without a file
// form here, or a file that is not in memory, refuses the whole pod.
bool writable(const cpod *pod, int32_t slot) {
  const int32_t type = pod->types[slot];
  const void *item = pod->items[slot];
  switch (type) {
    case CPOD_MODEL:
    case CPOD_ANIM:
    case CPOD_SOUND:
    case CPOD_SYNTH: return cpod_media_writable(item, type);
    case CPOD_BITMAP: {
      const cbitmap *b = static_cast<const cbitmap *>(item);
      return b && b->rows && (b->depth == 8 || b->depth == 32);
    }
    case CPOD_VOXMAP: return item && static_cast<const cvoxmap *>(item)->pixels;
    case CPOD_PALETTE:
    case CPOD_MATERIAL: return item != nullptr;
    case CPOD_FILE: {
      const cfile *f = static_cast<const cfile *>(item);
      return f && f->kind == WEXO_FILE_MEMORY && f->length >= 0 && (f->data || f->length == 0);
    }
    default: return true;
  }
}

void write_item(writer &w, cpod *pod, int32_t slot, bool packed) {
  const int32_t type = pod->types[slot];
  void *item = pod->items[slot];
  if (type >= CPOD_APP_FIRST && cpod_save_item_callback) cpod_save_item_callback(w.f, pod, slot);
  switch (type) {
    case CPOD_BITMAP: write_bitmap(w, static_cast<cbitmap *>(item), packed); break;
    case CPOD_VOXMAP: write_voxmap(w, static_cast<cvoxmap *>(item), packed); break;
    case CPOD_PALETTE:
      put_chunk(w, ID_CPAL, WEXO_PALETTE_BYTES);
      wexo_put(w, item, WEXO_PALETTE_BYTES);
      break;
    case CPOD_MATERIAL:
      put_chunk(w, ID_CMAT, WEXO_MATERIAL_BYTES);
      wexo_put(w, static_cast<cmaterial *>(item)->bytes, WEXO_MATERIAL_BYTES);
      break;
    case CPOD_FILE: write_file(w, static_cast<cfile *>(item), packed); break;
    case CPOD_MODEL:
    case CPOD_ANIM:
    case CPOD_SOUND:
    case CPOD_SYNTH:
      cpod_media_write(w, item, type);
      break;
    default: break;
  }
}

// ------------------------------------------------------------------ pod sets

// Reads 256 pods into set; false (the pods read destroyed, set all null) for damage.
bool read_set(reader &r, cpod_set set) {
  cpod_set_init(set);
  for (int i = 0; i < CPOD_SET_SIZE; i++) {
    read_result result;
    set[i] = read_pod(r, result);
    if (result == read_result::damaged) {
      cpod_set_clear(set);
      return false;
    }
  }
  return true;
}

}  // namespace

int wexo_fwrite_lz4(const void *data, int32_t length, cfile *f) {
  if (!f || length < 0 || length > LZ4_MAX_INPUT_SIZE || (!data && length > 0)) return -1;
  const int bound = LZ4_compressBound(length);
  char *work = static_cast<char *>(wexo_malloc_(size_t(bound)));
  if (!work) return -1;
  // The encoder's state (a quarter of a megabyte) is kept rather than made
  // for every block; pods are written on the main thread only.
  static LZ4_streamHC_t state;
  const int packed =
      LZ4_compress_HC_extStateHC(&state, static_cast<const char *>(data), work, length, bound, LZ4_LEVEL);
  int result = -1;
  if (packed > 0) {
    writer w = {f, false};
    put_i32(w, packed);
    wexo_put(w, work, size_t(packed));
    result = w.failed ? -1 : 0;
  }
  wexo_free(work);
  return result;
}

int wexo_fread_lz4(void *dst, int32_t length, cfile *f) {
  reader r;
  if (!dst || length < 0 || !open_reader(r, f)) return -1;
  return read_block(r, true, dst, length) ? 0 : -1;
}

cpod *wexo_load_pod_file(cfile *f) {
  reader r;
  if (!open_reader(r, f)) return nullptr;
  read_result result;
  return read_pod(r, result);
}

int wexo_save_pod_file(void *, cpod *pod, cfile *f) {
  if (!f) return WEXO_POD_NO_STREAM;
  writer w = {f, false};
  if (!pod) {
    put_chunk(w, ID_CNOP, 0);
    return w.failed ? WEXO_POD_WRITE_FAILED : WEXO_POD_SAVED;
  }
  for (int32_t slot = 0; slot < pod->capacity; slot++) {
    if (pod->types[slot] != CPOD_EMPTY && !writable(pod, slot)) {
      wexo_debugf("wexo_save_pod_file: item %d (type %d) cannot be written\n", slot, pod->types[slot]);
      return WEXO_POD_UNWRITABLE;
    }
  }
  char name[CPOD_NAME_SIZE];
  std::memcpy(name, pod->name, sizeof name);
  name[sizeof name - 1] = 0;
  const uint8_t spare[HEADER_BYTES - 8 - CPOD_NAME_SIZE] = {};
  put_chunk(w, ID_CPOD, HEADER_BYTES);
  put_i32(w, POD_VERSION);
  wexo_put(w, name, sizeof name);
  put_i32(w, pod->count);
  wexo_put(w, spare, sizeof spare);
  // Every used slot in slot order. After deletions a used slot can lie at or
  // above the count, so the whole capacity is walked.
  const bool packed = cconfig.compress_pods != 0;
  for (int32_t slot = 0; slot < pod->capacity && !w.failed; slot++)
    if (pod->types[slot] != CPOD_EMPTY) write_item(w, pod, slot, packed);
  return w.failed ? WEXO_POD_WRITE_FAILED : WEXO_POD_SAVED;
}

cpod *wexo_load_pod(const char *path) {
  cfile *f = wexo_fopen(path, "rb");
  cpod *pod = wexo_load_pod_file(f);
  wexo_fclose(f);
  wexo_debugf("wexo_load_pod: %s %s \n", path ? path : "(null)", pod ? "ok" : "failed");
  return pod;
}

int wexo_save_pod(const char *path, cpod *pod) {
  cfile *f = wexo_fopen(path, "wb");
  int result = wexo_save_pod_file(nullptr, pod, f);
  if (f && wexo_fclose(f) != 0 && result == WEXO_POD_SAVED) result = WEXO_POD_WRITE_FAILED;
  wexo_debugf("wexo_save_pod: %s %d \n", path ? path : "(null)", result);
  return result;
}

int wexo_save_pod_set(const char *path, cpod_set set) {
  cfile *f = wexo_fopen(path, "wb");
  if (!f) return WEXO_POD_NO_STREAM;
  int result = WEXO_POD_SAVED;
  for (int i = 0; i < CPOD_SET_SIZE && result == WEXO_POD_SAVED; i++) result = wexo_save_pod_file(nullptr, set[i], f);
  if (wexo_fclose(f) != 0 && result == WEXO_POD_SAVED) result = WEXO_POD_WRITE_FAILED;
  return result;
}

int wexo_load_pod_set(const char *path, cpod_set set) {
  cpod_set_clear(set);
  cfile *f = wexo_fopen(path, "rb");
  reader r;
  if (!open_reader(r, f)) {
    wexo_fclose(f);
    return 1;
  }
  wexo_debugf("wexo_load_pod_set: %s ", path);
  const bool ok = read_set(r, set);
  wexo_fclose(f);
  wexo_debug(ok ? "ok\n" : "failed\n");
  return ok ? 0 : 2;
}

int wexo_load_pod_set_from_memory(const void *data, int32_t length, cpod_set set) {
  cfile *f = wexo_fopen_memory(const_cast<void *>(data), length);
  reader r;
  if (!open_reader(r, f)) {
    wexo_fclose(f);
    return 2;
  }
  wexo_debugf("wexo_load_pod_set_from_memory  len %d ", length);
  cpod_set read;
  const bool ok = read_set(r, read);
  wexo_fclose(f);
  wexo_debug(ok ? "ok\n" : "failed\n");
  if (!ok) return 2;
  // Every entry is replaced; a pod it held belongs to the set and goes.
  for (int i = 0; i < CPOD_SET_SIZE; i++) {
    wexo_destroy_pod(set[i]);
    set[i] = read[i];
  }
  return 0;
}

int wexo_load_pod_set_from_text_file(const char *path, cpod_set set) {
  cfile *f = wexo_fopen(path, "rb");
  if (!f) return 1;
  cpod_set_clear(set);
  char line[2 * WEXO_PATH_SIZE];
  char pod_path[WEXO_PATH_SIZE];
  while (wexo_fgets_sensitive(line, sizeof line, f)) {
    if (line[0] == '/' || std::strlen(line) < 4) continue;
    int index;
    if (std::sscanf(line, "%d %1023s", &index, pod_path) != 2) continue;
    if (index < 0 || index >= CPOD_SET_SIZE) {
      wexo_debugf("wexo_load_pod_set_from_text_file: index %d is outside 0..255\n", index);
      continue;
    }
    wexo_destroy_pod(set[index]);
    set[index] = wexo_load_pod(pod_path);
  }
  wexo_fclose(f);
  return 0;
}
