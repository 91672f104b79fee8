#!/usr/bin/env python3
"""Screenshots, output file names and GIF recordings as a user gets them:
the player runs carts that call extcmd, and the files on the desktop are
read byte by byte (PNG decoded with zlib, GIF blocks walked here),
with pngcheck, gifsicle and ImageMagick as second opinions.

usage: test_capture.py VORN5 SOURCE_DIR DATA_POD
"""
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

import pod_walk

VORN5 = SOURCE = DATA_POD = None
STILL = "tests/frontend/carts/still.vn"


def clean_env(home):
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") and k != "DISPLAY"}
    env.update(HOME=home, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    return env


def resource_palette():
    with open(DATA_POD, "rb") as f:
        items = pod_walk.walk(f.read())[1]
    pal = pod_walk.walk(items[1]["data"])[1][1]["data"]
    return [tuple(pal[3 * i:3 * i + 3]) for i in range(256)]


def png_image(path):
    """(width, height, bit depth, colour type, rows of RGBA tuples) of an
    8-bit RGBA PNG (decoded by the exporter test's reader)."""
    with open(path, "rb") as f:
        head = f.read(26)
    w, h, depth, ctype = struct.unpack(">IIBB", head[16:26])
    return (w, h, depth, ctype, read_png(path)[2])


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return struct.unpack(">II", head[16:24])


def gif_blocks(data):
    """The blocks of a GIF after the header, screen descriptor and global
    table: [(kind, offset, payload)] with kind "ext" (payload: label and
    the joined sub-blocks), "image" (payload: the 9 descriptor bytes) or
    "trailer"."""
    packed = data[10]
    at = 13 + (3 * (2 << (packed & 7)) if packed & 0x80 else 0)
    blocks = []
    while at < len(data):
        start, intro = at, data[at]
        if intro == 0x3B:
            blocks.append(("trailer", start, b""))
            break
        if intro == 0x21:
            label, at = data[at + 1], at + 2
            body = b""
            while data[at]:
                body += data[at + 1:at + 1 + data[at]]
                at += 1 + data[at]
            blocks.append(("ext", start, bytes([label]) + body))
            at += 1
        elif intro == 0x2C:
            desc = data[at + 1:at + 10]
            at += 10
            if desc[8] & 0x80:
                at += 3 * (2 << (desc[8] & 7))
            at += 1  # LZW minimum code size
            while data[at]:
                at += 1 + data[at]
            at += 1
            blocks.append(("image", start, desc))
        else:
            raise AssertionError("bad block 0x%02x at %d" % (intro, at))
    return blocks


def images(data):
    return [b for b in gif_blocks(data) if b[0] == "image"]


class Capture(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="vorn5capture")
        self.desk = os.path.join(self.home, "desk")
        os.mkdir(self.desk)

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def cart(self, update, draw="cls(1) rectfill(10, 10, 50, 50, 8)", name="cap.vn"):
        """A cart whose _update runs the lines of update (frame number:
        code) at those frames, and stops two frames after the last."""
        last = max(update)
        code = ["f = 0", "function _update()", " f += 1"]
        for frame in sorted(update):
            code.append(" if f == %d then %s end" % (frame, update[frame]))
        code += [' if f == %d then extcmd("shutdown") end' % (last + 2), "end",
                 "function _draw() %s end" % draw]
        path = os.path.join(self.home, name)
        with open(path, "w") as f:
            f.write("vorn-5 cartridge // test\nversion 38\n__lua__\n" + "\n".join(code) + "\n")
        return path

    def run_player(self, cart, *options, user=None):
        args = [VORN5, "-x", cart, "-desktop", self.desk, "-step_ms", "34"] + list(options)
        if user is not None:
            args = ["setpriv", "--reuid=%d" % user, "--regid=%d" % user, "--clear-groups"] + args
        r = subprocess.run(args, cwd=SOURCE, env=clean_env(self.home), capture_output=True, text=True,
                           timeout=240)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return r

    def desktop(self):
        return sorted(os.listdir(self.desk))

    def read(self, name):
        with open(os.path.join(self.desk, name), "rb") as f:
            return f.read()

    # ---------------------------------------------------------------- screenshots

    def check_screenshot(self, path, palette):
        check = subprocess.run(["pngcheck", "-v", path], capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout)
        w, h, depth, ctype, rows = png_image(path)
        self.assertEqual((w, h, depth, ctype), (384, 384, 8, 6))
        for y in range(0, 384, 3):
            for x in range(0, 384, 3):
                block = {rows[y + j][x + i] for j in range(3) for i in range(3)}
                self.assertEqual(len(block), 1, (x, y))
        self.assertEqual({p[3] for row in rows for p in row}, {255})
        # The cart's cls(1) rectfill(10, 10, 50, 50, 0): colours 1 and 0.
        self.assertEqual(rows[3 * 20][3 * 20][:3], palette[0])
        self.assertEqual(rows[3 * 80][3 * 80][:3], palette[1])

    def test_screenshot_png(self):
        palette = resource_palette()
        for options in ([], ["-tv_frame", "1"]):
            with self.subTest(options=options):
                for name in self.desktop():
                    os.remove(os.path.join(self.desk, name))
                cart = self.cart({5: 'extcmd("screen")', 6: 'extcmd("screen")'}, draw="cls(1) rectfill(10, 10, 50, 50, 0)")
                self.run_player(cart, *options)
                self.assertEqual(self.desktop(), ["vorn-5_0.png", "vorn-5_1.png"])
                self.check_screenshot(os.path.join(self.desk, "vorn-5_0.png"), palette)

    def test_free_numbers_and_scales(self):
        for name in ("vorn-5_0.png", "vorn-5_2.png"):
            with open(os.path.join(self.desk, name), "wb") as f:
                f.write(b"user file " + name.encode())
        sums = {n: hashlib.sha1(self.read(n)).hexdigest() for n in self.desktop()}
        self.run_player(self.cart({5: 'extcmd("screen", 40)'}))
        self.assertEqual(self.desktop(), ["vorn-5_0.png", "vorn-5_1.png", "vorn-5_2.png"])
        self.assertEqual(png_size(os.path.join(self.desk, "vorn-5_1.png")), (4096, 4096))
        for n, s in sums.items():
            self.assertEqual(hashlib.sha1(self.read(n)).hexdigest(), s)
        self.run_player(self.cart({5: 'extcmd("screen")'}), "-screenshot_scale", "0")
        self.assertEqual(png_size(os.path.join(self.desk, "vorn-5_3.png")), (128, 128))
        # Scales of any value from a cart: clamped.
        self.run_player(self.cart({5: 'extcmd("screen", -7)', 6: 'extcmd("screen", 0x7fff.ffff)'}),
                        "-screenshot_scale", "-5")
        self.assertEqual(png_size(os.path.join(self.desk, "vorn-5_4.png")), (128, 128))
        self.assertEqual(png_size(os.path.join(self.desk, "vorn-5_5.png")), (4096, 4096))

    def test_override_names(self):
        cart = self.cart({3: 'extcmd("set_filename", "shot.big.png")', 4: 'extcmd("screen")',
                          6: 'extcmd("screen")'}, draw="cls(f < 5 and 1 or 2)")
        self.run_player(cart)
        self.assertEqual(self.desktop(), ["shot.png"])
        w, h, _, _, rows = png_image(os.path.join(self.desk, "shot.png"))
        self.assertEqual(rows[0][0][:3], resource_palette()[2])  # the second one
        os.remove(os.path.join(self.desk, "shot.png"))
        # "../../x" is cut at its first '.': no name, so the numbered one.
        for text, want in (("50%", "50%.png"), ("a/b", "a_b.png"), ("../../x", "vorn-5_0.png"),
                           ("", "vorn-5_0.png")):
            with self.subTest(text=text):
                self.run_player(self.cart({3: 'extcmd("set_filename", "%s")' % text, 4: 'extcmd("screen")'}))
                names = self.desktop()
                self.assertEqual(names, [want])
                for n in names:
                    os.remove(os.path.join(self.desk, n))
        # A user's file of the override's name stays as it was.
        with open(os.path.join(self.desk, "shot.png"), "wb") as f:
            f.write(b"the user's own shot")
        before = hashlib.sha1(self.read("shot.png")).hexdigest()
        self.run_player(self.cart({3: 'extcmd("set_filename", "shot")', 4: 'extcmd("screen")',
                                   5: 'extcmd("screen")'}))
        self.assertEqual(self.desktop(), ["shot.png", "shot_0.png", "shot_1.png"])
        self.assertEqual(hashlib.sha1(self.read("shot.png")).hexdigest(), before)

    def test_unwritable_desktop(self):
        os.chmod(self.desk, 0o555)
        user = None
        if os.access(self.desk, os.W_OK):
            # root writes anywhere: the player runs as an unprivileged user.
            if os.geteuid() != 0 or not shutil.which("setpriv"):
                self.skipTest("running as a user who writes anywhere")
            user = 65534
            os.chmod(self.home, 0o777)
        cart = self.cart({3: 'extcmd("screen")', 4: 'extcmd("rec")', 9: 'extcmd("video")'})
        os.chmod(cart, 0o644)
        self.run_player(cart, user=user)
        self.assertEqual(self.desktop(), [])

    def test_glitch_test(self):
        r = subprocess.run([VORN5, "-x", STILL, "-glitch_test", "1", "-desktop", self.desk, "-step_ms", "34"],
                           cwd=SOURCE, env=clean_env(self.home), capture_output=True, text=True, timeout=240)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.desktop(), sorted("vorn-5_%d.png" % i for i in range(48)))

    # ---------------------------------------------------------------- GIF

    def test_gif_bytes(self):
        cart = self.cart({10: 'extcmd("rec")', 70: 'extcmd("video")'}, draw="cls(3) rectfill(20, 20, 100, 90, 9)")
        self.run_player(cart)
        self.assertEqual(self.desktop(), ["vorn-5_0.gif"])
        data = self.read("vorn-5_0.gif")
        palette = resource_palette()
        table = b"".join(bytes(palette[i]) for i in range(18)) + bytes(3 * 14)
        self.assertEqual(data[0:6], b"GIF89a")
        self.assertEqual(data[6:10].hex(" "), "80 01 80 01")
        self.assertEqual(data[10:13].hex(" "), "94 00 00")
        self.assertEqual(data[13:109][:54], table[:54])
        self.assertEqual(data[109:128], bytes.fromhex("21ff0b") + b"NETSCAPE2.0" + bytes.fromhex("0301000000"))
        self.assertEqual(data[128:136].hex(" "), "21 f9 04 01 03 00 11 00")
        self.assertEqual(data[136:146].hex(" "), "2c 00 00 00 00 80 01 80 01 84")
        self.assertEqual(data[146:242], data[13:109])
        self.assertEqual(data[-1], 0x3B)
        blocks = gif_blocks(data)
        self.assertEqual(len(images(data)), 60)
        controls = [b for b in blocks if b[0] == "ext" and b[2][0] == 0xF9]
        self.assertEqual({c[2] for c in controls}, {bytes.fromhex("f9 01 03 00 11")})
        self.assertEqual(len(controls), 60)
        self.assertEqual(sum(1 for b in blocks if b[0] == "ext" and b[2][0] == 0xFF), 1)
        for _, _, desc in images(data)[1:]:
            self.assertEqual(desc.hex(" "), "00 00 00 00 80 01 80 01 00")  # no local table
        if shutil.which("gifsicle"):
            info = subprocess.run(["gifsicle", "--info", os.path.join(self.desk, "vorn-5_0.gif")],
                                  capture_output=True, text=True).stdout
            self.assertIn("loop forever", info)
            self.assertIn("60 images", info)
            self.assertEqual(info.count("delay 0.03s"), 60)
            self.assertEqual(info.count("transparent 17"), 60)
        # A still picture: images 1-59 are all transparent, image 0 none.
        alpha = subprocess.run(["convert", os.path.join(self.desk, "vorn-5_0.gif"), "-format",
                                "%[fx:minima.a] %[fx:maxima.a]\n", "info:"], capture_output=True, text=True)
        lines = alpha.stdout.split()
        self.assertEqual(len(lines), 120, alpha.stderr)
        self.assertEqual(lines[0:2], ["1", "1"])
        self.assertEqual(set(lines[2:]), {"0"})

    def test_gif_extended_colours_and_scale(self):
        cart = self.cart({10: 'extcmd("rec")', 20: 'pal(8, 129, 1)', 40: 'extcmd("video")'})
        self.run_player(cart)
        data = self.read("vorn-5_0.gif")
        self.assertEqual(data[10], 0xF7)
        palette = resource_palette()
        self.assertEqual(data[13:781], b"".join(bytes(p) for p in palette))
        self.assertEqual(data[781:784].hex(" "), "21 ff 0b")
        self.assertEqual(len(images(data)), 30)
        os.remove(os.path.join(self.desk, "vorn-5_0.gif"))
        self.run_player(self.cart({3: 'extcmd("rec")', 6: 'extcmd("video", 12)'}))
        data = self.read("vorn-5_0.gif")
        self.assertEqual(data[6:10].hex(" "), "00 04 00 04")
        self.assertEqual(len(images(data)), 3)

    def test_gif_clip_length(self):
        self.run_player(self.cart({500: 'extcmd("video")'}), "-gif_len", "16")
        self.assertEqual(len(images(self.read("vorn-5_0.gif"))), 479)
        os.remove(os.path.join(self.desk, "vorn-5_0.gif"))
        self.run_player(self.cart({30: 'extcmd("video")'}), "-gif_len", "0")
        self.assertEqual(self.desktop(), [])
        # A negative or huge length from the command line: clamped.
        self.run_player(self.cart({30: 'extcmd("video")'}), "-gif_len", "-3")
        self.assertEqual(self.desktop(), [])
        self.run_player(self.cart({40: 'extcmd("video")'}), "-gif_len", "2147483647")
        self.assertEqual(len(images(self.read("vorn-5_0.gif"))), 39)

    def test_gif_to_output_folder(self):
        self.run_player(self.cart({3: 'extcmd("rec")', 6: 'extcmd("video", 1, 1)', 7: 'extcmd("screen", 1, 1)'}))
        out = os.path.join(self.home, ".local", "share", "vorn-5", "appdata", "vorn-5")
        self.assertEqual(sorted(os.listdir(out)), ["vorn-5_0.gif", "vorn-5_0.png"])
        self.assertEqual(self.desktop(), [])


if __name__ == "__main__":
    VORN5, SOURCE, DATA_POD = sys.argv[1:4]
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
    from test_export import read_png  # noqa: E402
    unittest.main(argv=sys.argv[:1] + sys.argv[4:])
