#!/usr/bin/python3
"""Times the script benchmarks: `vmtool run FILE` (no budget limit) against
`lua5.2 FILE` on the same files, runs of the two in turn, and reports the
median times, the ratio per file, their geometric mean and the time of one
coroutine resume and yield pair.

Goals: every file at most lua5.2's time, the geometric mean at most 0.7, a
resume and yield pair at most 0.1 microseconds.

usage: run_bench.py --vmtool build/vmtool [--lua lua5.2] [--runs 5] [FILE...]
"""
import argparse
import glob
import math
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# The console's global names for the stock coroutine functions.
PRELUDE = ("cocreate = coroutine.create coresume = coroutine.resume "
           "costatus = coroutine.status yield = coroutine.yield")
PAIRS = {"coroutines.lua": 2000000}  # resume and yield pairs of the file


def timed(cmd):
    start = time.perf_counter()
    p = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if p.returncode != 0:
        sys.exit("%s failed: %s" % (" ".join(cmd), p.stderr.decode(errors="replace")))
    return elapsed


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--vmtool", required=True)
    ap.add_argument("--lua", default="lua5.2")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("files", nargs="*")
    a = ap.parse_args()
    files = a.files or sorted(glob.glob(os.path.join(HERE, "*.lua")))
    ratios = []
    ok = True
    print("%-16s %10s %10s %7s" % ("file", "vmtool s", "lua5.2 s", "ratio"))
    for f in files:
        ours, theirs = [], []
        timed([a.vmtool, "run", f])  # warm-up
        for _ in range(a.runs):
            ours.append(timed([a.vmtool, "run", f]))
            theirs.append(timed([a.lua, "-e", PRELUDE, f]))
        o, t = statistics.median(ours), statistics.median(theirs)
        ratio = o / t
        ratios.append(ratio)
        name = os.path.basename(f)
        mark = "" if ratio <= 1.0 else "  (over 1.0)"
        ok = ok and ratio <= 1.0
        print("%-16s %10.3f %10.3f %7.2f%s" % (name, o, t, ratio, mark))
        if name in PAIRS:
            us = o / PAIRS[name] * 1e6
            ok = ok and us <= 0.1
            print("  resume and yield pair: %.3f us (goal 0.1)" % us)
    geo = math.exp(sum(math.log(r) for r in ratios) / len(ratios))
    ok = ok and geo <= 0.7
    print("geometric mean of the ratios: %.2f (goal 0.7)" % geo)
    print("all goals met" if ok else "some goals missed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
