#!/usr/bin/env python3
"""Draws the pictures and the font sheet of data.pod.

The PNG files under assets/ are the sources the container is built from; this
script is how they were drawn, and running it again draws them anew:

    python3 assets/art/draw.py            # writes assets/font.png and assets/pictures/*.png

Colours come from assets/palette.txt; glyphs from font_narrow.txt and
font_wide.txt beside this script. 8-bit pictures are written with their
colour 0 clear and every other pixel in its console colour, which is what the
datapod tool maps back to palette indices.
"""
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.dirname(HERE)
PICTURES = os.path.join(ASSETS, "pictures")


# ------------------------------------------------------------------ files

def write_png(path, width, height, rgba_rows):
    """rgba_rows: height lists of width (r, g, b, a) tuples."""
    raw = bytearray()
    for row in rgba_rows:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def read_palette():
    colours = {}
    with open(os.path.join(ASSETS, "palette.txt")) as f:
        for line in f:
            words = line.split()
            if not words or words[0].startswith("//"):
                continue
            colours[int(words[0])] = tuple(int(words[1][i:i + 2], 16) for i in (1, 3, 5))
    return colours


PALETTE = read_palette()


def read_glyphs(name):
    glyphs = {}
    code = None
    with open(os.path.join(HERE, name)) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("//") or not line:
                continue
            if line.startswith("=="):
                code = int(line.split()[1])
                glyphs[code] = []
            else:
                glyphs[code].append(line)
    return glyphs


GLYPHS = read_glyphs("font_narrow.txt")
GLYPHS.update(read_glyphs("font_wide.txt"))


# ------------------------------------------------------------------ 8-bit canvas

