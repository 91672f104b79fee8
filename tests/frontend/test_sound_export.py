#!/usr/bin/env python3
"""The sound export (-export NAME) and the audio capture (extcmd "audio_rec"
and "audio_end") as a user runs them: file names, sizes, headers and
contents, the printed lines, refused names and unwritable folders.

usage: test_export.py VORN5 SOURCE_DIR
"""
import hashlib
import os
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import unittest
import wave

VORN5 = SOURCE = None
CART = "tests/frontend/carts/sfx.vn"
SFX0_HEADER = bytes.fromhex("52494646 24dc0200 57415645 666d7420 10000000 0100 0100 22560000 44ac0000 0200 1000"
                            " 64617461 00dc0200".replace(" ", ""))


def clean_env(home):
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") and k != "DISPLAY"}
    env.update(HOME=home, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    return env


def rms(path):
    with wave.open(path, "rb") as w:
        data = w.readframes(w.getnframes())
    values = struct.unpack("<%dh" % (len(data) // 2), data)
    return (sum(v * v for v in values) / max(1, len(values))) ** 0.5


class Export(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="vorn5export")
        self.out = os.path.join(self.home, ".local", "share", "vorn-5", "appdata", "vorn-5")

    def tearDown(self):
        for root, dirs, _ in os.walk(self.home):
            for d in dirs:
                os.chmod(os.path.join(root, d), 0o755)
        shutil.rmtree(self.home, ignore_errors=True)

    def export(self, name, cart=CART):
        return subprocess.run([VORN5, cart, "-export", name], cwd=SOURCE, env=clean_env(self.home),
                              capture_output=True, text=True, timeout=120)

    def files(self):
        return sorted(os.listdir(self.out)) if os.path.isdir(self.out) else []

    def test_all_sfx_as_wav(self):
        r = self.export("sfx%d.wav")
        self.assertEqual(r.returncode, 0, r.stderr)
        ticks = [512, 32, 32] + [512] * 61
        expected = ["sfx %d :: ticks %d" % (i, m) for i, m in enumerate(ticks)] + ["wrote 64 files"]
        self.assertEqual(r.stdout.splitlines(), expected)
        self.assertEqual(self.files(), sorted("sfx%d.wav" % i for i in range(64)))
        for i, m in enumerate(ticks):
            path = os.path.join(self.out, "sfx%d.wav" % i)
            self.assertEqual(os.path.getsize(path), 44 + 366 * m)
            with wave.open(path, "rb") as w:
                self.assertEqual((w.getframerate(), w.getnchannels(), w.getsampwidth()), (22050, 1, 2))
        with open(os.path.join(self.out, "sfx0.wav"), "rb") as f:
            self.assertEqual(f.read(44), SFX0_HEADER)
        self.assertEqual(os.path.getsize(os.path.join(self.out, "sfx0.wav")), 187436)
        self.assertEqual(os.path.getsize(os.path.join(self.out, "sfx1.wav")), 11756)
        self.assertGreater(rms(os.path.join(self.out, "sfx0.wav")), 0)
        # sfx 2 ends in the middle of a note: the voice's crossfade from its
        # old oscillator state takes the first 64 samples of sfx 3; the rest
        # of the silent sfx is exactly 0.
        with wave.open(os.path.join(self.out, "sfx3.wav"), "rb") as w:
            tail = w.readframes(w.getnframes())[128:]
        self.assertEqual(tail, bytes(len(tail)))
        self.assertEqual(rms(os.path.join(self.out, "sfx4.wav")), 0)
        if shutil.which("soxi"):
            p = subprocess.run(["soxi", os.path.join(self.out, "sfx0.wav")], capture_output=True, text=True)
            self.assertIn("22050", p.stdout)
        # A second export writes the same bytes.
        first = {n: hashlib.sha1(open(os.path.join(self.out, n), "rb").read()).hexdigest() for n in self.files()}
        self.assertEqual(self.export("sfx%d.wav").returncode, 0)
        again = {n: hashlib.sha1(open(os.path.join(self.out, n), "rb").read()).hexdigest() for n in self.files()}
        self.assertEqual(first, again)

    def test_export_names(self):
        r = self.export("sfx%d.wav")
        self.assertEqual(r.returncode, 0)
        with open(os.path.join(self.out, "sfx0.wav"), "rb") as f:
            samples = f.read()[44:]
        r = self.export("snd.RAW")
        self.assertEqual((r.returncode, r.stdout), (0, "sfx 0 :: ticks 512\nwrote 1 file \n"))
        with open(os.path.join(self.out, "snd.RAW"), "rb") as f:
            self.assertEqual(f.read(), samples)
        r = self.export("music.wav")
        self.assertEqual((r.returncode, r.stdout), (0, "sfx 0 :: ticks 512\nwrote 1 file \n"))
        for name, kind in (("a.raw.wav", "wav"), ("a.wav.raw", "raw"), ("A.Wav", "wav"), ("b%d%d.raw", "raw")):
            r = self.export(name)
            self.assertEqual(r.returncode, 0, name)
            written = name.replace("%d", "0", 1)
            with open(os.path.join(self.out, written), "rb") as f:
                data = f.read()
            if kind == "wav":
                self.assertEqual(data[:4] + data[44:], b"RIFF" + samples, name)
            else:
                self.assertEqual(data, samples, name)
        self.assertTrue(os.path.exists(os.path.join(self.out, "b63%d.raw")))
        before = self.files()
        for name in ("x.png", "wav", "sub.wav/x"):
            r = self.export(name)
            self.assertEqual((r.returncode, r.stdout), (1, "export is unavailable\n"), name)
        self.assertEqual(self.files(), before)

    def test_unwritable_folder(self):
        os.makedirs(self.out)
        os.chmod(self.out, 0o555)
        if os.access(self.out, os.W_OK):
            self.skipTest("running as a user who writes anywhere")
        r = self.export("sfx%d.wav")
        lines = r.stdout.splitlines()
        self.assertEqual(r.returncode, 1)
        self.assertEqual(lines.count("could not open file"), 64)
        self.assertEqual(lines[-1], "wrote 64 files")
        self.assertEqual(self.files(), [])
        # A raw file that cannot be made ends the export without a count.
        r = self.export("s%d.raw")
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout.splitlines()[-1], "could not open file")
        self.assertNotIn("wrote", r.stdout)
        self.assertEqual(self.files(), [])

    def test_bad_cart(self):
        r = self.export("sfx%d.wav", cart="tests/frontend/carts/nosuch.vn")
        self.assertEqual(r.returncode, 1)
        self.assertIn("could not load", r.stdout)
        self.assertEqual(self.files(), [])


class Capture(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="vorn5capture")
        self.desktop = os.path.join(self.home, "desk")
        os.makedirs(self.desktop)
        self.cart = os.path.join(self.home, "rec.vn")
        with open(os.path.join(SOURCE, CART)) as f:
            text = f.read()
        code = ("__lua__\nf=0\nfunction _update()\n f+=1\n if f==1 then extcmd(\"audio_rec\") sfx(0) end\n"
                " if f==31 then extcmd(\"audio_end\") end\n if f==32 then extcmd(\"audio_end\") stop() end\nend\n")
        with open(self.cart, "w") as f:
            f.write(text.replace("__sfx__\n", code + "__sfx__\n", 1))

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def test_recording_to_desktop(self):
        r = subprocess.run([VORN5, "-x", self.cart, "-step_ms", "34", "-frames", "60", "-desktop", self.desktop],
                           cwd=SOURCE, env=clean_env(self.home), capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(os.listdir(self.desktop), ["vorn-5_0.wav"])
        path = os.path.join(self.desktop, "vorn-5_0.wav")
        with wave.open(path, "rb") as w:
            self.assertEqual((w.getframerate(), w.getnchannels(), w.getsampwidth()), (22050, 1, 2))
            self.assertLessEqual(abs(w.getnframes() - 22491), 183)
        self.assertGreater(rms(path), 0)


if __name__ == "__main__":
    VORN5, SOURCE = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])
