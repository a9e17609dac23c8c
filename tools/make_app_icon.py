#!/usr/bin/env python3
"""Draws the program's icon, a controller glyph in the window's colours, and writes it as an ICO
file holding 32-bit PNG images of 16, 24, 32, 48, 64, 128 and 256 pixels.

Usage: make_app_icon.py OUTPUT.ico
"""

import math
import struct
import sys
import zlib

SIZES = [16, 24, 32, 48, 64, 128, 256]
BACKGROUND = (0x22, 0x24, 0x28)
BORDER = (0x3E, 0x43, 0x4E)
BODY = (0xF0, 0xF2, 0xF5)
ACCENT = (0x26, 0x67, 0xD4)
SAMPLES = 4  # per axis, for smooth edges


def rounded_box(px, py, cx, cy, hw, hh, r):
    qx, qy = abs(px - cx) - hw + r, abs(py - cy) - hh + r
    return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r


def capsule(px, py, ax, ay, bx, by, r):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy) - r


def circle(px, py, cx, cy, r):
    return math.hypot(px - cx, py - cy) - r


def colour_at(x, y):
    """The colour (r, g, b, a) at a point of the unit square."""
    tile = rounded_box(x, y, 0.5, 0.5, 0.47, 0.47, 0.2)
    if tile > 0:
        return None
    body = min(rounded_box(x, y, 0.5, 0.47, 0.31, 0.12, 0.12),
               capsule(x, y, 0.3, 0.5, 0.24, 0.7, 0.095),
               capsule(x, y, 0.7, 0.5, 0.76, 0.7, 0.095))
    dpad = min(rounded_box(x, y, 0.33, 0.47, 0.065, 0.02, 0.01),
               rounded_box(x, y, 0.33, 0.47, 0.02, 0.065, 0.01))
    buttons = min(circle(x, y, 0.67, 0.42, 0.026), circle(x, y, 0.67, 0.52, 0.026),
                  circle(x, y, 0.62, 0.47, 0.026), circle(x, y, 0.72, 0.47, 0.026))
    light = rounded_box(x, y, 0.5, 0.405, 0.06, 0.012, 0.012)
    if body <= 0:
        if dpad <= 0 or buttons <= 0:
            return BACKGROUND + (255,)
        if light <= 0:
            return ACCENT + (255,)
        return BODY + (255,)
    if tile > -0.02:
        return BORDER + (255,)
    return BACKGROUND + (255,)


def render(size):
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((px + (sx + 0.5) / SAMPLES) / size, (py + (sy + 0.5) / SAMPLES) / size)
                    if c:
                        for i in range(3):
                            acc[i] += c[i] * c[3]
                        acc[3] += c[3]
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha == 0:
                row += bytes(4)
            else:
                row += bytes(round(acc[i] / acc[3]) for i in range(3)) + bytes([round(alpha)])
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\x00" + r for r in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    images = [png(s, render(s)) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    out += b"".join(images)
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
