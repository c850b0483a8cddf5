#!/usr/bin/env python3
"""Writes synthetic test pictures for the eye slicer's benchmark into a folder (binary PPM):
gradients, skin tones, a dark scene, saturated colours and a lavender sky, the cases where the
palette lacks the colours and the slicer must mix them. They are made here, from a fixed seed, so
that they need no files from elsewhere.

    bench/eye_pictures.py FOLDER
"""
import math
import os
import random
import sys

W, H = 480, 360


def write(folder, name, pixel):
    rows = bytearray()
    for y in range(H):
        for x in range(W):
            rows += bytes(max(0, min(255, int(round(v)))) for v in pixel(x, y))
    with open(os.path.join(folder, name + ".ppm"), "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (W, H) + bytes(rows))


def mix(a, b, t):
    return [p + (q - p) * t for p, q in zip(a, b)]


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    noise = random.Random(5)

    def grain(amount):
        return noise.uniform(-amount, amount)

    # Hue across, light down: every hue at every lightness.
    def hues(x, y):
        h = x / W * 6
        c = [max(0, min(1, abs((h + k) % 6 - 3) - 1)) for k in (0, 4, 2)]
        light = 1 - y / H
        return [255 * (light * v + (1 - light) * 0.5 * light) for v in c]

    # A shaded face-like oval of skin over a blue-grey background.
    def skin(x, y):
        dx, dy = (x - W / 2) / (W * 0.3), (y - H / 2) / (H * 0.42)
        r = dx * dx + dy * dy
        if r > 1:
            return [v + grain(3) for v in mix([70, 80, 100], [120, 130, 150], y / H)]
        shade = 0.55 + 0.45 * math.cos(min(1, r) * math.pi / 2) - 0.25 * max(0, dx)
        lit = mix([96, 56, 40], [236, 188, 160], shade)
        return [v + grain(4) for v in lit]

    # Night: a dim lamp's glow over dark blue-green ground.
    def dark(x, y):
        d = math.hypot(x - W * 0.7, y - H * 0.3) / W
        glow = math.exp(-d * d * 30)
        base = mix([4, 8, 14], [18, 26, 20], y / H)
        return [b + g * 90 + grain(2) for b, g in zip(base, [1.0, 0.8, 0.45])]

    # Saturated overlapping discs.
    discs = [(0.25, 0.3, [255, 0, 40]), (0.55, 0.35, [0, 200, 255]), (0.4, 0.7, [255, 220, 0]),
             (0.75, 0.65, [160, 0, 255]), (0.85, 0.2, [0, 255, 90])]

    def saturated(x, y):
        colour = [30, 30, 30]
        for cx, cy, c in discs:
            if math.hypot(x / W - cx, (y / H - cy) * H / W) < 0.17:
                colour = c
        return [v + grain(2) for v in colour]

    # A lavender dusk sky over a dark hill.
    def lavender(x, y):
        hill = H * (0.75 + 0.06 * math.sin(x / W * 5))
        if y > hill:
            return [v + grain(3) for v in [40, 36, 52]]
        return [v + grain(1.5) for v in mix([150, 170, 230], [228, 196, 226], y / hill)]

    for name, pixel in [("hues", hues), ("skin", skin), ("dark", dark), ("saturated", saturated), ("lavender", lavender)]:
        write(folder, name, pixel)


if __name__ == "__main__":
    main()
