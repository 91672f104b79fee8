// Block operations on console memory: copy and fill page by page, reload and
// cstore against the working cart, the map window, the shared-region rebuild
// and the sprite-sheet undo snapshot.
//
// Copies and fills work in segments that lie inside one 256-byte page of the
// source and one of the destination. Each page has a type (mem_section):
// special pages (0) go byte by byte through vorn5_peek and vorn5_poke, so
// every side effect happens; the others are moved directly between their
// stores, which keep either one byte per address (map, mirror) or two pixel
// bytes per address (sheet, screen). Invariants after a direct move or fill:
// - the map rows 32-63 that share memory with the sprite sheet equal the
//   sheet's pixel pairs there (they are rebuilt or filled alongside);
// - the RAM mirror is not written (nothing reads it for those areas).
// A page whose store is missing (no machine, no cart, no screen) counts as
// special, so the byte routing decides what exists.
#include <algorithm>
#include <cstring>

#include "vorn5_app.h"
#include "vorn5_dbmp.h"
#include "vorn5_memory.h"
#include "vorn5_memory_stores.h"
#include "wexo_undo.h"

namespace {

enum : uint8_t { PAGE_SPECIAL = 0, PAGE_SHEET = 1, PAGE_SCREEN = 2, PAGE_MAP = 8, PAGE_USER = 9, PAGE_UPPER = 10 };

// Page type of each 256-byte page. Bit 3 marks one byte per address.
struct page_table {
  uint8_t type[256];
  constexpr page_table() : type() {
    for (int p = 0; p < 256; p++) {
      uint8_t t = PAGE_SPECIAL;
      if (p < 0x20) t = PAGE_SHEET;
      else if (p < 0x30) t = PAGE_MAP;
      else if (p < 0x43) t = PAGE_SPECIAL;
      else if (p < 0x5e) t = PAGE_USER;
      else if (p < 0x60) t = PAGE_SPECIAL;
      else if (p < 0x80) t = PAGE_SCREEN;
      else t = PAGE_UPPER;
      type[p] = t;
    }
  }
};
constexpr page_table mem_section;

inline bool one_byte_per_address(uint8_t type) { return (type & 8) != 0; }

// The backing bytes of address a (16-bit) on a direct page, or null when the
// page is special or its store is missing.
uint8_t *direct_store(vorn5_pstate *m, vorn5_cart *cart, uint32_t a, uint8_t *type_out) {
  const uint8_t type = mem_section.type[a >> 8];
  *type_out = type;
  switch (type) {
    case PAGE_SHEET: {
      uint8_t *sheet = cart ? vorn5_pair_store(cart->sheet_bitmap, 128) : nullptr;
      return sheet ? sheet + 2 * a : nullptr;
    }
    case PAGE_SCREEN: {
      uint8_t *screen = m ? vorn5_pair_store(m->screen_bitmap, 128) : nullptr;
      return screen ? screen + 2 * (a - 0x6000) : nullptr;
    }
    case PAGE_MAP: {
      uint8_t *map = vorn5_map_store(cart);
      return map ? map + (a - 0x2000) : nullptr;
    }
    case PAGE_USER:
    case PAGE_UPPER: return m ? m->cart_state.ram_mirror + a : nullptr;
    default: return nullptr;
  }
}

// The shared map rows of sheet addresses [a, a + n) from the sheet's pixels.
void rebuild_shared_map(vorn5_cart *cart, uint32_t a, uint32_t n) {
  if (a < 0x1000 || a >= 0x2000) return;
  uint8_t *map = vorn5_map_store(cart);
  const uint8_t *sheet = vorn5_pair_store(cart->sheet_bitmap, 128);
  if (!map || !sheet) return;
  for (uint32_t i = a; i < a + n; i++) map[i] = uint8_t(sheet[2 * i] | sheet[2 * i + 1] << 4);
}

// Bytes to pixel pairs and back. The two sides are never one buffer (byte
// stores are the map and the mirror, pixel stores bitmaps). The expansion
// takes four bytes at a time in a 64-bit word: each byte moves to its own
// 16-bit lane, then the lane's low nibble stays in its low byte and the high
// nibble goes to its high byte.
inline uint64_t pairs_of_four(const uint8_t *s) {
  const uint64_t spread = uint64_t(s[0]) | uint64_t(s[1]) << 16 | uint64_t(s[2]) << 32 | uint64_t(s[3]) << 48;
  const uint64_t nibbles = 0x000f000f000f000full;
  return (spread & nibbles) | ((spread >> 4) & nibbles) << 8;
}
inline void store_le64(uint8_t *d, uint64_t w) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(d, &w, 8);
#else
  for (int k = 0; k < 8; k++) d[k] = uint8_t(w >> (8 * k));
#endif
}
void expand_to_pairs(uint8_t *__restrict d, const uint8_t *__restrict s, uint32_t n) {
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) store_le64(d + 2 * i, pairs_of_four(s + i));
  for (; i < n; i++) {
    d[2 * i] = s[i] & 0xf;
    d[2 * i + 1] = s[i] >> 4;
  }
}
void pack_pairs(uint8_t *__restrict d, const uint8_t *__restrict s, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) d[i] = uint8_t(s[2 * i] + 16 * s[2 * i + 1]);
}

