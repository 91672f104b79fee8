// STAND-IN, to be removed with the cart storage's working cart load (see the
// header).
#include "vorn5_cart_standin.h"

#include <cstring>
#include <string>

#include "vorn5_cart.h"
#include "vorn5_cart_text.h"
#include "vorn5_code_tabs.h"
#include "vorn5_machine.h"
#include "wexo_file.h"

// Replaces the working cart with one read from disk; the old cart and its file name stay untouched
// until a candidate has loaded, so failure leaves both as they were.
int standin_load_working_cart(const char *path) {
  if (!path || !path[0]) return 1;
  vorn5_cart *cart = nullptr;
  for (const char *suffix : {"", ".vn"}) {
    const std::string name = std::string(path) + suffix;
    // Given "demo", a folder of that name is passed over and "demo.vn" is tried next.
    if (wexo_directory_exists(name.c_str())) continue;
    cart = wexo_load_vorn5_cart(name.c_str());
    if (cart) {
      std::strncpy(pstate.cart_state.cart_file, name.c_str(), sizeof pstate.cart_state.cart_file - 1);
      break;
    }
  }
  if (!cart) return 1;
  wexo_destroy_vorn5_cart(pitem->cart);
  pitem->cart = cart;
  split_code_to_tabs();
  return 0;
}
