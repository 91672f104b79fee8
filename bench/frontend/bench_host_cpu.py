#!/usr/bin/python3
"""Host CPU of a running cart: the player's utime + stime (from
/proc/PID/stat) between 5 s and 35 s after its start, divided by the 30 s,
with the default sleeps, in a focused 512 x 512 window under Xvfb and again
with -headless. Two carts, each the head cart of a container built for the
run (a copy of the player with that data.pod beside it):

- idle: `_update60` empty, `_draw` with cls and one sprite; goal at most
  3% of one core;
- busy: an `_update60` that never ends within its budget, so every slice
  spends all of it (8,388,608 cycles a second at any frame rate); goal at
  most 10% of one core.

With --floor, it first measures a process that only sleeps the default
2 ms per pass (bench/frontend/sleep_floor.cpp) the same way: the share of a
core that the wake-ups alone take on this machine, which the player's sleep
rule pays at every one of its passes before any of its own work.

usage: bench_host_cpu.py --vorn5 build/vorn5 --datapod build/datapod --assets assets [--seconds 30]
                         [--floor build/sleep_floor]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

CARTS = {
    "idle": ("function _update60() end\nfunction _draw() cls() spr(1, 60, 60) end\n", 0.03),
    "busy": ("a = 0\nfunction _update60() while true do a += 1 end end\nfunction _draw() cls() end\n", 0.10),
}
SETTLE = 5.0


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15 of the line; fields[0] here is field 3.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def player_with_cart(folder, vorn5, datapod, assets, code):
    """A copy of the player in folder with a data.pod whose head cart is code."""
    src = os.path.join(folder, "assets")
    shutil.copytree(assets, src, ignore=shutil.ignore_patterns("datapod", "art", "CMakeLists.txt"))
    with open(os.path.join(src, "bench.lua"), "w") as f:
        f.write(code)
    manifest = os.path.join(src, "manifest.txt")
    with open(manifest) as f:
        lines = [l for l in f.read().split("\n") if not l.startswith("3 ")]
    with open(manifest, "w") as f:
        f.write("\n".join(lines).rstrip("\n") + "\n3 cart bench.lua bench.vn\n")
    player = os.path.join(folder, "vorn5")
    shutil.copy(vorn5, player)
    subprocess.run([datapod, src, os.path.join(folder, "data.pod")], check=True)
    return player


def share_of_core(pid, start, seconds):
    """The process's CPU seconds per second over seconds, from SETTLE after start."""
    time.sleep(max(0.0, start + SETTLE - time.monotonic()))
    before = cpu_seconds(pid)
    time.sleep(seconds)
    return (cpu_seconds(pid) - before) / seconds


def measure_floor(floor, seconds):
    start = time.monotonic()
    p = subprocess.Popen([floor, "2"])
    try:
        return share_of_core(p.pid, start, seconds)
    finally:
        p.kill()
        p.wait()


def measure(player, headless, seconds):
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, HOME=home, SDL_AUDIODRIVER="dummy")
        if headless:
            env["SDL_VIDEODRIVER"] = "dummy"
            args = ["-headless"]
        else:
            env.pop("SDL_VIDEODRIVER", None)
            args = ["-windowed", "1", "-width", "512", "-height", "512", "-pixel_perfect", "1"]
        start = time.monotonic()
        p = subprocess.Popen([player] + args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            if not headless:
                wid = subprocess.run(["timeout", "5", "xdotool", "search", "--sync", "--name", "^vorn-5$"],
                                     capture_output=True, text=True).stdout.split()
                if wid:
                    subprocess.run(["timeout", "5", "xdotool", "windowfocus", "--sync", wid[0]])
            share = share_of_core(p.pid, start, seconds)
        finally:
            p.terminate()
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
    return share


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--vorn5", required=True)
    ap.add_argument("--datapod", required=True)
    ap.add_argument("--assets", required=True)
    ap.add_argument("--seconds", type=float, default=30.0)
    ap.add_argument("--floor", help="the sleep-only program (bench/frontend/sleep_floor.cpp)")
    ap.add_argument("--window-only", action="store_true", help=argparse.SUPPRESS)
    a = ap.parse_args()
    if a.floor and not a.window_only:
        print("host cpu floor: sleeping 2 ms a pass and nothing else takes %.2f%% of one core over %.0f s here" %
              (measure_floor(a.floor, a.seconds) * 100, a.seconds))
    modes = ["window"] if a.window_only else ["headless"]
    ok = True
    with tempfile.TemporaryDirectory() as t:
        for name, (code, goal) in CARTS.items():
            folder = os.path.join(t, name)
            os.mkdir(folder)
            player = player_with_cart(folder, os.path.abspath(a.vorn5), os.path.abspath(a.datapod),
                                      os.path.abspath(a.assets), code)
            for mode in modes:
                share = measure(player, mode == "headless", a.seconds)
                print("host cpu %-4s cart %-8s %5.2f%% of one core over %.0f s, goal <= %.0f%%: %s" %
                      (name, mode, share * 100, a.seconds, goal * 100, "met" if share <= goal else "MISSED"))
                ok = ok and share <= goal
    if a.window_only:
        return 0 if ok else 1
    if not (shutil.which("xvfb-run") and shutil.which("xdotool")):
        print("host cpu window: skipped (xvfb-run or xdotool is not installed; make setup installs them)")
        return 0 if ok else 1
    p = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1024x768x24", sys.executable, os.path.abspath(__file__),
                        "--vorn5", a.vorn5, "--datapod", a.datapod, "--assets", a.assets,
                        "--seconds", str(a.seconds), "--window-only"])
    return 0 if ok and p.returncode == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