void copy_bytewise(vorn5_pstate *m, vorn5_cart *cart, uint32_t dest, uint32_t src, uint32_t n, bool upwards) {
  if (upwards) {
    for (uint32_t i = 0; i < n; i++) vorn5_poke(m, cart, int(dest + i), vorn5_peek(m, cart, int(src + i)));
  } else {
    for (uint32_t i = n; i-- > 0;) vorn5_poke(m, cart, int(dest + i), vorn5_peek(m, cart, int(src + i)));
  }
}

// One segment of a copy: n bytes, inside one page of each side.
void copy_segment(vorn5_pstate *m, vorn5_cart *cart, uint32_t dest, uint32_t src, uint32_t n, bool upwards) {
  uint8_t dtype, stype;
  uint8_t *d = direct_store(m, cart, dest, &dtype);
  uint8_t *s = direct_store(m, cart, src, &stype);
  if (!d || !s) {
    copy_bytewise(m, cart, dest, src, n, upwards);
    return;
  }
  const bool dbytes = one_byte_per_address(dtype), sbytes = one_byte_per_address(stype);
  // Stores of the same width may be one buffer (the screen can be the sheet),
  // so those move as memmove does; byte and pixel stores never share one.
  if (dbytes && sbytes) {
    std::memmove(d, s, n);
  } else if (!dbytes && !sbytes) {
    std::memmove(d, s, 2 * size_t(n));
  } else if (!dbytes) {
    expand_to_pairs(d, s, n);
  } else {
    pack_pairs(d, s, n);
  }
  if (dtype == PAGE_SHEET) rebuild_shared_map(cart, dest, n);
}

}  // namespace

// ------------------------------------------------------------ copy and fill

void vorn5_memcpy(vorn5_pstate *machine, vorn5_cart *cart, int dest, int src, int len) {
  if (len <= 0 || len > 32767) return;
  const uint32_t d0 = uint32_t(dest) & 0xffff, s0 = uint32_t(src) & 0xffff;
  uint32_t left = uint32_t(len);
  if (d0 >= s0) {
    // Backwards from the ends, so an overlapping move reads old bytes.
    uint32_t ed = d0 + left, es = s0 + left;
    while (left > 0) {
      const uint32_t n = std::min(std::min((ed - 1) & 0xff, (es - 1) & 0xff) + 1, left);
      ed -= n;
      es -= n;
      left -= n;
      copy_segment(machine, cart, ed & 0xffff, es & 0xffff, n, false);
    }
  } else {
    uint32_t d = d0, s = s0;
    while (left > 0) {
      const uint32_t n = std::min(256 - std::max(d & 0xff, s & 0xff), left);
      copy_segment(machine, cart, d, s, n, true);
      d = (d + n) & 0xffff;
      s = (s + n) & 0xffff;
      left -= n;
    }
  }
}

