// Block operations: copy and fill against a flat model, the page cases,
// reload and cstore, the map window and the sheet snapshot.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "machine_fixture.h"
#include "wexo_undo.h"

namespace {

using BlockTest = MachineTest;

bool overlaps_registers(uint32_t a, uint32_t n) { return a < 0x5f80 && a + n > 0x5f00; }

std::vector<uint8_t> map_shared_rows(const vorn5_cart *c) {
  return std::vector<uint8_t>(c->map_bitmap->pixels + 0x1000, c->map_bitmap->pixels + 0x2000);
}

// Random copies and fills against memmove and memset on a flat 64 KiB array:
// every address reads what the flat model holds, and the map's shared rows
// stay what the sprite sheet gives.
TEST_F(BlockTest, CopyAndFillMatchAFlatMemory) {
  std::mt19937 rng(2022);
  std::vector<uint8_t> flat(0x10000);
  for (uint32_t a = 0; a < 0x10000; a++) {
    if (!overlaps_registers(a, 1)) poke(int(a), int(rng() & 0xff));
    flat[a] = uint8_t(peek(int(a)));
  }
  auto pick = [&](uint32_t len) {
    for (;;) {
      const uint32_t a = rng() % (0x10000 - len + 1);
      if (!overlaps_registers(a, len)) return a;
    }
  };
  for (int op = 0; op < 10000; op++) {
    const uint32_t len = 1 + rng() % 4096;
    const uint32_t dest = pick(len);
    if (rng() % 3 == 0) {
      const uint8_t v = uint8_t(rng());
      vorn5_memset(&pstate, cart(), int(dest), v, int(len));
      std::memset(flat.data() + dest, v, len);
    } else {
      // Half of the copies overlap their source.
      uint32_t src = pick(len);
      if (op % 2 == 0) {
        const uint32_t shift = rng() % 300;
        const uint32_t near = rng() % 2 ? dest + shift : dest - std::min(dest, shift);
        if (near + len <= 0x10000 && !overlaps_registers(near, len)) src = near;
      }
      vorn5_memcpy(&pstate, cart(), int(dest), int(src), int(len));
      std::memmove(flat.data() + dest, flat.data() + src, len);
    }
  }
  for (uint32_t a = 0; a < 0x10000; a++) ASSERT_EQ(peek(int(a)), flat[a]) << std::hex << a;
  const std::vector<uint8_t> shared = map_shared_rows(cart());
  sync_shared_gfx_to_map(cart());
  EXPECT_EQ(map_shared_rows(cart()), shared);
}

TEST_F(BlockTest, PageCases) {
  // 64 bytes of upper memory draw screen row 0.
  for (int i = 0; i < 64; i++) poke(0x8000 + i, 0x10 * (i & 15) + (i & 15));
  vorn5_memcpy(&pstate, cart(), 0x6000, 0x8000, 64);
  for (int x = 0; x < 128; x++) EXPECT_EQ(wexo_getpixel(pstate.screen_bitmap, x, 0), uint32_t((x / 2) & 15)) << x;
  EXPECT_EQ(wexo_getpixel(pstate.screen_bitmap, 0, 1), 0u);

  // 256 map bytes into the shared region: map rows 32-33 equal rows 0-1, and
  // sprite rows 64-67 show them as pixel pairs.
  for (int i = 0; i < 256; i++) poke(0x2000 + i, (i * 7) & 0xff);
  vorn5_memcpy(&pstate, cart(), 0x1000, 0x2000, 256);
  for (int x = 0; x < 128; x++) {
    EXPECT_EQ(cart()->map_bitmap->rows[32][x], cart()->map_bitmap->rows[0][x]);
    EXPECT_EQ(cart()->map_bitmap->rows[33][x], cart()->map_bitmap->rows[1][x]);
  }
  const uint8_t cell = cart()->map_bitmap->rows[1][70];  // RAM 0x20c6 -> 0x10c6: sprite row 67, x 12
  EXPECT_EQ(cart()->sprite_sheet->rows[67][12], cell & 15);
  EXPECT_EQ(cart()->sprite_sheet->rows[67][13], cell >> 4);

  // A copy crossing 0xffff goes on at 0x0000.
  for (int i = 0; i < 8; i++) poke(0x9000 + i, 0xa0 + i);
  vorn5_memcpy(&pstate, cart(), 0xfffc, 0x9000, 8);
  EXPECT_EQ(peek(0xfffc), 0xa0);
  EXPECT_EQ(peek(0xffff), 0xa3);
  EXPECT_EQ(peek(0x0000), 0xa4);
  EXPECT_EQ(peek(0x0003), 0xa7);

  // The register page is special: a fill runs every register's write effect.
  cs().button_state.btn_current[3][5] = 1;
  cs().button_state.btn_current[2][0] = 1;
  cs().audio_registers[1] = 0x11;
  vorn5_memset(&pstate, cart(), 0x5f00, 0, 0x80);
  EXPECT_EQ(cs().button_state.btn_current[3][5], 0);
  EXPECT_EQ(cs().button_state.btn_current[2][0], 0);
  EXPECT_EQ(cs().audio_registers[1].load(), 0);
  EXPECT_EQ(ds().pen_col, 0);
}

TEST_F(BlockTest, OverlappingCopiesInTheSheet) {
  struct Case {
    int dest, src;
  } cases[] = {{0x0000, 0x0001}, {0x0001, 0x0000}};
  for (const Case &c : cases) {
    std::vector<uint8_t> flat(16);
    for (int i = 0; i < 16; i++) {
      poke(i, 0x11 * i);
      flat[size_t(i)] = uint8_t(0x11 * i);
    }
    vorn5_memcpy(&pstate, cart(), c.dest, c.src, 10);
    std::memmove(flat.data() + c.dest, flat.data() + c.src, 10);
    for (int i = 0; i < 16; i++) EXPECT_EQ(peek(i), flat[size_t(i)]) << c.dest << " " << i;
  }
}

TEST_F(BlockTest, LengthLimits) {
  poke(0x8000, 1);
  vorn5_memcpy(&pstate, cart(), 0x9000, 0x8000, 32768);  // too long: nothing at all
  EXPECT_EQ(peek(0x9000), 0);
  vorn5_memcpy(&pstate, cart(), 0x9000, 0x8000, 0);
  vorn5_memcpy(&pstate, cart(), 0x9000, 0x8000, -5);
  vorn5_memset(&pstate, cart(), 0x9000, 7, -1);
  EXPECT_EQ(peek(0x9000), 0);
  vorn5_memcpy(&pstate, cart(), 0x9000, 0x8000, 32767);
  EXPECT_EQ(peek(0x9000), 1);
  // A fill longer than memory wraps around and stays inside it.
  vorn5_memset(&pstate, cart(), 0x8000, 3, 0x10010);
  for (int a : {0x0000, 0x3200, 0x5e00, 0x5f25, 0x7fff, 0x800f, 0xffff}) EXPECT_EQ(peek(a), 3) << std::hex << a;
}

TEST_F(BlockTest, NoMachineCopiesTheCartImageOnly) {
  vorn5_cart *c = pitem->cart;
  vorn5_poke(nullptr, c, 0x2000, 0x44);
  vorn5_memcpy(nullptr, c, 0x3000, 0x2000, 4);
  EXPECT_EQ(c->sprite_flags[0], 0x44);
  vorn5_memset(nullptr, c, 0x0000, 0x21, 2);
  EXPECT_EQ(vorn5_peek(nullptr, c, 0x0001), 0x21);
  vorn5_memset(nullptr, c, 0x8000, 0x21, 16);  // nothing there without a machine
  vorn5_memcpy(nullptr, c, 0x1000, 0x8000, 16);
  EXPECT_EQ(vorn5_peek(nullptr, c, 0x1000), 0);
}

TEST_F(BlockTest, MapWindow) {
  poke(0x5f56, 0x80);
  poke(0x5f57, 0);
  EXPECT_EQ(map_w, 256);
  EXPECT_EQ(map_h, 128);
  poke(0x8203, 0x77);
  EXPECT_EQ(map_getpixel(3, 2), 0x77);
  map_putpixel(255, 127, 9);
  EXPECT_EQ(peek(0xffff), 9);

  struct Case {
    int base, width, want_addr, want_w, want_h;
  } cases[] = {
      {0x20, 0x80, 0x2000, 128, 64}, {0x10, 0x80, 0x3000, 128, 32}, {0x30, 0x40, 0x3000, 64, 64},
      {0x28, 0x80, 0x2800, 128, 48}, {0x05, 0x80, 0x2000, 128, 64}, {0x40, 0x80, 0x2000, 128, 64},
      {0xf0, 0x10, 0xf000, 16, 256},
  };
  for (const Case &c : cases) {
    poke(0x5f56, c.base);
    poke(0x5f57, c.width);
    EXPECT_EQ(map_addr, c.want_addr) << std::hex << c.base;
    EXPECT_EQ(map_w, c.want_w) << std::hex << c.base;
    EXPECT_EQ(map_h, c.want_h) << std::hex << c.base;
  }

  poke(0x5f56, 0x10);
  poke(0x5f57, 0x80);
  poke(0x1000, 0x5c);
  EXPECT_EQ(map_getpixel(0, 0), 0x5c);
  EXPECT_EQ(map_getpixel(-1, 0), 0);
  EXPECT_EQ(map_getpixel(0, 32), 0);

  // The reset mapping: a cell of rows 32-63 is sprite memory too.
  poke(0x5f56, 0x20);
  map_putpixel(5, 40, 0xb3);
  EXPECT_EQ(peek(0x1405), 0xb3);
  EXPECT_EQ(cart()->sprite_sheet->rows[80][10], 3);
  EXPECT_EQ(cart()->sprite_sheet->rows[80][11], 0xb);
  map_putpixel(128, 0, 1);  // outside: ignored
  map_putpixel(3, 2, 0x42);
  EXPECT_EQ(peek(0x2103), 0x42);
}

TEST_F(BlockTest, ReloadWaitsAfterAnotherFile) {
  struct Case {
    int timer, wait;
  } cases[] = {{0, 30}, {-4, 30}, {10, 20}, {28, 2}, {150, 2}};
  for (const Case &c : cases) {
    std::strcpy(cs().last_data_path, "other.vn");
    cs().reload_timer = c.timer;
    vorn5_reload(&pstate, cart(), 0x4300, 0, 4);
    EXPECT_EQ(cs().disk_wait_frames, c.wait) << c.timer;
    EXPECT_EQ(cs().reload_timer, 150) << c.timer;
    EXPECT_STREQ(cs().last_data_path, "");
  }
  // Without a path set nothing waits.
  cs().disk_wait_frames = 0;
  cs().reload_timer = 0;
  vorn5_reload(&pstate, cart(), 0x4300, 0, 4);
  EXPECT_EQ(cs().disk_wait_frames, 0);
  EXPECT_EQ(cs().reload_timer, 0);
}

TEST_F(BlockTest, ReloadAndCstore) {
  for (int i = 0; i < 16; i++) poke(0x4300 + i, 0xee);
  vorn5_reload(&pstate, cart(), 0x4300, 0x4300, 16);  // the image has nothing there
  for (int i = 0; i < 16; i++) EXPECT_EQ(peek(0x4300 + i), 0) << i;

  vorn5_poke(nullptr, pitem->cart, 0x3005, 0x66);
  vorn5_reload(&pstate, cart(), 0x8000, 0x3005, 1);
  EXPECT_EQ(peek(0x8000), 0x66);
  vorn5_reload(&pstate, cart(), 0x8001, 0x3005, 32768);  // too long: nothing
  EXPECT_EQ(peek(0x8001), 0);

  // cstore copies into the working cart, then saves; without a file name the
  // save fails and so does the call.
  poke(0x9000, 0x12);
  cs().cart_file[0] = '\0';
  cs().disk_wait_frames = 30;
  EXPECT_EQ(vorn5_cstore(&pstate, cart(), 0x3010, 0x9000, 1), 0);
  EXPECT_EQ(pitem->cart->sprite_flags[0x10], 0x12);
  EXPECT_EQ(cs().disk_wait_frames, 40);
}

TEST_F(BlockTest, DirectStoresAndSimpleForms) {
  EXPECT_EQ(get_memcpy_byte(&pstate, cart(), 0x2005), cart()->map_bitmap->pixels + 5);
  EXPECT_EQ(get_memcpy_byte(&pstate, cart(), 0x0003), cart()->sheet_bitmap->pixels + 6);
  EXPECT_EQ(get_memcpy_byte(&pstate, cart(), 0x6001), pstate.screen_bitmap->pixels + 2);
  EXPECT_EQ(get_memcpy_byte(&pstate, cart(), 0x9000), cs().ram_mirror + 0x9000);
  EXPECT_EQ(get_memcpy_byte(&pstate, cart(), 0x3000), nullptr);
  EXPECT_EQ(get_memcpy_byte(&pstate, cart(), 0x5f00), nullptr);

  for (int i = 0; i < 8; i++) poke(0x8000 + i, i + 1);
  vorn5_memcpy_simple(&pstate, cart(), 0x8002, 0x8000, 6);  // upwards only when dest < src
  EXPECT_EQ(peek(0x8007), 6);
  vorn5_memset_simple(&pstate, cart(), 0x3100, 0x85, 2);
  EXPECT_EQ(cart()->pattern_flags[0].load(), 3);
}

TEST_F(BlockTest, SheetBackup) {
  vorn5_cart *c = pitem->cart;
  c->sprite_sheet->rows[9][17] = 12;
  c->sprite_flags[3] = 0x41;
  app.sheet_backup_flag = 0;
  backup_gfx();
  EXPECT_EQ(pstate.sheet_dbmp->backup->rows[9][17], 12);
  EXPECT_EQ(app.sheet_backup_flag, 1);
  // A second snapshot after a change is one undo step back to the first.
  c->sprite_sheet->rows[9][17] = 5;
  backup_gfx();
  backup_gfx();  // unchanged: no step
  const cbuffer *first = wexo_undo(c->undo[0]);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->data[9 * 128 + 17], 12);
  // Then the kind (0: the sheet) and the flags.
  const uint8_t *flags = first->data + 128 * 128 + 4;
  EXPECT_EQ(flags[3 * 4], 0x41);
  EXPECT_EQ(wexo_undo(c->undo[0]), nullptr);
}

