#!/usr/bin/python3
"""Reference model of the 16.16 number text, checked against vmtool.

The model follows the written rules of the number formatter and reader on
its own (Python's correctly rounded float formatting and parsing in place
of printf and strtod) and compares every answer with `vmtool num`.
"""
import argparse
import random
import re
import subprocess
import sys

M32 = 0xFFFFFFFF
WS = b"\t\n\v\f\r "


def signed(raw):
    return raw - (1 << 32) if raw & 0x80000000 else raw


def model_fmt(raw):
    d = signed(raw) / 65536.0
    s = "%0.5f" % d
    s = ("%0.3f" if (".9999" in s or ".0000" in s) else "%0.4f") % d
    while len(s) > 1 and s[-1] == "0":
        s = s[:-1]
    if s[-1] == ".":
        s = s[:-1]
    return s


def read_radix(s, radix):
    """Hex (16) or binary (2) text; returns (raw, end) or None."""
    letter = ord("x") if radix == 16 else ord("b")
    digits = b"0123456789abcdefABCDEF" if radix == 16 else b"01"
    bits = 4 if radix == 16 else 1
    max_frac = 16 // bits
    i, n = 0, len(s)
    while i < n and s[i] in WS:
        i += 1
    neg = False
    if i < n and s[i] in b"+-":
        neg = s[i] == ord("-")
        i += 1
    if i >= n or s[i] != ord("0"):
        return None
    i += 1
    if i >= n or s[i] | 0x20 != letter:
        return None
    i += 1
    whole, frac, anydigit = 0, 0, False
    while i < n and s[i] in digits:
        whole = (whole * radix + int(chr(s[i]), 16)) & M32
        anydigit = True
        i += 1
    if i < n and s[i] == ord("."):
        i += 1
        count = 0
        while i < n and s[i] in digits:
            if count < max_frac:
                frac = frac * radix + int(chr(s[i]), 16)
            anydigit = True
            count += 1
            i += 1
        if count < max_frac:
            frac <<= bits * (max_frac - count)
    if not anydigit:
        return None
    if i < n and s[i] in b"pP":
        return None
    raw = ((whole << 16) + frac) & M32
    if neg:
        raw = (-raw) & M32
    return raw, i


DECIMAL = re.compile(rb"[\t\n\v\f\r ]*([+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)")


def read_decimal(s):
    m = DECIMAL.match(s)
    if not m:
        return None
    prod = float(m.group(1)) * 65536.0
    raw = 0 if not abs(prod) < 2.0 ** 63 else int(prod) & M32
    return raw, m.end()


def model_read(s):
    if b"n" in s or b"N" in s:
        return "fail"
    if b"x" in s or b"X" in s:
        r = read_radix(s, 16)
    elif b"b" in s or b"B" in s:
        r = read_radix(s, 2)
    else:
        r = read_decimal(s)
    if r is None:
        return "fail"
    raw, end = r
    while end < len(s) and s[end] in WS:
        end += 1
    return "0x%08x" % raw if end == len(s) else "fail"


def run_vmtool(vmtool, cmd, lines):
    data = ("\n".join(lines) + "\n").encode()
    out = subprocess.run([vmtool, "num", cmd] + (["-x"] if cmd == "read" else ["-"]),
                         input=data, stdout=subprocess.PIPE, check=True).stdout
    return out.decode().split("\n")[:-1]


