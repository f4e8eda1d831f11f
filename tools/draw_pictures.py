#!/usr/bin/env python3
"""Draw the program's two pictures as binary PPM files in tools/pictures/.

    startup.ppm  105 x 89  the curve y = 2^x with the exact powers 2^0..2^3
    credits.ppm   51 x 75  a head-and-shoulders portrait, blue and green only

Image pixel (x, y) here is data column x + 1, data row y + 1 of the picture
rows, so the part the program shows is x 0..95, y 0..87 of the startup image
and x 0..49, y 0..73 of the credits image; the rest continues the drawing.

Python 3 standard library only. The output is a pure function of this file;
run tools/make_picture_rows.py afterwards to refresh pictures/picture_rows.cpp.
"""

import math
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
OUT_DIR = HERE / "pictures"

SUBSAMPLES = 4  # per axis, for the anti-aliased shapes


class Canvas:
    def __init__(self, width, height, colour):
        self.width = width
        self.height = height
        self.px = [[tuple(float(v) for v in colour) for _ in range(width)] for _ in range(height)]

    def put(self, x, y, colour, alpha=1.0):
        if 0 <= x < self.width and 0 <= y < self.height and alpha > 0.0:
            old = self.px[y][x]
            self.px[y][x] = tuple(o + (n - o) * alpha for o, n in zip(old, colour))

    def hline(self, x0, x1, y, colour):
        for x in range(x0, x1 + 1):
            self.put(x, y, colour)

    def vline(self, x, y0, y1, colour):
        for y in range(y0, y1 + 1):
            self.put(x, y, colour)

    def shape(self, inside, colour, box=None):
        """Blend colour by the covered fraction of each pixel; inside(x, y) tests a point."""
        x0, y0, x1, y1 = box if box else (0, 0, self.width - 1, self.height - 1)
        x0, y0 = max(0, x0), max(0, y0)
        x1, y1 = min(self.width - 1, x1), min(self.height - 1, y1)
        n = SUBSAMPLES
        offsets = [(i + 0.5) / n for i in range(n)]
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                hits = sum(1 for oy in offsets for ox in offsets if inside(x + ox, y + oy))
                if hits:
                    self.put(x, y, colour, hits / (n * n))

    def shade(self, colour_at):
        """Replace every pixel by colour_at(x, y) evaluated at its centre."""
        for y in range(self.height):
            for x in range(self.width):
                self.px[y][x] = colour_at(x + 0.5, y + 0.5)

    def write_ppm(self, path):
        data = bytearray()
        for row in self.px:
            for colour in row:
                data.extend(max(0, min(255, int(round(v)))) for v in colour)
        header = f"P6\n{self.width} {self.height}\n255\n".encode("ascii")
        path.write_bytes(header + bytes(data))


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def stroke(points, half_width):
    """Point test for a polyline drawn with round joins and caps."""
    segments = list(zip(points, points[1:])) or [(points[0], points[0])]

    def inside(x, y):
        return any(segment_distance(x, y, ax, ay, bx, by) <= half_width for (ax, ay), (bx, by) in segments)

    return inside


def bounds(points, margin):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return (int(min(xs) - margin) - 1, int(min(ys) - margin) - 1, int(max(xs) + margin) + 1, int(max(ys) + margin) + 1)


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def arc(cx, cy, r, start_deg, end_deg, steps=24):
    """Points of a circular arc; angles in degrees, y pointing down as on screen."""
    return [
        (cx + r * math.cos(math.radians(a)), cy + r * math.sin(math.radians(a)))
        for a in (start_deg + (end_deg - start_deg) * i / steps for i in range(steps + 1))
    ]


# 3 x 5 digits for the axis labels; "#" is ink.
DIGITS = {
    "0": ["###", "#.#", "#.#", "#.#", "###"],
    "1": [".#.", "##.", ".#.", ".#.", "###"],
    "2": ["##.", "..#", ".#.", "#..", "###"],
    "3": ["##.", "..#", ".#.", "..#", "##."],
    "4": ["#.#", "#.#", "###", "..#", "..#"],
    "8": ["###", "#.#", "###", "#.#", "###"],
}


