// Undo stack: the undo and redo history of any state that can be written as
// a byte string (a text store's snapshots, a cart's sprite, map and sound
// data). Only the current state is held whole; every older or newer state
// exists as a patch that turns one state into its neighbour, so a long
// history of small edits of a large state costs little memory.
//
// A patch from a state A to a state B, with a tail size t (the last t bytes
// of every state, stored whole in each patch instead of being compared; the
// "body" of a state is the state without them), all integers little-endian:
//   uint32 length  B's body length
//   uint32 prefix  leading body bytes A and B share
//   uint32 suffix  trailing body bytes they share (from the ends of the two
//                  bodies), counted to at most ceil(m / 2), m the shorter body
//   mask           ceil(n / 8) bytes, n = length - prefix - suffix (0 when not
//                  positive): bit k (bit k % 8 of byte k / 8, least significant
//                  first) is set when B's byte prefix + k differs from A's or
//                  A's body ends before it
//   changed bytes  B's bytes at the set bits, in order
//   tail           B's last t bytes
//   int32 t
// A state shorter than the tail is patched with t = 0 (the whole states
// compared), so every patch applies exactly.
//
// A history stream is a stack of entries, each a patch followed by its
// int32 length; the top entry is the last one.
//
// Invariants: undo holds the patches that lead back from current, redo the
// ones that lead forward; a push of a changed state adds one undo entry and
// empties redo; undo moves one entry from undo to redo (as its reverse), redo
// the other way. Every stream belongs to the stack.
#pragma once
#include <cstdint>

#include "wexo_stream.h"

struct undo_stack {
  cbuffer *redo;        // patches leading forward, each followed by its length
  cbuffer *undo;        // patches leading back, each followed by its length
  cbuffer *current;     // the latest state, whole (length 0 and no history: none)
  cbuffer *last_patch;  // the patch the last undo or redo used
  int32_t tail_size;    // bytes at the end of every state stored whole
};

// A new stack with four empty streams and tail size 0 (the owner sets it).
// One live engine object; null when memory runs out.
undo_stack *wexo_create_undo_stack();
void wexo_destroy_undo_stack(undo_stack *stack);  // null allowed
// Empties all four streams, the current state included.
void wexo_clear_undo_stack(undo_stack *stack);
// Makes state (a memory stream the stack takes over, whatever the result)
// the current state. With compare_length > 0 a state of the current one's
// length whose first compare_length bytes equal its own is a repeat; with 0
// or less, all bytes but the last -compare_length are compared. A repeat is
// destroyed and the current state stays. Returns 1 when an undo step was
// added, else 0 (a repeat, the very first state, or a failure).
int wexo_push_undo_state(cbuffer *state, undo_stack *stack, int32_t compare_length);
// One step back or forward: the new current state (owned by the stack, valid
// until the stack next changes it), or null when that history is empty.
cbuffer *wexo_undo(undo_stack *stack);
cbuffer *wexo_redo(undo_stack *stack);
// A copy of the top patch of a history stream (the caller destroys it), or
// null when the stream is empty or damaged.
cbuffer *wexo_undo_peek_patch(cbuffer *history);

// The patch from a to b (the caller destroys it); null when memory runs out.
cbuffer *generate_patch(const cbuffer *a, const cbuffer *b, int32_t tail_size);
// The state the patch makes of a, as a new stream; null for a patch that is
// damaged or does not fit a (a's body too short for what it keeps of it).
cbuffer *apply_patch(const cbuffer *patch, const cbuffer *a);
