"""carttool render-sfx over the fixture carts: the square at 440 Hz (file
size, header, amplitude, frequency, the ramp in), the triangle's peak, and
the golden table of synth's 64 sfx rendered in one run.

Usage: test_render_sfx.py CARTTOOL
The fixture carts are the text carts in fixtures/ (written by
make_fixtures.py); the same script's 32 KiB images of them, made into a
temporary folder, must give the same golden table.
The golden table (golden_sfx.txt) is changed only with the reason in the
commit that changes it.
"""
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
CARTTOOL = None


def samples(path):
    with wave.open(path, "rb") as w:
        assert (w.getnchannels(), w.getsampwidth(), w.getframerate()) == (1, 2, 22050)
        data = w.readframes(w.getnframes())
    return list(struct.unpack("<%dh" % (len(data) // 2), data))


class RenderSfx(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="vorn5_render_")
        subprocess.run([sys.executable, os.path.join(HERE, "make_fixtures.py"), cls.dir], check=True)
        cls.env = dict(os.environ, HOME=cls.dir, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="dummy")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def render(self, cart, which, out):
        path = os.path.join(self.dir if cart.endswith(".rom") else os.path.join(HERE, "fixtures"), cart)
        p = subprocess.run([CARTTOOL, "render-sfx", path, which, out],
                           env=self.env, capture_output=True, text=True, timeout=120)
        self.assertEqual(p.returncode, 0, p.stderr)
        return p.stdout

    def test_square_and_triangle(self):
        sq = os.path.join(self.dir, "sq.wav")
        self.assertEqual(self.render("sq.vn", "0", sq), "sfx 0 :: ticks 512\n")
        self.assertEqual(os.path.getsize(sq), 187436)
        with open(sq, "rb") as f:
            head = f.read(44)
        self.assertEqual(head[:4], b"RIFF")
        self.assertEqual(struct.unpack("<I", head[4:8])[0], 187428)
        s = samples(sq)
        self.assertEqual(len(s), 93696)
        self.assertEqual((max(s), min(s)), (8062, -8062))
        self.assertEqual(s[0], 0)
        self.assertTrue(all(abs(s[i]) <= 8062 * i // 64 + 1 for i in range(64)), "the first 64 ramp in")
        changes = sum(1 for a, b in zip(s, s[1:]) if (a < 0) != (b < 0))
        hz = changes / 2 / (len(s) / 22050)
        self.assertLess(abs(hz - 439.75), 439.75 * 0.005, hz)
        if shutil.which("sox"):
            stat = subprocess.run(["sox", sq, "-n", "stat"], capture_output=True, text=True).stderr
            self.assertRegex(stat, r"Maximum amplitude:\s+0\.246033")
            self.assertRegex(stat, r"Minimum amplitude:\s+-0\.246033")
            info = subprocess.run(["soxi", sq], capture_output=True, text=True).stdout
            self.assertRegex(info, r"Sample Rate\s*: 22050")
            self.assertRegex(info, r"Channels\s*: 1")
            self.assertRegex(info, r"93696 samples")
        tri = os.path.join(self.dir, "tri.wav")
        self.render("sq.vn", "1", tri)
        self.assertEqual(max(samples(tri)), 16128)

    def test_golden_table(self):
        for cart in ("synth.vn", "synth.vn.rom"):
            with self.subTest(cart=cart):
                self.check_golden(cart)

    def check_golden(self, cart):
        out = os.path.join(self.dir, "out_" + cart)
        os.makedirs(out, exist_ok=True)
        printed = self.render(cart, "all", os.path.join(out, "sfx%d.wav"))
        self.assertEqual(len(printed.splitlines()), 64)
        golden = {}
        with open(os.path.join(HERE, "golden_sfx.txt")) as f:
            for line in f:
                n, digest = line.split()
                golden[int(n)] = digest
        differ = []
        for n in range(64):
            with open(os.path.join(out, "sfx%d.wav" % n), "rb") as f:
                if hashlib.sha1(f.read()).hexdigest() != golden[n]:
                    differ.append(n)
        self.assertEqual(differ, [], "%s: sfx that differ from the golden table: %s" % (cart, differ))


if __name__ == "__main__":
    CARTTOOL = sys.argv.pop(1)
    unittest.main()
