#!/usr/bin/python3
"""Times the drawing primitives through build/cartrun: one cart per
primitive fills its sprite sheet and map with non-zero values, then calls the
primitive in an endless loop, so that the CPU budget ends every 30 fps frame.
cartrun --frame-times gives the host time of each frame's slice.

Goal for each: a full-budget frame takes at most 2 ms of host time (the
median of 300 frames after the first ten), and none more than 4 ms.

usage: bench_draw.py --cartrun build/cartrun [--frames 300]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

FILL = (
    "for y=0,127 do for x=0,127 do sset(x,y,(x+y)%15+1) end end "
    "for y=0,63 do for x=0,127 do mset(x,y,(x+y*3)%255+1) end end "
)

CARTS = {
    "rectfill": "rectfill(0,0,127,127)",
    "circfill": "circfill(64,64,63)",
    "spr": "spr(0,0,0,16,16)",
    "map": "map(0,0,0,0,16,16)",
    "line": "line(0,0,127,127)",
    "tline": "tline(0,0,127,127,0,0)",
}

WARM_UP = 10


def frame_times(cartrun, code, frames, home):
    cart = os.path.join(home, "cart.lua")
    times = os.path.join(home, "times.txt")
    with open(cart, "w") as f:
        f.write(FILL + "while true do " + code + " end")
    env = dict(os.environ, HOME=home, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    p = subprocess.run([cartrun, "--frames", str(frames + WARM_UP), "--frame-times", times, cart], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if p.returncode != 0:
        sys.exit("cartrun failed on %s (status %d)" % (code, p.returncode))
    with open(times) as f:
        values = [int(line) / 1000.0 for line in f if line.strip()]
    return values[WARM_UP:]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cartrun", required=True)
    ap.add_argument("--frames", type=int, default=300)
    a = ap.parse_args()
    ok = True
    with tempfile.TemporaryDirectory() as home:
        for name, code in CARTS.items():
            ms = frame_times(a.cartrun, code, a.frames, home)
            median, worst = statistics.median(ms), max(ms)
            met = median <= 2.0 and worst <= 4.0
            ok = ok and met
            print("%-9s full-budget frame: median %.2f ms, worst %.2f ms (goal 2 / 4)%s"
                  % (name, median, worst, "" if met else "  MISSED"))
    print("all goals met" if ok else "some goals missed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
