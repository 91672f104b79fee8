"""The datapod tool: equal sources give equal bytes wherever they lie; the
fixture containers hold what their names say; and every kind of broken
source gives one "datapod: FILE: REASON" line, exit 1, and leaves an
earlier container as it was.

    test_datapod_tool.py DATAPOD SOURCE_ROOT BUILD_DIR [unittest options]
"""
import hashlib
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pod_walk  # noqa: E402

DATAPOD = SOURCE_ROOT = BUILD_DIR = None


def png(width, height, pixel):
    """An RGBA PNG; pixel(x, y) gives (r, g, b, a)."""
    raw = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def copy_assets(where):
    src = os.path.join(SOURCE_ROOT, "assets")
    shutil.copytree(src, where, ignore=shutil.ignore_patterns("datapod", "art", "CMakeLists.txt"))


def run(source, out):
    return subprocess.run([DATAPOD, source, out], capture_output=True, text=True)


class Reproducible(unittest.TestCase):
    def test_same_bytes_from_other_folders(self):
        with tempfile.TemporaryDirectory() as t:
            digests = []
            for folder in ("a", os.path.join("somewhere", "else", "assets")):
                src = os.path.join(t, folder)
                copy_assets(src)
                out = os.path.join(t, folder.replace(os.sep, "_") + ".pod")
                r = run(src, out)
                self.assertEqual((r.returncode, r.stderr), (0, ""))
                with open(out, "rb") as f:
                    data = f.read()
                self.assertNotIn(t.encode(), data)
                digests.append(hashlib.sha1(data).hexdigest())
            with open(os.path.join(BUILD_DIR, "data.pod"), "rb") as f:
                digests.append(hashlib.sha1(f.read()).hexdigest())
            self.assertEqual(len(set(digests)), 1, digests)


class Fixtures(unittest.TestCase):
    def walk(self, name):
        with open(os.path.join(BUILD_DIR, "fixtures", name + ".pod"), "rb") as f:
            return pod_walk.walk(f.read())[1]

    def test_fixtures(self):
        self.assertEqual(len(self.walk("nohead")), 3)
        two = self.walk("twocarts")
        self.assertEqual([i["name"] for i in two[3:]], ["first.vn", "second.vn"])
        self.assertEqual([len(i["data"]) for i in two[3:]], [32768, 32768])
        self.assertEqual(len(self.walk("no_resources")), 1)
        no_icon = pod_walk.walk(self.walk("no_icon")[1]["data"])[1]
        self.assertEqual(len(no_icon), 5)
        self.assertEqual(no_icon[1]["kind"], "palette")
        font = pod_walk.walk(self.walk("font255")[2]["data"])[1]
        self.assertEqual(len(font), 255)


def set_pixel_png(path, x, y, rgba):
    """Replaces the 7 x 7 picture at path by a clear one with one pixel set."""
    with open(path, "wb") as f:
        f.write(png(7, 7, lambda px, py: rgba if (px, py) == (x, y) else (0, 0, 0, 0)))


def sheet(width=128, height=72, ink=()):
    return png(width, height, lambda x, y: (255, 255, 255, 255) if (x, y) in ink else (0, 0, 0, 0))


def edit(path, old, new):
    with open(path) as f:
        text = f.read()
    assert old in text, (path, old)
    with open(path, "w") as f:
        f.write(text.replace(old, new, 1))


def append(path, line):
    with open(path, "a") as f:
        f.write(line + "\n")


def write(path, data):
    with open(path, "wb" if isinstance(data, bytes) else "w") as f:
        f.write(data)


def lua_head(src, code):
    """The head cart made from a Lua source instead of the demo's text cart."""
    write(src + "/head.lua", code)
    edit(src + "/manifest.txt", "3 cart demo.vn", "3 cart head.lua")


def noise(n):
    """n letters that compress badly (a fixed sequence)."""
    rng = random.Random(52)
    return "".join(rng.choice("abcdefghijklmnopqrstuvwxyz0123456789") for _ in range(n))


def line_count(path):
    with open(path) as f:
        return len(f.read().splitlines())


