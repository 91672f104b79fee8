// The console's messages and its error reports.
//
// A message goes to standard output in exec mode while no program runs (or
// with -export); otherwise to the prompt screen at the print cursor, 32
// characters a 6-pixel line, its rows cleared first. The reports turn the
// chunk lines the script core names into (tab, line) with find_tab_line and
// print, in their colours: 14 headlines, 7 quoted source lines, 6 messages,
// 13 traceback lines.
//
// Invariants: every text assembled in a fixed buffer (global_str, the
// syntax text, the runtime copy, a traceback line) is cut to that buffer;
// texts that come from a cart (its error messages, function names, source
// lines) are never used as formats.
#include <cstdio>
#include <cstring>

#include "vlauxlib.h"
#include "vlua.h"
#include "vorn5_app.h"
#include "vorn5_code_tabs.h"
#include "vorn5_frontend.h"
#include "vorn5_machine.h"
#include "vorn5_report.h"
#include "vorn5_runtime.h"
#include "vs_parser.h"
#include "wexo_bitmap.h"
#include "wexo_ctext.h"
#include "wexo_mem.h"
#include "wexo_stream.h"
#include "wexo_text.h"

char syntax_error_buffer[VORN5_SYNTAX_ERROR_SIZE];

namespace {

constexpr size_t kRuntimeCopy = 0x2000;
constexpr size_t kTracebackLine = 512;
constexpr int kTracebackLines = 10;
constexpr int kCharsPerLine = 32;
constexpr int kLineHeight = 6;

char *nth_line_buffer = nullptr;

// The error value a report shows, as text: a string as it is, a number in
// the script's number text (made in a protected call: it allocates), any
// other value named by its kind.
char message_copy[0x2000];

int number_text_body(lua_State *L) {
  size_t len = 0;
  const char *text = lua_tolstring(L, 2, &len);
  std::snprintf(message_copy, sizeof message_copy, "%s", text != nullptr ? text : "");
  return 0;
}

const char *top_message(lua_State *L) {
  if (L == nullptr || lua_gettop(L) < 1) return nullptr;
  const int type = lua_type(L, -1);
  if (type == LUA_TSTRING) return lua_tostring(L, -1);
  message_copy[0] = '\0';
  if (type == LUA_TNUMBER) {
    if (!lua_checkstack(L, 1)) return nullptr;
    lua_pushvalue(L, -1);
    if (luaL_hostcall(L, number_text_body, nullptr, 1) != LUA_OK) lua_pop(L, 1);
  } else {
    std::snprintf(message_copy, sizeof message_copy, "(error object is a %s value)", lua_typename(L, type));
  }
  return message_copy;
}

// Copies text into a fixed buffer, cut to it.
void copy_cut(char *dest, size_t room, const char *text, size_t len) {
  if (len >= room) len = room - 1;
  std::memcpy(dest, text, len);
  dest[len] = '\0';
}

}  // namespace

void (*vorn5_print_watch)(const char *text, int colour) = nullptr;

