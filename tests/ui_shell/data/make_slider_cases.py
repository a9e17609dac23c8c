#!/usr/bin/env python3
"""Writes slider_cases.txt: what each slider kind stores for a set of track fractions, computed
in IEEE single precision (every operation rounded to float32, halves rounded away from zero),
independently of the program. Each line: kind, the fraction's float32 bits, then the stored
values (float32 bits in hex for float settings, decimal for bytes).

The profile starts from the defaults: custom triggers start 1, end 6; lightbar (0, 96, 255), whose
hue, saturation and value are the view's colour state; the page is the Overview.
"""
import math
import random
import struct
import sys


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def bits(x):
    return "%08x" % struct.unpack("<I", struct.pack("<f", x))[0]


def mul(a, b):
    return f32(f32(a) * f32(b))


def div(a, b):
    return f32(f32(a) / f32(b))


def add(a, b):
    return f32(f32(a) + f32(b))


def sub(a, b):
    return f32(f32(a) - f32(b))


def rnd(x):
    r = math.floor(abs(x))
    if abs(x) - r >= 0.5:
        r += 1
    return f32(math.copysign(r, x))


def clamp(x, lo, hi):
    return min(max(x, lo), hi)


def fmod(a, b):
    return f32(math.fmod(a, b))


def rgb_to_hsv(r8, g8, b8, previous_hue):
    r, g, b = div(r8, 255.0), div(g8, 255.0), div(b8, 255.0)
    m, n = max(r, g, b), min(r, g, b)
    d = sub(m, n)
    if d < 0.000001:
        h = 0.0
    elif abs(sub(m, r)) < f32(0.000001):
        k = fmod(div(sub(g, b), d), 6.0)
        if k < 0:
            k = add(k, 6.0)
        h = mul(60.0, k)
    elif abs(sub(m, g)) < f32(0.000001):
        h = mul(60.0, add(div(sub(b, r), d), 2.0))
    else:
        h = mul(60.0, add(div(sub(r, g), d), 4.0))
    h = fmod(h, 360.0)
    if h < 0:
        h = add(h, 360.0)
    s = 0.0 if m < f32(0.000001) else clamp(div(d, m), 0.0, 1.0)
    v = min(m, 1.0)
    return (previous_hue if (s < f32(0.01) or v < f32(0.01)) else h), s, v


START_RGB = [0, 96, 255]
START_HSV = rgb_to_hsv(*START_RGB, 216.0)


def stick(x, scale):
    return min(div(rnd(mul(mul(x, scale), 100.0)), 100.0), f32(scale))


def trigger(x):
    step = clamp(rnd(mul(x, 35.0)), 0.0, 35.0)
    return int(clamp(rnd(div(mul(step, 255.0), 100.0)), 0.0, 255.0))


def byte(v, lo, hi):
    return int(clamp(v, lo, hi))


def case(kind, x):
    x = clamp(f32(x), 0.0, 1.0)
    floats = lambda *v: " ".join(bits(f32(a)) for a in v)
    if kind in (0, 1, 2, 3):
        return floats(stick(x, 0.35))
    if kind in (9, 10):
        return floats(stick(x, 0.4))
    if kind in (4, 11):
        return str(trigger(x))
    if kind == 5:
        h = min(max(mul(x, 360.0), 0.0), f32(359.99))
        return floats(h, 1.0, 1.0)
    if kind in (6, 7, 8):
        rgb = list(START_RGB)
        rgb[kind - 6] = byte(rnd(mul(x, 255.0)), 0, 255)
        h, s, v = rgb_to_hsv(*rgb, START_HSV[0])
        return " ".join(str(c) for c in rgb) + " " + floats(h, s, v)
    if kind in (12, 23, 24):
        return floats(clamp(div(rnd(mul(x, 20.0)), 20.0), 0.0, 1.0))
    if kind == 13:
        return floats(clamp(div(rnd(mul(x, 100.0)), 100.0), 0.0, 1.0))
    if kind == 14:
        return floats(clamp(mul(rnd(mul(mul(x, 8.0), 2.0)), 0.5), 0.0, 8.0))
    if kind == 25:
        return floats(clamp(div(rnd(mul(x, 20.0)), 10.0), 0.0, 2.0))
    if kind in (15, 19):  # start zone, end follows
        start, end = byte(rnd(mul(x, 8.0)), 0, 8), 6
        if end <= start:
            end = min(start + 1, 9)
        return f"{start} {end}"
    if kind in (16, 20):  # end zone, start follows
        start, end = 1, byte(rnd(add(mul(x, 8.0), 1.0)), 1, 9)
        if start >= end:
            start = end - 1
        return f"{start} {end}"
    if kind in (17, 21):
        return str(byte(rnd(add(mul(x, 7.0), 1.0)), 1, 8))
    if kind in (18, 22):
        return str(byte(rnd(add(mul(x, 99.0), 1.0)), 1, 100))
    raise ValueError(kind)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "slider_cases.txt"
    rng = random.Random(0x5117DE)
    fractions = [0.0, 0.5, 0.7, 1.0, -0.2, 1.3, 0.25, 0.9999]
    fractions += [k / 255 for k in (1, 127, 128, 254)] + [k / 35 for k in (1, 17, 18, 34)]
    fractions += [(k + 0.5) / 35 for k in (10, 24)] + [(k + 0.5) / 100 / 0.35 for k in (3, 17, 24)]
    fractions += [rng.random() for _ in range(120)]
    with open(out, "w") as f:
        f.write("# kind fraction-bits values...  (written by make_slider_cases.py)\n")
        for kind in range(26):
            for x in fractions:
                f.write(f"{kind} {bits(f32(x))} {case(kind, x)}\n")


if __name__ == "__main__":
    main()
