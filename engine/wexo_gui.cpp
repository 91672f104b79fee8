/*
 * Polls the mouse once per dispatch and turns changes in its state into callback messages for
 * rectangular elements held in one pod; key, broadcast and direct messages reach the same
 * callbacks. The dispatcher first picks the single element that owns the pointer, then walks the
 * elements backwards and updates their flags. Press and click history lives in file-level
 * variables that carry over between dispatches. A callback may delete its own element, so the slot
 * is looked up again after a send before the element is touched. wexo_gui_init has to run before
 * elements can be added.
 */
#include "wexo_gui.h"

#include <cstring>
#include <vector>

#include "platform/wexo_events.h"
#include "wexo_core.h"
#include "wexo_sound.h"

cpod *wexo_gui = nullptr;

namespace {

// Button state at the end of the last dispatch: a press needs lmb to be 0, a drop needs lmb_drop
// to be non-zero. They differ only after wexo_gui_clear and while a reported click is being
// delivered.
int lmb = 0, lmb_drop = 0;
// Place and time of the last press; click1b_t is the time of the last double press.
int click1_x = 0, click1_y = 0;
int32_t click1_t = 0, click1b_t = 0;
// Place and time of the last finished click, for WEXO_GUI_SECOND_CLICK.
int click2_x = 0, click2_y = 0;
int32_t click2_t = 0;

int32_t engine_now() { return wexo_get_time(); }
void engine_pointer(int *x, int *y, int *b) { wexo_get_mouse(x, y, b); }
int32_t (*seam_now)() = engine_now;
void (*seam_pointer)(int *, int *, int *) = engine_pointer;

void read_pointer(int &x, int &y, int &b) {
  x = y = b = 0;
  seam_pointer(&x, &y, &b);
}

// Unsigned subtraction keeps the interval right when the clock wraps: from INT32_MAX to INT32_MIN
// is 1 ms.
int32_t since(int32_t now, int32_t then) { return int32_t(uint32_t(now) - uint32_t(then)); }

bool in_use(int32_t slot) {
  return wexo_gui && slot >= 0 && slot < wexo_gui->capacity && wexo_gui->types[slot] != CPOD_EMPTY;
}
guie *element_at(int32_t slot) { return in_use(slot) ? static_cast<guie *>(wexo_gui->items[slot]) : nullptr; }

// The used slots in pod order, copied so that callbacks may change the pod.
std::vector<int32_t> pod_order() {
  if (!wexo_gui) return {};
  return std::vector<int32_t>(wexo_gui->order, wexo_gui->order + wexo_gui->count);
}

int send(guie *e, int x, int y, int b, int message) { return e && e->callback ? e->callback(e, x, y, b, message) : 0; }

int64_t squared_distance(int x0, int y0, int x1, int y1) {
  const int64_t dx = int64_t(x0) - x1, dy = int64_t(y0) - y1;
  return dx * dx + dy * dy;
}

// The right and bottom edges are outside: x 10 with width 5 covers 10 to 14. A width or height of
// 0 contains nothing.
bool contains(const guie *e, int x, int y) {
  return x >= e->x && int64_t(x) < int64_t(e->x) + e->width && y >= e->y && int64_t(y) < int64_t(e->y) + e->height;
}

}  // namespace

void wexo_gui_set_seam(int32_t (*now)(), void (*pointer)(int *, int *, int *)) {
  seam_now = now ? now : engine_now;
  seam_pointer = pointer ? pointer : engine_pointer;
}

// An existing pod is kept with its elements; only the mouse history is reset.
void wexo_gui_init() {
  if (!wexo_gui) wexo_gui = wexo_create_pea_pod(WEXO_GUI_CAPACITY, int32_t(sizeof(guie)));
  lmb = lmb_drop = 0;
  click1_x = click1_y = click2_x = click2_y = 0;
  click1_t = click1b_t = click2_t = 0;
}

void wexo_gui_exit() {
  wexo_destroy_pod(wexo_gui);
  wexo_gui = nullptr;
}

int wexo_add_guie(cbitmap *target, int x, int y, int width, int height, int type, wexo_gui_callback callback) {
  if (!wexo_gui) return -1;
  const int32_t slot = cpod_get_free_item(wexo_gui);
  if (slot < 0) return -1;
  guie *e = static_cast<guie *>(wexo_gui->items[slot]);
  std::memset(e, 0, sizeof *e);
  e->type = type;
  e->x = x;
  e->y = y;
  e->width = width;
  e->height = height;
  e->target = target;
  e->callback = callback;
  return slot;
}

