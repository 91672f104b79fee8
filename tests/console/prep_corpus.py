"""The preprocessor over a corpus of carts and shorthand lines (vnprep):
every output holds exactly the newlines of its input, and the stock
compiler (luac5.2 -p) accepts the output of every file that uses only
stock operators (a file whose first line says "console operators" is
checked for its newlines only)."""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "script"))
import stock_lua  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--vnprep", required=True)
    ap.add_argument("--min-files", type=int, default=1)
    ap.add_argument("paths", nargs="+")
    args = ap.parse_args()
    luac = stock_lua.find_or_skip("luac5.2")
    files = stock_lua.lua_sources(args.paths)
    if len(files) < args.min_files:
        print("only %d files, expected at least %d" % (len(files), args.min_files))
        return 1
    failures = 0
    judged = 0
    for path in files:
        with open(path, "rb") as f:
            source = f.read()
        run = subprocess.run([args.vnprep, path], capture_output=True)
        if run.returncode != 0:
            print("%s: vnprep failed (%d): %s" % (path, run.returncode, run.stderr.decode(errors="replace")))
            failures += 1
            continue
        out = run.stdout
        text = source.split(b"\0", 1)[0]
        if out.count(b"\n") != text.count(b"\n"):
            print("%s: %d newlines in, %d out" % (path, text.count(b"\n"), out.count(b"\n")))
            failures += 1
            continue
        if luac is None or b"console operators" in text.split(b"\n", 1)[0]:
            continue
        check = subprocess.run([luac, "-p", "-"], input=out, capture_output=True)
        judged += 1
        if check.returncode != 0:
            print("%s: luac5.2 refuses the output: %s" % (path, check.stderr.decode(errors="replace").strip()))
            print(out.decode(errors="replace"))
            failures += 1
    print("%d files, %d judged by luac5.2, %d failures" % (len(files), judged, failures))
    if failures:
        return 1
    return 77 if luac is None else 0


if __name__ == "__main__":
    sys.exit(main())
