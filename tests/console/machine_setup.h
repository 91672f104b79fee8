// A console machine for tests and test drivers: the record cleared, a
// machine cart and a working cart, four display bitmaps, the editors'
// sheet and map records and the 16 code tabs, then the runtime reset, as the front-end's start-up
// and a program start leave it. Undone by machine_test_teardown.
#pragma once
#include "vorn5_app.h"
#include "vorn5_code_tabs.h"
#include "vorn5_dbmp.h"
#include "vorn5_memory.h"
#include "vorn5_print.h"
#include "wexo_mem.h"
#include "wexo_stream.h"

inline void machine_test_setup() {
  vorn5_clear_machine_record();
  static const vorn5_app blank_app{};
  app = blank_app;
  pstate.cart_state.machine_cart = wexo_create_vorn5_cart();
  pitem->cart = wexo_create_vorn5_cart();
  for (cbitmap *&d : pstate.display_bitmap) d = wexo_create_bitmap(128, 128, 8);
  pstate.output_bitmap = wexo_create_bitmap(128, 128, 8);
  pstate.screen_bitmap = pstate.display_bitmap[0];
  pstate.sheet_dbmp = create_dbmp(128, 128);
  pstate.map_dbmp = create_dbmp(128, 128);
  vorn5_create_code_tabs();
  reset_runtime_state();
}

inline void machine_test_teardown() {
  wexo_destroy_vorn5_cart(pstate.cart_state.machine_cart);
  wexo_destroy_vorn5_cart(pitem->cart);
  pitem->cart = nullptr;
  for (cbitmap *&d : pstate.display_bitmap) {
    wexo_destroy_bitmap(d);
    d = nullptr;
  }
  wexo_destroy_bitmap(pstate.output_bitmap);
  wexo_destroy_bitmap(pstate.prompt_screen);
  pstate.prompt_screen = nullptr;
  destroy_dbmp(pstate.sheet_dbmp);
  destroy_dbmp(pstate.map_dbmp);
  destroy_print_buffer();
  wexo_free(app.clip_text);
  app.clip_text = nullptr;
  vorn5_destroy_code_tabs();
  wexo_destroy_buffer(app.error_transcript);
  app.error_transcript = nullptr;
  vorn5_clear_machine_record();
}

