// build/cartrun [--frames N] [--screen OUT] [--frame-times OUT] [--buttons FILE] [--drop FILE]
//   [--font FILE] CART.lua
//
// The cart runtime's test driver (tests only). It starts the engine headless
// as engine_host does, makes the console machine in exec mode, puts CART's
// bytes unconverted into the working cart's code and splits it into the code
// tabs as a cart load does, and runs console frames as
// the front-end's running pass does: the pending command first (1: run the
// cart, 2: suspend), then, unless the cart waits with the disk icon, the
// buttons and the ticks (while no program runs or the cart has no footer
// loop) and one slice. It ends after N frames (default 600) or when the
// program stops.
//
// Standard output: printh and the console's messages. Standard error: one
// line per call of a stand-in ("audio: ...", "msg: ...",
// "stub: ..."). --screen writes the 8,192 bytes of 0x6000-0x7fff at the end;
// --buttons reads lines "FRAME PLAYER MASK" (decimal or 0x hex, "#" starts a
// comment) that force that player's buttons from that frame on; --drop hands
// the file to the serial channels once the cart has started, before its
// first slice. --frame-times writes the host time of each frame's slice,
// one line of microseconds per frame (the benchmarks read it). --font loads a pod file of 256 glyph bitmaps as the
// data container's font pod (without it every glyph of the console font is
// blank; the sizes come from the font's header).
//
// Exit status: 0 when the program ended or stopped or N frames ran; 1 after
// an error report or a refused program; 2 for a usage error.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "machine_setup.h"
#include "vorn5_code_tabs.h"
#include "running_pass.h"
#include "vorn5_buttons.h"
#include "vorn5_fixmath.h"
#include "vorn5_runtime.h"
#include "vorn5_serial.h"
#include "vlua.h"
#include "wexo.h"

namespace {

struct forced_buttons {
  long frame;
  int player;
  int32_t mask;
};

long frames_wanted = 600;
long frame = 0;
const char *screen_out = nullptr;
const char *frame_times_out = nullptr;
std::vector<long> frame_times;
std::string cart_text;
std::string dropped;
bool have_drop = false;
std::vector<forced_buttons> schedule;
cpod *font_pod = nullptr;

int usage(const char *why) {
  if (why) std::fprintf(stderr, "cartrun: %s\n", why);
  std::fprintf(stderr,
               "usage: cartrun [--frames N] [--screen OUT] [--frame-times OUT] [--buttons FILE] [--drop FILE] "
               "[--font FILE] CART.lua\n");
  return 2;
}

// The whole file, at most limit + 1 bytes; false when it cannot be read.
bool read_file(const char *path, std::string *out, size_t limit) {
  FILE *f = std::fopen(path, "rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  while (out->size() <= limit && (n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool parse_number(const char *s, long *out) {
  char *end = nullptr;
  const long v = std::strtol(s, &end, 0);
  if (end == s || *end != '\0') return false;
  *out = v;
  return true;
}

// "FRAME PLAYER MASK" lines; false with the line number of the first bad one.
bool read_schedule(const char *path, int *bad_line) {
  std::string text;
  if (!read_file(path, &text, 1 << 20)) {
    *bad_line = 0;
    return false;
  }
  size_t pos = 0;
  int line = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string l = text.substr(pos, nl - pos);
    pos = nl + 1;
    line++;
    const size_t hash = l.find('#');
    if (hash != std::string::npos) l.erase(hash);
    char a[64], b[64], c[64], extra[8];
    const int got = std::sscanf(l.c_str(), "%63s %63s %63s %7s", a, b, c, extra);
    if (got <= 0) continue;
    long f, p, m;
    if (got != 3 || !parse_number(a, &f) || !parse_number(b, &p) || !parse_number(c, &m) || f < 1 || p < 0 ||
        p > 7 || m < -1 || m > 0xff) {
      *bad_line = line;
      return false;
    }
    schedule.push_back({f, int(p), int32_t(m)});
  }
  return true;
}

// The forced masks of this frame: the last line of each player whose frame
// has come, else -1 (none), as the front-end sets them.
void force_buttons() {
  int32_t *forced = pstate.cart_state.button_state.btn_forced;
  for (int p = 0; p < 8; p++) forced[p] = -1;
  for (const forced_buttons &b : schedule)
    if (b.frame <= frame) forced[b.player] = b.mask;
}

// The --drop file, handed over as the window system's drop does. The cart's
// start forgets any dropped data, so this comes after it.
void drop_file() {
  cbuffer *b = wexo_create_buffer(int32_t(dropped.size()));
  if (!b) return;
  wexo_fwrite(dropped.data(), 1, dropped.size(), b);
  serial_set_dropped_file(b);
  wexo_destroy_buffer(b);
}

}  // namespace

