"""config.txt across whole runs of engine_host (read at start, written at exit).

Usage: test_config_host.py ENGINE_HOST CASE
"""
import hashlib
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_life_cycle as life  # noqa: E402

DASHES = "// - - - - - - - - - - - - - - - - - - - - - - - - - - - -\n"


def engine_section(sessions, sound=256, mix=1024, scancodes="", window="0 0"):
    """The engine's part of config.txt, line for line as the player writes it."""
    return "".join([
        DASHES,
        "// Configuration for engine_host\n// \n",
        "// config.txt is read on startup and saved on exit.\n",
        "// To generate the default config.txt, delete this file.\n// \n",
        DASHES,
        "\n\n// :: Video Settings\n\n",
        "window_size %s // window width, height\n" % window,
        "screen_size 0 0 // screen width, height (stretched to window) \n",
        "show_fps 0 // Draw frames per second in the corner\n",
        "\n\n// :: Window Settings\n\n",
        "windowed 0 // 1 to start up in windowed mode\n",
        "window_position -1 -1 // x and y position of window (-1, -1 to let the window manager decide)\n",
        "frameless 0 // 1 to use a window with no frame\n",
        "fullscreen_method 1 // 0 maximized window (linux)  1 borderless desktop-sized window  "
        "2 hardware fullscreen (warning: erratic behaviour under some drivers)\n",
        "\n\n// :: System Settings\n\n",
        "foreground_sleep_ms 2 // number of milliseconds to sleep each frame. Try 10 to conserve battery power\n\n",
        "background_sleep_ms 10 // number of milliseconds to sleep each frame when running in the background\n\n",
        "sessions %d // number of times program has been run\n\n" % sessions,
        "// (scancode) hold this key down and left-click to simulate right-click\n",
        "rmb_key 0 // 0 for none  226 for LALT\n\n",
        "// Desktop for saving screenshots etc. Defaults to $HOME/Desktop\n",
        "desktop_path \n\n",
        "// 1 to allow controller input even when application is in background\n",
        "read_controllers_in_background 0\n\n",
        '\n\n// :: Audio Settings (use "volume" for VORN-5)\n\n',
        "sound_volume %d // 0..256\n" % sound,
        "music_volume 256 // 0..256\n",
        "\n\n// :: usually 1024. Try 2048 if you get choppy sound\n\n",
        "mix_buffer_size %d\n" % mix,
        "\n\n// :: map scancodes. Format: 44=47,80=89,..  (scancode a, scancode b -- when press a, generates b)\n",
        "// run the program with -scancodes to determine which scancodes to use\n",
        "map_scancodes %s\n" % scancodes,
        "\n\n// :: \n\n",
    ])


def host_section(value=0):
    return "// engine_host\nhost_key %d\n" % value


class ConfigRuns(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="vorn5_config_")
        self.folder = os.path.join(self.home, ".local/share/engine_host")
        self.path = os.path.join(self.folder, "config.txt")

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def run_host(self, *args):
        r = life.run(["-x", "-frames", "1"] + list(args), self.home)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def config(self):
        with open(self.path, encoding="ascii") as f:
            return f.read()

    def write_config(self, text):
        os.makedirs(self.folder, exist_ok=True)
        with open(self.path, "w", encoding="ascii") as f:
            f.write(text)

    def test_fresh_home_twice(self):
        self.run_host()
        self.assertEqual(self.config(), engine_section(1) + host_section())
        self.run_host()
        self.assertEqual(self.config(), engine_section(2) + host_section())
        self.assertEqual(sorted(os.listdir(self.folder)), ["config.txt", "log.txt"])

    def test_file_values_are_clamped_options_are_not(self):
        self.write_config("sound_volume 300\nmix_buffer_size 256\nmap_scancodes 42=41,229=79\nhost_key 7\n")
        self.run_host()
        self.assertEqual(self.config(), engine_section(1, mix=1024, scancodes="42=41,229=79,") + host_section(7))
        # An option wins for its run and, for a key written from the live
        # record, is saved; a snapshot key keeps the file's value.
        self.run_host("-sound_volume", "300", "-width", "800")
        self.assertEqual(self.config(), engine_section(2, sound=300, scancodes="42=41,229=79,") + host_section(7))

    def test_file_edited_during_the_run_is_left_alone(self):
        self.run_host()

        def edit():
            with open(self.path, "a", encoding="ascii") as f:
                f.write("// a note added while the program runs\n")
            with open(self.path, "rb") as f:
                return hashlib.sha1(f.read()).hexdigest()

        rc, _, edited = life.stop_with_sigterm(self.home, 2, edit)
        self.assertEqual(rc, 0)
        with open(self.path, "rb") as f:
            self.assertEqual(hashlib.sha1(f.read()).hexdigest(), edited)


if __name__ == "__main__":
    life.HOST = os.path.abspath(sys.argv[1])
    suite = unittest.TestSuite([ConfigRuns(sys.argv[2])])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
