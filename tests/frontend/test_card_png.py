"""Resource 145 (the cart card) saved by the engine's PNG writer: pngcheck
passes it and ImageMagick reads it as 160 x 205 with every alpha 255.

    test_card_png.py GTEST_PROGRAM OUT_PNG
"""
import os
import subprocess
import sys


def main():
    program, out = sys.argv[1], sys.argv[2]
    if os.path.exists(out):
        os.remove(out)
    env = dict(os.environ, VORN5_CARD_PNG=out)
    subprocess.run([program, "--gtest_filter=DataPod.SaveCartCard"], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["pngcheck", out], check=True)
    size = subprocess.run(["identify", "-format", "%w %h", out], check=True, capture_output=True, text=True)
    assert size.stdout.strip() == "160 205", size.stdout
    alpha = subprocess.run(["convert", out, "-alpha", "extract", "-format", "%[fx:minima] %[fx:maxima]", "info:"],
                           check=True, capture_output=True, text=True)
    assert alpha.stdout.strip() == "1 1", "alpha range " + alpha.stdout
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
