#!/usr/bin/env python3
"""Runs a test command with TMPDIR set to a folder of its own and fails when
the command leaves anything in it: a test process removes its scratch
folder, pass or fail, and writes nothing beside it.

The command's own exit status is kept (a failing command still fails); the
leftovers are listed on stderr. The folder is removed afterwards either way.

usage: leaves_nothing.py COMMAND [ARGUMENT...]
"""
import os
import shutil
import subprocess
import sys
import tempfile


def main(argv):
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    folder = tempfile.mkdtemp(prefix="vorn5_leftovers_")
    try:
        env = {k: v for k, v in os.environ.items() if k != "TEST_TMPDIR"}
        env["TMPDIR"] = folder
        status = subprocess.run(argv, env=env).returncode
        left = sorted(os.listdir(folder))
        if left:
            print("left behind in the temporary folder: " + " ".join(left), file=sys.stderr)
            return status or 1
        return status
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
