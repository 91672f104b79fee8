"""The data container as built (build/data.pod), read byte by byte by
pod_walk: the items the player needs, their chunk kinds, depths and sizes,
the palette, the font and the boot and head carts.

    test_data_pod.py DATA_POD [unittest options]
"""
import itertools
import math
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pod_walk  # noqa: E402

POD = None

CONSOLE_COLOURS = list(range(16)) + list(range(128, 144))


def luminance(r, g, b):
    def lin(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b)


def contrast(a, b):
    hi, lo = max(a, b), min(a, b)
    return (hi + 0.05) / (lo + 0.05)


class Container(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(POD, "rb") as f:
            cls.data = f.read()
        cls.name, cls.items = pod_walk.walk(cls.data)
        cls.resources = pod_walk.walk(cls.items[1]["data"])[1]
        cls.font = pod_walk.walk(cls.items[2]["data"])[1]
        pal = cls.resources[1]["data"]
        cls.rgb = {i: tuple(pal[3 * i:3 * i + 3]) for i in range(256)}

    def test_header_bytes(self):
        self.assertEqual(self.data[:12].hex(" "), "43 50 4f 44 44 00 00 00 01 00 00 00")

    def test_container_items(self):
        self.assertGreaterEqual(len(self.items), 4)
        for i, item in enumerate(self.items):
            self.assertEqual(item["kind"], "file", "item %d" % i)
        head = self.items[3]
        self.assertEqual(len(head["data"]), 32768)
        self.assertTrue(head["name"].endswith(".vn") and 4 <= len(head["name"]) <= 63, head["name"])
        for i in (1, 2):
            self.assertEqual(self.items[i]["data"][:4], b"CPOD", "item %d holds a pod" % i)

    def test_resource_table(self):
        r = self.resources
        self.assertGreaterEqual(len(r), 250)
        self.assertEqual(r[1]["kind"], "palette")
        self.assertEqual(r[1]["chunk"], "CPAL")
        self.assertEqual(r[4]["kind"], "file")
        self.assertEqual(r[4]["data"], b"vorn-5\0")
        # slot: depth, (width, height) exact or None, minimum size, maximum size
        table = {2: (8, None, (40, 10), None), 6: (32, (128, 128), None, None),
                 89: (8, (7, 7), None, None), 188: (8, (7, 7), None, None), 245: (8, (7, 7), None, None),
                 145: (32, (160, 205), None, None), 226: (8, (15, 15), None, None),
                 227: (8, (17, 15), None, None), 246: (8, (100, 90), None, None),
                 247: (8, (7, 7), None, None), 248: (8, (7, 7), None, None), 249: (32, None, (3, 1), None)}
        for s in range(168, 176):
            table[s] = (8, None, (1, 1), (53, 33))
        for s in itertools.chain(range(212, 224), range(229, 245)):
            table[s] = (8, (12, 12), None, None)
        for slot in range(250):
            item = r[slot]
            if slot in (1, 4):
                continue
            self.assertEqual(item["kind"], "bitmap", "slot %d" % slot)
            self.assertIn(item["chunk"], ("CBMP", "cBMP"))
            size = (item["width"], item["height"])
            if slot not in table:
                self.assertEqual((item["depth"], size, item["pixels"]), (8, (1, 1), b"\0"), "placeholder %d" % slot)
                continue
            depth, exact, least, most = table[slot]
            self.assertEqual(item["depth"], depth, "slot %d" % slot)
            if exact:
                self.assertEqual(size, exact, "slot %d" % slot)
            if least:
                self.assertTrue(size[0] >= least[0] and size[1] >= least[1], "slot %d is %r" % (slot, size))
            if most:
                self.assertTrue(size[0] <= most[0] and size[1] <= most[1], "slot %d is %r" % (slot, size))
            if depth == 8:
                allowed = set(range(16)) if slot == 2 else {0} | set(range(1, 16)) | set(range(128, 144))
                self.assertLessEqual(set(item["pixels"]), allowed, "slot %d" % slot)
                self.assertNotEqual(set(item["pixels"]), {0}, "slot %d is blank" % slot)

    def test_cart_card(self):
        card = self.resources[145]
        for y in range(205):
            for x in range(160):
                v = pod_walk.pixel(card, x, y)
                self.assertEqual(v >> 24, 255, "pixel (%d, %d)" % (x, y))
                if 16 <= x <= 145 and 165 <= y <= 193:
                    lum = luminance((v >> 16) & 255, (v >> 8) & 255, v & 255)
                    self.assertLessEqual(lum, 0.083, "band pixel (%d, %d)" % (x, y))
                    # the grey text keeps 3:1 against it
                    self.assertGreaterEqual(contrast(luminance(0xa0, 0xa0, 0xa0), lum), 3.0)

    def test_palette(self):
        pal = self.resources[1]["data"]
        self.assertEqual(len(pal), 768)
        self.assertEqual(pal[0:3], b"\0\0\0")
        self.assertEqual(pal[48:51], b"\0\0\0")
        for i in range(256):
            if i not in CONSOLE_COLOURS:
                self.assertEqual(self.rgb[i], (0, 0, 0), "entry %d" % i)
        for a, b in itertools.combinations(CONSOLE_COLOURS, 2):
            self.assertGreaterEqual(math.dist(self.rgb[a], self.rgb[b]), 24, "colours %d and %d" % (a, b))
        lum = {i: luminance(*self.rgb[i]) for i in CONSOLE_COLOURS}
        for text, ground in ((1, 6), (15, 8), (2, 8), (6, 0), (7, 0), (13, 0), (14, 0)):
            self.assertGreaterEqual(contrast(lum[text], lum[ground]), 3.0, "%d on %d" % (text, ground))

    def glyph(self, code):
        g = self.font[code]
        return g["pixels"]

    def test_font_glyphs(self):
        self.assertEqual(len(self.font), 256)
        for code, g in enumerate(self.font):
            self.assertEqual((g["kind"], g["depth"]), ("bitmap", 8))
            self.assertEqual((g["width"], g["height"]), (3, 5) if code < 128 else (7, 5), "glyph %d" % code)
            self.assertLessEqual(set(g["pixels"]), {0, 7}, "glyph %d" % code)
        self.assertEqual(set(self.glyph(0)), {0})
        self.assertEqual(self.glyph(16), b"\7" * 15)
        self.assertNotEqual(set(self.glyph(18)), {0})
        self.assertNotEqual(self.glyph(18), self.glyph(16))
        self.assertEqual(set(self.glyph(32)), {0})
        for code in itertools.chain(range(33, 127), range(128, 256)):
            self.assertIn(7, self.glyph(code), "glyph %d is empty" % code)
        for group in (range(32, 127), range(128, 256)):
            seen = {}
            for code in group:
                self.assertNotIn(self.glyph(code), seen, "glyphs %d and %d" % (seen.get(self.glyph(code), -1), code))
                seen[self.glyph(code)] = code

    def test_boot_cart(self):
        lines = self.items[0]["data"].decode("latin-1").split("\n")
        self.assertTrue(lines[0].startswith("vorn-5 cartridge // ") and len(lines[0]) > 20)
        self.assertEqual(lines[1], "version 38")
        sfx = lines[lines.index("__sfx__") + 1]
        self.assertRegex(sfx, r"^[0-9a-f]{168}$")
        volumes = [int(sfx[8 + 5 * n + 3], 16) for n in range(32)]
        self.assertTrue(any(volumes))

    def test_head_cart(self):
        # The demo game: its code compressed in the tagged format, its
        # sound effects and a music loop in the memory part.
        image = self.items[3]["data"]
        self.assertEqual(image[0x4300:0x4304], b"\0tzk")
        notes = [int.from_bytes(image[0x3200 + 68 * n + 2 * i:0x3202 + 68 * n + 2 * i], "little")
                 for n in range(64) for i in range(32)]
        self.assertTrue(any((note >> 9) & 7 for note in notes))
        pattern0 = image[0x3100:0x3104]
        self.assertTrue(any(b & 0x40 == 0 for b in pattern0), pattern0.hex())
        self.assertTrue(pattern0[0] & 0x80, "pattern 0 starts the loop")

if __name__ == "__main__":
    POD = sys.argv.pop(1)
    unittest.main()
