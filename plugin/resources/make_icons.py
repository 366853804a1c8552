#!/usr/bin/env python3
"""Writes the product bitmaps Corvane_24x24.bmp and Corvane_48x48.bmp: an
open ring, the product's mark, on a transparent ground (32-bit BGRA,
bottom-up rows).

    cd plugin/resources && python3 make_icons.py
"""
import math
import struct

MARK = (0xC3, 0x61, 0x38)  # blue, as B, G, R


def pixel(size, x, y):
    cx = cy = (size - 1) / 2
    r = math.hypot(x - cx, y - cy)
    angle = math.degrees(math.atan2(cy - y, x - cx))
    outer, inner = size * 0.46, size * 0.26
    # The ring opens to the right, as a "C".
    if inner <= r <= outer and not -40 <= angle <= 40:
        alpha = min(1.0, outer - r + 0.5, r - inner + 0.5)
        return MARK + (round(255 * max(0.0, alpha)),)
    return (0, 0, 0, 0)


def write(size):
    rows = b"".join(
        bytes(c for x in range(size) for c in pixel(size, x, y)) for y in reversed(range(size)))
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 32, 0, len(rows), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(rows), 0, 0, 14 + len(info))
    with open(f"Corvane_{size}x{size}.bmp", "wb") as out:
        out.write(header + info + rows)


for size in (24, 48):
    write(size)
