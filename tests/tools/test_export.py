#!/usr/bin/env python3
"""The exporter of stand-alone players seen through build/toolprobe export:
the folders and modes, the four zips, the macOS icon, the shadow, the icon
in the Windows player, Info.plist, the written data.pod, and the refusals.
The files are read back with tools that know only the formats (unzip,
zipinfo, icns2png, python's zipfile, plistlib and zlib, the pod walker).

usage: test_export.py TOOLPROBE FIXTURE_PODS FIXTURE_SOURCES DATA_POD POD_WALK_DIR
"""
import os
import plistlib
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile
import zlib

TOOLPROBE = PODS = SOURCES = DATA_POD = None
MARKER = bytes.fromhex("E8F1FFFFE8F1FFFF9C7683FF9C7683FF")
B32 = "0123456789abcdefghijklmnopqrstuv"


def slurp(path, mode="rb", **kw):
    with open(path, mode, **kw) as f:
        return f.read()


def filler(size):
    """The bytes of a datapod blob without a marker."""
    return bytes(((i * 7 + i // 256) & 0xFF) for i in range(size))


def read_png(path):
    """(width, height, rows of (r, g, b, a)) of an 8-bit RGBA or RGB PNG."""
    data = slurp(path)
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    at, idat, w = 8, b"", None
    while at < len(data):
        (n,) = struct.unpack(">I", data[at:at + 4])
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + n]
        if kind == b"IHDR":
            w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and ctype in (2, 6) and interlace == 0, (depth, ctype)
        elif kind == b"IDAT":
            idat += body
        at += 12 + n
    bpp = 4 if ctype == 6 else 3
    raw = zlib.decompress(idat)
    stride = w * bpp
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 0xFF
            elif f == 2:
                line[i] = (line[i] + b) & 0xFF
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append([tuple(line[x * bpp:(x + 1) * bpp]) + ((255,) if bpp == 3 else ()) for x in range(w)])
        prev = line
    return w, h, rows


def shadow_alpha(opaque, x, y):
    """The shadow rule over a set of opaque (x, y): weights 2048 / d^2 in the
    11 x 11 window centred 2 up and left."""
    s = 0
    for dy in range(-5, 6):
        for dx in range(-5, 6):
            if opaque(x - 2 + dx, y - 2 + dy):
                s += 2048 if dx == dy == 0 else 2048 // (dx * dx + dy * dy)
    return (20 * s // 7665) & 0xFF


def text_cart(code="print(1)", label=None, gfx=None):
    out = "vorn-5 cartridge // a test cart\nversion 38\n__lua__\n" + code + "\n"
    if gfx:
        out += "__gfx__\n" + "".join(r + "\n" for r in gfx)
    if label:
        out += "__label__\n" + "".join(r + "\n" for r in label) + "\n"
    return out


class Export(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.top = self.tmp.name
        self.dir = os.path.join(self.top, "carts")
        os.makedirs(self.dir)
        self.data = os.path.join(self.top, "data")
        shutil.copy(os.path.join(SOURCES, "game.vn"), self.dir)

    def tearDown(self):
        self.tmp.cleanup()

    def probe(self, args, pod="export", status=0, extra=()):
        container = pod if os.path.isabs(pod) else os.path.join(PODS, pod + ".pod")
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", XDG_DATA_HOME=self.data)
        cart = extra[0] if extra else "game.vn"
        cmd = [TOOLPROBE, "export", container, cart, args] + list(extra[1:])
        r = subprocess.run(cmd, capture_output=True, env=env, cwd=self.dir, timeout=120)
        out = r.stdout.decode("latin-1")
        err = r.stderr.decode("latin-1")
        self.assertEqual(r.returncode, status, (args, out, err))
        self.assertNotIn("compression setting changed", err)
        self.assertNotIn("runtime error", err)
        return out.splitlines()

    def p(self, *parts):
        return os.path.join(self.dir, "game.bin", *parts)

    def write(self, name, text):
        with open(os.path.join(self.dir, name), "w") as f:
            f.write(text)

    # ------------------------------------------------------------ layout

    def test_folders_players_and_modes(self):
        lines = self.probe("game -c 0")
        self.assertEqual(lines[-1], "ok")
        app = "game.app/Contents/"
        for rel in ["windows/data.pod", "windows/game.exe", "windows/SDL2.dll", "linux/data.pod", "linux/game",
                    "linux/game.png", "raspi/data.pod", "raspi/game", "raspi/game_dyn", "raspi/game_64",
                    "raspi/game.png", app + "MacOS/data.pod", app + "MacOS/game", app + "Resources/game.icns",
                    app + "Info.plist", "game_windows.zip", "game_linux.zip", "game_osx.zip", "game_raspi.zip"]:
            self.assertTrue(os.path.isfile(self.p(rel)), rel)
        fw = self.p(app + "Frameworks/SDL2.framework")
        for rel in ["Versions/A", "Versions/Current", "Resources", "Versions/A/Resources"]:
            self.assertTrue(os.path.isdir(os.path.join(fw, rel)), rel)
        mode = lambda rel: oct(os.stat(self.p(rel)).st_mode & 0o777)[2:]
        for rel in ["windows/game.exe", "linux/game", "raspi/game", "raspi/game_dyn", "raspi/game_64", app + "MacOS/game"]:
            self.assertEqual(mode(rel), "775", rel)
        for rel in ["SDL2", "Versions/A/SDL2", "Versions/Current/SDL2"]:
            self.assertEqual(mode(app + "Frameworks/SDL2.framework/" + rel), "755", rel)
            self.assertEqual(os.path.getsize(os.path.join(fw, rel)), 1572864)
        found = []
        for root, dirs, files in os.walk(self.top):
            for n in dirs + files:
                full = os.path.join(root, n)
                if "_CodeSignature" in full:
                    found.append(full)
                self.assertNotEqual(n, "evil", full)
        self.assertTrue(found)
        for f in found:
            self.assertIn("/Versions/", f)
        self.assertTrue(os.path.isfile(os.path.join(fw, "Versions/A/Headers/a.h")))
        # The progress: the folder, each platform and each archive by name.
        for name in ["game.bin", "game.bin/windows", "game.bin/linux", "game.bin/game.app", "game.bin/raspi",
                     "game.bin/game_osx.zip"]:
            self.assertIn(name, lines)

    # ------------------------------------------------------------ zips

    def entries(self, zip_name):
        with zipfile.ZipFile(self.p(zip_name)) as z:
            return z.infolist()

    def test_zips_test_clean_with_unix_modes(self):
        self.probe("game -c 0")
        for z in ["game_windows.zip", "game_linux.zip", "game_osx.zip", "game_raspi.zip"]:
            r = subprocess.run(["unzip", "-t", self.p(z)], capture_output=True)
            self.assertEqual(r.returncode, 0, r.stdout)
        info = subprocess.run(["zipinfo", self.p("game_linux.zip")], capture_output=True, check=True).stdout.decode()
        rows = {l.split()[-1]: l for l in info.splitlines() if " unx " in l}
        self.assertTrue(rows["game_linux/"].startswith("?rwxrwxr-x  3.0 unx"), rows["game_linux/"])
        self.assertTrue(rows["game_linux/game"].startswith("-rwxrwxr-x  3.0 unx"))
        for n in ["game_linux/data.pod", "game_linux/game.png"]:
            self.assertTrue(rows[n].startswith("-rw-r--r--  3.0 unx"), rows[n])
        executables = {"game_windows/game.exe", "game_linux/game", "game_raspi/game", "game_raspi/game_dyn",
                       "game_raspi/game_64", "game.app/Contents/MacOS/game",
                       "game.app/Contents/Frameworks/SDL2.framework/SDL2",
                       "game.app/Contents/Frameworks/SDL2.framework/Versions/A/SDL2",
                       "game.app/Contents/Frameworks/SDL2.framework/Versions/A/_CodeSignature/r",
                       "game.app/Contents/Frameworks/SDL2.framework/Versions/Current/SDL2",
                       "game.app/Contents/Frameworks/SDL2.framework/Versions/Current/_CodeSignature/r"}
        names = {}
        for z in ["game_windows.zip", "game_linux.zip", "game_osx.zip", "game_raspi.zip"]:
            infos = self.entries(z)
            names[z] = [i.filename for i in infos]
            for i in infos:
                self.assertEqual((i.create_system, i.create_version), (3, 30), i.filename)
                self.assertFalse(i.filename.startswith("/") or ".." in i.filename.split("/"), i.filename)
                if i.filename.endswith("/"):
                    want = 0x01FD0010
                elif i.filename in executables:
                    want = 0x81FD0000
                else:
                    want = 0x81A40000
                self.assertEqual(i.external_attr, want, i.filename)
        self.assertIn("game_windows/SDL2.dll", names["game_windows.zip"])
        self.assertIn("game.app/Contents/Frameworks/SDL2.framework/Resources/", names["game_osx.zip"])
        # Entries in byte order of their names within each folder.
        self.assertEqual(names["game_raspi.zip"], ["game_raspi/", "game_raspi/data.pod", "game_raspi/game",
                                                   "game_raspi/game.png", "game_raspi/game_64",
                                                   "game_raspi/game_dyn"])
        # Unpacked, the modes come back.
        out = os.path.join(self.top, "unpacked")
        subprocess.run(["unzip", "-q", "-d", out, self.p("game_linux.zip")], check=True)
        self.assertEqual(os.stat(os.path.join(out, "game_linux/game")).st_mode & 0o777, 0o775)
        self.assertEqual(os.stat(os.path.join(out, "game_linux/data.pod")).st_mode & 0o777, 0o644)
        with open(os.path.join(out, "game_linux/game"), "rb") as f, open(self.p("linux/game"), "rb") as g:
            self.assertEqual(f.read(), g.read())
        # A second export replaces each archive.
        self.probe("game -c 0")
        for z, first in names.items():
            again = [i.filename for i in self.entries(z)]
            self.assertEqual(again, first, z)
            self.assertEqual(len(set(again)), len(again), z)

    # ------------------------------------------------------------ icon and shadow

    def test_icns_matches_the_linux_icon(self):
        self.probe("game -c 0")
        icns = slurp(self.p("game.app/Contents/Resources/game.icns"))
        self.assertEqual(len(icns), 65948)
        self.assertEqual(icns[:20].hex(), "69636e730001019c697433320000c18c00000000")
        listed = subprocess.run(["icns2png", "-l", self.p("game.app/Contents/Resources/game.icns")],
                                capture_output=True, check=True).stdout.decode()
        self.assertIn("'it32' 128x128 32-bit icon", listed)
        self.assertIn("'t8mk' 128x128 8-bit mask", listed)
        out = os.path.join(self.top, "icns")
        os.makedirs(out)
        subprocess.run(["icns2png", "-x", "-o", out, self.p("game.app/Contents/Resources/game.icns")],
                       capture_output=True, check=True)
        pngs = [n for n in os.listdir(out) if n.endswith(".png")]
        self.assertEqual(len(pngs), 1, pngs)
        _, _, got = read_png(os.path.join(out, pngs[0]))
        w, h, want = read_png(self.p("linux/game.png"))
        self.assertEqual((w, h), (128, 128))
        for y in range(128):
            for x in range(128):
                r, g, b, a = want[y][x]
                gr, gg, gb, ga = got[y][x]
                self.assertEqual(ga, 255 if a else 0, (x, y))
                if a:
                    self.assertEqual((gr, gg, gb), (r, g, b), (x, y))
        # The icon is the one in raspi/ and in the resources of data.pod too.
        self.assertEqual(read_png(self.p("raspi/game.png"))[2], want)

    def test_shadow_of_the_half_label(self):
        self.probe("game -c 0")
        _, _, px = read_png(self.p("linux/game.png"))
        palette = self.palette()
        self.assertEqual(px[64][63], palette[1] + (255,))
        for x, alpha in [(64, 65), (65, 50), (66, 29), (69, 4)]:
            self.assertEqual(px[64][x], (0, 0, 0, alpha), x)
        half = lambda x, y: 0 <= x < 64 and 0 <= y < 128
        self.assertEqual(px[64][70][3], shadow_alpha(half, 70, 64))
        self.assertEqual(px[64][71][3], 0)
        self.assertEqual(px[0][64][3], shadow_alpha(half, 64, 0))
        self.assertEqual(px[0][64][3], 10)
        # Without -c every pixel of the label is opaque.
        self.probe("game")
        _, _, px = read_png(self.p("linux/game.png"))
        self.assertTrue(all(p == palette[0] + (255,) for p in px[10][64:]))

    def test_label_all_of_the_transparent_colour_gives_no_shadow(self):
        self.write("plain.vn", text_cart(label=["3" * 128] * 128))
        self.probe("game -c 3", extra=("plain.vn",))
        _, _, px = read_png(self.p("linux/game.png"))
        self.assertTrue(all(p[3] == 0 for row in px for p in row))

    def test_icon_from_sprites_scaled_with_margins(self):
        palette = self.palette()
        # Sprite 1 (8..15, 0..7) all colour 7; the rest of the sheet 0.
        gfx = ["0" * 8 + "7" * 8 + "0" * 112] * 8 + ["0" * 128] * 8
        self.write("art.vn", text_cart(gfx=gfx))
        cases = [
            ("game -i 1 -c 0", [(8, 8), (119, 119)], [(7, 7), (120, 8)]),           # 8 x 8 to 112 at 8
            ("game -i 1 -s 1 -c 0", [(8, 8), (119, 119)], [(7, 7), (120, 8)]),
            ("game -i 0 -s 4 -c 0", [(32, 0), (63, 31)], [(31, 0), (64, 0), (32, 32)]),  # 32 x 32 to 128
            ("game -i 0 -s 3 -c 0", [(4 + 40, 4), (4 + 79, 4 + 39)], [(4 + 39, 4), (4 + 80, 4)]),  # 24 to 120 at 4
            ("game -i 0 -s 2 -c 0", [(8 + 56, 8), (119, 8 + 55)], [(8 + 55, 8), (8 + 56, 8 + 56)]),  # 16 to 112 at 8
        ]
        for args, opaque, clear in cases:
            self.probe(args, extra=("art.vn",))
            _, _, px = read_png(self.p("linux/game.png"))
            for x, y in opaque:
                self.assertEqual(px[y][x], palette[7] + (255,), (args, x, y))
            for x, y in clear:
                self.assertNotEqual(px[y][x][3], 255, (args, x, y))
        # Without -c the transparent colour is 0: a blank sprite gives a clear icon.
        self.probe("game -i 40", extra=("art.vn",))
        _, _, px = read_png(self.p("linux/game.png"))
        self.assertTrue(all(p[3] == 0 for row in px for p in row))
        # Out-of-range sprite numbers and sizes read nothing past the sheet.
        for args in ["game -i 255 -s 16", "game -i 99999 -s 2", "game -i -7 -s 3", "game -i 3 -s 2147483647",
                     "game -i 3 -s 0"]:
            self.assertEqual(self.probe(args, extra=("art.vn",))[-1], "ok", args)

    def palette(self):
        pal = {}
        with open(os.path.join(SOURCES, "../../../assets/palette.txt")) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 2 and parts[0].isdigit():
                    v = parts[1][1:]
                    pal[int(parts[0])] = (int(v[0:2], 16), int(v[2:4], 16), int(v[4:6], 16))
        return pal

    # ------------------------------------------------------------ Windows player

    def test_icon_written_into_the_windows_player(self):
        self.probe("game -c 0")
        exe = slurp(self.p("windows/game.exe"))
        template = bytearray(filler(120000))
        template[50000:50016] = MARKER
        self.assertEqual(len(exe), len(template))
        _, _, px = read_png(self.p("linux/game.png"))
        block = b"".join(bytes((b, g, r, a)) for row in reversed(px) for (r, g, b, a) in row)
        self.assertEqual(exe[35368:100904], block)
        self.assertEqual(exe[:35368], bytes(template[:35368]))
        self.assertEqual(exe[100904:], bytes(template[100904:]))

    def test_windows_player_without_marker_is_copied_as_it_is(self):
        self.assertEqual(self.probe("game -c 0", pod="nomarker")[-1], "ok")
        self.assertEqual(slurp(self.p("windows/game.exe")), filler(120000))
        log = slurp(os.path.join(self.data, "toolprobe", "log.txt"), "r", encoding="latin-1")
        self.assertIn("export: couldn't find icon in exe", log)

    # ------------------------------------------------------------ Info.plist

    def test_info_plist_keys_in_order(self):
        self.probe("game -c 0")
        with open(self.p("game.app/Contents/Info.plist"), "rb") as f:
            plist = plistlib.load(f)
        self.assertEqual(list(plist), [
            "CFBundleExecutable", "CFBundleGetInfoString", "CFBundleIconFile", "CFBundleIdentifier",
            "CFBundleInfoDictionaryVersion", "CFBundleName", "CFBundlePackageType", "CFBundleShortVersionString",
            "CFBundleSignature", "CFBundleVersion", "LSMinimumSystemVersion", "NSHighResolutionCapable",
            "NSSupportsAutomaticGraphicsSwitching"])
        self.assertEqual(plist["CFBundleIdentifier"], "com.vorn5_author.game")
        self.assertEqual(plist["CFBundleIconFile"], "game.icns")
        self.assertEqual(plist["LSMinimumSystemVersion"], "10.6")
        self.assertEqual(plist["NSSupportsAutomaticGraphicsSwitching"], "TRUE")
        self.assertEqual(self.probe("a&b<c> -c 0")[-1], "ok")
        with open(os.path.join(self.dir, "a&b<c>.bin/a&b<c>.app/Contents/Info.plist"), "rb") as f:
            plist = plistlib.load(f)
        self.assertEqual(plist["CFBundleName"], "a&b<c>")
        self.assertEqual(plist["CFBundleIdentifier"], "com.vorn5_author.a&b<c>")

    # ------------------------------------------------------------ data.pod

    def test_data_pod_of_the_players(self):
        self.write("second.vn", text_cart("print(2)"))
        lines = self.probe("game second.vn -c 0")
        self.assertIn("exporting 2 carts", lines)
        name, items = pod_walk.walk(slurp(self.p("linux/data.pod")))
        self.assertEqual(len(items), 5)
        for i in items:
            self.assertEqual(i["kind"], "file")
        self.assertEqual((items[3]["name"], len(items[3]["data"])), ("game.vn", 32768))
        self.assertEqual((items[4]["name"], len(items[4]["data"])), ("second.vn", 32768))
        self.assertTrue(items[0]["data"].startswith(b"vorn-5 cartridge"))
        _, resources = pod_walk.walk(items[1]["data"])
        self.assertEqual(resources[4]["data"], b"game\0")
        icon = resources[6]
        self.assertEqual((icon["width"], icon["height"], icon["depth"]), (128, 128, 32))
        _, _, px = read_png(self.p("linux/game.png"))
        want = b"".join(bytes((b, g, r, a)) for row in px for (r, g, b, a) in row)
        self.assertEqual(bytes(icon["pixels"]), want)
        _, font = pod_walk.walk(items[2]["data"])
        self.assertEqual(len(font), 256)
        for plat in ["windows/data.pod", "raspi/data.pod", "game.app/Contents/MacOS/data.pod"]:
            self.assertEqual(slurp(self.p(plat)), slurp(self.p("linux/data.pod")))

    def test_extra_file_in_every_platform_folder(self):
        self.write("readme.txt", "hello")
        self.assertEqual(self.probe("game -c 0 -e readme.txt")[-1], "ok")
        for plat in ["windows", "linux", "raspi", "game.app"]:
            self.assertEqual(slurp(self.p(plat, "readme.txt"), "r"), "hello")
        self.assertEqual(self.probe("game -c 0 -e nothing.txt")[-1], "ok")  # a missing extra is skipped

    # ------------------------------------------------------------ refusals

    def assert_refused(self, args, expected, pod="export", extra=()):
        lines = self.probe(args, pod=pod, status=1, extra=extra)
        self.assertNotIn("ok", lines)
        for e in expected:
            self.assertIn(e, lines, (args, lines))
        return lines

    def test_refusals(self):
        self.assert_refused(" ".join("n%d" % i for i in range(17)) + " -c 0", ["too many carts! max: 16"])
        self.assertFalse(os.path.exists(os.path.join(self.dir, "n0.bin")))
        self.write("nolabel.vn", text_cart())
        self.assert_refused("game", ["no icon found", "please capture a label or use -i"], extra=("nolabel.vn",))
        self.assert_refused("game x.vn -c 0", ["** x.vn not found"])
        self.assert_refused("game -c 0", ["** export error: no player template"], pod=DATA_POD)
        self.assert_refused("game -c 0", ["** missing template item 2"], pod="missing")
        self.assert_refused("game -c 0", ["** export error: no player template"], pod="notpod")
        self.assertFalse(os.path.exists(self.p()))
        self.assert_refused("", ["no output file"])
        self.assert_refused("game -3", ["bad argument"])
        self.assert_refused("../.. -c 0", [])
        self.assertFalse(os.path.exists(os.path.join(self.top, "...bin")))
        # A code block too large for the image.
        self.write("big.vn", text_cart("".join("x%d=%d\n" % (i, i * 7919 % 100003) for i in range(4500)),
                                       label=["1" * 128] * 128))
        self.assert_refused("game", ["failed: code block too large"], extra=("big.vn",))
        self.write("ok.vn", text_cart())
        self.assert_refused("game ok.vn big.vn -c 0", ["failed: code block too large", "  (cart #2)"])

    def test_failed_writes_and_archives_end_the_export(self):
        lines = self.assert_refused("game -c 0", [], extra=("game.vn", "--fail-writes"))
        self.assertTrue(any(l.startswith("could not write ") for l in lines), lines)
        shutil.rmtree(self.p())
        os.makedirs(self.p("game_linux.zip"))
        self.assert_refused("game -c 0", ["** export error: couldn't write zip game_linux.zip"])
        self.assertFalse(os.path.exists(self.p("game_osx.zip")))


if __name__ == "__main__":
    TOOLPROBE, PODS, SOURCES, DATA_POD, walk_dir = sys.argv[1:6]
    sys.path.insert(0, walk_dir)
    import pod_walk  # noqa: E402
    unittest.main(argv=sys.argv[:1], verbosity=2)