void wexo_delete_guie(int index) {
  if (in_use(index)) cpod_delete_item(wexo_gui, index);
}

void wexo_gui_clear() {
  if (wexo_gui) cpod_clear(wexo_gui);
  // Pretending a button was down blocks a press until a dispatch has seen it up, while the zero
  // lmb_drop prevents a drop for the same button.
  lmb = 1;
  lmb_drop = 0;
}

void wexo_process_gui() {
  if (!wexo_gui || wexo_gui->count == 0) return;
  int mx, my, b;
  read_pointer(mx, my, b);
  const int32_t now = seam_now();
  // Measured before a press overwrites click1: in a press frame this is the distance to the
  // previous press, in a release frame the distance from the press being released.
  const int64_t d1 = squared_distance(mx, my, click1_x, click1_y);
  wexo_lock_audio();

  // The last element under the pointer wins, unless an earlier one there is elevated; the first
  // elevated one then keeps the pointer.
  const std::vector<int32_t> order = pod_order();
  int32_t hot = -1;
  for (int32_t slot : order) {
    const guie *e = element_at(slot);
    if (!e || !contains(e, mx, my)) continue;
    const guie *h = element_at(hot);
    if (!h || !(h->flags & WEXO_GUIE_ELEVATED)) hot = slot;
  }

  for (size_t k = order.size(); k-- > 0;) {
    const int32_t slot = order[k];
    guie *e = element_at(slot);
    if (!e) continue;
    if (slot == hot) {
      if (b && !(e->flags & WEXO_GUIE_PRESSED) && lmb == 0) {
        e->flags |= WEXO_GUIE_PRESSED;
        send(e, mx, my, b, WEXO_GUI_PRESS);
        // The radius scales with the target: a width of 128 gives 2, so d1 must be below 4.
        // Without a target, or below 64 pixels, it is 0 and no multiple press is sent.
        const int64_t r = e->target ? e->target->width / 64 : 0;
        // Tested before the double press, which sets click1b_t to now and would otherwise make
        // every double press a triple one too.
        if (since(now, click1b_t) <= 399 && d1 < r * r) send(e, mx, my, b, WEXO_GUI_TRIPLE_PRESS);
        if (since(now, click1_t) <= 399 && d1 < r * r) {
          send(e, mx, my, b, WEXO_GUI_DOUBLE_PRESS);
          click1b_t = now;
        }
        click1_t = now;
        click1_x = mx;
        click1_y = my;
      }
      if ((e = element_at(slot)) == nullptr) continue;
      if (!b && !(e->flags & WEXO_GUIE_PRESSED)) send(e, mx, my, 0, WEXO_GUI_HOVER);
      if ((e = element_at(slot)) == nullptr) continue;
      if (!(e->flags & WEXO_GUIE_HOVERED)) {
        e->flags |= WEXO_GUIE_HOVERED;
        send(e, mx, my, b, WEXO_GUI_ENTER);
      }
      if ((e = element_at(slot)) == nullptr) continue;
      // Zeroed before the callback runs, so one movement is delivered once. The amounts travel in
      // the x and y arguments.
      if (wexo_state.wheel_x || wexo_state.wheel_y) {
        const int wx = wexo_state.wheel_x, wy = wexo_state.wheel_y;
        wexo_state.wheel_x = wexo_state.wheel_y = 0;
        send(e, wx, wy, b, WEXO_GUI_WHEEL);
      }
    } else {
      if (e->flags & WEXO_GUIE_HOVERED) {
        e->flags &= ~WEXO_GUIE_HOVERED;
        send(e, mx, my, b, WEXO_GUI_LEAVE);
      }
      // Elevation ends as soon as the element no longer owns the pointer.
      if ((e = element_at(slot)) != nullptr) e->flags &= ~WEXO_GUIE_ELEVATED;
    }
    if ((e = element_at(slot)) == nullptr) continue;

    bool clicked = false;
    // Not limited to the hot element: a pressed one gets its release even after the pointer has
    // left it. The click also needs at most 399 ms and a squared distance of at most 399, so 19
    // pixels (361) pass and 20 (400) do not.
    if ((e->flags & WEXO_GUIE_PRESSED) && !b) {
      e->flags &= ~WEXO_GUIE_PRESSED;
      send(e, mx, my, 0, WEXO_GUI_RELEASE);
      if ((e = element_at(slot)) && d1 <= 399 && since(now, click1_t) <= 399) send(e, mx, my, lmb, WEXO_GUI_CLICK);
      clicked = true;
    } else if ((e->flags & WEXO_GUIE_HOVERED) && wexo_state.clicked_button &&
               since(now, wexo_state.click_time) < 500) {
      // A click reported through wexo_state counts without a press seen here; lmb carries its
      // button to the messages until the end of the dispatch.
      lmb = wexo_state.clicked_button;
      send(e, mx, my, lmb, WEXO_GUI_CLICK);
      clicked = true;
    }
    if (clicked) {
      const int64_t d2 = squared_distance(mx, my, click2_x, click2_y);
      if ((e = element_at(slot)) && since(now, click2_t) <= 399 && d2 <= 399) send(e, mx, my, lmb, WEXO_GUI_SECOND_CLICK);
      click2_t = now;
      click2_x = mx;
      click2_y = my;
    }
    if ((e = element_at(slot)) == nullptr) continue;
    if ((e->flags & WEXO_GUIE_PRESSED) && b) send(e, mx, my, b, WEXO_GUI_HELD);
    if ((e = element_at(slot)) == nullptr) continue;
    // Goes to the element under the pointer when the button comes up, wherever the press began.
    if ((e->flags & WEXO_GUIE_HOVERED) && lmb_drop && !b) send(e, mx, my, 0, WEXO_GUI_DROP);
  }
  wexo_state.clicked_button = 0;
  lmb = lmb_drop = b;
  wexo_unlock_audio();
}

