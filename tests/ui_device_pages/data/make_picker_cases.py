#!/usr/bin/env python3
"""Writes picker_colorsys.txt: the colour picker's conversions computed with Python's colorsys.

rgb R G B HUE S V        stored colour -> hue (degrees), saturation, value
square HUE S V R G B     a square position (saturation, value) at a hue -> stored colour,
                         channels rounded half away from zero
"""
import colorsys
import math
import random


def round_half_away(x):
    return int(math.floor(x + 0.5)) if x >= 0 else -int(math.floor(-x + 0.5))


def main():
    rng = random.Random(20261214)
    lines = [__doc__.strip().replace("\n", "\n# ").join(["# ", ""])]
    fixed = [(0, 0, 0), (255, 255, 255), (128, 128, 128), (0, 96, 255), (0, 102, 255), (255, 102, 255),
             (255, 0, 0), (0, 255, 0), (0, 0, 255), (210, 224, 240), (148, 0, 255), (1, 0, 0), (2, 2, 3)]
    colours = fixed + [tuple(rng.randrange(256) for _ in range(3)) for _ in range(300)]
    for r, g, b in colours:
        h, s, v = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)
        lines.append(f"rgb {r} {g} {b} {h * 360:.6f} {s:.8f} {v:.8f}")
    for _ in range(300):
        hue = rng.randrange(36000) / 100
        # Positions on a 192 x 148 px square, whole pixels.
        s = rng.randrange(193) / 192
        v = 1 - rng.randrange(149) / 148
        r, g, b = colorsys.hsv_to_rgb(hue / 360, s, v)
        lines.append(f"square {hue:.2f} {s:.8f} {v:.8f} {round_half_away(r * 255)} {round_half_away(g * 255)} "
                     f"{round_half_away(b * 255)}")
    with open(__file__.replace("make_picker_cases.py", "picker_colorsys.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