TEST_F(BlockTest, SpriteMoveCarriesFlagsAndMapCells) {
  vorn5_cart *c = pitem->cart;
  c->sprite_sheet->rows[3][2 * 8 + 1] = 7;  // a pixel of sprite 2
  c->sprite_flags[2] = 0x21;
  c->map_bitmap->rows[0][4] = 2;
  c->map_bitmap->rows[0][5] = 3;
  pstate.editor_state.current_sprite = 5;
  const vorn5_rect sprite2 = {16, 0, 23, 7};
  move_map_sprites(&sprite2);
  EXPECT_EQ(c->sprite_sheet->rows[3][5 * 8 + 1], 7);
  EXPECT_EQ(c->sprite_sheet->rows[3][2 * 8 + 1], 0);
  EXPECT_EQ(c->sprite_flags[5], 0x21);
  EXPECT_EQ(c->sprite_flags[2], 0);
  EXPECT_EQ(c->map_bitmap->rows[0][4], 5);
  EXPECT_EQ(c->map_bitmap->rows[0][5], 3);
  const vorn5_rect small = {0, 0, 6, 6};  // below one sprite: nothing
  c->map_bitmap->rows[0][6] = 0;
  move_map_sprites(&small);
  EXPECT_EQ(c->map_bitmap->rows[0][6], 0);
}

}  // namespace