void wexo_gui_elevate_element(guie *element) {
  if (element) element->flags |= WEXO_GUIE_ELEVATED;
}

void wexo_gui_broadcast(int message, int type) {
  int x, y, b;
  read_pointer(x, y, b);
  for (int32_t slot : pod_order()) {
    guie *e = element_at(slot);
    if (e && (type == 0 || e->type == type)) send(e, x, y, b, message);
  }
}

int wexo_gui_message(int index, int message) {
  int x, y, b;
  read_pointer(x, y, b);
  return wexo_gui_message_ex(index, message, x, y, b);
}

int wexo_gui_message_ex(int index, int message, int a, int b, int c) {
  if (!wexo_gui || index < 0 || index >= wexo_gui->count) return 0;
  return send(element_at(index), a, b, c, message);
}

guie *wexo_get_gui_element(int index) {
  if (!wexo_gui || index < 0 || index >= wexo_gui->capacity) return nullptr;
  return static_cast<guie *>(wexo_gui->items[index]);
}

int wexo_gui_num_elements() { return wexo_gui ? wexo_gui->count : 0; }

int wexo_gui_cursor_element() {
  if (!wexo_gui) return -1;
  for (int i = wexo_gui->count - 1; i >= 0; i--) {
    const guie *e = element_at(i);
    if (e && (e->flags & WEXO_GUIE_HOVERED)) return i;
  }
  return -1;
}

// The key code travels in the x argument.
void wexo_gui_key_event(int key) {
  for (int32_t slot : pod_order()) {
    guie *e = element_at(slot);
    if (!e) continue;
    if (e->type == WEXO_GUIE_TYPE_ALL_KEYS || (e->type == WEXO_GUIE_TYPE_FOCUS_KEYS && (e->flags & WEXO_GUIE_FOCUS)))
      send(e, key, 0, 0, WEXO_GUI_KEY);
  }
}

// Clears the flag on all other elements, so at most one holds the focus; null leaves none.
void wexo_gui_set_keyboard_focus(guie *element) {
  for (int32_t slot : pod_order()) {
    guie *e = element_at(slot);
    if (!e) continue;
    if (e == element)
      e->flags |= WEXO_GUIE_FOCUS;
    else
      e->flags &= ~WEXO_GUIE_FOCUS;
  }
}

guie *wexo_gui_get_keyboard_focus() {
  for (int32_t slot : pod_order()) {
    guie *e = element_at(slot);
    if (e && (e->flags & WEXO_GUIE_FOCUS)) return e;
  }
  return nullptr;
}
