// The key configuration screen.
//
// Invariants:
// - app.key_index stays within 0..13; 13 means every binding is taken.
// - A key is taken only in an update that follows one in which no key at all
//   was held (app.keyconfig_ready), so one press binds one button.
// - Until the last binding is taken, app.button_keys_backup holds the
//   bindings as they were at keyconfig_init; cancelling restores all 13.
// - Key names are looked up for scancodes clamped to 0..255 and every text
//   drawn is formatted into a bounded buffer.
#include "vorn5_keyconfig.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "vorn5_app.h"
#include "vorn5_machine.h"
#include "wexo.h"

namespace {

constexpr int kBindings = VORN5_BUTTON_KEYS;
constexpr int kBackspace = 42, kDelete = 76;

// Each label is padded with blanks to 11 characters.
const char *const button_name[kBindings] = {
    "p1 left    ", "p1 right   ", "p1 up      ", "p1 down    ", "p1 \x8e       ", "p1 \x97       ",
    "p2 left    ", "p2 right   ", "p2 up      ", "p2 down    ", "p2 \x8e       ", "p2 \x97       ",
    "pause      ",
};

const char *const default_key_name[kBindings] = {
    "left", "right", "up", "down", "z / c / n", "x / v / m", "s", "f", "e", "d", "tab", "q", "p / enter",
};

bool finished() { return app.key_index >= VORN5_KEYCONFIG_DONE; }

void text(cbitmap *b, const char *s, int x, int y, int colour) {
  wexo_draw_text_ex(b, s, pstate.font_pod, x, y, WEXO_TEXT_ONE_COLOUR, uint32_t(colour));
}

void draw_picture(cbitmap *b, int item, int x, int y) {
  cbitmap *p = static_cast<cbitmap *>(cpod_get_item(pstate.resource_pod, item, CPOD_BITMAP));
  if (p) wexo_draw_sprite(p, b, 0, 0, x, y, p->width, p->height);
}

// The key's name for binding i, A..Z lowered.
void key_name(int i, char *out, size_t size) {
  const int32_t code = app.button_keys[i];
  const char *name = code == 0 ? default_key_name[i] : wexo_get_key_name(std::clamp(code, 0, 255));
  std::snprintf(out, size, "%s", name ? name : "");
  for (char *p = out; *p; p++)
    if (*p >= 'A' && *p <= 'Z') *p = char(*p + 32);
}

}  // namespace

void keyconfig_init() {
  app.key_index = 0;
  app.keyconfig_ready = 0;
  std::memcpy(app.button_keys_backup, app.button_keys, sizeof app.button_keys);
}

void keyconfig_close() {
  if (app.key_index <= 12) std::memcpy(app.button_keys, app.button_keys_backup, sizeof app.button_keys);
}

void keyconfig_keypress(int c) {
  if (c == 27) {
    if (!finished()) {
      std::memcpy(app.button_keys, app.button_keys_backup, sizeof app.button_keys);
      keyconfig_draw(pstate.screen_bitmap);
    }
    pstate.overlay = 0;
  } else if (finished()) {
    pstate.overlay = 0;
    pstate.cart_state.draw_state.cursor_y = 120;
  }
}

void keyconfig_update() {
  if (app.key_index < 0) app.key_index = 0;
  if (!app.keyconfig_ready) {
    app.keyconfig_ready = 1;
    if (finished()) app.keyconfig_ready = 0;
    for (int k = 0; k < WEXO_NUM_KEYS && app.keyconfig_ready; k++)
      if (wexo_get_key_state(k) != 0) app.keyconfig_ready = 0;
    return;
  }
  int held = -1;
  for (int k = 0; k < WEXO_NUM_KEYS && held < 0; k++)
    if (wexo_get_key_state(k) != 0) held = k;
  if (held < 0 || finished()) return;
  app.button_keys[app.key_index] = (held == kBackspace || held == kDelete) ? 0 : held;
  app.keyconfig_ready = 0;
  app.key_index++;
  if (app.key_index == VORN5_KEYCONFIG_DONE)
    while (wexo_keypressed()) wexo_readkey();
}

void keyconfig_draw(cbitmap *b) {
  if (!b) return;
  wexo_rectfill(b, 0, 0, b->width - 1, b->height - 1, 1);
  wexo_rectfill(b, 4, 41, 123, 124, 6);
  wexo_rectfill(b, 0, 0, 127, 6, 7);
  text(b, "player key config", 6, 1, 12);
  const int index = std::clamp<int>(app.key_index, 0, VORN5_KEYCONFIG_DONE);
  draw_picture(b, index == VORN5_KEYCONFIG_DONE ? 168 : index == 12 ? 175 : 169 + index % 6, 6, 8);
  if (index < VORN5_KEYCONFIG_DONE) {
    text(b, "press key for:", 60, 12, 6);
    text(b, button_name[index], 60, 19, 7);
    text(b, "del for default", 60, 26, 13);
    text(b, "esc to cancel", 60, 33, 13);
  } else {
    text(b, "saved config.", 60, 12, 11);
    text(b, "press escape", 60, 22, 12);
    text(b, "to continue", 60, 29, 12);
  }
  for (int i = 0; i < kBindings; i++) {
    const int y = 44 + 6 * i;
    char name[256], line[300];
    key_name(i, name, sizeof name);
    std::snprintf(line, sizeof line, "%s : %s", button_name[i], name);
    int colour = 5;
    if (i == index) {
      wexo_rectfill(b, 7, y - 1, 120, y + 5, 14);
      colour = 1;
    }
    text(b, line, 10, y, colour);
  }
}
