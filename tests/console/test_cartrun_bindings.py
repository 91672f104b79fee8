#!/usr/bin/env python3
"""The memory, sound and maths bindings seen by carts run with build/cartrun:
printed values (tostr(v, 3): raw bits), the stand-ins' lines on standard
error for sound, the files of other carts read and written, and cart-given
input of every kind.

usage: test_cartrun_bindings.py CARTRUN
"""
import os
import subprocess
import sys
import unittest

import test_cartrun

# Brackets the sound lines of a case on standard error (a release of
# channel 3 logs and changes nothing that is checked).
MARK = "sfx(-2, 3)"
MARK_LINE = "audio: release_looping_vorn5_channel ch=3"


def hexes(*expressions):
    return " ".join("printh(tostr(%s, 3))" % e for e in expressions)


class Bindings(test_cartrun.CartRunCase):
    def check_cases(self, cases):
        for code, want in cases:
            with self.subTest(code=code):
                self.assertEqual(self.output(code)[0], want)

    # ---------------------------------------------------------------- memory

    def test_peek_and_poke(self):
        self.check_cases([
            ("printh(select('#', peek(0x4300, 3)))", ["3"]),
            ("printh(select('#', peek(0x4300, 0))) printh(select('#', peek(0x4300, 0.5)))", ["0", "0"]),
            ("printh(select('#', peek(0, 32767.5)))", ["32767"]),
            ("poke(0, 0xff) poke() poke(0x4300, 9) poke(0x4300) " + hexes("peek(0)", "peek(0x4300)"),
             ["0x00000000", "0x00000000"]),
            ("poke(0x4300, 0xff, 0xff) " + hexes("peek2(0x4300)"), ["0xffff0000"]),
            ("poke4(0x6000, 0x1234.5678) " + hexes("peek4(0x6000)", "peek(0x6000)"), ["0x12345678", "0x00780000"]),
            ("poke2(0x7fff, 0x1234) " + hexes("peek(0x7fff)", "peek(0x8000)"), ["0x00340000", "0x00120000"]),
            # Several values, and peeks of several values, step by their width.
            ("poke2(0x4300, 1, -2) " + hexes("peek(0x4300, 4)"), ["0x00010000"]),
            ("poke2(0x4300, 1, -2) a, b = peek2(0x4300, 2) " + hexes("a", "b"), ["0x00010000", "0xfffe0000"]),
            ("poke(0x4300, 1, 2, 3) a, b, c = peek(0x4300, 3) " + hexes("a + b * 16 + c * 256"), ["0x03210000"]),
            # Addresses wrap at 64 KiB: 0xffff then 0x0000.
            ("poke2(0xffff, 0x0201) " + hexes("peek(0xffff)", "peek(0)"), ["0x00010000", "0x00020000"]),
            # Copy and fill; copies of one address onto itself or of less than
            # one byte do nothing.
            ("poke(0x8000, 1, 2, 3) memcpy(0x4300, 0x8000, 3) memset(0x4301, 7, 1) "
             + hexes("peek4(0x4300)"), ["0x00030701"]),
            ("poke(0x4300, 5) memcpy(0x4301, 0x4300, 0.5) memset(0x4300, 0, 0) " + hexes("peek2(0x4300)"),
             ["0x00050000"]),
        ])

    def test_bad_memory_input(self):
        # Anything a cart passes is read as a number or 0; nothing fails.
        self.check_cases([
            ('poke("0x4300", "7") ' + hexes("peek(0x4300)"), ["0x00070000"]),
            ("poke({}, print, true) " + hexes("peek(0)"), ["0x00000000"]),
            ("memcpy(0x4300, {}, -5) memset(nil, nil, -1) memcpy(0x4300, 'z', 32767.9) printh('ok')", ["ok"]),
            ("printh(select('#', peek(0x4300, -7))) printh(select('#', peek2(nil, {})))", ["0", "0"]),
        ])

    # ---------------------------------------------------------------- cart data

    def test_reload(self):
        code = (
            "before = peek(0x3100) "
            "for a = 0, 0x42ff, 0x100 do poke(a, 0x5a) end "
            + hexes("reload()", "peek(0)", "peek(0x1000)", "peek(0x3100) == before and 1 or 0")
            + " poke4(0x4300, -1) "
            + hexes("reload(0x4300, 0x4300, 16)", "peek4(0x4300)")
        )
        self.assertEqual(self.output(code)[0], ["0x43000000", "0x00000000", "0x00000000", "0x00010000",
                                                "0x00100000", "0x00000000"])

    def test_cart_file_names(self):
        # The result (raw bits, or "none" for no value) and the files of the
        # cstore folder the call made.
        long_name = "x" * 600
        cstore_folder = os.path.join(self.dir, ".local", "share", "cartrun", "cstore")

        def files():
            found = set()
            for root, _, names in os.walk(cstore_folder):
                found |= {os.path.relpath(os.path.join(root, n), cstore_folder) for n in names}
            return found

        zero = "0x00000000"
        cases = [
            ('reload(0, 0, 10, "__x")', zero, set()),
            ('reload(0, 0, 10, "a/../b")', "none", set()),
            ('reload(0, 0, 10, "//x")', "none", set()),
            ('reload(0, 0, 10, "/x")', zero, set()),
            ('reload(0, 0, 10, "Sub/My Cart.VN")', zero, set()),
            ('reload(0, 0, 10, "%s")' % long_name, zero, set()),
            # Only exactly four arguments name a file.
            ('reload(0x4300, 0, 4, "/x", 1)', "0x00040000", set()),
            ('cstore(0, 0, 10, "__x")', zero, set()),
            ('cstore(0, 0, 10, "%s")' % long_name, zero, set()),
            ('cstore(0, 0, 10, "..")', "none", set()),
            ('cstore(0, 0, 10, "a|b.vn")', zero, set()),
            ('cstore(0x10, 0x4300, 8, "/high")', "0x00080000", {"high"}),
            ("cstore()", "0x43000000", {"__.vn"}),
        ]
        for call, result, made in cases:
            with self.subTest(call=call):
                before = files()
                code = ("local function show(...) local n = select('#', ...) "
                        "printh(n == 0 and 'none' or tostr((...), 3)) end show(%s)" % call)
                out, err = self.output(code)
                self.assertEqual(out, [result])
                self.assertEqual(files() - before, made)
        # What a cstore wrote, a reload reads back.
        code = ("poke4(0x4300, 0x1234.5678) cstore(0x20, 0x4300, 4, 'back.vn') poke4(0x4300, 0) "
                "printh(reload(0x4300, 0x20, 4, 'back.vn')) printh(tostr(peek4(0x4300), 1))")
        self.assertEqual(self.output(code)[0], ["4", "0x1234.5678"])

    def test_cstore_files(self):
        cstore_folder = os.path.join(self.dir, ".local", "share", "cartrun", "cstore")
        # A sandboxed cstore of 4 bytes into a file that does not exist: a
        # text cart whose change mask has exactly those 4 bits.
        self.output("poke(0x4300, 1, 2, 3, 4) cstore(0x10, 0x4300, 4)")
        text = open(os.path.join(cstore_folder, "__.vn"), "rb").read().decode()
        mask = bytes.fromhex(text.split("__change_mask__\n")[1].split("\n")[0])
        bits = [a for a in range(0x4300) if mask[a // 8] >> (a % 8) & 1]
        self.assertEqual(bits, [0x10, 0x11, 0x12, 0x13])
        # A ".rom" target receives a PNG cart, which reads back.
        out, _ = self.output("poke(0x4300, 9, 8) cstore(0x3000, 0x4300, 2, 'x.rom') poke(0x4300, 0, 0) "
                             "printh(reload(0x4300, 0x3000, 2, 'x.rom')) printh(peek(0x4301))")
        self.assertEqual(out, ["2", "8"])
        check = subprocess.run(["pngcheck", os.path.join(cstore_folder, "x.rom")], capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout)
        self.assertIn("160x205", check.stdout)

    # ---------------------------------------------------------------- sound

    def test_sound_lines(self):
        cases = [
            ("music(70)", ["audio: play_vorn5_song pattern=63 fade=0"]),
            ("music(-2) music(5.9, 100.5)", ["audio: play_vorn5_song pattern=0 fade=0",
                                             "audio: play_vorn5_song pattern=5 fade=100"]),
            ("music(-1, 500)", ["audio: cmusic_stop fade=500"]),
            ("sfx(3)", ["audio: stop_sfx sfx=3", "audio: play_sfx_ex sfx=3 start=0 count=0 ch=-1"]),
            ("sfx(3, 0, 40)", ["audio: stop_sfx sfx=3", "audio: play_sfx_ex sfx=3 start=31 count=0 ch=0"]),
            ("sfx(99, 3.5, -4, 7)", ["audio: stop_sfx sfx=63", "audio: play_sfx_ex sfx=63 start=0 count=7 ch=3"]),
            ("sfx(3, 4) sfx(3, -3) sfx(3, -2.5) sfx()", []),
            ("sfx(-1)", ["audio: play_sfx_ex sfx=-1 start=0 count=0 ch=-1"]),
            ("sfx(-1, 2)", ["audio: play_sfx_ex sfx=-1 start=0 count=0 ch=2"]),
            ("sfx(5, -2) sfx(64, -2) sfx(-0.5, -2)", ["audio: stop_sfx sfx=5",
                                                      "audio: play_sfx_ex sfx=-1 start=0 count=0 ch=-1"]),
            ("sfx(-2)", ["audio: release_looping_vorn5_channel ch=-1"]),
            ("sfx(-2, -2)", ["audio: release_looping_vorn5_channel ch=-1"]),
        ]
        for code, want in cases:
            with self.subTest(code=code):
                _, err = self.output("%s %s %s" % (MARK, code, MARK))
                first, last = err.index(MARK_LINE), len(err) - 1 - err[::-1].index(MARK_LINE)
                self.assertEqual([l for l in err[first + 1:last] if l.startswith("audio: ")], want)

    # ---------------------------------------------------------------- maths

    def test_maths(self):
        cases = [
            ("sgn(0)", "0x00010000"), ("sgn(-0.1)", "0xffff0000"), ("sgn()", "0x00010000"),
            ("abs(-32768)", "0x7fffffff"), ("abs(-1.5)", "0x00018000"),
            ("band(0x5.5)", "0x00000000"), ("bor(0x5.5)", "0x00055000"), ("bxor(0x5.5)", "0x00055000"),
            ("bnot()", "0xffffffff"), ("band(0xff, 0x0f.f)", "0x000f0000"), ("bxor(3, 5)", "0x00060000"),
            ("mid(3, 1, 2)", "0x00020000"), ("mid(1, 3, 2)", "0x00020000"), ("mid(2, 2, 1)", "0x00020000"),
            ("mid(7)", "0x00000000"),
            ("min(5)", "0x00000000"), ("max(-5)", "0x00000000"), ("min(-1, 2)", "0xffff0000"),
            ("max(2, 3)", "0x00030000"),
            ("flr(-0.5)", "0xffff0000"), ("flr(2.9)", "0x00020000"), ("flr()", "0x00000000"),
            ("ceil(32767.5)", "0x80000000"), ("ceil(-1.5)", "0xffff0000"), ("ceil(2)", "0x00020000"),
            ("cos(0.125)", "0x0000b505"), ("sin(0.25)", "0xffff0000"), ("cos()", "0x00010000"),
            ("atan2(3, -4)", "0x000025c8"), ("atan2()", "0x00004000"),
            ("sqrt(2)", "0x00016a09"), ("sqrt(-4)", "0x00000000"),
            ("shl(1, 32)", "0x00000000"), ("shl(1, -1)", "0x00008000"), ("shr(-1, 40)", "0xffffffff"),
            ("lshr(-32768, 31)", "0x00000001"), ("rotl(1, 33)", "0x00020000"), ("rotr(1, 1)", "0x00008000"),
            ("flr('2.5')", "0x00020000"), ("min({}, 3)", "0x00000000"),
        ]
        out, _ = self.output(hexes(*[e for e, _ in cases]))
        self.assertEqual(len(out), len(cases), out)
        for (expression, want), got in zip(cases, out):
            with self.subTest(expression=expression):
                self.assertEqual(got, want)

    def test_generator(self):
        self.check_cases([
            ("srand(1) " + hexes("rnd(100)", "rnd(100)", "rnd(100)"), ["0x001b14b7", "0x003dfd18", "0x004c97e2"]),
            ("srand(1) " + hexes("rnd(100)", "rnd(0)", "rnd(100)", "rnd(0)", "rnd(100)"),
             ["0x001b14b7", "0x00000000", "0x003dfd18", "0x00000000", "0x004c97e2"]),
            ("srand(1) t = {10, 20, 30} printh(rnd(t)) printh(rnd(t)) printh(rnd(t)) printh(rnd({}))",
             ["10", "10", "20", "[nil]"]),
            # Bit 31 of the seed is cleared: -32768 seeds as 0 does.
            ("srand(-32768) a = rnd(100) srand(0) printh(a == rnd(100) and 'same' or 'apart')", ["same"]),
            ("srand(1) printh(rnd() < 1 and 'below 1' or 'above')", ["below 1"]),
        ])

    def test_fast_functions_see_only_their_arguments(self):
        code = ("local function g() local a, b, c, d, e, f = 9, 9, 9, 9, 9, 9 end "
                "local function h(fn) g() return fn(5) end "
                + hexes("h(min)", "h(band)", "h(mid)", "h(max)"))
        self.assertEqual(self.output(code)[0], ["0x00000000", "0x00000000", "0x00000000", "0x00050000"])


if __name__ == "__main__":
    test_cartrun.CARTRUN = sys.argv.pop(1)
    unittest.main()
