"""Helpers for the window tests: engine_host in a real X window (under
xvfb-run, which sets DISPLAY), screen captures with ImageMagick's import,
input with xdotool, and the engine log."""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

STAMP = re.compile(r"^\[\d{6}\] ")


def window_env(home, **extra):
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
    env["HOME"] = home
    env["SDL_VIDEODRIVER"] = "x11"
    env.setdefault("SDL_AUDIODRIVER", "dummy")
    env["LSAN_OPTIONS"] = "suppressions=" + os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                         "lsan_window.supp")
    env.update(extra)
    return {k: v for k, v in env.items() if v is not None}


def capture_root():
    """The whole X screen as (width, height, bytes of RGB triples)."""
    ppm = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], capture_output=True,
                         check=True, timeout=60).stdout
    # P6 header: magic, width, height, maximum, each followed by white space.
    fields, pos = [], 0
    while len(fields) < 4:
        while ppm[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not ppm[pos:pos + 1].isspace():
            pos += 1
        fields.append(ppm[start:pos])
    assert fields[0] == b"P6" and fields[3] == b"255", fields
    w, h = int(fields[1]), int(fields[2])
    return w, h, ppm[pos + 1:pos + 1 + 3 * w * h]


def pixel(image, x, y):
    w, _, data = image
    i = 3 * (y * w + x)
    return data[i], data[i + 1], data[i + 2]


def xdotool(*args):
    subprocess.run(["xdotool"] + [str(a) for a in args], check=True, timeout=30)


class Host:
    """engine_host running in a window; stdout is read line by line."""

    def __init__(self, host, args, config=None, **extra_env):
        self.home = tempfile.mkdtemp(prefix="vorn5_win_")
        self.log_path = os.path.join(self.home, ".local/share/engine_host/log.txt")
        if config is not None:
            os.makedirs(os.path.dirname(self.log_path), exist_ok=True)
            with open(os.path.join(os.path.dirname(self.log_path), "config.txt"), "w") as f:
                f.write(config)
        self.proc = subprocess.Popen([host] + args, env=window_env(self.home, **extra_env), stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        self.lines = []

    def read_line(self):
        line = self.proc.stdout.readline()
        if not line:
            raise AssertionError("engine_host ended early: %s" % self.proc.stderr.read()[-2000:])
        self.lines.append(line.rstrip("\n"))
        return self.lines[-1]

    def wait_for(self, predicate, limit=20000):
        for _ in range(limit):
            line = self.read_line()
            if predicate(line):
                return line
        raise AssertionError("not seen in %d lines" % limit)

    def wait_draws(self, n):
        """Waits until the host has drawn (and so presented) n frames."""
        self.wait_for(lambda l: l == "wexo_main_draw %d" % n)

    def stop(self, sig=signal.SIGTERM):
        """Ends the run with a signal; returns the exit status."""
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
        return self.finish()

    def finish(self, timeout=30):
        rest, err = self.proc.communicate(timeout=timeout)
        self.lines += rest.splitlines()
        self.stderr = err
        if self.proc.returncode:
            print(err[-3000:])
        return self.proc.returncode

    def log(self):
        with open(self.log_path, encoding="utf-8") as f:
            lines = f.read().splitlines()
        for line in lines:
            assert STAMP.match(line), "unstamped log line: %r" % line
        return [line[9:] for line in lines]

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.home, ignore_errors=True)


def wait_idle():
    """A short pause for the X server to settle after input."""
    time.sleep(0.05)
