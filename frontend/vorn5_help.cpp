// The help texts and their printer (see vorn5_help.h).
//
// A block's text is a run of lines, each between two newlines (the text
// begins and ends with one). The first character of a line says how it
// prints; an empty line prints as a blank one:
//   H  a heading in colour 14: glyph 128, a space, the rest
//   O  a heading in colour 6 (overview topics), the same way
//   4  the rest in colour 14 (the further heading lines of a topic)
//   6, 7  the rest in colour 6 or 7 (body text, code typed at the prompt)
//   C  the rest in colour 12 (topic names, "see also")
//   N  the rest in colour 13 (notes)
//   P  a picture, named by the next character: blank lines that make room,
//      then the drawing into the rows they took
// Inside a line a backquote and two hex digits stand for one byte, for the
// glyphs of the console character set.
#include "vorn5_help.h"

#include <cstdio>
#include <cstring>

#include "vorn5_frontend.h"
#include "vorn5_gfx.h"
#include "vorn5_machine.h"
#include "vorn5_prompt.h"
#include "vorn5_report.h"
#include "wexo_bitmap.h"
#include "wexo_ctext.h"
#include "wexo_text.h"

// clang-format off
const vorn5_help_block vorn5_help_blocks[] = {
    {"about vorn-5", R"T(
Hvorn-5 0.2.5c

6by the vorn-5 project team,
6written from scratch in c++17,
6for everyone who makes games.

6this player is built with sdl2,
6giflib, libpng, lz4, nettle,
6minizip and gnu tools.
)T"},
    {"audio sfx", R"T(
Oaudio api functions

Cmusic sfx
)T"},
    {"input", R"T(
6use the keyconfig command
6to set default button keys.

Oinput api functions

Cbtn btnp
)T"},
    {"string strings", R"T(
Hstrings

6text between quotes, or between
6[[ and ]] over several lines:
7> s = "hello".." world"
7> ?#s
611
7> ?sub(s, 1, 5)
6hello

6a string can not be changed in
6place: sub, .. and the string
6functions make new ones.

Csee also: sub chr ord split
Ctostr tonum .. #
)T"},
    {"#", R"T(
H#value

6the length operator: the number
6of characters of a string, or
6the number of items of a table
6sequence (t[1], t[2] and on, up
6to the last one that is not
6nil).

7> ?#"vorn"
64
7> ?#{5, 6, 7}
63
)T"},
    {"table tables", R"T(
Htables

6a table maps keys to values; a
6key can be any value but nil.
6the items of a sequence are
6numbered from 1.

7> t = {1, 2, 3, x=10}
7> t.y = 20  -- or t["y"] = 20
7> ?t[1]..t.x
6110

Csee also: add del deli all
Cforeach pairs #
)T"},
    {"lua", R"T(
Hthe script language

7x = 1          -- a global
7local y = 2    -- in this block
7if x < y then ... end
7while x < 5 do x += 1 end
7for i=1,10,2 do ... end
7for k,v in pairs(t) do ... end
7function f(a,b) return a+b end
7t = {1, 2, k="v"} -- a table
7s = "a".."b"   -- joined text
7-- comment  --[[ long one ]]

Cif while for repeat function
Clocal return do end types
Clogic numbers strings tables
)T"},
    {"function return", R"T(
Hfunction name(args) ... end
4   return [values]

6define a function. return ends
6it and gives its results; a
6function can return several.

7> function add2(a, b)
7>  return a+b, a-b
7> end
7> s, d = add2(5, 3)
7> ?s..","..d
68,2

6functions are values: keep them
6in variables and tables, or
6pass them to other functions.
)T"},
    {"while", R"T(
Hkeyword: while

6repeat a block for as long as
6its condition holds; the test
6comes before every pass.

7> x = 1
7> while x < 100 do x *= 2 end
7> ?x
6128

6break leaves a loop early.
Csee also: repeat for do end
)T"},
    {"do", R"T(
Hkeyword: do

6denote the start of a block
6of code. used by while and
6for loops.

)T"},
    {"end", R"T(
Hkeyword: end

6denote the end of a block of
6code. used by while, if, for
6loops, and function definitions.

)T"},
    {"repeat until", R"T(
Hrepeat ... until condition

6run a block, then test the
6condition after it: the block
6runs at least once, and again
6until the condition is true.

7> n = 0
7> repeat n += 3 until n > 10
7> ?n
612
)T"},
    {"if then elseif else", R"T(
Hif cond then ... end
4   if cond then ... else ... end

6run a block only when the
6condition is true (anything but
6false and nil). elseif tries a
6further condition when the
6ones before it failed.

7> x = 7
7> if x < 5 then ?"small"
7> elseif x < 10 then ?"middle"
7> else ?"large" end
6middle

6on one line, with brackets:
7> if (x > 5) ?"big"
)T"},
    {"for in", R"T(
Hfor i=a,b,[step] do ... end
4   for k,v in iter do ... end

6count i from a to b (step is 1
6unless given, and may be
6negative), or take the values
6an iterator such as pairs or
6all hands out.

7> for i=1,3 do ?i end
61
62
63
7> for v in all({4,5}) do ?v end
64
65
)T"},
    {"true false nil boolean", R"T(
Htrue  false  nil

6true and false are the two
6boolean values. nil is the
6value of anything unset: an
6unknown variable, a missing
6table item or argument.

6a condition fails for false and
6nil only: 0 and "" count as
6true.

7> ?type(nil)
6nil
7> if 0 then ?"yes" end
6yes
)T"},
    {"type types", R"T(
Htype(v)

6the name of the type of v, as a
6string, one of:

6 nil  boolean  number  string
6 table  function  thread

7> ?type(3)
6number
7> ?type({})
6table

Csee also: numbers strings
Ctables true
)T"},
    {"local", R"T(
Hlocal name [= value]

6declare a variable that exists
6only in the block around it (a
6function, loop, if or do).
6locals are quicker than globals
6and keep names apart.

7> x = 1
7> do local x = 2 ?x end
62
7> ?x
61
)T"},
    {"< > <= >= == ~= != and or not logic", R"T(
Ha == b   a ~= b   a != b
4   a < b  a > b  a <= b  a >= b
4   a and b   a or b   not a

6comparisons give true or false.
6a and b: a when a is false or
6nil, else b. a or b: a when a is
6true, else b. not a: true only
6for false and nil.

7> ?3 < 5 and "yes" or "no"
6yes
7> ?not nil
6true
)T"},
    {"=", R"T(
Hassignment: =

6give the variable on lhs
6the value of the rhs.

7> x = 3+5
7> ?x
68
)T"},
    {"data mem", R"T(
Omemory & data api functions

Cpeek poke memset memcpy
Creload cstore scoresub
Ccartdata dget dset

Ostrings

Csub chr ord split tostr tonum

Otables

Cadd del deli all foreach pairs
)T"},
    {"sfx", R"T(
Hsfx(n, [ch], [offset], [len])

6play sound effect n (0..63) on
6channel ch (0..3; -1 or none:
6a free one), from note offset
6on for len notes.

6n = -1 stops the channel, n = -2
6lets its loop play out. ch = -2
6stops sound n on every channel.

7> sfx(3)
7> sfx(-1, 2)  -- stop channel 2

Csee also: music audio
)T"},
    {"music", R"T(
Hmusic(n, [fade_len], [mask])

6play the song from pattern n
6(0..63); n = -1 stops it.
6fade_len: milliseconds to fade
6in, or out when stopping.
6mask: a bit per channel the song
6keeps for itself, so that sfx
6play on the others.

7> music(0, 1000)
7> music(-1, 500)

Csee also: sfx audio
)T"},
    {"btn", R"T(
Hbtn([i], [p])

6whether button i of player p
6(default 0) is held. without i:
6a bitfield of every button of
6players 0 and 1.

6 0 left   1 right   2 up
6 3 down   4 o       5 x

6the button glyphs give these
6numbers too:
7> if btn(`8b) then x -= 1 end

Csee also: btnp glyphs input
)T"},
    {"glyphs", R"T(
Hglyphs

6codes 128 to 153 of vnscii are
6glyphs. each is also a global
6set when a program starts.

6the button glyphs hold their
6button numbers, for btn, btnp:
7 `8b0  `911  `942  `833  `8e4  `975

6the others hold fill patterns,
6for fillp:
7> fillp(`81) circfill(64,64,9,8)

Pg
)T"},
    {"btnp", R"T(
Hbtnp([i], [p])

6like btn, but true only in the
6frame a button goes down, and
6again every few frames while
6it stays down (key repeat):
6handy for menus.

6the repeat delay and rate are
6set in frames at 0x5f5c and
60x5f5d (255: no repeat).

Csee also: btn input
)T"},
    {"help man topic topics", R"T(
Ohelp command

6type help [topic] for help

6topics are shown in blue.

6press ctrl-u in the code editor
6for help on whatever is under
6the cursor.

Omain topics

Cgfx data audio system math lua
)T"},
    {"math maths", R"T(
Omath functions and operators

Ccos sin atan2 sqrt srand rnd
Cmax min mid flr ceil sgn abs
Cbnot band bor bxor
Cshl shr lshr rotl rotr

Oextra math topics

Cnumbers binary hex bitfields
)T"},
    {"cos sin", R"T(
Hcos(a)
4   sin(a)

6the cosine and sine of angle a,
6measured in turns: 0 to 1 goes
6once around. sin is turned over
6so that 0.25 points up on the
6screen.

Pc
)T"},
    {"atan2", R"T(
Hatan2(dx, dy)

6the angle of the vector dx,dy
6in turns, from 0 up to 1: the
6reverse of cos and sin, so
6atan2(0, -1) is 0.25 (up).

Pa
)T"},
    {"sqrt", R"T(
Hsqrt(x)

6return the square root of x
)T"},
    {"rnd", R"T(
Hrnd([x])

6a random number from 0 up to,
6but never reaching, x (1 unless
6given). with a table: one of
6its items, picked at random.

7> ?flr(rnd(6)) + 1  -- a dice
7> ?rnd({"a", "b", "c"})

Csee also: srand flr
)T"},
    {"srand", R"T(
Hsrand(x)

6seed the rnd() number generator
6with x. the sequence of results
6from rnd() will be the same
6following a call to srand with
6the same seed.

)T"},
    {"max min mid", R"T(
Hmax(a, b)
4   min(a, b)
4   mid(a, b, c)

6the larger or the smaller of
6two values, or the middle one
6of three. a value left out
6counts as 0.

7> ?mid(1, 9, 5)
65
7> x = mid(0, x, 127)  -- clamp
)T"},
    {"flr ceil", R"T(
Hflr(x)
4   ceil(x)

6round x down (flr) or up (ceil)
6to a whole number.

7> ?flr(-1.5)..","..ceil(-1.5)
6-2,-1
7> ?flr(7.9)
67
)T"},
    {"sgn", R"T(
Hsgn(x)

6returns -1 when x < 0,
6and 1 otherwise

6note that sgn(0) is 1, not 0.
)T"},
    {"abs", R"T(
Habs(x)

6the size of x without its sign.

7> ?abs(-3.5)
63.5
)T"},
    {"bnot ~", R"T(
Hbnot(x)
4   ~x

6flip every bit of x, the 16
6bits of the fraction included.

7> ?tostr(bnot(0xff), 1)
60xff00.ffff
)T"},
    {"band & &=", R"T(
Hband(x, y)
4   x & y

6bitwise and: a bit of the result
6is set where it is set in both
6x and y.

7> ?tostr(0x5f.f0 & 0x0f.ff, 1)
60x000f.f000
)T"},
    {"bor | |=", R"T(
Hbor(x, y)
4   x | y

6bitwise or: a bit of the result
6is set where it is set in x, in
6y or in both.

7> ?tostr(0x0f | 0xf0.0f, 1)
60x00ff.0f00
)T"},
    {"bxor ^^ ~=", R"T(
Hbxor(x, y)
4   x ^^ y

6bitwise exclusive or: a bit of
6the result is set where it is
6set in just one of x and y.

7> ?tostr(0x0ff0 ^^ 0x00ff, 1)
60x0f0f.0000

N~= compares (not equal); the
Nxor-assignment is x ^^= y.
)T"},
    {"shl << <<=", R"T(
Hshl(x, n)
4   x << n

6shift left. move all of the
6bits in x left n places.

7> ?tostr(0xff.0c << 8, 1)
60xff0c.0000
)T"},
    {"shr >> >>=", R"T(
Hshr(x, n)
4   x >> n

6arithmetic shift right. move all
6bits in x right n places. the
6left-most bit is 'sticky', so
6that negative values remain
6negative.

7> ?tostr(0x80ca.fe >> 8, 1)
60xff80.cafe
)T"},
    {"lshr >>> >>>=", R"T(
Hlshr(x, n)
4   x >>> n

6logical shift right: move the
6bits of x right n places, and
6fill in zeros from the left.

7> ?tostr(0x80ca.fe >>> 8, 1)
60x0080.cafe
)T"},
    {"rotl <<> <<>=", R"T(
Hrotl(x, n)
4   x <<> n

6rotate bits left n places.

7> ?tostr(0xcafe.f00d <<> 4, 1)
60xafef.00dc
)T"},
    {"rotr >>< >><=", R"T(
Hrotr(x, n)
4   x >>< n

6rotate bits right n places.

7> ?tostr(0xcafe.f00d >>< 4, 1)
60xdcaf.ef00
)T"},
    {"numbers", R"T(
Hnumbers

6numbers are 32-bit fixed point,
616 bits of whole number and 16
6bits of fraction ("16.16").

6they run from -32768 up to
632767.99998, in steps of
61/65536; results past either
6end wrap around.

7> ?32767 + 1
6-32768

Csee also: hex binary bitfields
)T"},
    {"hex hexadecimal", R"T(
Hhexadecimal: 0x...

6numbers can be written in base
616 after 0x; digits after a dot
6are the fraction, in base 16
6too.

7> ?0x10
616
7> ?0x0.8
60.5
7> ?tostr(12.5, 1)
60x000c.8000
)T"},
    {"binary", R"T(
Hbinary: 0b...

6numbers can be written bit by
6bit after 0b; bits after a dot
6are the fraction.

7> ?0b1010
610
7> ?0b0.1
60.5

Csee also: hex bitfields
)T"},
    {"bitfield bitfields", R"T(
Hbitfields

6one number holds 32 on/off
6flags, one per bit. set, clear
6and test them with the bit
6operators:

7f = f | 0b100  -- set bit 2
7f = f & ~0b100 -- clear bit 2
7if band(f, 0b100) != 0 then
7 ?"bit 2 is set"
7end

6sprite flags (fget, fset) are
6bitfields of 8 bits.
)T"},
    {"+ += - -=", R"T(
Hx + y     x - y
4   x += y    x -= y

6add or subtract. x += y is short
6for x = x + y. a - in front of a
6value negates it.

6results wrap past the ends of
6the number range:
7> ?32767 + 1
6-32768
)T"},
    {"* *= / /=", R"T(
Hx * y     x / y
4   x *= y    x /= y

6multiply or divide, in 16.16
6fixed point; the fraction of a
6result is cut to 1/65536.

7> ?7 / 2
63.5
7> x *= 2  -- same as x = x * 2

Csee also: \ % numbers
)T"},
    {"\\ \\=", R"T(
Hx \ y
4   x \= y

6integer division: x / y rounded
6down to a whole number, the
6same as flr(x / y).

7> ?7 \ 2
63
7> ?-7 \ 2
6-4
)T"},
    {"% %=", R"T(
Hx % y
4   x %= y

6the remainder of x / y. with a
6positive y it is never below 0.

7> ?7 % 3
61
7> ?-1 % 8
67
)T"},
    {"^ ^=", R"T(
Hx ^ y
4   x ^= y

6x raised to the power of y.

7> ?2 ^ 10
61024
7> ?9 ^ 0.5
63
)T"},
    {".. ..=", R"T(
Ha .. b
4   a ..= b

6join two strings into one;
6numbers are turned into text
6first.

7> ?"score: "..10
6score: 10
)T"},
    {"...", R"T(
Hfunction f(...)

6... as the last parameter takes
6any number of extra arguments;
6in the body it stands for all
6of them.

7> function sum(...)
7>  local s = 0
7>  for v in all({...}) do
7>   s += v
7>  end
7>  return s
7> end
7> ?sum(1, 2, 3)
66
)T"},
    {"select unpack pack", R"T(
Hselect(i, ...)
4   pack(...)
4   unpack(t, [i], [j])

6select: the arguments from the
6i-th on; select("#", ...) gives
6their number. pack: a table of
6the arguments, their count in
6field n. unpack: the items t[i]
6to t[j] as separate values.

7> ?select("#", 4, 5, 6)
63
7> a, b = unpack({7, 8})
7> ?a + b
615
)T"},
    {"system", R"T(
Osystem api functions

Crun stop reset yield time
Cmenuitem stat serial extcmd
Ccocreate coresume costatus

Osystem commands

Cload save import export info
Cresume folder shutdown reboot
Cbrowse backup login logout

Ocallbacks

C_init _draw _update _update60

Oinput

Cbtn btnp
)T"},
    {"_init", R"T(
6-------------------------------
H_init()

6when _init is defined, it is
6called once before entering the
6main _update / _draw loop.
)T"},
    {"_draw", R"T(
H_draw()

6when _draw is defined in a
6program, it is called once
6per frame. this could be 15,
630 or 60 times per second.
6the contents of the video
6memory is displayed once _draw
6returns -- there is no need to
6explicitly call flip().
)T"},
    {"_update _update60", R"T(
H_update()
4   _update60()

6when _update is defined, the
6main loop runs it 30 times a
6second, before _draw: move
6things, read the buttons and
6change the state there.

6define _update60 instead for
660 updates a second.

6when a frame runs late, _draw
6may be skipped so that _update
6keeps its pace.
)T"},
    {"gfx", R"T(
Ogfx api functions

Ccamera clip cls color pal palt
Cfillp flip line rect rectfill
Coval ovalfill circ circfill
Cpget pset print printh cursor
Cmap mget mset fget fset tline
Cspr sspr sget sset
)T"},
    {"flip", R"T(
Hflip()

6show the screen now and wait
6for the next frame. a program
6with _draw never needs it; a
6plain loop does:

7> while true do
7>  cls() circ(64,64,rnd(60),7)
7>  flip()
7> end
)T"},
    {"camera", R"T(
Hcamera(x, y)

6set a screen offset of -x, -y
6for all drawing operations.

6camera() to reset
)T"},
    {"clip", R"T(
Hclip(x, y, w, h, [clip_old])

6sets the clipping rectangle in
6pixels. when clip_old is true,
6clip the new clipping rectangle
6by the existing one.
)T"},
    {"cls", R"T(
Hcls([col])

6clear the screen and reset the
6clipping rectangle. col defaults
6to black.
)T"},
    {"color", R"T(
Hcolor([col])

6set the pen: the colour drawing
6uses when it is given none.
6col is 6 unless given. returns
6the colour before.

7> color(8) circ(64, 64, 20)
)T"},
    {"pal palette", R"T(
Hpal(c0, c1, [p])
4   pal(t, [p])
4   pal()

6draw colour c0 as c1: p = 0 for
6the drawing that follows, p = 1
6for the whole screen when it is
6shown. a table t swaps many at
6once, t[c0] = c1. pal() resets.

6the colours:
Pp
)T"},
    {"palt", R"T(
Hpalt(col, t)
4   palt([bits])

6make colour col transparent (t
6true) or not, for drawing
6sprites and the map. at first
6only colour 0 is transparent.
6one number sets all 16: bit 15
6is colour 0, bit 0 colour 15.
6palt() resets.

7> palt(0, false) palt(14, true)
)T"},
    {"fillp", R"T(
Hfillp([p])

6set a 4x4 fill pattern for the
6shapes that follow: each of the
616 bits of p is a pixel, the
6top bit the top-left one. pixels
6of 1 bits take the high nibble
6of the colour; add 0.5 to p to
6leave them out instead.

7> fillp(0b0101101001011010)
7> rectfill(0, 0, 31, 31, 0x1c)

Pf
)T"},
    {"line", R"T(
Hline(x0, y0, x1, y1, [col])
4   line(x1, y1, [col])
4   line()

6draw a line between two points.
6with the first point left out,
6go on from where the last line
6ended; line() starts afresh.

7> line(0, 0, 127, 127, 8)
)T"},
    {"rect rectfill", R"T(
Hrect    (x0,y0,x1,y1,[col])
4   rectfill(x0,y0,x1,y1,[col])

6draw a rectangle or filled
6rectangle with points at
6opposite corners given by
6(x0,y0), (x1,y1).
)T"},
    {"oval ovalfill", R"T(
Hoval    (x0,y0,x1,y1,[col])
4   ovalfill(x0,y0,x1,y1,[col])

6draw an ellipsoid bounded by
6the given rectangle.
)T"},
    {"circ circfill", R"T(
Hcirc    (x, y, r, [col])
4   circfill(x, y, r, [col])

6draw a circle at (x,y) with a
6radius of r. when a negative
6radius is given, nothing is
6drawn.
)T"},
    {"map", R"T(
Hmap(cx, cy, sx, sy, cw, ch)
4   map(cx,cy,sx,sy,cw,ch,layers)

6draw cw by ch cels of the map,
6from cel cx,cy on, to the screen
6at sx,sy (8 pixels a cel). with
6layers, only the sprites whose
6flags share a bit with it.

6cels holding sprite 0 are left
6out.

7> map(0, 0, 0, 0, 16, 16)
)T"},
    {"mget mset", R"T(
Hmget(x,y)
4   mset(x,y,val)

6get or set the value of the map
6cel at x,y. when x,y is outside
6the map area, mget returns 0.
)T"},
    {"fget fset", R"T(
Hfget(n, [f])
4   fset(n, [f], val)

6get or set the 8 flags of sprite
6n, numbered 0 to 7: with f, the
6one flag as true or false;
6without, all of them as one
6number.

7> fset(2, 0, true)
7> ?fget(2, 0)
6true
7> ?fget(2)
61
)T"},
    {"tline", R"T(
Htline(x0, y0, x1, y1, mx, my,
4         [mdx], [mdy], [layers])

6draw a screen line textured
6from the map: start at map
6position mx,my (in cels,
6fractions count) and step by
6mdx,mdy each pixel. mdx is 1/8
6unless given: one sprite pixel
6per screen pixel.

6for scaled, turned or tilted
6maps, a row at a time.
)T"},
    {"spr", R"T(
Hspr(n, x, y, [w,h], [fx,fy])

6draw sprite n (0..255) at x,y.
6w, h: how many sprites wide and
6high (1 unless given; fractions
6allowed). fx, fy: mirror it.
6colour 0 is left out (palt).

7> spr(1, 60, 60)
7> spr(16, 0, 0, 2, 2, true)
)T"},
    {"sspr", R"T(
Hsspr(sx, sy, sw, sh, dx, dy,
4        [dw, dh], [fx, fy])

6draw the sw by sh pixels at
6sx,sy of the sprite sheet to
6the screen at dx,dy, stretched
6to dw by dh (the same size
6unless given). fx, fy: mirror.

7> sspr(0, 0, 8, 8, 0, 0, 64, 64)
)T"},
    {"sget sset", R"T(
Hsget(x,y)
4   sset(x,y,val)

6get or set the value of a pixel
6in the spritesheet at x, y
)T"},
    {"pget pset", R"T(
Hpget(x,y)
4   pset(x,y,val)

6get or set the value of a pixel
6on the screen at x, y
)T"},
    {"print ?", R"T(
Hprint(text, [x, y], [col])
4   ?text, [x, y], [col]

6print text at x,y, or at the
6print cursor, which then moves
6to the next line (at the bottom
6the screen scrolls). returns
6the x past the last character.

6control codes change the rest
6of the text, for example:
6 \n new line    \fc colour c
6 \#c background \^w wide
6 \^t tall       \^i inverted

7> print("\f8hi \fcthere", 0, 0)
)T"},
    {"printh", R"T(
Hprinth(s,[file],[overwrite])

6write s to the terminal the
6player runs in, for debugging.
6with file, add s to the end of
6that file instead, or start it
6afresh when overwrite is true.
6the file "@clip" is the
6clipboard.

7> printh("x = "..x)
)T"},
    {"cursor", R"T(
Hcursor([x, y], [col])

6move the print cursor to x,y
6and, with col, set the pen. a
6print without a position goes
6there. returns the earlier x,
6y and pen.
)T"},
    {"peek peek2 peek4 @ $", R"T(
Hpeek(addr, [n])
4   peek2(addr, [n])
4   peek4(addr, [n])

6read 1, 2 or 4 bytes of console
6memory at addr as one number;
6with n, n numbers from the
6addresses that follow.
6@addr is short for peek(addr)
6and $addr for peek4(addr).

7> ?peek(0x5f00)

Csee also: poke memset memcpy
)T"},
    {"poke poke2 poke4", R"T(
Hpoke(addr, [val...])
4   poke2(addr, [val...])
4   poke4(addr, [val...])

6write each value as 1, 2 or 4
6bytes of console memory, from
6addr on, one after the other.

7> poke(0x6000, 0x88)
6-- two pixels at 0,0 and 1,0

Csee also: peek memset memcpy
)T"},
    {"memset", R"T(
Hmemset(dest, val, len)

6set len bytes of console memory
6from dest on to the byte val.

7> memset(0x6000, 0x11, 0x2000)
6-- the screen in colour 1
)T"},
    {"memcpy", R"T(
Hmemcpy(dest, src, len)

6copy len bytes of console
6memory from src to dest; the
6two ranges may overlap.

7> memcpy(0x6000, 0, 0x2000)
6-- the sprite sheet on screen
)T"},
    {"reload", R"T(
Hreload([dst,src,len],[file])

6copy len bytes of the cart's rom
6from src back to memory at dst,
6undoing changes made with poke,
6mset, sset and the like.
6reload() brings back all of it.
6with file, read another cart
6file instead.
)T"},
    {"cstore", R"T(
Hcstore(dest, src, len, [fn])

6similar to memcpy, but read
6from ram and write to cart rom
6at dest for len bytes.

6cstore() stores everything in
6ram back to the cartridge.
)T"},
    {"scoresub", R"T(
Hscoresub(...)

6hand a score to an online high
6score table.

Nnot in this version: it only
Nshows a message.
)T"},
    {"cartdata", R"T(
Hcartdata(id)

6open 64 numbers of save data
6that stay from run to run, kept
6under the name id (a-z, 0-9, -
6and _). call it once, before
6dget and dset. true when data
6of that id was there.

7> cartdata("my_game_1")

Csee also: dget dset
)T"},
    {"dget dset", R"T(
Hdget(i)
4   dset(i, val)

6read or write number i (0..63)
6of the save data that cartdata
6opened; the data is stored
6without asking.

7> dset(0, score)
7> best = dget(0)
)T"},
    {"sub", R"T(
Hsub(s, i, [j])

6the part of s from character i
6to j (the end unless given).
6negative positions count from
6the end: -1 is the last one.

7> ?sub("fantasy", 1, 3)
6fan
7> ?sub("fantasy", -3)
6asy
)T"},
    {"chr", R"T(
Hchr(val0, [val1, val2 ...])

6convert one or more character
6codes to a string.

6-- @
7?chr(64) 

6-- hello
7?chr(104,101,108,108,111)
)T"},
    {"ord", R"T(
Hord(s, [i], [n])

6the code of character i of s
6(the first unless given), or
6the codes of n characters from
6i on.

7> ?ord("a")
697
7> a, b = ord("abc", 2, 2)
7> ?a..","..b
698,99
)T"},
    {"split", R"T(
Hsplit(s, [sep], [convert])

6cut s into a table of pieces at
6each sep ("," unless given). a
6number as sep cuts pieces of
6that many characters; "" cuts
6every character. pieces that
6read as numbers become numbers
6unless convert is false.

7> t = split("3,4,x")
7> ?t[1] + t[2]
67
)T"},
    {"tostr", R"T(
Htostr(val, [flags])

6turn val into a string. flags 1
6writes a number in hex with its
6fraction; 2 its raw 32 bits as
6a whole number; 3 both: the raw
6bits in hex.

7> ?tostr(1.5, 1)
60x0001.8000
)T"},
    {"tonum", R"T(
Htonum(val, [flags])

6turn a string into a number, or
6give nothing when it is none.
6flags: 1 read it as hex without
60x, 2 read a raw 32-bit integer,
64 give 0 in place of nothing.

7> ?tonum("12") + 1
613
)T"},
    {"add", R"T(
Hadd(t, val, [i])

6put val at the end of sequence
6t, or at position i, moving the
6later items up. returns val.

7> t = {}
7> add(t, 5) add(t, 3, 1)
7> ?t[1]..t[2]
635
)T"},
    {"del", R"T(
Hdel(t, val)

6take the first item of t that
6equals val out of it; the later
6items move down. returns the
6value taken out.

7> t = {3, 4, 3}
7> del(t, 3)
7> ?t[1]..t[2]
643
)T"},
    {"deli", R"T(
Hdeli(t, [i])

6take item i of sequence t out
6(the last unless given); the
6later items move down. returns
6the item taken out.
)T"},
    {"all", R"T(
Hall(t)

6for loops over the items of
6sequence t, from t[1] on; items
6deleted during the loop are
6handled safely.

7> for v in all({1, 2, 3}) do
7>  ?v
7> end
)T"},
    {"foreach", R"T(
Hforeach(t, f)

6call f with each item of
6sequence t, in order.

7> foreach({1, 2, 3}, print)
)T"},
    {"pairs", R"T(
Hpairs(t)

6for loops over every key and
6value of t, in no set order.

7> for k, v in pairs(t) do
7>  ?k.." = "..tostr(v)
7> end
)T"},
    {"run", R"T(
Hrun([param])

6start the loaded cart again
6from the top. param can be read
6back with stat(6).

6at the prompt, ctrl-r does the
6same.
)T"},
    {"stop", R"T(
Hstop([message])

6stop the program and go back to
6the prompt, printing message
6when given. resume goes on from
6where it stopped.
)T"},
    {"resume", R"T(
H> resume

6go on with a program that was
6stopped by stop() or by the
6escape key.
)T"},
    {"reset", R"T(
Hreset()

6put the draw state back as a
6program finds it at the start:
6palettes, camera, clip, pen and
6fill pattern. the print cursor
6stays where it is.
)T"},
    {"yield", R"T(
Hyield()

6exit a coroutine and then
6resume at that point when
6coresume() is called.

6for an example, see:
Ccoresume
)T"},
    {"cocreate coresume", R"T(
Hcocreate(f)
4   coresume(c, [args...])

6cocreate makes a coroutine of
6function f. coresume runs it
6until it calls yield() or ends;
6the next coresume goes on from
6there. coresume gives true and
6yield's values, or false and
6the error.

7> c = cocreate(function()
7>  for i=1,3 do yield(i) end
7> end)
7> ?select(2, coresume(c))
61

Csee also: yield costatus
)T"},
    {"costatus", R"T(
Hcostatus(c)

6returns the status of a
6coroutine c as a string:

6  running
6  suspended
6  dead
)T"},
    {"time t", R"T(
Htime()
4   t()

6returns the number of seconds
6since the program started
6running, taken from the moment
6the current frame started.
)T"},
    {"menuitem", R"T(
Hmenuitem(i, [label], [fn])

6add item i (1..5) to the pause
6menu, showing label; choosing
6it calls fn. without label the
6item is taken away again.

7> menuitem(1, "restart", run)
)T"},
    {"stat", R"T(
Hstat(n)

6read a value about the system:

6 0 memory in use (kib)
6 1 cpu used this frame (1: all)
6 4 clipboard text
6 6 parameter given to run
6 7 frames per second
6 16..19 sfx on channels 0..3
6 24 music pattern (-1: none)
6 30,31 key typed (devkit mode)
6 32..34 mouse x, y, buttons
6 80..85 utc date and time
6 90..95 local date and time
)T"},
    {"serial", R"T(
Hserial(channel, addr, len)

6move up to len bytes between
6console memory at addr and a
6serial channel: the bytes of a
6file or image dropped on the
6window, or samples for the
6sound stream. returns how many
6bytes moved.
)T"},
    {"extcmd", R"T(
Hextcmd(cmd, [a], [b])

6ask the player for something:

6 label      set the cart label
6 screen     save a screenshot
6 rec        start a video clip
6 video      save it as a gif
6 audio_rec  record the sound
6 audio_end  save it as a wav
6 pause      open the pause menu
6 reset      restart the cart
6 shutdown   quit the player
6 set_title  the window title
6 set_filename  name saved files
)T"},
    {"load", R"T(
H> load filename
4   load(name,[crumb],[param])

6load a cart from the current
6folder (.vn, .vn.png or .rom).
6from a running cart, load
6starts it at once: crumb adds a
6pause-menu item that goes back
6to this cart, and param reaches
6the new one as stat(6).
)T"},
    {"save", R"T(
H> save filename

6save the loaded cart in the
6current folder. the name picks
6the format: .vn text, .vn.png
6picture, .rom image.
6save @clip puts the cart on the
6clipboard, save @url makes a
6web address of it.
)T"},
    {"import", R"T(
H> import filename

6read a png picture into the
6sprite sheet of the loaded
6cart, or other data into it.

Ndoes nothing in this player.
)T"},
    {"export", R"T(
H> export filename

6write the loaded cart out in
6another form: a png sprite
6sheet, wav sounds or a player
6of its own.

Ndoes nothing in this player.
)T"},
    {"info", R"T(
H> info

6get some information about the
6currently loaded cartridge:

6 filename
6 capacity stats
6 unsaved changes
)T"},
    {"folder", R"T(
H> folder [location]

6open a folder of the console in
6the desktop's file viewer:
6without a location, the current
6cart folder. locations:
Cbackups config forum desktop
)T"},
    {"shutdown", R"T(
H> shutdown

6prompt for any unsaved changes
6and then close vorn-5.

6for fast shutdown, use keys:

6 alt-f4 (windows)
6 ctrl-q (linux / mac)
)T"},
    {"ls dir", R"T(
H> ls [path]

6list all of the carts in
6the given path.

6ls * to show hidden files
)T"},
    {"reboot", R"T(
H> reboot

6prompt for any unsaved changes
6and then reboot vorn-5.

6this is the recommended way to
6start a new empty project.
)T"},
    {"browse s", R"T(
H> browse

6explore carts: the local
6folders, favourites and the
6online lists, with pictures.

Nnot available in this version.
)T"},
    {"login logout", R"T(
H> login
4   > logout

6sign in to an online account
6with the makers of vorn-5, to
6keep favourites and share
6carts; logout signs out again.

N[not implemented yet!]
)T"},
};
// clang-format on

