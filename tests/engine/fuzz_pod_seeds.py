#!/usr/bin/python3
"""Writes the seed files of the pod reader's fuzz target (tests/engine/fuzz_pod_seeds/).

huge_packed_claim.pod: a pod with one small in-memory file and a packed file
whose real LZ4 block unpacks to 8192 x 8193 bytes, just over the 64 MiB one
chunk may claim. The reader must refuse it before it allocates anything.
"""
import os
import struct
import sys

import lz4.block


def chunk(ident, size, body):
    return ident + struct.pack("<I", size) + body


def header(name, count):
    return chunk(b"CPOD", 68, struct.pack("<i", 1) + name.ljust(32, b"\0") + struct.pack("<i", count) + bytes(28))


def plain_file(name, data):
    return chunk(b"CFIL", 0, struct.pack("<i", len(data)) + name.ljust(64, b"\0") + data)


def packed_file(name, length, block):
    return chunk(b"cFIL", 0, struct.pack("<i", length) + name.ljust(64, b"\0") + struct.pack("<i", len(block)) + block)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "fuzz_pod_seeds")
    n = 8192 * 8193
    block = lz4.block.compress(bytes(n), mode="high_compression", compression=9, store_size=False)
    pod = header(b"seed", 2) + plain_file(b"a.vn", b"hello") + packed_file(b"big.vn", n, block)
    with open(os.path.join(folder, "huge_packed_claim.pod"), "wb") as f:
        f.write(pod)


if __name__ == "__main__":
    main()
