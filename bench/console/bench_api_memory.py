#!/usr/bin/python3
"""Times full-budget 30 fps frames of the memory bindings run by build/cartrun:
a loop of poke(a, peek(a) + 1) over upper memory, and a loop of
memcpy(0x6000, 0x8000, 0x2000) calls (upper memory onto the screen). The time
of a one-frame run (start-up and shut-down) is taken away from each.

Goal: each frame at most 2 ms of host time.

usage: bench_api_memory.py --cartrun build/cartrun [--runs 3]
"""
import argparse
import os
import sys
import tempfile

from bench_cartrun import seconds_per_frame

CARTS = {
    "poke/peek loop over upper memory":
        "while true do for a = 0x8000, 0xffff do poke(a, peek(a) + 1) end end",
    "memcpy(0x6000, 0x8000, 0x2000) calls":
        "while true do memcpy(0x6000, 0x8000, 0x2000) end",
}
FRAMES = 200
GOAL_MS = 2.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cartrun", required=True)
    ap.add_argument("--runs", type=int, default=3)
    a = ap.parse_args()
    ok = True
    with tempfile.TemporaryDirectory() as home:
        for n, (name, code) in enumerate(CARTS.items()):
            cart = os.path.join(home, "memory%d.lua" % n)
            with open(cart, "w") as f:
                f.write(code)
            ms = seconds_per_frame(a.cartrun, cart, FRAMES, home, a.runs) * 1000
            ok = ok and ms <= GOAL_MS
            print("30 fps frame of a %s: %.2f ms (goal %.0f)" % (name, ms, GOAL_MS))
    print("all goals met" if ok else "some goals missed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
