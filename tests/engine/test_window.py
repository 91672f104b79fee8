"""The window and its presentation, checked on a real X screen (run under
xvfb-run -s "-screen 0 1024x768x24" with SDL's x11 driver).

Usage: test_window.py ENGINE_HOST CASE
"""
import sys
import unittest

import xwin

HOST = None
WINDOWED = ["-windowed", "1", "-width", "1024", "-height", "768", "-pattern"]


def source_colour(sx, sy):
    """The colour -pattern gives back-page pixel (sx, sy)."""
    v = (sx + 3 * sy) % 256
    return v, 255 - v, 37 * v % 256


class Window(unittest.TestCase):
    def run_host(self, extra, draws=20):
        host = xwin.Host(HOST, WINDOWED + extra)
        self.addCleanup(host.close)
        host.wait_draws(draws)
        image = xwin.capture_root()
        self.assertEqual(host.stop(), 0)
        log = host.log()
        self.assertEqual(log[-2:], ["  wexo_items_created: 0", "ok"])
        return image, log

    def assert_picture(self, image, source_x, source_y):
        """Every window pixel inside the 768 x 768 picture at (128, 0) shows
        the source pixel (source_x(X - 128), source_y(Y)); all else is black."""
        w, h, _ = image
        self.assertEqual((w, h), (1024, 768))
        bad = []
        for y in range(h):
            for x in range(w):
                want = source_colour(source_x(x - 128), source_y(y)) if 128 <= x < 896 else (0, 0, 0)
                got = xwin.pixel(image, x, y)
                if got != want:
                    bad.append((x, y, got, want))
        self.assertEqual(bad[:5], [], "%d pixels differ" % len(bad))

    def test_nearest(self):
        image, log = self.run_host([])
        self.assertIn("wexo_set_screen 128 128 8 100", log)
        self.assertIn("  setting filter to nearest (screen_mode 0  back page width: 128)", log)
        self.assert_picture(image, lambda c: c // 6, lambda r: r // 6)

    def test_linear(self):
        image, log = self.run_host(["-pixel_perfect", "0"])
        self.assertIn("  setting filter to linear (screen_mode 0  back page width: 128)", log)
        bad = [(i, j) for j in range(128) for i in range(128)
               if xwin.pixel(image, 131 + 6 * i, 3 + 6 * j) != source_colour(i, j)]
        self.assertEqual(bad[:5], [], "%d block centres differ" % len(bad))

    def test_software_blit(self):
        image, _ = self.run_host(["-software_blit", "1"])
        # The column step is (128 << 16) / 768 = 10922 from 0: column 134
        # still shows source column 0 and 135 shows 1.
        self.assertEqual((10922 * 6) >> 16, 0)
        self.assertEqual((10922 * 7) >> 16, 1)
        self.assert_picture(image, lambda c: (10922 * c) >> 16, lambda r: r // 6)

    def test_fps_counter(self):
        image, _ = self.run_host(["-show_fps", "1"])
        # " fps" in the bold font: a space at 22, then f, p and s, seven
        # pixels apart, from row 1; every set bit also lights the column to
        # its right. The row bytes are the built-in table's.
        rows = {"f": (0x1f, 0x10, 0x1e, 0x10, 0x10), "p": (0x1e, 0x11, 0x1e, 0x10, 0x10),
                "s": (0x0f, 0x10, 0x0e, 0x01, 0x1e)}
        white = set()
        for left, ch in ((29, "f"), (36, "p"), (43, "s")):
            for r, bits in enumerate(rows[ch]):
                for c in range(5):
                    if bits >> (4 - c) & 1:
                        white.update({(left + c, 1 + r), (left + c + 1, 1 + r)})
        for y in range(8):
            for x in range(22, 49):
                want = (255, 255, 255) if (x, y) in white else (0, 0, 0)
                self.assertEqual(xwin.pixel(image, x, y), want, (x, y))


if __name__ == "__main__":
    HOST = sys.argv[1]
    suite = unittest.TestSuite([Window(sys.argv[2])])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
