"""A reader of the pod file format that knows only the bytes (struct, and lz4
for packed chunks): what a container holds, chunk by chunk, without the
engine's reader, so the checks here do not trust the code they check.

walk(data) -> (name, [item, ...]); an item is a dict:
  chunk   the chunk id ("CBMP", "cBMP", "CPAL", "CFIL", "cFIL", ...)
  kind    "bitmap", "voxmap", "palette", "file", "model", "material",
          "animation", "sound" or "synth"
  bitmap: width, height, depth, pixels (bytes, rows top to bottom)
  voxmap: width, height, depth, voxels
  palette: data (768 bytes)
  file:   name, data
  model:  vertices [(x, y, z) as u32 words], polygons [(attr_a, attr_b,
          [(index, u, v)])], bones (count), bone_records [(a, b, weight word)]
  material: data (96 bytes)
  animation: values (a, b), actors [dict(name, name2, values (4), value_d,
          channels [[(state bytes, time, command)], ...] (3 + S + 1))]
  sound:  samples, bits, frequency, word4, data
  synth:  setting, seed, format, nodes [dict(values (4), text, inputs
          [(base, source, mode)])]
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


def _i32s(data, at, n):
    return list(struct.unpack_from("<%di" % n, data, at)), at + 4 * n


def _model(data, at):
    nv, np_, nb = struct.unpack_from("<iii", data, at)
    at += 12
    verts = [struct.unpack_from("<III", data, at + 12 * i) for i in range(nv)]
    at += 12 * nv
    polys = []
    for _ in range(np_):
        n, a, b = struct.unpack_from("<hhh", data, at)
        at += 6
        corners = [struct.unpack_from("<iii", data, at + 12 * k) for k in range(n)]
        at += 12 * n
        polys.append((a, b, corners))
    records = []
    if nb > 0:
        records = [struct.unpack_from("<HHI", data, at + 8 * j) for j in range(nv)]
        at += 8 * nv
    return dict(vertices=verts, polygons=polys, bones=nb, bone_records=records), at


def _channel(data, at, state_size):
    (k,) = struct.unpack_from("<i", data, at)
    at += 4
    states = [bytes(data[at + state_size * i:at + state_size * (i + 1)]) for i in range(k)]
    at += state_size * k
    times, at = _i32s(data, at, k)
    commands, at = _i32s(data, at, k)
    return list(zip(states, times, commands)), at


def _animation(data, at):
    (n, va, vb), at = _i32s(data, at, 3)
    at += 20
    actors = []
    for _ in range(n):
        name = data[at:at + 32].split(b"\0")[0].decode("latin-1")
        name2 = data[at + 32:at + 64].split(b"\0")[0].decode("latin-1")
        at += 64
        values, at = _i32s(data, at, 4)
        (s, value_d), at = _i32s(data, at, 2)
        at += 12
        channels = []
        for size in (12, 12, 12) + (16,) * s + (24,):
            ch, at = _channel(data, at, size)
            channels.append(ch)
        actors.append(dict(name=name, name2=name2, values=values, value_d=value_d, channels=channels))
    return dict(values=(va, vb), actors=actors), at


def _synth(data, at):
    (setting, seed, fmt, _zero, count), at = _i32s(data, at, 5)
    nodes = []
    for _ in range(count):
        values, at = _i32s(data, at, 4)
        (length,), at = _i32s(data, at, 1)
        text, at = bytes(data[at:at + length]), at + length
        (inputs,), at = _i32s(data, at, 1)
        ins = [tuple(struct.unpack_from("<iii", data, at + 12 * i)) for i in range(inputs)]
        at += 12 * inputs
        nodes.append(dict(values=values, text=text, inputs=ins))
    return dict(setting=setting, seed=seed, format=fmt, nodes=nodes), at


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
        elif chunk in ("CVMP", "cVMP"):
            w, h, d, extra, zero = struct.unpack_from("<iiiii", data, at)
            at += 20
            n = w * h * d
            if chunk == "CVMP":
                voxels, at = bytes(data[at:at + n]), at + n
            else:
                voxels, at = _unpack(data, at, n)
            items.append(dict(chunk=chunk, kind="voxmap", width=w, height=h, depth=d, voxels=voxels))
        elif chunk == "CMAT":
            items.append(dict(chunk=chunk, kind="material", data=bytes(data[at:at + 96])))
            at += 96
        elif chunk == "CMOD":
            item, at = _model(data, at)
            items.append(dict(item, chunk=chunk, kind="model"))
        elif chunk == "CANI":
            item, at = _animation(data, at)
            items.append(dict(item, chunk=chunk, kind="animation"))
        elif chunk == "CSND":
            samples, bits, freq, word4, _a, _b = struct.unpack_from("<iiiiii", data, at)
            at += 24
            n = samples * bits // 8
            items.append(dict(chunk=chunk, kind="sound", samples=samples, bits=bits, frequency=freq, word4=word4,
                              data=bytes(data[at:at + n])))
            at += n
        elif chunk == "CSYN":
            item, at = _synth(data, at)
            items.append(dict(item, chunk=chunk, kind="synth"))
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
