// The script texts the cart runtime puts around a cart's code: the header
// (the Lua side of the API: menu items, safe pairs, all and foreach, the
// tostr/print/printh/stop wrappers, load, extcmd, the budget-aware coresume
// and flip), the glyph constants, the local aliases and the two footers.
//
// The header's second line, the glyph line and the alias line hold no
// newline, and ";\n" follows them, so line n of a cart's code is line n + 2
// of the chunk. The header and the alias line are padded with spaces to
// their fixed lengths (4,026 and 638 characters).
#include <array>
#include <cstddef>

#include "vorn5_api.h"

namespace {

template <size_t Length, size_t M>
constexpr std::array<char, Length + 1> padded(const char (&text)[M]) {
  static_assert(M - 1 <= Length, "the text is longer than its fixed length");
  std::array<char, Length + 1> out{};
  for (size_t i = 0; i < Length; i++) out[i] = i < M - 1 ? text[i] : ' ';
  out[Length] = '\0';
  return out;
}

// Locals capture the globals the header then hides; the functions it defines
// stay reachable through those locals only.
constexpr char header_text[] =
    "-- vorn-5 header\n"
    "do "
     "local _refund_cpu_ = __refund_cpu__ "
     "local _pairs = __pairs__ "
     "local _ipairs = __ipairs__ "
     "local _type = __type "
     "local _tostr = __tostr "
     "local _stop = __stop "
     "local _print = __print "
     "local _printh = __printh "
     "local _tostring = __tostring__ "
     "local _load = __load "
     "local _stat = stat "
     "local _extcmd = __extcmd "
     "local __menuitem = _menuitem "
     "local _yielded_to_escape_slice = __yielded_to_escape_slice "
     "local _coresume = __coresume "
     "local _select = __select "
     "local _superyield = __superyield "
     "local _last_menuitem_index = 0 "
     "local _last_menuitem_callback = function() end "
     "local _mid = mid "
     "_pausemenu = _pausemenu or {} "
     "--[[ an iterator that ends at once: loops over nil run zero times ]] "
     "local function _none() end "
     "function menuitem(index, label, callback) "
      "if index == nil then index = _last_menuitem_index end "
      "if callback == nil then callback = _last_menuitem_callback end "
      "if _type(index) ~= \"number\" then stop(\"bad menuitem index\") end "
      "if index < 1 or index > 5 then return end "
      "_pausemenu[index] = {label = label, callback = callback} "
      "__menuitem(index, label) "
     "end "
     "function pairs(c) if c == nil then return _none end return _pairs(c) end "
     "function ipairs(c) if c == nil then return _none end return _ipairs(c) end "
     "--[[ all: the position moves on only while the element last returned is still in place, so deleting it does not skip the next one ]] "
     "function all(c) "
      "if c == nil or #c == 0 then return _none end "
      "if #c >= 16 then _refund_cpu_(-16) else _refund_cpu_(-#c) end "
      "local i, li = 1, nil "
      "return function() "
       "if c[i] == li then i = i + 1 end "
       "while c[i] == nil and i <= #c do i = i + 1 end "
       "li = c[i] "
       "_refund_cpu_(-17) "
       "return li "
      "end "
     "end "
     "function foreach(c, f) for v in all(c) do f(v) end end "
     "function tostr(...) "
      "local a, b, depth = ... "
      "if depth then return _tostr(...) end "
      "local t = _type(a) "
      "if t == \"table\" then "
       "local mt = getmetatable(a) "
       "if b or (mt and rawget(mt, \"__tostring\")) then return _tostring(a) end "
      "elseif t == \"function\" and b then "
       "return _tostring(a) "
      "end "
      "return _tostr(...) "
     "end "
     "function stop(...) "
      "if _select(\"#\", ...) == 0 then _stop() return end "
      "return _stop(tostr((...)), _select(2, ...)) "
     "end "
     "function print(...) "
      "if _select(\"#\", ...) == 0 then _print() return end "
      "return _print(tostr((...)), _select(2, ...)) "
     "end "
     "function printh(...) "
      "if _select(\"#\", ...) == 0 then _printh() return end "
      "return _printh(tostr((...)), _select(2, ...)) "
     "end "
     "function load(...) "
      "local r = _load(...) "
      "flip() "
      "local s = _stat(107) "
      "if s > 0 then return true end "
      "if s == -1 then return false, \"could not find cart\" end "
      "if s == -2 then return false, \"could not fetch cart\" end "
      "if s == -3 then return false, \"could not connect to forum\" end "
      "if s < 0 or r == nil then return false, \"access denied\" end "
      "return r "
     "end "
     "function extcmd(cmd, ...) "
      "local r = _extcmd(cmd, ...) "
      "if cmd == \"go_back\" or cmd == \"breadcrumb\" then flip() end "
      "return r "
     "end "
     "--[[ coresume: a coroutine the cycle budget suspended is resumed again until it really yields, ends or fails ]] "
     "function coresume(c, ...) "
      "_yielded_to_escape_slice(0) "
      "local a, b = _coresume(c, ...) "
      "while _yielded_to_escape_slice() and costatus(c) == \"suspended\" do "
       "_yielded_to_escape_slice(0) "
       "a, b = _coresume(c, ...) "
      "end "
      "_yielded_to_escape_slice(0) "
      "return a, b "
     "end "
     "function flip() "
      "while true do "
       "local keep = false "
       "for i = 1, 5 do "
        "local v = _get_menu_item_selected(i) "
        "if v then "
         "local item = _pausemenu[i] "
         "if item then "
          "_last_menuitem_index = i "
          "_last_menuitem_callback = item.callback "
          "keep = item.callback(v) "
         "end "
         "if (v & 3) > 0 then keep = true end "
        "end "
       "end "
       "if not keep then __flip() return end "
       "extcmd(\"pause\", 1) "
       "_superyield() "
      "end "
     "end "
    "end "
    "__refund_cpu__ = nil "
    "__ipairs__ = nil "
    "__pairs__ = nil "
    "__tostr = nil "
    "__stop = nil "
    "__print = nil "
    "__printh = nil "
    "__load = nil "
    "__extcmd = nil "
    "__tostring__ = nil "
    "__yielded_to_escape_slice = nil "
    "__coresume = nil "
    "__select = nil "
    "__superyield = nil ";
constexpr auto header = padded<4026>(header_text);

// Each glyph 0x80-0x99 as a global keeps its value, or else gets its fill
// pattern (x.5: the transparency bit) or button index.
constexpr char glyph_text[] =
    "\x80" "=" "\x80" " or 0.5 "
    "\x81" "=" "\x81" " or 23130.5 "
    "\x82" "=" "\x82" " or 20767.5 "
    "\x83" "=" "\x83" " or 3 "
    "\x84" "=" "\x84" " or 32125.5 "
    "\x85" "=" "\x85" " or -18402.5 "
    "\x86" "=" "\x86" " or -1632.5 "
    "\x87" "=" "\x87" " or 20927.5 "
    "\x88" "=" "\x88" " or -19008.5 "
    "\x89" "=" "\x89" " or -26208.5 "
    "\x8a" "=" "\x8a" " or -20192.5 "
    "\x8b" "=" "\x8b" " or 0 "
    "\x8c" "=" "\x8c" " or -24351.5 "
    "\x8d" "=" "\x8d" " or -25792.5 "
    "\x8e" "=" "\x8e" " or 4 "
    "\x8f" "=" "\x8f" " or -20032.5 "
    "\x90" "=" "\x90" " or -2560.5 "
    "\x91" "=" "\x91" " or 1 "
    "\x92" "=" "\x92" " or -20128.5 "
    "\x93" "=" "\x93" " or 6943.5 "
    "\x94" "=" "\x94" " or 2 "
    "\x95" "=" "\x95" " or -2624.5 "
    "\x96" "=" "\x96" " or 31455.5 "
    "\x97" "=" "\x97" " or 5 "
    "\x98" "=" "\x98" " or 3855.5 "
    "\x99" "=" "\x99" " or 21845.5"
    " ;";
static_assert(sizeof glyph_text - 1 == 357, "the glyph line is 357 characters");

// The cart's calls go through locals of the API names (rand is no global, so
// its local is nil; tostr is the header's).
constexpr char alias_text[] =
    "local time,sub,chr,ord,tostr,tonum,add,del,deli,clip,color,pal,palt,fillp,pget,pset,sget,sset,"
    "fget,fset,circ,circfill,rect,rectfill,oval,ovalfill,line,spr,sspr="
    "time,sub,chr,ord,tostr,tonum,add,del,deli,clip,color,pal,palt,fillp,pget,pset,sget,sset,"
    "fget,fset,circ,circfill,rect,rectfill,oval,ovalfill,line,spr,sspr "
    "local mget,mset,tline,peek,poke,peek2,poke2,peek4,poke4,memcpy,memset,max,min,mid,flr,ceil,"
    "cos,sin,atan2,rand,srand,band,bor,bxor,bnot,shl,shr,lshr,rotl,rotr="
    "mget,mset,tline,peek,poke,peek2,poke2,peek4,poke4,memcpy,memset,max,min,mid,flr,ceil,"
    "cos,sin,atan2,rand,srand,band,bor,bxor,bnot,shl,shr,lshr,rotl,rotr; ";
constexpr auto alias = padded<638>(alias_text);

}  // namespace

