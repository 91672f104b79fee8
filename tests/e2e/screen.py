"""Reads a capture of the player's window (or a screenshot) as the console's
128 x 128 pixels and checks what the end-to-end test expects of it.

    screen.py PALETTE CHECK [ARGS] PNG

The picture is sampled down to 128 x 128 (ImageMagick's -sample, so each
console pixel keeps its exact colour) and every pixel is named by the console
colour of PALETTE (assets/palette.txt) that has its RGB value, or -1. Checks:

    title PNG              colour-7 pixels of the game's name on rows 40-45
    play PNG               most pixels colour 1; colour 10 on rows 116-119
                           exactly at x = 56-71 (the basket at its start)
    basket PNG             prints the left edge of the basket (colour 10 on
                           rows 116-119), -1 when there is none
    menu FONT_PNG PNG      the menu's outline in colour 7 at (24, 40)-(103, 87)
                           and its second item reads "reset best"
    selected FONT_PNG N LABEL PNG
                           item N (0 the first) of that five-item menu is
                           the selected one (drawn one pixel to the right)
                           and reads LABEL

Exit 0 when the check holds, 1 (with the reason on standard error) when not.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "engine"))
import xwin  # noqa: E402


def read_palette(path):
    colours = {}
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("//"):
                continue
            index, rgb = line.split()
            colours[bytes.fromhex(rgb[1:])] = int(index)
    return colours


def read_ppm(png, size=None):
    """The picture's RGB rows (sampled to size x size when size is given)."""
    args = ["convert", png]
    if size:
        args += ["-sample", "%dx%d!" % (size, size)]
    data = subprocess.run(args + ["-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
    width, height, pixels = xwin.parse_ppm(data)
    return width, height, [[pixels[3 * (y * width + x):3 * (y * width + x) + 3] for x in range(width)]
                           for y in range(height)]


def console_pixels(palette, png):
    _, _, rows = read_ppm(png, 128)
    return [[palette.get(p, -1) for p in row] for row in rows]


def fail(reason):
    sys.stderr.write("screen.py: " + reason + "\n")
    return 1


def basket_columns(px):
    return sorted({x for y in range(116, 120) for x in range(128) if px[y][x] == 10})


def check_title(px):
    n = sum(1 for y in range(40, 46) for x in range(128) if px[y][x] == 7)
    return 0 if n > 0 else fail("no colour-7 pixels on rows 40-45 (not the title screen)")


def check_play(px):
    ones = sum(row.count(1) for row in px)
    if ones * 2 <= 128 * 128:
        return fail("only %d of 16384 pixels are colour 1 (not the play screen)" % ones)
    cols = basket_columns(px)
    if cols != list(range(56, 72)):
        return fail("colour 10 on rows 116-119 at x = %s, not 56-71" % (cols[:4] + ["..."] + cols[-4:]
                                                                         if len(cols) > 8 else cols))
    for y in range(116, 120):
        if [px[y][x] for x in range(56, 72)] != [10] * 16:
            return fail("the basket's row %d is not colour 10 over x = 56-71" % y)
    return 0


def glyph_mask(font_png, text, x0, y0):
    """The pixels the console font sets for text drawn at (x0, y0): cells of
    4 x 6, 32 a row, the glyph the top-left 3 x 5 of its cell."""
    width, _, rows = read_ppm(font_png)
    mask = set()
    for i, ch in enumerate(text):
        code = ord(ch)
        cx, cy = (code % 32) * 4, (code // 32) * 6
        for dy in range(5):
            for dx in range(3):
                if rows[cy + dy][cx + dx] != b"\0\0\0":
                    mask.add((x0 + 4 * i + dx, y0 + dy))
    return mask


def text_at(px, font_png, text, x, y):
    """Whether the colour-7 pixels of the line's box are exactly the text."""
    want = glyph_mask(font_png, text, x, y)
    got = {(gx, gy) for gy in range(y, y + 5) for gx in range(x - 1, x + 4 * len(text)) if px[gy][gx] == 7}
    return want == got


def check_menu(px, font_png):
    left, top, right, bottom = 24, 40, 103, 87
    border = [(x, top) for x in range(left, right + 1)] + [(x, bottom) for x in range(left, right + 1)] + \
        [(left, y) for y in range(top, bottom + 1)] + [(right, y) for y in range(top, bottom + 1)]
    wrong = [(x, y) for x, y in border if px[y][x] != 7]
    if wrong:
        return fail("the menu outline is not colour 7 at %d of its pixels, first %s" % (len(wrong), wrong[0]))
    # Items are drawn from y = 46, 8 apart, at x = 34 (35 for the selected one).
    if not text_at(px, font_png, "reset best", 34, 54):
        return fail("the second menu item does not read \"reset best\"")
    return 0


def check_selected(px, font_png, n, label):
    if not text_at(px, font_png, label, 35, 46 + 8 * n):
        return fail("menu item %d is not the selected \"%s\"" % (n, label))
    return 0


def main(argv):
    if len(argv) < 4:
        sys.stderr.write(__doc__)
        return 2
    palette = read_palette(argv[1])
    check, png = argv[2], argv[-1]
    px = console_pixels(palette, png)
    if check == "title":
        return check_title(px)
    if check == "play":
        return check_play(px)
    if check == "basket":
        cols = basket_columns(px)
        print(cols[0] if cols else -1)
        return 0
    if check == "menu" and len(argv) == 5:
        return check_menu(px, argv[3])
    if check == "selected" and len(argv) == 7:
        return check_selected(px, argv[3], int(argv[4]), argv[5])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