# Each case: a name, what it does to a copy of assets/ (src), and the message.
CASES = [
    ("colour", lambda s: set_pixel_png(s + "/pictures/favourite.png", 3, 4, (0x12, 0x34, 0x56, 255)),
     "datapod: pictures/favourite.png: pixel (3, 4) colour #123456 is not a palette colour"),
    ("half alpha", lambda s: set_pixel_png(s + "/pictures/favourite.png", 1, 2, (0xff, 0xe0, 0x3c, 128)),
     "datapod: pictures/favourite.png: pixel (1, 2) alpha 128 is neither 0 nor 255"),
    ("extended colour on the screen", lambda s: write(
        s + "/pictures/logo.png", png(40, 10, lambda x, y: (0x1c, 0x14, 0x10, 255) if (x, y) == (5, 6) else
                                      (0, 0, 0, 0))),
     "datapod: pictures/logo.png: pixel (5, 6) colour #1c1410 is an extended colour; this picture takes colours "
     "0-15 only"),
    ("card not opaque", lambda s: write(
        s + "/pictures/cart_card.png", png(160, 205, lambda x, y: (9, 9, 9, 0 if (x, y) == (159, 204) else 255))),
     "datapod: pictures/cart_card.png: pixel (159, 204) is not opaque (alpha 0)"),
    ("font sheet size", lambda s: write(s + "/font.png", sheet(height=71)),
     "datapod: font.png: the sheet is 128 x 71, not 128 x 72"),
    ("font spacing column", lambda s: write(s + "/font.png", sheet(ink={(3, 0)})),
     "datapod: font.png: pixel (3, 0) is set outside glyph 0"),
    ("font spacing row", lambda s: write(s + "/font.png", sheet(ink={(4 * 5 + 1, 6 * 2 + 5)})),
     "datapod: font.png: pixel (21, 17) is set outside glyph 69"),
    ("wide glyph spacing", lambda s: write(s + "/font.png", sheet(ink={(8 * 3 + 7, 24 + 6)})),
     "datapod: font.png: pixel (31, 30) is set outside glyph 147"),
    ("font grey", lambda s: write(s + "/font.png", png(128, 72, lambda x, y: (128, 128, 128, 255))),
     "datapod: font.png: pixel (0, 0) colour #808080 alpha 255 is neither ink (opaque #ffffff) nor paper "
     "(clear or #000000)"),
    ("slot above 255", lambda s: append(s + "/manifest.txt", "300 title x"),
     "datapod: manifest.txt: line 7: slot 300 is above 255"),
    ("repeated slot", lambda s: append(s + "/resources.txt", "2 title x"),
     "datapod: resources.txt: line 56: slot 2 is given twice (first on line 4)"),
    ("not a slot", lambda s: append(s + "/manifest.txt", "x1 title x"),
     "datapod: manifest.txt: line 7: 'x1' is not a slot number"),
    ("unknown kind", lambda s: append(s + "/manifest.txt", "9 picture x.png"),
     "datapod: manifest.txt: line 7: unknown kind 'picture'"),
    ("missing argument", lambda s: append(s + "/manifest.txt", "9 cart x.lua"),
     "datapod: manifest.txt: line 7: cart takes 2 arguments, not 1"),
    ("absolute name", lambda s: edit(s + "/manifest.txt", "0 textcart boot.vn", "0 textcart /etc/passwd"),
     "datapod: manifest.txt: line 3: the file name /etc/passwd is absolute; names are relative to the manifest"),
    ("truncated png", lambda s: write(s + "/pictures/logo.png", open(s + "/pictures/logo.png", "rb").read()[:60]),
     "datapod: pictures/logo.png: is not a readable PNG (damaged or cut short)"),
    ("missing file", lambda s: os.remove(s + "/pictures/button.png"),
     "datapod: pictures/button.png: missing file"),
    ("missing manifest", lambda s: os.remove(s + "/manifest.txt"), "datapod: manifest.txt: missing file"),
    ("boot cart header", lambda s: edit(s + "/boot.vn", "vorn-5 cartridge", "a cart"),
     "datapod: boot.vn: line 1 lacks the cart header \"vorn-5 cartridge\""),
    ("title character", lambda s: edit(s + "/resources.txt", "4 title vorn-5", "4 title vorn/5"),
     "datapod: resources.txt: line 5: the title's character 5 ('/') is not a letter, digit, space, '-' or '_'"),
    ("title length", lambda s: edit(s + "/resources.txt", "4 title vorn-5", "4 title " + "v" * 57),
     "datapod: resources.txt: line 5: the title has 57 characters, more than 56"),
    ("cart name", lambda s: edit(s + "/manifest.txt", "star_basket.vn", "../head.vn"),
     "datapod: manifest.txt: line 6: the cart name '../head.vn' is not a file name ending in .vn of at most 63 "
     "letters, digits, '-', '_' or '.'"),
    ("cart name length", lambda s: edit(s + "/manifest.txt", "star_basket.vn", "h" * 61 + ".vn"),
     "datapod: manifest.txt: line 6: the cart name '" + "h" * 61 + ".vn' is not a file name ending in .vn of at "
     "most 63 letters, digits, '-', '_' or '.'"),
    ("code too long", lambda s: lua_head(s, noise(60000)),
     re.compile(r"^datapod: head\.lua: the compressed code is \d+ bytes, more than the 15616 of a cart image$")),
    ("code over 65535", lambda s: lua_head(s, "-" * 65536),
     "datapod: head.lua: the code is longer than 65535 characters"),
    ("code zero byte", lambda s: lua_head(s, b"-- a\n-- b\0\n"),
     "datapod: head.lua: line 2 holds a zero byte"),
    ("text cart too long", lambda s: edit(s + "/demo.vn", "__lua__\n", "__lua__\n" + noise(60000) + "\n"),
     re.compile(r"^datapod: demo\.vn: the compressed code is \d+ bytes, more than the 15616 of a cart image$")),
    ("text cart version", lambda s: edit(s + "/demo.vn", "version 38", "version 39"),
     "datapod: demo.vn: the text cart is of a future version"),
    ("palette colour 0", lambda s: edit(s + "/palette.txt", "0 #000000", "0 #000001"),
     "datapod: palette.txt: line 6: colour 0 must be black (#000000)"),
    ("palette gap", lambda s: edit(s + "/palette.txt", "137 #e85a10\n", ""),
     "datapod: palette.txt: colour 137 is missing"),
    ("palette index", lambda s: edit(s + "/palette.txt", "137 #e85a10", "17 #e85a10"),
     "datapod: palette.txt: line 31: 17 is not a console colour (0-15, 128-143)"),
    ("palette form", lambda s: edit(s + "/palette.txt", "137 #e85a10", "137 e85a10"),
     "datapod: palette.txt: line 31: not of the form INDEX #rrggbb"),
    ("pod inside itself", lambda s: append(s + "/resources.txt", "250 pod resources.txt"),
     "datapod: resources.txt: line 56: pods nest deeper than 4"),
    ("empty manifest", lambda s: write(s + "/resources.txt", "// nothing\n"),
     "datapod: resources.txt: lists no items"),
    ("glyph count", lambda s: edit(s + "/manifest.txt", "2 font font.png", "2 font font.png 257"),
     "datapod: manifest.txt: line 5: the glyph count '257' is not a number from 1 to 256"),
]


