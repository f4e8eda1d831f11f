#!/usr/bin/env python3
"""Draw the program's icon, "2ⁿ" on a rounded blue square, in every size it ships.

    pkg/icons/ru.qot2009.Stepeni.svg          scalable, for menus
    pkg/icons/32x32/ru.qot2009.Stepeni.png    the window icon: 16 colours, palette PNG
    pkg/icons/<N>x<N>/ru.qot2009.Stepeni.png  N = 48, 64, 128, 256: full colour

The drawing is defined once, on a 32-unit grid (a 32 x 32 pixel icon has one
unit per pixel), as a rounded square with a one-unit border and two stroked
glyphs made of straight segments and circular arcs. The SVG states that
geometry directly; the PNGs are rendered from it with distance-based
anti-aliasing, so every size shows the same picture. The 32 x 32 icon is then
mapped onto a fixed palette of at most 16 colours.

Python 3 standard library only; the output is a pure function of this file:

    python3 tools/make_icons.py          rewrite the files
    python3 tools/make_icons.py --check  exit 1 if a committed file differs
"""

import math
import pathlib
import struct
import sys
import zlib

APP_ID = "ru.qot2009.Stepeni"
ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT_DIR = ROOT / "pkg" / "icons"
FULL_COLOUR_SIZES = (48, 64, 128, 256)
WINDOW_ICON_SIZE = 32

# Colours, (r, g, b).
BORDER = (0x12, 0x2f, 0x63)
FILL = (0x23, 0x58, 0xad)
BASE = (0xff, 0xff, 0xff)      # the "2"
EXPONENT = (0xff, 0xc7, 0x3a)  # the "n"

# The square: units 1..31 each way, corner radius 6, border 1.
BOX_CENTRE = 16.0
BOX_HALF = 15.0
BOX_RADIUS = 6.0
BORDER_WIDTH = 1.0

# Glyphs as (half stroke width, colour, pieces). A piece is
# ("line", x0, y0, x1, y1) or ("arc", cx, cy, r, from_deg, to_deg), angles
# counter-clockwise from +x with y pointing down the picture, the arc running
# clockwise on screen from from_deg down to to_deg. Strokes have round caps.
TWO = (1.75, BASE, [
    ("arc", 12.0, 13.0, 5.0, 160.0, -38.0),
    ("line", 12.0 + 5.0 * math.cos(math.radians(-38.0)), 13.0 - 5.0 * math.sin(math.radians(-38.0)),
     6.9, 25.2),
    ("line", 6.9, 25.2, 18.2, 25.2),
])
N = (1.2, EXPONENT, [
    ("line", 20.7, 7.4, 20.7, 14.8),
    ("arc", 23.75, 10.6, 3.05, 180.0, 0.0),
    ("line", 26.8, 10.6, 26.8, 14.8),
])
GLYPHS = (TWO, N)


def clamp01(v):
    return 0.0 if v < 0.0 else 1.0 if v > 1.0 else v


def box_distance(x, y):
    """Signed distance to the rounded square's outline, negative inside."""
    qx = abs(x - BOX_CENTRE) - (BOX_HALF - BOX_RADIUS)
    qy = abs(y - BOX_CENTRE) - (BOX_HALF - BOX_RADIUS)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - BOX_RADIUS


def arc_point(cx, cy, r, deg):
    return cx + r * math.cos(math.radians(deg)), cy - r * math.sin(math.radians(deg))


def piece_distance(piece, x, y):
    if piece[0] == "line":
        _, ax, ay, bx, by = piece
        dx, dy = bx - ax, by - ay
        t = clamp01(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy))
        return math.hypot(x - ax - t * dx, y - ay - t * dy)
    _, cx, cy, r, start, end = piece
    angle = math.degrees(math.atan2(cy - y, x - cx))
    # Walk clockwise from start: the point is on the arc when its angle is
    # within (start - end) degrees of start, going down.
    if (start - angle) % 360.0 <= start - end:
        return abs(math.hypot(x - cx, y - cy) - r)
    return min(math.hypot(x - px, y - py)
               for px, py in (arc_point(cx, cy, r, start), arc_point(cx, cy, r, end)))


def over(top, alpha, bottom):
    return tuple(b + (t - b) * alpha for t, b in zip(top, bottom))


def render(size):
    """Straight-alpha RGBA floats (0..1 alpha, 0..255 colour), rows top to bottom."""
    scale = size / 32.0
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            # Pixel centre in units; coverage from the distance in pixels.
            x, y = (px + 0.5) / scale, (py + 0.5) / scale
            d = box_distance(x, y) * scale
            alpha = clamp01(0.5 - d)
            if alpha == 0.0:
                row.append((0.0, 0.0, 0.0, 0.0))
                continue
            colour = over(FILL, clamp01(0.5 - (d + BORDER_WIDTH * scale)), BORDER)
            for half, ink, pieces in GLYPHS:
                dist = min(piece_distance(p, x, y) for p in pieces) - half
                colour = over(ink, clamp01(0.5 - dist * scale), colour)
            row.append(colour + (alpha,))
        rows.append(row)
    return rows


