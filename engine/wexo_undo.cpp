// Undo stack: patches between neighbouring states, kept on two history
// stacks around the one state held whole. See wexo_undo.h for the patch
// layout and the invariants.
#include "wexo_undo.h"

#include <cstring>

#include "wexo_mem.h"

namespace {

constexpr int32_t PATCH_HEAD = 12;  // length, prefix, suffix
constexpr int32_t PATCH_MIN = PATCH_HEAD + 4;

uint32_t get_u32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void set_u32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// Appends n bytes at the end of an owned stream; false when it cannot grow.
bool append(cbuffer *f, const void *data, size_t n) {
  if (n == 0) return true;
  f->pos = f->length;
  return wexo_fwrite(data, 1, n, f) == n;
}

// One history entry: the patch, then its length.
bool push_entry(cbuffer *history, const cbuffer *patch) {
  const int32_t at = history->length;
  uint8_t n[4];
  set_u32(n, uint32_t(patch->length));
  if (append(history, patch->data, size_t(patch->length)) && append(history, n, 4)) return true;
  history->length = history->pos = at;  // nothing half written stays
  return false;
}

// The top entry's patch as a new stream, the history shortened to where the
// patch began; null (the history unchanged) when it is empty or damaged.
cbuffer *pop_entry(cbuffer *history) {
  const int32_t total = history->length;
  if (total < PATCH_MIN + 4) return nullptr;
  const uint32_t n = get_u32(history->data + total - 4);
  if (n < uint32_t(PATCH_MIN) || n > uint32_t(total - 4)) return nullptr;
  const int32_t start = total - 4 - int32_t(n);
  cbuffer *patch = wexo_create_buffer(int32_t(n));
  if (!patch || !append(patch, history->data + start, n)) {
    wexo_fclose(patch);
    return nullptr;
  }
  history->length = history->pos = start;
  return patch;
}

void empty(cbuffer *f) {
  if (f) f->length = f->pos = 0;
}

// One step from the `from` history to the `to` history (undo: from undo to
// redo; redo: the other way). On any failure nothing changes.
cbuffer *step(undo_stack *stack, cbuffer *from, cbuffer *to) {
  if (!stack) return nullptr;
  cbuffer *patch = pop_entry(from);
  if (!patch) return nullptr;
  cbuffer *next = apply_patch(patch, stack->current);
  cbuffer *reverse = next ? generate_patch(next, stack->current, stack->tail_size) : nullptr;
  if (!reverse || !push_entry(to, reverse)) {
    push_entry(from, patch);  // room it had a moment ago
    wexo_fclose(patch);
    wexo_fclose(next);
    wexo_fclose(reverse);
    return nullptr;
  }
  wexo_fclose(reverse);
  wexo_fclose(stack->last_patch);
  stack->last_patch = patch;
  wexo_fclose(stack->current);
  stack->current = next;
  return next;
}

}  // namespace

undo_stack *wexo_create_undo_stack() {
  undo_stack *s = static_cast<undo_stack *>(wexo_calloc(sizeof(undo_stack)));
  if (!s) return nullptr;
  s->redo = wexo_create_buffer(0);
  s->undo = wexo_create_buffer(0);
  s->current = wexo_create_buffer(0);
  s->last_patch = wexo_create_buffer(0);
  wexo_items_created++;
  if (!s->redo || !s->undo || !s->current || !s->last_patch) {
    wexo_destroy_undo_stack(s);
    return nullptr;
  }
  return s;
}

void wexo_destroy_undo_stack(undo_stack *stack) {
  if (!stack) return;
  wexo_fclose(stack->redo);
  wexo_fclose(stack->undo);
  wexo_fclose(stack->current);
  wexo_fclose(stack->last_patch);
  wexo_free(stack);
  wexo_items_created--;
}

void wexo_clear_undo_stack(undo_stack *stack) {
  if (!stack) return;
  empty(stack->redo);
  empty(stack->undo);
  empty(stack->current);
  empty(stack->last_patch);
}

int wexo_push_undo_state(cbuffer *state, undo_stack *stack, int32_t compare_length) {
  if (!state) return 0;
  if (!stack || state->length < 0) {
    wexo_fclose(state);
    return 0;
  }
  cbuffer *current = stack->current;
  // An empty current state counts as none only while no history leads to it
  // (a new or cleared stack); an empty state pushed after others is a state.
  const bool none = !current || (current->length <= 0 && stack->undo->length == 0 && stack->redo->length == 0);
  if (none) {
    wexo_fclose(current);
    stack->current = state;
    return 0;
  }
  if (current->length == state->length) {
    int64_t n = compare_length > 0 ? compare_length : int64_t(state->length) + compare_length;
    if (n > state->length) n = state->length;
    if (n <= 0 || std::memcmp(current->data, state->data, size_t(n)) == 0) {
      wexo_fclose(state);
      return 0;
    }
  }
  cbuffer *patch = generate_patch(state, current, stack->tail_size);
  const bool pushed = patch && push_entry(stack->undo, patch);
  wexo_fclose(patch);
  // Without the patch the histories no longer lead to the new state: they
  // are dropped rather than left to restore the wrong bytes.
  if (!pushed) empty(stack->undo);
  empty(stack->redo);
  wexo_fclose(current);
  stack->current = state;
  return pushed ? 1 : 0;
}

