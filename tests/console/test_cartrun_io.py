#!/usr/bin/env python3
"""Buttons and serial channels seen by carts run with build/cartrun: buttons
forced from a --buttons file, the serial channels, the pins after a flip,
and a file handed over with --drop.

usage: test_cartrun_io.py CARTRUN
"""
import sys
import unittest

import test_cartrun


class InputOutput(test_cartrun.CartRunCase):
    def buttons(self, text):
        return ["--buttons", self.write("buttons.txt", text)]

    # ---------------------------------------------------------------- buttons

    def test_repeat_frames(self):
        # O held from frame 5 on; printed: the frame of the hold of each btnp.
        loop = ("h = 0 n = 0 function {f}() {setup} n += 1 if btn(4) then h += 1 end"
                " if btnp(4) then printh(h) end if n == {last} then stop() end end")
        cases = [
            ("_update", "", 40, ["1", "16", "20", "24", "28", "32", "36"]),
            ("_update60", "", 60, ["1", "31", "39", "47", "55"]),
            ("_update", "poke(0x5f5c, 255)", 60, ["1"]),
            # A delay of 2 and an interval of 1 at 30 frames a second.
            ("_update", "poke(0x5f5c, 2) poke(0x5f5d, 1)", 12, ["1", "3", "4", "5", "6", "7", "8"]),
        ]
        for f, setup, last, want in cases:
            with self.subTest(f=f, setup=setup):
                out, _ = self.output(loop.format(f=f, setup=setup, last=last), *self.buttons("5 0 16\n"))
                self.assertEqual(out, want)

    def test_button_held_at_start_is_blocked(self):
        code = ("n = 0 function _update() n += 1 if btn(4) or btnp(4) then printh(n) end"
                " if n == 27 then stop() end end")
        out, _ = self.output(code, *self.buttons("1 0 16\n20 0 0\n25 0 16\n"))
        self.assertEqual(out, ["25", "26", "27"])

    def test_btn_arguments_and_memory(self):
        code = ("poke(0x5f4d, 0xc0) n = 0 function _update() n += 1 if n == 6 then"
                " printh(btn()) printh(btn(3, 9)) printh(btn(-2)) printh(btn(1, 1)) printh(btnp(1, 1))"
                " printh(peek(0x5f4d)) printh(peek(0x5f4c)) stop() end end")
        out, _ = self.output(code, *self.buttons("3 1 2\n3 0 1\n"))
        self.assertEqual(out, ["513", "false", "true", "true", "false", "194", "1"])

    # ---------------------------------------------------------------- serial

    def test_serial_results(self):
        code = ("a = 0x4300 "
                "printh(serial(0x808, a, 512)) printh(stat(108)) "
                "for i = 1, 6 do serial(0x808, a, 248) end printh(stat(108)) "
                "printh(serial(0x808, a, 512)) printh(stat(108)) "
                "printh(serial(0x300, a, 8)) printh(serial(5, a, 1, 0)) printh(serial(5, a, 0.125)) "
                "printh(serial(4096, a, 8)) printh(serial(-1, a, 8)) printh(serial(5, a, 2, 3))")
        out, _ = self.output(code)
        self.assertEqual(out, ["512", "512", "2000", "512", "2048", "0", "0", "0.125", "0", "0", "6"])

    def test_pins_after_the_flip(self):
        code = ("poke(0x4300, 0x11, 0x22, 0x33) "
                "serial(5, 0x4300, 2) serial(6, 0x4302, 1) serial(5, 0x4302, 1) serial(200, 0x4300, 3) "
                "printh(peek(0x5f85)) flip() "
                "printh(peek(0x5f85)) printh(peek(0x5f86)) printh(peek(0x5f80 + 72))")
        out, err = self.output(code)
        self.assertEqual(out, ["0", "51", "51", "0"])
        self.assertNotIn("msg: serial buffer overflow", err)

    def test_stream_overflow(self):
        out, err = self.output("serial(5, 0, 32767, 9) flip() printh('on')")
        self.assertEqual(out, ["on"])
        self.assertIn("msg: serial buffer overflow", err)

    def test_dropped_file(self):
        dropped = self.write("dropped.bin", b"0123456789")
        code = ("printh(stat(120)) printh(serial(0x800, 0x4300, 16)) printh(serial(0x800, 0x4300, 16)) "
                "printh(stat(120)) s = '' for i = 0, 10 do s = s .. chr(peek(0x4300 + i)) end printh(#s)"
                " printh(sub(s, 1, 10))")
        out, _ = self.output(code, "--drop", dropped)
        self.assertEqual(out, ["true", "10", "0", "false", "11", "0123456789"])
        out, _ = self.output("printh(stat(120)) printh(serial(0x800, 0x4300, 16))")
        self.assertEqual(out, ["false", "0"])


if __name__ == "__main__":
    test_cartrun.CARTRUN = sys.argv.pop(1)
    unittest.main()
