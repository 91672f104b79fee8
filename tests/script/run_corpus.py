#!/usr/bin/python3
"""Runs script programs with vmtool run and judges them.

A program FILE.lua with a FILE.expected beside it must print exactly that
(the arguments of vmtool run come from a first line "-- vmtool-args: ...").
Every other program is judged by the stock Lua 5.2 (lua52_driver.lua gives
it the same globals as vmtool): the same output, with the position prefix
of error messages taken away on both sides, and the same count of executed
VM instructions, less the driver's own start-up instructions (measured on
an empty program).

Every program that makes no coroutine and has no "__pairs" or "__ipairs"
handler (whose calls cannot be suspended) must also print the same with a
budget of 3 cycles a slice, where the budget suspends and resumes the
program at nearly every instruction.

With --chunks every program also goes through binary chunks: its chunk
from vmtool dump must print exactly what the source prints; its stripped
chunk (dump -s) must print what lua5.2 prints for luac5.2's stripped
chunk, with the same instruction count (programs lua5.2 cannot judge: what
the source prints, less variable names and positions); and luac5.2's own
chunk must be refused as incompatible.

Exit status 0 when all agree, 1 otherwise, 77 when lua5.2 is missing and
no program has an expected output.
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

import stock_lua

HERE = os.path.dirname(os.path.abspath(__file__))
DRIVER = os.path.join(HERE, "lua52_driver.lua")
# "chunk:line: " in front of an error text, at a line start or after a tab.
POSITION = re.compile(r"(^|\t|error: 2 )[^\t\n:]*\.lua:\d+: ", re.M)
# The stock machine names the place of an error in a function without line
# information "?:0: "; ours leaves interpreter errors without a position.
NO_LINES = re.compile(r"(^|\t|error: 2 )\?:0: ", re.M)
# The console's resume names itself in the failures it detects.
CORO_PREFIX = re.compile(r"corolib: ")
# Programs the stock Lua cannot judge, and why.
NOT_JUDGED = {
    "corpus/051_sieve.lua": "i * i passes 32767",
}


def run(cmd, timeout=120):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    return p.returncode, p.stdout.decode("latin-1"), p.stderr.decode("latin-1")


def vmtool_args(path):
    with open(path, encoding="latin-1") as f:
        first = f.readline()
    m = re.match(r"--\s*vmtool-args:(.*)", first)
    return m.group(1).split() if m else []


def ours(vmtool, path, args):
    rc, out, err = run([vmtool, "run"] + args + [path])
    return rc, out, err


def split_stats(out):
    """Program output and the instruction count of a --stats run."""
    lines = out.splitlines(keepends=True)
    count = None
    kept = []
    for line in lines:
        m = re.match(r"cycles: \d+ slices: \d+ instructions: (\d+)$", line.strip())
        if m:
            count = int(m.group(1))
        elif not line.startswith("slice: "):
            kept.append(line)
    return "".join(kept), count


def budget_neutral(path):
    with open(path, encoding="latin-1") as f:
        text = f.read()
    return not re.search(r"cocreate|__pairs|__ipairs|vmtool-args", text)


def same_under_budget(vmtool, path):
    """None when a run with a tiny budget prints what an unlimited one does."""
    _, want, _ = ours(vmtool, path, [])
    _, got, err = ours(vmtool, path, ["--budget", "3"])
    if got != want or err:
        return "output differs with --budget 3:\n--- unlimited\n%s--- budget 3\n%s%s" % (want, got, err)
    return None


# What a stripped chunk cannot say: the variable an error names, and the
# position prefix.
NAMED = re.compile(r"(attempt to [a-z ]+?) (?:local|global|field|upvalue|method|constant) "
                   r"'[^']*' \(a (\w+) value\)")


def undebug(text):
    return NAMED.sub(r"\1 a \2 value", POSITION.sub(r"\1", text))


def check_chunks(vmtool, lua, luac, base_count, path, judged_by_lua):
    """None when the program's binary chunks behave; else the problem."""
    with tempfile.TemporaryDirectory() as tmp:
        full, stripped, stock = (os.path.join(tmp, n) for n in ("full.bin", "stripped.bin", "luac.out"))
        for args in (["-o", full], ["-s", "-o", stripped]):
            rc, _, err = run([vmtool, "dump"] + args[:-2] + [path] + args[-2:])
            if rc != 0:
                return "vmtool dump %s failed: %s" % (" ".join(args[:-2]), err)
        args = vmtool_args(path)
        rc, want, _ = ours(vmtool, path, args)
        rc2, got, err = ours(vmtool, full, args)
        if (rc2, got) != (rc, want) or err:
            return "its chunk prints otherwise:\n--- source\n%s--- chunk\n%s%s" % (want, got, err)
        if judged_by_lua and luac:
            rc, _, err = run([luac, "-s", "-o", stock, path])
            if rc != 0:
                return "luac5.2 -s failed: " + err
            rc, lout, lerr = run([lua, DRIVER, stock])
            if rc != 0:
                return "lua5.2 failed on the stripped chunk: " + lerr
            lcount = int(lerr.strip().splitlines()[-1]) - base_count + 1
            rc, out, err = ours(vmtool, stripped, ["--stats"])
            text, count = split_stats(out)
            want = NO_LINES.sub(r"\1", lout)
            got = CORO_PREFIX.sub("", text)
            if want != got or err:
                return "stripped chunk differs from lua5.2's:\n--- lua5.2\n%s--- vmtool\n%s%s" % (want, got, err)
            if count != lcount:
                return "stripped chunk executed %s instructions, lua5.2 %d" % (count, lcount)
            rc, _, err = run([luac, "-o", stock, path])
            if rc != 0:
                return "luac5.2 failed: " + err
            rc, out, err = ours(vmtool, stock, [])
            if not (out.startswith("error: 3 ") and out.endswith(": incompatible precompiled chunk\n")):
                return "luac5.2's chunk was not refused as incompatible: " + out + err
        else:
            rc, got, err = ours(vmtool, stripped, args)
            if undebug(got) != undebug(want) or err:
                return "stripped chunk prints otherwise:\n--- source\n%s--- chunk\n%s%s" % (want, got, err)
    return None


