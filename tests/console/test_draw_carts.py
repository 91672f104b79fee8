#!/usr/bin/env python3
"""Drawing carts run by build/cartrun: each clears the screen, draws, and
scans it with pget, printing "x,y,c" for every lit pixel and "--" after each
scan; a few read the --screen dump instead (two pixels a byte, the low
nibble left).

usage: test_draw_carts.py CARTRUN
"""
import os
import subprocess
import sys
import tempfile
import unittest

from cartrun_env import clean_env

CARTRUN = None

SCAN = (
    "function scan() for y=0,127 do for x=0,127 do local c=pget(x,y) "
    "if c~=0 then printh(x..','..y..','..c) end end end printh('--') end\n"
)


def box(x0, y0, x1, y1, c=7):
    return {(x, y, c) for x in range(x0, x1 + 1) for y in range(y0, y1 + 1)}


def pixels(*points, c=7):
    return {(x, y, c) for x, y in points}


class DrawCarts(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def run_cart(self, code, *options):
        cart = os.path.join(self.dir, "cart.lua")
        with open(cart, "w") as f:
            f.write(SCAN + code)
        r = subprocess.run([CARTRUN] + list(options) + [cart], env=clean_env(self.dir), capture_output=True,
                           timeout=120)
        return r.returncode, r.stdout.decode("latin-1"), r.stderr.decode("latin-1")

    def scans(self, code):
        """The lit pixels of each scan the cart makes, as sets of (x, y, c)."""
        status, out, err = self.run_cart(code)
        self.assertEqual(status, 0, out + err)
        groups, current = [], set()
        for line in out.split("\n"):
            if line == "--":
                groups.append(current)
                current = set()
            elif line:
                x, y, c = line.split(",")
                current.add((int(x), int(y), int(c)))
        return groups

    def printed(self, code):
        status, out, err = self.run_cart(code)
        self.assertEqual(status, 0, out + err)
        return [l for l in out.split("\n") if l]

    def screen(self, code):
        dump = os.path.join(self.dir, "screen.bin")
        status, out, err = self.run_cart(code, "--screen", dump)
        self.assertEqual(status, 0, out + err)
        with open(dump, "rb") as f:
            data = f.read()
        self.assertEqual(len(data), 8192)
        return [[data[y * 64 + x // 2] >> (4 * (x & 1)) & 15 for x in range(128)] for y in range(128)]

    def check_cases(self, cases):
        for code, want in cases:
            with self.subTest(code=code):
                self.assertEqual(self.scans("cls() " + code + " scan()"), [want])

    # ------------------------------------------------------------ lines

    def test_lines(self):
        four = pixels((0, 0), (1, 0), (2, 1), (3, 1))
        self.check_cases([
            ("line(0,0,3,1,7)", four),
            ("line(3,1,0,0,7)", four),
            # A per-pixel clip would also light (6,0).
            ("line(9,1,-5,-6,7)", pixels((7, 0), (8, 1), (9, 1))),
            ("line(-3,2,2,-3,7)", set()),
            ("line(125,130,130,125,7)", set()),
            ("line(10,10,10,12,7)", pixels((10, 10), (10, 11), (10, 12))),
        ])

    def test_line_continuation(self):
        got = self.scans("cls() color(7) line() line(10,10) scan() line(20,10) scan() line(20,12) scan()")
        self.assertEqual(got[0], set())
        self.assertEqual(got[1], box(10, 10, 20, 10))
        self.assertEqual(got[2], box(10, 10, 20, 10) | box(20, 11, 20, 12))

    # ------------------------------------------------------------ ovals

    def test_ovals_and_circles(self):
        radius3 = (box(63, 61, 65, 61) | box(63, 67, 65, 67) | pixels((62, 62), (66, 62), (62, 66), (66, 66))
                   | box(61, 63, 61, 65) | box(67, 63, 67, 65))
        self.check_cases([
            ("oval(0,0,1,1,7)", box(0, 0, 1, 1)),
            ("oval(0,0,2,2,7)", pixels((1, 0), (0, 1), (2, 1), (1, 2))),
            ("circ(64,64,2,7)", box(63, 62, 65, 62) | box(63, 66, 65, 66) | box(62, 63, 62, 65) | box(66, 63, 66, 65)),
            ("circ(64,64,3,7)", radius3),
            ("circfill(64,64,2,7)", box(62, 62, 66, 66) - pixels((62, 62), (66, 62), (62, 66), (66, 66))),
            ("circfill(64,64,1,7)", pixels((64, 63), (63, 64), (64, 64), (65, 64), (64, 65))),
            ("circ(64,64,0,7)", pixels((64, 64))),
            ("circ(64,64,-1,7)", set()),
            ("ovalfill(10,10,12,12,7)", pixels((11, 10), (10, 11), (11, 11), (12, 11), (11, 12))),
        ])
        # Radius 4 by default; pen colour 6 after a reset.
        got = self.scans("cls() circ(64,64) scan()")[0]
        self.assertEqual((min(x for x, _, _ in got), max(x for x, _, _ in got)), (60, 68))
        self.assertEqual((min(y for _, y, _ in got), max(y for _, y, _ in got)), (60, 68))
        self.assertEqual({c for _, _, c in got}, {6})

    def test_half_radius(self):
        got = self.scans("cls() poke(0x5f36,2) circ(64,64,2.5,7) scan()")[0]
        self.assertEqual((min(x for x, _, _ in got), max(x for x, _, _ in got)), (62, 67))
        self.assertEqual((min(y for _, y, _ in got), max(y for _, y, _ in got)), (62, 67))

    # ------------------------------------------------------- fill pattern

    def test_fill_patterns(self):
        def grid(rows):
            return {(x, y, int(c, 16)) for y, row in enumerate(rows) for x, c in enumerate(row) if c != "0"}
        self.check_cases([
            ("fillp(0x5a5a) rectfill(0,0,3,3,0x87)", grid(["7878", "8787", "7878", "8787"])),
            ("fillp(0x5a5a.8) rectfill(0,0,3,3,0x87)", grid(["7070", "0707", "7070", "0707"])),
            # Without 0x5f34 the colour's pattern bits do nothing.
            ("rectfill(0,0,3,0,0x1087.5a5a)", grid(["7777"])),
        ])
        self.assertEqual(self.printed("fillp(0x5a5a.8) printh(tostr(fillp(),1))"), ["0x5a5a.8000"])

    def test_colour_pattern_and_masks(self):
        self.check_cases([
            ("poke(0x5f34,1) rectfill(0,0,3,0,0x1087.5a5a)", {(0, 0, 7), (1, 0, 8), (2, 0, 7), (3, 0, 8)}),
            ("pset(0,0,12) poke(0x5f5e,0x13) pset(0,0,15) poke(0x5f5e,0xff)", {(0, 0, 13)}),
        ])

    # --------------------------------------------------- state bindings

    def test_palettes_and_state(self):
        self.assertEqual(self.printed(
            "printh(pal(3,8)) printh(pal(3,8)) "
            "palt(0,false) printh(@0x5f00) pal() printh(@0x5f00) "
            "printh(tostr(palt(5,true))) printh(tostr(palt(5,true))) "
            "palt(0x8000) local t='' for c=0,15 do if @(0x5f00+c) & 16 ~= 0 then t=t..c..' ' end end printh(t) "
            "clip(10,10,5,5) cursor(20,30) cls() printh(@0x5f20 .. ' ' .. @0x5f21 .. ' ' .. @0x5f22 .. ' ' .. @0x5f23) "
            "printh(@0x5f26 .. ' ' .. @0x5f27)"),
            ["3", "8", "0", "16", "false", "true", "0 ", "0 0 128 128", "0 0"])
        self.assertEqual(self.scans("cls() camera(10,20) pset(10,20,7) camera() scan()"), [pixels((0, 0))])

    def test_cls_colours(self):
        self.assertEqual({c for row in self.screen("cls(7.9)") for c in row}, {7})
        self.assertEqual({c for row in self.screen("cls(17)") for c in row}, {1})
        self.assertEqual({c for row in self.screen("cls(3) cls()") for c in row}, {0})

    def test_outside_reads(self):
        self.assertEqual(self.printed(
            "poke(0x5f5b,9) poke(0x5f5a,5) poke(0x5f36,16) printh(pget(-1,0)) printh(mget(128,0))"), ["9", "5"])

    # ---------------------------------------------------------- sprites

    SHEET = (
        "for x=120,127 do for y=0,7 do sset(x,y,x-119) end end "  # sprite 15: columns 1..8
        "for y=0,3 do for x=0,3 do sset(x,16+y,(x+4*y)%15+1) end end "  # a 4x4 region
        "for x=0,7 do sset(x,24,x+1) end "  # eight columns
        "for n=16,23 do for y=8,15 do for x=0,7 do sset((n-16)*8+x,y,n-15) end end end "  # solid 1..8
        "for x=16,23 do for y=0,7 do sset(x,y,3) end end "  # sprite 2: colour 3
    )

    def test_sprites(self):
        got = self.scans(self.SHEET + "cls() spr(0,0,0,2) spr(256,0,0) spr(-1,0,0) scan() "
                         "spr(15,0,0,2,1,true) scan()")
        self.assertEqual(got[0], set())
        self.assertEqual(got[1], {(x, y, 8 - x) for x in range(8) for y in range(8)})

    def test_sspr_scaling(self):
        got = self.scans(self.SHEET + "cls() sspr(0,16,4,4,40,40,8,8) scan() cls() sspr(0,24,8,1,60,60,3,1) scan()")
        self.assertEqual(got[0], {(40 + x, 40 + y, (x // 2 + 4 * (y // 2)) % 15 + 1) for x in range(8) for y in range(8)})
        self.assertEqual(got[1], {(60, 60, 2), (61, 60, 4), (62, 60, 7)})
        # Negative sizes flip.
        got = self.scans(self.SHEET + "cls() sspr(0,24,8,1,60,60,-8,1) scan()")
        self.assertEqual(got[0], {(52 + x, 60, 8 - x) for x in range(8)})

    def test_tline_direction(self):
        got = self.scans(self.SHEET + "for i=0,7 do mset(i,1,16+i) end "
                         "cls() tline(0,80,63,80,0,1) scan() cls() tline(100,7,100,0,0,1,1,0) scan()")
        self.assertEqual(got[0], {(x, 80, x // 8 + 1) for x in range(64)})
        # Drawn from its lower end, the texture still starts at the first end.
        self.assertEqual(got[1], {(100, 7 - j, j + 1) for j in range(8)})

    def test_tline_wrap_and_transparency(self):
        got = self.scans(self.SHEET + "for i=0,7 do mset(i,1,16+i) end mset(0,0,2) "
                         "cls() poke(0x5f38,4) tline(0,80,63,80,0,1) scan() "
                         "cls() poke(0x5f3a,2) tline(0,80,63,80,0,1) scan() poke(0x5f38,0) poke(0x5f3a,0) "
                         "cls() poke(0x5f03,0x20) spr(2,0,50) map(0,0,0,60,1,1) "
                         "rectfill(0,70,8,70,9) tline(0,70,7,70,0,0) scan()")
        self.assertEqual(got[0], {(x, 80, x // 8 % 4 + 1) for x in range(64)})
        self.assertEqual(got[1], {(x, 80, x // 8 % 4 + 3) for x in range(64)})
        # 0x20 is transparent for spr and map but drawn as colour 0 by tline.
        self.assertEqual(got[2], {(8, 70, 9)})

    # ------------------------------------------------------------ costs

    def test_cls_cost(self):
        self.assertEqual(self.printed("for i=1,10 do cls() end printh(tostr(stat(2),3))"), ["0x000012c7"])


def main():
    global CARTRUN
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    CARTRUN = sys.argv.pop(1)
    unittest.main(verbosity=1)


if __name__ == "__main__":
    main()
