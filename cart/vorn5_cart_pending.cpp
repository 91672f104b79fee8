// Cart storage operations whose modules are not built yet. The PNG writer
// reports failure, so nothing claims to have written a file it did not; the
// cart save data is neither read nor written; no cart file is
// read yet, so the loaders load nothing and say so.
#include <cstring>

#include "vorn5_browse.h"
#include "vorn5_cart.h"
#include "vorn5_machine.h"
#include "wexo_string.h"
#include "wexo_stub.h"

int save_vorn5_cart_png(vorn5_cart *, const char *) { return 1; }

void save_cdata() {
  pstate.cart_state.cartdata_dirty = 0;
  wexo_stub_line("stub: save_cdata");
}

// No save file is read yet: the id is taken as it is and the words start
// cleared, as for a cart that has never saved.
int load_cdata(const char *id) {
  wexo_stub_line("stub: load_cdata %s", id ? id : "");
  char *field = pstate.cart_state.cartdata_id;
  const size_t room = sizeof pstate.cart_state.cartdata_id;
  const size_t n = id ? strnlen(id, room - 1) : 0;
  std::memcpy(field, id ? id : "", n);
  field[n] = '\0';
  for (int32_t &w : pstate.cart_state.cartdata_words) w = 0;
  return 1;
}

int load_working_cart(const char *name) {
  wexo_stub_line("stub: load_working_cart %s", name ? name : "");
  return 1;
}

vorn5_cart *load_vorn5_cart_any_format(const char *name) {
  wexo_stub_line("stub: load_vorn5_cart_any_format %s", name ? name : "");
  return nullptr;
}

// No PNG or text cart is read yet, so no cart file gives a label.
cbitmap *create_label_from_file(const char *path) {
  wexo_stub_line("stub: create_label_from_file %s", path ? path : "");
  return nullptr;
}
