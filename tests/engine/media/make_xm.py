#!/usr/bin/env python3
"""Writes the XM fixtures of the media tests into a folder.

The files follow the published layout of the Extended Module format: a
60-byte preamble, the header of 276 bytes counted from its size field,
patterns with a 9-byte header and packed cells, instruments with a 263-byte
header (29 without samples), 40-byte sample headers and delta-coded data.

    make_xm.py OUT_DIR
"""
import os
import struct
import sys


def module(channels=1, orders=(0, 1), patterns=(), instruments=(), speed=6, bpm=125, name=b"one"):
    head = b"Extended Module: " + name.ljust(20, b" ")[:20] + b"\x1a" + b"make_xm.py".ljust(20, b" ")
    head += struct.pack("<HI", 0x0104, 276)
    head += struct.pack("<8H", len(orders), 0, channels, len(patterns), len(instruments), 1, speed, bpm)
    head += bytes(orders[:256]).ljust(256, b"\0")
    return head + b"".join(patterns) + b"".join(instruments)


def pattern(rows=64, data=b""):
    """A pattern from its packed cell bytes (data empty: no data at all)."""
    return struct.pack("<IBHH", 9, 0, rows, len(data)) + data


def cells(rows, channels, content):
    """Packed cell bytes: content maps (row, channel) to the cell's bytes as written."""
    out = b""
    for r in range(rows):
        for c in range(channels):
            out += content.get((r, c), b"\x80")
    return out


def deltas16(values):
    out, before = b"", 0
    for v in values:
        out += struct.pack("<h", ((v - before + 32768) & 0xFFFF) - 32768)
        before = v
    return out


def sample_header(length, loop_start=0, loop_length=0, volume=64, finetune=0, type_=0, relative=0, name=b""):
    return struct.pack("<IIIBbBBbB", length, loop_start, loop_length, volume, finetune, type_, 128, relative, 0) + \
        name.ljust(22, b"\0")[:22]


def instrument(samples, name=b"ins", envelope=None, settings=None):
    """samples: list of (header bytes, data bytes). envelope: list of (x, y)."""
    if not samples:
        return struct.pack("<I", 29) + name.ljust(22, b"\0") + b"\0" + struct.pack("<H", 0)
    out = struct.pack("<I", 263) + name.ljust(22, b"\0") + b"\0" + struct.pack("<H", len(samples))
    out += struct.pack("<I", 40) + bytes(96)
    env = list(envelope or [])
    for k in range(12):
        x, y = env[k] if k < len(env) else (0, 0)
        out += struct.pack("<HH", x, y)
    out += bytes(48)  # panning envelope
    st = bytearray(settings or bytes(14))
    if envelope:
        st[0] = len(env)
        st[8] = 1
    out += bytes(st) + struct.pack("<H", 0) + bytes(22)
    assert len(out) == 263
    out += b"".join(h for h, _ in samples) + b"".join(d for _, d in samples)
    return out


def square_sample():
    values = [16000] * 16 + [-16000] * 16
    return sample_header(64, 0, 64, 64, 0, 0x11), deltas16(values)


def one():
    p0 = pattern(64, cells(64, 1, {(0, 0): bytes([0x83, 49, 1])}))
    p1 = pattern(64)
    return module(1, (0, 1), (p0, p1), (instrument([square_sample()]),))


def with_channels(n):
    return module(n, (0,), (pattern(64, cells(64, n, {})),), (instrument([square_sample()]),))


def delta8():
    return module(1, (0,), (pattern(64),), (instrument([(sample_header(3, 0, 0, 64, 0, 0), b"\x10\x10\xf0")]),))


def odd16():
    return module(1, (0,), (pattern(64),),
                  (instrument([(sample_header(5, 4, 0, 64, 0, 0x10), struct.pack("<hh", 100, 5) + b"\x07")]),))


def packed_cells():
    data = bytes([0x83, 0x31, 0x02, 0x31, 0x01, 0x40, 0x0C, 0x20]) + b"\x80" * (63 * 2)
    return module(2, (0,), (pattern(64, data),), (instrument([square_sample()]),))


def two_samples():
    first = (sample_header(8, 0, 0, 40, -16, 0x10, 2, b"first"), deltas16([1, 2, 3, 4]))
    second = (sample_header(4, 0, 0, 20, 0, 0x10), deltas16([9, 9]))
    nxt = (sample_header(6, 2, 4, 30, 8, 0x11, -3, b"next"), deltas16([7, -7, 7]))
    return module(1, (0,), (pattern(64),), (instrument([first, second], b"two"), instrument([nxt], b"after")))


def no_sample_first():
    return module(1, (0,), (pattern(64, cells(64, 1, {(0, 0): bytes([0x83, 49, 2])})),),
                  (instrument([], b"empty"), instrument([square_sample()], b"square")))


def envelope():
    p0 = pattern(64, cells(64, 1, {(0, 0): bytes([0x83, 49, 1])}))
    return module(1, (0,), (p0,), (instrument([square_sample()], envelope=[(0, 64), (10, 0), (10, 32)]),))


def odd_values():
    """100 rows (a cell on rows 10 and 70), BPM 10, speed 0, song length 300,
    a loop past the sample's end."""
    data = cells(100, 1, {(10, 0): bytes([0x83, 50, 1]), (70, 0): bytes([0x83, 60, 1])})
    ins = instrument([(sample_header(64, 100, 1000, 64, 0, 0x11), deltas16([5] * 32))])
    return module(1, tuple(range(2)) + (0,) * 298, (pattern(100, data),), (ins,), speed=0, bpm=10)


FIXTURES = {
    "one.xm": one,
    "ch8.xm": lambda: with_channels(8),
    "ch9.xm": lambda: with_channels(9),
    "delta8.xm": delta8,
    "odd16.xm": odd16,
    "cells.xm": packed_cells,
    "two_samples.xm": two_samples,
    "no_sample_first.xm": no_sample_first,
    "envelope.xm": envelope,
    "odd_values.xm": odd_values,
}


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    os.makedirs(sys.argv[1], exist_ok=True)
    for name, make in FIXTURES.items():
        with open(os.path.join(sys.argv[1], name), "wb") as f:
            f.write(make())
    return 0


if __name__ == "__main__":
    sys.exit(main())
