// Cart storage operations whose modules are not built yet: the cart save
// data is neither read nor written.
#include <cstring>

#include "vorn5_cart.h"
#include "vorn5_machine.h"
#include "wexo_string.h"
#include "wexo_stub.h"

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

