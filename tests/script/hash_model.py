#!/usr/bin/python3
"""Model of the seeded string hash, checked against `vmtool str hash`."""
import argparse
import random
import subprocess
import sys

M32 = 0xFFFFFFFF


def model_hash(s, seed):
    h = (seed ^ len(s)) & M32
    step = (len(s) >> 5) + 1
    i = len(s)
    while i >= step:
        h ^= ((h << 5) + (h >> 2) + s[i - 1]) & M32
        i -= step
    return h


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--vmtool", required=True)
    args = ap.parse_args()
    rng = random.Random(7)
    ok = True
    for seed in (0, 1, 0xDEADBEEF, 0x12345678, 0xFFFFFFFF):
        texts = [b"", b"a", b"hello", bytes(range(256))]
        texts += [bytes(rng.getrandbits(8) for _ in range(rng.choice([rng.randint(0, 40), rng.randint(0, 300)])))
                  for _ in range(3000)]
        out = subprocess.run([args.vmtool, "str", "hash", "%x" % seed, "-x"],
                             input=("\n".join(t.hex() for t in texts) + "\n").encode(),
                             stdout=subprocess.PIPE, check=True).stdout.decode().split("\n")[:-1]
        want = ["0x%08x" % model_hash(t, seed) for t in texts]
        bad = [i for i in range(len(texts)) if i >= len(out) or out[i] != want[i]]
        for i in bad[:5]:
            print("seed %x text %r: vmtool %s, model %s" % (seed, texts[i][:20], out[i] if i < len(out) else None, want[i]))
        ok &= not bad and len(out) == len(texts)
    print("1 passed, 0 failed" if ok else "0 passed, 1 failed")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
