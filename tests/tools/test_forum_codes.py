#!/usr/bin/env python3
"""The forum text codes and the value serializer seen through build/toolprobe:
"[sfx]" texts of sound effects and patterns, "[gfx]" texts of pictures,
"[cart]" texts of whole files both ways, and serialized script values.

usage: test_forum_codes.py TOOLPROBE PALETTE_TXT
"""
import os
import random
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import listing_png  # noqa: E402

TOOLPROBE = None
PALETTE = None


def sfx_line(speed=0x10, notes=None):
    """One __sfx__ line of a text cart: header, then 32 notes of
    (pitch, waveform, volume, effect, custom)."""
    notes = notes or {}
    s = "00%02x0000" % speed
    for i in range(32):
        p, w, v, e, c = notes.get(i, (0, 0, 0, 0, 0))
        s += "%02x%x%x%x" % (p, w + (8 if c else 0), v, e)
    return s


def sfx_memory(speed=0x10, notes=None):
    """The 68 memory bytes of the same sound effect."""
    notes = notes or {}
    out = bytearray()
    for i in range(32):
        p, w, v, e, c = notes.get(i, (0, 0, 0, 0, 0))
        word = p | w << 6 | v << 9 | e << 12 | (c << 15)
        out += bytes([word & 0xFF, word >> 8])
    return bytes(out) + bytes([0, speed, 0, 0])


def text_cart(sfx_lines, music_lines=()):
    s = "vorn-5 cartridge // x\nversion 38\n__sfx__\n" + "".join(l + "\n" for l in sfx_lines)
    if music_lines:
        s += "__music__\n" + "".join(l + "\n" for l in music_lines)
    return s.encode()


