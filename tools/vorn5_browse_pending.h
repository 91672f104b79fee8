// The cart browser screen's operations that the downloads call, until the
// browser screen is built.
#pragma once
#include <cstdint>

// Acts on the current browser item (here: counts the call and reports it).
void action_current_browse_item();
// Calls of action_current_browse_item so far (the tests read it).
extern int32_t action_current_browse_item_calls;