namespace {

// The pixels that the cursor is taken to move down for each printed line. print_block multiplies
// it by a picture's rows to find the top of the room it has just printed, so it must agree with
// the step of vorn_print_col, or pictures land over the text around them.
constexpr int kLineHeight = 6;
// Longest word taken from the editor, without its terminator. Buffers for word_under_cursor hold
// kMaxWord + 1 bytes.
constexpr int kMaxWord = 255;

// Ties a picture's letter in the help text to the room it needs. The letter must also have a case
// in draw_picture: with a table entry alone the block prints empty rows, and with a case alone the
// drawing is never reached, because decode_line finds no picture and the line prints blank.
struct help_picture {
  char id;
  int rows;  // blank lines printed to make room
};
// Each row is 6 pixels, and the drawings are laid out to fit. The circle's 7 rows give 42 pixels,
// and its lowest label starts 36 below the top. The 5 rows of colours give 30, and the last swatch
// ends at 28. The fill patterns get 18 and end at 15, the glyph patterns 12 and end at 8.
// Enlarging a drawing means raising its count here as well.
constexpr help_picture kPictures[] = {
    {'g', 2},  // glyphs: the fill patterns of the pattern glyphs
    {'c', 7},  // cos and sin: the circle diagram
    {'a', 7},  // atan2: the same with the vector labels
    {'p', 5},  // pal: the 16 colours
    {'f', 3},  // fillp: example patterns
};

// The result points into the constant table, so it stays valid and needs no release. An unknown
// letter gives null, which decode_line's callers take as an ordinary text line.
const help_picture *find_picture(char id) {
  for (const help_picture &p : kPictures)
    if (p.id == id) return &p;
  return nullptr;
}

// The patterns the glyphs 0x80, 0x81, 0x82, 0x84 ... (the glyphs that are no
// button) hold as globals: the whole-number part of each value.
constexpr uint16_t kGlyphPatterns[16] = {0x0000, 0x5a5a, 0x511f, 0x7d7d, 0xb81d, 0xf99f, 0x51bf, 0xb5bf,
                                         0x999f, 0xb11f, 0xa0e0, 0x9b3f, 0xb1bf, 0xf5ff, 0xb15f, 0x1b1f};

// Accepts lower-case digits only. Anything else gives -1, which makes decode_line keep the
// backquote as plain text, so an escape written with capitals, such as 8B, would print as it
// stands.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One tagged line (begin..end, without its newline) into out (room bytes),
// with its colour. Returns the picture it names, or null for a text line.
const help_picture *decode_line(const char *begin, const char *end, char *out, size_t room, int *colour) {
  // Counts the bytes written to out. The caller's room must hold at least the two heading bytes
  // and a terminator, as those go in without a check; both callers pass 256.
  size_t n = 0;
  *colour = 6;
  // Set before the early returns, so that a blank line and a picture line both leave a proper
  // empty string behind instead of the text of the line decoded before.
  out[0] = '\0';
  // Null here means text, not failure: the caller prints the empty string and so gets the blank
  // line. It also keeps the tag read below from going past the end of the line.
  if (begin == end) return nullptr;
  // The first character is taken off whatever it is, so a text line written without a tag would
  // lose its first letter. The line "7?chr(64)" therefore prints as "?chr(64)" in colour 7.
  const char tag = *begin++;
  switch (tag) {
    // Just the one character after the P counts. A bare P looks up a zero byte, which no table
    // entry has, and ends up as a blank line in colour 6.
    case 'P': return find_picture(begin < end ? *begin : '\0');
    case 'H': *colour = 14; break;
    case 'O': *colour = 6; break;
    case '4': *colour = 14; break;
    case '7': *colour = 7; break;
    case 'C': *colour = 12; break;
    case 'N': *colour = 13; break;
    // Body lines tagged 6 come through here too, together with any tag that the switch doesn't
    // know.
    default: *colour = 6; break;
  }
  // Both kinds of heading get the marker glyph, while lines tagged 4 don't, so the second form of
  // a function's call reads as a continuation of the heading above it.
  if (tag == 'H' || tag == 'O') {
    out[n++] = char(0x80);
    out[n++] = ' ';
  }
  // The test keeps one byte back for the terminator: with a room of 256 at most 255 bytes are
  // stored and the rest of a longer line is dropped.
  while (begin < end && n + 1 < room) {
    // All three characters must lie before end, so an escape can't take its digits from the next
    // line. A backquote that fails the test is copied like any other character, which lets help
    // text show one.
    if (*begin == '`' && end - begin >= 3 && hex_digit(begin[1]) >= 0 && hex_digit(begin[2]) >= 0) {
      // The digits 8b give 8 * 16 + 11 = 139, the byte 0x8b. Exactly two digits are used, so in
      // the glyph list "`8b0" becomes that glyph followed by the character 0.
      out[n++] = char(hex_digit(begin[1]) * 16 + hex_digit(begin[2]));
      begin += 3;
    } else {
      out[n++] = *begin++;
    }
  }
  out[n] = '\0';
  return nullptr;
}

// Tells whether topic equals one whole name in the block's space-separated list. For the list "cos
// sin", the topic "sin" matches, while "co" and "cos sin" don't, the latter because each name is
// compared alone. Case counts: "Sin" finds nothing.
bool block_has_name(const vorn5_help_block &block, const char *topic) {
  const size_t len = std::strlen(topic);
  // No block answers to an empty topic, so print_help_topic reports it as not found.
  if (len == 0) return false;
  for (const char *p = block.names; *p;) {
    const char *q = std::strchr(p, ' ');
    const size_t n = q ? size_t(q - p) : std::strlen(p);
    // Comparing lengths first does two jobs: it rules out names that merely begin with the topic,
    // such as "btnp" for "btn", and it keeps memcmp inside both strings.
    if (n == len && std::memcmp(p, topic, n) == 0) return true;
    // Without a further space this was the last name, and q is null, so it must not be used to
    // step on.
    if (!q) break;
    p = q + 1;
  }
  return false;
}

// A single glyph of the console character set selects the glyphs block.
bool is_single_glyph(const char *topic) {
  // Plain char may be signed, in which case byte 0x80 would be -128 and fail the range test; the
  // conversion makes it 128. The range 0x80-0x99 is codes 128-153, the ones that the glyphs block
  // describes. An empty topic gives 0 and fails before topic[1] is read.
  const auto c = uint8_t(topic[0]);
  return c >= 0x80 && c <= 0x99 && topic[1] == '\0';
}

// Takes its position from the arguments instead of the print cursor, so labels can go anywhere in
// a picture without disturbing where the next line of the block prints.
void draw_label(cbitmap *bmp, const char *text, int x, int y, int colour) {
  wexo_draw_text_ex(bmp, text, pstate.font_pod, x, y, WEXO_TEXT_ONE_COLOUR, uint32_t(colour));
}

// The circle of angles: a radius line from x,y at an angle of 1/8 turn and
// the angles 0, 0.25, 0.5 and 0.75 at their places round it.
void draw_angle_picture(cbitmap *bmp, int top, const char *end_label) {
  // The centre lies 21 pixels down, the middle of the 42 that the seven blank lines made.
  // Everything else is placed relative to cx, cy and r, so moving the diagram means changing these
  // alone.
  const int cx = 30, cy = top + 21, r = 13;
  draw_circle(bmp, cx, cy, r, 5);
  // Nine right and nine up is an eighth of a turn, and its length, about 12.7, reaches the circle
  // of radius 13. The y offset is negative because screen rows count downwards. The small circle
  // after it marks the same end point.
  draw_line(bmp, cx, cy, cx + 9, cy - 9, 7);
  draw_circle(bmp, cx + 9, cy - 9, 1, 8);
  // The four quarter angles follow the console's convention, with 0.25 at the top and 0.75 at the
  // bottom. The upper label starts at cy - 20, one pixel below the top of the room, and the lower
  // one at cy + 15, both clear of the circle.
  draw_label(bmp, "0.25", cx - 7, cy - r - 7, 6);
  draw_label(bmp, "0.75", cx - 7, cy + r + 2, 6);
  draw_label(bmp, "0.5", cx - r - 13, cy - 2, 6);
  draw_label(bmp, "0.0", cx + r + 3, cy - 2, 6);
  draw_label(bmp, "x,y", cx - 5, cy + 3, 7);
  // The one part that differs between the two diagrams: cos and sin name the point by its angle,
  // atan2 by its dx and dy.
  draw_label(bmp, end_label, cx + 13, cy - 13, 7);
}

// Draws over rows that print_block has already printed empty; top is the first pixel row of that
// room. It touches the screen bitmap directly and leaves the cursor alone. Without a screen bitmap
// it does nothing, though the blank lines stay.
void draw_picture(char id, int top) {
  cbitmap *bmp = pstate.screen_bitmap;
  if (bmp == nullptr) return;
  vorn5_draw_state &d = pstate.cart_state.draw_state;
  // The examples work by changing the fill pattern in the cart's own draw state. It is put back at
  // the end, or asking for help would change how a stopped program or the next command draws. A
  // new case must therefore leave the switch with break, not return.
  const int32_t saved_pattern = d.fill_pattern;
  switch (id) {
    case 'g':
      // Sixteen boxes at 8-pixel steps, each 6 wide, so the last one covers columns 121-126 and
      // the row just fits the 128-pixel screen. Colours 6 and 9 take turns to keep neighbouring
      // patterns apart.
      for (int i = 0; i < 16; i++) {
        d.fill_pattern = kGlyphPatterns[i];
        draw_rectfill(bmp, i * 8 + 1, top + 2, i * 8 + 6, top + 8, (i & 1) ? 9 : 6);
      }
      break;
    case 'c': draw_angle_picture(bmp, top, "x+cos(a), y+sin(a)"); break;
    case 'a': draw_angle_picture(bmp, top, "x+dx, y+dy"); break;
    case 'p':
      // A pattern left over from the cart would break up the swatches, and these have to show
      // plain colours.
      d.fill_pattern = 0;
      for (int c = 0; c < 16; c++) {
        // Four columns 24 pixels apart and four rows 7 apart. Colour 13 is in column 1 of row 3,
        // so it goes to x = 40, y = top + 22.
        const int x = (c % 4) * 24 + 16, y = top + (c / 4) * 7 + 1;
        char label[8];
        // Padding to two characters puts the digit of 0-9 under the second digit of 10-15, so the
        // numbers line up down the columns.
        std::snprintf(label, sizeof label, "%2d", c);
        draw_rectfill(bmp, x, y, x + 22, y + 6, c);
        // The number has to stand out from its swatch: these four get colour 7, the others colour
        // 0. Colour 0 on swatch 0 would not be seen at all.
        const bool dark = c == 0 || c == 1 || c == 2 || c == 5;
        draw_label(bmp, label, x + 7, y + 1, dark ? 7 : 0);
      }
      break;
    case 'f': {
      // Sample patterns in the same 16-bit form that fillp takes. Adding a sixth would need a
      // narrower step below, since five boxes 24 apart already reach column 119.
      static const uint16_t patterns[5] = {0x5a5a, 0x0f0f, 0x3333, 0x8421, 0xcc33};
      for (int i = 0; i < 5; i++) {
        d.fill_pattern = patterns[i];
        // The colour holds two nibbles, so that both kinds of pixel show: as the topic's text
        // says, 1 bits of the pattern take the high one, colour 1, and 0 bits the low one, colour
        // 12.
        draw_rectfill(bmp, 4 + i * 24, top + 2, 4 + i * 24 + 19, top + 15, 0x1c);
      }
      break;
    }
    default: break;
  }
  // Reached from each case, including the ones that leave the pattern alone.
  d.fill_pattern = saved_pattern;
}

// Prints a block line by line through decode_line, at the current print cursor, so whatever comes
// before it, such as a cleared screen or an earlier block, decides where it starts.
// vorn5_help_block_lines walks the text the same way, and a change to the walk here must be made
// there too.
void print_block(const vorn5_help_block &block) {
  char line[256];
  const char *p = block.text;
  // Drops the one newline that follows the opening of each raw string. A second one would count as
  // a blank line and be printed.
  if (*p == '\n') p++;
  while (*p) {
    const char *end = std::strchr(p, '\n');
    // Lets the last line end at the terminator, for a text without a closing newline.
    if (end == nullptr) end = p + std::strlen(p);
    int colour = 6;
    if (const help_picture *pic = decode_line(p, end, line, sizeof line, &colour)) {
      // The room is made before anything is drawn: printing near the bottom can scroll the screen,
      // which would carry off a picture that was already there.
      for (int i = 0; i < pic->rows; i++) vorn_print_col("", 6);
      // Measured back from where the cursor stands after the blank lines, not from where it was
      // before them, so the result holds even if they scrolled the screen. With the cursor at 100
      // after 7 rows, the top is 100 - 42 = 58.
      draw_picture(pic->id, pstate.cart_state.draw_state.cursor_y - pic->rows * kLineHeight);
    } else {
      vorn_print_col(line, colour);
    }
    // Steps over the newline, or stays on the terminator and so ends the loop. After the closing
    // newline p is already at the terminator, so that newline adds no blank line.
    p = *end ? end + 1 : end;
  }
}

// The word under the cursor of the current code tab: the run of characters
// of the cursor character's class, at most kMaxWord of them. Empty when there
// is no tab.
void word_under_cursor(char *out) {
  // Written first, so each early return leaves the caller an empty word to test for.
  out[0] = '\0';
  const int tab = pstate.current_tab_index;
  // Checked before the index is used; valid tabs are 0-15.
  if (tab < 0 || tab >= 16) return;
  const ctext *t = pstate.code_tabs[tab];
  if (t == nullptr || t->text == nullptr) return;
  const int32_t len = int32_t(std::strlen(t->text));
  int32_t pos = t->cursor;
  // The cursor is kept apart from the text, so it is brought into 0..len before it indexes
  // anything. The value len itself is allowed: it is the terminator, which can be read.
  if (pos < 0) pos = 0;
  if (pos > len) pos = len;
  // Bytes are passed as 0-255 because glyph codes would be negative in a signed char. With the
  // cursor at the end this is the class of the terminator, and stop can't move past len, so the
  // terminator itself is never taken into the word.
  const int cat = get_char_cat(uint8_t(t->text[pos]));
  // Both ends start at the cursor. The first loop below moves start left, the second moves stop
  // right, and both share the limit of kMaxWord characters, with the left side served first. With
  // the cursor on the l of "x=flr(1)", start goes back to the f and stop ends at the bracket,
  // giving "flr", provided letters share a class that "=" and "(" don't.
  int32_t start = pos, stop = pos;
  while (start > 0 && stop - start < kMaxWord && get_char_cat(uint8_t(t->text[start - 1])) == cat) start--;
  while (stop < len && stop - start < kMaxWord && get_char_cat(uint8_t(t->text[stop])) == cat) stop++;
  // Copies at most 255 bytes, which leaves the last byte of the caller's buffer for the
  // terminator. The word is a copy, so later edits of the tab don't affect it.
  std::memcpy(out, t->text + start, size_t(stop - start));
  out[stop - start] = '\0';
}

}  // namespace


