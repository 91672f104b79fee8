// The cart record's life: creation with its defaults; destruction frees the
// bitmaps, stops every voice that plays from the record, then frees the rest
// and clears the machine's pointer to it.
#include "vorn5_cart.h"

#include <cstring>
#include <new>

#include "vorn5_audio.h"
#include "vorn5_machine.h"
#include "wexo_mem.h"
#include "wexo_stream.h"
#include "wexo_undo.h"

vorn5_cart_item pitem[1];

namespace {

// The sound defaults: what the text writer treats as an empty sound bank.
void set_sound_defaults(vorn5_cart *c) {
  for (int n = 0; n < VORN5_SFX_COUNT; n++) c->sfx[n].speed = n == 0 ? 1 : 16;
  for (int p = 0; p < VORN5_PATTERN_COUNT; p++) {
    for (int ch = 0; ch < 4; ch++) c->music[p].sfx[ch] = 0x41 + ch;
    c->pattern_flags[p] = 0;
  }
}

}  // namespace

vorn5_cart *wexo_create_vorn5_cart() {
  void *block = wexo_malloc(sizeof(vorn5_cart));
  if (!block) return nullptr;
  vorn5_cart *c = new (block) vorn5_cart();
  c->code = static_cast<char *>(wexo_calloc(VORN5_CODE_BLOCK));
  c->sprite_sheet = wexo_create_bitmap(128, 128, 8);
  c->map_bitmap = wexo_create_bitmap(128, 64, 8);
  c->sheet_bitmap = c->sprite_sheet;
  bool stacks = true;
  for (undo_stack *&u : c->undo) stacks = (u = wexo_create_undo_stack()) != nullptr && stacks;
  if (!c->code || !c->sprite_sheet || !c->map_bitmap || !stacks) {
    wexo_destroy_vorn5_cart(c);
    return nullptr;
  }
  set_sound_defaults(c);
  std::memset(c->change_mask, 0xff, sizeof c->change_mask);
  return c;
}

void wexo_destroy_vorn5_cart(vorn5_cart *cart) {
  if (!cart) return;
  const bool was_machine_cart = pstate.cart_state.machine_cart == cart;
  wexo_destroy_bitmap(cart->sprite_sheet);
  wexo_destroy_bitmap(cart->map_bitmap);
  cart->sprite_sheet = cart->map_bitmap = cart->sheet_bitmap = nullptr;
  // No voice may read the record's sound data once it is freed.
  wexo_stop_vorn5_song(cart);
  for (sfx_record &s : cart->sfx) wexo_stop_sfx(&s);
  wexo_free(cart->code);
  if (cart->meta_blocks) {
    for (int i = 0; i < cart->meta_count; i++) wexo_destroy_buffer(cart->meta_blocks[i]);
    wexo_free(cart->meta_blocks);
  }
  wexo_destroy_bitmap(cart->label);
  for (undo_stack *u : cart->undo) wexo_destroy_undo_stack(u);
  cart->~vorn5_cart();
  std::memset(static_cast<void *>(cart), 0, sizeof *cart);
  wexo_free(cart);
  if (was_machine_cart) pstate.cart_state.machine_cart = nullptr;
}
