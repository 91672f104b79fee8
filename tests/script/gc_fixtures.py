#!/usr/bin/python3
"""Runs the weak-table and ephemeron fixtures with `vmtool run` and with the
stock interpreter (lua5.2) and compares what they print.

Each fixture runs twice: as it is (the incremental kind) and with
collectgarbage("generational") in front of its first line (line numbers
stay). The fixtures print only what both interpreters print alike: counts,
types, booleans and whole numbers.

Exit status 0 when every output matches; 77 (skipped) when lua5.2 is not
installed; 1 with the differences otherwise.
"""
import argparse
import difflib
import os
import subprocess
import sys
import tempfile

import stock_lua

KINDS = {"incremental": "", "generational": 'collectgarbage("generational") '}


def run(cmd):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    return p.returncode, p.stdout.decode("utf-8", "replace")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--vmtool", required=True)
    ap.add_argument("--lua", default="lua5.2")
    ap.add_argument("--min-files", type=int, default=1)
    ap.add_argument("dir")
    args = ap.parse_args()
    lua = stock_lua.find_or_skip(args.lua)
    if lua is None:
        return 77
    files = stock_lua.lua_sources([args.dir])
    if len(files) < args.min_files:
        print("only %d fixtures in %s" % (len(files), args.dir))
        return 1
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for src in files:
            name = os.path.basename(src)
            with open(src, encoding="utf-8") as f:
                text = f.read()
            for kind, prelude in KINDS.items():
                path = os.path.join(tmp, name)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(prelude + text)
                rc_stock, stock = run([lua, path])
                rc_ours, ours = run([args.vmtool, "run", path])
                if rc_stock != 0:
                    print("%s (%s): lua5.2 failed:\n%s" % (name, kind, stock))
                    failures += 1
                elif rc_ours != 0 or ours != stock:
                    print("%s (%s): differs (exit %d)" % (name, kind, rc_ours))
                    sys.stdout.writelines(difflib.unified_diff(
                        stock.splitlines(True), ours.splitlines(True), "lua5.2", "vmtool"))
                    failures += 1
    print("%d fixtures, %d runs differ" % (len(files), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
