#!/usr/bin/env python3
"""The TV frame's side ramps recomputed in integers.

Usage: tv_ramps.py [--run TEST_PROGRAM [TEST_NAME]] DATA_POD SCREEN PALETTE

SCREEN is the 128 x 128 picture (one palette index a byte) that was framed,
PALETTE the 768 bytes the player left after framing it. From the resource
palette (item 1 of the resource pod) and the frame picture (item 249) this
recomputes the weighted column ramps, the 256 smoothing passes and the
picture light, and checks entries 16-79 and 144-207 byte for byte.
With --run the test program's case that writes SCREEN and PALETTE runs first
(TvFrame.RampsForTheScriptCheck unless named; it writes into the folder of
SCREEN, given to it as VORN5_TV_OUT).
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pod_walk  # noqa: E402


def ramps(screen, palette, picture):
    pal = [list(palette[3 * i:3 * i + 3]) for i in range(256)]
    pal[255] = [73, 51, 59]
    for first, right in ((16, False), (144, True)):
        for i in range(64):
            sums, weights = [0, 0, 0], 0
            for y in (2 * i, 2 * i + 1):
                for d in range(64):
                    x = 127 - d if right else d
                    rgb = pal[screen[y * 128 + x]]
                    w = sum(rgb) + 80 - d
                    for c in range(3):
                        sums[c] += rgb[c] * w
                    weights += w
            pal[first + i] = [s // weights for s in sums]
    for p in range(256):
        first = 144 if p & 1 else 16
        for j in range(64):
            for c in range(3):
                left = pal[first + max(j - 1, 0)][c]
                right = pal[first + min(j + 1, 63)][c]
                pal[first + j][c] = (left + 6 * pal[first + j][c] + right) >> 3
    for first, x in ((16, 1), (144, picture["width"] - 2)):
        for i in range(64):
            v = pod_walk.pixel(picture, x, picture["height"] * i // 64)
            rgb = ((v >> 16) & 255, (v >> 8) & 255, v & 255)
            e = pal[first + i]
            pal[first + i] = [(rgb[c] + e[c] * 205 // 1024) % 256 for c in range(3)]
    return pal


def main():
    args = sys.argv[1:]
    if len(args) in (5, 6) and args[0] == "--run":
        name = args[2] if len(args) == 6 else "TvFrame.RampsForTheScriptCheck"
        env = dict(os.environ, VORN5_TV_OUT=os.path.dirname(os.path.abspath(args[-2])))
        subprocess.run([args[1], "--gtest_filter=" + name], check=True, stdout=subprocess.DEVNULL, env=env)
        args = args[-3:]
    if len(args) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    sys.argv[1:] = args
    with open(sys.argv[1], "rb") as f:
        _, items = pod_walk.walk(f.read())
    _, resources = pod_walk.walk(items[1]["data"])
    palette = resources[1]["data"]
    picture = resources[249]
    assert picture["kind"] == "bitmap" and picture["depth"] == 32, "item 249 is no 32-bit picture"
    with open(sys.argv[2], "rb") as f:
        screen = f.read()
    with open(sys.argv[3], "rb") as f:
        got = f.read()
    assert len(screen) == 128 * 128 and len(got) == 768
    want = ramps(screen, palette, picture)
    bad = 0
    for e in list(range(16, 80)) + list(range(144, 208)) + [255]:
        if list(got[3 * e:3 * e + 3]) != want[e]:
            print("entry %d: player %s, recomputed %s" % (e, list(got[3 * e:3 * e + 3]), want[e]))
            bad += 1
    if bad:
        return 1
    print("tv ramps: 129 entries equal")
    return 0


if __name__ == "__main__":
    sys.exit(main())
