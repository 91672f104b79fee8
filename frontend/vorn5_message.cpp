/*
 * Keeps one timed message in app and draws it as a bar along the bottom of the page. The show
 * functions store the text with its start and end times, and draw_message_bar later works out from
 * the clock whether and how far the bar has slid in. A hover text waits in its own field and
 * appears only once no timed message is running. Muting and the volume display live here too,
 * since both report through the same message.
 */
#include "vorn5_message.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "vorn5_app.h"
#include "vorn5_frontend.h"
#include "vorn5_machine.h"
#include "wexo.h"

// Called after the message's fields are stored, with the text as cut to the field.
void (*vorn5_message_watch)(const char *text) = nullptr;

namespace {

constexpr int32_t slide_ms = 200;
constexpr int32_t message_bytes = int32_t(sizeof app.message);

// At most 255 bytes of text, zero-terminated, into the 256-byte field.
void copy_text(char *field, const char *text) {
  const size_t n = text ? strnlen(text, size_t(message_bytes - 1)) : 0;
  if (n) std::memcpy(field, text, n);
  field[n] = '\0';
}

void set_message(const char *text, int32_t start, int32_t end) {
  copy_text(app.message, text);
  app.message_start_ms = start;
  app.message_end_ms = end;
  app.message_colour = 15;
  if (vorn5_message_watch) vorn5_message_watch(app.message);
  // Test drivers trace every message ("msg: TEXT" on standard error).
  wexo_stub_line("msg: %s", app.message);
}

// Added as unsigned, so a sum past the 32-bit range wraps instead of being undefined.
int32_t add_ms(int32_t t, int32_t ms) { return int32_t(uint32_t(t) + uint32_t(ms)); }

// The program's own format with at most two integers; the result cut to 255.
void format_two(char *out, const char *format, int a, int b) {
  if (!format) {
    out[0] = '\0';
    return;
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(out, size_t(message_bytes), format, a, b);
#pragma GCC diagnostic pop
}

cbitmap *resource(int item) {
  return static_cast<cbitmap *>(cpod_get_item(pstate.resource_pod, item, CPOD_BITMAP));
}

void draw_badge(cbitmap *target, int item, int x, int y, int w, int h) {
  if (cbitmap *b = resource(item)) wexo_draw_sprite(b, target, 0, 0, x, y, w, h);
}

void text_at(cbitmap *target, const char *text, int x, int y, int32_t colour) {
  wexo_draw_text_ex(target, text, pstate.font_pod, x, y, WEXO_TEXT_ONE_COLOUR, uint32_t(colour));
}

}  // namespace

int32_t show_message(const char *text, int ms) {
  const int32_t now = wexo_get_time();
  // The extra 400 ms pay for the slides, 200 in and 200 out, so the bar stands still for the time
  // asked: 1000 gives 1400 in all.
  set_message(text, now, add_ms(now, add_ms(ms, 400)));
  return app.message_end_ms;
}

int32_t show_message_ex(const char *text, int ms) { return show_message(text, ms); }

void show_message_2(const char *format, int ms, int a, int b) {
  char text[256];
  format_two(text, format, a, b);
  show_message(text, ms);
}

void show_message_2_ex(const char *format, int ms, int a, int b) { show_message_2(format, ms, a, b); }

void show_message_hover(const char *format, int a, int b) {
  // A hover text is dropped, not delayed, while a message has more than 10 ms to run.
  if (app.message_end_ms > add_ms(wexo_get_time(), 10)) return;
  format_two(app.message_hover, format, a, b);
}

void show_direct_message(const char *text, int ms) {
  const int32_t now = wexo_get_time();
  set_message(text, now, add_ms(now, ms));
}

void toggle_mute() {
  if (cconfig.sound_volume != 0) {
    cconfig.sound_volume = 0;
    show_direct_message("sound off (ctrl-m)", 1400);
  } else {
    // console_volume keeps the level during a mute. If it is 0, full volume is used, as otherwise
    // the sound would stay off.
    cconfig.sound_volume = app.console_volume != 0 ? app.console_volume : 256;
    show_direct_message("sound on (ctrl-m)", 1400);
  }
  cconfig.music_volume = 256;
  build_paused_menu();
}

// Writes exactly 32 bytes, 11 + 8 + 13 with the terminator, so out must hold that many. Level 96
// fills three cells.
void format_volume_text(int level, char *out) {
  std::memcpy(out, " volume:   ", 11);
  for (int i = 0; i < 8; i++) out[11 + i] = level > 32 * i + 31 ? char(16) : '-';
  std::memcpy(out + 19, "   (ctrl-/+)", 13);
}

void show_volume_message(int level) {
  char text[32];
  format_volume_text(level, text);
  const int32_t now = wexo_get_time();
  // A start one second in the past skips the slide in, so repeated volume presses update the bar
  // without making it jump.
  set_message(text, add_ms(now, -1000), add_ms(now, 1900));
}

int message_slide_offset(int32_t now) {
  if (app.message_start_ms == 0) return 0;
  // Differences in 64 bits: times of any value give no overflow.
  const int64_t since = int64_t(now) - app.message_start_ms;
  const int64_t left = int64_t(app.message_end_ms) - now;
  int64_t h = 0;
  // The offset falls from 10 at the start to 5 after 100 ms and 0 near 200. The line below
  // overrides it when the end is near, so a very short message follows its closing slide.
  if (since <= slide_ms - 1) h = (slide_ms - since) / 20;
  if (left <= slide_ms - 1) h = (slide_ms - left) / 20;
  // The cap matters for a start time still ahead of now, where the formula exceeds 10.
  return int(h < 0 ? 0 : h > 10 ? 10 : h);
}

void draw_message_bar(cbitmap *target) {
  if (!target) return;
  const int32_t now = wexo_get_time();
  if (now < app.message_end_ms) {
    const int h = message_slide_offset(now);
    // The exact text selects the box and picture, so a caller that words it differently gets the
    // plain bar.
    if (std::strcmp(app.message, "devkit mouse enabled") == 0) {
      wexo_rect(target, 0, h + 119, 101, h + 127, 0);
      wexo_rectfill(target, 1, h + 120, 100, h + 126, 6);
      text_at(target, app.message, 16, h + 121, 1);
      // The picture is taller than the box and moves two rows for each row of the slide, so at h =
      // 10 it starts at row 132, below a 128-row page.
      draw_badge(target, 226, 2, 2 * h + 112, 15, 15);
    } else if (std::strcmp(app.message, "devkit keyboard enabled") == 0) {
      // Like the mouse box: one pixel outside the fill on every side, drawn
      // first; its right side falls just off the screen.
      wexo_rect(target, 0, h + 119, 128, h + 127, 0);
      wexo_rectfill(target, 1, h + 120, 127, h + 126, 6);
      text_at(target, app.message, 16, h + 121, 1);
      draw_badge(target, 227, 109, 2 * h + 112, 17, 15);
    } else {
      wexo_rectfill(target, 0, h + 121, 128, h + 127, 8);
      text_at(target, app.message, 1, h + 122, app.message_colour);
    }
    return;
  }
  if (app.message_hover[0] != '\0') {
    wexo_rectfill(target, 0, 121, 128, 127, 8);
    text_at(target, app.message_hover, 1, 122, 2);
  }
}
