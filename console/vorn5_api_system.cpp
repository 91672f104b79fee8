// System bindings: print, printh (standard output, the clipboard, log files), tostr,
// time, and stat, the console's query of everything from memory and CPU to
// the synthesizer, the devkit keyboard and mouse, dates and the run's
// identity.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/wexo_events.h"
#include "platform/wexo_joystick.h"
#include "platform/wexo_video.h"
#include "vlua.h"
#include "vorn5_api.h"
#include "vorn5_api_args.h"
#include "vorn5_api_draw.h"
#include "vorn5_app.h"
#include "vorn5_audio.h"
#include "vorn5_fixmath.h"
#include "vorn5_frontend.h"
#include "vorn5_memory.h"
#include "vorn5_print.h"
#include "vorn5_printh.h"
#include "vorn5_run_chain.h"
#include "vorn5_runtime.h"
#include "vorn5_serial.h"
#include "wexo_config.h"
#include "wexo_core.h"
#include "wexo_file.h"
#include "wexo_glyphs.h"
#include "wexo_mem.h"
#include "wexo_string.h"
#include "wexo_system.h"

namespace {

// The text of a value as print and printh take it: strings and numbers as
// their text, booleans as "true"/"false", anything else its type name in
// square brackets. Converting a number allocates (inside the binding's call).
const char *value_text(lua_State *L, int k, size_t *len) {
  switch (lua_type(L, k)) {
    case LUA_TSTRING:
    case LUA_TNUMBER: return lua_tolstring(L, k, len);
    case LUA_TBOOLEAN: {
      const char *s = lua_toboolean(L, k) ? "true" : "false";
      *len = std::strlen(s);
      return s;
    }
    default: {
      const char *s = lua_pushfstring(L, "[%s]", lua_typename(L, lua_type(L, k)));
      *len = std::strlen(s);
      return s;
    }
  }
}

}  // namespace

// print(text, [x, y], [c]): the colour argument is the second of two or the
// fourth; a position (three or more arguments) sets the cursor and the print
// home x. Without a position the text goes at the cursor and scrolls (and
// wraps at the right edge while no cart program runs). Returns the largest x
// reached, or, when the text waits for frames, ends the frame at once.
int vn_print(lua_State *L) {
  const int n = lua_gettop(L);
  if (n == 0) return 0;
  size_t len = 0;
  const char *text = value_text(L, 1, &len);
  vorn5_cart_state &cs = pstate.cart_state;
  vorn5_draw_state &d = cs.draw_state;
  int colour = d.pen_col & 15;
  const int colour_arg = n == 2 ? 2 : n >= 4 ? 4 : 0;
  if (colour_arg) {
    apply_colour(api_raw(L, colour_arg));
    colour = api_int(L, colour_arg) & 0xff;
  }
  int flags = 0;
  if (n >= 3) {
    d.cursor_x = d.print_home_x = api_int(L, 2);
    d.cursor_y = api_int(L, 3);
  } else {
    flags = VORN5_PRINT_SCROLL | (cs.cart_program ? 0 : VORN5_PRINT_WRAP);
  }
  print_max_x = 0;
  if (vorn5_print_text(pstate.screen_bitmap, text, len, flags, colour) == 0) {
    lua_pushinteger(L, print_max_x);
    return 1;
  }
  vn_flip(L);
  return 0;
}

