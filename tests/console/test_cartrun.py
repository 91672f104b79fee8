#!/usr/bin/env python3
"""Carts run by build/cartrun: outputs, messages and exit statuses.

usage: test_cartrun.py CARTRUN
"""
import os
import subprocess
import sys
import tempfile
import unittest

from cartrun_env import clean_env

CARTRUN = None


class CartRunCase(unittest.TestCase):
    """Runs carts in a temporary home; no tests of its own."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, name, data):
        path = os.path.join(self.dir, name)
        mode = "wb" if isinstance(data, bytes) else "w"
        with open(path, mode) as f:
            f.write(data)
        return path

    def run_cart(self, code, *options, timeout=120):
        cart = self.write("cart.lua", code)
        return self.run_args(list(options) + [cart], timeout=timeout)

    def run_args(self, args, timeout=120):
        r = subprocess.run([CARTRUN] + args, env=clean_env(self.dir), capture_output=True, timeout=timeout)
        return r.returncode, r.stdout.decode("latin-1"), r.stderr.decode("latin-1")

    def lines(self, text):
        return [l for l in text.split("\n") if l != ""]

    def output(self, code, *options):
        """The printed lines and standard error's lines of a cart that must end well."""
        status, out, err = self.run_cart(code, *options)
        self.assertEqual(status, 0, out + err)
        return self.lines(out), err.splitlines()


class CartRun(CartRunCase):
    # ---------------------------------------------------------------- printh

    def test_printh(self):
        cases = [
            ('printh("hi")', ["hi"]),
            ("printh(nil)", ["[nil]"]),
            ("printh()", []),
            ("printh(1.25) printh(true)", ["1.25", "true"]),
        ]
        for code, want in cases:
            with self.subTest(code=code):
                status, out, _ = self.run_cart(code)
                self.assertEqual(status, 0)
                self.assertEqual(self.lines(out), want)

    # ---------------------------------------------------------------- limits

    def test_token_limit(self):
        base = "a=1\n" * 2730  # 8,190 tokens
        status, out, _ = self.run_cart(base + "do end\ndo end\n")
        self.assertEqual((status, self.lines(out)), (0, []))
        status, out, _ = self.run_cart(base + "do end\ndo end\ndo end\n")
        self.assertEqual(status, 1)
        self.assertEqual(self.lines(out), ["program too large", "8193 / 8192 tokens"])

    def test_usage_errors(self):
        good = self.write("ok.lua", "printh(1)")
        long_cart = self.write("long.lua", b"-" * 65536)
        buttons = self.write("buttons.txt", "# frame player mask\n1 0 0x10\n2 0 zz\n")
        cases = [
            (["--bogus", good], None),
            (["--frames", "x", good], None),
            ([os.path.join(self.dir, "missing.lua")], None),
            ([long_cart], None),
            ([], None),
            (["--buttons", buttons, good], "cartrun: %s:3: bad button line" % buttons),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                status, out, err = self.run_args(args)
                self.assertEqual(status, 2)
                self.assertEqual(out, "")
                if message:
                    self.assertIn(message, err.splitlines())

    def test_button_file_and_screen(self):
        buttons = self.write("buttons.txt", "# frame player mask\n1 0 0x10\n\n5 3 7  # comment\n")
        screen = os.path.join(self.dir, "screen.bin")
        status, out, _ = self.run_cart("printh(1)", "--buttons", buttons, "--screen", screen)
        self.assertEqual((status, self.lines(out)), (0, ["1"]))
        with open(screen, "rb") as f:
            self.assertEqual(len(f.read()), 8192)

    # ---------------------------------------------------------------- main loop

    def test_main_loop(self):
        cases = [
            # time() at the 31st _update minus the 1st: one second.
            ("n=0 function _update() n+=1 if n==1 then t0=time() end"
             " if n==31 then printh(tostr(time()-t0,3)) stop() end end", [], ["0x00010000"]),
            ("function _update60() printh(tostr(stat(7),3)) stop() end", [], ["0x003c0000"]),
            ("n=0 function _draw() n+=1 if n==5 then printh(\"drawn \"..n) stop() end end", [], ["drawn 5"]),
            ('printh("once")', [], ["once"]),
            ("while true do end", ["--frames", "3"], []),
            ("function _update() end function _draw() end", ["--frames", "40"], []),
            ("function _init() printh(\"init\") end function _update() stop() end", [], ["init"]),
        ]
        for code, options, want in cases:
            with self.subTest(code=code):
                status, out, _ = self.run_cart(code, *options)
                self.assertEqual(status, 0, out)
                self.assertEqual(self.lines(out), want)

    def test_api_cycles(self):
        status, out, _ = self.run_cart("for i=1,100 do tostr(1) end printh(tostr(stat(2),3))")
        self.assertEqual((status, self.lines(out)), (0, ["0x00000065"]))

    # ---------------------------------------------------------------- memory

    def test_memory_limit(self):
        garbage = ("function _update() for k=1,200 do local t={} for i=1,128 do t[i]=i end end"
                   " frames=(frames or 0)+1 if frames==100 then printh(\"100 frames\") end end")
        status, out, _ = self.run_cart(garbage, "--frames", "100")
        self.assertEqual((status, self.lines(out)), (0, ["100 frames"]))
        kept = ("keep={} function _update() for k=1,200 do local t={} for i=1,128 do t[i]=i end"
                " add(keep,t) end end")
        status, out, _ = self.run_cart(kept)
        self.assertEqual(status, 1)
        self.assertEqual(self.lines(out), ["out of memory"])

    # ---------------------------------------------------------------- commands and errors

    def test_command_words(self):
        # A command word alone is a program: ls() of a running cart lists nothing.
        status, out, err = self.run_cart("ls")
        self.assertEqual((status, self.lines(out)), (0, []), out + err)
        status, out, err = self.run_cart("config volume 8")
        self.assertEqual(status, 1)
        self.assertNotIn("run_config", err)
        self.assertTrue(any("syntax error" in l for l in self.lines(out)), out)

    def test_errors_end_with_status_1(self):
        cases = [
            "x = = 1",
            "local a = nil a = a + 1",
            "function f() f() end f()",
            "error({})",
        ]
        for code in cases:
            with self.subTest(code=code):
                status, out, _ = self.run_cart(code)
                self.assertEqual(status, 1)
                self.assertTrue(self.lines(out), "a report was printed")

    def test_stub_lines(self):
        status, _, err = self.run_cart("function _update() n=(n or 0)+1 if n==3 then stop() end end")
        self.assertEqual(status, 0)
        lines = err.splitlines()
        # The performance sample of each flip is the front-end's own now
        # (tests/frontend/test_perf.cpp), so it traces nothing.
        for want in ["audio: stop_all_sounds", "audio: cmusic_stop fade=0"]:
            self.assertIn(want, lines)


if __name__ == "__main__":
    CARTRUN = sys.argv.pop(1)
    unittest.main()
