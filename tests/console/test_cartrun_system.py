#!/usr/bin/env python3
"""The print engine and the system bindings seen by carts run with
build/cartrun: the print cursor and the pixels printed (--screen), fonts
from a font pod of our own (--font) or poked into 0x5600, prints that wait
for frames, one-off sounds, the string functions, printh's log files, stat,
cart data, extcmd and load.

usage: test_cartrun_system.py CARTRUN
"""
import datetime
import hashlib
import os
import struct
import sys
import unittest

import test_cartrun


def font_pod(glyphs):
    """A pod of 256 8 x 8 glyph bitmaps: glyphs maps a code to its eight row
    bytes (bit k of a row is pixel k); the others are blank."""

    def chunk(ident, body):
        return ident + struct.pack("<I", len(body)) + body

    out = chunk(b"CPOD", struct.pack("<i", 1) + b"testfont".ljust(32, b"\0") + struct.pack("<i", 256) + bytes(28))
    for code in range(256):
        rows = glyphs.get(code, [0] * 8)
        pixels = bytes(1 if rows[y] >> x & 1 else 0 for y in range(8) for x in range(8))
        out += chunk(b"CBMP", struct.pack("<5i", 8, 8, 8, 0, 0) + pixels)
    return out


def screen_pixels(data):
    """{(x, y): colour} of the non-zero pixels of a --screen dump (two
    pixels per byte, the low nibble the left one)."""
    pixels = {}
    for i, b in enumerate(data):
        y, x = divmod(2 * i, 128)
        for dx, c in ((0, b & 15), (1, b >> 4)):
            if c:
                pixels[(x + dx, y)] = c
    return pixels


def box(pixels):
    xs = [x for x, _ in pixels]
    ys = [y for _, y in pixels]
    return (min(xs), min(ys), max(xs), max(ys)) if pixels else None


# A custom font at 0x5600: header 4, 8, 6, then zeros; glyphs 16-255 all set.
FULL_FONT = "poke(0x5600, 4, 8, 6) memset(0x5680, 0xff, 0x780) "


