// The run chain: when a cart loads another with a breadcrumb label, the
// cart to go back to, its label and the parameter string it ran with, so
// that the pause menu and go-back commands can return along the chain.
//
// Invariants: at most 511 records are in use (a push is refused while more
// than 510 are); every text field is zero-terminated within its field
// (file names cut at 255 characters, labels at 31, parameters at 1,024).
#pragma once
#include <cstdint>

constexpr int VORN5_RUN_CHAIN_SIZE = 512;

struct run_chain_record {
  char file_name[256];  // the cart to return to
  char label[32];       // the breadcrumb shown for it
  char param_str[1028]; // the run parameter at the time of the push (1,025 used)
  int32_t pending;      // the record waits for a download to arrive
};

extern run_chain_record run_chain_item[VORN5_RUN_CHAIN_SIZE];
extern int32_t run_chain_items;  // the top record is run_chain_item[run_chain_items - 1]

// Pushes a record with the current run parameter; ignored once the chain
// holds more than 510 records.
void add_run_chain_item(const char *file, const char *label, int pending);
void reset_run_chain();  // empties the chain and clears the devkit notice
void pop_run_chain();
// The top record's fields, or null for an empty chain.
const char *get_run_chain_label();
const char *get_run_chain_filename();
const char *get_run_chain_param_str();
// A download the top record waits for failed (drop it) or arrived (clear
// its pending flag).
void run_chain_cancel_pending();
void run_chain_confirm_pending();
// Goes back to the top record's cart: loads it as the working cart, asks
// for a run at the next update with the record's parameter, waits 20
// frames with the disk icon, drops the record and closes the pause menu.
// Nothing for an empty chain.
void follow_current_breadcrumb();
