// Stand-in of the cart browser screen's item action: it records its calls
// ("stub: action_current_browse_item") and does nothing more.
#include "vorn5_browse_pending.h"

#include "wexo_stub.h"

int32_t action_current_browse_item_calls = 0;

void action_current_browse_item() {
  action_current_browse_item_calls++;
  wexo_stub_line("stub: action_current_browse_item");
}
