#!/usr/bin/env python3
"""System commands of an exec-mode cart, as the player program runs them:
shutdown and its guard, folder through the desktop's opener (an argument
vector, no shell), the installers on small containers, and the clipboard
save against toolprobe's hex form.

usage: test_syscmd.py VORN5 SOURCE_DIR BUILD_DIR TOOLPROBE
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

VORN5 = SOURCE = BUILD = TOOLPROBE = None
CART_HEADER = "vorn-5 cartridge // test\nversion 38\n__lua__\n"


def read(path):
    with open(path, "rb") as f:
        return f.read()


class SystemCommandCase(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="vorn5home")
        self.work = tempfile.mkdtemp(prefix="vorn5work")
        self.appdata = os.path.join(self.home, ".local", "share", "vorn-5") + "/"
        self.root = self.appdata + "carts/"

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)
        shutil.rmtree(self.work, ignore_errors=True)

    def env(self, path_first=None):
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") and k != "DISPLAY"}
        env["HOME"] = self.home
        env["SDL_VIDEODRIVER"] = "dummy"
        env["SDL_AUDIODRIVER"] = "dummy"
        if path_first:
            env["PATH"] = path_first + os.pathsep + env.get("PATH", "/usr/bin:/bin")
        return env

    def cart(self, name, code):
        path = os.path.join(self.work, name)
        with open(path, "w") as f:
            f.write(CART_HEADER + code + "\n")
        return path

    def player_with(self, pod):
        folder = tempfile.mkdtemp(prefix="vorn5bin", dir=self.work)
        shutil.copy(VORN5, folder)
        shutil.copy(os.path.join(BUILD, "fixtures", pod + ".pod"), os.path.join(folder, "data.pod"))
        return os.path.join(folder, "vorn5")

    def run_player(self, *args, program=None, env=None, prefix=()):
        return subprocess.run([*prefix, program or VORN5, *args], cwd=SOURCE, env=env or self.env(),
                              capture_output=True, text=True, timeout=120)

    def files_under(self, folder):
        found = []
        for base, _, names in os.walk(folder):
            found += [os.path.relpath(os.path.join(base, n), folder) for n in names]
        return sorted(found)


class Shutdown(SystemCommandCase):
    def test_exec_mode_ends_the_run_at_once(self):
        cart = self.cart("bye.vn", 'printh("before") shutdown() printh("after")'
                                   ' function _update() printh("frame") end')
        r = self.run_player("-x", cart, "-step_ms", "34", "-frames", "20")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(r.stdout.splitlines()[1:], ["before"])

    def test_without_exec_mode_it_does_nothing(self):
        cart = self.cart("stay.vn", 'shutdown() exit() printh("still here")')
        program = self.player_with("nohead")
        r = self.run_player("-headless", "-step_ms", "34", "-frames", "110", "-run", cart, program=program)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("still here", r.stdout.splitlines())


class Folder(SystemCommandCase):
    def test_desktop_opens_with_one_argument_and_no_shell(self):
        stubs = os.path.join(self.work, "stubs")
        os.makedirs(stubs)
        record = os.path.join(self.work, "opened.json")
        stub = os.path.join(stubs, "xdg-open")
        with open(stub, "w") as f:
            f.write("#!%s\nimport json, sys\njson.dump(sys.argv[1:], open(%r, 'w'))\n" % (sys.executable, record))
        os.chmod(stub, 0o755)
        desktop = os.path.join(self.home, "Desktop")
        os.makedirs(desktop)
        cart = self.cart("open.vn", 'folder("desktop")')
        trace = os.path.join(self.work, "trace.txt")
        prefix = ("strace", "-f", "-qq", "-e", "trace=execve", "-o", trace) if shutil.which("strace") else ()
        env = self.env(stubs)
        env["ASAN_OPTIONS"] = "detect_leaks=0"  # the leak checker cannot run under ptrace
        r = self.run_player("-x", cart, env=env, prefix=prefix)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        with open(record) as f:
            self.assertEqual(json.load(f), [desktop])
        if prefix:
            with open(trace) as f:
                calls = [line for line in f if "execve(" in line]
            programs = [line.split('execve("', 1)[1].split('"', 1)[0] for line in calls]
            self.assertIn(stub, programs)
            shells = [p for p in programs if os.path.basename(p) in ("sh", "bash", "dash", "zsh")]
            self.assertEqual(shells, [], programs)


class Installers(SystemCommandCase):
    def test_players_container_installs_nothing(self):
        for pod in ("podhead", "nohead", "headstart"):
            program = self.player_with(pod)
            cart = self.cart("inst.vn", 'install_demos() printh("done")')
            r = self.run_player("-x", cart, program=program)
            self.assertEqual(r.returncode, 0, pod + r.stdout + r.stderr)
            self.assertEqual(r.stdout.splitlines()[1:], ["done"], pod)
            self.assertNotIn("ERROR: AddressSanitizer", r.stderr, pod)
            self.assertFalse(os.path.exists(self.root + "demos"), pod)

    def test_demo_and_preloaded_carts_from_pods(self):
        program = self.player_with("installers")
        cart = self.cart("inst.vn", 'install_demos() install_games() printh("done")')
        r = self.run_player("-x", cart, program=program)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        fixtures = os.path.join(SOURCE, "tests", "fixtures", "installers")
        demo0, demo1 = read(os.path.join(fixtures, "demo0.vn")), read(os.path.join(fixtures, "demo1.vn"))
        # The pod's items in order under the first names of the list.
        self.assertEqual(self.files_under(self.root + "demos"), ["bounce.vn", "hello.vn"])
        self.assertEqual(read(self.root + "demos/hello.vn"), demo0)
        self.assertEqual(read(self.root + "demos/bounce.vn"), demo1)
        self.assertEqual(self.files_under(self.root + "games"), ["lantern.vn.png", "mole_dig.vn.png"])
        self.assertEqual(read(self.root + "games/lantern.vn.png"), demo1)
        self.assertEqual(read(self.root + "games/mole_dig.vn.png"), demo0)
        cached = [n for n in self.files_under(self.appdata + "forum") if n.endswith(".vn.png")]
        self.assertEqual(len(cached), 2, cached)
        self.assertTrue(os.path.exists(self.appdata + "favourites.txt"))
        # Nothing else appeared in the root folder.
        self.assertEqual([n for n in self.files_under(self.root) if not n.startswith(("demos/", "games/"))], [])


class ClipboardSave(SystemCommandCase):
    def test_clip_text_is_the_hex_form_of_its_png(self):
        cart = self.cart("clip.vn", 'save("@clip") printh("done")')
        r = self.run_player("-x", cart)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        png = self.appdata + "_clip.vn.png"
        with open(png, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        out = os.path.join(self.work, "hex.txt")
        p = subprocess.run([TOOLPROBE, "hex", png, out], capture_output=True, text=True)
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        with open(out, "rb") as a, open(png + ".hex", "rb") as b:
            self.assertEqual(a.read(), b.read())


if __name__ == "__main__":
    VORN5, SOURCE, BUILD, TOOLPROBE = (os.path.abspath(a) for a in sys.argv[1:5])
    del sys.argv[1:5]
    unittest.main()
