#!/usr/bin/python3
"""Compares the compiler with the stock one (luac5.2) over a corpus of
sources that use only the stock syntax and integer numerals.

For every source:
  * listing: `vmtool list -l` against `luac5.2 -p -l -l`, after dropping the
    addresses and the ';' comments of both;
  * chunk: `vmtool dump` (with and without -s) against the chunk of
    `luac5.2 -o`, rewritten into this system's format: numbers become 4-byte
    raw 16.16 values (so the number-size byte is 4 and the integral flag 1),
    and the opcodes from 19 up move up by 13. For sources without numerals
    only the two header bytes and the opcodes change;
  * every chunk starts with the 18 header bytes.

Exit status 0 when everything is equal; 77 (skipped) when luac5.2 is not
installed; 1 with the differences otherwise.
"""
import argparse
import difflib
import os
import re
import struct
import subprocess
import sys
import tempfile

import stock_lua

HEADER = bytes([0x1B, 0x4C, 0x75, 0x61, 0x52, 0x00, 0x01, 0x04, 0x08, 0x04,
                0x04, 0x01, 0x19, 0x93, 0x0D, 0x0A, 0x1A, 0x0A])
NEW_OPCODES = 13      # opcodes inserted at 19
FIRST_MOVED = 19      # stock UNM


def filtered(text):
    out = []
    for line in text.splitlines():
        line = re.sub(r" (at|for) 0x[0-9a-f]+", "", line)
        line = re.sub(r"\t;.*$", "", line)
        out.append(line)
    return out


class StockChunk:
    """Reads a stock 5.2 chunk (8-byte doubles) and writes it in our format."""

    def __init__(self, data):
        self.d = data
        self.p = 0
        self.out = bytearray()

    def take(self, n):
        b = self.d[self.p:self.p + n]
        if len(b) != n:
            raise ValueError("truncated stock chunk")
        self.p += n
        return b

    def copy(self, n):
        b = self.take(n)
        self.out += b
        return b

    def int(self):
        return struct.unpack("<i", self.copy(4))[0]

    def string(self):
        n = struct.unpack("<Q", self.copy(8))[0]
        if n:
            self.copy(n)

    def function(self):
        self.copy(4 + 4 + 3)  # lines, params, vararg, stack size
        n = self.int()
        for _ in range(n):
            (ins,) = struct.unpack("<I", self.take(4))
            op = ins & 0x3F
            if op >= FIRST_MOVED:
                ins = (ins & ~0x3F) | (op + NEW_OPCODES)
            self.out += struct.pack("<I", ins)
        n = self.int()
        for _ in range(n):
            t = self.copy(1)[0]
            if t == 1:
                self.copy(1)
            elif t == 3:
                (d,) = struct.unpack("<d", self.take(8))
                raw = int(d * 65536)  # truncated toward zero, as the reader does
                self.out += struct.pack("<I", raw & 0xFFFFFFFF)
            elif t == 4:
                self.string()
            elif t != 0:
                raise ValueError("constant type %d" % t)
        n = self.int()
        for _ in range(n):
            self.function()
        n = self.int()
        self.copy(2 * n)
        self.string()  # source
        n = self.int()
        self.copy(4 * n)
        n = self.int()
        for _ in range(n):
            self.string()
            self.copy(8)
        n = self.int()
        for _ in range(n):
            self.string()

    def convert(self):
        head = bytearray(self.take(18))
        if head[10] != 8 or head[11] != 0:
            raise ValueError("not a stock chunk with doubles")
        head[10], head[11] = 4, 1
        self.out += head
        self.function()
        if self.p != len(self.d):
            raise ValueError("trailing bytes in stock chunk")
        return bytes(self.out)


def run(cmd):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def compare_one(vmtool, luac, src, tmp):
    problems = []
    ours = run([vmtool, "list", "-l", src])
    theirs = run([luac, "-p", "-l", "-l", src])
    if ours.returncode or theirs.returncode:
        problems.append("compile failed: ours %d %s / luac %d %s" % (
            ours.returncode, ours.stderr.decode(errors="replace").strip(),
            theirs.returncode, theirs.stderr.decode(errors="replace").strip()))
        return problems
    a = filtered(ours.stdout.decode("latin-1"))
    b = filtered(theirs.stdout.decode("latin-1"))
    if a != b:
        diff = difflib.unified_diff(b, a, "luac5.2", "vmtool", lineterm="", n=2)
        problems.append("listing differs:\n" + "\n".join(list(diff)[:60]))
    for strip in (True, False):
        stock = os.path.join(tmp, "stock.out")
        mine = os.path.join(tmp, "mine.out")
        flag = ["-s"] if strip else []
        r1 = run([luac] + flag + ["-o", stock, src])
        r2 = run([vmtool, "dump"] + flag + [src, "-o", mine])
        if r1.returncode or r2.returncode:
            problems.append("dump failed")
            continue
        with open(stock, "rb") as f:
            expect = StockChunk(f.read()).convert()
        with open(mine, "rb") as f:
            got = f.read()
        if got[:18] != HEADER:
            problems.append("header bytes: %s" % got[:18].hex())
        if got != expect:
            at = next((i for i in range(min(len(got), len(expect))) if got[i] != expect[i]),
                      min(len(got), len(expect)))
            problems.append("%s chunk differs at byte %d (ours %d bytes, stock %d)" % (
                "stripped" if strip else "full", at, len(got), len(expect)))
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--vmtool", required=True)
    ap.add_argument("--luac", default="luac5.2")
    ap.add_argument("--min-files", type=int, default=0)
    ap.add_argument("paths", nargs="+", help="sources or folders of .lua sources")
    args = ap.parse_args()
    luac = stock_lua.find_or_skip(args.luac)
    if luac is None:
        return 77
    files = stock_lua.lua_sources(args.paths)
    if len(files) < args.min_files:
        print("only %d sources, expected at least %d" % (len(files), args.min_files))
        return 1
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        for src in files:
            problems = compare_one(args.vmtool, luac, src, tmp)
            if problems:
                failed += 1
                print("== %s" % src)
                for p in problems:
                    print(p)
    print("%d sources, %d differ" % (len(files), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
