// The cart runtime: running the working cart, assembling and compiling a
// program, the frame's slice and its sections, stopping and resuming, the
// script allocator with its charges, the API's CPU charging and the adaptive
// frame rate.
#include "vorn5_runtime.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/wexo_events.h"
#include "platform/wexo_video.h"
#include "vlauxlib.h"
#include "vorn5_api.h"
#include "vorn5_app.h"
#include "vorn5_audio.h"
#include "vorn5_buttons.h"
#include "vorn5_cart_data.h"
#include "vorn5_fixmath.h"
#include "vorn5_frontend.h"
#include "vorn5_settings.h"
#include "vorn5_memory.h"
#include "vorn5_preprocess.h"
#include "vorn5_print.h"
#include "vorn5_report.h"
#include "vorn5_code_tabs.h"
#include "vorn5_tokenizer.h"
#include "vs_gc.h"
#include "wexo_config.h"
#include "wexo_core.h"
#include "wexo_file.h"
#include "wexo_mem.h"
#include "wexo_sound.h"
#include "wexo_stream.h"

// Compiles carts and command lines into one script state and runs them a frame's slice at a time.
// run_cart prepares the machine and hands the cart's code to run_program, which builds a chunk in
// lua_code_buffer, loads it on L0 and sets machine_mode to 1. run_slice then resumes L0 in
// sections until suspend_program sets the mode back to 0. L0 points at L0_cart or at its thread
// L0_command, so a stopped cart can outlive the commands typed meanwhile. The allocator keeps
// heap_bytes and asks for another section above the limit; run_slice_section collects and enforces
// it.
lua_State *L0_cart = nullptr;
lua_State *L0_command = nullptr;
lua_State *L0 = nullptr;
char lua_code_buffer[VORN5_CODE_BUFFER];
char global_str[4096];
char glff_buffer[1024];
// Starts at -1 so that a strike in tick 0 still counts.
int32_t last_strike_frame = -1;
int32_t cam_x0 = 0, cam_y0 = 0;
int32_t vorn5_run_failures = 0;

namespace {

constexpr int32_t SLICE_BUDGET_30 = 0x800000 / 30;  // 279,620

vorn5_cart_state &cs() { return pstate.cart_state; }

// A message in colour 6 that refuses a program.
void refuse(const char *first, const char *format, int a, int b) {
  vorn5_run_failures++;
  vorn_print_col(first, 6);
  if (format) vorn_print_2_col(format, a, b, 6);
}

bool contains(const char *text, const char *word) { return std::strstr(text, word) != nullptr; }

// Case-insensitive search.
const char *find_nocase(const char *text, const char *word) {
  const size_t n = std::strlen(word);
  for (const char *p = text; *p; p++) {
    size_t i = 0;
    while (i < n && p[i] && std::tolower(uint8_t(p[i])) == std::tolower(uint8_t(word[i]))) i++;
    if (i == n) return p;
  }
  return nullptr;
}

bool zid_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; }

// The application-data folder followed by "forum/" (empty when it cannot
// be built).
void forum_prefix(char *out, size_t size) {
  char path[1024];
  if (wexo_prefix_with_appdata_path("forum/", path) != 0) path[0] = '\0';
  std::snprintf(out, size, "%s", path);
}

}  // namespace

// ------------------------------------------------------------ file names

const char *get_zid_from_filename(const char *name) {
  // Takes the run of lower-case letters, digits, '_' and '-' just before the first ".vn":
  // "carts/My_game-2.vn" gives "y_game-2", since the capital stops the walk back. The result lies
  // in glff_buffer, so the next call overwrites it; it is empty for a null name or when nothing
  // precedes ".vn".
  glff_buffer[0] = '\0';
  if (!name) return glff_buffer;
  const char *dot = find_nocase(name, ".vn");
  if (!dot || dot == name) return glff_buffer;
  const char *start = dot;
  while (start > name && zid_char(start[-1])) start--;
  const size_t n = std::min(size_t(dot - start), sizeof glff_buffer - 1);
  std::memcpy(glff_buffer, start, n);
  glff_buffer[n] = '\0';
  return glff_buffer;
}