def text(canvas, x, y, digits, colour):
    for ch in digits:
        for dy, line in enumerate(DIGITS[ch]):
            for dx, cell in enumerate(line):
                if cell == "#":
                    canvas.put(x + dx, y + dy, colour)
        x += 4


# ---------------------------------------------------------------- startup

STARTUP_SIZE = (105, 89)

PAPER = (255, 255, 255)
GRID = (218, 230, 243)
GUIDE = (120, 144, 186)
AXIS = (44, 54, 76)
CURVE = (206, 44, 32)
DOT = (150, 24, 18)
TITLE = (28, 58, 138)

ORIGIN_X = 34  # pixel column of x = 0
ORIGIN_Y = 79  # pixel row of y = 0
UNIT_X = 18    # pixels per unit of x
UNIT_Y = 9     # pixels per unit of y


def to_pixel(u, v):
    """Centre of the pixel that plots the point (u, v)."""
    return ORIGIN_X + UNIT_X * u + 0.5, ORIGIN_Y - UNIT_Y * v + 0.5


def draw_startup():
    width, height = STARTUP_SIZE
    c = Canvas(width, height, PAPER)

    # Grid: a 9-pixel square mesh aligned with the axes.
    for x in range(ORIGIN_X % 9, width, 9):
        c.vline(x, 0, height - 1, GRID)
    for y in range(ORIGIN_Y % 9, height, 9):
        c.hline(0, width - 1, y, GRID)

    # Dashed guides from each exact power to both axes.
    for n in (1, 2, 3):
        gx = ORIGIN_X + UNIT_X * n
        gy = ORIGIN_Y - UNIT_Y * 2 ** n
        for y in range(gy, ORIGIN_Y):
            if (ORIGIN_Y - y) % 4 < 2:
                c.put(gx, y, GUIDE)
        for x in range(ORIGIN_X + 1, gx):
            if (x - ORIGIN_X) % 4 < 2:
                c.put(x, gy, GUIDE)

    # Axes with arrow heads and ticks.
    c.hline(0, 94, ORIGIN_Y, AXIS)
    c.vline(ORIGIN_X, 1, height - 1, AXIS)
    for i in range(1, 4):
        c.vline(94 - i, ORIGIN_Y - i, ORIGIN_Y + i, AXIS)
        c.hline(ORIGIN_X - i, ORIGIN_X + i, 1 + i, AXIS)
    for n in (-1, 1, 2, 3):
        c.vline(ORIGIN_X + UNIT_X * n, ORIGIN_Y - 1, ORIGIN_Y + 1, AXIS)
    for v in range(1, 9):
        c.hline(ORIGIN_X - 1, ORIGIN_X + 1, ORIGIN_Y - UNIT_Y * v, AXIS)

    # Labels: 0 at the origin, n below the x-axis, 2^n left of the y-axis.
    text(c, ORIGIN_X - 5, ORIGIN_Y + 3, "0", AXIS)
    for n in (1, 2, 3):
        text(c, ORIGIN_X + UNIT_X * n - 1, ORIGIN_Y + 3, str(n), AXIS)
    for v in (2, 4, 8):
        text(c, ORIGIN_X - 5, ORIGIN_Y - UNIT_Y * v - 2, str(v), AXIS)

    # The curve y = 2^x, from the left edge until it leaves the top.
    points = []
    u = (-1.0 - ORIGIN_X) / UNIT_X
    while True:
        px, py = to_pixel(u, 2.0 ** u)
        points.append((px, py))
        if py < -3:
            break
        u += 0.02
    c.shape(stroke(points, 1.15), CURVE, bounds(points, 2))

    # The exact powers 2^0 .. 2^3, ringed in paper so they stand off the curve.
    for n in range(4):
        px, py = to_pixel(n, 2 ** n)
        box = (int(px) - 5, int(py) - 5, int(px) + 5, int(py) + 5)
        c.shape(disc(px, py, 3.4), PAPER, box)
        c.shape(disc(px, py, 2.5), DOT, box)

    # Title "2^n" in the empty upper left: a stroked two and a red superscript n.
    two = arc(12.5, 16.5, 6.0, 200, 360 + 25, 20) + [(6.5, 33.0), (19.5, 33.0)]
    c.shape(stroke(two, 1.6), TITLE, bounds(two, 2))
    n_stem = [(23.0, 10.0), (23.0, 20.0)]
    n_arch = [(23.0, 13.0)] + arc(26.0, 13.0, 3.0, 180, 360, 10) + [(29.0, 20.0)]
    c.shape(stroke(n_stem, 1.2), CURVE, bounds(n_stem, 2))
    c.shape(stroke(n_arch, 1.2), CURVE, bounds(n_arch, 2))
    return c


