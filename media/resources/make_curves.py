#!/usr/bin/env python3
"""Writes the six tone-curve files of the picture filters (Photoshop .acv
format: version 4, curve count, then per curve a point count and
(output, input) pairs, big-endian 16-bit). Curves: composite, red, green, blue."""
import os
import struct

IDENT = [(0, 0), (255, 255)]
CURVES = {
    # warm highlights, cool shadows, strong S on every channel
    "crossprocess": [[(0, 0), (64, 50), (192, 210), (255, 255)],
                     [(0, 20), (128, 150), (255, 255)],
                     [(0, 0), (90, 70), (200, 220), (255, 255)],
                     [(0, 40), (255, 200)]],
    # faded film: lifted blacks, soft whites
    "02": [[(0, 30), (128, 135), (255, 235)], IDENT, IDENT, [(0, 10), (255, 245)]],
    # cyan-blue cast
    "aqua": [IDENT, [(0, 0), (128, 100), (255, 230)], [(0, 10), (128, 140), (255, 255)],
             [(0, 30), (128, 160), (255, 255)]],
    # sunset: red up, blue down
    "yellow-red": [IDENT, [(0, 20), (128, 170), (255, 255)], [(0, 0), (128, 135), (255, 250)],
                   [(0, 0), (128, 90), (255, 210)]],
    # high contrast S
    "06": [[(0, 0), (70, 45), (128, 128), (186, 212), (255, 255)], IDENT, IDENT, IDENT],
    # purple shadows, green highlights
    "purple-green": [IDENT, [(0, 30), (128, 128), (255, 220)], [(0, 0), (128, 120), (255, 255)],
                     [(0, 40), (128, 130), (255, 210)]],
}

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "curves")
os.makedirs(here, exist_ok=True)
for name, curves in CURVES.items():
    data = struct.pack(">HH", 4, len(curves))
    for points in curves:
        data += struct.pack(">H", len(points))
        for x, y in points:
            data += struct.pack(">HH", y, x)
    with open(os.path.join(here, name + ".acv"), "wb") as f:
        f.write(data)