int wexo_main_init(int, char **) {
  wexo_set_application_title("cartrun");
  wexo_init();
  wexo_set_screen(128, 128, 8, 0x100);
  wexo_stub_trace = 1;
  machine_test_setup();
  pstate.font_pod = font_pod;
  app.host_framerate_control = 1;
  pstate.exec_mode = 1;
  vorn5_cart *working = pitem->cart;
  std::memcpy(working->code, cart_text.data(), cart_text.size());
  working->code[cart_text.size()] = '\0';
  split_code_to_tabs();  // as a cart load does: run_cart merges them back
  pstate.cart_state.machine_mode = 0;
  pstate.cart_state.pending_command = 1;
  return 0;
}

int wexo_main_update() {
  if (frame >= frames_wanted) {
    wexo_quit = 1;
    return 0;
  }
  frame++;
  force_buttons();
  running_pass_command();
  if (frame == 1 && have_drop) drop_file();
  if (pstate.cart_state.machine_mode != 1) {
    wexo_quit = 1;
    return 0;
  }
  const auto start = std::chrono::steady_clock::now();
  running_pass_frame();
  if (frame_times_out)
    frame_times.push_back(long(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count()));
  wexo_skip_frame();
  return 0;
}

int wexo_main_draw() { return 0; }

int wexo_main_exit() {
  if (screen_out) {
    FILE *f = std::fopen(screen_out, "wb");
    if (f) {
      for (int a = 0x6000; a < 0x8000; a++) std::fputc(vorn5_peek(&pstate, pstate.cart_state.machine_cart, a), f);
      std::fclose(f);
    } else {
      std::fprintf(stderr, "cartrun: cannot write %s\n", screen_out);
    }
  }
  if (frame_times_out) {
    FILE *f = std::fopen(frame_times_out, "w");
    if (f) {
      for (long t : frame_times) std::fprintf(f, "%ld\n", t);
      std::fclose(f);
    } else {
      std::fprintf(stderr, "cartrun: cannot write %s\n", frame_times_out);
    }
  }
  std::fflush(stdout);
  if (L0_cart) lua_close(L0_cart);
  L0_cart = L0_command = L0 = nullptr;
  machine_test_teardown();
  wexo_destroy_pod(font_pod);
  return 0;
}

int main(int argc, char **argv) {
  const char *cart = nullptr;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--frames" && has_value) {
      if (!parse_number(argv[++i], &frames_wanted) || frames_wanted < 0) return usage("bad frame count");
    } else if (a == "--screen" && has_value) {
      screen_out = argv[++i];
    } else if (a == "--frame-times" && has_value) {
      frame_times_out = argv[++i];
    } else if (a == "--buttons" && has_value) {
      const char *path = argv[++i];
      int bad = 0;
      if (!read_schedule(path, &bad)) {
        if (bad == 0) std::fprintf(stderr, "cartrun: cannot read %s\n", path);
        else std::fprintf(stderr, "cartrun: %s:%d: bad button line\n", path, bad);
        return 2;
      }
    } else if (a == "--drop" && has_value) {
      const char *path = argv[++i];
      if (!read_file(path, &dropped, 1 << 24)) {
        std::fprintf(stderr, "cartrun: cannot read %s\n", path);
        return 2;
      }
      have_drop = true;
    } else if (a == "--font" && has_value) {
      const char *path = argv[++i];
      wexo_destroy_pod(font_pod);
      font_pod = wexo_load_pod(path);
      if (!font_pod) {
        std::fprintf(stderr, "cartrun: cannot read font %s\n", path);
        return 2;
      }
    } else if (!cart && !a.empty() && a[0] != '-') {
      cart = argv[i];
    } else {
      return usage(("unknown option " + a).c_str());
    }
  }
  if (!cart) return usage(nullptr);
  if (!read_file(cart, &cart_text, 65535)) {
    std::fprintf(stderr, "cartrun: cannot read %s\n", cart);
    return 2;
  }
  if (cart_text.size() > 65535) {
    std::fprintf(stderr, "cartrun: %s: more than 65535 bytes\n", cart);
    return 2;
  }
  // The engine reads only these options: headless, and no sleep per pass.
  char *engine_argv[] = {argv[0], const_cast<char *>("-x"), const_cast<char *>("-foreground_sleep_ms"),
                         const_cast<char *>("0"), const_cast<char *>("-background_sleep_ms"), const_cast<char *>("0"),
                         nullptr};
  wexo_main(6, engine_argv);
  return vorn5_run_failures > 0 ? 1 : 0;
}