class ForumCodes(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.written = []

    def tearDown(self):
        # Every text written here reads back and is written again the same.
        for text in self.written:
            p = self.path("again.txt", text)
            self.assertEqual(self.probe(["forum", "read", p]), text)
        self.tmp.cleanup()

    def run_probe(self, args, status=0):
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
                   XDG_DATA_HOME=os.path.join(self.dir, "data"))
        r = subprocess.run([TOOLPROBE] + args, capture_output=True, env=env, timeout=120)
        self.assertEqual(r.returncode, status, (args, r.stderr.decode(errors="replace")))
        return r

    def probe(self, args):
        return self.run_probe(args).stdout

    def path(self, name, data):
        p = os.path.join(self.dir, name)
        with open(p, "wb") as f:
            f.write(data)
        return p

    def read(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    # ------------------------------------------------------------ sound

    def test_one_zero_sfx(self):
        cart = self.path("z.vn", text_cart([sfx_line(0)]))
        out = self.probe(["forum", "sfx", cart, "1"])
        self.assertEqual(out, b"[sfx]0100" + b"00" + b"0" * 136 + b"[/sfx]")
        self.assertEqual(len(out), 153)
        self.written.append(out)

    def test_sfx_blocks_are_the_memory_bytes(self):
        notes = {0: (0x3F, 5, 7, 6, 1), 31: (1, 2, 3, 4, 0)}
        cart = self.path("s.vn", text_cart([sfx_line(), sfx_line(0x22, notes)]))
        out = self.probe(["forum", "sfx", cart, "2"])
        self.assertEqual(out, b"[sfx]0200" + b"00" + sfx_memory().hex().encode() + b"01" +
                         sfx_memory(0x22, notes).hex().encode() + b"[/sfx]")
        self.written.append(out)

    def test_patterns_list_instruments_then_their_sfx(self):
        lines = [sfx_line(0)] * 8
        sfx2 = {0: (0x18, 7, 5, 0, 1)}
        sfx5 = {3: (0x20, 2, 3, 0, 1)}
        lines[2] = sfx_line(notes=sfx2)
        lines[5] = sfx_line(notes=sfx5)
        cart = self.path("p.vn", text_cart(lines, ["00 05024144", "00 41424344"]))
        out = self.probe(["forum", "patterns", cart, "1"])
        expected = (b"[sfx]0301" + b"02" + sfx_memory(notes=sfx2).hex().encode() + b"07" + sfx_memory(0).hex().encode() +
                    b"05" + sfx_memory(notes=sfx5).hex().encode() + b"050241440" + b"[/sfx]")
        self.assertEqual(out, expected)
        self.assertEqual(len(out), 438)
        self.written.append(out)
        # Channels 0x41-0x44 are off: they list no sfx.
        off = self.path("off.vn", text_cart(lines, ["03 41424344"]))
        out = self.probe(["forum", "patterns", off, "1"])
        self.assertEqual(out, b"[sfx]0001414243443[/sfx]")
        self.written.append(out)

    def test_slot_numbers_are_taken_modulo_64(self):
        d = bytes(range(68)).hex().encode()
        z = bytes(68).hex().encode()
        src = self.path("slots.txt", b"junk [sfx]0200" + b"41" + d + b"00" + z + b"[/sfx] more")
        self.assertEqual(self.probe(["forum", "read", src]), b"[sfx]0200" + b"00" + z + b"01" + d + b"[/sfx]")

    def test_pattern_count_ff_reads_64_patterns(self):
        rng = random.Random(3)
        blocks = [bytes(rng.randrange(0x40, 0x100) for _ in range(4)).hex() + "%x" % rng.randrange(16)
                  for _ in range(100)]
        src = self.path("ff.txt", ("[sfx]00ff" + "".join(blocks) + "[/sfx]").encode())
        out = self.probe(["forum", "read", src])
        self.assertEqual(out, ("[sfx]0040" + "".join(blocks[:64]) + "[/sfx]").encode())
        # Cut anywhere, the reader stops at the end of the text.
        text = ("[sfx]05ff01" + "ab" * 40).encode()
        for n in range(0, len(text), 7):
            self.run_probe(["forum", "read", self.path("cut.txt", text[:n])])

    # ------------------------------------------------------------ pictures

    def test_picture_digits_are_the_low_four_bits(self):
        # Colour 1 and extended colour 130 (the console's colour 18).
        row = list(PALETTE[1]) + list(PALETTE[130])
        png = self.path("two.png", listing_png.png_rgb(2, 1, [row]))
        out = self.probe(["forum", "gfx", png])
        self.assertEqual(out, b"[gfx]020112[/gfx]")
        self.written.append(out)
        rng = random.Random(9)
        colours = [rng.choice(list(range(16)) + list(range(128, 144))) for _ in range(12 * 5)]
        rows = [sum((list(PALETTE[c]) for c in colours[y * 12:(y + 1) * 12]), []) for y in range(5)]
        out = self.probe(["forum", "gfx", self.path("pic.png", listing_png.png_rgb(12, 5, rows))])
        self.assertEqual(out, b"[gfx]0c05" + "".join("%x" % (c & 15) for c in colours).encode() + b"[/gfx]")
        self.written.append(out)

    def test_bad_texts_read_as_nothing(self):
        for text in [b"", b"[gfx]", b"[gfx]0000", b"[sfx", b"\xff\x00[sfx]"]:
            self.probe(["forum", "read", self.path("bad.txt", text)])
        self.assertEqual(self.probe(["forum", "read", self.path("up.txt", b"[gfx]0201aB[/gfx]")]),
                         b"[gfx]0201ab[/gfx]")

    # ------------------------------------------------------------ cart files

    def od_text(self, data):
        p = self.path("od.bin", data)
        od = subprocess.run(["od", "-An", "-v", "-tx1", p], capture_output=True, check=True).stdout
        return b"[cart]" + od.replace(b" ", b"").replace(b"\n", b"") + b"[/cart]"

    def test_files_as_cart_text_and_back(self):
        carttool = os.path.join(os.path.dirname(TOOLPROBE), "carttool")
        png = os.path.join(self.dir, "c.vn.png")
        subprocess.run([carttool, "convert", "new", png], capture_output=True, check=True)
        with open(png, "rb") as f:
            png_bytes = f.read()
        for data in [b"", png_bytes, random.Random(1).randbytes(100000)]:
            f = self.path("f.bin", data)
            t = os.path.join(self.dir, "t")
            self.run_probe(["hex", f, t])
            self.assertEqual(self.read("t"), self.od_text(data))
            g = os.path.join(self.dir, "g.bin")
            self.run_probe(["unhex", t, g])
            self.assertEqual(self.read("g.bin"), data)
            # Upper-case digits read the same.
            self.run_probe(["unhex", self.path("T", self.read("t").upper()), g])
            self.assertEqual(self.read("g.bin"), data)

    def test_cart_text_edges(self):
        g = os.path.join(self.dir, "g.bin")
        for text, data in [(b"[cart]0a0B0[/cart]", b"\x0a\x0b"), (b"[cart", b""), (b"", b""),
                           (b"[cart]zz41[/cart]", b"\x00\x41"), (b"[cart]41", b"\x41"), (b"[cart]4", b"")]:
            self.run_probe(["unhex", self.path("u.txt", text), g])
            self.assertEqual(self.read("g.bin"), data, text)
        # Files past 1 MiB are refused, not cut.
        t = os.path.join(self.dir, "t")
        self.run_probe(["hex", self.path("big", bytes(0x100001)), t], status=1)
        self.assertFalse(os.path.exists(t))
        self.run_probe(["hex", self.path("big", bytes(0x100000)), t])
        self.assertEqual(len(self.read("t")), 13 + 2 * 0x100000)
        self.run_probe(["hex", os.path.join(self.dir, "missing"), t], status=1)
        self.run_probe(["hex", self.path("e", b""), os.path.join(self.dir, "no", "such", "t")], status=1)
        self.run_probe(["unhex", self.path("u.txt", b"[cart]00"), os.path.join(self.dir, "no", "g")], status=1)

    # ------------------------------------------------------------ serializer

    def test_stringify(self):
        for script, depth, out in [
            ("return {1, 2, x = 'a\"b'}", 2, b'{1,2,x="a\\"b"}'),
            ("return {{{}}}", 1, b"{nil}"),
            ("return 3, '\"'", 2, b'3; "\\""'),
            ("return {[true] = 1, 2}", 2, b"{2}"),
            ("return 1.5, {a = {b = {c = 1}}}", 2, b"1.5; {a={b=nil}}"),
        ]:
            self.assertEqual(self.probe(["stringify", self.path("s.lua", script.encode()), str(depth)]), out + b"\n")
        self.run_probe(["stringify", self.path("bad.lua", b"return {"), "2"], status=1)


if __name__ == "__main__":
    TOOLPROBE = sys.argv.pop(1)
    PALETTE = listing_png.read_palette(sys.argv.pop(1))
    unittest.main()
