#!/usr/bin/env python3
"""Error reports of carts run by build/cartrun: the exact lines they print
(headline, source line, message, traceback) with tabs and lines, the
include refusal, and bad input that must end in a report, not a crash.

usage: test_reports.py CARTRUN
"""
import os
import subprocess
import sys
import tempfile
import unittest

CARTRUN = None


class Reports(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.tmp.cleanup()

    def run_cart(self, code):
        path = os.path.join(self.tmp.name, "cart.lua")
        with open(path, "wb") as f:
            f.write(code.encode("latin-1"))
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") and k != "DISPLAY"}
        env["HOME"] = self.tmp.name
        r = subprocess.run([CARTRUN, "--frames", "30", path], env=env, capture_output=True, timeout=120)
        self.assertNotIn("Sanitizer", r.stderr.decode("latin-1"))
        return r.returncode, r.stdout.decode("latin-1").split("\n")[:-1]

    def test_runtime_errors(self):
        cases = [
            ("x = 1\ny = 2\nlocal a = nil a = a + 1\n",
             ["runtime error line 3 tab 0", "local a = nil a = a + 1",
              "attempt to perform arithmetic on local 'a' (a nil value)", "at line 3 (tab 0)"]),
            # A message that carries the chunk position shows only the
            # headline, the source line and the traceback.
            ("x = 1\nsetmetatable(1, {})\n",
             ["runtime error line 2 tab 0", "setmetatable(1, {})", "at line 2 (tab 0)"]),
            ("assert(false)\n",
             ["runtime error line 1 tab 0", "assert(false)", "assertion failed", "at line 1 (tab 0)"]),
            ('assert(false, "why")\n',
             ["runtime error line 1 tab 0", 'assert(false, "why")', "why", "at line 1 (tab 0)"]),
            # Tab 0 of 10 lines, the separator, tab 1: chunk line 14.
            ("".join("t%d = %d\n" % (i, i) for i in range(1, 10)) + "t10 = 10\n-->8\nb = nil + 1\nc = 2\n",
             ["runtime error line 1 tab 1", "b = nil + 1", "attempt to perform arithmetic on a nil value",
              "at line 1 (tab 1)"]),
        ]
        for code, want in cases:
            with self.subTest(code=code):
                status, lines = self.run_cart(code)
                self.assertEqual(status, 1)
                self.assertEqual(lines, want)

    def test_syntax_errors(self):
        cases = [
            ("x = 1\nx = = 1\n", ["syntax error line 2 (tab 0)", "x = = 1", "unexpected symbol near '='"]),
            ("function f()\n", ["syntax error", "unclosed function at line 1 (tab 0)"]),
            ("a =\nend\n", ["syntax error line 1 (tab 0)", "a =", "unexpected end of line"]),
            ("x = 1\n-->8\ny = 2\nz = = 3\n", ["syntax error line 2 (tab 1)", "z = = 3", "unexpected symbol near '='"]),
        ]
        for code, want in cases:
            with self.subTest(code=code):
                status, lines = self.run_cart(code)
                self.assertEqual(status, 1)
                self.assertEqual(lines, want)

    # Ten traceback lines are read, the skipped "stack traceback:" among
    # them: nine calls of f of the fifteen are shown.
    def test_traceback_of_a_deep_error(self):
        code = "function f(n)\n  if n == 0 then local z = nil + 1 end\n  f(n - 1)\n  return 1\nend\nf(15)\n"
        status, lines = self.run_cart(code)
        self.assertEqual(status, 1)
        self.assertEqual(lines[:3], ["runtime error line 2 tab 0", "  if n == 0 then local z = nil + 1 end",
                                     "attempt to perform arithmetic on a nil value"])
        self.assertEqual(lines[3:], ["in f line 2 (tab 0)"] + ["in f line 3 (tab 0)"] * 8)

    def test_include_lines(self):
        status, lines = self.run_cart('printh("ran")\nx = 1\n  #include x\n')
        self.assertEqual((status, lines), (1, ["can not #include"]))
        status, lines = self.run_cart('s = [[\n#include x\n]] printh("ran")\n')
        self.assertEqual((status, lines), (0, ["ran"]))

    # Long names, huge messages and deep recursion end in a report.
    def test_bad_input_ends_in_a_report(self):
        long_name = "f" + "x" * 700
        cases = [
            "function %s() local z = nil + 1 end\n%s()\n" % (long_name, long_name),
            's = "m" for i = 1, 15 do s = s .. s end\nlocal t = {}\nt[s]()\n',
            "function r(n) return 1 + r(n + 1) end\nr(1)\n",
            "\n-->8\n" * 20 + "x = nil .. 1\n",
        ]
        for code in cases:
            with self.subTest(code=code[:40]):
                status, lines = self.run_cart(code)
                self.assertEqual(status, 1)
                self.assertTrue(lines)
                self.assertTrue(all(len(l) < 0x2000 for l in lines))


if __name__ == "__main__":
    CARTRUN = sys.argv.pop(1)
    unittest.main()
