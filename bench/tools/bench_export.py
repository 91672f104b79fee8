#!/usr/bin/python3
"""Times an export of stand-alone players through build/toolprobe export
with 20 MiB of template files: players, the SDL2 library and a framework
whose big file goes three times into the macOS archive, so the four zips
deflate about 24 MiB at level 9. The files are made of random runs, zero
runs and repeated blocks, as executables are, so deflate has real work.

Goal: the export (start-up of the probe included) at most 5 s.

usage: bench_export.py --toolprobe build/toolprobe --datapod build/datapod --assets assets [--runs 3]
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20
MARKER = bytes.fromhex("E8F1FFFFE8F1FFFF9C7683FF9C7683FF")
# Template item, file name, size.
TEMPLATE = [(0, "player.exe", 4 * MIB), (1, "SDL2.dll", 3 * MIB // 2), (2, "player", 4 * MIB),
            (3, "player_osx", 4 * MIB), (6, "player_raspi", 3 * MIB // 2), (7, "player_raspi_dyn", 3 * MIB // 2),
            (8, "player_raspi_64", 3 * MIB // 2)]
FRAMEWORK = [("./SDL2", 2 * MIB), ("./Headers/SDL.h", 4096), ("./Resources", 0)]


def binary_like(size, rng):
    out = bytearray()
    blocks = []
    while len(out) < size:
        kind = rng.random()
        n = rng.randrange(64, 4096)
        if kind < 0.45:
            out += rng.randbytes(n)
        elif kind < 0.6:
            out += bytes(n)
        elif blocks and kind < 0.9:
            out += rng.choice(blocks)
        else:
            block = rng.randbytes(n // 4) * 4
            blocks.append(block)
            out += block
    return bytes(out[:size])


def make_container(folder, datapod, assets):
    rng = random.Random(5)
    rel = os.path.relpath(assets, folder)
    files = os.path.join(folder, "files")
    os.makedirs(files)
    for slot, name, size in TEMPLATE:
        data = bytearray(binary_like(size, rng))
        if slot == 0:
            data[size // 2:size // 2 + 16] = MARKER
        with open(os.path.join(files, name), "wb") as f:
            f.write(data)
    with open(os.path.join(files, "sdl2"), "wb") as f:
        f.write(binary_like(FRAMEWORK[0][1], rng))
    with open(os.path.join(files, "header"), "wb") as f:
        f.write(binary_like(FRAMEWORK[1][1], rng))
    with open(os.path.join(folder, "manifest.txt"), "w") as f:
        f.write("0 textcart %s/boot.vn\n1 pod %s/resources.txt\n2 font %s/font.png\n3 cart %s/demo.vn head.vn\n"
                "7 pod template.txt\n" % (rel, rel, rel, rel))
    with open(os.path.join(folder, "template.txt"), "w") as f:
        for slot, name, _ in TEMPLATE:
            f.write("%d file %s files/%s\n" % (slot, name, name))
        f.write("5 pod framework.txt\n")
    with open(os.path.join(folder, "framework.txt"), "w") as f:
        f.write("0 file ./SDL2 files/sdl2\n1 file ./Headers/SDL.h files/header\n2 blob ./Resources 0\n")
    out = os.path.join(folder, "bench.pod")
    subprocess.run([datapod, folder, out], check=True)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--toolprobe", required=True)
    ap.add_argument("--datapod", required=True)
    ap.add_argument("--assets", required=True)
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        pod = make_container(tmp, os.path.abspath(args.datapod), os.path.abspath(args.assets))
        carts = os.path.join(tmp, "carts")
        os.makedirs(carts)
        label = "".join(("1" * 64 + "8" * 64) + "\n" for _ in range(128))
        with open(os.path.join(carts, "game.vn"), "w") as f:
            f.write("vorn-5 cartridge\nversion 38\n__lua__\nprint(1)\n__label__\n" + label + "\n")
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", XDG_DATA_HOME=os.path.join(tmp, "d"))
        times = []
        for _ in range(args.runs):
            shutil.rmtree(os.path.join(carts, "game.bin"), ignore_errors=True)
            start = time.perf_counter()
            r = subprocess.run([os.path.abspath(args.toolprobe), "export", pod, "game.vn", "game -c 8"], cwd=carts,
                               env=env, capture_output=True)
            times.append(time.perf_counter() - start)
            if r.returncode != 0:
                sys.exit("export failed: %s" % r.stdout.decode(errors="replace"))
        zips = sum(os.path.getsize(os.path.join(carts, "game.bin", n)) for n in os.listdir(os.path.join(carts, "game.bin"))
                   if n.endswith(".zip"))
        t = statistics.median(times)
        verdict = "ok" if t <= 5.0 else "OVER GOAL"
        print("export of 20 MiB of template files: %.2f s (median of %d; goal 5 s) %s; zips %.1f MiB"
              % (t, args.runs, verdict, zips / MIB))
        return 0 if t <= 5.0 else 1


if __name__ == "__main__":
    sys.exit(main())
