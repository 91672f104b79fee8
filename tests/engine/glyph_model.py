#!/usr/bin/python3
"""An independent model of the console-text / UTF-8 conversion, written from the
code points of the character set, checked against the glyphconv test driver.

    glyph_model.py --glyphconv build/glyphconv

Checks: all 255 console codes 1..255 through to-utf8 (with the letters kept and
as italics) give the model's bytes, sizes and SHA-1 digests; iconv reads them as
UTF-8 (255 characters and 5 variation selectors); to-console gives back the
codes without 13; an unreadable file fails as it should.
"""
import argparse
import hashlib
import os
import subprocess
import sys
import tempfile

VS16 = 0xFE0F

SUPERSCRIPT = {0: 0x2070, 1: 0x00B9, 2: 0x00B2, 3: 0x00B3, 4: 0x2074, 5: 0x2075, 6: 0x2076, 7: 0x2077,
               8: 0x2078, 11: 0x1D47, 12: 0x1D9C, 14: 0x1D49, 15: 0x1DA0}
HIGH = [0x2588, 0x2592, 0x1F431, (0x2B07, VS16), 0x2591, 0x273D, 0x25CF, 0x2665, 0x2609, 0xC6C3, 0x2302,
        (0x2B05, VS16), 0x1F610, 0x266A, (0x1F17E, VS16), 0x25C6, 0x2026, (0x27A1, VS16), 0x2605, 0x29D7,
        (0x2B06, VS16), 0x02C7, 0x2227, 0x274E, 0x25A4, 0x25A5]            # 0x80-0x99
LOW = [0x25AE, 0x25A0, 0x25A1, 0x2059, 0x2058, 0x2016, 0x25C0, 0x25B6, 0x300C, 0x300D, 0x00A5, 0x2022,
       0x3001, 0x3002, 0x309B, 0x309C]                                     # 0x10-0x1f
TOP = [0x25DC, 0x25DD]                                                     # 0xfe, 0xff
HIRAGANA = [0x3042, 0x3044, 0x3046, 0x3048, 0x304A, 0x304B, 0x304D, 0x304F, 0x3051, 0x3053, 0x3055, 0x3057,
            0x3059, 0x305B, 0x305D, 0x305F, 0x3061, 0x3064, 0x3066, 0x3068, 0x306A, 0x306B, 0x306C, 0x306D,
            0x306E, 0x306F, 0x3072, 0x3075, 0x3078, 0x307B, 0x307E, 0x307F, 0x3080, 0x3081, 0x3082, 0x3084,
            0x3086, 0x3088, 0x3089, 0x308A, 0x308B, 0x308C, 0x308D, 0x308F, 0x3092, 0x3093,
            0x3063, 0x3083, 0x3085, 0x3087]                                # 0x9a-0xcb; katakana 0x60 above


def text(points):
    if isinstance(points, tuple):
        return "".join(chr(p) for p in points)
    return chr(points)


def console_char(code, italic):
    """The Unicode text a console code stands for in UTF-8 text files."""
    if code in SUPERSCRIPT:
        return text(SUPERSCRIPT[code])
    if 0x10 <= code <= 0x1F:
        return text(LOW[code - 0x10])
    if code == 0x7F:
        return chr(0x25CB)
    if 0x80 <= code <= 0x99:
        return text(HIGH[code - 0x80])
    if 0x9A <= code <= 0xCB:
        return chr(HIRAGANA[code - 0x9A])
    if 0xCC <= code <= 0xFD:
        return chr(HIRAGANA[code - 0xCC] + 0x60)
    if code >= 0xFE:
        return text(TOP[code - 0xFE])
    if italic and ord("A") <= code <= ord("Z"):
        return chr(0x1D622 + code - ord("A"))
    return chr(code)


def to_utf8(data, italic):
    return "".join(console_char(c, italic) for c in data).encode("utf-8")


def run(glyphconv, *args):
    return subprocess.run([glyphconv, *args], capture_output=True, check=False)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--glyphconv", required=True)
    glyphconv = ap.parse_args().glyphconv
    failures = []

    def check(what, ok):
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory() as tmp:
        codes = bytes(range(1, 256))
        src = os.path.join(tmp, "codes.txt")
        with open(src, "wb") as f:
            f.write(codes)
        expected = {False: (582, "53b6b7039fe54210f01a973728c1d4c228ebe04e"),
                    True: (660, "ae0a7bc447536c6078e7ce254aeb6a31453ebc06")}
        for italic in (False, True):
            tag = "-italic" if italic else "letters kept"
            args = ["to-utf8", "-italic", src] if italic else ["to-utf8", src]
            r = run(glyphconv, *args)
            check(f"{tag}: exit {r.returncode}", r.returncode == 0)
            model = to_utf8(codes, italic)
            check(f"{tag}: the driver's bytes differ from the model's", r.stdout == model)
            size, digest = expected[italic]
            check(f"{tag}: {len(r.stdout)} bytes, not {size}", len(r.stdout) == size)
            check(f"{tag}: SHA-1 {hashlib.sha1(r.stdout).hexdigest()}", hashlib.sha1(r.stdout).hexdigest() == digest)
            conv = subprocess.run(["iconv", "-f", "UTF-8", "-t", "UTF-32LE"], input=r.stdout, capture_output=True,
                                  check=False)
            check(f"{tag}: iconv refuses the output", conv.returncode == 0)
            if not italic:
                check(f"{tag}: iconv gives {len(conv.stdout)} bytes, not 1040", len(conv.stdout) == 1040)
                units = [int.from_bytes(conv.stdout[i:i + 4], "little") for i in range(0, len(conv.stdout), 4)]
                check(f"{tag}: {units.count(VS16)} variation selectors, not 5", units.count(VS16) == 5)
            utf8 = os.path.join(tmp, f"utf8-{italic}.txt")
            with open(utf8, "wb") as f:
                f.write(r.stdout)
            back = run(glyphconv, "to-console", utf8)
            check(f"{tag}: to-console exit {back.returncode}", back.returncode == 0)
            check(f"{tag}: to-console does not give the codes back without 13",
                  back.stdout == bytes(c for c in codes if c != 13))

        missing = os.path.join(tmp, "missing.txt")
        r = run(glyphconv, "to-console", missing)
        check(f"unreadable file: exit {r.returncode}", r.returncode == 1)
        check("unreadable file: message", r.stderr.decode() == f"glyphconv: cannot read {missing}\n")
        check("unreadable file: no output", r.stdout == b"")

    for f in failures:
        print("FAIL:", f)
    print("ok" if not failures else f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
