"""Keyboard, mouse and the scancode viewer with real X input: xdotool
under xvfb-run -s "-screen 0 1024x768x24 -ardelay 10000" (the server's own
key repeat stays out), engine_host in a window that fills the screen. The
headless viewer case runs under SDL's dummy driver without an X server.

Usage: test_input.py ENGINE_HOST CASE
"""
import os
import re
import sys
import time
import unittest

import xwin

HOST = None
WINDOWED = ["-windowed", "1", "-width", "1024", "-height", "768"]


def no_config_written(home):
    return [os.path.join(d, f) for d, _, files in os.walk(home) for f in files if f == "config.txt"]


class Input(unittest.TestCase):
    def start(self, extra, config=None, app_folder="engine_host", **env):
        host = xwin.Host(HOST, extra, config=config, app_folder=app_folder, **env)
        self.addCleanup(host.close)
        return host

    def watched(self, extra, actions, config=None, settle=0.3):
        """Runs engine_host with extra options, waits for ten passes of its
        frame loop, calls actions(host), waits settle seconds and stops it.
        Returns the parsed watch lines from the start of actions and the
        host."""
        host = self.start(WINDOWED + extra, config)
        host.wait_for(lambda l: l == "wexo_main_update 10")
        time.sleep(0.3)  # the window is up and has the pointer
        mark = host.count()
        actions(host)
        time.sleep(settle)
        self.assertEqual(host.stop(), 0)
        return xwin.watch_lines(host.lines[mark:]), host

    def test_hold_and_repeat(self):
        def hold(_):
            xwin.xdotool("keydown", "a")
            time.sleep(0.7)
            xwin.xdotool("keyup", "a")
        # Every frame is skipped (no drawing, no presentation), so passes of
        # the loop come every few milliseconds and each pulse is seen close
        # to its time; a presentation under Xvfb can take 10 to 20 ms.
        lines, _ = self.watched(["-watch_keys", "4", "-skip", "1"], hold)
        states = [s[0] for _, s, _, _ in lines]
        first = states.index(3)
        self.assertEqual(states[first + 1], 1)
        self.assertEqual(lines[first][2], [97], "97 typed at the press")
        last_held = max(i for i, s in enumerate(states) if s)
        self.assertTrue(all(s == 0 for s in states[last_held + 1:]))
        self.assertTrue(all(s in (1, 3) for s in states[first:last_held + 1]), states[first:last_held + 1])
        pulses = [i for i in range(first + 1, last_held + 1) if states[i] == 3]
        times = [lines[first][0]] + [lines[i][0] for i in pulses]
        print("press and pulse times:", times)
        self.assertGreaterEqual(len(pulses), 2)
        self.assertTrue(450 <= times[1] - times[0] <= 600, times)
        # The pump reads the clock once (the pulse is due 80 ms after the
        # previous pulse's reading) and the line's time is read a fraction
        # of a millisecond later, so whole milliseconds can put two lines
        # 79 ms apart.
        for a, b in zip(times[1:], times[2:]):
            self.assertTrue(79 <= b - a <= 100, times)
        for i in range(len(lines)):
            want = [97] if i == first else [-1] if i in pulses else []
            self.assertEqual(lines[i][2], want, (i, lines[i]))

    def typed_by(self, extra, *xdotool_args, config=None):
        lines, _ = self.watched(extra + ["-watch_keys", "4"], lambda _: xwin.xdotool(*xdotool_args), config)
        return [e for _, _, typed, _ in lines for e in typed if e != -1]

    def test_control_c_twice(self):
        # Two presses sent back to back fall inside the 40 ms window unless a loaded machine
        # delays the sender between them, so the quick pair gets three tries; without the rule
        # every try would type two characters.
        quick = []
        for _ in range(3):
            quick = self.typed_by([], "key", "--delay", "0", "ctrl+c", "ctrl+c")
            if quick == [99]:
                break
        self.assertEqual(quick, [99])
        self.assertEqual(self.typed_by([], "key", "--delay", "200", "ctrl+c", "ctrl+c"), [99, 99])

    def test_emulated_text_input(self):
        self.assertEqual(self.typed_by(["-emulate_textinput", "1"], "key", "--delay", "50", "shift+1", "shift+a",
                                       "space"), [33, 97, 32])

    def test_mapped_scancode(self):
        def hold(_):
            xwin.xdotool("keydown", "space")
            time.sleep(0.3)
            xwin.xdotool("keyup", "space")
        lines, _ = self.watched(["-watch_keys", "47,44"], hold, config="map_scancodes 44=47\n")
        mapped = [s[0] for _, s, _, _ in lines]
        first = mapped.index(3)
        self.assertEqual(mapped[first + 1], 1)
        self.assertTrue(all(s[1] == 0 for _, s, _, _ in lines))
        self.assertEqual([e for _, _, t, _ in lines for e in t if e != -1], [32])

    def test_alt_enter(self):
        marks = {}

        def actions(host):
            xwin.xdotool("keydown", "alt")
            xwin.xdotool("keydown", "Return")
            xwin.xdotool("keyup", "alt")
            time.sleep(0.4)
            marks["held"] = host.count()
            time.sleep(0.2)
            xwin.xdotool("keyup", "Return")
            time.sleep(0.2)
            marks["again"] = host.count()
            xwin.xdotool("keydown", "Return")
            time.sleep(0.2)
            xwin.xdotool("keyup", "Return")
        lines, host = self.watched(["-watch_keys", "40"], actions)
        held = xwin.watch_lines(host.lines[marks["held"]:marks["again"]])
        self.assertTrue(held and all(s[0] == 0 for _, s, _, _ in held), held)
        again = [s[0] for _, s, _, _ in xwin.watch_lines(host.lines[marks["again"]:])]
        self.assertIn(3, again)
        self.assertEqual(sum(1 for l in host.log() if "setting filter to" in l), 2, "the window built twice")
        self.assertEqual([e for _, _, t, _ in lines for e in t if e != -1], [13], "only the second Return types")

    def test_f11(self):
        marks = {}

        def actions(host):
            xwin.xdotool("keydown", "F11")
            time.sleep(0.4)
            marks["held"] = host.count()
            time.sleep(0.2)
            xwin.xdotool("keyup", "F11")
        lines, host = self.watched(["-watch_keys", "68"], actions)
        held = xwin.watch_lines(host.lines[marks["held"]:])
        self.assertTrue(held and all(s[0] == 0 for _, s, _, _ in held))
        self.assertEqual(sum(1 for l in host.log() if "setting filter to" in l), 2, "the window built twice")

    def test_alt_f4(self):
        host = self.start(WINDOWED)
        host.wait_draws(10)
        xwin.xdotool("key", "alt+F4")
        self.assertEqual(host.finish(), 0)
        self.assertEqual(host.log()[-2:], ["  wexo_items_created: 0", "ok"])

    def test_mouse(self):
        host = self.start(WINDOWED + ["-watch_mouse"])
        host.wait_draws(10)
        # The picture is 768 x 768 at (128, 0), scale 6.
        for (x, y), want in (((127, 100), (0, 16)), ((121, 0), (-1, 0)), ((895, 767), (127, 127)),
                             ((896, 0), (128, 0))):
            xwin.xdotool("mousemove", x, y)
            i = host.wait_for(lambda l: l.endswith(" mouse %d %d 0" % want), host.count(), timeout=5)
            self.assertTrue(i >= 0)
        self.assertEqual(host.stop(), 0)

    def test_rmb_key(self):
        host = self.start(WINDOWED + ["-watch_mouse"], config="rmb_key 226\n")
        host.wait_draws(10)
        xwin.xdotool("mousemove", 500, 300)
        xwin.xdotool("keydown", "alt")
        xwin.xdotool("mousedown", 1)
        host.wait_for(lambda l: l.endswith(" 2") and " mouse " in l, host.count(), timeout=5)
        xwin.xdotool("mouseup", 1)
        xwin.xdotool("keyup", "alt")
        time.sleep(0.2)
        xwin.xdotool("mousedown", 1)
        host.wait_for(lambda l: l.endswith(" 1") and " mouse " in l, host.count(), timeout=5)
        xwin.xdotool("mouseup", 1)
        self.assertEqual(host.stop(), 0)

    def test_viewer_window(self):
        host = self.start(["-scancodes"], app_folder="wexo")
        host.wait_for(lambda l: l.startswith("  `===="))
        time.sleep(0.5)
        xwin.xdotool("keydown", "a")
        host.wait_for(lambda l: l == "pressed scancode:   4    name:               A")
        time.sleep(0.2)
        window = host.window_id()
        self.assertEqual(xwin.pixel(xwin.capture_root(window), 120, 50), (0xff, 0xff, 0xff))
        xwin.xdotool("keyup", "a")
        time.sleep(0.3)
        self.assertEqual(xwin.pixel(xwin.capture_root(window), 120, 50), (0x55, 0x50, 0x52))
        self.assertEqual(host.stop(), 0)
        self.assertEqual(no_config_written(host.home), [])

    def test_viewer_shows_raw_scancodes(self):
        host = self.start(["-scancodes"], config="map_scancodes 44=47\n", app_folder="wexo")
        host.wait_for(lambda l: l.startswith("  `===="))
        time.sleep(0.5)
        mark = host.count()
        xwin.xdotool("key", "space")
        host.wait_for(lambda l: l.startswith("pressed scancode:"), mark)
        self.assertIn("pressed scancode:  44    name:           SPACE", host.lines[mark:])
        xwin.xdotool("key", "ctrl+q")
        self.assertEqual(host.finish(), 0)
        self.assertFalse(any(l.startswith("pressed scancode:  47") for l in host.lines))

    def test_viewer_headless(self):
        host = self.start(["-scancodes"], app_folder="wexo", SDL_VIDEODRIVER="dummy", DISPLAY=None)
        end = host.wait_for(lambda l: l.startswith("  `===="))
        self.assertEqual(host.stop(), 0)
        self.assertEqual(no_config_written(host.home), [])
        lines = host.lines[:end + 2]
        blank = lines.index("")
        cells = lines[:blank]
        self.assertTrue(cells)
        for i, line in enumerate(cells):
            self.assertEqual(len(line) % 27, 0, line)
            self.assertEqual(len(line), 108 if i < len(cells) - 1 else len(line), line)
            for k in range(0, len(line), 27):
                self.assertRegex(line[k:k + 27], r"^ *\S.*:\d{3}   $")
        self.assertIn("                   A:004   ", [l[k:k + 27] for l in cells for k in range(0, len(l), 27)])
        box = ["  ." + "=" * 76 + ",", "  |" + " " * 76 + "|",
               "  |  To map key A to B (when A is pressed, it shows up as if B were pressed),  |",
               "  |  press A to get the scancode, and look up B in the list. Then, add it to   |",
               "  |  map_scancodes in config.txt. For example, to map backspace (42) as        |",
               "  |  escape (41), and also right shift(229) as right cursor key (79):          |",
               "  |" + " " * 76 + "|", "  |  map_scancodes 42=41,229=79" + " " * 48 + "|", "  |" + " " * 76 + "|",
               "  |  Note: this does not apply to textinput events mapped via kbd layout.      |",
               "  |" + " " * 76 + "|", "  `" + "=" * 76 + "'"]
        self.assertEqual(lines[blank + 1:blank + 13], box)
        self.assertEqual(lines[blank + 13], "")


if __name__ == "__main__":
    HOST = sys.argv[1]
    suite = unittest.TestSuite([Input(sys.argv[2])])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
