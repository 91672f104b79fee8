"""Writes the synthesizer's fixture carts, each as a text cart and as a
32 KiB cart image (".vn.rom", sound data only, no code):

  sq.vn     sfx 0: 32 notes of pitch 33, square, volume 7, no effect, speed 16;
            sfx 1: the same as a triangle
  synth.vn  64 sfx that together cover every waveform, effect, filter digit,
            buzz, noiz, custom instrument, loop form and speeds 0 to 255

Usage: make_fixtures.py [OUT_FOLDER]   (without one: the text carts in fixtures/)
"""
import os
import sys

HEADER = "vorn-5 cartridge // vorn-5 project\nversion 38\n"


class Cart:
    def __init__(self, sfx, music=()):
        self.sfx, self.music = sfx, list(music)

    def text(self):
        text = HEADER + "__sfx__\n"
        for s in self.sfx:
            text += s.line() + "\n"
        if self.music:
            text += "__music__\n"
            for flags, chans in self.music:
                text += "%02x %02x%02x%02x%02x\n" % ((flags,) + tuple(chans))
            text += "\n"
        return text

    def image(self):
        """Memory 0x0000-0x42ff as the cart's byte writer lays it out, then an
        empty code area."""
        mem = bytearray(0x8000)
        for p in range(64):
            flags, chans = self.music[p] if p < len(self.music) else (0, (0x41, 0x42, 0x43, 0x44))
            for c in range(4):
                mem[0x3100 + 4 * p + c] = (chans[c] & 0x7f) | (0x80 if flags >> c & 1 else 0)
        for i in range(64):
            s = self.sfx[i] if i < len(self.sfx) else Sfx(speed=1 if i == 0 else 16)
            base = 0x3200 + 68 * i
            for j, (pitch, wave, vol, effect, custom) in enumerate(s.notes):
                word = pitch | wave << 6 | vol << 9 | effect << 12 | (0x8000 if custom else 0)
                mem[base + 2 * j] = word & 0xff
                mem[base + 2 * j + 1] = word >> 8
            mem[base + 64:base + 68] = bytes([s.filters & 0xfe, s.speed, s.loop_start, s.loop_end])
        return bytes(mem)


class Sfx:
    def __init__(self, speed=16, loop_start=0, loop_end=0, filters=0):
        self.speed, self.loop_start, self.loop_end, self.filters = speed, loop_start, loop_end, filters
        self.notes = [(0, 0, 0, 0, False)] * 32  # pitch, waveform, volume, effect, custom

    def line(self):
        s = "%02x%02x%02x%02x" % (self.filters & 0xfe, self.speed, self.loop_start, self.loop_end)
        for pitch, wave, vol, effect, custom in self.notes:
            s += "%02x%x%x%x" % (pitch, wave + (8 if custom else 0), vol, effect)
        return s


def filters(detune=0, reverb=0, dampen=0, buzz=False, noiz=False):
    return ((detune + 3 * reverb + 9 * dampen) << 3) | (4 if buzz else 0) | (2 if noiz else 0)


def cart(sfx, music=()):
    return Cart(sfx, music)


def square_cart():
    sq = Sfx(speed=16)
    sq.notes = [(33, 3, 7, 0, False)] * 32
    tri = Sfx(speed=16)
    tri.notes = [(33, 0, 7, 0, False)] * 32
    return cart([sq, tri])