cbuffer *wexo_undo(undo_stack *stack) { return stack ? step(stack, stack->undo, stack->redo) : nullptr; }
cbuffer *wexo_redo(undo_stack *stack) { return stack ? step(stack, stack->redo, stack->undo) : nullptr; }

cbuffer *wexo_undo_peek_patch(cbuffer *history) {
  if (!history) return nullptr;
  const int32_t total = history->length, pos = history->pos;
  cbuffer *patch = pop_entry(history);
  history->length = total;
  history->pos = pos;
  return patch;
}

cbuffer *generate_patch(const cbuffer *a, const cbuffer *b, int32_t tail_size) {
  if (!a || !b || a->length < 0 || b->length < 0) return nullptr;
  int64_t t = tail_size > 0 ? tail_size : 0;
  int64_t an = a->length - t, bn = b->length - t;
  if (an < 0 || bn < 0) {  // shorter than the tail: compare the whole states
    t = 0;
    an = a->length;
    bn = b->length;
  }
  const uint8_t *pa = a->data, *pb = b->data;
  const int64_t m = an < bn ? an : bn;
  int64_t prefix = 0;
  while (prefix < m && pa[prefix] == pb[prefix]) prefix++;
  int64_t suffix = 0;
  const int64_t most = (m + 1) / 2;
  while (suffix < most && pa[an - 1 - suffix] == pb[bn - 1 - suffix]) suffix++;
  const int64_t n = bn - prefix - suffix > 0 ? bn - prefix - suffix : 0;
  const int64_t mask_bytes = (n + 7) / 8;
  const int64_t room = PATCH_HEAD + mask_bytes + n + t + 4;
  if (room > int64_t(WEXO_BLOCK_LIMIT) / 2) return nullptr;
  cbuffer *patch = wexo_create_buffer(int32_t(room));
  if (!patch || wexo_allocate_buffer_size(patch, int32_t(room)) != 0) {
    wexo_fclose(patch);
    return nullptr;
  }
  uint8_t *out = patch->data;
  set_u32(out, uint32_t(bn));
  set_u32(out + 4, uint32_t(prefix));
  set_u32(out + 8, uint32_t(suffix));
  uint8_t *mask = out + PATCH_HEAD;
  std::memset(mask, 0, size_t(mask_bytes));
  uint8_t *changed = mask + mask_bytes;
  for (int64_t k = 0; k < n; k++) {
    const int64_t i = prefix + k;
    if (i >= an || pa[i] != pb[i]) {
      mask[k >> 3] = uint8_t(mask[k >> 3] | (1u << (k & 7)));
      *changed++ = pb[i];
    }
  }
  if (t) std::memcpy(changed, pb + bn, size_t(t));
  set_u32(changed + t, uint32_t(t));
  patch->length = patch->pos = int32_t(changed + t + 4 - out);
  return patch;
}

cbuffer *apply_patch(const cbuffer *patch, const cbuffer *a) {
  if (!patch || !a || patch->length < PATCH_MIN || a->length < 0) return nullptr;
  const uint8_t *p = patch->data, *pa = a->data;
  const int64_t total = patch->length;
  const int64_t t = get_u32(p + total - 4);
  const int64_t length = get_u32(p), prefix = get_u32(p + 4), suffix = get_u32(p + 8);
  const int64_t an = a->length - t;
  if (t > total - PATCH_MIN || an < 0 || prefix > length || suffix > length || prefix > an || suffix > an)
    return nullptr;
  const int64_t n = length - prefix - suffix > 0 ? length - prefix - suffix : 0;
  const int64_t mask_bytes = (n + 7) / 8;
  const uint8_t *mask = p + PATCH_HEAD;
  const uint8_t *changed = mask + mask_bytes;
  const uint8_t *tail = p + total - 4 - t;
  if (changed > tail) return nullptr;
  if (length + t > int64_t(WEXO_BLOCK_LIMIT) / 2) return nullptr;
  cbuffer *out = wexo_create_buffer(int32_t(length + t));
  if (!out || wexo_allocate_buffer_size(out, int32_t(length + t)) != 0) {
    wexo_fclose(out);
    return nullptr;
  }
  // Shared prefix, then the changed span (a set bit takes the next changed
  // byte, a clear one a's byte), then the shared suffix from the end of a's
  // body, then the tail. Every changed byte must be used, and no more.
  uint8_t *q = out->data;
  if (prefix) std::memcpy(q, pa, size_t(prefix));
  bool ok = true;
  for (int64_t k = 0; k < n && ok; k++) {
    const int64_t i = prefix + k;
    if (mask[k >> 3] & (1u << (k & 7))) {
      ok = changed < tail;
      if (ok) q[i] = *changed++;
    } else {
      ok = i < an;
      if (ok) q[i] = pa[i];
    }
  }
  ok = ok && changed == tail;
  for (int64_t i = length - suffix > prefix ? length - suffix : prefix; ok && i < length; i++)
    q[i] = pa[an - (length - i)];
  if (!ok) {
    wexo_fclose(out);
    return nullptr;
  }
  if (t) std::memcpy(q + length, tail, size_t(t));
  out->length = out->pos = int32_t(length + t);
  return out;
}