class SystemBindings(test_cartrun.CartRunCase):
    def check_cases(self, cases, *options):
        for code, want in cases:
            with self.subTest(code=code):
                self.assertEqual(self.output(code, *options)[0], want)

    def screen(self, code, *options):
        out = os.path.join(self.dir, "screen.bin")
        status, text, err = self.run_cart(code, "--screen", out, *options)
        self.assertEqual(status, 0, text + err)
        with open(out, "rb") as f:
            return screen_pixels(f.read())

    def failure(self, code):
        status, out, err = self.run_cart(code)
        self.assertEqual(status, 1, out + err)
        return self.lines(out)

    # ---------------------------------------------------------------- print

    def test_print_cursor(self):
        cursor = 'printh(peek(0x5f26) .. " " .. peek(0x5f27))'
        self.check_cases([
            # From (0, 0): the width reached, then the appended newline.
            ('printh(print("ab")) ' + cursor, ["8", "0 6"]),
            ('poke(0x5f36, 4) print("ab") ' + cursor, ["8 0"]),
            # A position sets the cursor and the home x; the newline goes back there.
            ('print("hi", 10, 20) printh(peek(0x5f24) .. " " .. peek(0x5f26) .. " " .. peek(0x5f27))',
             ["10 10 26"]),
            ('print("x", 8) printh(peek(0x5f25))', ["8"]),
            # Tabs every 16 pixels.
            ('poke(0x5f36, 4) print("\\t", 5, 0) ' + cursor + ' print("\\t", 16, 0) ' + cursor,
             ["16 0", "32 0"]),
            ('print("\\^@60000002\\x12\\x34") printh(peek(0x6000) .. " " .. peek(0x6001))', ["18 52"]),
            # A text that waits returns nothing (the frame ends first).
            ('printh(select("#", print("\\^1x")))', ["0"]),
            ('printh(select("#", print()))', ["0"]),
        ])

    def test_print_pixels(self):
        cases = [
            (FULL_FONT + 'print("\\14\\*3x", 0, 0)', 72, (0, 0, 11, 5)),
            (FULL_FONT + 'print("\\14\\*0x", 0, 0)', 24, (0, 0, 3, 5)),
            (FULL_FONT + 'print("\\14\\^wx", 0, 0)', 48, (0, 0, 7, 5)),
            (FULL_FONT + 'print("\\14\\^w\\^-wx", 0, 0)', 24, (0, 0, 3, 5)),
            # Colour 8 from the colour argument, through the draw palette.
            (FULL_FONT + 'print("\\14x", 0, 0, 8)', 24, (0, 0, 3, 5)),
        ]
        for code, count, bounds in cases:
            with self.subTest(code=code):
                pixels = self.screen(code)
                self.assertEqual((len(pixels), box(pixels)), (count, bounds))
        self.assertEqual(set(self.screen(FULL_FONT + 'print("\\14x", 0, 0, 8)').values()), {8})

    def test_print_background_border(self):
        # Blank glyphs: only the background shows, one border pixel to the
        # left and above each character (the attributes default to 0x02).
        pixels = self.screen('poke(0x5600, 4, 8, 6) print("\\14\\#1hi", 10, 10)')
        want = {(x, y): 1 for x in range(9, 18) for y in range(9, 16)}
        self.assertEqual(pixels, want)

    def test_font_pod(self):
        # Our own test font: 'a' a diagonal, bit 0 of a row the left pixel;
        # glyph 0's first rows are overwritten by the header 4, 8, 6, 0, 0,
        # its row 6 (the tab width, 8 here) is kept.
        pod = self.write("font.pod", font_pod({
            ord("a"): [1, 2, 4, 8, 0, 0, 0, 0],
            0: [0xff, 0xff, 0xff, 0xff, 0xff, 0, 8, 0],
        }))
        pixels = self.screen('print("aa", 0, 0)', "--font", pod)
        self.assertEqual(pixels, {(x + dx, x): 6 for x in range(4) for dx in (0, 4)})
        lines, _ = self.output('poke(0x5f36, 4) print("\\t", 1, 0) printh(peek(0x5f26))', "--font", pod)
        self.assertEqual(lines, ["8"])
        # Without --font every glyph is blank; the sizes still come from the header.
        self.assertEqual(self.screen('print("aa", 0, 0)'), {})
        bad = self.write("bad.pod", b"not a pod")
        status, _, err = self.run_cart('print("a")', "--font", bad)
        self.assertEqual(status, 2, err)

    def test_print_waits(self):
        before_after = 'printh(tostr(t(), 3)) print("\\^%dx", 0, 0) printh(tostr(t(), 3))'
        # First frame: ticks 2; "\^2" waits one more frame than "\^1".
        self.check_cases([
            (before_after % 2, ["0x00000888", "0x00001999"]),
            (before_after % 1, ["0x00000888", "0x00001111"]),
        ])

    def test_one_off_sound(self):
        lines, err = self.output('print("\\a") printh(peek(0x42bc) .. " " .. peek(0x42bd) .. " " .. peek(0x42fd))')
        self.assertEqual(lines, ["46 10 16"])
        self.assertIn("audio: play_sfx_ex sfx=63 start=0 count=0 ch=-1", err)
        lines, _ = self.output('print("\\ace") printh(tostr(peek2(0x42bc), 3) .. " " .. tostr(peek2(0x42be), 3) '
                               '.. " " .. peek(0x42fd))')
        self.assertEqual(lines, ["0x0b640000 0x0b680000 4"])
        # A number alone plays that sfx as it is.
        lines, err = self.output('poke(0x3200 + 68 * 12, 0x21) print("\\a12 ") printh(peek(0x3200 + 68 * 12))')
        self.assertEqual(lines, ["33"])
        self.assertIn("audio: play_sfx_ex sfx=12 start=0 count=0 ch=-1", err)

    # ---------------------------------------------------------------- strings

    def test_strings(self):
        show = "for i = 1, #t do printh(type(t[i]) .. ':' .. t[i]) end"
        self.check_cases([
            ('printh(tonum("ff", 1)) printh(select("#", tonum("zz"))) printh(tonum("zz", 4)) printh(tonum(true))',
             ["255", "0", "0", "1"]),
            ('printh(tostr(tonum("0x10"), 3)) printh(tostr(tonum("1", 3), 3)) printh(tostr(tonum("-7", 2), 3))',
             ["0x00100000", "0x00000001", "0xfffffff9"]),
            ('printh(tostr(tonum(true, 2), 3)) printh(select("#", tonum({})))', ["0x00000001", "0"]),
            ('printh(sub("hello", -3)) printh("[" .. sub("hello", 2, 1) .. "]") printh(sub("hello", 0))',
             ["llo", "[]", "hello"]),
            ('printh(sub("hello", 2, -2)) printh(select("#", sub({}, 1)))', ["ell", "0"]),
            ('t = split("1,2,,a") ' + show, ["number:1", "number:2", "string:", "string:a"]),
            ('t = split("1,2,,a", ",", false) ' + show, ["string:1", "string:2", "string:", "string:a"]),
            ('t = split("abc", 1) ' + show, ["string:a", "string:b", "string:c"]),
            ('t = split("a1;;b", ";x") ' + show, ["string:a1", "string:", "string:b"]),
            ('t = split("1a", "") ' + show, ["number:1", "string:a"]),
            ('printh(#split("", 2) .. " " .. #split("") .. " " .. #split("abcde", 2))', ["0 1 3"]),
            ('printh(ord("a", 2)) a, b = ord("ab", 1, 2) printh(a .. " " .. b) printh(select("#", ord("a", 1, 0)))',
             ["[nil]", "97 98", "0"]),
            ('printh(chr(104, 105) .. "|" .. chr() .. "|" .. #chr(256 + 65))', ["hi||1"]),
            ('printh(type(1)) printh(select("#", type()))', ["number", "0"]),
            ('c = cocreate(function(a) printh(yield(a + 1)) end) ok, v = coresume(c, 1) printh(v) coresume(c, "z")',
             ["2", "z"]),
        ])

    # ---------------------------------------------------------------- printh

    def read(self, *parts):
        with open(os.path.join(self.dir, *parts), "rb") as f:
            return f.read()

    def test_printh_files(self):
        # No ~/Desktop: the home folder.
        self.output('printh("x", "log", false, true) printh("x", "log", false, true)')
        self.assertEqual(self.read("log.vnl"), b"x\nx\n")
        self.output('printh("y", "log", true, true)')
        self.assertEqual(self.read("log.vnl"), b"y\n")
        os.mkdir(os.path.join(self.dir, "Desktop"))
        self.output('printh("d", "notes.txt", true, true) printh("a\\0b", "notes.txt", false, true)')
        self.assertEqual(self.read("Desktop", "notes.txt"), b"d\na")
        # Without the desktop flag: the per-cart output folder, named by the
        # data container's title ("VORN-5" here: cartrun has none).
        self.output('printh("o", "sub.csv")')
        self.assertEqual(self.read(".local", "share", "cartrun", "appdata", "VORN-5", "sub.csv"), b"o\n")

    def test_printh_refusals(self):
        for name in ["Log.txt", "a/b", "a..b", "x\\n", "-"]:
            with self.subTest(name=name):
                self.assertIn("printh: bad log file name", self.failure('printh("x", "%s", false, true)' % name))
        lines = self.failure('for i = 1, 65 do printh("x", "f" .. i, false, true) end')
        self.assertIn("too many printh files", lines)
        self.assertTrue(os.path.exists(os.path.join(self.dir, "f64.vnl")))
        self.assertFalse(os.path.exists(os.path.join(self.dir, "f65.vnl")))
        # The same name again does not count twice.
        self.output('for i = 1, 100 do printh("x", "same", false, true) end')
        big = 's = "x" for i = 1, 20 do s = s .. s end for i = 1, 10 do printh(s, "big", false, true) end'
        self.assertIn("printh: too much log data (10mb max)", self.failure(big))
        self.assertEqual(os.path.getsize(os.path.join(self.dir, "big.vnl")), 9 * (2 ** 20 + 1))

    def test_printh_symbolic_link(self):
        target = self.write("target.txt", "keep\n")
        os.symlink(target, os.path.join(self.dir, "link.txt"))
        lines, err = self.output('printh("x", "link.txt", true, true) printh("after")')
        self.assertEqual(lines, ["after"])
        self.assertIn("msg: printh: could not write file", err)
        self.assertEqual(self.read("target.txt"), b"keep\n")
        os.mkdir(os.path.join(self.dir, "dir.vnl"))
        _, err = self.output('printh("x", "dir", false, true)')
        self.assertIn("msg: printh: could not write file", err)

    def test_printh_clipboard(self):
        lines, _ = self.output('printh(stat(4) .. "|") printh("clip me", "@clip") printh(stat(4))')
        self.assertEqual(lines, ["|", "clip me"])

    # ---------------------------------------------------------------- stat

    def test_stat(self):
        self.check_cases([
            ("printh(stat(5)) printh(stat(12)) printh(stat(14)) printh(stat(64)) printh(stat(30))",
             ["38", "23", "104", "[nil]", "false"]),
            ("printh(stat(13)) printh(stat(15)) printh(stat(104)) printh(stat(110)) printh('[' .. stat(124) .. ']')",
             ["43", "84", "false", "false", "[]"]),  # the menu box of the four-item main list
            ("printh(stat(16)) printh(stat(20)) printh(stat(24)) printh(stat(57)) printh(stat(109))",
             ["-1", "-1", "-1", "false", "256"]),
            ("printh(stat(28)) printh('[' .. stat(31) .. ']') printh(stat(32)) printh(stat(100)) printh(stat(101))",
             ["false", "[]", "0", "[nil]", "[nil]"]),
            ("poke(0x5f2d, 1) printh(stat(28)) printh(stat(28, 4)) printh(stat(30)) printh(stat(107))",
             ["0", "false", "false", "0"]),
            ("printh(stat(200)) printh(stat(-1))", ["0", "0"]),
        ])

    def test_stat_identity(self):
        lines, _ = self.output('printh("[" .. stat(6) .. "]") printh(stat(103)) printh(stat(106))')
        param, run_hash, digest = lines[0][1:-1], lines[1], lines[2]
        self.assertEqual(len(run_hash), 40)
        self.assertEqual(digest, hashlib.sha1((param + run_hash).encode()).hexdigest())

    def test_stat_date(self):
        code = "printh(stat(80)) printh(stat(81)) printh(stat(82)) printh(stat(83)) printh(stat(84)) printh(stat(85))"
        before = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
        lines, _ = self.output(code)
        after = datetime.datetime.now(datetime.timezone.utc)
        got = datetime.datetime(*[int(v) for v in lines], tzinfo=datetime.timezone.utc)
        self.assertTrue(before <= got <= after, (before, got, after))

    # ---------------------------------------------------------------- cart data

    def test_cartdata(self):
        self.assertIn("dget called before cartdata()", self.failure("dget(0)"))
        self.assertIn("dset called before cartdata()", self.failure("dset(0, 1)"))
        self.check_cases([
            ('printh(cartdata("t")) dset(1, 5) printh(dget(1)) dset(64, 1) printh(dget(64)) printh(dget(-1))',
             ["false", "5", "0", "0"]),
            ('cartdata("t") dset(2, 0x1.8) printh(tostr(peek4(0x5e08), 3)) printh(dget(2.9))',
             ["0x00018000", "1.5"]),
            ("printh(select('#', cartdata()))", ["0"]),
        ])

    # ---------------------------------------------------------------- extcmd, load, online

    def test_extcmd(self):
        cases = [
            ('extcmd("bogus")', "msg: unknown extcmd:bogus"),
            ('extcmd("screen")', "msg: saved screenshot to desktop"),
            ('extcmd("video")', "msg: no video recorded (0 frames)"),
            ('extcmd("audio_rec")', "audio: audio_rec"),
            ('extcmd("label")', "msg: saved label"),
            ('extcmd("go_back")', "msg: unknown extcmd:go_back"),
        ]
        for code, line in cases:
            with self.subTest(code=code):
                self.assertIn(line, self.output(code)[1])
        # The screenshot went to the desktop (the home folder: no ~/Desktop).
        self.assertTrue(os.path.exists(os.path.join(self.dir, "VORN-5_0.png")))
        # pause opens the menu; the cart's frame goes on.
        lines, _ = self.output('extcmd("pause") printh("open")')
        self.assertEqual(lines, ["open"])
        # shutdown ends the player at the next check of the quit flag.
        lines, _ = self.output('extcmd("shutdown") printh("same frame") flip() printh("never")')
        self.assertEqual(lines, ["same frame"])

    def test_online_and_load(self):
        lines, err = self.output('forumreq() forumreq() a, b = scoresub() printh(tostr(a) .. " " .. b) '
                                 'printh(logout()) a, b = radio() printh(tostr(a) .. " " .. b) set_draw_slice()')
        self.assertEqual(lines, ["[nil] 0", "[nil]", "[nil] 0"])
        self.assertEqual(err.count("msg: can not connect to forumreq host"), 1)
        self.assertEqual(err.count("msg: high scores not implemented yet!"), 1)
        self.check_cases([
            ('printh(load("#x")) printh(load("@clip")) printh(load("nothere"))', ["false", "false", "false"]),
        ])


if __name__ == "__main__":
    test_cartrun.CARTRUN = sys.argv.pop(1)
    unittest.main()