int is_forum_cart_file(const char *name) {
  char prefix[1024];
  forum_prefix(prefix, sizeof prefix);
  // The prefix must be tested for emptiness, because strstr finds an empty string in every name.
  return name && prefix[0] && contains(name, prefix) ? 1 : 0;
}

int is_sandboxed_cart_file(const char *) { return 1; }

// ------------------------------------------------------------ CPU charging

// A charge is capped (spend_cpu_cycles) so that the 32-bit counters cannot
// wrap to a refund.
void spend_cpu(int n) {
  if (n < 0) return;
  // The same charge goes to two counters: api_cycles holds the API's share, and the script
  // engine's own counter makes the charge use up the running slice.
  const int32_t cycles = spend_cpu_cycles(n);
  pstate.api_cycles = fx_add(pstate.api_cycles, cycles);
  lua_add_cpu_cycles(cycles);
}

void spend_cpu_8MHz(int n) {
  if (n < 0) return;
  // A charge of 0 still costs one cycle, and the cap keeps a single huge request from overflowing
  // the counters.
  const int32_t cycles = n == 0 ? 1 : std::min(n, 0x40000000);
  pstate.api_cycles = fx_add(pstate.api_cycles, cycles);
  lua_add_cpu_cycles(cycles);
}

int get_cpu_cycles_since_flip(int api_only) { return api_only ? pstate.api_cycles : lua_get_cpu_cycles(); }

void vorn5_register_cycles_spent_in_skipped_frames(int n) {
  if (n < 0) return;
  // The sum is formed in 64 bits, so it cannot overflow before it is clamped.
  pstate.skipped_cycles = int32_t(std::clamp<int64_t>(int64_t(pstate.skipped_cycles) + n, 0, 0x8840000));
}

void vorn5_assert_message(const char *text) {
  pstate.assert_message[0] = '\0';
  if (!text) return;
  std::strncpy(pstate.assert_message, text, 254);
  // strncpy writes no final zero when the text has 254 characters or more, so it is set here.
  pstate.assert_message[254] = '\0';
}

// ------------------------------------------------------------ allocator

namespace {

// Each block carries its charge in front of it. The header is 8 bytes (the
// charge in the first 4) so blocks keep the engine allocator's alignment.
constexpr size_t CHARGE_HEADER = 8;

int32_t &charge_of(void *block) { return *reinterpret_cast<int32_t *>(static_cast<char *>(block) - CHARGE_HEADER); }

// The charge for a new block by the kind of object it holds, not its real size: a table of 56
// bytes is charged 28, a prototype or an upvalue 32 whatever its size. Arrays made while a program
// compiles are free, so the parser's working buffers do not count against the cart.
int64_t charge_new(size_t kind, size_t nsize) {
  const int64_t n = int64_t(nsize);
  switch (kind) {
    case 0: return cs().compiling ? 0 : n / 2;  // arrays, buffers, stacks
    case LUA_TSTRING: return std::max<int64_t>(n - 8, 0);
    case LUA_TTABLE:
    case LUA_TFUNCTION: return n / 2;
    case LUA_TUSERDATA:
    case LUA_TTHREAD:
    case 9:   // function prototypes
    case 10:  // upvalues
      return 32;
    case LUA_TLIGHTUSERDATA: return 0;  // never requested
    default: return n / 2;
  }
}

}  // namespace