void vorn5_memset(vorn5_pstate *machine, vorn5_cart *cart, int dest, int value, int len) {
  if (len <= 0) return;
  const uint8_t v = uint8_t(value);
  uint32_t a = uint32_t(dest) & 0xffff;
  uint32_t left = uint32_t(len);
  while (left > 0) {
    const uint32_t n = std::min(256 - (a & 0xff), left);
    uint8_t type;
    uint8_t *store = direct_store(machine, cart, a, &type);
    if (!store) {
      for (uint32_t i = 0; i < n; i++) vorn5_poke(machine, cart, int(a + i), v);
    } else if (one_byte_per_address(type)) {
      std::memset(store, v, n);
    } else {
      for (uint32_t i = 0; i < n; i++) {
        store[2 * i] = v & 0xf;
        store[2 * i + 1] = v >> 4;
      }
      if (type == PAGE_SHEET && a >= 0x1000) {
        if (uint8_t *map = vorn5_map_store(cart)) std::memset(map + a, v, n);
      }
    }
    a = (a + n) & 0xffff;
    left -= n;
  }
}

void vorn5_memcpy_simple(vorn5_pstate *machine, vorn5_cart *cart, int dest, int src, int len) {
  if (len <= 0 || len > 32767) return;
  const uint32_t d = uint32_t(dest) & 0xffff, s = uint32_t(src) & 0xffff;
  copy_bytewise(machine, cart, d, s, uint32_t(len), d < s);
}

void vorn5_memset_simple(vorn5_pstate *machine, vorn5_cart *cart, int dest, int value, int len) {
  for (int i = 0; i < len; i++) vorn5_poke(machine, cart, dest + i, value);
}

uint8_t *get_memcpy_byte(vorn5_pstate *machine, vorn5_cart *cart, int address) {
  uint8_t type;
  return direct_store(machine, cart, uint32_t(address) & 0xffff, &type);
}

// ------------------------------------------------------------ reload and cstore

void vorn5_reload(vorn5_pstate *machine, vorn5_cart *cart, int dest, int src, int len) {
  if (len > 32767) return;
  const vorn5_cart *working = pitem->cart;
  for (int i = 0; i < len; i++) vorn5_poke(machine, cart, dest + i, vorn5_peek(nullptr, working, src + i));
  // A reload from another cart file (its path set by the cart-file reload)
  // makes the program wait with the disk icon; the 150-frame reload timer
  // counts down, so a file read soon after the last one waits less.
  vorn5_cart_state &cs = pstate.cart_state;
  if (cs.last_data_path[0] != '\0') {
    cs.last_data_path[0] = '\0';
    const int timer = cs.reload_timer;
    cs.disk_wait_frames = std::max(timer > 0 ? 30 - timer : 30, 2);
    cs.reload_timer = 150;
  }
}

int vorn5_cstore(vorn5_pstate *machine, vorn5_cart *cart, int dest, int src, int len) {
  vorn5_cart *working = pitem->cart;
  for (int i = 0; i < len; i++) vorn5_poke(nullptr, working, dest + i, vorn5_peek(machine, cart, src + i));
  vorn5_cart_state &cs = pstate.cart_state;
  int result = 0;
  if (cs.cart_file[0] != '\0' && working) {
    bool png = false;
    for (const char *p = cs.cart_file; *p && !png; p++) {
      png = (p[0] == '.') && (p[1] | 0x20) == 'p' && (p[2] | 0x20) == 'n' && (p[3] | 0x20) == 'g';
    }
    const int failed = png ? save_vorn5_cart_png(working, cs.cart_file) : wexo_save_vorn5_cart(working, cs.cart_file);
    result = failed ? 0 : std::max(len, 0);
  }
  cs.last_data_path[0] = '\0';
  cs.disk_wait_frames = std::min(cs.disk_wait_frames, 20) + 20;
  return result;
}

// ------------------------------------------------------------ map window