class Canvas:
    """Palette indices, 0 = clear."""

    def __init__(self, width, height, fill=0):
        self.w, self.h = width, height
        self.px = [[fill] * width for _ in range(height)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def get(self, x, y):
        return self.px[y][x] if 0 <= x < self.w and 0 <= y < self.h else 0

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.set(x, y0, c)
            self.set(x, y1, c)
        for y in range(y0, y1 + 1):
            self.set(x0, y, c)
            self.set(x1, y, c)

    def disc(self, cx, cy, r, c):
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r + r:
                    self.set(x, y, c)

    def rounded(self, x0, y0, x1, y1, r, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                dx = max(x0 + r - x, 0, x - (x1 - r))
                dy = max(y0 + r - y, 0, y - (y1 - r))
                if dx * dx + dy * dy <= r * r + r // 2:
                    self.set(x, y, c)

    def outline(self, fill, edge):
        """Pixels of colour 0 that touch a pixel of colour fill become edge."""
        marks = []
        for y in range(self.h):
            for x in range(self.w):
                if self.px[y][x] == 0 and any(
                        self.get(x + dx, y + dy) == fill for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                    marks.append((x, y))
        for x, y in marks:
            self.set(x, y, edge)

    def art(self, x, y, rows, key):
        """rows of characters; key maps a character to a colour ('.' is skipped)."""
        for j, row in enumerate(rows):
            for i, ch in enumerate(row):
                if ch in key:
                    self.set(x + i, y + j, key[ch])

    def text(self, x, y, text, c):
        for ch in text:
            rows = GLYPHS[ord(ch)]
            self.art(x, y, rows, {"#": c})
            x += len(rows[0]) + 1

    def save(self, name):
        rows = []
        for line in self.px:
            row = []
            for c in line:
                if c == 0:
                    row.append((0, 0, 0, 0))
                else:
                    r, g, b = PALETTE[c]
                    row.append((r, g, b, 255))
            rows.append(row)
        write_png(os.path.join(PICTURES, name), self.w, self.h, rows)


# ------------------------------------------------------------------ 32-bit helpers

def rgb(c):
    return PALETTE[c]


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def save32(name, width, height, pixel):
    rows = [[pixel(x, y) for x in range(width)] for y in range(height)]
    write_png(os.path.join(PICTURES, name), width, height, rows)


# ------------------------------------------------------------------ font sheet

def draw_font():
    ink, paper = (255, 255, 255, 255), (0, 0, 0, 0)
    sheet = [[paper] * 128 for _ in range(72)]
    for code, rows in GLYPHS.items():
        if code < 128:
            x0, y0 = 4 * (code % 32), 6 * (code // 32)
        else:
            x0, y0 = 8 * ((code - 128) % 16), 24 + 6 * ((code - 128) // 16)
        for j, row in enumerate(rows):
            for i, ch in enumerate(row):
                if ch == "#":
                    sheet[y0 + j][x0 + i] = ink
    write_png(os.path.join(ASSETS, "font.png"), 128, 72, sheet)


# ------------------------------------------------------------------ pictures

LOGO_LETTERS = [
    ["##..##", "##..##", "##..##", "##..##", "##..##", ".####.", "..##..", "..##.."],   # v
    [".####.", "##..##", "##..##", "##..##", "##..##", "##..##", "##..##", ".####."],   # o
    ["#####.", "##..##", "##..##", "#####.", "##.##.", "##..##", "##..##", "##..##"],   # r
    ["##..##", "###.##", "######", "##.###", "##..##", "##..##", "##..##", "##..##"],   # n
    ["....", "....", "....", "####", "####", "....", "....", "...."],                   # -
    ["######", "##....", "##....", "#####.", "....##", "....##", "##..##", ".####."],   # 5
]
# Rows of the letters from the top: a sunset from yellow to red.
LOGO_BANDS = [10, 10, 9, 9, 14, 14, 8, 8]


def logo_canvas():
    c = Canvas(40, 10)
    for layer in ("shadow", "face"):
        x = 0
        for letter in LOGO_LETTERS:
            for j, row in enumerate(letter):
                for i, ch in enumerate(row):
                    if ch != "#":
                        continue
                    if layer == "shadow":
                        c.set(x + i + 1, j + 1, 2)
                    else:
                        c.set(x + i, j, LOGO_BANDS[j])
            x += len(letter[0]) + 1
    return c


def draw_logo():
    logo_canvas().save("logo.png")


def draw_icon():
    # A rounded console face: plum to navy, a black screen with the logo at
    # twice its size and four coloured lamps.
    logo = logo_canvas()
    top, bottom = rgb(130), rgb(1)

    def pixel(x, y):
        r = 18
        dx = max(4 + r - x, 0, x - (123 - r))
        dy = max(4 + r - y, 0, y - (123 - r))
        if dx * dx + dy * dy > r * r:
            return (0, 0, 0, 0)
        if dx * dx + dy * dy > (r - 3) * (r - 3) and (dx or dy):
            return rgb(133) + (255,)
        if 14 <= x <= 113 and 22 <= y <= 81:
            if x in (14, 113) or y in (22, 81):
                return rgb(6) + (255,)
            lx, ly = (x - 24) // 2, (y - 42) // 2
            if 0 <= lx < 40 and 0 <= ly < 10 and logo.px[ly][lx]:
                return rgb(logo.px[ly][lx]) + (255,)
            return (0, 0, 0, 255)
        for i, c in enumerate((8, 9, 11, 12)):
            cx, cy = 34 + 20 * i, 102
            if (x - cx) ** 2 + (y - cy) ** 2 <= 30:
                return rgb(c) + (255,)
        return mix(top, bottom, y / 127) + (255,)

    save32("icon.png", 128, 128, pixel)


def draw_cart_card():
    # The cartridge a PNG cart is drawn on: slate body with ridges along the
    # top, a recessed label window at (16, 24) and a dark band for the texts.
    back = (14, 12, 20)
    body_top, body_bottom = (70, 78, 104), (44, 50, 72)
    edge_light, edge_dark = (112, 122, 150), (26, 28, 42)
    band = (22, 18, 32)
    label = (10, 10, 16)

    def inside(x, y, x0, y0, x1, y1, r):
        dx = max(x0 + r - x, 0, x - (x1 - r))
        dy = max(y0 + r - y, 0, y - (y1 - r))
        return dx * dx + dy * dy <= r * r

    def pixel(x, y):
        if not inside(x, y, 3, 2, 156, 202, 8):
            return back + (255,)
        if not inside(x, y, 4, 3, 155, 201, 7):
            return edge_dark + (255,)
        if not inside(x, y, 5, 4, 154, 200, 6):
            return edge_light + (255,)
        if 16 <= x <= 145 and 165 <= y <= 193:
            return band + (255,)
        if 15 <= x <= 144 and 23 <= y <= 152:
            if x == 15 or y == 23:
                return edge_dark + (255,)
            return label + (255,)
        if x == 145 and 23 <= y <= 152 or y == 153 and 15 <= x <= 145:
            return edge_light + (255,)
        if 8 <= y <= 18 and 24 <= x <= 135 and y % 3 == 0:
            return edge_dark + (255,)
        if 8 <= y <= 18 and 24 <= x <= 135 and y % 3 == 1:
            return edge_light + (255,)
        if 156 <= y <= 160 and 16 <= x <= 145 and (x // 4) % 2 == 0:
            return edge_dark + (255,)
        t = (y - 4) / 196
        return mix(body_top, body_bottom, t) + (255,)

    save32("cart_card.png", 160, 205, pixel)


def draw_tv_frame():
    # The light the screen's sides take: a cool glow, brighter towards the top.
    top, bottom = (58, 66, 92), (20, 22, 34)
    save32("tv_frame.png", 4, 64, lambda x, y: mix(top, bottom, y / 63) + (255,))


def draw_small_sprites():
    Canvas7 = lambda: Canvas(7, 7)
    c = Canvas7()
    c.art(0, 0, ["11.....", "171....", "1771...", "17771..", "177771.", "1771...", ".11...."],
          {"1": 1, "7": 7})
    c.save("mouse_pointer.png")
    c = Canvas7()
    c.art(0, 0, [".88.88.", "8e88888", "8888888", ".88888.", "..888..", "...8...", "......."],
          {"8": 8, "e": 14})
    c.save("favourite.png")
    c = Canvas7()
    c.art(0, 0, ["7......", "77.....", "777....", "7777...", "777....", "77.....", "7......"], {"7": 7})
    c.save("menu_pointer.png")
    # Buttons: a slate face with a shadow, and the pressed one a row lower.
    c = Canvas7()
    c.art(0, 0, [".55555.", "5555555", "5555555", "5555555", ".55555.", ".11111.", "......."],
          {"5": 5, "1": 1})
    c.save("button.png")
    c = Canvas7()
    c.art(0, 0, [".......", ".11111.", "1111111", "1111111", "1111111", ".11111.", "......."], {"1": 1})
    c.save("button_held.png")


def gamepad(highlight, done=False):
    c = Canvas(53, 33)
    c.rounded(3, 6, 49, 25, 6, 5)
    c.disc(11, 24, 7, 5)
    c.disc(41, 24, 7, 5)
    c.outline(5, 6)
    lit = 11 if done else 10
    parts = {
        "left": [(7, 14, 10, 16)], "right": [(14, 14, 17, 16)],
        "up": [(11, 10, 13, 13)], "down": [(11, 17, 13, 20)],
    }
    c.rect(11, 14, 13, 16, 1)
    for name, boxes in parts.items():
        for box in boxes:
            c.rect(*box, lit if done or highlight == name else 1)
    c.disc(35, 18, 3, lit if done or highlight == "o" else 13)
    c.disc(43, 12, 3, lit if done or highlight == "x" else 13)
    c.rect(23, 11, 29, 12, lit if done or highlight == "pause" else 6)
    if done:
        c.art(20, 15, ["......#", ".....##", "#...##.", "##.##..", ".###...", "..#...."], {"#": 11})
    return c


def draw_keyconfig():
    gamepad(None, done=True).save("keyconfig_done.png")
    for name in ("left", "right", "up", "down", "o", "x", "pause"):
        gamepad(name).save("keyconfig_%s.png" % name)


def draw_disk_frames():
    # A floppy disk with a light running round its label.
    path = [(x, 8) for x in range(3, 9)] + [(8, y) for y in range(9, 10)] + \
           [(x, 10) for x in range(8, 2, -1)] + [(3, 9)]
    for f in range(12):
        c = Canvas(12, 12)
        c.rect(1, 1, 10, 10, 12)
        c.set(10, 1, 0)
        c.rect(3, 1, 8, 4, 6)
        c.rect(6, 2, 7, 3, 5)
        c.rect(3, 8, 8, 10, 7)
        c.outline(12, 1)
        c.outline(6, 1)
        x, y = path[f % len(path)]
        c.set(x, y, 8)
        c.save("disk_%02d.png" % f)


def draw_download_frames():
    # An arrow falling into a tray, again and again.
    for f in range(16):
        c = Canvas(12, 12)
        c.rect(1, 8, 1, 10, 6)
        c.rect(10, 8, 10, 10, 6)
        c.rect(1, 10, 10, 10, 6)
        top = (f % 8) - 4
        arrow = ["..##..", "..##..", "..##..", "######", ".####.", "..##.."]
        for j, row in enumerate(arrow):
            for i, ch in enumerate(row):
                y = top + j
                if ch == "#" and 0 <= y <= 9:
                    c.set(3 + i, y, 11 if f < 8 else 139)
        if f % 8 >= 6:
            c.rect(2, 9, 9, 9, 10)
        c.save("download_%02d.png" % f)


def draw_badges():
    c = Canvas(15, 15)
    c.art(0, 0, [
        ".......6.......",
        "......6........",
        "......6........",
        "....77777......",
        "...7777.77.....",
        "...7777.77.....",
        "...7777.77.....",
        "...............",
        "...7777777.....",
        "...7777777.....",
        "...7777777.....",
        "...7777777.....",
        "....77777......",
        ".....777.......",
        "...............",
    ], {"6": 6, "7": 7})
    c.outline(7, 1)
    c.save("badge_mouse.png")
    c = Canvas(17, 15)
    c.rounded(0, 3, 16, 12, 2, 6)
    for row, (x0, n) in enumerate(((2, 7), (3, 6), (2, 7))):
        for k in range(n):
            c.rect(x0 + 2 * k, 5 + 2 * row, x0 + 2 * k, 5 + 2 * row, 7)
    c.rect(5, 11, 11, 11, 7)
    c.outline(6, 1)
    c.save("badge_keyboard.png")


def draw_controls():
    # The controls picture: the front-end puts the button icons at (18..48,
    # 14..59), the key names from x 62 on the same rows, and the joystick
    # count at (5, 80); this draws the headings and marks around them.
    c = Canvas(100, 90)
    for player, y in ((1, 3), (2, 34)):
        c.text(4, y, "player %d" % player, 12)
        c.rect(40, y + 2, 95, y + 2, 5)
        # a small d-pad beside the direction row and two dots by the o/x row
        dy = 14 if player == 1 else 41
        c.rect(6, dy + 2, 12, dy + 4, 6)
        c.rect(8, dy, 10, dy + 6, 6)
        c.disc(7, dy + 13, 1, 13)
        c.disc(11, dy + 13, 1, 13)
    c.rect(4, 70, 95, 70, 5)
    c.art(84, 76, ["..88..", "..88..", "...6..", "...6..", ".6666.", "666666"], {"8": 8, "6": 6})
    c.save("controls.png")


def main():
    os.makedirs(PICTURES, exist_ok=True)
    draw_font()
    draw_logo()
    draw_icon()
    draw_cart_card()
    draw_tv_frame()
    draw_small_sprites()
    draw_keyconfig()
    draw_disk_frames()
    draw_download_frames()
    draw_badges()
    draw_controls()
    return 0


if __name__ == "__main__":
    sys.exit(main())
