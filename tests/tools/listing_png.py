"""Listing images of the online cart service for the tests: 1024 by 544
RGB PNGs of 32 cells (128 by 136), written with zlib alone.

A cell is a dict: "colour" (the label's palette colour), "dots" (a list of
(x, y, colour) pixels over it), and the text rows "numbers", "title",
"author", "zid", "mid" (one character per pixel in the green byte; the red
and blue bytes carry other values, so a reader of the wrong byte fails).
"""
import struct
import zlib


def read_palette(path):
    """Colour index -> (r, g, b) from assets/palette.txt."""
    pal = {}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 2 and parts[0].isdigit() and parts[1].startswith("#"):
                v = parts[1][1:]
                pal[int(parts[0])] = (int(v[0:2], 16), int(v[2:4], 16), int(v[4:6], 16))
    return pal


def png_rgb(width, height, pixel_rows):
    """An 8-bit RGB PNG of rows of bytes (3 a pixel)."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + bytes(r) for r in pixel_rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def listing(cells, palette, width=1024, height=544):
    """The listing image of up to 32 cells (missing cells stay black: empty)."""
    rows = [bytearray(width * 3) for _ in range(height)]

    def put(x, y, rgb):
        if 0 <= x < width and 0 <= y < height:
            rows[y][3 * x:3 * x + 3] = bytes(rgb)

    for i, cell in enumerate(cells[:32]):
        if cell is None:
            continue
        x0, y0 = (i % 8) * 128, (i // 8) * 136
        colour = palette[cell.get("colour", 0)]
        for y in range(128):
            rows[y0 + y][3 * x0:3 * (x0 + 128)] = bytes(colour) * 128
        for (x, y, c) in cell.get("dots", []):
            put(x0 + x, y0 + y, palette[c])
        for k, key in enumerate(["numbers", "title", "author", "zid", "mid"]):
            text = cell.get(key, "").encode("latin-1")[:128]
            for n, ch in enumerate(text):
                put(x0 + n, y0 + 128 + k, (0x41, ch, 0x7a))
    return png_rgb(width, height, rows)


def cart_cell(n, **extra):
    """A filled cell of cart number n (numbers "n 0 2")."""
    cell = {"colour": 5, "numbers": "%d 0 2" % n, "title": "Cart %d" % n, "author": "Maker", "zid": "c%d-1" % n}
    cell.update(extra)
    return cell