void *vorn5_lua_alloc(void *, void *block, size_t osize, size_t nsize) {
  vorn5_cart_state &c = cs();
  if (nsize == 0) {
    if (block) {
      // The stored charge is given back rather than one worked out from osize, because the charge
      // depended on the object's kind and on whether a compile was under way.
      c.heap_bytes -= charge_of(block);
      wexo_free(static_cast<char *>(block) - CHARGE_HEADER);
    }
    return nullptr;
  }
  const int64_t used = c.heap_bytes + c.token_overhead;
  if (used > VORN5_HEAP_LIMIT) {
    // Over the limit: the slice ends at the next instruction and another
    // section runs after a collection. The limit itself is enforced there.
    c.alloc_retry = 1;
    lua_cpu_superyield();
  }
  // Only growth may be refused: the script engine relies on shrinking a block to succeed.
  const bool grows = !block || nsize > osize;
  if (grows && used + int64_t(nsize) > VORN5_HEAP_CEILING) {
    vorn_print_col("host allocation error", 6);
    vorn_print_2_col("%dmb + %dk\n", int(c.heap_bytes / 0x100000), int(nsize / 1024), 6);
    c.suppress_traceback = 1;
    return nullptr;
  }
  if (block) {
    const int32_t old = charge_of(block);
    // A resize keeps the way the block was charged: free stays free, half stays half, anything
    // else pays the full new size. A block of 80 bytes charged 40 that grows to 160 is charged 80,
    // and heap_bytes rises by 40.
    const int64_t charge = old == 0 ? 0 : old == int64_t(osize / 2) ? int64_t(nsize / 2) : int64_t(nsize);
    char *base = static_cast<char *>(wexo_realloc(static_cast<char *>(block) - CHARGE_HEADER, nsize + CHARGE_HEADER));
    // Neither the stored charge nor heap_bytes has been touched yet, so a failed resize leaves the
    // accounting as it was.
    if (!base) return nullptr;
    void *p = base + CHARGE_HEADER;
    charge_of(p) = int32_t(charge);
    c.heap_bytes += charge - old;
    return p;
  }
  char *base = static_cast<char *>(wexo_malloc_(nsize + CHARGE_HEADER));
  if (!base) return nullptr;
  void *p = base + CHARGE_HEADER;
  // For a new block the engine passes the object's type in osize, which is what charge_new
  // switches on.
  const int64_t charge = charge_new(osize, nsize);
  charge_of(p) = int32_t(charge);
  c.heap_bytes += charge;
  return p;
}

// ------------------------------------------------------------ script state

void reset_lua_machine() {
  if (L0_cart) lua_close(L0_cart);
  // Closing the main state also frees the command thread, so all three pointers are dropped
  // together. If no new state can be made they stay null, which run_program and run_slice_section
  // test for.
  L0_cart = L0_command = L0 = nullptr;
  lua_State *L = lua_newstate(vorn5_lua_alloc, nullptr);
  if (!L) return;
  L0_cart = L0 = L;
  L0_command = lua_newthread(L);  // slot 1 of the main thread keeps it alive
  add_c_functions(L);
  lua_gc(L, LUA_GCSETPAUSE, 100);
  lua_gc(L, LUA_GCSETSTEPMUL, 200);
}

void set_lua_thread(int which) { L0 = which ? L0_command : L0_cart; }
lua_State *get_current_L0() { return L0; }

// ------------------------------------------------------------ running a cart

void run_cart() {
  vorn5_cart_state &c = cs();
  vorn5_cart *working = pitem->cart;
  merge_code_from_tabs();
  map_deselect();

  // The waiting parameter becomes this run's and next_param is emptied, so it serves one run only.
  // add_run_chain_item later records run_param from here.
  std::memcpy(c.run_param, c.next_param, sizeof c.run_param);
  c.next_param[0] = c.running_zid[0] = c.cart_string[0] = '\0';

  char file[sizeof c.cart_file];
  std::memcpy(file, c.cart_file, sizeof file);
  char forum[1024];
  forum_prefix(forum, sizeof forum);
  const size_t root = std::strlen(pstate.root_folder);
  // An empty root folder would be found in every name, hence the length test. With the root
  // "/carts/", the file "/carts/a/b.vn" gives the cart_string "a/b.vn"; a forum cart sets
  // running_zid instead and leaves cart_string empty.
  if (root > 0 && contains(file, pstate.root_folder)) {
    std::snprintf(c.cart_string, sizeof c.cart_string, "%s",
                  std::strlen(file) > root ? file + root : "");
  } else if (forum[0] && contains(file, forum)) {
    std::snprintf(c.running_zid, sizeof c.running_zid, "%s", get_zid_from_filename(file));
    app.listing_state = 0;
  } else {
    std::snprintf(c.cart_string, sizeof c.cart_string, "%s", file);
  }
  wexo_debugf("run_cart current_filename: %s running_filename: %s running_cart_zid: %s\n", file, c.cart_string,
              c.running_zid);
  c.last_data_path[0] = '\0';
  app.extpal_deadline_ms = 0;  // the extended-palette glitch may play once more

  reset_lua_machine();
  vorn5_reload(&pstate, c.machine_cart, 0, 0, VORN5_CART_IMAGE_BYTES);

  c.cartdata_id[0] = '\0';
  std::memset(c.menu_labels, 0, sizeof c.menu_labels);
  std::memset(c.menu_selected, 0, sizeof c.menu_selected);

  vorn5_srand(uint32_t(std::time(nullptr)) + uint32_t(wexo_get_time()));

  // This only compiles the code; its first instruction runs in a later slice. The sound and frame
  // rate resets below therefore come before anything the cart sets itself.
  run_program(working ? working->code : "", 0);

  wexo_stop_all_sounds();
  cmusic_stop(0, 0);
  for (wexo_shared_i32 &r : c.audio_registers) r = 0;
  c.current_fps = c.target_fps = 30;
  block_buttons();
  hash_cart(working, c.hash_at_run);
  c.reload_timer = 0;
  app.single_step = 0;
  app.resumable = 1;
  set_draw_display(0);
}