int32_t map_w = 128;
int32_t map_h = 64;
int32_t map_addr = 0x2000;

void update_map_mapping() {
  const uint8_t *mirror = pstate.cart_state.ram_mirror;
  const int32_t a = mirror[0x5f56], w = mirror[0x5f57];
  map_w = w == 0 ? 256 : w;
  if (a >= 0x80) {
    map_addr = a * 256;
    map_h = (0x10000 - map_addr) / map_w;
    return;
  }
  int32_t base = a * 256;
  if (a >= 0x10 && a <= 0x1f) base += 0x2000;
  if (base < 0x2000 || base > 0x3f00) base = 0x2000;
  map_addr = base;
  map_h = (0x4000 - base) / map_w;
}

namespace {
// Index of cell (x, y) from the window's base; -1 outside the window.
inline int32_t map_index(int x, int y) {
  if (x < 0 || y < 0 || x >= map_w || y >= map_h) return -1;
  return x + y * map_w;
}
}  // namespace

int map_getpixel(int x, int y) {
  const int32_t i = map_index(x, y);
  if (i < 0) return 0;
  if (map_addr >= 0x8000) return pstate.cart_state.ram_mirror[(map_addr + i) & 0xffff];
  const uint8_t *map = vorn5_map_store(pstate.cart_state.machine_cart);
  return map ? map[map_addr - 0x2000 + i] : 0;
}

void map_putpixel(int x, int y, int value) {
  const int32_t i = map_index(x, y);
  if (i < 0) return;
  if (map_addr >= 0x8000) {
    pstate.cart_state.ram_mirror[(map_addr + i) & 0xffff] = uint8_t(value);
    return;
  }
  vorn5_cart *cart = pstate.cart_state.machine_cart;
  uint8_t *map = vorn5_map_store(cart);
  if (!map) return;
  const int32_t offset = map_addr - 0x2000 + i;
  map[offset] = uint8_t(value);
  // The buffer's second half is RAM 0x1000-0x1fff: keep the sheet in step.
  if (offset >= 0x1000) vorn5_poke(&pstate, cart, offset, value);
}

// ------------------------------------------------------------ shared region

void sync_shared_gfx_to_map(vorn5_cart *cart) {
  if (!cart) return;
  uint8_t *map = vorn5_map_store(cart);
  const uint8_t *sheet = vorn5_pair_store(cart->sprite_sheet, 128);
  if (!map || !sheet) return;
  for (uint32_t a = 0x1000; a < 0x2000; a++) map[a] = uint8_t(sheet[2 * a] | sheet[2 * a + 1] << 4);
}

void sync_shared_map_to_gfx(vorn5_cart *cart) {
  if (!cart) return;
  const uint8_t *map = vorn5_map_store(cart);
  uint8_t *sheet = vorn5_pair_store(cart->sprite_sheet, 128);
  if (!map || !sheet) return;
  for (uint32_t a = 0x1000; a < 0x2000; a++) {
    sheet[2 * a] = map[a] & 0xf;
    sheet[2 * a + 1] = map[a] >> 4;
  }
}

// ------------------------------------------------------------ sheet snapshot

namespace {
// The sheet's undo state goes on the cart's first undo stack, compared by
// the size estimate (all but its last 4 bytes while the stack is empty).
void push_sheet_undo_state(vorn5_cart *cart) {
  undo_stack *stack = cart->undo[0];
  if (!stack) return;
  cbuffer *state = create_undo_bmp_state(cart->sprite_sheet, 0);
  if (!state) return;
  const bool empty = !stack->current || (stack->current->length == 0 && stack->undo->length == 0);
  const int32_t estimate = cart->sprite_sheet->width * cart->sprite_sheet->height * 2 + 260;
  wexo_push_undo_state(state, stack, empty ? -4 : estimate);
}
}  // namespace

