#!/usr/bin/env python3
"""Draws the board window's six 128 x 128 pictures and the program's icon
and writes them as PNG.

Standard library only: every pixel is computed here (four by four samples per
pixel for smooth edges) and written as 8-bit RGBA through zlib.

    python3 draw_pictures.py [output folder [names...]]
        (default: this folder, every picture)

Pieces: a disc seen slightly from above, a darker rim below it for depth, a
raised centre ring, a light from the upper left and a soft shadow; kings
carry a gold crown. Squares: a warm light wood and a dark green, both with
a faint grain so that large boards do not look flat.
"""
import math
import os
import struct
import sys
import zlib

SIZE = 128
SUB = 4  # samples per pixel along each axis


def write_png(path, rows):
    """rows: SIZE lists of (r, g, b, a) tuples with 0..255 integers."""
    raw = bytearray()
    for row in rows:
        raw.append(0)  # filter type None
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", header))
        f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        f.write(chunk(b"IEND", b""))


def clamp(v):
    return max(0, min(255, int(round(v))))


def mix(c1, c2, t):
    return tuple(a + (b - a) * t for a, b in zip(c1, c2))


def over(top, bottom):
    """Porter-Duff 'over' of two straight-alpha colours (r, g, b, a in 0..1)."""
    ta, ba = top[3], bottom[3]
    a = ta + ba * (1 - ta)
    if a <= 0:
        return (0.0, 0.0, 0.0, 0.0)
    rgb = [(top[i] * ta + bottom[i] * ba * (1 - ta)) / a for i in range(3)]
    return (rgb[0], rgb[1], rgb[2], a)


# The crown, in units of the disc radius around the disc centre: a band and
# three points, as a polygon, plus three jewels.
CROWN = [(-0.46, 0.22), (-0.50, -0.26), (-0.27, -0.02), (0.0, -0.36),
         (0.27, -0.02), (0.50, -0.26), (0.46, 0.22)]
JEWELS = [(-0.50, -0.30), (0.0, -0.40), (0.50, -0.30)]


def inside_polygon(x, y, poly):
    inside = False
    j = len(poly) - 1
    for i in range(len(poly)):
        xi, yi = poly[i]
        xj, yj = poly[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def piece_sample(x, y, base, dark, light, king):
    """Colour (r, g, b in 0..255, a in 0..1) of one sample of a piece."""
    cx, cy = 64.0, 60.0
    radius = 52.0
    thickness = 7.0
    colour = (0.0, 0.0, 0.0, 0.0)
    # Soft shadow under the piece.
    sd = math.hypot(x - cx - 3, (y - cy - thickness - 4) * 1.05)
    if sd < radius + 6:
        shade = min(1.0, (radius + 6 - sd) / 10.0) * 0.45
        colour = over((0, 0, 0, shade), colour)
    # The side of the disc: the body from cy to cy + thickness.
    for offset in (thickness, thickness / 2, 0):
        d = math.hypot(x - cx, y - cy - offset)
        if d <= radius:
            t = 0.55 + 0.45 * (offset / thickness)
            colour = over(tuple(dark[i] * (1.25 - 0.5 * t) for i in range(3)) + (1.0,), colour)
    d = math.hypot(x - cx, y - cy)
    if d > radius:
        return colour
    # Top face: light from the upper left, a rim and a raised centre ring.
    nx, ny = (x - cx) / radius, (y - cy) / radius
    light_amount = max(0.0, 1.0 - math.hypot(nx + 0.45, ny + 0.5) * 0.8)
    face = mix(base, light, light_amount * 0.75)
    r = d / radius
    if r > 0.90:
        face = mix(face, dark, (r - 0.90) / 0.10 * 0.7)
    elif 0.62 < r < 0.70:
        face = mix(face, dark, 0.45 * (1 - abs(r - 0.66) / 0.04))
    elif 0.70 <= r < 0.76:
        face = mix(face, light, 0.35 * (1 - abs(r - 0.73) / 0.03))
    if king:
        kx, ky = nx / 0.95, ny / 0.95
        gold, gold_dark = (240, 196, 60), (150, 105, 20)
        if inside_polygon(kx, ky, CROWN):
            g = mix(gold, (255, 240, 170), max(0.0, -ky) * 0.8)
            if ky > 0.10:
                g = mix(g, gold_dark, 0.5)
            face = g
        for jx, jy in JEWELS:
            if math.hypot(kx - jx, ky - jy) < 0.08:
                face = (250, 250, 235)
    return over(tuple(face) + (1.0,), colour)


def square_sample(x, y, base, grain):
    wave = math.sin(y * 0.21 + math.sin(x * 0.05) * 2.0) * 0.5 + math.sin(y * 0.047 + x * 0.013) * 0.5
    return tuple(base[i] + grain * wave for i in range(3)) + (1.0,)


def render(sample):
    rows = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]
            for j in range(SUB):
                for i in range(SUB):
                    r, g, b, a = sample(px + (i + 0.5) / SUB, py + (j + 0.5) / SUB)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SUB * SUB
            a = acc[3] / n
            if a <= 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((clamp(acc[0] / acc[3]), clamp(acc[1] / acc[3]), clamp(acc[2] / acc[3]), clamp(a * 255)))
        rows.append(row)
    return rows


def icon_sample(x, y):
    """The program's icon: a red king on a corner of the board, a tile with
    rounded corners (transparent outside) of two light and two dark squares."""
    inset, corner = 6.0, 18.0
    lo, hi = inset, SIZE - inset
    qx = min(max(x, lo + corner), hi - corner)
    qy = min(max(y, lo + corner), hi - corner)
    if math.hypot(x - qx, y - qy) > corner:
        return (0.0, 0.0, 0.0, 0.0)
    dark = (x < SIZE / 2) != (y < SIZE / 2)
    tile = square_sample(x, y, (58, 112, 70), 5.0) if dark else square_sample(x, y, (236, 214, 170), 6.0)
    # The king, drawn at 80 percent around the tile's centre.
    scale = 0.8
    px = 64.0 + (x - 64.0) / scale
    py = 62.0 + (y - 64.0) / scale
    return over(piece_sample(px, py, *RED, king=True), tile)


RED = ((200, 30, 36), (110, 12, 16), (255, 120, 110))
WHITE = ((232, 228, 214), (150, 144, 128), (255, 255, 250))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    pictures = {
        "rcheck.png": lambda x, y: piece_sample(x, y, *RED, king=False),
        "wcheck.png": lambda x, y: piece_sample(x, y, *WHITE, king=False),
        "rking.png": lambda x, y: piece_sample(x, y, *RED, king=True),
        "wking.png": lambda x, y: piece_sample(x, y, *WHITE, king=True),
        "wsquare.png": lambda x, y: square_sample(x, y, (236, 214, 170), 6.0),
        "bsquare.png": lambda x, y: square_sample(x, y, (58, 112, 70), 5.0),
        "corvane.png": icon_sample,
    }
    only = sys.argv[2:]  # names to draw; all when none are given
    for name, sample in pictures.items():
        if only and name not in only:
            continue
        write_png(os.path.join(out, name), render(sample))
        print("wrote", name)


if __name__ == "__main__":
    main()