namespace {

bool resume_word(const char *text) {
  return std::strcmp(text, "resume") == 0 || std::strcmp(text, "resume()") == 0 || std::strcmp(text, "r") == 0;
}

// "resume", "resume()", "r", and "." (one frame) pick up the stopped cart.
bool try_resume(const char *text) {
  // An empty line counts as another single step only while single_step is still set from the last
  // one, so run_program must not clear the flag before calling this.
  const bool step = std::strcmp(text, ".") == 0 || (text[0] == '\0' && app.single_step);
  if (!resume_word(text) && !step) return false;
  vorn5_cart_state &c = cs();
  if (!L0_cart || !app.resumable) {
    vorn_print_col("nothing to resume", 6);
    // True means the text has been dealt with, so run_program does not go on to compile "resume"
    // as code.
    return true;
  }
  // A command typed since the stop may have left L0 on the command thread.
  L0 = L0_cart;
  wexo_state.audio_silence = 0;
  c.cart_program = 1;
  c.machine_mode = 1;
  block_buttons();
  app.single_step = 0;
  if (step) {
    app.single_step = 1;
    c.current_fps = c.target_fps;
  }
  return true;
}

// Appends text at *end, never past the buffer's last byte; false when it
// does not fit.
bool append(size_t *end, const char *text, size_t n) {
  // The >= keeps a byte for the final zero. A piece that does not fit is left out whole, with *end
  // unchanged.
  if (*end + n >= sizeof lua_code_buffer) return false;
  std::memcpy(lua_code_buffer + *end, text, n);
  *end += n;
  lua_code_buffer[*end] = '\0';
  return true;
}
bool append(size_t *end, const char *text) { return append(end, text, std::strlen(text)); }

// A one-word system command, or a word with one argument, runs that command
// (the text is not compiled as code); "s" browses; a command line starting
// with "config" goes to the front-end's config command.
void rewrite_command_words(const char *text, size_t *end, int is_command) {
  // Each rewrite starts again at offset 0 and so discards the preprocessed code already in the
  // buffer; run_program adds the footer afterwards. Where "dir" is among the short commands, the
  // line dir games becomes the call ls("games"). An argument containing a double quote is not
  // rewritten, as it would end the string literal early.
  const size_t len = std::strlen(text);
  for (int i = 0; i < short_command_count; i++) {
    const char *word = short_command[i];
    const char *call = std::strcmp(word, "man") == 0 ? "help" : std::strcmp(word, "dir") == 0 ? "ls" : word;
    const size_t n = std::strlen(word);
    if (std::strcmp(text, word) == 0) {
      *end = 0;
      append(end, chunk_header);
      std::snprintf(global_str, sizeof global_str, " %s()", call);
      append(end, global_str);
    } else if (len >= n + 2 && std::strncmp(text, word, n) == 0 && text[n] == ' ' &&
               !std::strchr(text + n + 1, '"')) {
      *end = 0;
      append(end, chunk_header);
      append(end, " ");
      append(end, call);
      append(end, "(\"");
      append(end, text + n + 1);
      append(end, "\")");
    }
  }
  if (std::strcmp(text, "s") == 0) {
    *end = 0;
    append(end, "browse()");
  }
  if (is_command && std::strncmp(text, "config", 6) == 0) {
    const uint8_t after = uint8_t(text[6]);
    // The word must end here, so "configure()" is still compiled as code. text + 7 skips the one
    // separating character.
    if (after == 0 || after <= 32 || after >= 0x80) {
      run_config(after == 0 ? "" : text + 7);
      *end = 0;
      lua_code_buffer[0] = '\0';
    }
  }
}

}  // namespace

