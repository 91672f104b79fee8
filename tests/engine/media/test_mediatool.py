#!/usr/bin/env python3
"""The XM writer and player judged from outside: build/mediatool against two
independent trackers' readers (openmpt123, xmp), and the rendered song.

    test_mediatool.py --mediatool PATH --fixtures DIR
"""
import argparse
import hashlib
import os
import re
import struct
import subprocess
import sys
import tempfile

FAILURES = []


def check(ok, what):
    if not ok:
        FAILURES.append(what)
        print("FAILED:", what)


def run(args, cwd=None):
    return subprocess.run(args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          errors="replace")


def openmpt_info(path):
    out = run(["openmpt123", "--info", path]).stdout
    return {m.group(1): m.group(2).strip() for m in re.finditer(r"^(\w+)\.*: (.*)$", out, re.M)}


def xmp_listing(path):
    r = run(["xmp", "--load-only", "-v", path])
    return r.stdout + r.stderr  # xmp reports on standard error


def samples16(path):
    with open(path, "rb") as f:
        data = f.read()
    return struct.unpack("<%dh" % (len(data) // 2), data)


def rising_crossings_per_second(s, rate, seconds):
    n = min(len(s), rate * seconds)
    return sum(1 for i in range(1, n) if s[i - 1] < 0 <= s[i]) / seconds


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mediatool", required=True)
    ap.add_argument("--fixtures", required=True)
    a = ap.parse_args()
    tool = a.mediatool
    fx = lambda name: os.path.join(a.fixtures, name)

    with tempfile.TemporaryDirectory() as tmp:
        t = lambda name: os.path.join(tmp, name)

        # Driver conventions.
        r = run([tool])
        check(r.returncode == 2, "no arguments: usage, exit 2")
        r = run([tool, "xm-dump", fx("ch9.xm")])
        check(r.returncode == 1 and "mediatool: refused" in r.stderr, "9 channels: refused, exit 1")
        r = run([tool, "xm-dump", t("missing.xm")])
        check(r.returncode == 1 and r.stderr.startswith("mediatool: "), "a missing file: exit 1")

        # The writer, read by the other trackers.
        r = run([tool, "xm-copy", fx("one.xm"), t("c.xm")])
        check(r.returncode == 0, "xm-copy one.xm")
        info = openmpt_info(t("c.xm"))
        expect = {"Type": "xm", "Channels": "1", "Orders": "2", "Patterns": "2", "Instruments": "1",
                  "Samples": "1", "Duration": "00:15.359"}
        for key, value in expect.items():
            got = info.get(key, "")
            ok = got.startswith(value + " ") or got == value if key == "Type" else got == value
            check(ok, "openmpt123 %s: %r, expected %r" % (key, got, value))
        listing = xmp_listing(t("c.xm"))
        row = re.search(r"^01 (.*)$", listing, re.M)
        check(row is not None, "xmp lists instrument 01")
        if row:
            cols = row.group(1).split()
            # name, volume, fade, envelope, samples, [sub], global volume, volume, finetune ...
            check(cols[1] == "40", "xmp: instrument volume 40 (hex), got %r" % cols[1])
            check("+000" in cols, "xmp: finetune +000, got %r" % cols)
        r = run([tool, "xm-copy", t("c.xm"), t("d.xm")])
        check(r.returncode == 0, "xm-copy c.xm")
        with open(t("c.xm"), "rb") as f1, open(t("d.xm"), "rb") as f2:
            check(f1.read() == f2.read(), "c.xm and d.xm are equal")
        d1 = run([tool, "xm-dump", fx("one.xm")]).stdout
        d2 = run([tool, "xm-dump", t("c.xm")]).stdout
        check(d1 == d2 and "row 0 channel 0: 31 01 00 00 00" in d1, "xm-dump of one.xm and c.xm agree")

        # An instrument without samples before one with a sample.
        run([tool, "xm-copy", fx("no_sample_first.xm"), t("n.xm")])
        check(openmpt_info(t("n.xm")).get("Samples") == "1", "openmpt123: Samples 1 after an empty instrument")
        m = re.search(r"^Samples\s*: (\d+)", xmp_listing(t("n.xm")), re.M)
        check(m is not None and m.group(1) == "1", "xmp: Samples 1 after an empty instrument")
        m = re.search(r"^02 .* 01 \[01\]", xmp_listing(t("n.xm")), re.M)
        check(m is not None, "xmp: instrument 02 keeps its sample")

        # The render.
        r = run([tool, "xm-render", fx("one.xm"), t("r.raw")])
        check(r.returncode == 0, "xm-render one.xm")
        with open(t("r.raw"), "rb") as f:
            raw = f.read()
        check(len(raw) == 677376, "render size %d" % len(raw))
        sha = hashlib.sha1(raw).hexdigest()
        check(sha == "e2768ea65214d6a1cc4fe7383340ced538fef59c", "render SHA-1 %s" % sha)
        s = samples16(t("r.raw"))
        check(min(s) == -5333 and max(s) == 5333, "render range %d..%d" % (min(s), max(s)))
        ours = rising_crossings_per_second(s, 22050, 2)
        check(abs(ours - 257.5) <= 0.5, "our rising zero crossings a second: %s" % ours)

        # openmpt123's own render of the same module, for comparison.
        src = t("one.xm")
        with open(fx("one.xm"), "rb") as f, open(src, "wb") as g:
            g.write(f.read())
        run(["openmpt123", "--render", "--samplerate", "22050", "--channels", "1", "--no-float",
             "--output-type", "raw", "--force", "--quiet", src])
        theirs_path = src + ".raw"
        check(os.path.exists(theirs_path), "openmpt123 renders one.xm")
        if os.path.exists(theirs_path):
            theirs = rising_crossings_per_second(samples16(theirs_path), 22050, 2)
            check(abs(theirs - 261) <= 1, "openmpt123's rising zero crossings a second: %s" % theirs)

    print("mediatool checks: %s" % ("all passed" if not FAILURES else "%d failed" % len(FAILURES)))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
