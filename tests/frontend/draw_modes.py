#!/usr/bin/env python3
"""Draw modes of the presented display against ImageMagick references.

Runs the in-process player test that writes the presented display of
carts/asym.vn under each draw mode as PGM (one grey level per palette index),
then builds each mode's reference from mode 0's picture with ImageMagick and
compares them with `compare -metric AE`, which must print 0.

usage: draw_modes.py TEST_PROGRAM OUT_DIR
"""
import os
import subprocess
import sys
import unittest

PROGRAM = OUT = None

# mode -> ImageMagick operations on m0.pgm
REFERENCES = {
    129: ["-flop"],
    130: ["-flip"],
    133: ["-rotate", "90"],
    134: ["-rotate", "180"],
    135: ["-rotate", "270"],
    131: ["-rotate", "180"],
    1: ["-crop", "64x128+0+0", "+repage", "-scale", "200%x100%"],
    3: ["-crop", "64x64+0+0", "+repage", "-scale", "200%"],
    0x43: ["-crop", "64x64+0+0", "+repage", "-scale", "200%"],
    7: ["-crop", "64x64+0+0", "+repage", "(", "+clone", "-flop", ")", "+append",
        "(", "+clone", "-flip", ")", "-append"],
}


class DrawModes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(OUT, exist_ok=True)
        env = dict(os.environ, VORN5_PGM_OUT=OUT)
        subprocess.run([PROGRAM, "--gtest_filter=DisplayPlayer.DrawModePictures"], env=env, check=True,
                       stdout=subprocess.DEVNULL)

    def test_each_mode_equals_its_reference(self):
        m0 = os.path.join(OUT, "m0.pgm")
        for mode, ops in REFERENCES.items():
            with self.subTest(mode=mode):
                ref = os.path.join(OUT, "ref%d.pgm" % mode)
                subprocess.run(["convert", m0] + ops + [ref], check=True)
                got = os.path.join(OUT, "m%d.pgm" % mode)
                r = subprocess.run(["compare", "-metric", "AE", got, ref, "null:"], capture_output=True, text=True)
                self.assertEqual(r.stderr.strip(), "0", "mode %d" % mode)

    def test_picture_is_asymmetric(self):
        # Every reference differs from mode 0, so an unchanged display fails.
        m0 = os.path.join(OUT, "m0.pgm")
        for mode in (129, 130, 133, 1, 3, 7):
            r = subprocess.run(["compare", "-metric", "AE", m0, os.path.join(OUT, "m%d.pgm" % mode), "null:"],
                               capture_output=True, text=True)
            self.assertNotEqual(r.stderr.strip(), "0", "mode %d" % mode)


if __name__ == "__main__":
    PROGRAM, OUT = sys.argv.pop(1), sys.argv.pop(1)
    unittest.main()
