#!/usr/bin/env python3
"""Draws the product logo (a mist-violet tile with an owl's face) as a 512x512 RGBA PNG.

Usage: draw_logo.py OUT.png. Needs only the standard library; the result is committed as
public/fernlark.png, so the page build does not run this.
"""
import math
import struct
import sys
import zlib

SIZE = 512
SAMPLES = 2  # per axis, for anti-aliased edges


def rounded_box(x, y, cx, cy, hw, hh, r):
    qx = abs(x - cx) - hw + r
    qy = abs(y - cy) - hh + r
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def circle(x, y, cx, cy, r):
    return math.hypot(x - cx, y - cy) - r


def ellipse(x, y, cx, cy, rx, ry):
    # Not an exact distance, good enough for filled shapes of this size.
    k = math.hypot((x - cx) / rx, (y - cy) / ry)
    return (k - 1.0) * min(rx, ry)


def triangle(x, y, a, b, c):
    def edge(p, q):
        ex, ey = q[0] - p[0], q[1] - p[1]
        length = math.hypot(ex, ey)
        return ((x - p[0]) * ey - (y - p[1]) * ex) / length

    return max(edge(a, b), edge(b, c), edge(c, a))


def mix(c1, c2, t):
    return tuple(a + (b - a) * t for a, b in zip(c1, c2))


TILE_TOP = (0x9a, 0x82, 0xff)
TILE_BOTTOM = (0x4b, 0x32, 0xc9)
FACE = (0xff, 0xfd, 0xf7)
EYE_RING = (0x14, 0x12, 0x2b)
IRIS = (0x72, 0xd9, 0xbf)
BEAK = (0xf2, 0xa4, 0x4a)
MIST = (0xec, 0xe7, 0xff)


def shade(x, y):
    """Colour and coverage (0 or 1) of one sample point."""
    if rounded_box(x, y, 256, 256, 240, 240, 96) > 0:
        return (0, 0, 0), 0.0
    t = min(max((y - 16) / 480, 0.0), 1.0)
    colour = mix(TILE_TOP, TILE_BOTTOM, t)
    # Two bands of mist across the lower part of the tile.
    for cy, amp in ((396, 14), (436, 10)):
        wave = cy + amp * math.sin(x / 46.0)
        if abs(y - wave) < 7:
            colour = mix(colour, MIST, 0.45)
    head = min(
        ellipse(x, y, 256, 268, 150, 138),
        triangle(x, y, (120, 210), (150, 92), (212, 150)),
        triangle(x, y, (392, 210), (300, 150), (362, 92)),
    )
    if head <= 0:
        colour = FACE
    for ex in (196, 316):
        if circle(x, y, ex, 250, 54) <= 0:
            colour = EYE_RING
        if circle(x, y, ex, 250, 40) <= 0:
            colour = IRIS
        if circle(x, y, ex, 250, 20) <= 0:
            colour = EYE_RING
        if circle(x, y, ex + 8, 242, 7) <= 0:
            colour = FACE
    if triangle(x, y, (236, 300), (276, 300), (256, 340)) <= 0:
        colour = BEAK
    return colour, 1.0


def render():
    rows = []
    step = 1.0 / SAMPLES
    for py in range(SIZE):
        row = bytearray([0])  # filter type: none
        for px in range(SIZE):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    colour, cover = shade(px + (sx + 0.5) * step, py + (sy + 0.5) * step)
                    r += colour[0] * cover
                    g += colour[1] * cover
                    b += colour[2] * cover
                    a += cover
            n = SAMPLES * SAMPLES
            if a > 0:
                row += bytes((round(r / a), round(g / a), round(b / a), round(255 * a / n)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def png(pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: draw_logo.py OUT.png")
    with open(sys.argv[1], "wb") as out:
        out.write(png(render()))
