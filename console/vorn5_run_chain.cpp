// The run chain (see vorn5_run_chain.h).
#include "vorn5_run_chain.h"

#include <cstdio>
#include <cstring>

#include "vorn5_app.h"
#include "vorn5_cart.h"
#include "vorn5_machine.h"

// Holds the carts to go back to as a stack in a fixed array, with run_chain_items as both the
// count and the index of the next free slot. A push copies the texts and the current run_param
// into the record, and the other functions reach the newest record through top(), which is null
// for an empty chain.
run_chain_record run_chain_item[VORN5_RUN_CHAIN_SIZE];
int32_t run_chain_items = 0;

namespace {

// Copies text into a field, cut to the field's room.
template <size_t N>
void copy_field(char (&field)[N], const char *text, size_t limit = N - 1) {
  // snprintf's size counts the final zero, so a limit of 1024 on the 1,028-byte param_str keeps
  // 1,024 characters and the zero. A null text becomes an empty string.
  std::snprintf(field, limit + 1 < N ? limit + 1 : N, "%s", text != nullptr ? text : "");
}

run_chain_record *top() { return run_chain_items > 0 ? &run_chain_item[run_chain_items - 1] : nullptr; }

}  // namespace

void add_run_chain_item(const char *file, const char *label, int pending) {
  if (run_chain_items > VORN5_RUN_CHAIN_SIZE - 2) return;
  run_chain_record &r = run_chain_item[run_chain_items++];
  copy_field(r.file_name, file);
  copy_field(r.label, label);
  copy_field(r.param_str, pstate.cart_state.run_param, 1024);
  r.pending = pending;
}

void reset_run_chain() {
  run_chain_items = 0;
  pstate.cart_state.devkit_notice_shown = 0;
}

void pop_run_chain() {
  if (run_chain_items > 0) run_chain_items--;
}

const char *get_run_chain_label() { return top() != nullptr ? top()->label : nullptr; }
const char *get_run_chain_filename() { return top() != nullptr ? top()->file_name : nullptr; }
const char *get_run_chain_param_str() { return top() != nullptr ? top()->param_str : nullptr; }

void run_chain_cancel_pending() {
  // A record already confirmed is left in place.
  if (top() != nullptr && top()->pending) pop_run_chain();
}

void run_chain_confirm_pending() {
  if (top() != nullptr) top()->pending = 0;
}

void follow_current_breadcrumb() {
  run_chain_record *r = top();
  if (r == nullptr) return;
  load_working_cart(r->file_name);
  pstate.cart_state.pending_command = 1;
  copy_field(pstate.cart_state.next_param, r->param_str);
  pstate.cart_state.disk_wait_frames = 20;
  pop_run_chain();
  app.menu_state = 0;
}