# ---------------------------------------------------------------- credits

CREDITS_SIZE = (51, 75)

HALO = (0, 236, 255)
SKY_TOP = (0, 170, 214)
SKY_BOTTOM = (0, 86, 150)
FIGURE = (0, 26, 62)
SHIRT = (0, 200, 212)
TIE = (0, 70, 150)
LAPEL = (0, 64, 112)


def draw_credits():
    width, height = CREDITS_SIZE
    c = Canvas(width, height, SKY_TOP)

    # Background: a vertical gradient brightened into a halo behind the head.
    def sky(x, y):
        t = min(1.0, y / 74.0)
        base = [a + (b - a) * t for a, b in zip(SKY_TOP, SKY_BOTTOM)]
        glow = max(0.0, 1.0 - math.hypot(x - 25.0, (y - 25.0) * 0.9) / 24.0)
        glow = glow * glow * (3 - 2 * glow)
        return tuple(b + (h - b) * glow for b, h in zip(base, HALO))

    c.shade(sky)

    head = ellipse(25.0, 24.0, 10.5, 13.0)
    ears = [ellipse(14.8, 26.0, 2.2, 3.6), ellipse(35.2, 26.0, 2.2, 3.6)]
    hair = ellipse(25.0, 19.0, 11.5, 9.5)

    def neck(x, y):
        return 33.0 <= y <= 50.0 and abs(x - 25.0) <= 4.6

    def shoulders(x, y):
        # A rounded trapezoid: straight sides, round top corners.
        if y < 44.0:
            return False
        top, radius = 44.0, 14.0
        left, right = 1.5 - (y - top) * 0.12, 49.5 + (y - top) * 0.12
        if not left <= x <= right:
            return False
        for cx in (left + radius, right - radius):
            if (x < cx if cx < 25 else x > cx) and y < top + radius:
                return (x - cx) ** 2 + (y - top - radius) ** 2 <= radius * radius
        return True

    def figure(x, y):
        return head(x, y) or hair(x, y) or any(e(x, y) for e in ears) or neck(x, y) or shoulders(x, y)

    c.shape(figure, FIGURE)

    # Shirt opening with a tie, framed by the jacket's lapels.
    def shirt(x, y):
        return 43.0 <= y <= 59.0 and abs(x - 25.0) <= (59.0 - y) * 0.36

    def tie(x, y):
        if 43.0 <= y <= 46.0:
            return abs(x - 25.0) <= 1.8 - (y - 43.0) * 0.2
        return 46.0 < y <= 57.0 and abs(x - 25.0) <= 1.2 + (y - 46.0) * 0.1 - max(0.0, y - 54.5) * 1.0

    c.shape(shirt, SHIRT, (15, 39, 35, 60))
    c.shape(tie, TIE, (20, 39, 30, 60))
    for side in (-1, 1):
        lapel = [(25.0 + side * 8.0, 44.5), (25.0 + side * 5.5, 51.0), (25.0, 61.5)]
        c.shape(stroke(lapel, 0.5), LAPEL, bounds(lapel, 2))
    return c


def main():
    OUT_DIR.mkdir(exist_ok=True)
    draw_startup().write_ppm(OUT_DIR / "startup.ppm")
    draw_credits().write_ppm(OUT_DIR / "credits.ppm")
    return 0


if __name__ == "__main__":
    sys.exit(main())
