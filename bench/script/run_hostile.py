#!/usr/bin/python3
"""Times hostile programs (bench/script/hostile/*.lua) as a cart would run
them: `vmtool run --budget 279620 --slices 30 --memory-limit 2200000`, the
console's budget of a 30 fps frame and its memory limit, for 30 frames.
Reports the host time per frame (the median of the runs) and the peak
memory of the process.

Goals: at most 50 ms of host time per frame for each program (1.5 s for the
30 frames), at most 64 MiB of memory.

usage: run_hostile.py --vmtool build/vmtool [--runs 3] [FILE...]
"""
import argparse
import glob
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FRAMES = 30
ARGS = ["--budget", "279620", "--slices", str(FRAMES), "--memory-limit", "2200000"]


def run_once(vmtool, path):
    """Seconds of wall time and the peak resident KiB of one run."""
    start = time.perf_counter()
    p = subprocess.Popen([vmtool, "run"] + ARGS + [path], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = p.communicate()
    elapsed = time.perf_counter() - start
    # The child is reaped by communicate: its peak memory is in
    # RUSAGE_CHILDREN, which keeps the largest of all children so far, so
    # each run is made from a forked process of its own (main).
    return elapsed, out.decode(errors="replace"), err.decode(errors="replace"), p.returncode


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--vmtool", required=True)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("files", nargs="*")
    a = ap.parse_args()
    files = a.files or sorted(glob.glob(os.path.join(HERE, "hostile", "*.lua")))
    ok = True
    print("%-16s %12s %10s  %s" % ("file", "ms a frame", "peak MiB", "ends with"))
    for f in files:
        times, peaks, last = [], [], ""
        for _ in range(a.runs):
            r, w = os.pipe()
            pid = os.fork()
            if pid == 0:
                import resource
                os.close(r)
                elapsed, out, err, rc = run_once(a.vmtool, f)
                peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
                tail = (out.strip().splitlines() or [""])[-1][:40]
                os.write(w, ("%f %d %s" % (elapsed, peak, tail)).encode())
                os._exit(0)
            os.close(w)
            data = b""
            while True:
                chunk = os.read(r, 4096)
                if not chunk:
                    break
                data += chunk
            os.close(r)
            os.waitpid(pid, 0)
            fields = data.decode().split(" ", 2)
            times.append(float(fields[0]))
            peaks.append(int(fields[1]))
            last = fields[2] if len(fields) > 2 else ""
        ms = statistics.median(times) / FRAMES * 1000
        mib = max(peaks) / 1024
        met = ms <= 50 and mib <= 64
        ok = ok and met
        print("%-16s %12.1f %10.1f  %s%s" % (os.path.basename(f), ms, mib, last or "(30 frames)",
                                             "" if met else "  (goal missed)"))
    print("all goals met" if ok else "some goals missed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
