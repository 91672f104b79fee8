/*
 * Measures the running cart and draws the result: a ring of frame samples behind an overlay graph,
 * a spinner for overlong frames and a copy of the mixer's channel state. record_resource_data
 * fills the open ring entry, moves app.perf_index on and clears the entry it lands on;
 * draw_resource_data reads the same ring relative to that index. The recorder and the spinner both
 * turn cycle counts into frame shares through cycles_2_frame_capacity. The audio copy is
 * independent of the ring and goes into app.audio_moment.
 */
#include "vorn5_perf.h"

#include <algorithm>
#include <cstdio>

#include "vlua.h"
#include "vorn5_app.h"
#include "vorn5_display.h"
#include "vorn5_gfx.h"
#include "vorn5_machine.h"
#include "vorn5_mixer.h"
#include "vorn5_audio.h"
#include "wexo.h"

namespace {

constexpr int scancode_left_shift = 225;

int32_t ring_index() { return std::clamp(app.perf_index, 0, VORN5_PERF_HISTORY - 1); }

// The unsigned remainder wraps positions past the end: with the index at 5, entry(5 + 63) is slot
// 4, the newest finished sample.
vorn5_perf_sample &entry(int32_t i) { return app.perf_history[uint32_t(i) % uint32_t(VORN5_PERF_HISTORY)]; }

bool cart_program_runs() {
  const vorn5_cart_state &c = pstate.cart_state;
  return c.machine_mode == 1 && c.cart_program != 0;
}

void dot(cbitmap *page, int x, int y, int32_t colour) { wexo_putpixel(page, x, y, uint32_t(colour)); }

// The three dots of one graph column, clock first unless told otherwise.
void skipped_and_cpu_dots(cbitmap *page, int x, const vorn5_perf_sample &e) {
  const int64_t skipped = e.words[PERF_SKIPPED_FIELD];
  dot(page, x, int(std::clamp<int64_t>(19 - skipped, -1, 128)), 2);
  // The cap keeps the dot in the box: 0x17fff / 6144 is 15, giving row 4, while a full frame of
  // 65536 gives 10 and row 9.
  const int32_t cpu = std::clamp(e.words[PERF_CPU_FIELD], 0, 0x17fff);
  const int32_t code = e.words[3];
  dot(page, x, 19 - cpu / 6144, code != 0 ? code : 1);
}

// 32-bit wrap-around: the product and sum in unsigned, read as signed.
int32_t wrap_mul_add(int32_t a, int32_t t, int32_t b) { return int32_t(uint32_t(a) * uint32_t(t) + uint32_t(b)); }

// One spinner sequence test: (v mod 4701) mod m with C's truncating
// remainder, then the bit.
bool sequence_holds(int32_t v, int32_t m, int32_t bit) { return ((v % 4701) % m & bit) != 0; }

}  // namespace

int64_t vorn5_frame_budget() {
  const int32_t target = pstate.cart_state.target_fps;
  return 0x800000 / (target != 0 ? int64_t(target) : 30);
}

int32_t cycles_2_frame_capacity(int64_t cycles) {
  // A target above 0x800000 gives a budget of 0 and a negative target a negative one; the minimum
  // of 1 keeps the division valid.
  const int64_t budget = std::max<int64_t>(vorn5_frame_budget(), 1);
  // Clamped first so that the product fits 64 bits; the result saturates.
  const int64_t c = std::clamp<int64_t>(cycles, -(int64_t(1) << 46), int64_t(1) << 46);
  // At 30 frames per second the budget is 279620, so 139810 cycles become 32768, half a frame.
  return int32_t(std::clamp<int64_t>(c * 65536 / budget, INT32_MIN, INT32_MAX));
}

void record_resource_data() {
  const vorn5_cart_state &c = pstate.cart_state;
  const int32_t index = ring_index();
  int32_t *w = app.perf_history[index].words;
  const int64_t memory = std::clamp<int64_t>(c.heap_bytes + int64_t(c.token_overhead), 0, 0x200000);
  w[0] = int32_t(memory * 64);
  w[1] = cycles_2_frame_capacity(lua_get_cpu_cycles());
  w[2] = cycles_2_frame_capacity(pstate.api_cycles);
  // Stored as a colour: skipped_and_cpu_dots draws the CPU dot with it, and the 0 of an unrecorded
  // entry falls back to 1 there.
  w[3] = app.halve_request != 0 ? 7 : c.current_fps < c.target_fps ? 14 : 6;
  w[5] = app.clock_accumulator;
  w[6] = wexo_get_fps();
  app.perf_index = (index + 1) % VORN5_PERF_HISTORY;
  app.perf_history[app.perf_index] = vorn5_perf_sample{};
}

