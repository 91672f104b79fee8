// The value serializer and the code tabs' letter-style copy.
#include "vorn5_serialize.h"

#include <cstring>

#include "vlua.h"
#include "vorn5_app.h"
#include "vorn5_code_tabs.h"
#include "vorn5_machine.h"
#include "wexo_ctext.h"

char escaped_str_buf[ESCAPED_STR_BUF_SIZE];

const char *escape_string(const char *text) {
  size_t n = 0;
  for (const char *p = text ? text : ""; *p; p++) {
    const size_t need = *p == '"' ? 2 : 1;
    if (n + need > size_t(ESCAPED_STR_BUF_SIZE) - 1) break;
    if (*p == '"') escaped_str_buf[n++] = '\\';
    escaped_str_buf[n++] = *p;
  }
  escaped_str_buf[n] = '\0';
  return escaped_str_buf;
}

namespace {

// The script text of the number at the top of the stack (a copy is
// converted), without a trailing ".0".
void append_number_text(lua_State *L, int index, std::string &out) {
  lua_pushvalue(L, index);
  size_t len = 0;
  const char *s = lua_tolstring(L, -1, &len);
  std::string text(s ? s : "", s ? len : 0);
  lua_pop(L, 1);
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
  out += text;
}

void append_table(lua_State *L, int index, std::string &out, int depth, int max_depth) {
  out += '{';
  int32_t position = 1;
  bool first = true;
  lua_pushnil(L);
  while (lua_next(L, index)) {
    // Stack: key at -2, value at -1.
    const int key_type = lua_type(L, -2);
    if (key_type == LUA_TNUMBER || key_type == LUA_TSTRING) {
      if (!first) out += ',';
      first = false;
      const int value = lua_absindex(L, -1);
      if (key_type == LUA_TNUMBER && lua_tonumber(L, -2) == lua_Number(uint32_t(position) << 16)) {
        position++;
      } else if (key_type == LUA_TNUMBER) {
        out += '[';
        append_number_text(L, lua_absindex(L, -2), out);
        out += "]=";
      } else {
        size_t len = 0;
        const char *k = lua_tolstring(L, -2, &len);  // a string key converts to itself
        out.append(k ? k : "", k ? len : 0);
        out += '=';
      }
      stringify_object(L, value, out, depth + 1, max_depth);
    }
    lua_pop(L, 1);
  }
  out += '}';
}

}  // namespace

int32_t stringify_object(lua_State *L, int index, std::string &out, int depth, int max_depth) {
  index = lua_absindex(L, index);
  switch (lua_type(L, index)) {
    case LUA_TBOOLEAN: out += lua_toboolean(L, index) ? "true" : "false"; break;
    case LUA_TNUMBER: append_number_text(L, index, out); break;
    case LUA_TSTRING: {
      size_t len = 0;
      const char *s = lua_tolstring(L, index, &len);
      // escape_string reads up to the first zero byte, as the text it quotes.
      out += '"';
      out += escape_string(std::string(s ? s : "", s ? len : 0).c_str());
      out += '"';
      break;
    }
    case LUA_TTABLE:
      if (depth < max_depth && depth < STRINGIFY_MAX_NESTING && lua_checkstack(L, 4)) {
        append_table(L, index, out, depth, max_depth);
        break;
      }
      out += "nil";
      break;
    default: out += "nil"; break;
  }
  return int32_t(out.size());
}

// Nothing else writes a tab's letter-style switch and a new tab starts with
// it at 0, so while neither the setting nor the set of tabs has changed
// since the last copy every tab still holds the setting. The copy then
// skips the 16 tabs: they lie in 16 separate blocks that a pass would
// otherwise read from cold memory every time (the setting never changes in
// the player).
void update_punycode_encoding() {
  static bool copied = false;
  static uint32_t copied_generation = 0;
  static int32_t copied_mode = 0;
  if (copied && copied_generation == vorn5_code_tabs_generation && copied_mode == app.punycode_mode) return;
  for (ctext *t : pstate.code_tabs)
    if (t) t->letter_style = app.punycode_mode;
  copied = true;
  copied_generation = vorn5_code_tabs_generation;
  copied_mode = app.punycode_mode;
}
