#!/usr/bin/env python3
"""Writes hsv_colorsys.txt: hue/saturation/value cases and the colour Python's colorsys gives.

Each line: kind hue saturation value red green blue. 'case' lines are the documented cases,
'sweep' lines a seeded random sweep. Channels are round(c * 255) with halves away from zero,
after clamping saturation and value to 0..1 and wrapping the hue into 0..360."""
import colorsys, math, random

def rgb(h, s, v):
    h = math.fmod(h, 360.0)
    if h < 0: h += 360.0
    s = min(max(s, 0.0), 1.0); v = min(max(v, 0.0), 1.0)
    return [min(255, int(math.floor(c * 255 + 0.5))) for c in colorsys.hsv_to_rgb(h / 360.0, s, v)]

cases = [(0, 1, 1), (120, 1, 1), (240, 1, 1), (216, 1, 1), (30, 0.5, 0.5), (0, 0, 0.5), (200, 2, 1), (-30, 1, 1), (360, 1, 1)]
rnd = random.Random(20261214)
lines = ['# kind hue saturation value red green blue']
for h, s, v in cases:
    lines.append('case %r %r %r %d %d %d' % (h, s, v, *rgb(h, s, v)))
for _ in range(600):
    h = round(rnd.uniform(-360, 720), 3); s = round(rnd.uniform(0, 1), 4); v = round(rnd.uniform(0, 1), 4)
    lines.append('sweep %r %r %r %d %d %d' % (h, s, v, *rgb(h, s, v)))
open(__file__.replace('make_hsv_cases.py', 'hsv_colorsys.txt'), 'w').write('\n'.join(lines) + '\n')