def synth_cart():
    sfx = []
    # 0-7: instruments, one per waveform, short and shaped by effects.
    for i in range(8):
        s = Sfx(speed=1 + i, filters=filters(detune=i % 3, buzz=i % 2 == 1))
        if i in (2, 5):
            s.loop_start, s.loop_end = 1, 4
        elif i == 6:
            s.loop_start = 6
        s.notes = [(24 + (j * (i + 1)) % 12, i, 7 - j % 4, (i + j) % 8, False) for j in range(32)]
        sfx.append(s)
    # 8-15: every waveform plain, each note with another effect.
    for w in range(8):
        s = Sfx(speed=6)
        s.notes = [(12 + (j * 5 + w * 3) % 40, w, 3 + j % 5, j % 8, False) for j in range(32)]
        sfx.append(s)
    # 16-23: every waveform with buzz.
    for w in range(8):
        s = Sfx(speed=5, filters=filters(buzz=True))
        s.notes = [(20 + (j * 3) % 30, w, 5, (j // 4) % 8, False) for j in range(32)]
        sfx.append(s)
    # 24-31: detune 1 and 2 on each waveform.
    for w in range(8):
        s = Sfx(speed=4, filters=filters(detune=1 + w % 2))
        s.notes = [(30 + (j * 7) % 24, w, 6, 0 if j % 3 else 2, False) for j in range(32)]
        sfx.append(s)
    # 32-39: reverb and dampen digits, with buzz on the odd ones.
    for k in range(8):
        s = Sfx(speed=3, filters=filters(reverb=k % 3, dampen=(k // 3) % 3, buzz=k % 2 == 1))
        s.notes = [((j * 11) % 64, (j + k) % 8, 7 if j % 4 == 0 else 0, 0, False) for j in range(32)]
        sfx.append(s)
    # 40-43: noise: plain, noiz, noiz with dampen 2 (filtered), buzz.
    for k, f in enumerate([filters(), filters(noiz=True), filters(noiz=True, dampen=2), filters(buzz=True, detune=2)]):
        s = Sfx(speed=4, filters=f)
        s.notes = [(j * 2, 6, 4 + j % 4, (j + k) % 8, False) for j in range(32)]
        sfx.append(s)
    # 44-51: custom-instrument notes of instruments 0-7, legato runs and
    # changes of waveform, with every effect.
    for k in range(8):
        s = Sfx(speed=8 + k, filters=filters(reverb=k % 2, detune=k % 3))
        notes = []
        for j in range(32):
            inst = (k + j // 4) % 8
            pitch = 24 + (j // 2) * 2 % 24
            notes.append((pitch, inst, 6, (j + k) % 8 if j % 3 else 0, j % 7 != 6))
        s.notes = notes
        sfx.append(s)
    # 52-55: loop forms: 4-8, start 8 end 0, 0-32 (all), start above end.
    for k, (ls, le) in enumerate([(4, 8), (8, 0), (0, 32), (20, 10)]):
        s = Sfx(speed=2, loop_start=ls, loop_end=le, filters=filters(reverb=1))
        s.notes = [(36 + j % 12, k * 2, 5, 0, False) for j in range(32)]
        sfx.append(s)
    # 56-63: speeds 0, 1, 2, 9, 32, 64, 128, 255.
    for k, speed in enumerate([0, 1, 2, 9, 32, 64, 128, 255]):
        s = Sfx(speed=speed, filters=filters(dampen=k % 3))
        s.notes = [((j * 13 + k) % 64, (j + k) % 8, (j + k) % 8, (j * 3) % 8, j % 5 == 0) for j in range(32)]
        sfx.append(s)
    assert len(sfx) == 64
    # Songs: a loop of patterns 0-2 (stop on 3), for song tests and the bench.
    music = [(1, (8, 17, 26, 41)), (0, (12, 64, 45, 33)), (2, (54, 19, 66, 0x41)), (4, (8, 9, 10, 11))]
    return cart(sfx, music)


def main(out, images):
    os.makedirs(out, exist_ok=True)
    for name, c in (("sq", square_cart()), ("synth", synth_cart())):
        with open(os.path.join(out, name + ".vn"), "w", encoding="ascii", newline="\n") as f:
            f.write(c.text())
        if images:
            with open(os.path.join(out, name + ".vn.rom"), "wb") as f:
                f.write(c.image())


if __name__ == "__main__":
    # With a folder named: text carts and images there (the tests); without:
    # the committed text carts in fixtures/.
    if len(sys.argv) > 1:
        main(sys.argv[1], True)
    else:
        main(os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures"), False)
