#!/usr/bin/python3
"""Times the string library benchmarks: each FILE.lua here run by
`vmtool run --libs` and by `lua5.2` with its COUNT set to the file's count
and to 0; the difference over the count is the time of one iteration.

Goals: gsub over a 30 KiB subject under 5 ms, find of a literal in 64 KiB
under 0.1 ms (an iteration of find_64k.lua makes two finds), and each at
most 1.5 times lua5.2's time; and string.rep("a*", 30) .. "b" against
10,000 a's ending in "pattern too complex" within a second (vmtool only:
lua5.2 would run for years).

usage: run_strlib_bench.py --vmtool build/vmtool [--lua lua5.2] [--runs 5]
"""
import argparse
import os
import statistics
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from run_bench import timed  # noqa: E402  (the script benchmarks' timer)

# file: (iterations, calls per iteration, goal for one call in seconds)
CASES = {"gsub_30k.lua": (200, 1, 5e-3), "find_64k.lua": (30000, 2, 1e-4)}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--vmtool", required=True)
    ap.add_argument("--lua", default="lua5.2")
    ap.add_argument("--runs", type=int, default=5)
    a = ap.parse_args()
    ok = True
    print("%-14s %12s %12s %7s" % ("file", "vmtool ms", "lua5.2 ms", "ratio"))
    with tempfile.TemporaryDirectory() as tmp:
        for name, (count, calls, goal) in CASES.items():
            with open(os.path.join(HERE, name)) as f:
                text = f.read()
            paths = []
            for n in (count, 0):
                path = os.path.join(tmp, "%d_%s" % (n, name))
                with open(path, "w") as f:
                    f.write(text.replace("COUNT", str(n)))
                paths.append(path)
            per_call = {}
            for who, cmd in (("vmtool", [a.vmtool, "run", "--libs"]), ("lua5.2", [a.lua])):
                timed(cmd + [paths[0]])  # warm-up
                full = statistics.median(timed(cmd + [paths[0]]) for _ in range(a.runs))
                empty = statistics.median(timed(cmd + [paths[1]]) for _ in range(a.runs))
                per_call[who] = max(full - empty, 0.0) / (count * calls)
            ratio = per_call["vmtool"] / per_call["lua5.2"] if per_call["lua5.2"] > 0 else 0.0
            met = per_call["vmtool"] <= goal and ratio <= 1.5
            ok = ok and met
            print("%-14s %12.4f %12.4f %7.2f%s" % (name, per_call["vmtool"] * 1e3, per_call["lua5.2"] * 1e3, ratio,
                                                 "" if met else "  (goal %.4f ms, ratio 1.5)" % (goal * 1e3)))
        with open(os.path.join(HERE, "too_complex.lua")) as f:
            text = f.read()
        seconds = []
        for n in (1, 0):
            path = os.path.join(tmp, "%d_too_complex.lua" % n)
            with open(path, "w") as f:
                f.write(text.replace("COUNT", str(n)))
            seconds.append(statistics.median(timed([a.vmtool, "run", "--libs", path]) for _ in range(a.runs)))
        spent = max(seconds[0] - seconds[1], 0.0)
        ok = ok and spent < 1.0
        print("%-14s %12.1f %12s" % ("too_complex", spent * 1e3, "-") + ("" if spent < 1.0 else "  (goal 1000 ms)"))
    print("all goals met" if ok else "some goals missed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
