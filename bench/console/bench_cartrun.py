#!/usr/bin/python3
"""Times carts run by build/cartrun: frames per second of an empty
_update/_draw cart, the host time of a full-budget 30 fps frame of a busy
loop, and of a frame of stat(0) calls (a full collection each). The time of
a one-frame run (start-up and shut-down) is taken away from each.

Goals: at least 20,000 empty frames a second, a busy frame at most 2 ms, a
stat(0) frame at most 100 ms.

usage: bench_cartrun.py --cartrun build/cartrun [--runs 3]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

CARTS = {
    "empty": ("function _update() end function _draw() end", 20000),
    "busy": ("a=0 while true do a=a+1 end", 200),
    "stat0": ("while true do stat(0) end", 20),
}


def timed(cartrun, cart, frames, home):
    env = dict(os.environ, HOME=home, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    start = time.perf_counter()
    p = subprocess.run([cartrun, "--frames", str(frames), cart], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if p.returncode != 0:
        sys.exit("cartrun failed on %s (status %d)" % (cart, p.returncode))
    return elapsed


def seconds_per_frame(cartrun, cart, frames, home, runs):
    """Host seconds of one frame: the median run of frames + 1 frames less the
    median one-frame run."""
    base = statistics.median(timed(cartrun, cart, 1, home) for _ in range(runs))
    full = statistics.median(timed(cartrun, cart, frames + 1, home) for _ in range(runs))
    return max(full - base, 1e-9) / frames


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cartrun", required=True)
    ap.add_argument("--runs", type=int, default=3)
    a = ap.parse_args()
    ok = True
    with tempfile.TemporaryDirectory() as home:
        per_frame = {}
        for name, (code, frames) in CARTS.items():
            cart = os.path.join(home, name + ".lua")
            with open(cart, "w") as f:
                f.write(code)
            per_frame[name] = seconds_per_frame(a.cartrun, cart, frames, home, a.runs)
        fps = 1.0 / per_frame["empty"]
        busy_ms = per_frame["busy"] * 1000
        stat_ms = per_frame["stat0"] * 1000
        ok = fps >= 20000 and busy_ms <= 2 and stat_ms <= 100
        print("empty _update/_draw cart: %.0f frames/s (goal 20000)" % fps)
        print("busy 30 fps frame: %.2f ms (goal 2)" % busy_ms)
        print("frame of stat(0) calls: %.1f ms (goal 100)" % stat_ms)
    print("all goals met" if ok else "some goals missed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
