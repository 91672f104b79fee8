"""The preprocessor's test driver (vnprep) from the outside: exact
outputs, the token count, the refusal of a line that outgrows its buffer
and the exit statuses."""
import argparse
import os
import subprocess
import sys
import tempfile

CASES = [
    # (file content, expected standard output)
    (b"a+=b\n", b"a = a + (b ) \n"),
    (b"?x\n", b" print(x )\n"),
    (b'a="!=" b=c!=d\n', b'a="!=" b=c~=d \n'),
    (b"+=b\n", b"+=b \n"),
    (b"x=1\0y+=1\n", b"x=1  "),  # the text ends at the first zero byte
]


def run(vnprep, *args):
    return subprocess.run([vnprep] + list(args), capture_output=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--vnprep", required=True)
    ap.add_argument("--nested", required=True)
    args = ap.parse_args()
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "cart.lua")
        for content, expected in CASES:
            with open(path, "wb") as f:
                f.write(content)
            r = run(args.vnprep, path)
            if r.returncode != 0 or r.stdout != expected:
                failures.append("%r: status %d, output %r, expected %r" % (content, r.returncode, r.stdout, expected))
        with open(path, "wb") as f:
            f.write(b"f(a, b) local x = -1\n")
        r = run(args.vnprep, "--tokens", path)
        if r.returncode != 0 or r.stdout != b"7\n":
            failures.append("--tokens: status %d, output %r" % (r.returncode, r.stdout))
        missing = os.path.join(tmp, "missing.lua")
        r = run(args.vnprep, missing)
        if r.returncode != 2 or r.stderr != ("vnprep: cannot read %s\n" % missing).encode():
            failures.append("unreadable file: status %d, %r" % (r.returncode, r.stderr))
    r = run(args.vnprep, args.nested)
    if r.returncode != 1 or r.stderr != b"program too large\n" or r.stdout != b"":
        failures.append("20 nested levels: status %d, %r %r" % (r.returncode, r.stdout, r.stderr))
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
