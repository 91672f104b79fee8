// The text field: a GUI element that edits a code store. The element's data
// holds the store; the handler turns GUI messages into the editing
// operations of wexo_ctext_edit.h, reading the modifier and navigation keys
// from the key states of the event pump.
#include <cstring>

#include "platform/wexo_events.h"
#include "wexo_core.h"
#include "wexo_ctext_edit.h"
#include "wexo_gui.h"

namespace {

// Scancodes of the navigation keys, each with its move.
struct nav_scancode {
  int scancode;
  ctext_nav nav;
};
constexpr nav_scancode nav_keys[] = {
    {79, CTEXT_NAV_RIGHT}, {80, CTEXT_NAV_LEFT},      {81, CTEXT_NAV_DOWN},      {82, CTEXT_NAV_UP},
    {74, CTEXT_NAV_HOME},  {77, CTEXT_NAV_END},       {75, CTEXT_NAV_PAGE_UP},   {78, CTEXT_NAV_PAGE_DOWN},
    {76, CTEXT_NAV_DELETE},
};

constexpr int32_t DRAG_SCROLL_MS = 50;  // at most one scroll step per this while dragging outside

ctext *store_of(const guie *e) {
  ctext *t = nullptr;
  if (e) std::memcpy(&t, e->data, sizeof t);
  return t;
}

int modifiers() {
  int mods = 0;
  if (wexo_get_key_state(WEXO_KEY_SHIFT)) mods |= CTEXT_SHIFT;
  if (wexo_get_key_state(WEXO_KEY_CONTROL)) mods |= CTEXT_CTRL;
  if (wexo_get_key_state(WEXO_KEY_ALT)) mods |= CTEXT_ALT;
  return mods;
}

// The pointer in the store's text space.
void to_text_space(const guie *e, const ctext *t, int x, int y, int32_t &tx, int32_t &ty) {
  tx = x - e->x + t->scroll_x;
  ty = y - e->y + t->scroll_y;
}

int clamp_into(int v, int start, int size) { return v < start ? start : v >= start + size ? start + size - 1 : v; }

// While a drag holds the pointer outside the field, the view moves toward
// it one line or character at a time.
void drag_scroll(const guie *e, ctext *t, int x, int y) {
  const int32_t now = wexo_get_time();
  if (now - t->drag_scroll_time < DRAG_SCROLL_MS) return;
  bool moved = false;
  if (y < e->y) t->scroll_y -= t->line_h, moved = true;
  if (y >= e->y + e->height) t->scroll_y += t->line_h, moved = true;
  if (x < e->x) t->scroll_x -= t->char_w, moved = true;
  if (x >= e->x + e->width) t->scroll_x += t->char_w, moved = true;
  if (t->scroll_y < 0) t->scroll_y = 0;
  if (t->scroll_x < 0) t->scroll_x = 0;
  if (moved) t->drag_scroll_time = now;
}

}  // namespace

int vhand_ctextfield(guie *e, int x, int y, int value, int event) {
  ctext *t = store_of(e);
  if (!t || !t->text) return 0;
  t->view_w = e->width;
  t->view_h = e->height;
  const int mods = modifiers();
  int32_t tx, ty;
  switch (event) {
    case WEXO_GUI_PRESS:
      wexo_gui_set_keyboard_focus(e);
      to_text_space(e, t, x, y, tx, ty);
      ctextfield_press(t, tx, ty, mods);
      break;
    case WEXO_GUI_HELD:
      // Outside the field the view moves toward the pointer, and the
      // selection reaches the field's edge there.
      drag_scroll(e, t, x, y);
      to_text_space(e, t, clamp_into(x, e->x, e->width), clamp_into(y, e->y, e->height), tx, ty);
      ctextfield_drag(t, tx, ty);
      break;
    case WEXO_GUI_DOUBLE_PRESS:
    case WEXO_GUI_TRIPLE_PRESS:
      to_text_space(e, t, x, y, tx, ty);
      if (event == WEXO_GUI_DOUBLE_PRESS)
        ctext_select_from_double_click(t, wexo_get_ctextfield_pos_for_cursor(t, tx, ty));
      else
        ctext_select_from_triple_click(t, wexo_get_ctextfield_pos_for_cursor(t, tx, ty));
      break;
    case WEXO_GUI_WHEEL: ctextfield_wheel(t, y); return 1;
    case WEXO_GUI_KEY:
      // A typed character, or (an entry of -1) a key that typed nothing:
      // then the navigation keys pressed or repeating now.
      if (x > 0) return ctextfield_key(t, x, CTEXT_NAV_NONE, mods);
      for (const nav_scancode &k : nav_keys)
        if (wexo_get_key_state(k.scancode) == 3) ctextfield_key(t, 0, k.nav, mods);
      return 1;
    case WEXO_GUI_DRAW:
      draw_ctext(e->target, e->x, e->y, e->width, e->height, t, (e->flags & WEXO_GUIE_FOCUS) != 0);
      return 1;
    default: return 0;
  }
  (void)value;
  ctext_bound_scrolling_to_cursor(t, 0);
  return 1;
}

namespace {

// The GUI slot of the store's field, or -1 (the attachment dropped) when the
// element is gone: deleted, cleared, or the GUI itself ended.
int field_slot(ctext *t) {
  if (!t || !t->element) return -1;
  const int slot = wexo_gui ? cpod_get_item_index(wexo_gui, t->element) : -1;
  const bool live = slot >= 0 && wexo_gui->types[slot] != CPOD_EMPTY && store_of(t->element) == t;
  if (!live) t->element = nullptr;
  return live ? slot : -1;
}

}  // namespace

guie *ctext_field_element(ctext *t) { return field_slot(t) >= 0 ? t->element : nullptr; }

void ctext_detach_field(ctext *t) {
  const int slot = field_slot(t);
  if (slot >= 0) wexo_delete_guie(slot);
  if (t) t->element = nullptr;
}

int wexo_gui_add_ctext_field(cbitmap *target, int x, int y, int w, int h, ctext *t) {
  if (!t) return -1;
  ctext_detach_field(t);  // one field a store
  const int index = wexo_add_guie(target, x, y, w, h, WEXO_GUIE_TYPE_FOCUS_KEYS, vhand_ctextfield);
  guie *e = index >= 0 ? wexo_get_gui_element(index) : nullptr;
  if (!e) return -1;
  std::memcpy(e->data, &t, sizeof t);
  t->element = e;
  t->view_w = w;
  t->view_h = h;
  wexo_gui_set_keyboard_focus(e);
  return index;
}
