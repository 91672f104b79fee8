"""A reader of the pod file format that knows only the bytes (struct, and lz4
for packed chunks): what a container holds, chunk by chunk, without the
engine's reader, so the checks here do not trust the code they check.

walk(data) -> (name, [item, ...]); an item is a dict:
  chunk   the chunk id ("CBMP", "cBMP", "CPAL", "CFIL", "cFIL", ...)
  kind    "bitmap", "palette" or "file"
  bitmap: width, height, depth, pixels (bytes, rows top to bottom)
  palette: data (768 bytes)
  file:   name, data
"""
import struct

import lz4.block


class PodError(Exception):
    pass


def _unpack(data, at, size):
    (packed,) = struct.unpack_from("<i", data, at)
    if packed <= 0 or at + 4 + packed > len(data):
        raise PodError("packed block at %d runs past the end" % at)
    out = lz4.block.decompress(bytes(data[at + 4:at + 4 + packed]), uncompressed_size=size)
    if len(out) != size:
        raise PodError("packed block at %d gives %d bytes, not %d" % (at, len(out), size))
    return out, at + 4 + packed


def walk(data):
    if len(data) < 8 + 68 or data[:4] != b"CPOD":
        raise PodError("no pod header")
    (size,) = struct.unpack_from("<I", data, 4)
    version, = struct.unpack_from("<i", data, 8)
    name = data[12:44].split(b"\0")[0].decode("latin-1")
    (count,) = struct.unpack_from("<i", data, 44)
    at = 8 + 68
    items = []
    while at + 8 <= len(data):
        chunk = data[at:at + 4].decode("latin-1")
        (size,) = struct.unpack_from("<I", data, at + 4)
        at += 8
        if chunk in ("CBMP", "cBMP"):
            w, h, d, extra, zero = struct.unpack_from("<iiiii", data, at)
            at += 20
            n = w * h * d // 8
            if chunk == "CBMP":
                pixels, at = bytes(data[at:at + n]), at + n
            else:
                pixels, at = _unpack(data, at, n)
            if len(pixels) != n:
                raise PodError("bitmap %d is cut short" % len(items))
            items.append(dict(chunk=chunk, kind="bitmap", width=w, height=h, depth=d, pixels=pixels))
        elif chunk == "CPAL":
            items.append(dict(chunk=chunk, kind="palette", data=bytes(data[at:at + 768])))
            at += 768
        elif chunk in ("CFIL", "cFIL"):
            (length,) = struct.unpack_from("<i", data, at)
            fname = data[at + 4:at + 68].split(b"\0")[0].decode("latin-1")
            at += 68
            if chunk == "CFIL":
                body, at = bytes(data[at:at + length]), at + length
            else:
                body, at = _unpack(data, at, length)
            items.append(dict(chunk=chunk, kind="file", name=fname, data=body))
        elif chunk in ("CPOD", "CNOP"):
            break
        else:
            raise PodError("unexpected chunk %r at %d" % (chunk, at - 8))
    if count != len(items):
        raise PodError("the header counts %d items, the pod holds %d" % (count, len(items)))
    if version != 1:
        raise PodError("version %d" % version)
    return name, items


def pixel(item, x, y):
    """8-bit: the index; 32-bit: the 0xAARRGGBB word."""
    w = item["width"]
    if item["depth"] == 8:
        return item["pixels"][y * w + x]
    (v,) = struct.unpack_from("<I", item["pixels"], 4 * (y * w + x))
    return v
