#!/usr/bin/env python3
"""The player program as a user runs it: exec mode, the data container's
checks, the folders and config.txt it leaves behind, the command line.

usage: test_player.py VORN5 SOURCE_DIR BUILD_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

VORN5 = SOURCE = BUILD = None
SEPARATOR = "\n\n// :: \n\n"
CART_HEADER = "vorn-5 cartridge // test\nversion 38\n__lua__\n"


def clean_env(home):
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") and k != "DISPLAY"}
    env["HOME"] = home
    env["SDL_VIDEODRIVER"] = "dummy"
    env["SDL_AUDIODRIVER"] = "dummy"
    return env


class PlayerCase(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="vorn5home")
        self.work = tempfile.mkdtemp(prefix="vorn5work")
        self.appdata = os.path.join(self.home, ".local", "share", "vorn-5") + "/"

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)
        shutil.rmtree(self.work, ignore_errors=True)

    def run_player(self, *args, program=None, cwd=None, timeout=60):
        return subprocess.run([program or VORN5, *args], cwd=cwd or SOURCE, env=clean_env(self.home),
                              capture_output=True, text=True, timeout=timeout)

    def cart(self, name, code):
        path = os.path.join(self.work, name)
        with open(path, "w") as f:
            f.write(CART_HEADER + code + "\n")
        return path

    def copy_player(self, pod=None):
        folder = tempfile.mkdtemp(prefix="vorn5bin", dir=self.work)
        shutil.copy(VORN5, folder)
        if pod:
            shutil.copy(pod, os.path.join(folder, "data.pod"))
        return folder, os.path.join(folder, "vorn5")

    def config(self):
        with open(self.appdata + "config.txt") as f:
            return f.read()

    def console_section(self):
        text = self.config()
        self.assertIn(SEPARATOR, text)
        return text.split(SEPARATOR, 1)[1]

    def write_config(self, text):
        os.makedirs(self.appdata, exist_ok=True)
        with open(self.appdata + "config.txt", "w") as f:
            f.write(text)


class ExecMode(PlayerCase):
    def test_hello_with_x_and_exec(self):
        for flag in ("-x", "-exec"):
            r = self.run_player(flag, "tests/frontend/carts/hello.vn")
            self.assertEqual(r.stdout, "RUNNING: tests/frontend/carts/hello.vn\nhello\n", flag)
            self.assertEqual(r.returncode, 0, flag)

    def test_missing_cart(self):
        r = self.run_player("-x", "nosuch.vn")
        self.assertEqual(r.stdout, "RUNNING: nosuch.vn\ncould not load nosuch.vn\n")
        self.assertEqual(r.returncode, 1)

    def test_not_a_cart(self):
        for name, text in (("empty.vn", ""), ("plain.vn", "print(1)\n"), ("binary.vn", "\xff\x00\x01" * 50)):
            path = os.path.join(self.work, name)
            with open(path, "w") as f:
                f.write(text)
            r = self.run_player("-x", path)
            self.assertEqual(r.stdout, "RUNNING: %s\ncould not load %s\n" % (path, path), name)
            self.assertEqual(r.returncode, 1, name)
        r = self.run_player("-x", self.work)  # a folder
        self.assertEqual(r.returncode, 1)
        self.assertIn("could not load", r.stdout)

    def test_normal_ends_and_failures(self):
        cases = [
            ("ends.vn", 'printh("a")', 0, "a"),
            ("stops.vn", 'printh("b") stop() printh("never")', 0, "b"),
            ("syntax.vn", "x = = 1", 1, None),
            ("runtime.vn", "local t = nil\nprinth(t.x)", 1, None),
        ]
        for name, code, status, text in cases:
            r = self.run_player("-x", self.cart(name, code))
            self.assertEqual(r.returncode, status, name + "\n" + r.stdout + r.stderr)
            if text:
                self.assertIn(text + "\n", r.stdout)
                self.assertNotIn("never", r.stdout)
            else:
                self.assertGreater(len(r.stdout.splitlines()), 1, name)  # the report follows RUNNING

    def test_tick_cart_on_the_virtual_clock(self):
        start = time.monotonic()
        r = self.run_player("-x", "tests/frontend/carts/tick.vn", "-step_ms", "34", "-frames", "300")
        elapsed = time.monotonic() - start
        lines = r.stdout.splitlines()
        self.assertEqual(lines[0], "RUNNING: tests/frontend/carts/tick.vn")
        self.assertEqual(lines[1:], ["tick"] * 300)
        self.assertEqual(r.returncode, 0)
        self.assertLess(elapsed, 5.0)

    def test_tick60_cart(self):
        r = self.run_player("-x", "tests/frontend/carts/tick60.vn", "-step_ms", "34", "-frames", "200")
        lines = r.stdout.splitlines()
        self.assertEqual(lines[1:], ["tick"] * 200)
        self.assertEqual(r.returncode, 0)

    def test_reset_glitch_runs_the_cart_again(self):
        # extcmd("reset") in the 20th update: the counter runs 1 to 6 in frames
        # 20-25 and the cart runs again at the start of frame 26.
        code = ('n = 0 function _init() printh("init") end\n'
                'function _update() n += 1 if n == 20 then extcmd("reset") end end')
        cart = self.cart("reset.vn", code)
        for frames, inits in (("26", 2), ("25", 1)):
            r = self.run_player("-x", cart, "-step_ms", "34", "-frames", frames)
            self.assertEqual(r.stdout.splitlines()[1:].count("init"), inits, frames)
            self.assertEqual(r.returncode, 0)
        # At 60 frames a second the glitch lasts 12 frames (asked for in frame
        # 40: a reset within 500 ms of the start is not taken).
        cart = self.cart("reset60.vn", code.replace("_update()", "_update60()").replace("n == 20", "n == 40"))
        for frames, inits in (("52", 2), ("51", 1)):
            r = self.run_player("-x", cart, "-step_ms", "34", "-frames", frames)
            self.assertEqual(r.stdout.splitlines()[1:].count("init"), inits, frames)

    def test_sixty_fps_cart_runs_two_frames_a_pass(self):
        # At 34 ms a pass a 60 fps cart is due two frames each time: 300 frames in 150 passes.
        cart = self.cart("sixty.vn", 'n = 0\nfunction _update60() n += 1 printh("f"..n.." "..t()) end')
        r = self.run_player("-x", cart, "-step_ms", "34", "-frames", "300")
        lines = r.stdout.splitlines()[1:]
        self.assertEqual(len(lines), 300)
        self.assertEqual(r.returncode, 0)


class DataContainer(PlayerCase):
    def test_missing_container(self):
        folder, program = self.copy_player()
        r = self.run_player("-x", "tests/frontend/carts/hello.vn", program=program)
        self.assertEqual(r.stdout.splitlines()[-1], "couldn't load %s/data.pod" % os.path.realpath(folder))
        self.assertEqual(r.returncode, 1)

    def test_broken_containers(self):
        cases = [("no_icon", "bad data.pod: resource item 6"), ("font255", "bad data.pod: font"),
                 ("no_controls", "bad data.pod: resource item 246"),
                 ("no_resources", "bad data.pod: item 1")]
        for name, message in cases:
            _, program = self.copy_player(os.path.join(BUILD, "fixtures", name + ".pod"))
            r = self.run_player("-x", "tests/frontend/carts/hello.vn", program=program)
            self.assertEqual(r.stdout.splitlines()[-1], message, name)
            self.assertEqual(r.returncode, 1, name)

    def test_garbage_container(self):
        for data in (b"", b"CPOD", os.urandom(3000)):
            folder, program = self.copy_player()
            with open(os.path.join(folder, "data.pod"), "wb") as f:
                f.write(data)
            r = self.run_player("-x", "tests/frontend/carts/hello.vn", program=program)
            self.assertEqual(r.returncode, 1)
            self.assertTrue(r.stdout.splitlines()[-1].startswith(("couldn't load", "bad data.pod")), r.stdout)

    def test_container_without_head_cart_still_runs_exec(self):
        _, program = self.copy_player(os.path.join(BUILD, "fixtures", "nohead.pod"))
        r = self.run_player("-x", "tests/frontend/carts/hello.vn", program=program)
        self.assertEqual(r.stdout.splitlines()[-1], "hello")
        self.assertEqual(r.returncode, 0)


class BootSequence(PlayerCase):
    """The boot's hand-over on the virtual clock: console frame k runs boot
    frame k - 16; the head cart is booted at boot frame 76 (console frame 92)
    and its first slice runs in the next frame."""

    def boot(self, pod, *args, frames):
        _, program = self.copy_player(os.path.join(BUILD, "fixtures", pod + ".pod"))
        r = self.run_player("-headless", "-step_ms", "34", "-frames", str(frames), *args, program=program)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return r.stdout.splitlines()

    def test_head_cart_starts_in_frame_93(self):
        for extra in ((), ("-run",)):
            self.assertEqual(self.boot("headstart", *extra, frames=92), [], extra)
            self.assertEqual(self.boot("headstart", *extra, frames=93), ["start"], extra)

    def test_run_cart_runs_at_frame_86_without_a_head_cart(self):
        other = self.cart("other.vn", 'function _init() printh("other") end')
        self.assertNotIn("other", self.boot("nohead", "-run", other, frames=102))
        self.assertIn("other", self.boot("nohead", "-run", other, frames=103))

    def test_head_cart_pre_empts_a_run_cart(self):
        other = self.cart("other.vn", 'function _init() printh("other") end')
        lines = self.boot("headstart", "-run", other, frames=130)
        self.assertIn("start", lines)
        self.assertNotIn("other", lines)

    def test_cart_without_run_and_kiosk_never_boot_the_head_cart(self):
        other = self.cart("other.vn", 'function _init() printh("other") end')
        for args in ((other,), ("-kiosk",)):
            lines = self.boot("headstart", *args, frames=150)
            self.assertNotIn("start", lines, args)
            self.assertNotIn("other", lines, args)

    def test_missing_cart_and_no_head_cart_go_on(self):
        lines = self.boot("nohead", "-run", "nosuch.vn", frames=200)
        self.assertNotIn("start", lines)


class Settings(PlayerCase):
    def test_folders_and_console_section(self):
        r = self.run_player("-x", "tests/frontend/carts/hello.vn")
        self.assertEqual(r.returncode, 0)
        for sub in ("carts", "backup", "cdata", "cstore", "plates", "forum/carts", "forum/labels"):
            self.assertTrue(os.path.isdir(self.appdata + sub), sub)
        with open(os.path.join(SOURCE, "tests/frontend/golden/config-console.txt")) as f:
            golden = f.read().replace("{APPDATA}", self.appdata)
        section = self.console_section()
        self.assertEqual(section, golden)
        self.assertTrue(section.startswith("version 0.2.5c\n\n// audio volume: 0..256 \nvolume 256\n\n"))
        self.assertIn("button_keys 0 0 0 0 0 0 0 0 0 0 0 0 0 \n\n", section)
        self.assertIn("screenshot_scale 3\ngif_scale 3\n\n", section)
        self.assertNotIn("flip_ampersand", section)

    def test_a_line_read_and_written(self):
        cases = [
            ("volume7", "volume 7\n"),
            ("button_keys 1 2", "button_keys 1 2 0 0 0 0 0 0 0 0 0 0 0 \n"),
            ("button_keys 600 4", "button_keys 0 4 0 0 0 0 0 0 0 0 0 0 0 \n"),
            ("button_keys -1 511 512", "button_keys 0 511 0 0 0 0 0 0 0 0 0 0 0 \n"),
            ("content_filter 2", "browse_filter 1\n"),
            ("content_filter 1", "browse_filter 0\n"),
            ("gif_len -1", "gif_len 0\n"),
            ("gif_reset_mode 1", "gif_reset_mode 1\n"),
            ("flip_ampersand 1", "flip_ampersand 1\n\n"),
            ("joystick_index 9", "joystick_index 0\n"),
            ("joystick_index 3", "joystick_index 3\n"),
            # The file's level is kept as read, then the engine's volume (clamped to 256) feeds it back.
            ("volume 300", "volume 256\n"),
            ("gif_len x", "gif_len 16\n"),
            ("gif_len 99999999999999", "gif_len 2147483647\n"),
            ("root_path", "root_path %scarts/\n" % self.appdata),
            ("root_path ", "root_path %scarts/\n" % self.appdata),
            ("cdata_path", "cdata_path %scdata/\n" % self.appdata),
        ]
        for line, written in cases:
            self.write_config(line + "\n")
            r = self.run_player("-x", "tests/frontend/carts/hello.vn")
            self.assertEqual(r.returncode, 0, line)
            self.assertIn("\n" + written, self.console_section(), line)

    def test_folder_kept_when_it_lists(self):
        carts = os.path.join(self.work, "mine")
        os.makedirs(carts)
        open(os.path.join(carts, "a.vn"), "w").close()
        self.write_config("root_path %s\ncdata_path %s/empty\n" % (carts, self.work))
        self.run_player("-x", "tests/frontend/carts/hello.vn")
        section = self.console_section()
        self.assertIn("root_path %s/\n" % carts, section)
        self.assertIn("cdata_path %scdata/\n" % self.appdata, section)

    def test_round_trip(self):
        self.write_config("volume 40\nbutton_keys 4 5 6 7 8 9 10 11 12 13 14 15 16\ntab_width 3\n"
                          "transform_screen 130\nflip_ampersand 1\n")
        self.run_player("-x", "tests/frontend/carts/hello.vn")
        first = self.console_section()
        self.run_player("-x", "tests/frontend/carts/hello.vn")
        self.assertEqual(self.console_section(), first)


class CommandLine(PlayerCase):
    def test_cart_found_among_options(self):
        cart = self.cart("named.vn", 'printh("named")')
        for args in (["-x", "-foo", "bar", cart], ["-x", cart, "other.vn"], ["-x", "-headless", cart],
                     ["-x", "-framebuffer", cart], ["-x", "-volume", "300", cart],
                     ["-x", "-foreground_sleep_ms", "0", cart], ["-run", "-x", cart]):
            r = self.run_player(*args)
            self.assertEqual(r.stdout, "RUNNING: %s\nnamed\n" % cart, args)
            self.assertEqual(r.returncode, 0, args)

    def test_volume_option_is_stored(self):
        self.run_player("-x", "-volume", "300", "tests/frontend/carts/hello.vn")
        self.assertIn("\nvolume 256\n", self.console_section())
        # Not a number: 0, and the sound is off.
        self.run_player("-x", "-volume", "loud", "tests/frontend/carts/hello.vn")
        self.assertIn("\nvolume 0\n", self.console_section())
        # "-5" is an option of its own, so the volume is not given at all.
        self.run_player("-x", "-volume", "-5", "tests/frontend/carts/hello.vn")
        self.assertIn("\nvolume 0\n", self.console_section())

    def test_console_options_are_stored(self):
        self.run_player("-x", "-gif_len", "30", "-screenshot_scale", "5", "-browse_filter", "1",
                        "tests/frontend/carts/hello.vn")
        section = self.console_section()
        for line in ("gif_len 30", "screenshot_scale 5", "browse_filter 1"):
            self.assertIn("\n" + line + "\n", section)

    def test_pipe_ends_parsing(self):
        r = self.run_player("-x", "|", "tests/frontend/carts/hello.vn")
        self.assertEqual(r.stdout, "RUNNING: \ncould not load \n")
        self.assertEqual(r.returncode, 1)

    def test_export_unavailable(self):
        r = self.run_player("tests/frontend/carts/hello.vn", "-export", "-x")
        self.assertEqual(r.stdout, "export is unavailable\n")
        self.assertEqual(r.returncode, 1)

    def test_argument_too_long(self):
        for name in ("a" * 1024, "b" * 5000):
            r = self.run_player("-x", name)
            self.assertEqual(r.stdout, "argument too long\n")
            self.assertEqual(r.returncode, 1)
        name = os.path.join(self.work, "c" * 200 + ".vn")
        r = self.run_player("-x", name)  # under the limit: an ordinary missing cart
        self.assertEqual(r.stdout.splitlines()[-1], "could not load " + name)

    def test_input_and_output_files(self):
        out = os.path.join(self.work, "out.bin")
        r = self.run_player("-x", "-i", os.path.join(self.work, "none"), "-o", out, "tests/frontend/carts/hello.vn")
        self.assertEqual(r.returncode, 0)
        self.assertTrue(os.path.exists(out))


def main():
    global VORN5, SOURCE, BUILD
    VORN5, SOURCE, BUILD = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=1)


if __name__ == "__main__":
    main()