// Turns a text into a loaded chunk that is ready to run. On a refusal or a syntax error it returns
// before setting machine_mode to 1, so nothing new starts.
void run_program(const char *text, int is_command) {
  vorn5_cart_state &c = cs();
  if (!text) text = "";
  app.has_draw = 0;
  if (app.error_transcript) {
    wexo_destroy_buffer(app.error_transcript);
    app.error_transcript = nullptr;
  }
  if (try_resume(text)) return;

  app.single_step = 0;
  if (!L0) reset_lua_machine();
  if (!L0) {
    refuse("out of memory", nullptr, 0, 0);
    return;
  }
  add_c_functions_system(L0);
  if (!c.cart_program) {
    // Carts that follow one another share these; a command line starts anew.
    app.printh_files[0] = '\0';
    app.printh_bytes = 0;
  }
  pstate.refund_allowed = contains(text, "__refund_cpu__") ? 0 : 1;
  // A plain text search, not a parse: "function _draw" matches through its leading space, while
  // "x=_draw" does not.
  app.has_draw = contains(text, " _draw") ? 1 : 0;
  pstate.api_cycles = 0;
  pstate.skipped_cycles = 0;
  lua_reset_cpu_cycles();
  lua_set_cpu_cycles_slice_max(SLICE_BUDGET_30);

  char *flat = static_cast<char *>(wexo_malloc_(VORN5_FLATTEN_ROOM));
  char *prep = static_cast<char *>(wexo_malloc_(VORN5_CODE_BUFFER));
  if (!flat || !prep) {
    wexo_free(flat);
    wexo_free(prep);
    refuse("out of memory", nullptr, 0, 0);
    return;
  }
  // Each return from here until both buffers are done with must call this first.
  auto release = [&] {
    wexo_free(flat);
    wexo_free(prep);
  };
  if (vorn5_flatten_includes(text, flat, VORN5_FLATTEN_ROOM) != 0) {
    vorn5_run_failures++;
    release();
    return;
  }

  int32_t overhead = 0;
  if (is_command) {
    L0 = L0_command;
  } else {
    // The limits are checked on the flattened text, so included code counts towards them. A
    // command line skips both checks and has no token overhead.
    const size_t chars = std::strlen(flat);
    if (chars > size_t(VORN5_CHAR_LIMIT)) {
      refuse("program exceeds char limit", "%d / %d chars\n", int(chars), VORN5_CHAR_LIMIT);
      release();
      return;
    }
    const int tokens = count_tokens(flat);
    if (tokens > VORN5_TOKEN_LIMIT) {
      refuse("program too large", "%d / %d tokens\n", tokens, VORN5_TOKEN_LIMIT);
      release();
      return;
    }
    L0 = L0_cart;
    overhead = tokens * VORN5_TOKEN_OVERHEAD;
  }

  // The fixed pieces, then the preprocessed code in the room they leave
  // (the footer's room kept back), then the footer.
  lua_reset_call_state_vorn5(L0);
  // Slot 1 of the cart's stack holds the command thread and must survive, or the collector could
  // free that thread; the command thread's own stack is emptied completely.
  lua_settop(L0, L0 == L0_cart ? 1 : 0);
  std::memset(lua_code_buffer, 0, sizeof lua_code_buffer);
  size_t end = 0;
  append(&end, chunk_header);
  append(&end, glyph_constants_line);
  if (!app.global_api) append(&end, local_alias_line);
  append(&end, ";\n");
  if (std::strcmp(c.running_zid, "19488") == 0 || std::strcmp(c.running_zid, "10388") == 0) append(&end, " nd=0 ");
  const char *footer = is_command ? command_footer : main_loop_footer;
  const size_t footer_room = std::strlen(footer);
  // The 1 is for the final zero. If the pieces so far took 3,000 bytes and the footer needs 500,
  // the code may use the buffer's size less 3,501, so the footer appended later still fits.
  const size_t room = sizeof lua_code_buffer - 1 - end - footer_room;
  if (vorn5_preprocess(flat, prep, room) != 0) {
    refuse("program too large", nullptr, 0, 0);
    release();
    return;
  }
  append(&end, prep);
  release();

  rewrite_command_words(text, &end, is_command);
  append(&end, footer);

  // Set for the load alone, as charge_new makes arrays free while it is 1. On success the load
  // leaves the chunk on top of L0's stack, where lua_resume will find it; on failure it leaves the
  // message that report_syntax_error reads.
  c.compiling = 1;
  const int status = luaL_loadstring(L0, lua_code_buffer);
  c.compiling = 0;
  c.token_overhead = overhead;
  if (status != LUA_OK) {
    c.draw_state.pen_col = 6;
    report_syntax_error(L0, is_command);
    return;
  }
  block_buttons();
  c.buttons_read = 0;
  if (c.pending_command == 1) reset_runtime_state();
  c.machine_mode = 1;
  c.cart_program = is_command ? 0 : 1;
}