void draw_resource_data(cbitmap *page) {
  if (!page || !cart_program_runs()) return;
  const vorn5_cart_state &c = pstate.cart_state;
  const int32_t index = ring_index();
  draw_tinted_rect_adaptive(page, 60, 4, 123, 26, 0);
  wexo_set_clip(page, 60, 4, 124, 27);
  // Column 60: the entry being filled; 61..123 the other 63, oldest first.
  skipped_and_cpu_dots(page, 60, entry(index));
  for (int x = 61; x <= 123; x++) {
    // x = 61 gives index + 1, the oldest entry, and x = 123 gives index + 63, the newest.
    const vorn5_perf_sample &e = entry(index + x - 60);
    const int32_t clock = e.words[PERF_CLOCK_FIELD];
    dot(page, x, clock / 0x8000 + 2, clock > 0x1ffff ? 8 : 2);
    skipped_and_cpu_dots(page, x, e);
  }
  const vorn5_perf_sample &newest = entry(index + VORN5_PERF_HISTORY - 1);
  char text[64];
  if (wexo_get_key_state(scancode_left_shift) != 0) {
    std::snprintf(text, sizeof text, "%d/%d %3.1f fps", c.current_fps, c.target_fps, double(newest.words[6]));
  } else {
    int64_t sum = 0;
    for (const vorn5_perf_sample &e : app.perf_history) sum += e.words[PERF_CPU_FIELD];
    std::snprintf(text, sizeof text, "%d/%d %1.2f %1.2f", c.current_fps, c.target_fps,
                  double(newest.words[PERF_CPU_FIELD]) / 65536.0, double(sum) / 4194304.0);
  }
  wexo_draw_text_ex(page, text, pstate.font_pod, 63, 20, WEXO_TEXT_ONE_COLOUR,
                    c.current_fps >= c.target_fps ? 13u : 8u);
  // The frame's left column 59 lies outside the clip, so the clip has to go first.
  wexo_reset_clip(page);
  wexo_rect(page, 59, 3, 124, 27, 0);
}

void draw_cpu_spinner_at(cbitmap *page, int32_t now_ms) {
  if (!page || app.has_draw == 0 || pstate.ticks < 240 || !cart_program_runs()) return;
  // 0x780000 is 120 whole frame budgets in 16.16, so shorter frames show no spinner.
  if (cycles_2_frame_capacity(lua_get_cpu_cycles()) <= 0x77ffff) return;
  const int32_t t = now_ms / 120;
  // Per column: test A's start multiplier and row step, then test B's.
  static const int32_t seq[3][4] = {{41205, 82, 16, 8}, {43215, 86, 24, 12}, {45225, 90, 32, 16}};
  for (int32_t k = 0; k < 3; k++) {
    const int y0 = 3 + 2 * k;
    for (int col = 0; col < 3; col++) {
      const int x0 = 3 + 2 * col;
      const int32_t a = wrap_mul_add(seq[col][0], t, 103);
      const int32_t va = int32_t(uint32_t(a) + uint32_t(wrap_mul_add(seq[col][1], t, 0)) * uint32_t(k));
      // With t = 1 in the top left cell, va is 41308; its remainder by 4701 is 3700, that one's by
      // 97 is 14, and 14 has bit 4 set, so the cell is drawn.
      if (sequence_holds(va, 97, 4)) {
        wexo_rectfill(page, x0, y0, x0 + 2, y0 + 2, 0);
        dot(page, x0 + 1, y0 + 1, int32_t(wexo_random(2) * 2 + 12));
      }
      const int32_t b = wrap_mul_add(seq[col][2], t, 103);
      const int32_t vb = int32_t(uint32_t(b) + uint32_t(wrap_mul_add(seq[col][3], t, 0)) * uint32_t(k));
      // Drawn after test A, so colour 7 wins where both hold.
      if (sequence_holds(vb, 101, 8)) {
        wexo_rectfill(page, x0, y0, x0 + 2, y0 + 2, 0);
        dot(page, x0 + 1, y0 + 1, 7);
      }
    }
  }
}

void draw_cpu_spinner(cbitmap *page) { draw_cpu_spinner_at(page, wexo_get_time()); }

void update_audio_moment_cache() {
  // One time for all the lookups keeps the five records on the same moment.
  const int32_t now = wexo_get_time();
  wexo_lock_audio();
  for (int ch = 0; ch < 4; ch++) {
    const mixer_state_record *r = wexo_get_vorn5_mixer_state(ch, now);
    if (!r->sfx) r = wexo_get_vorn5_mixer_state(ch + 4, now);
    app.audio_moment[ch] = *r;
  }
  app.audio_moment[4] = *wexo_get_vorn5_mixer_state(-1, now);
  wexo_unlock_audio();
}
