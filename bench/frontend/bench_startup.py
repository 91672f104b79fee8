#!/usr/bin/python3
"""Start-up of the player: the wall time of `vorn5 -headless -frames 1` and,
under Xvfb, of `vorn5 -windowed 1 -frames 1` (process start, data.pod
loaded, screen opened, one update, draw and present, shut-down), the
median of 20 runs each after one warm-up run, all in one fresh home folder
(so config.txt exists, as on every start but the first, and the graphics
driver's shader cache is warm).

Goals: at most 100 ms headless, 250 ms in a window. (The hand-over to the
head cart comes 92 console frames after the start by design, about 3.07 s;
it is not part of this time.)

usage: bench_startup.py --vorn5 build/vorn5 [--runs 20]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

GOALS = {"headless": 0.100, "window": 0.250}


def one_run(vorn5, args, env):
    start = time.perf_counter()
    p = subprocess.run([vorn5] + args + ["-frames", "1"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)
    elapsed = time.perf_counter() - start
    if p.returncode != 0:
        sys.exit("bench_startup: %s %s exited with %d" % (vorn5, " ".join(args), p.returncode))
    return elapsed


def measure(vorn5, kind, runs):
    with tempfile.TemporaryDirectory() as home:
        return measure_in(vorn5, kind, runs, dict(os.environ, HOME=home, SDL_AUDIODRIVER="dummy"))


def measure_in(vorn5, kind, runs, env):
    if kind == "headless":
        env["SDL_VIDEODRIVER"] = "dummy"
        args = ["-headless"]
    else:
        env.pop("SDL_VIDEODRIVER", None)
        args = ["-windowed", "1"]
    one_run(vorn5, args, env)  # the first start: config.txt, the file and shader caches
    times = [one_run(vorn5, args, env) for _ in range(runs)]
    median = statistics.median(times)
    goal = GOALS[kind]
    print("start-up %-8s median %6.1f ms of %d runs (min %.1f, max %.1f), goal <= %.0f ms: %s" %
          (kind, median * 1000, runs, min(times) * 1000, max(times) * 1000, goal * 1000,
           "met" if median <= goal else "MISSED"))
    return median <= goal


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--vorn5", required=True)
    ap.add_argument("--runs", type=int, default=20)
    ap.add_argument("--window-only", action="store_true", help=argparse.SUPPRESS)
    a = ap.parse_args()
    vorn5 = os.path.abspath(a.vorn5)
    if a.window_only:
        return 0 if measure(vorn5, "window", a.runs) else 1
    ok = measure(vorn5, "headless", a.runs)
    if not shutil.which("xvfb-run"):
        print("start-up window: skipped (xvfb-run is not installed; make setup installs it)")
        return 0 if ok else 1
    p = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1024x768x24", sys.executable, os.path.abspath(__file__),
                        "--vorn5", vorn5, "--runs", str(a.runs), "--window-only"], timeout=600)
    return 0 if ok and p.returncode == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
