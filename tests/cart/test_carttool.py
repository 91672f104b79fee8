#!/usr/bin/env python3
"""The cart formats seen through build/carttool: the code encoder and
decoder, the identity hash, the 32 KiB image and text carts, with the exit
statuses.

usage: test_carttool.py CARTTOOL FIXTURES_FOLDER
"""
import hashlib
import os
import random
import re
import subprocess
import sys
import tempfile
import unittest

CARTTOOL = None
FIXTURES = None


def run(args, data=None, env_extra=None):
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    env.update(env_extra or {})
    return subprocess.run([CARTTOOL] + args, input=data, capture_output=True, env=env, timeout=120)


def slurp(path):
    with open(path, "rb") as f:
        return f.read()


def old_block(text):
    """The old code format of a text, each character as its table code or escaped."""
    table = "^\n 0123456789abcdefghijklmnopqrstuvwxyz!#%(){}[]<>+=/*:;.,~_"
    body = b""
    for ch in text:
        i = table.find(ch)
        body += bytes([i]) if i >= 1 else bytes([0, ord(ch)])
    return b"\x3a\x63\x3a\x00" + len(text).to_bytes(2, "big") + b"\0\0" + body


class Carttool(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.env = {"XDG_DATA_HOME": os.path.join(self.dir, "data")}

    def tearDown(self):
        self.tmp.cleanup()

    def tool(self, args, data=None, status=0):
        r = run(args, data, self.env)
        self.assertEqual(r.returncode, status, (args, r.stderr))
        return r

    def path(self, name, data=None):
        p = os.path.join(self.dir, name)
        if data is not None:
            with open(p, "wb") as f:
                f.write(data)
        return p

    def compress(self, text):
        return self.tool(["compress", "-"], text).stdout

    def decode(self, block):
        return self.tool(["decode", "-"], block).stdout

    def test_known_blocks(self):
        hundred = self.compress(b"a" * 100)
        self.assertEqual(hundred.hex(), "00747a6b00640010171bfcffffffff0b")
        self.assertEqual(self.decode(hundred), b"a" * 100)
        self.assertEqual(self.compress(b"a" * 10), b"a" * 10)
        self.assertEqual(self.compress(b""), b"")
        text = b"local a=1\n" * 50 + bytes(range(33, 127)) + b"print(a)\n" * 40
        self.assertEqual(len(text), 954)
        block = self.compress(text)
        self.assertEqual(len(block), 172)
        self.assertEqual(hashlib.sha1(block).hexdigest(), "93a70dfaf80e017398127c715e021537034b051a")
        self.assertEqual(self.decode(block), text)

    def test_round_trips(self):
        rng = random.Random(99)
        lua = slurp(os.path.join(os.path.dirname(__file__), "test_carttool.py"))
        texts = [(lua * (65535 // len(lua) + 1))[:65535],
                 bytes(rng.choice(b"xy") for _ in range(65535)),
                 b"".join(bytes([rng.randrange(1, 256)]) * rng.randrange(1, 200) for _ in range(600))[:65535],
                 bytes(rng.randrange(1, 256) for _ in range(20000))]
        for text in texts:
            block = self.compress(text)
            self.assertLessEqual(len(block), len(text))
            self.assertEqual(self.compress(text), block)
            self.assertEqual(self.decode(block), text)

    def test_compress_refusals(self):
        r = self.tool(["compress", "-"], b"a" * 65536, status=1)
        self.assertTrue(r.stderr.decode().startswith("carttool: "))
        self.assertEqual(len(r.stderr.decode().splitlines()), 1)
        self.tool(["compress", "-"], b"ab\0cd", status=1)
        self.tool(["decode", "-"], b"a" * 65537, status=1)
        self.tool(["decode", self.path("missing")], status=1)
        self.tool([], status=2)
        self.tool(["squash", "x"], status=2)
        self.tool(["hash"], status=2)

    def test_old_format(self):
        self.assertEqual(self.decode(bytes.fromhex("3a633a00000500000d0e3c12")), b"ababa")
        self.assertEqual(self.decode(bytes.fromhex("3a633a000003000000410d02")), b"Aa ")
        line56 = "if(_update60)_update=function()_update60()_update60()end"
        line73 = "if(_update60)_update=function()_update60()_update_buttons()_update60()end"
        self.assertEqual((len(line56), len(line73)), (56, 73))
        for line in (line56, line73):
            self.assertEqual(self.decode(old_block("x=1\n" + line)), b"x=1\n")
            mid = "x=1\n" + line + "\ny=2\n"
            self.assertEqual(self.decode(old_block(mid)), mid.encode())
        # A tagged block stating length 8 decodes nothing.
        self.assertEqual(self.decode(bytes.fromhex("00747a6b00010008") + b"\xff"), b"")

    def test_hash_and_image(self):
        self.assertEqual(self.tool(["hash", "new"]).stdout, b"9a83d894d8923b662f6d97404f15d8e265395724\n")
        rom = self.path("x.vn.rom")
        self.tool(["convert", "new", rom])
        data = slurp(rom)
        self.assertEqual(len(data), 32768)
        self.assertEqual(hashlib.sha1(data).hexdigest(), "6b81acf176a9e5cbb207565a6031687196ccf9bb")
        self.assertEqual(data[0x3100:0x3104], b"ABCD")
        self.assertEqual(data[0x3241], 1)

        # Random memory and raw code: the hash is that of the memory, the
        # code's SHA-1 hex and zeros (40 hex characters never compress).
        rng = random.Random(5)
        memory = bytes(rng.randrange(256) for _ in range(0x4300))
        code = b"print('raw code')\n"
        image = memory + code + bytes(32768 - 0x4300 - len(code))
        cart = self.path("raw.vn.rom", image)
        code_hex = hashlib.sha1(code).hexdigest().encode()
        want = hashlib.sha1(memory + code_hex + bytes(32768 - 0x4300 - 40)).hexdigest()
        self.assertEqual(self.tool(["hash", cart]).stdout.decode().strip(), want)

        # A code area made by the encoder converts to the same file.
        lua = b"".join(b"for i=%d,10 do print(i) end\n" % (i % 7) for i in range(400))
        block = self.compress(lua)
        packed = self.path("packed.vn.rom", memory + block + bytes(32768 - 0x4300 - len(block)))
        again = self.path("again.vn.rom")
        self.tool(["convert", packed, again])
        self.assertEqual(slurp(again), slurp(packed))

    def test_bad_carts(self):
        self.tool(["hash", self.path("short.vn.rom", b"\0" * 100)], status=1)
        self.tool(["hash", self.path("long.vn.rom", b"\0" * 40000)], status=1)
        self.tool(["convert", "new", self.path("x.unknown")], status=1)
        # Whatever the code area holds, a 32 KiB image reads.
        rng = random.Random(11)
        for head in (b"\0tzk", b":c:\0", b""):
            junk = head + bytes(rng.randrange(256) for _ in range(15616 - len(head)))
            cart = self.path("junk.vn.rom", bytes(0x4300) + junk)
            self.assertEqual(len(self.tool(["hash", cart]).stdout), 41)

    def read(self, name):
        return slurp(os.path.join(self.dir, name))

    def test_text_cart_of_a_new_record(self):
        x = self.path("x.vn")
        self.tool(["convert", "new", x])
        lines = self.read("x.vn").split(b"\n")
        self.assertEqual(lines[2:], [b""])
        self.assertTrue(lines[0].startswith(b"vorn-5 cartridge // "))
        self.assertEqual(lines[1], b"version 38")
        self.assertEqual(self.tool(["hash", x]).stdout, b"9a83d894d8923b662f6d97404f15d8e265395724\n")
        self.tool(["convert", x, self.path("y.vn")])
        self.assertEqual(self.read("y.vn"), self.read("x.vn"))
        a = self.path("a.vn", b"vorn-5 cartridge // elsewhere\nversion 38\n__lua__\na=1\n")
        self.assertEqual(self.tool(["hash", a]).stdout, b"3e36944cff842e77435da18edbf9dfb1202a0a57\n")

    def test_fixtures_round_trip(self):
        names = sorted(n for n in os.listdir(FIXTURES) if n.endswith(".vn"))
        self.assertGreaterEqual(len(names), 5)
        for name in names:
            with self.subTest(fixture=name):
                src = os.path.join(FIXTURES, name)
                out = self.path("b.vn")
                self.tool(["convert", src, out])
                self.assertEqual(self.read("b.vn"), slurp(src))
                rom = self.path("a.vn.rom")
                self.tool(["convert", src, rom])
                self.assertEqual(self.tool(["hash", rom]).stdout, self.tool(["hash", src]).stdout)
        # Together they hold every section, glyphs of 128 and above, label
        # colours 128-143 and custom-instrument notes.
        every = b"".join(slurp(os.path.join(FIXTURES, n)) for n in names)
        for marker in (b"__lua__", b"__gfx__", b"__label__", b"__gff__", b"__map__", b"__sfx__", b"__music__",
                       b"__change_mask__", b"__meta:"):
            self.assertIn(b"\n" + marker, every)
        self.assertIn("\u25cb".encode(), every)

    def test_line_forms(self):
        out = self.path("full.vn")
        self.tool(["convert", os.path.join(FIXTURES, "full.vn"), out])
        text = self.read("full.vn").decode("utf-8")
        sections = {}
        current = None
        for line in text.split("\n"):
            if line.startswith("__") and (line.endswith("__") or line.startswith("__meta:")):
                current = line
                sections[current] = []
            elif current:
                sections[current].append(line)
        for line in sections["__sfx__"]:
            self.assertRegex(line, r"^[0-9a-f]{168}$")
        music = sections["__music__"]
        self.assertEqual(music[-1], "")
        for line in music[:-1]:
            self.assertRegex(line, r"^[0-9a-f]{2} [0-9a-f]{8}$")
        for line in sections["__gfx__"]:
            self.assertRegex(line, r"^[0-9a-f]{128}$")
        for line in sections["__map__"]:
            self.assertRegex(line, r"^[0-9a-f]{256}$")
        self.assertEqual(len(sections["__gff__"]), 2)
        for line in sections["__gff__"]:
            self.assertRegex(line, r"^[0-9a-f]{256}$")
        self.assertEqual(len(sections["__change_mask__"]), 1)
        self.assertRegex(sections["__change_mask__"][0], r"^[0-9a-f]{4288}$")
        self.assertEqual(len(sections["__label__"]), 129)
        self.assertTrue(any(re.search("[g-v]", l) for l in sections["__label__"]))

    def test_text_cart_versions(self):
        # No version line: one-digit flags, channel 00 read as 0x41, the
        # second line not content.
        old = self.path("old.vn", b"vorn-5 cartridge\n__lua__\n__gff__\n3f\n__music__\n00010203\n")
        self.tool(["convert", old, self.path("old2.vn")])
        self.assertEqual(self.read("old2.vn").split(b"\n")[2:],
                         [b"__gff__", b"030f" + b"0" * 252, b"0" * 256, b"__music__", b"00 41010203", b"", b""])
        future = self.path("future.vn", b"vorn-5 cartridge\nversion 39\n__lua__\nz\n")
        r = self.tool(["hash", future], status=1)
        self.assertEqual(r.stderr.decode(), "carttool: cannot load %s: text error 1\n" % future)
        self.tool(["--accept-future", "hash", future])
        big = self.path("big.vn", b"vorn-5 cartridge\nversion 38\n__lua__\n" + b"x" * 65536 + b"\n")
        r = self.tool(["hash", big], status=1)
        self.assertEqual(r.stderr.decode(), "carttool: cannot load %s: text error 2\n" % big)
        r = self.tool(["hash", self.path("none.vn", b"no header\n")], status=1)
        self.assertIn("text error 0", r.stderr.decode())
        self.tool(["convert", "new", os.path.join(self.dir, "no", "such.vn")], status=1)

    def test_log_in_its_folder(self):
        self.tool(["hash", "new"])
        self.assertTrue(os.path.exists(os.path.join(self.dir, "data", "carttool", "log.txt")))


if __name__ == "__main__":
    CARTTOOL = sys.argv.pop(1)
    FIXTURES = sys.argv.pop(1)
    unittest.main()
