"""Helpers for the window tests: engine_host in a real X window (under
xvfb-run, which sets DISPLAY), screen captures with ImageMagick's import,
input with xdotool, and the engine log."""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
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


def capture_root(window="root"):
    """The whole X screen (or one window, by id) as (width, height, bytes of
    RGB triples)."""
    ppm = subprocess.run(["import", "-window", str(window), "-depth", "8", "ppm:-"], capture_output=True,
                         check=True, timeout=60).stdout
    return parse_ppm(ppm)


def parse_ppm(ppm):
    """A binary PPM of 8-bit channels as (width, height, bytes of RGB triples)."""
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
    """engine_host running in a window. A thread reads its standard output
    into self.lines, so the host never waits on a full pipe."""

    def __init__(self, host, args, config=None, app_folder="engine_host", **extra_env):
        self.home = tempfile.mkdtemp(prefix="vorn5_win_")
        self.folder = os.path.join(self.home, ".local/share", app_folder)
        self.log_path = os.path.join(self.folder, "log.txt")
        if config is not None:
            os.makedirs(self.folder, exist_ok=True)
            with open(os.path.join(self.folder, "config.txt"), "w") as f:
                f.write(config)
        self.proc = subprocess.Popen([host] + args, env=window_env(self.home, **extra_env), stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        self.lines = []
        self.stderr = ""
        self.cond = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            with self.cond:
                self.lines.append(line.rstrip("\n"))
                self.cond.notify_all()
        with self.cond:
            self.ended = True
            self.cond.notify_all()

    ended = False

    def wait_for(self, predicate, start=0, timeout=20):
        """The index of the first line from start on that satisfies
        predicate, waiting up to timeout seconds for it."""
        deadline = time.monotonic() + timeout
        i = start
        with self.cond:
            while True:
                while i < len(self.lines):
                    if predicate(self.lines[i]):
                        return i
                    i += 1
                left = deadline - time.monotonic()
                if self.ended or left <= 0:
                    raise AssertionError("not seen (ended: %s); last lines: %r; stderr: %s"
                                         % (self.ended, self.lines[-5:], self.proc.stderr.read()[-2000:]
                                            if self.ended else ""))
                self.cond.wait(left)

    def window_id(self):
        """The X id of the host's visible window."""
        out = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(self.proc.pid)],
                             capture_output=True, text=True, check=True, timeout=30).stdout.split()
        return out[0]

    def count(self):
        with self.cond:
            return len(self.lines)

    def wait_draws(self, n):
        """Waits until the host has drawn (and so presented) n frames."""
        return self.wait_for(lambda l: l == "wexo_main_draw %d" % n)

    def stop(self, sig=signal.SIGTERM):
        """Ends the run with a signal; returns the exit status."""
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
        return self.finish()

    def finish(self, timeout=30):
        self.proc.wait(timeout=timeout)
        self.reader.join(timeout)
        self.stderr = self.proc.stderr.read()
        if self.proc.returncode:
            print(self.stderr[-3000:])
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


def watch_lines(lines):
    """The parsed "keys T S.. typed E.. [mouse X Y B]" lines: a list of
    (time, states, typed, mouse or None)."""
    out = []
    for line in lines:
        if not line.startswith("keys "):
            continue
        words = line.split()
        t = words.index("typed")
        mouse = None
        if "mouse" in words:
            m = words.index("mouse")
            mouse = tuple(int(v) for v in words[m + 1:m + 4])
            typed = [int(v) for v in words[t + 1:m]]
        else:
            typed = [int(v) for v in words[t + 1:]]
        out.append((int(words[1]), [int(v) for v in words[2:t]], typed, mouse))
    return out


def wait_idle():
    """A short pause for the X server to settle after input."""
    time.sleep(0.05)