// ------------------------------------------------------------ slices

void run_slice() {
  vorn5_cart_state &c = cs();
  // One second's cycles are shared out over the frames: 279,620 a slice at 30 frames, 139,810 at
  // 60. A rate of 0 or less counts as 30.
  lua_set_cpu_cycles_slice_max(0x800000 / (c.current_fps > 0 ? c.current_fps : 30));
  lua_cpu_prepare_for_slice();
  app.menu_item_chosen = 0;
  if (continue_print_text()) return;
  // Another section follows only if the allocator set alloc_retry during the last one. It begins
  // with a collection and then resumes the program where it yielded; the fixed count keeps a
  // program that stays over the limit from holding up the frame.
  for (int i = 0; i < VORN5_SLICE_SECTIONS; i++) {
    c.alloc_retry = 0;
    run_slice_section();
    if (!c.alloc_retry) break;
  }
}

void run_slice_section() {
  vorn5_cart_state &c = cs();
  if (!L0) return;
  lua_State *L = L0;
  // The collector is switched on only for the work before the resume and stopped again ahead of
  // it, so the program runs without automatic collection. A program with 65 or more strikes gets a
  // full collection each time instead of a step.
  lua_gc(L, LUA_GCRESTART, 0);
  const bool running = lua_gc(L, LUA_GCISRUNNING, 0) != 0;
  if (running) {
    if (c.gc_strikes >= 65)
      lua_gc(L, LUA_GCCOLLECT, 0);
    else
      lua_gc(L, LUA_GCSTEP, 200);
  }
  auto used = [&] { return c.heap_bytes + c.token_overhead; };
  if (used() > VORN5_HEAP_LIMIT && running) {
    // Several sections can run in one frame, but they add at most one strike between them.
    if (last_strike_frame != pstate.ticks) {
      c.gc_strikes++;
      last_strike_frame = pstate.ticks;
    }
    lua_gc(L, LUA_GCCOLLECT, 0);
    // The program is given up only if it is still above the limit after both a full and an
    // emergency collection.
    if (used() > VORN5_HEAP_LIMIT) {
      const int64_t before = used();
      if (lua_gc(L, LUA_GCISRUNNING, 0))
        luaC_fullgc(L, 1);
      else
        wexo_debug("gc not running; could not perform emergency collection\n");
      wexo_debugf("gc hard collect: %d -> %d (overhead:%d)\n", int(before), int(used()), int(c.token_overhead));
      if (used() > VORN5_HEAP_LIMIT) {
        // This closes the state L belongs to, so L must not be used afterwards; hence the return.
        reset_lua_machine();
        suspend_program();
        refuse("out of memory", nullptr, 0, 0);
        return;
      }
    }
  }
  lua_gc(L, LUA_GCSTOP, 0);

  if (c.machine_mode == 1 && c.editor_view == 0) {
    lua_cpu_prepare_for_resume();
    const int status = lua_resume(L, nullptr, 0);
    if (status == LUA_YIELD) {
      c.machine_mode = 1;
    } else if (status == LUA_OK) {
      // Compared before suspend_program, which may reassign L0_cart. Only the end of the cart
      // itself clears resumable; when a command ends, a stopped cart can still be resumed.
      const bool cart_thread = L == L0_cart;
      suspend_program();
      if (cart_thread) app.resumable = 0;
    } else if (pstate.reset_glitch_counter <= 0) {
      // Suspending first resets the camera, the clip and machine_mode, so the report prints at the
      // prompt's settings and, in exec mode, goes to standard output.
      suspend_program();
      report_runtime_error(L);
    }
  }

  // The subtraction is unsigned, so it holds across a wrap of the clock: saved at 0x7fffff00 and
  // now 0x80000200 gives 0x300, or 768.
  if (c.cartdata_dirty && int32_t(uint32_t(wexo_get_time()) - uint32_t(c.cartdata_saved_at)) > 1000) {
    save_cdata();
    c.cartdata_saved_at = wexo_get_time();
  }
}