// Taken from the table itself, so a block can be added or removed without changing a number
// elsewhere.
const int vorn5_help_block_count = int(sizeof vorn5_help_blocks / sizeof vorn5_help_blocks[0]);

// Counts the lines that print_block would print for the block, without printing. It decodes each
// line just to learn whether it is a picture, and the decoded text and colour go unused. The atan2
// block has seven text lines, blank ones included, and a seven-row picture, so it gives 14.
int vorn5_help_block_lines(const vorn5_help_block &block) {
  char line[256];
  int lines = 0;
  const char *p = block.text;
  // Skipped as in print_block, otherwise the count would be one too high for each block.
  if (*p == '\n') p++;
  while (*p) {
    const char *end = std::strchr(p, '\n');
    if (end == nullptr) end = p + std::strlen(p);
    int colour = 6;
    const help_picture *pic = decode_line(p, end, line, sizeof line, &colour);
    // An unknown picture letter decodes to null and counts as 1, matching the single blank line
    // that printing it gives.
    lines += pic ? pic->rows : 1;
    p = *end ? end + 1 : end;
  }
  return lines;
}

// Looks a topic up and prints each block that bears its name. A null topic means a request from
// the code editor: the word at its cursor is used, and the help takes over the whole screen
// instead of following on at the prompt.
void print_help_topic(const char *topic) {
  // Declared at function level because topic may point into it until the end of the call.
  char word[kMaxWord + 1];
  const bool under_cursor = topic == nullptr;
  if (under_cursor) {
    word_under_cursor(word);
    // A cursor on a line break yields a run that begins with a newline, which is no topic either.
    // Returning here leaves the screen and the print cursor untouched, and the message alone tells
    // the user.
    if (word[0] == '\0' || word[0] == '\n') {
      show_message("no help topic under cursor", 1500);
      return;
    }
    topic = word;
  }
  cursor_cr();
  vorn5_draw_state &d = pstate.cart_state.draw_state;
  bool printed = false;
  // The loop doesn't stop at the first match, since a name may belong to several blocks: "~="
  // stands with the comparisons and again with bxor, and typing it as a topic prints both, in
  // table order.
  for (int i = 0; i < vorn5_help_block_count; i++) {
    const vorn5_help_block &block = vorn5_help_blocks[i];
    // A lone glyph character is in no block's list of names, so it is sent to the glyphs block by
    // this extra test. Typing the word "glyphs" still matches through block_has_name.
    const bool glyph = std::strcmp(block.names, "glyphs") == 0 && is_single_glyph(topic);
    if (!glyph && !block_has_name(block, topic)) continue;
    // For the editor the page starts at the top left of an empty screen. A topic typed at the
    // prompt keeps the earlier output and prints below it.
    if (under_cursor) {
      // The cursor still goes home when there is no bitmap to clear.
      if (pstate.screen_bitmap) wexo_clear_bitmap(pstate.screen_bitmap);
      d.cursor_x = 0;
      d.cursor_y = 0;
    }
    print_block(block);
    printed = true;
  }
  if (printed) {
    // One blank line separates the help from what is printed next, once for the whole answer and
    // not for each block.
    vorn_print_col("", 6);
  } else {
    // Reached for an unknown or empty topic. The word is repeated on its own line, which shows
    // what was looked up when it came from under the editor's cursor.
    vorn_print_col("topic not found:", 13);
    vorn_print_col(topic, 6);
  }
}

