"""The engine's life cycle, driven through engine_host as a separate process.

Usage: test_life_cycle.py ENGINE_HOST CASE
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

HOST = None
STAMP = re.compile(r"^\[\d{6}\] ")


def clean_env(home, **extra):
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") and k != "DISPLAY"}
    env["HOME"] = home
    env.setdefault("SDL_VIDEODRIVER", "dummy")
    env.setdefault("SDL_AUDIODRIVER", "dummy")
    env.update(extra)
    return {k: v for k, v in env.items() if v is not None}


def run(args, home, **extra):
    return subprocess.run([HOST] + args, env=clean_env(home, **extra), capture_output=True, text=True, timeout=60)


def stop_with_sigterm(home, update, meanwhile=None):
    """Runs engine_host -x until it prints "wexo_main_update UPDATE", calls
    meanwhile(), then sends SIGTERM. Returns the exit status, the rest of
    the output and what meanwhile returned."""
    p = subprocess.Popen([HOST, "-x"], env=clean_env(home), stdout=subprocess.PIPE, text=True)
    try:
        for line in p.stdout:
            if line.strip() == "wexo_main_update %d" % update:
                break
        done = meanwhile() if meanwhile else None
        p.send_signal(signal.SIGTERM)
        rest = p.stdout.read()
        return p.wait(timeout=20), rest, done
    finally:
        if p.poll() is None:
            p.kill()


def log_lines(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    for line in lines:
        assert STAMP.match(line), "unstamped log line: %r" % line
    return [line[9:] for line in lines]


class LifeCycle(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="vorn5_host_")
        self.log = os.path.join(self.home, ".local/share/engine_host/log.txt")
        self.user_log = os.path.join(self.home, ".local/state/engine_host.log")

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def assert_clean_shutdown(self, lines):
        self.assertEqual(lines[-2:], ["  wexo_items_created: 0", "ok"])
        self.assertEqual(sum(1 for l in lines if l == "wexo_exit"), 1, "shut down exactly once")

    def test_headless_run(self):
        r = run(["-x", "-frames", "3"], self.home)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        expected = ["wexo_main_init"]
        for i in (1, 2, 3):
            expected += ["wexo_main_update %d" % i, "wexo_main_draw %d" % i]
        expected.append("wexo_main_exit")
        self.assertEqual(r.stdout.splitlines(), expected)
        lines = log_lines(self.log)
        self.assertEqual(lines[0], "wexo_init")
        self.assertRegex(lines[1], r"^  platform: Linux ")
        start = ["  wexo_system_init", "   running in headless mode", "  wexo_reset_timer", "  wexo_gui_init",
                 "  wexo_keys_init", "  wexo_text_init", "  wexo_video_init", "  wexo_mouse_init",
                 "  wexo_joystick_init", "  searching for joysticks", "    found 0 joysticks", "  ok", "ok"]
        self.assertEqual([l for l in lines[:20] if l in start], start)
        self.assertTrue(any(re.match(r"^  Linked against SDL version:   2\.\d+\.\d+$", l) for l in lines))
        stop = ["wexo_exit", "  cmusic_stop", "  wexo_main_exit", "  wexo_config_save", "  wexo_sound_exit",
                "  wexo_video_exit", "  wexo_joystick_exit", "  wexo_system_exit", "  wexo_items_created: 0", "ok"]
        self.assertEqual(lines[-len(stop):], stop)

    def test_user_log(self):
        self.assertEqual(run(["-x", "-frames", "1"], self.home).returncode, 0)
        with open(self.log) as a, open(self.user_log) as b:
            self.assertEqual(a.read(), b.read())
        data, state = os.path.join(self.home, "d"), os.path.join(self.home, "s/t")
        r = run(["-x", "-frames", "1"], self.home, XDG_DATA_HOME=data, XDG_STATE_HOME=state)
        self.assertEqual(r.returncode, 0)
        self.assert_clean_shutdown(log_lines(os.path.join(data, "engine_host/log.txt")))
        self.assert_clean_shutdown(log_lines(os.path.join(state, "engine_host.log")))

    def test_skip(self):
        r = run(["-x", "-frames", "6", "-skip", "2"], self.home)
        self.assertEqual(r.returncode, 0)
        draws = [l for l in r.stdout.splitlines() if l.startswith("wexo_main_draw")]
        self.assertEqual(draws, ["wexo_main_draw 1", "wexo_main_draw 3", "wexo_main_draw 5"])
        self.assertIn("wexo_main_update 6", r.stdout)

    def test_sigterm(self):
        rc, rest, _ = stop_with_sigterm(self.home, 3)
        self.assertEqual(rc, 0)
        self.assertTrue(rest.rstrip().endswith("wexo_main_exit"), rest[-200:])
        lines = log_lines(self.log)
        self.assertIn("signal 15: quitting", lines)
        self.assert_clean_shutdown(lines)

    def test_nested_exit(self):
        r = run(["-x", "-frames", "1", "-exit_hook_exits"], self.home)
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stdout.count("wexo_main_exit"), 1)
        self.assert_clean_shutdown(log_lines(self.log))

    def test_fatal(self):
        r = run(["-x", "-fatal"], self.home)
        self.assertEqual(r.returncode, 1)
        self.assertIn("\n\n** FATAL ERROR: asked for by -fatal\n\n", r.stdout)
        lines = log_lines(self.log)
        self.assertIn("** FATAL ERROR: asked for by -fatal", lines)
        self.assert_clean_shutdown(lines)

    def test_no_display_needed(self):
        # A video driver that cannot start must not matter to a headless run,
        # whichever word asked for it.
        for words in (["-x"], ["-headless"], ["-exec", "cart.vn"], ["-export", "out.wav"], ["-xyz"]):
            r = run(words + ["-frames", "2"], self.home, SDL_VIDEODRIVER="no_such_driver", SDL_AUDIODRIVER="none")
            self.assertEqual(r.returncode, 0, (words, r.stdout, r.stderr))
            self.assertIn("   running in headless mode", log_lines(self.log))

    def test_window_failure_is_fatal(self):
        r = run(["-frames", "2"], self.home, SDL_VIDEODRIVER="no_such_driver")
        self.assertEqual(r.returncode, 1)
        self.assertIn("** FATAL ERROR: Unable to initialize SDL", r.stdout)
        self.assertNotIn("wexo_main_update", r.stdout)

    def test_windowed_run(self):
        # No sound card: the run goes on without audio.
        r = run(["-frames", "2"], self.home, SDL_AUDIODRIVER="no_such_driver")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        lines = log_lines(self.log)
        self.assertIn("  Current video driver: dummy", lines)
        self.assertTrue(any(l.startswith("   no audio: ") for l in lines), lines[:20])
        self.assertIn("wexo_set_screen 128 128 8 100", lines)
        self.assert_clean_shutdown(lines)

    def test_symlinked_program_folder(self):
        real_folder = os.path.dirname(os.path.realpath(HOST)) + "/"
        bin_dir = os.path.join(self.home, "bin")
        os.mkdir(bin_dir)
        os.symlink(os.path.realpath(HOST), os.path.join(bin_dir, "eh"))
        env = clean_env(self.home)
        env["PATH"] = bin_dir + os.pathsep + env.get("PATH", "")
        r = subprocess.run(["eh", "-x", "-frames", "1", "-print_program_folder"], env=env, cwd=self.home,
                           capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0)
        self.assertIn("program folder: " + real_folder + "\n", r.stdout)


if __name__ == "__main__":
    HOST = os.path.abspath(sys.argv[1])
    suite = unittest.TestSuite([LifeCycle(sys.argv[2])])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