// ------------------------------------------------------------ stopping

void suspend_program() {
  // While reset_glitch_counter is above 0 the program cannot be stopped; run_slice_section skips
  // the error report under the same condition.
  if (pstate.reset_glitch_counter > 0) return;
  vorn5_cart_state &c = cs();
  vorn5_draw_state &d = c.draw_state;
  // The end of a command skips this block, so it leaves the sound and most draw settings alone.
  if (c.cart_program) {
    L0_cart = L0;
    wexo_state.audio_silence = 1;
    save_cdata();
    // Each clear keep-on-stop bit of 0x5f2e resets its group.
    const uint8_t keep = c.ram_mirror[0x5f2e];
    // With 0x41 in the byte, for example, the screen palette and the pen colour are kept and the
    // other six groups are reset.
    if (!(keep & 0x01)) reset_screen_palette(d);
    if (!(keep & 0x02)) vorn5_poke(&pstate, c.machine_cart, 0x5f5f, 0);
    if (!(keep & 0x04))
      for (wexo_shared_i32 &r : c.audio_registers) r = 0;
    if (!(keep & 0x08)) {
      d.bitplane_byte = 0xff;
      d.bitplane_write_mask = 0x0f;
      d.bitplane_read_mask = 0x0f;
    }
    if (!(keep & 0x10)) {
      for (int a = 0x5f58; a <= 0x5f5b; a++) vorn5_poke(&pstate, c.machine_cart, a, 0);
      reload_font();
    }
    if (!(keep & 0x20)) d.fill_pattern = 0;
    if (!(keep & 0x40)) d.pen_col = 6;
    if (!(keep & 0x80)) {
      vorn5_poke(&pstate, c.machine_cart, 0x5f54, 0);
      vorn5_poke(&pstate, c.machine_cart, 0x5f55, 0x60);
    }
  }
  c.machine_mode = 0;
  pstate.frame_started = 0;
  // The camera is saved before it is zeroed, for continue_program to put back.
  cam_x0 = d.camera_x;
  cam_y0 = d.camera_y;
  d.camera_x = d.camera_y = 0;
  d.clip_x0 = d.clip_y0 = 0;
  d.clip_x1 = d.clip_y1 = 128;
  update_gfx_clipping();
  set_draw_display(0);
  d.cursor_x = 0;
  d.print_home_x = 0;
  // 122 leaves six of the 128 rows for a line of text at the cursor.
  d.cursor_y = std::clamp(d.cursor_y, 0, 122);
  if (c.cart_program) {
    while (wexo_keypressed()) wexo_readkey();
  }
  if (pstate.exec_mode) wexo_quit = 1;
  app.download_state = 0;
  wexo_reset_clip(pstate.screen_bitmap);
}