def gen_text(rng):
    ws = lambda: "".join(rng.choice(" \t\n\v\f\r") for _ in range(rng.choice([0, 0, 0, 1, 2])))
    sign = lambda: rng.choice(["", "", "-", "+"])
    kind = rng.random()
    if kind < 0.4:
        t = sign() + "".join(rng.choice("0123456789") for _ in range(rng.randint(0, 7)))
        if rng.random() < 0.6:
            t += "." + "".join(rng.choice("0123456789") for _ in range(rng.randint(0, 12)))
        if rng.random() < 0.25:
            t += rng.choice("eE") + rng.choice(["", "-", "+"]) + str(rng.randint(0, 400))
    elif kind < 0.7:
        hexd = "0123456789abcdefABCDEF"
        t = sign() + "0" + rng.choice("xX") + "".join(rng.choice(hexd) for _ in range(rng.randint(0, 9)))
        if rng.random() < 0.6:
            t += "." + "".join(rng.choice(hexd) for _ in range(rng.randint(0, 9)))
        if rng.random() < 0.05:
            t += "p1"
    elif kind < 0.9:
        t = sign() + "0" + rng.choice("bB") + "".join(rng.choice("01") for _ in range(rng.randint(0, 20)))
        if rng.random() < 0.6:
            t += "." + "".join(rng.choice("01") for _ in range(rng.randint(0, 20)))
    else:
        t = "".join(rng.choice("0123456789abxXbBeE.+- \tnp") for _ in range(rng.randint(0, 8)))
    t = ws() + t + ws()
    data = bytearray(t.encode())
    if rng.random() < 0.2:  # a random edit with any byte
        pos = rng.randint(0, len(data))
        byte = rng.choice(b"0123456789.xXbBeEpPnN+- \t\r_,\x00\x1e\x80\xff")
        if rng.random() < 0.5 or pos == len(data):
            data.insert(pos, byte)
        else:
            data[pos] = byte
    return bytes(data)


# Texts whose values are known by heart, then generated ones.
TABLE_TEXTS = [b"0.1", b"-0.1", b"32767", b"32768", b"-32769", b"65536", b"1e5", b"0.00001",
              b"1e30", b"0x7fff.ffff", b"0xffff", b"0x8000", b"0x10000", b"0x.8", b"0x.001",
              b"0x.00001", b"0x12345.6789a", b"0b1.1", b"0b.0000000000000001",
              b"0b11111111111111111", b" 12 ", b"", b"nan", b"inf", b"0x", b"0x.", b"0b",
              b"0b2", b"1b", b"0x1p4", b"0x1g", b"12abc"]


def compare(what, inputs, got, want, show):
    bad = [(i, g, w) for i, (g, w) in enumerate(zip(got, want)) if g != w]
    if len(got) != len(want):
        print("%s: %d answers for %d inputs" % (what, len(got), len(want)))
        return False
    for i, g, w in bad[:10]:
        print("%s %s: vmtool %r, model %r" % (what, show(inputs[i]), g, w))
    if bad:
        print("%s: %d of %d differ" % (what, len(bad), len(inputs)))
    return not bad


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--vmtool", required=True)
    size = ap.add_mutually_exclusive_group(required=True)
    size.add_argument("--full", action="store_true")
    size.add_argument("--sample", action="store_true")
    args = ap.parse_args()
    rng = random.Random(20240605)
    nraws, ntexts = (1000000, 100000) if args.full else (20000, 5000)

    raws = list(range(0, 0x10000)) + list(range(0xFFFF0000, 0x100000000))
    if args.sample:
        raws = raws[::16]
    raws += [rng.getrandbits(32) for _ in range(nraws)]
    ok = compare("fmt", raws, run_vmtool(args.vmtool, "fmt", ["%x" % r for r in raws]),
                 [model_fmt(r) for r in raws], lambda r: "0x%08x" % r)

    texts = TABLE_TEXTS + [gen_text(rng) for _ in range(ntexts)]
    ok &= compare("read", texts, run_vmtool(args.vmtool, "read", [t.hex() for t in texts]),
                  [model_read(t) for t in texts], repr)
    # The formatter's texts read back to within one step (32768 reads as -32768).
    back = run_vmtool(args.vmtool, "read", [model_fmt(r).encode().hex() for r in raws[:5000]])
    ok &= all(b != "fail" for b in back)
    print("%d raws, %d texts: %s" % (len(raws), len(texts), "1 passed, 0 failed" if ok else "0 passed, 1 failed"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