def window_palette():
    """The 32 x 32 icon's colours: straight RGBA bytes, at most 16."""
    entries = [(0, 0, 0, 0)]
    entries += [BORDER + (round(255 * a),) for a in (1 / 3, 2 / 3, 1.0)]
    entries += [over(FILL, 0.5, BORDER) + (255,), FILL + (255,)]
    entries += [over(BASE, a, FILL) + (255,) for a in (0.25, 0.5, 0.75, 1.0)]
    entries += [over(EXPONENT, a, FILL) + (255,) for a in (1 / 3, 2 / 3, 1.0)]
    entries = [tuple(int(round(v)) for v in e) for e in entries]
    assert len(set(entries)) == len(entries) <= 16
    return entries


def nearest(palette, rgba):
    """Index of the palette entry closest to rgba, compared premultiplied."""
    r, g, b, a = rgba

    def premultiplied(e):
        return e[0] * e[3] / 255.0, e[1] * e[3] / 255.0, e[2] * e[3] / 255.0, float(e[3])

    want = (r * a, g * a, b * a, a * 255.0)
    return min(range(len(palette)),
               key=lambda i: sum((p - w) ** 2 for p, w in zip(premultiplied(palette[i]), want)))


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, colour_type, raw_rows, extra_chunks=()):
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    data = b"".join(b"\x00" + row for row in raw_rows)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header)
            + b"".join(png_chunk(k, v) for k, v in extra_chunks)
            + png_chunk(b"IDAT", zlib.compress(data, 9)) + png_chunk(b"IEND", b""))


def rgba_png(size):
    raw = [bytes(int(round(c)) for p in row for c in (p[0], p[1], p[2], p[3] * 255.0))
           for row in render(size)]
    return png(size, size, 6, raw)


def palette_png(size):
    palette = window_palette()
    raw = [bytes(nearest(palette, p) for p in row) for row in render(size)]
    plte = b"".join(bytes(e[:3]) for e in palette)
    trns = bytes(e[3] for e in palette)
    return png(size, size, 3, raw, [(b"PLTE", plte), (b"tRNS", trns)])


def hex_colour(rgb):
    return "#%02x%02x%02x" % rgb


def svg_path(pieces):
    out = []
    for piece in pieces:
        if piece[0] == "line":
            _, x0, y0, x1, y1 = piece
            start, end = (x0, y0), (x1, y1)
            step = "L %.3f %.3f" % end
        else:
            _, cx, cy, r, a0, a1 = piece
            start, end = arc_point(cx, cy, r, a0), arc_point(cx, cy, r, a1)
            large = 1 if a0 - a1 > 180.0 else 0
            step = "A %.3f %.3f 0 %d 1 %.3f %.3f" % (r, r, large, end[0], end[1])
        if not out or math.hypot(start[0] - last[0], start[1] - last[1]) > 1e-6:
            out.append("M %.3f %.3f" % start)
        out.append(step)
        last = end
    return " ".join(out)


def svg():
    inset = BORDER_WIDTH / 2
    side = 2 * BOX_HALF - BORDER_WIDTH
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">',
        '  <title>2ⁿ</title>',
        '  <rect x="%.3f" y="%.3f" width="%.3f" height="%.3f" rx="%.3f" fill="%s" stroke="%s" stroke-width="%.3f"/>'
        % (BOX_CENTRE - BOX_HALF + inset, BOX_CENTRE - BOX_HALF + inset, side, side,
           BOX_RADIUS - inset, hex_colour(FILL), hex_colour(BORDER), BORDER_WIDTH),
    ]
    for half, ink, pieces in GLYPHS:
        lines.append('  <path d="%s" fill="none" stroke="%s" stroke-width="%.3f" '
                     'stroke-linecap="round" stroke-linejoin="round"/>'
                     % (svg_path(pieces), hex_colour(ink), 2 * half))
    lines.append("</svg>")
    return ("\n".join(lines) + "\n").encode("utf-8")


def outputs():
    files = {OUT_DIR / (APP_ID + ".svg"): svg()}
    files[OUT_DIR / ("%dx%d" % (WINDOW_ICON_SIZE, WINDOW_ICON_SIZE)) / (APP_ID + ".png")] = \
        palette_png(WINDOW_ICON_SIZE)
    for size in FULL_COLOUR_SIZES:
        files[OUT_DIR / ("%dx%d" % (size, size)) / (APP_ID + ".png")] = rgba_png(size)
    return files


def main(argv):
    check = argv[1:] == ["--check"]
    if argv[1:] and not check:
        print(__doc__, file=sys.stderr)
        return 2
    stale = []
    for path, data in outputs().items():
        if check:
            if not path.exists() or path.read_bytes() != data:
                stale.append(path.relative_to(ROOT))
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(data)
    for path in stale:
        print("out of date: %s" % path, file=sys.stderr)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