int vn_printh(lua_State *L) {
  const int n = lua_gettop(L);
  if (n == 0) return 0;
  size_t len = 0;
  const char *text = value_text(L, 1, &len);
  if (n == 1) {
    // Standard output, in the file encoding (UTF-8 with the letters kept).
    char *converted = convert_glyphs_to_escaped_ex(text, nullptr, 0, 1);
    std::fputs(converted ? converted : text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    wexo_free(converted);
    return 0;
  }
  // A target with no text form means nothing happens.
  if (!api_has_text(L, 2)) return 0;
  const char *target = lua_tostring(L, 2);
  if (std::strcmp(target, "@clip") == 0) {
    char *converted = convert_glyphs_to_escaped_ex(text, nullptr, 0, 1);
    if (!converted) return 0;
    wexo_set_clipboard_text(converted);
    wexo_free(app.clip_text);
    app.clip_text = converted;
    return 0;
  }
  return vorn5_printh_file(L, text, len, target, lua_toboolean(L, 3), lua_toboolean(L, 4));
}

int vn_tostr(lua_State *L) {
  spend_cpu(2);
  const int n = lua_gettop(L);
  if (n == 0) {
    lua_pushliteral(L, "");
    return 1;
  }
  switch (lua_type(L, 1)) {
    case LUA_TBOOLEAN: lua_pushstring(L, lua_toboolean(L, 1) ? "true" : "false"); return 1;
    case LUA_TSTRING: lua_pushvalue(L, 1); return 1;
    case LUA_TNUMBER: break;
    default: lua_pushfstring(L, "[%s]", lua_typename(L, lua_type(L, 1))); return 1;
  }
  const uint32_t raw = uint32_t(lua_tonumber(L, 1));
  uint32_t flags = 0;
  if (n >= 2) {
    flags = lua_type(L, 2) == LUA_TBOOLEAN ? (lua_toboolean(L, 2) ? 1u : 0u)
                                            : uint32_t(api_int(L, 2)) & 0xff;
  }
  char text[32];
  if (flags & 1) {
    if (flags & 2)
      std::snprintf(text, sizeof text, "0x%08x", raw);
    else
      std::snprintf(text, sizeof text, "0x%04x.%04x", raw >> 16, raw & 0xffff);
  } else if (flags & 2) {
    std::snprintf(text, sizeof text, "%d", int32_t(raw));
  } else {
    lua_pushvalue(L, 1);
    lua_tolstring(L, -1, nullptr);  // the number text, in place
    return 1;
  }
  lua_pushstring(L, text);
  return 1;
}

// Seconds at 1/60 s resolution: ticks x 65536 / 60 as a raw 16.16 value,
// wrapping after 32767 seconds of ticks.
int vn_time(lua_State *L) {
  const int64_t raw = int64_t(pstate.ticks) * 65536 / 60;
  lua_pushnumber(L, fx_wrap(uint32_t(uint64_t(raw))));
  return 1;
}

namespace {

// Memory in KiB: heap + token overhead in bytes, capped at 0x200000, as
// bytes x 64 in raw 16.16.
void push_memory(lua_State *L) {
  int64_t bytes = pstate.cart_state.heap_bytes + pstate.cart_state.token_overhead;
  if (bytes < 0) bytes = 0;
  if (bytes > 0x200000) bytes = 0x200000;
  lua_pushnumber(L, lua_Number(bytes * 64));
}

// The index of a sound effect among the machine cart's 64, or -1.
int sfx_index(const sfx_record *sfx) {
  const vorn5_cart *cart = pstate.cart_state.machine_cart;
  if (!cart || !sfx) return -1;
  for (int i = 0; i < VORN5_SFX_COUNT; i++)
    if (&cart->sfx[i] == sfx) return i;
  return -1;
}

// What the synthesizer plays now (stat 16-26): per sound channel the sfx
// index and its note position, taken from the music channel four above
// when the sound channel has none; the song's pattern, patterns played and
// ticks, -1 while no song plays.
int audio_stat(int n) {
  if (n >= 16 && n <= 19) {
    const int i = sfx_index(wexo_get_vorn5_channel_sfx(n - 16));
    return i >= 0 ? i : sfx_index(wexo_get_vorn5_channel_sfx(n - 12));
  }
  if (n >= 20 && n <= 23) {
    for (int channel : {n - 20, n - 16}) {
      const sfx_record *sfx = wexo_get_vorn5_channel_sfx(channel);
      if (sfx) return wexo_get_sfx_playing_note(sfx);
    }
    return -1;
  }
  if (!wexo_music_is_playing()) return -1;
  switch (n) {
    case 24: return wexo_state.current_pattern;
    case 25: return wexo_state.patterns_advanced;
    case 26: return wexo_get_vorn5_song_ticks();
    default: return 0;
  }
}

// The quantity of stat n - 30 (46-56) from the front-end's audio moment
// cache: per channel the sfx index and its note, then the song's pattern,
// patterns played and ticks; -1 where the record holds no sfx.
int audio_moment_stat(int n) {
  const mixer_state_record &r = app.audio_moment[n <= 49 ? n - 46 : n <= 53 ? n - 50 : 4];
  if (!r.sfx) return -1;
  if (n <= 49) return sfx_index(r.sfx);
  if (n <= 53) return r.note;
  return n == 54 ? r.pattern : n == 55 ? r.patterns_advanced : r.tick;
}

// The devkit notice: the first keyboard or mouse query of a listed cart
// while devkit input is on says so once.
void devkit_notice(int n) {
  vorn5_cart_state &cs = pstate.cart_state;
  const bool keyboard = n == 28 || n == 30 || n == 31;
  const bool mouse = n >= 32 && n <= 40;
  if ((!keyboard && !mouse) || cs.running_zid[0] == '\0' || !cs.cart_program || cs.devkit_notice_shown) return;
  cs.devkit_notice_shown = 1;
  show_message(keyboard ? "devkit keyboard enabled" : "devkit mouse enabled", 2000);
}

// Keyboard and mouse (28-39): readable only with devkit input (RAM 0x5f2d
// bit 0); relative motion also needs bit 2.
void push_devkit_input(lua_State *L, int n) {
  vorn5_cart_state &cs = pstate.cart_state;
  const uint8_t devkit = cs.ram_mirror[0x5f2d];
  const bool on = devkit & 1;
  if (on) devkit_notice(n);
  int mx = 0, my = 0, mb = 0;
  switch (n) {
    case 28:
      if (!on) lua_pushboolean(L, 0);
      else if (lua_type(L, 2) == LUA_TNUMBER) lua_pushboolean(L, wexo_get_key_state(api_int(L, 2)) != 0);
      else lua_pushinteger(L, 0);
      return;
    case 29: lua_pushinteger(L, wexo_count_joysticks()); return;
    case 30:
      lua_pushboolean(L, on && pstate.key_count > 0);
      return;
    case 31: {
      if (!on || pstate.key_count <= 0) {
        lua_pushliteral(L, "");
        return;
      }
      const char c = char(pstate.key_queue[0]);
      const int count = std::min<int>(pstate.key_count, sizeof pstate.key_queue);
      std::memmove(pstate.key_queue, pstate.key_queue + 1, size_t(count - 1));
      pstate.key_count = count - 1;
      lua_pushlstring(L, &c, 1);
      return;
    }
    case 32:
    case 33:
    case 34:
      if (on) wexo_get_mouse(&mx, &my, &mb);
      lua_pushinteger(L, n == 32 ? mx : n == 33 ? my : mb);
      return;
    case 35:
    case 36: lua_pushinteger(L, on ? cs.button_state.btn_mouse[n - 35] : 0); return;
    case 37: {
      int32_t &edges = cs.draw_state.devkit_mouse_activity;
      lua_pushinteger(L, edges & 7);
      edges = 0;
      return;
    }
    default:  // 38, 39
      lua_pushinteger(L, on && (devkit & 4) ? cs.button_state.btn_mouse[n - 36] : 0);
      return;
  }
}

void push_date(lua_State *L, int field, int local) {
  cdatetime t;
  wexo_get_datetime(&t, local);
  const int32_t v[6] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
  lua_pushinteger(L, v[field]);
}

void push_text_or_nil(lua_State *L, const char *text, bool present) {
  if (present) lua_pushstring(L, text);
  else lua_pushnil(L);
}

}  // namespace

int vn_stat(lua_State *L) {
  spend_cpu(16);
  const int n = lua_gettop(L) == 0 ? 1 : api_int(L, 1);
  vorn5_cart_state &cs = pstate.cart_state;
  if (n >= 16 && n <= 26) {
    lua_pushinteger(L, audio_stat(n));
    return 1;
  }
  if (n >= 46 && n <= 56) {
    // The front-end's snapshot, or the live value where it has none.
    const int v = audio_moment_stat(n);
    lua_pushinteger(L, v != -1 ? v : audio_stat(n - 30));
    return 1;
  }
  if (n >= 28 && n <= 39) {
    push_devkit_input(L, n);
    return 1;
  }
  if ((n >= 80 && n <= 85) || (n >= 90 && n <= 95)) {
    push_date(L, n % 10, n >= 90);
    return 1;
  }
  if (n >= 64 && n <= 71) {
    lua_pushnil(L);
    return 1;
  }
  switch (n) {
    case 0:
      lua_gc(L, LUA_GCCOLLECT, 0);
      push_memory(L);
      return 1;
    case 99: push_memory(L); return 1;
    case 1: lua_pushnumber(L, cycles_2_frame_capacity(get_cpu_cycles_since_flip(0))); return 1;
    case 2: lua_pushnumber(L, cycles_2_frame_capacity(get_cpu_cycles_since_flip(1))); return 1;
    case 3: lua_pushinteger(L, pstate.display_index); return 1;
    case 4: {
      char *text = app.clip_text ? convert_escaped_to_glyphs(app.clip_text, nullptr, 0) : nullptr;
      lua_pushstring(L, text ? text : "");
      wexo_free(text);
      return 1;
    }
    case 5: lua_pushinteger(L, 38); return 1;
    case 6: lua_pushlstring(L, cs.run_param, strnlen(cs.run_param, 1024)); return 1;
    case 7: lua_pushinteger(L, cs.current_fps); return 1;
    case 8: lua_pushinteger(L, cs.target_fps); return 1;
    case 9: lua_pushinteger(L, wexo_get_fps()); return 1;
    case 10: lua_pushinteger(L, cs.fps_strikes); return 1;
    case 11: lua_pushinteger(L, get_number_of_displays()); return 1;
    // The pause menu's rectangle; its height follows the item count.
    case 12: lua_pushinteger(L, 23); return 1;
    case 14: lua_pushinteger(L, 104); return 1;
    case 13:
    case 15:
      build_paused_menu();
      lua_pushinteger(L, n == 13 ? 59 - 4 * app.menu_item_count : 68 + 4 * app.menu_item_count);
      return 1;
    case 57: lua_pushboolean(L, wexo_music_is_playing() != 0); return 1;
    case 100: {
      const char *label = get_run_chain_label();
      push_text_or_nil(L, label, label != nullptr);
      return 1;
    }
    case 101: push_text_or_nil(L, cs.running_zid, cs.running_zid[0] != '\0' && cs.cart_program); return 1;
    case 103: lua_pushstring(L, cs.hash_at_run); return 1;
    case 104:
    case 122: lua_pushboolean(L, 0); return 1;
    case 106: {
      char joined[sizeof cs.run_param + sizeof cs.hash_at_run];
      const size_t a = strnlen(cs.run_param, 1024), b = strnlen(cs.hash_at_run, 40);
      std::memcpy(joined, cs.run_param, a);
      std::memcpy(joined + a, cs.hash_at_run, b);
      char digest[41];
      wexo_sha1(joined, a + b, digest);
      lua_pushstring(L, digest);
      return 1;
    }
    case 107: lua_pushinteger(L, app.load_status); return 1;
    case 108: lua_pushinteger(L, serial_sound_buffer_pos); return 1;
    case 109: lua_pushinteger(L, cconfig.mix_buffer_size / 4); return 1;
    case 110: lua_pushboolean(L, app.single_step != 0); return 1;
    case 120: lua_pushboolean(L, get_serial_file_remaining() > 0); return 1;
    case 121: lua_pushboolean(L, get_serial_image_file_remaining() > 0); return 1;
    case 124: lua_pushliteral(L, ""); return 1;
    default: lua_pushinteger(L, 0); return 1;
  }
}