void vorn_print_col(const char *text, int colour) {
  if (text == nullptr) text = "";
  if (vorn5_print_watch) vorn5_print_watch(text, colour);
  vorn5_cart_state &cs = pstate.cart_state;
  if (pstate.exec_mode && (cs.machine_mode == 0 || app.export_mode)) {
    // One line each: a text that ends in a newline gets no second one.
    size_t n = std::strlen(text);
    if (n > 0 && text[n - 1] == '\n') n--;
    std::fwrite(text, 1, n, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return;
  }
  vorn5_draw_state &d = cs.draw_state;
  const int n = int(std::strlen(text));
  // Make room for the lines a long text takes (the screen may scroll), then
  // write it from where it starts.
  const int extra = n > kCharsPerLine ? (n + kCharsPerLine - 1) / kCharsPerLine - 1 : 0;
  for (int i = 0; i < extra; i++) cursor_cr();
  d.cursor_y -= extra * kLineHeight;
  const int rows = (n > 0 ? (n - 1) / kCharsPerLine : 0) * kLineHeight + kLineHeight - 1;
  wexo_rectfill(pstate.screen_bitmap, 0, d.cursor_y, 127, d.cursor_y + rows, 0);
  wexo_draw_text_ex(pstate.screen_bitmap, text, pstate.font_pod, d.cursor_x, d.cursor_y,
                    WEXO_TEXT_ONE_COLOUR | WEXO_TEXT_WRAP, uint32_t(colour));
  d.cursor_y += extra * kLineHeight;
  cursor_cr();
}

void vorn_print(const char *text) { vorn_print_col(text, 6); }

void vorn_print_2_col(const char *format, int a, int b, int colour) {
  std::snprintf(global_str, sizeof global_str, format, a, b);
  vorn_print_col(global_str, colour);
}

void vorn_print_2(const char *format, int a, int b) { vorn_print_2_col(format, a, b, 6); }

void error_vorn_print_col(const char *text, int colour) {
  if (text == nullptr) text = "";
  vorn_print_col(text, colour);
  const size_t n = std::strlen(text);
  if (app.error_transcript == nullptr) app.error_transcript = wexo_create_buffer(16);
  cfile *t = app.error_transcript;
  if (t == nullptr || n > size_t(WEXO_BLOCK_LIMIT) - size_t(t->length) - 17) return;
  wexo_allocate_buffer_size(t, t->length + int32_t(n) + 16);
  wexo_fwrite(text, 1, n, t);
  wexo_fwrite("\n", 1, 1, t);
}

void navigate_to_error_line(int line, int tab) {
  ctext *t = pstate.current_tab;
  if (line <= 0 || t == nullptr || t->text == nullptr) return;
  if (line == ctext_get_line_number_for_pos(t->text, t->cursor) + 1) return;
  set_code_tab(tab);
  t->cursor = t->sel_start = t->sel_end = ctext_get_pos_for_line_number(t->text, line - 1);
  ctext_bound_scrolling_to_cursor(t, 52);
  app.error_line = line;
}

const char *get_nth_line_ex(const char *text, int n, int flatten) {
  wexo_free(nth_line_buffer);
  nth_line_buffer = nullptr;
  if (text == nullptr) return "";
  const char *source = text;
  char *flat = nullptr;
  if (flatten) {
    flat = static_cast<char *>(wexo_malloc(VORN5_FLATTEN_ROOM));
    if (flat != nullptr && vorn5_flatten_includes(text, flat, VORN5_FLATTEN_ROOM) == 0) source = flat;
  }
  const char *p = source;
  for (int i = 1; i < n && p != nullptr; i++) {
    p = std::strchr(p, '\n');
    if (p != nullptr) p++;
  }
  // Past the last line; a final newline starts no line of its own.
  const bool found = n >= 1 && p != nullptr && *p != '\0';
  const char *line = found ? p : "<eof>";
  const size_t len = found ? std::strcspn(line, "\n") : std::strlen(line);
  nth_line_buffer = static_cast<char *>(wexo_malloc(len + 1));
  if (nth_line_buffer != nullptr) copy_cut(nth_line_buffer, len + 1, line, len);
  wexo_free(flat);
  return nth_line_buffer != nullptr ? nth_line_buffer : "";
}

const char *get_nth_line(const char *text, int n) { return get_nth_line_ex(text, n, 1); }
const char *get_nth_line_raw(const char *text, int n) { return get_nth_line_ex(text, n, 0); }

const char *extract_syntax_error(const char *message, int with_position) {
  if (message == nullptr) return nullptr;
  if (std::strstr(message, "_end_of_program") != nullptr) return nullptr;  // the error lies in the footer
  if (const char *close = std::strstr(message, "to close '")) {
    int line = 0, tab = 0;
    if (const char *at = std::strstr(message, "at line ")) {
      if (std::sscanf(at + 8, "%d (tab %d)", &line, &tab) < 2) tab = 0;
    }
    const char *word = close + 10;
    const int word_len = int(std::strcspn(word, "'"));
    if (with_position)
      std::snprintf(global_str, sizeof global_str, "unclosed %.*s at line %d (tab %d)\n", word_len, word, line, tab);
    else
      std::snprintf(global_str, sizeof global_str, "unclosed %.*s", word_len, word);
    error_vorn_print_col(global_str, 6);
    if (line > 0) navigate_to_error_line(line, tab);
    return nullptr;
  }
  const char *text = message;
  if (const char *colon = std::strrchr(message, ':')) text = std::strlen(colon + 1) >= 2 ? colon + 2 : "";
  copy_cut(syntax_error_buffer, sizeof syntax_error_buffer, text, std::strlen(text));
  return syntax_error_buffer;
}

void extract_runtime_error(const char *message) {
  static char copy[kRuntimeCopy];
  std::memset(copy, 0, sizeof copy);
  if (message != nullptr) copy_cut(copy, sizeof copy, message, std::strlen(message));
  if (std::strstr(copy, "-- vorn-5 header") != nullptr) {
    // A message with the chunk position: only these two kinds are shown.
    if (std::strstr(copy, "assertion failed") != nullptr) {
      error_vorn_print_col("assertion failed", 6);
      if (pstate.assert_message[0] != '\0') error_vorn_print_col(pstate.assert_message, 7);
    }
    if (char *from = std::strstr(copy, "position out of bounds")) {
      const size_t n = std::strlen(from);
      if (n > 0) from[n - 1] = '\0';
      error_vorn_print_col(from, 6);
    }
    return;
  }
  if (std::strcmp(copy, "not enough memory") != 0) error_vorn_print_col(copy, 6);
}

namespace {

// One line of the traceback text, mapped and printed (see print_traceback).
void print_traceback_line(const char *line) {
  if (std::strstr(line, "stack traceback") != nullptr || std::strstr(line, "'_mainloop") != nullptr) return;
  const char *colon = std::strchr(line, ':');
  int chunk_line = 0;
  if (colon == nullptr || std::sscanf(colon + 1, "%d", &chunk_line) != 1 || chunk_line <= 0) return;
  int tab = 0;
  if (const char *fn = std::strstr(line, "in function '")) {
    const char *name = fn + 13;
    const char *end = std::strchr(name, '\'');
    if (end == nullptr) return;
    const int mapped = find_tab_line(chunk_line, &tab);
    std::snprintf(global_str, sizeof global_str, "in %.*s line %d (tab %d)", int(end - name), name, mapped, tab);
    vorn_print_col(global_str, 13);
  } else if (std::strstr(line, "in main chunk") != nullptr) {
    const int mapped = find_tab_line(chunk_line, &tab);
    if (mapped < 0) return;
    std::snprintf(global_str, sizeof global_str, "at line %d (tab %d)", mapped, tab);
    error_vorn_print_col(global_str, 13);
  }
}

}  // namespace

void print_traceback(lua_State *L) {
  // Room for the function and its one result.
  if (L == nullptr || L0 == nullptr || !lua_checkstack(L, 2) || !lua_checkstack(L0, 2)) return;
  lua_getglobal(L, "__trace");
  if (L != L0) lua_xmove(L, L0, 1);
  if (lua_pcall(L0, 0, 1, 0) != LUA_OK || lua_type(L0, -1) != LUA_TSTRING) {
    lua_pop(L0, 1);
    return;
  }
  // The text is copied out before the value is popped.
  size_t len = 0;
  const char *trace = lua_tolstring(L0, -1, &len);
  char *text = static_cast<char *>(wexo_malloc(len + 1));
  if (text != nullptr) copy_cut(text, len + 1, trace, len);
  lua_pop(L0, 1);
  if (text == nullptr) return;
  const char *p = text;
  for (int i = 0; i < kTracebackLines && *p != '\0'; i++) {
    const size_t n = std::strcspn(p, "\n");
    char line[kTracebackLine];
    copy_cut(line, sizeof line, p, n);
    print_traceback_line(line);
    p += n;
    if (*p == '\n') p++;
  }
  wexo_free(text);
}

void report_syntax_error(lua_State *L, int is_command) {
  vorn5_run_failures++;
  const char *message = top_message(L);
  const char *text = nullptr;
  const char *searched = lua_code_buffer;
  if (is_command) {
    error_vorn_print_col("syntax error", 14);
    text = extract_syntax_error(message, 0);
  } else {
    int tab = 0;
    const int line = find_tab_line(vorn5_last_line_number, &tab);
    if (line == 0) {
      error_vorn_print_col("syntax error", 14);
      text = extract_syntax_error(message, 1);
    } else {
      navigate_to_error_line(line, tab);
      std::snprintf(global_str, sizeof global_str, "syntax error line %d (tab %d)", line, tab);
      error_vorn_print_col(global_str, 14);
      searched = get_nth_line_ex(pitem[0].cart != nullptr ? pitem[0].cart->code : nullptr,
                                 vorn5_last_line_number - VORN5_CHUNK_HEADER_LINES, 1);
      error_vorn_print_col(searched, 7);
      text = extract_syntax_error(message, 0);
    }
  }
  if (text != nullptr && std::strcmp(text, "unexpected symbol near 'end'") == 0 &&
      std::strstr(searched, "end") == nullptr)
    text = "unexpected end of line";
  if (text != nullptr) error_vorn_print_col(text, 6);
}

void report_runtime_error(lua_State *L) {
  vorn5_run_failures++;
  vorn5_cart_state &cs = pstate.cart_state;
  if (cs.cart_program) {
    const int failing = vorn5_runtime_line;
    if (failing >= 3) {
      const char *source = get_nth_line_ex(pitem[0].cart != nullptr ? pitem[0].cart->code : nullptr,
                                           failing - VORN5_CHUNK_HEADER_LINES, 1);
      int tab = 0;
      const int line = find_tab_line(failing, &tab);
      if (tab < count_visible_tabs() && line > 0) {
        std::snprintf(global_str, sizeof global_str, "runtime error line %d tab %d", line, tab);
        error_vorn_print_col(global_str, 14);
        error_vorn_print_col(source, 7);
        navigate_to_error_line(line, tab);
      } else {
        error_vorn_print_col("runtime error", 14);
      }
    }
  } else {
    error_vorn_print_col("runtime error", 14);
  }
  lua_State *T = L0 != nullptr ? L0 : L;
  extract_runtime_error(top_message(T));
  if (pstate.assert_message[0] != '\0') error_vorn_print_col(pstate.assert_message, 6);
  if (cs.suppress_traceback) {
    cs.suppress_traceback = 0;
  } else if (cs.cart_program) {
    print_traceback(T);
  }
}
