"""The audio device as start-up opens it (engine_host calls
wexo_sound_init(22050, 1) in its init hook): the log lines of the opening,
and none of the device lines when headless or without a mixer buffer.

Usage: test_device_log.py ENGINE_HOST
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

HOST = None
DEVICE_LINES = ["SDL_INIT_AUDIO ok", "SDL_OpenAudio ok", " freq:22050", " channels:1",
                "Current audio driver: dummy"]


def run_host(args):
    with tempfile.TemporaryDirectory(prefix="vorn5_audio_") as home:
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") and k != "DISPLAY"}
        env.update(HOME=home, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        p = subprocess.run([HOST] + args, env=env, capture_output=True, text=True, timeout=60)
        assert p.returncode == 0, p.stderr
        with open(os.path.join(home, ".local/share/engine_host/log.txt"), encoding="utf-8") as f:
            return [re.sub(r"^\[\d{6}\] +", "", line) for line in f.read().splitlines()]


class DeviceLog(unittest.TestCase):
    def test_opened_at_22050_mono(self):
        lines = run_host(["-frames", "3"])
        self.assertIn("wexo_sound_init mix_buffer_size: 1024", lines)
        for want in DEVICE_LINES:
            self.assertIn(want.strip(), [l.strip() for l in lines], want)
        self.assertTrue(any(l.startswith("Built-in audio drivers:") for l in lines))

    def test_no_device_when_headless_or_without_buffer(self):
        for args in (["-x", "-frames", "3"], ["-mix_buffer_size", "0", "-frames", "3"]):
            lines = run_host(args)
            self.assertTrue(any(l.startswith("wexo_sound_init mix_buffer_size:") for l in lines), args)
            for want in DEVICE_LINES:
                self.assertNotIn(want.strip(), [l.strip() for l in lines], (args, want))
            self.assertNotIn("wexo_sound_init", lines, args)


if __name__ == "__main__":
    HOST = sys.argv.pop(1)
    unittest.main()