void backup_gfx() {
  vorn5_cart *cart = pitem->cart;
  if (!cart || !cart->sprite_sheet) return;
  push_sheet_undo_state(cart);
  if (dbmp *record = pstate.sheet_dbmp) {
    if (record->backup) wexo_blit(cart->sprite_sheet, record->backup, 0, 0, 0, 0, 128, 128);
  }
  app.sheet_backup_flag = 1;
}

// ------------------------------------------------------------ sprite move

void move_map_sprites(const vorn5_rect *selection) {
  vorn5_cart *cart = pitem->cart;
  if (!selection || !cart) return;
  uint8_t *sheet = vorn5_pair_store(cart->sprite_sheet, 128);
  uint8_t *map = vorn5_map_store(cart);
  if (!sheet || !map) return;
  const vorn5_rect &r = *selection;
  if (r.x1 - r.x0 + 1 < 8 || r.y1 - r.y0 + 1 < 8) return;
  const int sx0 = std::clamp(r.x0 / 8, 0, 15), sx1 = std::clamp(r.x1 / 8, 0, 15);
  const int sy0 = std::clamp(r.y0 / 8, 0, 15), sy1 = std::clamp(r.y1 / 8, 0, 15);
  if (sx1 < sx0 || sy1 < sy0) return;
  const int target = pstate.editor_state.current_sprite & 0xff;
  const int tx = (target * 8) & 0x78, ty = (target / 16) * 8;
  if (tx == sx0 * 8 && ty == sy0 * 8) return;

  // Lift the sprites and their flags, clear where they were, put them down.
  static uint8_t block[128 * 128];
  int32_t flags[256];
  const int w = (sx1 - sx0 + 1) * 8, h = (sy1 - sy0 + 1) * 8;
  for (int y = 0; y < h; y++) {
    std::memcpy(block + y * w, sheet + (sy0 * 8 + y) * 128 + sx0 * 8, size_t(w));
    std::memset(sheet + (sy0 * 8 + y) * 128 + sx0 * 8, 0, size_t(w));
  }
  for (int sy = sy0; sy <= sy1; sy++) {
    for (int sx = sx0; sx <= sx1; sx++) {
      flags[sy * 16 + sx] = cart->sprite_flags[sy * 16 + sx];
      cart->sprite_flags[sy * 16 + sx] = 0;
    }
  }
  for (int y = 0; y < h && ty + y < 128; y++) {
    std::memcpy(sheet + (ty + y) * 128 + tx, block + y * w, size_t(std::min(w, 128 - tx)));
  }
  auto moved_to = [&](int s) {
    const int nx = tx / 8 + (s % 16 - sx0), ny = ty / 8 + (s / 16 - sy0);
    return (nx < 16 && ny < 16) ? ny * 16 + nx : -1;
  };
  for (int sy = sy0; sy <= sy1; sy++) {
    for (int sx = sx0; sx <= sx1; sx++) {
      const int to = moved_to(sy * 16 + sx);
      if (to >= 0) cart->sprite_flags[to] = flags[sy * 16 + sx];
    }
  }

  // Renumber the map cells of the map selection (the whole map without one).
  const dbmp *map_record = pstate.map_dbmp;
  const cbitmap *mask = map_record ? map_record->selection : nullptr;
  bool any_selected = false;
  if (mask && mask->pixels) {
    const size_t bytes = size_t(mask->width) * size_t(mask->height);
    any_selected = std::any_of(mask->pixels, mask->pixels + bytes, [](uint8_t p) { return p != 0; });
  }
  for (int y = 0; y < 64; y++) {
    for (int x = 0; x < 128; x++) {
      if (any_selected && (x >= mask->width || y >= mask->height || mask->rows[y][x] == 0)) continue;
      uint8_t &cell = map[y < 32 ? y * 128 + x : 0x1000 + (y - 32) * 128 + x];
      const int s = cell;
      if (s % 16 < sx0 || s % 16 > sx1 || s / 16 < sy0 || s / 16 > sy1) continue;
      const int to = moved_to(s);
      if (to >= 0) cell = uint8_t(to);
    }
  }
  sync_shared_gfx_to_map(cart);
}
