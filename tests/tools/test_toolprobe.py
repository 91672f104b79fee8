#!/usr/bin/env python3
"""The cart browser data seen through build/toolprobe: favourites files,
listing images with their labels, the local folder, and the favourite
toggles with their writes.

usage: test_toolprobe.py TOOLPROBE PALETTE_TXT
"""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import listing_png  # noqa: E402

TOOLPROBE = None
PALETTE = None
FMT = "|%-20s |%-20s |%-6d |%-16s |%-20s |%s\n"


def fav_line(zid, mid, catsub, author, file, title):
    return FMT % (zid, mid, catsub, author, file, title)


class Toolprobe(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.data = os.path.join(self.dir, "data")
        self.appdata = os.path.join(self.data, "toolprobe")

    def tearDown(self):
        self.tmp.cleanup()

    def run_probe(self, args, status=0):
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", XDG_DATA_HOME=self.data)
        r = subprocess.run([TOOLPROBE] + args, capture_output=True, env=env, timeout=120)
        self.assertEqual(r.returncode, status, (args, r.stderr.decode(errors="replace")))
        return r

    def items(self, args):
        out = self.run_probe(args).stdout.decode("latin-1")
        return [l for l in out.splitlines() if "|" in l]

    def path(self, name, data):
        p = os.path.join(self.dir, name)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "wb") as f:
            f.write(data)
        return p

    def listing(self, cells, **size):
        return self.path("page.pip.png", listing_png.listing(cells, PALETTE, **size))

    # ------------------------------------------------------------ favourites

    def test_favourites_line_read_and_written_padded(self):
        src = self.path("in.txt", fav_line("abc-2", "0", 5, "Kite", "games/abc.vn", "My Cart").encode())
        out = os.path.join(self.dir, "out.txt")
        self.assertEqual(self.items(["favourites", src, out]), ["1 176 5|abc-2||kite|games/abc.vn|my cart|-"])
        with open(out, "rb") as f:
            self.assertEqual(f.read(), fav_line("abc-2", "", 5, "kite", "games/abc.vn", "my cart").encode())

    def test_favourites_duplicates_and_unnamed_entries(self):
        cases = [
            ([fav_line("x-1", "", 1, "a", "", "first"), fav_line("x-1", "", 2, "b", "", "second")],
             ["1 176 1|x-1||a||first|-"]),
            ([fav_line("", "", 0, "a", "a.vn", "first"), fav_line("", "", 0, "b", "a.vn", "second")],
             ["1 177 0|||a|a.vn|first|-"]),
            ([fav_line("", "", 0, "nobody", "", "nothing")], []),
        ]
        for lines, want in cases:
            with self.subTest(lines=lines):
                src = self.path("in.txt", "".join(lines).encode())
                self.assertEqual(self.items(["favourites", src, os.path.join(self.dir, "o.txt")]), want)

    def test_favourites_read_at_most_2048_lines(self):
        lines, want = [], []
        for n in range(3000):
            if n % 7 == 3:
                lines.append("not a favourite %d\n" % n)
                continue
            lines.append(fav_line("z%d" % n, "", 0, "", "", "t%d" % n))
            if n < 2048:
                want.append("z%d" % n)
        src = self.path("in.txt", "".join(lines).encode())
        got = [l.split("|")[1] for l in self.items(["favourites", src, os.path.join(self.dir, "o.txt")])]
        self.assertEqual(got, want)

    def test_long_and_hostile_fields_stay_in_their_room(self):
        line = "|" + "z" * 300 + "|" + "m" * 50 + "|7|" + "A!" * 40 + "|f.vn|" + "T" * 300
        src = self.path("in.txt", (line + "\n").encode())
        (item,) = self.items(["favourites", src, os.path.join(self.dir, "o.txt")])
        fields = item.split("|")
        self.assertEqual(len(fields[1]), 127)  # "zzz..." cut to the field
        self.assertEqual(fields[3], "a_a_a_a_a_a_a_a_")  # author rules, 16 characters
        self.assertEqual(fields[5], "t" * 70, "the line is cut at 511 characters; its rest is no favourite")

    # ------------------------------------------------------------ listings

    def test_full_page_has_header_carts_and_load_more(self):
        page = self.listing([listing_png.cart_cell(n + 1) for n in range(32)])
        out = self.items(["listing", "new", page])
        r = self.run_probe(["listing", "new", page]).stdout.decode()
        self.assertEqual(r.splitlines()[0], "result 0")
        self.assertEqual(len(out), 34)
        self.assertEqual(out[0].split("|")[0], "3 178 0")
        self.assertEqual(out[0].split("|")[5], "[update]")
        for n, line in enumerate(out[1:33]):
            f = line.split("|")
            self.assertEqual(f[0], "1 176 2")
            self.assertEqual(f[1:6], ["c%d-1" % (n + 1), "", "maker", "", "cart %d" % (n + 1)])
        self.assertEqual(out[33].split("|")[0], "5 178 0")
        self.assertEqual(out[33].split("|")[5], "[load more]")
        search = self.items(["listing", "search", page])
        self.assertEqual(search[0].split("|")[0], "6 178 0")
        self.assertEqual(search[0].split("|")[5], "[search]")

    def test_cells(self):
        cells = [listing_png.cart_cell(n + 1) for n in range(32)]
        cells[5] = dict(cells[5], numbers="0 0 0")
        out = self.items(["listing", "new", self.listing(cells)])
        self.assertEqual(len(out), 32, "an empty cell: no [load more]")
        self.assertTrue(all(not l.startswith("5 ") for l in out))

        cells = [dict(listing_png.cart_cell(1), numbers="4711 9 2", zid="", mid=""),
                 dict(listing_png.cart_cell(2), numbers="7 0 1", zid="", title="My Cart|x  "),
                 dict(listing_png.cart_cell(3), numbers="8 x 1"),
                 dict(listing_png.cart_cell(4), numbers="9 1 1", title="Caf\xe9\x1b!", author="J. Doe")]
        out = self.items(["listing", "wip", self.listing(cells)])
        self.assertEqual(out[1].split("|")[:3], ["1 176 2", "4711", "9"])
        self.assertEqual(out[2].split("|")[1:3], ["7", ""])
        self.assertEqual(out[2].split("|")[5], "my cart_x")
        self.assertEqual(out[3].split("|")[5], "caf  !", "a row that is not three numbers is an empty cell")
        self.assertEqual(out[3].split("|")[3], "j__doe")
        self.assertEqual(len(out), 4)

    def test_refused_and_missing_images(self):
        before = self.items(["listing", "new", os.path.join(self.dir, "none.png")])
        wrong = self.listing([listing_png.cart_cell(1)], height=545)
        r = self.run_probe(["listing", "new", wrong]).stdout.decode().splitlines()
        self.assertEqual(r[0], "result 2")
        self.assertEqual([l for l in r if "|" in l], before)
        r = self.run_probe(["listing", "wip", os.path.join(self.dir, "none.png")]).stdout.decode().splitlines()
        self.assertEqual(r[0], "result 1")
        self.assertEqual([l.split("|")[0] for l in r if "|" in l], ["3 178 0"])
        junk = self.path("junk.png", b"\x89PNG\r\n\x1a\n" + b"\0" * 40)
        self.assertEqual(self.run_probe(["listing", "jam", junk]).stdout.decode().splitlines()[0], "result 1")

    def test_second_page_appends_behind_the_first(self):
        first = self.path("p1.png", listing_png.listing([listing_png.cart_cell(n + 1) for n in range(32)], PALETTE))
        second = self.path("p2.png", listing_png.listing([listing_png.cart_cell(n + 100) for n in range(3)], PALETTE))
        out = self.items(["more", "new", first, second])
        self.assertEqual(len(out), 1 + 32 + 3)
        self.assertEqual(out[33].split("|")[1], "c100-1")
        self.assertFalse(out[-1].startswith("5 "))

    def test_label_colour_maps(self):
        cells = [dict(listing_png.cart_cell(1), colour=5, dots=[(3, 4, 130)]),
                 dict(listing_png.cart_cell(2), colour=2, dots=[(3, 4, 130)]),
                 dict(listing_png.cart_cell(3), colour=3, dots=[(0, 0, 128), (1, 1, 129), (9, 9, 134)])]
        out = self.items(["listing", "new", self.listing(cells)])
        self.assertEqual(out[1].split("|")[6], "000182030405060708090a0b0c0d0e0f")
        self.assertEqual(out[2].split("|")[6], "000102820405060708090a0b0c0d0e0f")
        # 0, 1, 6 and 7 are never given away: 128, 129 and 134 take the least
        # used slots in turn (2, 4, 5); the label's own colour 3 keeps its slot.
        self.assertEqual(out[3].split("|")[6], "000180038186060708090a0b0c0d0e0f")

    # ------------------------------------------------------------ folder

    def test_folder_listing(self):
        root = os.path.join(self.dir, "carts")
        for name in ["b.vn", "a.vn.png", ".h.vn", "notes.txt", "zdir/c.vn"]:
            self.path(os.path.join("carts", name), b"x")
        out = self.items(["folder", root])
        self.assertEqual(out, ["2 181 0||||zdir|zdir|-", "1 180 0||||a.vn.png|a|-", "1 177 0||||b.vn|b|-"])
        out = self.items(["folder", root, "zdir"])
        self.assertEqual(out, ["2 185 0|||||..|-", "1 177 0||||zdir/c.vn|c|-"])

    # ------------------------------------------------------------ toggles

    def all_files(self):
        found = []
        for d, _, names in os.walk(self.data):
            found += [os.path.relpath(os.path.join(d, n), self.data) for n in names]
        return sorted(f for f in found if os.path.basename(f) not in ("log.txt", "config.txt"))

    def test_toggle_saves_label_only_for_a_safe_zid(self):
        cells = [dict(listing_png.cart_cell(1), zid="../../evil"), dict(listing_png.cart_cell(2), zid="good-3")]
        page = self.listing(cells)
        out = self.items(["toggle", "new", page, "1"])
        self.assertEqual([l.split("|")[1] for l in out], ["../../evil"])
        self.assertEqual(self.all_files(), ["toolprobe/favourites.txt"])
        out = self.items(["toggle", "new", page, "2"])
        self.assertEqual([l.split("|")[1] for l in out], ["good-3", "../../evil"])
        self.assertEqual(self.all_files(), ["toolprobe/favourites.txt", "toolprobe/forum/labels/good-3.png"])
        out = self.items(["toggle", "new", page, "1"])
        self.assertEqual([l.split("|")[1] for l in out], ["good-3"], "a second toggle removes it")

    def test_failed_write_keeps_the_old_file(self):
        self.items(["ingame", "abc-2", "games/abc.vn"])
        fav = os.path.join(self.appdata, "favourites.txt")
        with open(fav, "rb") as f:
            before = f.read()
        self.assertIn(b"abc-2", before)
        r = self.run_probe(["ingame", "other-1", "o.vn", "--fail-writes"])
        with open(fav, "rb") as f:
            self.assertEqual(f.read(), before)
        with open(os.path.join(self.appdata, "log.txt"), "rb") as f:
            log = f.read().decode(errors="replace") + r.stdout.decode(errors="replace")
        self.assertIn("could not save favourites file: " + fav, log)
        self.assertEqual(self.all_files(), ["toolprobe/favourites.txt"], "no temporary left")
        out = self.items(["ingame", "abc-2", "games/abc.vn"])
        self.assertEqual(out, [], "toggling the favourite again removes it")

    def test_usage(self):
        self.run_probe([], status=2)
        self.run_probe(["listing", "new"], status=2)
        self.run_probe(["listing", "nosuch", "x.png"], status=1)


if __name__ == "__main__":
    TOOLPROBE = sys.argv.pop(1)
    PALETTE = listing_png.read_palette(sys.argv.pop(1))
    unittest.main()
