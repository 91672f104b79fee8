#!/usr/bin/python3
"""Runs the standard-library corpus with vmtool run --libs and judges it.

Each program of the corpus directories runs from the fixture directory
files/ (so that its modules and chunk files are found as ./NAME) with
LUA_PATH_5_2="./?.lua", LUA_CPATH_5_2="./?.so", TZ=UTC and LC_ALL=C,
named by the same relative path for both interpreters, so error
positions must agree too.

A first-line comment "-- run-in: DIR" runs the program from files/DIR
instead (files/none holds no module).

A program FILE.lua with a FILE.expected beside it is the console's own
behaviour: it must print exactly that (its vmtool arguments come from a
first line "-- vmtool-args: ...", and a first line "-- exit-status: N"
asks for that exit status too). Every other program is judged by the
stock Lua 5.2: the same output and the same exit status (0, or 1 for a
failed run: ours prints "error: STATUS MESSAGE", lua5.2 its message on
standard error, which is not compared).

Exit status 0 when all agree, 1 otherwise, 77 when lua5.2 is missing and
no program has an expected output.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "files")


def run(cmd, cwd, timeout=120):
    # Dates are read in UTC and the C locale, so both interpreters agree.
    env = dict(os.environ, LUA_PATH_5_2="./?.lua", LUA_CPATH_5_2="./?.so", TZ="UTC", LC_ALL="C")
    env.pop("LUA_PATH", None)
    env.pop("LUA_CPATH", None)
    p = subprocess.run(cmd, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=timeout)
    return p.returncode, p.stdout.decode("latin-1"), p.stderr.decode("latin-1")


def directive(path, name):
    """The words after "-- NAME:" on the program's first line."""
    with open(path, encoding="latin-1") as f:
        first = f.readline()
    m = re.match(r"--\s*%s:(.*)" % name, first)
    return m.group(1).split() if m else []


def judge(vmtool, lua, path):
    """None when the program behaves; else what went wrong."""
    where = os.path.join(FIXTURES, *directive(path, "run-in"))
    rel = os.path.relpath(path, where)
    rc, out, err = run([vmtool, "run", "--libs"] + directive(path, "vmtool-args") + [rel], where)
    expected = path[:-4] + ".expected"
    if os.path.exists(expected):
        with open(expected, encoding="latin-1") as f:
            want = f.read()
        if out != want:
            return "output differs from %s:\n--- expected\n%s--- vmtool\n%s%s" % (
                os.path.basename(expected), want, out, err)
        status = directive(path, "exit-status")
        if status and rc != int(status[0]):
            return "exit status %d, expected %s\n%s" % (rc, status[0], err)
        return None
    lrc, lout, lerr = run([lua, rel], where)
    if out != lout or (rc != 0) != (lrc != 0):
        return "differs from lua5.2:\n--- lua5.2 (exit %d)\n%s%s--- vmtool (exit %d)\n%s%s" % (
            lrc, lout, lerr, rc, out, err)
    if err:
        return "vmtool wrote to standard error:\n" + err
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--vmtool", required=True)
    ap.add_argument("--lua", default="lua5.2")
    ap.add_argument("--min-files", type=int, default=1)
    ap.add_argument("dirs", nargs="+")
    args = ap.parse_args()
    files = sorted(os.path.join(d, n) for d in args.dirs for n in os.listdir(d) if n.endswith(".lua"))
    if len(files) < args.min_files:
        print("only %d programs, expected at least %d" % (len(files), args.min_files))
        return 1
    lua = shutil.which(args.lua)
    judged = [f for f in files if lua or os.path.exists(f[:-4] + ".expected")]
    if not judged:
        print("lua5.2 is missing: nothing to judge")
        return 77
    failures = 0
    for path in judged:
        problem = judge(os.path.abspath(args.vmtool), lua, path)
        if problem:
            failures += 1
            print("FAIL %s: %s" % (os.path.basename(path), problem))
    print("%d programs, %d failed%s" % (len(judged), failures,
                                         "" if lua else " (lua5.2 missing: oracle programs skipped)"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