// Prints the general help: the common commands, the main topics and a few keys. Unlike the blocks,
// these lines carry their colour as a number and go to the printer as they are, so tags and
// backquote escapes have no meaning in them.
void print_help_summary() {
  // The array order is the order on screen, and an empty text makes a blank line. The topics named
  // in it have to match names in the help blocks, or following the summary ends in "topic not
  // found:".
  static const struct {
    int colour;
    const char *text;
  } lines[] = {
      {6, ""},
      {12, "commands"},
      {6, ""},
      {6, "load <filename>  save <filename>"},
      {6, "run (or ctrl-r)  resume"},
      {6, "shutdown         reboot"},
      {6, "install_demos    ls"},
      {6, "cd <dirname>     mkdir <dirname>"},
      {6, "cd ..      to go up a directory"},
      {6, "keyconfig  to choose buttons"},
      {14, "browse     to explore cartridges"},
      {6, ""},
      {6, "help <topic>"},
      {12, "gfx data audio system math lua"},
      {6, ""},
      {6, "press esc to toggle editor view"},
      {6, "alt+enter to toggle fullscreen"},
      {6, "alt+f4 or ctrl-q to fastquit"},
      {6, ""},
  };
  for (const auto &l : lines) vorn_print_col(l.text, l.colour);
}