def judge(vmtool, lua, base_count, path, luac=None, chunks=False):
    name = os.path.relpath(path, HERE)
    if chunks:
        judged_by_lua = (lua is not None and name not in NOT_JUDGED
                         and not os.path.exists(path[:-4] + ".expected"))
        problem = check_chunks(vmtool, lua, luac, base_count, path, judged_by_lua)
        if problem:
            return name, problem
    if budget_neutral(path):
        problem = same_under_budget(vmtool, path)
        if problem:
            return name, problem
    expected = path[:-4] + ".expected"
    if os.path.exists(expected):
        with open(expected, encoding="latin-1") as f:
            want = f.read()
        rc, out, err = ours(vmtool, path, vmtool_args(path))
        if out != want or rc not in (0, 1) or err:
            return name, "output differs from %s:\n--- want\n%s--- got\n%s%s" % (
                os.path.basename(expected), want, out, err)
        return name, None
    if lua is None or name in NOT_JUDGED:
        return name, "skip"
    rc, lout, lerr = run([lua, DRIVER, path])
    if rc != 0:
        return name, "lua5.2 failed: " + lerr
    lcount = int(lerr.strip().splitlines()[-1]) - base_count + 1
    rc, out, err = ours(vmtool, path, ["--stats"])
    if err or rc not in (0, 1):
        return name, "vmtool failed (%d): %s" % (rc, err)
    text, count = split_stats(out)
    want = POSITION.sub(r"\1", lout)
    got = CORO_PREFIX.sub("", POSITION.sub(r"\1", text))
    if want != got:
        return name, "output differs from lua5.2:\n--- lua5.2\n%s--- vmtool\n%s" % (want, got)
    if count != lcount:
        return name, "executed %s instructions, lua5.2 %d" % (count, lcount)
    return name, None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--vmtool", required=True)
    ap.add_argument("--lua", default="lua5.2")
    ap.add_argument("--luac", default="luac5.2")
    ap.add_argument("--min-files", type=int, default=1)
    ap.add_argument("--chunks", action="store_true", help="also run every program from binary chunks")
    ap.add_argument("dirs", nargs="+")
    a = ap.parse_args()
    files = sorted(stock_lua.lua_sources(a.dirs))
    if len(files) < a.min_files:
        print("only %d programs (want %d)" % (len(files), a.min_files))
        return 1
    lua = shutil.which(a.lua)
    base_count = 0
    if lua:
        with tempfile.NamedTemporaryFile("w", suffix=".lua") as empty:
            rc, _, lerr = run([lua, DRIVER, empty.name])
            base_count = int(lerr.strip().splitlines()[-1])
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as ex:
        luac = shutil.which(a.luac)
        results = list(ex.map(lambda p: judge(a.vmtool, lua, base_count, p, luac, a.chunks), files))
    failed = [(n, r) for n, r in results if r not in (None, "skip")]
    judged = sum(1 for _, r in results if r != "skip")
    for n, r in failed:
        print("FAIL %s: %s" % (n, r))
    print("%d programs, %d judged, %d failed" % (len(files), judged, len(failed)))
    if failed:
        return 1
    return 0 if judged else 77


if __name__ == "__main__":
    sys.exit(main())
