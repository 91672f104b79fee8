#!/usr/bin/env python3
"""Cart downloads through build/carttool download, against servers on
127.0.0.1 only (download_server.py): the cache file, the request, the
messages and result codes, refused ids and the timeout.

usage: test_download.py CARTTOOL DATA_POD
"""
import os
import subprocess
import sys
import tempfile
import time
import unittest

CARTTOOL = None
DATA_POD = None
HERE = os.path.dirname(os.path.abspath(__file__))
CODE = 'print("hello")\nx=1'  # the cart's code: the text cart's last line end is no part of it


class Server:
    """download_server.py in a mode; its port; ended by closing its input."""

    def __init__(self, *args):
        self.proc = subprocess.Popen([sys.executable, os.path.join(HERE, "download_server.py")] + list(args),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.port = int(self.proc.stdout.readline())

    def close(self):
        self.proc.stdin.close()
        self.proc.stdout.close()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class Download(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.data = os.path.join(self.dir, "data")
        self.www = os.path.join(self.dir, "www")
        os.makedirs(os.path.join(self.www, "forum"))
        self.log = os.path.join(self.dir, "requests.log")
        open(self.log, "w").close()
        self.servers = []

    def tearDown(self):
        for s in self.servers:
            s.close()
        self.tmp.cleanup()

    def carttool(self, args, timeout=60):
        """The run's output through files, not pipes: a fetch program that a
        cancelled download leaves running would hold a pipe open."""
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", XDG_DATA_HOME=self.data)
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            r = subprocess.run([CARTTOOL, "--data", DATA_POD] + args, stdout=out, stderr=err, env=env,
                               timeout=timeout)
            out.seek(0)
            err.seek(0)
            r.stdout, r.stderr = out.read(), err.read()
        return r

    def serve(self, cart_bytes=None):
        if cart_bytes is not None:
            with open(os.path.join(self.www, "forum", "get_cart.php"), "wb") as f:
                f.write(cart_bytes)
        s = Server("http", self.www, self.log)
        self.servers.append(s)
        return "http://127.0.0.1:%d" % s.port

    def requests(self):
        with open(self.log) as f:
            return f.read().splitlines()

    def png_cart(self):
        src = os.path.join(self.dir, "src.vn")
        with open(src, "w") as f:
            f.write("vorn-5 cartridge // https://vorn5.invalid/\nversion 38\n__lua__\n" + CODE + "\n")
        png = os.path.join(self.dir, "src.vn.png")
        r = self.carttool(["convert", src, png])
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(png, "rb") as f:
            return f.read()

    def cache_files(self):
        out = []
        for root, _, files in os.walk(os.path.join(self.data, "carttool", "forum")):
            out += [os.path.relpath(os.path.join(root, n), os.path.join(self.data, "carttool")) for n in files]
        return sorted(out)

    def lines(self, r):
        return r.stdout.decode().splitlines()

    def test_cart_arrives_whole_in_the_cache(self):
        cart = self.png_cart()
        url = self.serve(cart)
        r = self.carttool(["download", "abc-2", "--service", url])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.lines(r), ["downloading.. ok", "", "loaded #abc-2 (%d chars)" % len(CODE),
                                         "result 6"])
        self.assertEqual(self.requests(), ["GET /forum/get_cart.php?cat=7&play_src=2&zid=abc-2 HTTP/1.1"])
        with open(os.path.join(self.data, "carttool", "forum", "carts", "abc-2.vn.png"), "rb") as f:
            self.assertEqual(f.read(), cart)
        self.assertEqual(self.cache_files(), ["forum/carts/abc-2.vn.png"], "no temporary file remains")

        r = self.carttool(["download", "123456", "--service", url])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("forum/12/123456.vn.png", self.cache_files())

    def test_failures(self):
        tiny = subprocess.run(["convert", "-size", "10x10", "xc:red", "png:-"], capture_output=True,
                              check=True).stdout
        cases = [("nothing (404)", None, ["download failed", "result -3"]),
                 ("a text file", b"not a cart at all\n", ["download failed", "result -3"]),
                 ("a 10 by 10 PNG", tiny, ["result -15"])]
        url = self.serve()
        for name, served, expected in cases:
            with self.subTest(name):
                path = os.path.join(self.www, "forum", "get_cart.php")
                if os.path.exists(path):
                    os.remove(path)
                if served is not None:
                    with open(path, "wb") as f:
                        f.write(served)
                r = self.carttool(["download", "abc-2", "--service", url])
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertEqual(self.lines(r), expected)
                self.assertEqual([n for n in self.cache_files() if "/." in n], [], "no temporary file remains")
                self.assertNotEqual(self.cache_files(), [] if served is not None and served[:4] == b"\x89PNG"
                                    else ["forum/carts/abc-2.vn.png"], "only a PNG is kept")

    def test_refused_ids_make_no_request(self):
        url = self.serve(self.png_cart())
        for bad in ["../x", "a/b", "a b", "x", ""]:
            with self.subTest(bad):
                r = self.carttool(["download", bad, "--service", url])
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertEqual(self.lines(r), ["msg: download failed", "result 0"])
        self.assertEqual(self.requests(), [])
        self.assertEqual(self.cache_files(), [])

    def test_no_service_address_no_request(self):
        self.serve(self.png_cart())
        r = self.carttool(["download", "abc-2"])
        self.assertEqual(r.returncode, 1)
        self.assertEqual(self.lines(r), ["msg: download failed", "result -3"])
        self.assertEqual(self.requests(), [])

    def test_silent_server_times_out(self):
        s = Server("silent")
        self.servers.append(s)
        start = time.monotonic()
        r = self.carttool(["download", "abc-2", "--service", "http://127.0.0.1:%d" % s.port, "--timeout", "1"])
        took = time.monotonic() - start
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(self.lines(r), ["download timed out", "result 0"])
        self.assertLess(took, 3.0)
        self.assertFalse(os.path.exists(os.path.join(self.data, "carttool", "forum", "carts", "abc-2.vn.png")))


if __name__ == "__main__":
    CARTTOOL, DATA_POD = sys.argv[1], sys.argv[2]
    del sys.argv[1:3]
    unittest.main()