class BrokenSources(unittest.TestCase):
    def test_cases(self):
        for name, change, message in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as t:
                src = os.path.join(t, "assets")
                copy_assets(src)
                change(src)
                out = os.path.join(t, "out", "data.pod")
                os.mkdir(os.path.dirname(out))
                write(out, b"an earlier container")
                r = run(src, out)
                self.assertEqual(r.returncode, 1, r.stderr)
                if isinstance(message, re.Pattern):
                    self.assertRegex(r.stderr.rstrip("\n"), message)
                else:
                    self.assertEqual(r.stderr, message + "\n")
                self.assertEqual(r.stdout, "")
                with open(out, "rb") as f:
                    self.assertEqual(f.read(), b"an earlier container")
                self.assertEqual(os.listdir(os.path.dirname(out)), ["data.pod"])

    def test_unwritable_output(self):
        with tempfile.TemporaryDirectory() as t:
            src = os.path.join(t, "assets")
            copy_assets(src)
            out = os.path.join(t, "no such folder", "data.pod")
            r = run(src, out)
            self.assertEqual(r.returncode, 1)
            self.assertTrue(r.stderr.startswith("datapod: " + out + ": cannot be written: "), r.stderr)

    def test_usage(self):
        r = subprocess.run([DATAPOD], capture_output=True, text=True)
        self.assertEqual(r.returncode, 2)
        self.assertIn("usage: datapod SOURCE_DIR OUT", r.stderr)


if __name__ == "__main__":
    DATAPOD, SOURCE_ROOT, BUILD_DIR = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