const char *const chunk_header = header.data();
const char *const glyph_constants_line = glyph_text;
const char *const local_alias_line = alias.data();
size_t chunk_header_length() { return header.size() - 1; }
size_t glyph_constants_line_length() { return sizeof glyph_text - 1; }
size_t local_alias_line_length() { return alias.size() - 1; }

// After a cart's code: _init, the frame rate, and (when the cart has update
// or draw callbacks but no _mainloop of its own) the main loop that updates
// the buttons, calls the callbacks per display and ends each frame.
const char *const main_loop_footer =
    "\n"
    "_end_of_program = 1\n"
    "if _init then _init() end\n"
    "_set_mainloop_exists(0)\n"
    "if _mainloop then _set_mainloop_exists(1) end\n"
    "if _update60 then _set_fps(60) _update = nil else _set_fps(30) end\n"
    "if not _mainloop and (_draw or _update or _update60) then\n"
    " _set_mainloop_exists(2)\n"
    " function _mainloop()\n"
    "  while true do\n"
    "   if _update60 then _update_buttons(1) else _update_buttons(2) end\n"
    "   _startframe()\n"
    "   local fps = stat(7)\n"
    "   if fps == 60 then _mark_cpu(0) _update60()\n"
    "   elseif fps == 30 and _update60 then _update60() _update_buttons(1) _mark_cpu(0) _update60()\n"
    "   elseif fps == 30 and _update then _mark_cpu(0) _update()\n"
    "   elseif fps == 15 and _update then _update() _update_buttons(2) _mark_cpu(0) _update()\n"
    "   end\n"
    "   _mark_cpu(1)\n"
    "   if _draw then\n"
    "    local d, more = 0, true\n"
    "    while d < stat(11) and more do\n"
    "     more = _map_display(d)\n"
    "     if more then more = _draw() end\n"
    "     d = d + 1\n"
    "    end\n"
    "    _map_display(0)\n"
    "   end\n"
    "   _mark_cpu(2)\n"
    "   _update_framerate()\n"
    "   flip()\n"
    "  end\n"
    " end\n"
    "end\n"
    "if _mainloop then _mainloop() end\n";

const char *const command_footer = "\n _end_of_program = 1 \n";

const char *const short_command[] = {
    "help",    "man",    "ls",       "dir",           "cd",            "mkdir",     "load",   "save",
    "run",     "reset",  "reboot",   "shutdown",      "exit",          "info",      "folder", "backup",
    "install_demos", "install_games", "keyconfig", "browse", "export", "import", "login",
};
const int short_command_count = int(sizeof short_command / sizeof short_command[0]);