// Puts back the camera and display that suspend_program changed. It relies on cam_x0 and cam_y0
// from that stop and does not touch the clip rectangle, L0 or the sound.
void continue_program() {
  vorn5_cart_state &c = cs();
  vorn5_draw_state &d = c.draw_state;
  c.machine_mode = 1;
  d.camera_x = cam_x0;
  d.camera_y = cam_y0;
  update_gfx_clipping();
  set_draw_display(pstate.display_index);
}

// ------------------------------------------------------------ frame rate

void update_frame_rate() {
  vorn5_cart_state &c = cs();
  // The oldest sample drops out at the front and the newest goes in at index 29. Zero samples are
  // left out of the average: ten of 60 and twenty of 0 give 60, not 20.
  std::memmove(c.fps_samples, c.fps_samples + 1, sizeof c.fps_samples - sizeof c.fps_samples[0]);
  c.fps_samples[29] = wexo_get_fps();
  int64_t sum = 0;
  int counted = 0;
  for (int32_t s : c.fps_samples) {
    sum += s;
    if (s != 0) counted++;
  }
  int64_t avg = sum / (counted > 0 ? counted : 1);

  const int64_t cycles = int64_t(c.cpu_marks[2]) - int64_t(c.cpu_marks[0]);
  int64_t peak;
  if (cycles > 0) {
    const int64_t budget = 0x800000 / (c.target_fps != 0 ? c.target_fps : 30);
    // The load is a fraction of the frame's budget in units of 1/65536: at a target of 30, 139,810
    // cycles of 279,620 give 32,768, one half. The peak is the larger of this load and the
    // previous one, so a single light frame does not raise the rate.
    const int32_t load = int32_t(cycles * 65536 / budget);
    peak = c.cpu_load == 0 ? load : std::max(c.cpu_load, load);
    c.cpu_load_prev = c.cpu_load;
    c.cpu_load = load;
  } else {
    // Sixteen times the budget, which fails both load tests below, so the rate is not raised
    // without a measurement.
    peak = 0x100000;
  }

  int64_t busy = int64_t(c.time_marks[2]) - int64_t(c.time_marks[0]);
  if (busy < 0) return;
  const bool active = wexo_is_app_active() != 0;
  busy += c.fps_strikes + std::max(app.draw_ms, 0) + (active ? cconfig.foreground_sleep_ms : cconfig.background_sleep_ms);

  // With host control below 2, this average makes the drop from 60 impossible and passes the speed
  // test for going back up.
  if (app.host_framerate_control < 2) avg = 10000;
  // Each decision below leaves its number in the current history entry.
  int32_t &code = app.perf_history[std::clamp(app.perf_index, 0, VORN5_PERF_HISTORY - 1)].words[7];

  // A request counts only at the full rate and is cleared either way: 60 becomes 30, and a second
  // request while still at 30 with a target of 60 is lost.
  const bool halve = app.halve_request && c.current_fps == c.target_fps;
  app.halve_request = 0;
  if (halve) {
    code = 9;
    c.current_fps /= 2;
    return;
  }
  if (c.current_fps == 60 && avg <= 59 && c.target_fps == 60) {
    const int32_t now = wexo_get_time();
    code = 8;
    c.current_fps = 30;
    if (active && int64_t(now) - int64_t(c.last_fps_drop) <= 1999) {
      code = 10;
      // A drop within 1,999 of the previous one adds a strike, up to 5. Strikes are added to busy
      // above, so a measured 13 with 4 strikes reaches 17 and no longer passes the test for
      // returning to 60.
      c.fps_strikes = std::min(c.fps_strikes, 4) + 1;
    }
    c.last_fps_drop = now;
    return;
  }
  if (c.current_fps < c.target_fps) {
    // Going back up needs a peak load below about 98.5% of the budget. A target of 30 is excused
    // from the busy test.
    if (avg >= c.target_fps && peak <= 0xfbff &&
        (app.host_framerate_control < 2 || c.target_fps == 30 || busy < 17)) {
      code = 11;
      c.current_fps = c.target_fps;
      return;
    }
    if (peak <= 0xf7ff) code = 2;
  }
}
