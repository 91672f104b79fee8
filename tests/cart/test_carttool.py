#!/usr/bin/env python3
"""The cart formats seen through build/carttool: the code encoder and
decoder, the identity hash, the 32 KiB image and text carts, with the exit
statuses.

usage: test_carttool.py CARTTOOL FIXTURES_FOLDER DATA_POD GLYPHCONV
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
DATA_POD = None
GLYPHCONV = None
HEADER = b"vorn-5 cartridge // https://vorn5.invalid/\nversion 38\n"


def run(args, data=None, env_extra=None):
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    env.update(env_extra or {})
    lead = [a for a in args if a == "--accept-future"]
    rest = [a for a in args if a != "--accept-future"]
    return subprocess.run([CARTTOOL] + lead + ["--data", DATA_POD] + rest, input=data, capture_output=True,
                          env=env, timeout=120)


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


_strace_ok = None


def strace_works():
    """Whether strace is installed and may trace a child (ptrace can be denied in containers)."""
    global _strace_ok
    if _strace_ok is None:
        try:
            _strace_ok = subprocess.run(["strace", "-o", os.devnull, "true"], capture_output=True,
                                        timeout=30).returncode == 0
        except (OSError, subprocess.SubprocessError):
            _strace_ok = False
    return _strace_ok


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
        self.tool(["hash", self.path("missing.vn.rom")], status=1)
        self.tool(["hash", self.path("folder.vn.rom") and self.dir], status=1)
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
        self.assertEqual(r.stderr.decode(), "carttool: cannot load %s: png error 1, text error 1\n" % future)
        self.tool(["--accept-future", "hash", future])
        big = self.path("big.vn", b"vorn-5 cartridge\nversion 38\n__lua__\n" + b"x" * 65536 + b"\n")
        r = self.tool(["hash", big], status=1)
        self.assertEqual(r.stderr.decode(), "carttool: cannot load %s: png error 1, text error 2\n" % big)
        r = self.tool(["hash", self.path("none.vn", b"no header\n")], status=1)
        self.assertIn("text error 0", r.stderr.decode())
        self.tool(["convert", "new", os.path.join(self.dir, "no", "such.vn")], status=1)

    # ---------------------------------------------------------------- PNG and ROM files

    def png_of(self, cart_name="full.vn"):
        png = self.path("x.vn.png")
        self.tool(["convert", os.path.join(FIXTURES, cart_name), png])
        return png

    def rgba(self, png):
        return subprocess.run(["convert", png, "rgba:-"], capture_output=True, check=True).stdout

    def hidden(self, raw):
        return bytes(((raw[i + 3] & 3) << 6) | ((raw[i] & 3) << 4) | ((raw[i + 1] & 3) << 2) | (raw[i + 2] & 3)
                     for i in range(0, len(raw), 4))

    def picture(self, raw, name, width=160, height=205, extra=()):
        """A PNG made by ImageMagick from RGBA bytes."""
        out = self.path(name)
        subprocess.run(["convert", "-size", "%dx%d" % (width, height), "-depth", "8", "rgba:-"] + list(extra) +
                       ["PNG32:" + out], input=raw, check=True)
        return out

    def with_hidden(self, raw, offset, new_byte):
        """The RGBA bytes with hidden byte `offset` replaced."""
        b = bytearray(raw)
        i = offset * 4
        b[i] = (b[i] & 0xfc) | (new_byte >> 4 & 3)
        b[i + 1] = (b[i + 1] & 0xfc) | (new_byte >> 2 & 3)
        b[i + 2] = (b[i + 2] & 0xfc) | (new_byte & 3)
        b[i + 3] = (b[i + 3] & 0xfc) | (new_byte >> 6 & 3)
        return bytes(b)

    def test_png_cart_file(self):
        png = self.png_of()
        check = subprocess.run(["pngcheck", png], capture_output=True, text=True)
        self.assertIn("OK: %s (160x205, 32-bit RGB+alpha, non-interlaced" % png, check.stdout)
        rom = self.path("x.vn.rom")
        r = self.tool(["convert", os.path.join(FIXTURES, "full.vn"), rom])
        self.assertIn(b"writing 32768 bytes", r.stdout)
        hidden = self.hidden(self.rgba(png))
        self.assertEqual(len(hidden), 32800)
        self.assertEqual(hidden[:32768], slurp(rom))
        self.assertEqual(hidden[0x8000:0x8006], bytes([0x26, 0, 2, 5, 0x6d, 2]))
        self.assertEqual(hidden[0x8006:0x801a], hashlib.sha1(hidden[:32768]).digest())
        self.assertEqual(hidden[0x801a:0x8020], bytes(6))
        # Through the PNG and back to a text cart: the same hash, the label back.
        want = self.tool(["hash", os.path.join(FIXTURES, "full.vn")]).stdout
        self.assertEqual(self.tool(["hash", png]).stdout, want)
        y = self.path("y.vn")
        self.tool(["convert", png, y])
        self.assertEqual(self.tool(["hash", y]).stdout, want)
        text = slurp(y)
        self.assertEqual(text.split(b"__label__\n")[1].split(b"\n\n")[0],
                         slurp(os.path.join(FIXTURES, "full.vn")).split(b"__label__\n")[1].split(b"\n\n")[0])
        # Re-encoded by ImageMagick: interlaced, another compression level.
        for extra in (["-interlace", "PNG"], ["-quality", "10"], ["-quality", "95"]):
            other = self.picture(self.rgba(png), "other.png", extra=extra)
            self.assertEqual(self.tool(["hash", other]).stdout, want, extra)

    def test_png_tampering(self):
        png = self.png_of()
        raw = self.rgba(png)
        hidden = self.hidden(raw)
        cases = [
            ("a hidden bit of the image", self.with_hidden(raw, 0x1234, hidden[0x1234] ^ 1), 1,
             "cartridge data is corrupted", 4),
            ("a hidden bit of the zero tail", self.with_hidden(raw, 0x801c, hidden[0x801c] ^ 4), 0, None, 0),
        ]
        zeroed = raw
        for i in range(20):
            zeroed = self.with_hidden(zeroed, 0x8006 + i, 0)
        cases.append(("a zero digest", zeroed, 0, None, 0))
        for what, data, status, said, error in cases:
            with self.subTest(what):
                r = self.tool(["hash", self.picture(data, "t.png")], status=status)
                if said:
                    self.assertIn(said, r.stdout.decode())
                    self.assertIn("png error %d" % error, r.stderr.decode())
        small = self.picture(raw[:160 * 204 * 4], "small.png", height=204)
        r = self.tool(["hash", small], status=1)
        self.assertIn("png error 5", r.stderr.decode())
        future = self.picture(self.with_hidden(zeroed, 0x8000, 39), "future.png")
        r = self.tool(["hash", future], status=1)
        self.assertIn("future version: 39", r.stdout.decode())
        self.assertIn("png error 3", r.stderr.decode())
        r = self.tool(["--accept-future", "convert", future, self.path("future.vn")])
        self.assertIn("message: loading future cart version", r.stdout.decode())
        # A text cart saved under a .png name: not a PNG, then read as text.
        y = self.path("y.png", slurp(os.path.join(FIXTURES, "code.vn")))
        self.assertEqual(self.tool(["hash", y]).stdout, self.tool(["hash", os.path.join(FIXTURES, "code.vn")]).stdout)
        r = self.tool(["hash", self.path("no.png", b"not a cart")], status=1)
        self.assertIn("png error 1, text error 0", r.stderr.decode())

    def test_rom_sizes(self):
        code = self.path("code.vn.rom", b"print('rom')\n" + b"-" * 287)
        self.assertEqual(os.path.getsize(code), 300)
        self.tool(["convert", code, self.path("code.vn")])
        text = slurp(self.path("code.vn"))
        self.assertIn(b"__lua__\nprint('rom')\n", text)
        self.assertNotIn(b"__gfx__", text)
        rng = random.Random(8)
        memory = bytes(rng.randrange(1, 256) for _ in range(15617))
        mid = self.path("mid.vn.rom", memory)
        image = memory[:0x4300] + bytes(32768 - 0x4300)
        self.assertEqual(self.tool(["hash", mid]).stdout, self.tool(["hash", self.path("i.vn.rom", image)]).stdout)
        big = bytes(rng.randrange(256) for _ in range(0x4300)) + bytes(32768 - 0x4300) + b"\xff" * (40000 - 32768)
        self.assertEqual(self.tool(["hash", self.path("big.vn.rom", big)]).stdout,
                         self.tool(["hash", self.path("first.vn.rom", big[:32768])]).stdout)
        # A text cart under a .rom name is read as a text cart.
        named = self.path("text.rom", slurp(os.path.join(FIXTURES, "code.vn")))
        self.assertEqual(self.tool(["hash", named]).stdout,
                         self.tool(["hash", os.path.join(FIXTURES, "code.vn")]).stdout)
        # A PNG cart under another name is found as a PNG.
        dat = self.path("z.dat", slurp(self.png_of("code.vn")))
        self.assertEqual(self.tool(["hash", dat]).stdout, self.tool(["hash", os.path.join(FIXTURES, "code.vn")]).stdout)

    def test_lua_encodings(self):
        forms = {
            "plain.lua": b"a=1",
            "bom.lua": b"\xef\xbb\xbfa=1",
            "crlf.lua": b"a=1\r\n",
        }
        for enc, bom in (("UTF-16LE", b"\xff\xfe"), ("UTF-16BE", b"\xfe\xff"), ("UTF-32LE", b"\xff\xfe\0\0"),
                         ("UTF-32BE", b"\0\0\xfe\xff")):
            body = subprocess.run(["iconv", "-f", "UTF-8", "-t", enc], input=b"a=1", capture_output=True,
                                  check=True).stdout
            forms[enc + ".lua"] = bom + body
        outputs = set()
        for name, data in forms.items():
            out = self.path(name + ".vn")
            self.tool(["convert", self.path(name, data), out])
            text = slurp(out)
            if name != "crlf.lua":
                outputs.add(text)
            self.assertIn(b"__lua__\na=1\n\n\n", text, name)
        self.assertEqual(len(outputs), 1)
        kana = subprocess.run(["iconv", "-f", "UTF-8", "-t", "UTF-16LE"], input="\u3042".encode(),
                              capture_output=True, check=True).stdout
        out = self.path("kana.vn")
        self.tool(["convert", self.path("kana.lua", b"\xff\xfe" + kana), out])
        self.assertIn(b"__lua__\n_x4230\n\n\n", slurp(out))

    # ---------------------------------------------------------------- the working cart

    def text_cart(self, name, code, rest=b"", header=HEADER):
        """A text cart of console code (bytes) and further sections."""
        console = self.path(name + ".console", code)
        utf8 = subprocess.run([GLYPHCONV, "to-utf8", console], capture_output=True, check=True).stdout
        return self.path(name, header + b"__lua__\n" + utf8 + b"\n" + rest)

    def opens(self, args):
        """The paths the tool opened, in order (strace)."""
        if not strace_works():
            self.skipTest("strace cannot trace processes on this machine")
        trace = self.path("trace.txt")
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", **self.env)
        # The leak checker does not run under ptrace.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        r = subprocess.run(["strace", "-f", "-e", "trace=openat", "-o", trace, CARTTOOL, "--data", DATA_POD] + args,
                           capture_output=True, env=env, timeout=120)
        names = re.findall(r'openat\(AT_FDCWD, "([^"]*)"', slurp(trace).decode("utf-8", "replace"))
        return r, names

    def test_load_name_tries(self):
        base = os.path.join(self.dir, "N")
        self.path("N.png", slurp(os.path.join(FIXTURES, "code.vn")))
        r, names = self.opens(["save", base, self.path("out.vn")])
        self.assertEqual(r.returncode, 0, r.stderr)
        tried = [n for n in names if n.startswith(base)]
        first = []
        for n in tried:
            if n not in first:
                first.append(n)
        self.assertEqual(first, [base, base + ".vn", base + ".vn.png", base + ".png"])
        self.assertEqual(self.tool(["hash", self.path("out.vn")]).stdout,
                         self.tool(["hash", os.path.join(FIXTURES, "code.vn")]).stdout)
        # A name ending in .vn: that name twice, then twice with ".png".
        os.remove(self.path("N.png"))
        r, names = self.opens(["save", base + ".vn", self.path("out2.vn")])
        self.assertEqual(r.returncode, 1)
        tried = [n for n in names if n.startswith(base)]
        per_try = tried.count(base + ".vn") // 2
        self.assertGreater(per_try, 0)
        self.assertEqual(tried, [base + ".vn"] * (2 * per_try) + [base + ".vn.png"] * (2 * per_try))
        # A cart of a later version stops the search after its own name.
        self.path("N", b"vorn-5 cartridge\nversion 39\n__lua__\nz\n")
        r, names = self.opens(["save", base, self.path("out3.vn")])
        self.assertEqual(r.returncode, 1)
        self.assertIn("text error 1", r.stderr.decode())
        self.assertEqual(set(n for n in names if n.startswith(base)), {base})
        self.assertFalse(os.path.exists(self.path("out3.vn")))

    def test_save_keeps_the_hash(self):
        for name in sorted(n for n in os.listdir(FIXTURES) if n.endswith(".vn")):
            with self.subTest(fixture=name):
                src = os.path.join(FIXTURES, name)
                out = self.path("s.vn")
                lines = self.tool(["save", src, out]).stdout.decode().splitlines()
                want = self.tool(["hash", src]).stdout.decode().strip()
                self.assertEqual(lines[-2:], ["load " + want, "save " + want])
                self.assertEqual(self.tool(["hash", out]).stdout.decode().strip(), want)

    def test_save_sizes_and_label(self):
        rng = random.Random(16000)
        code = bytes(rng.randrange(16, 256) for _ in range(16000))
        big = self.text_cart("big.vn", code)
        r = self.tool(["save", big, self.path("out.vn.png")], status=1)
        lines = r.stdout.decode().splitlines()
        self.assertEqual(lines[:2], ["compressed code size too large", "16000 / 15616 bytes"])
        self.assertFalse(os.path.exists(self.path("out.vn.png")))
        r = self.tool(["save", big, self.path("out.vn")])
        self.assertEqual(r.stdout.decode().splitlines()[:4],
                         ["warning: compressed code too big", "to be exported or saved as png", "16000 / 15616 bytes",
                          "(saving .vn anyway)"])
        self.assertEqual(self.tool(["hash", self.path("out.vn")]).stdout, self.tool(["hash", big]).stdout)
        # No label: saved with the two warnings; the fixture with one: none.
        r = self.tool(["save", os.path.join(FIXTURES, "code.vn"), self.path("plain.vn.png")])
        self.assertEqual(r.stdout.decode().splitlines()[:2], ["warning: label is blank", "run cart and ctrl-7 to capture"])
        self.assertTrue(os.path.exists(self.path("plain.vn.png")))
        r = self.tool(["save", os.path.join(FIXTURES, "full.vn"), self.path("full.vn.png")])
        self.assertNotIn(b"label is blank", r.stdout)

    def test_save_backs_up_the_file_it_replaces(self):
        backup = os.path.join(self.dir, "data", "carttool", "backup")
        rng = random.Random(3)
        for target, old in (("out.vn", bytes(rng.randrange(256) for _ in range(3 << 20))),
                            ("pic.vn.png", b"an older picture")):
            with self.subTest(target=target):
                out = self.path(target, old)
                before = set(os.listdir(backup)) if os.path.isdir(backup) else set()
                self.tool(["save", os.path.join(FIXTURES, "full.vn"), out])
                made = sorted(set(os.listdir(backup)) - before)
                self.assertEqual(len(made), 1, made)
                self.assertRegex(made[0], r"^[0-9]{8}_[0-9]{6}_" + re.escape(target) + "$")
                subprocess.run(["cmp", os.path.join(backup, made[0]), self.path(target + ".old", old)], check=True)
                self.assertNotEqual(slurp(out), old)

    def test_sandboxed_patch(self):
        src = os.path.join(FIXTURES, "full.vn")
        text = slurp(src)
        flags = bytes.fromhex(b"".join(text.split(b"__gff__\n")[1].split(b"\n")[:2]).decode())
        h = self.tool(["hash", src]).stdout.decode().strip()
        cstore = os.path.join(self.dir, "data", "carttool", "cstore")
        os.makedirs(cstore)
        changed = {3: 0, 77: 0, 200: 0}
        new_flags = bytearray(flags)
        for i in changed:
            new_flags[i] ^= 0x5a
        mask = bytearray(2144)
        for i in changed:
            a = 0x3000 + i
            mask[a // 8] |= 1 << (a % 8)
        # Marked bytes that equal the cart's (none here) and unmarked ones that
        # differ (flag 5) must not show.
        new_flags[5] ^= 0xff
        patch = (HEADER + b"__gff__\n" + new_flags[:128].hex().encode() + b"\n" + new_flags[128:].hex().encode() +
                 b"\n__change_mask__\n" + mask.hex().encode() + b"\n")
        patch_path = os.path.join(cstore, "__%s.vn" % h)
        with open(patch_path, "wb") as f:
            f.write(patch)
        out = self.path("out.vn")
        lines = self.tool(["save", src, out]).stdout.decode().splitlines()
        log = slurp(os.path.join(self.dir, "data", "carttool", "log.txt")).decode()  # each run writes it anew
        self.assertEqual(lines[-2:], ["load " + h, "save " + self.tool(["hash", out]).stdout.decode().strip()])
        self.tool(["convert", src, self.path("in.vn.rom")])
        self.tool(["convert", out, self.path("out.vn.rom")])
        cmp = subprocess.run(["cmp", "-l", self.path("in.vn.rom"), self.path("out.vn.rom")], capture_output=True)
        offsets = [int(l.split()[0]) - 1 for l in cmp.stdout.decode().splitlines()]
        self.assertEqual(offsets, [0x3000 + i for i in sorted(changed)])
        at = log.index("prepare_loaded_cart: looking for sandboxed cart patch: " + patch_path + "\n")
        self.assertIn("  found\n", log[at:])
        self.assertNotIn("not found", log[at:])
        # A damaged patch is skipped.
        for junk in (b"\x89PNG broken", HEADER.replace(b"38", b"99") + b"__gff__\nff\n"):
            with self.subTest(junk=junk):
                with open(patch_path, "wb") as f:
                    f.write(junk)
                self.tool(["save", src, out])
                log = slurp(os.path.join(self.dir, "data", "carttool", "log.txt")).decode()
                self.tool(["convert", out, self.path("out.vn.rom")])
                self.assertEqual(slurp(self.path("out.vn.rom")), slurp(self.path("in.vn.rom")))
                at = log.index("prepare_loaded_cart: looking for sandboxed cart patch: ")
                self.assertIn("  not found\n", log[at:])

    # ---------------------------------------------------------------- embedded carts and URLs

    def container(self, carts, name="game.pod"):
        """A data container made by datapod: items 0-2 placeholders, then one
        cart image per (file name, code) from item 3 on."""
        folder = self.path(name + ".src")
        os.makedirs(folder, exist_ok=True)
        manifest = []
        for i, (cart_name, code) in enumerate(carts):
            with open(os.path.join(folder, "c%d.lua" % i), "wb") as f:
                f.write(code)
            manifest.append("%d cart c%d.lua %s" % (3 + i, i, cart_name))
        with open(os.path.join(folder, "manifest.txt"), "w") as f:
            f.write("\n".join(manifest) + "\n")
        pod = self.path(name)
        subprocess.run([os.path.join(os.path.dirname(CARTTOOL), "datapod"), folder, pod], check=True,
                       capture_output=True)
        return pod

    def image_hash(self, code):
        """The hash of the image datapod makes of a Lua source: a new cart's
        memory (all zero but its default sound data: four channels off in
        every music pattern, sfx speed 1 for sfx 0 and 16 for the others),
        then the code."""
        memory = bytearray(0x4300)
        for p in range(64):
            memory[0x3100 + 4 * p:0x3104 + 4 * p] = bytes([0x41, 0x42, 0x43, 0x44])
        for n in range(64):
            memory[0x3200 + 68 * n + 65] = 1 if n == 0 else 16
        rom = self.path("image.vn.rom", bytes(memory) + code + bytes(32768 - 0x4300 - len(code)))
        return self.tool(["hash", rom]).stdout.decode().strip()

    def test_boot_embedded_carts(self):
        carts = [("a.vn", b"print('head')\n"), ("b.vn", b"x=2\n"), ("c.vn", b"-- c\n")]
        r = self.tool(["boot", self.container(carts)])
        log = slurp(os.path.join(self.dir, "data", "carttool", "log.txt")).decode()  # each run writes it anew
        lines = r.stdout.decode().splitlines()
        hashes = [self.image_hash(code) for _, code in carts]
        self.assertEqual(lines[:3], ["%s %s" % (n, h) for (n, _), h in zip(carts, hashes)])
        self.assertEqual(lines[3:6], ["read " + h for h in hashes])
        self.assertEqual(lines[6], "head a.vn " + hashes[0])
        for (n, code), h in zip(carts, hashes):
            self.assertIn("mount_embedded_cart: %s (%d chars) %s\n" % (n, len(code), h), log)
        many = [("m%d.vn" % i, b"n=%d\n" % i) for i in range(67)]
        lines = self.tool(["boot", self.container(many, "many.pod")]).stdout.decode().splitlines()
        self.assertEqual(len([l for l in lines if l.startswith("m")]), 64)
        self.assertEqual(len([l for l in lines if l.startswith("read ")]), 64)
        self.assertNotIn("head cart not found", r.stdout.decode())
        empty = self.path("empty.pod.src")
        os.makedirs(empty)
        with open(os.path.join(empty, "manifest.txt"), "w") as f:
            f.write("2 title none\n")
        subprocess.run([os.path.join(os.path.dirname(CARTTOOL), "datapod"), empty, self.path("empty.pod")], check=True)
        r = self.tool(["boot", self.path("empty.pod")])
        self.assertIn("head cart not found", r.stdout.decode())

    def test_cart_urls(self):
        cart = self.path("a.vn", HEADER + b"__lua__\n" + b"a" * 100 + b"\n")
        lines = self.tool(["url", cart]).stdout.decode().splitlines()
        self.assertTrue(lines[0].endswith("?c=AHR6awBkABAXG-z-----Cw=="), lines[0])
        self.assertEqual(lines[1:], ["copied url to clipboard", "%d / 2040 chars" % len(lines[0])])
        key = lines[0].split("?c=")[1]
        raw = subprocess.run("tr '_-' '+/' | base64 -d | xxd -p", shell=True, input=key.encode(),
                             capture_output=True, check=True).stdout.decode().strip()
        self.assertEqual(raw, "00747a6b00640010171bfcffffffff0b")

        def gfx_row(pixels):
            row = "".join("%x" % p for p in pixels)
            return (row + "0" * 128)[:128]

        for pixels, want in (([1], "B"), ([5] * 68, "1-F"), ([2] * 3, "i")):
            rows = [gfx_row(pixels[:128])] + ([gfx_row(pixels[128:])] if len(pixels) > 128 else [])
            gfx = b"__gfx__\n" + "".join(r + "\n" for r in rows).encode()
            c = self.path("g.vn", HEADER + b"__lua__\n" + b"a" * 100 + b"\n" + gfx)
            first = self.tool(["url", c]).stdout.decode().splitlines()[0]
            self.assertTrue(first.endswith("?c=AHR6awBkABAXG-z-----Cw==&g=" + want), first)
        rng = random.Random(7)
        noisy = bytes(rng.randrange(32, 127) for _ in range(3000))
        big = self.text_cart("big.vn", noisy.replace(b"\\", b"x"))
        lines = self.tool(["url", big]).stdout.decode().splitlines()
        self.assertEqual(lines[0], "")
        self.assertEqual(lines[1], "** failed: url is too long")
        self.assertRegex(lines[2], r"^[0-9]+ / 2040 chars$")
        self.assertGreaterEqual(int(lines[2].split()[0]), 2040)
        # And back into a working cart.
        out = self.path("back.vn")
        self.tool(["url-load", "AHR6awBkABAXG-z-----Cw==", "1-F", out])
        text = slurp(out)
        self.assertIn(b"__lua__\n" + b"a" * 100 + b"\n", text)
        gfx = text.split(b"__gfx__\n")[1].split(b"\n")
        self.assertEqual(gfx[0], b"5" * 68 + b"0" * 60)
        self.tool(["url-load", "-", "-", self.path("none.vn")])

    def test_log_in_its_folder(self):
        self.tool(["hash", "new"])
        self.assertTrue(os.path.exists(os.path.join(self.dir, "data", "carttool", "log.txt")))


if __name__ == "__main__":
    CARTTOOL = sys.argv.pop(1)
    FIXTURES = sys.argv.pop(1)
    DATA_POD = sys.argv.pop(1)
    GLYPHCONV = sys.argv.pop(1)
    unittest.main()
