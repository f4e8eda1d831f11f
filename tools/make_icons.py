#!/usr/bin/env python3
"""Render the program's icon, "2ⁿ" on a rounded blue square, in every size it ships.

    pkg/icons/ru.qot2009.Stepeni.svg          the drawing, scalable, for menus (edited by hand)
    pkg/icons/32x32/ru.qot2009.Stepeni.png    the window icon: 16 colours, palette PNG
    pkg/icons/<N>x<N>/ru.qot2009.Stepeni.png  N = 48, 64, 128, 256: full colour
    pkg/icons/ru.qot2009.Stepeni.ico          the Windows icon: 16 to 256 px, full colour,
                                              each size a PNG inside

rsvg-convert (Debian's librsvg2-bin) renders the SVG at each size. The 32 x 32
icon is then mapped onto a fixed palette of at most 16 colours made from the
drawing's own four colours, whose alpha values are exactly 0, 1/3, 2/3 and 1:
a quantiser left to itself leaves alphas of 1/255 and 254/255, which do not
survive the window system's premultiplied round trip unchanged.

    python3 tools/make_icons.py          rewrite the PNGs
    python3 tools/make_icons.py --check  exit 1 if a committed PNG is not what the SVG renders

The check allows what another version of librsvg renders differently: a root
mean square difference of at most 1 % over the premultiplied channels.
"""

import argparse
import io
import math
import pathlib
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

from PIL import Image

APP_ID = "ru.qot2009.Stepeni"
ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT_DIR = ROOT / "pkg" / "icons"
SVG = OUT_DIR / (APP_ID + ".svg")
FULL_COLOUR_SIZES = (48, 64, 128, 256)
ICO = OUT_DIR / (APP_ID + ".ico")
ICO_SIZES = (16, 24, 32, 48, 64, 128, 256)
WINDOW_ICON_SIZE = 32
CHECK_TOLERANCE = 0.01  # RMSE as a fraction of full scale


class IconError(Exception):
    pass


def hex_rgb(text):
    return tuple(int(text[i : i + 2], 16) for i in (1, 3, 5))


def drawing_colours():
    """The square's border and fill, then the two glyphs' inks, from the SVG."""
    ns = {"svg": "http://www.w3.org/2000/svg"}
    root = ET.parse(SVG).getroot()
    square = root.find("svg:rect", ns)
    glyphs = root.findall("svg:path", ns)
    if square is None or len(glyphs) != 2:
        raise IconError(f"{SVG.name}: expected one rect and two paths")
    return (hex_rgb(square.get("stroke")), hex_rgb(square.get("fill")),
            hex_rgb(glyphs[0].get("stroke")), hex_rgb(glyphs[1].get("stroke")))


def over(top, alpha, bottom):
    return tuple(b + (t - b) * alpha for t, b in zip(top, bottom))


def window_palette():
    """The 32 x 32 icon's colours: straight RGBA bytes, at most 16."""
    border, fill, base, exponent = drawing_colours()
    entries = [(0, 0, 0, 0)]
    entries += [border + (round(255 * a),) for a in (1 / 3, 2 / 3, 1.0)]
    entries += [over(fill, 0.5, border) + (255,), fill + (255,)]
    entries += [over(base, a, fill) + (255,) for a in (0.25, 0.5, 0.75, 1.0)]
    entries += [over(exponent, a, fill) + (255,) for a in (1 / 3, 2 / 3, 1.0)]
    entries = [tuple(int(round(v)) for v in e) for e in entries]
    assert len(set(entries)) == len(entries) <= 16
    return entries


def premultiplied(rgba):
    r, g, b, a = rgba
    return r * a / 255.0, g * a / 255.0, b * a / 255.0, float(a)


def nearest(palette, rgba):
    """Index of the palette entry closest to rgba, compared premultiplied."""
    want = premultiplied(rgba)
    return min(range(len(palette)),
               key=lambda i: sum((p - w) ** 2 for p, w in zip(premultiplied(palette[i]), want)))


def render(size):
    """The SVG rendered by rsvg-convert at size x size, as straight RGBA."""
    try:
        done = subprocess.run(["rsvg-convert", "--width", str(size), "--height", str(size), str(SVG)],
                              check=True, capture_output=True)
    except FileNotFoundError:
        raise IconError("rsvg-convert is missing (scripts/install-deps.sh installs librsvg2-bin)") from None
    except subprocess.CalledProcessError as error:
        raise IconError(f"rsvg-convert failed: {error.stderr.decode(errors='replace').strip()}") from None
    with Image.open(io.BytesIO(done.stdout)) as image:
        return image.convert("RGBA")


def palette_icon(size):
    palette = window_palette()
    image = Image.new("P", (size, size))
    image.putpalette([c for e in palette for c in e[:3]])
    image.putdata([nearest(palette, p) for p in render(size).getdata()])
    image.info["transparency"] = bytes(e[3] for e in palette)
    return image


def icons():
    """Each PNG's path and the picture it must hold."""
    files = {OUT_DIR / f"{WINDOW_ICON_SIZE}x{WINDOW_ICON_SIZE}" / (APP_ID + ".png"): palette_icon(WINDOW_ICON_SIZE)}
    for size in FULL_COLOUR_SIZES:
        files[OUT_DIR / f"{size}x{size}" / (APP_ID + ".png")] = render(size)
    return files


def ico_bytes(images):
    """A Windows icon file of the given square pictures, smallest first, each stored as a PNG."""
    pngs = [png_bytes(image) for image in images]
    header = struct.pack("<HHH", 0, 1, len(pngs))
    offset = len(header) + 16 * len(pngs)
    entries = b""
    for image, png in zip(images, pngs):
        side = image.size[0] % 256  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset)
        offset += len(png)
    return header + entries + b"".join(pngs)


def ico_pictures(path):
    """The pictures inside a Windows icon file written by ico_bytes, by size."""
    data = path.read_bytes()
    _, kind, count = struct.unpack_from("<HHH", data)
    if kind != 1:
        raise IconError(f"{path.name}: not an icon file")
    pictures = {}
    for i in range(count):
        _, _, _, _, _, _, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        with Image.open(io.BytesIO(data[offset : offset + length])) as image:
            pictures[image.size[0]] = image.convert("RGBA")
    return pictures


def ico_difference(want):
    """Why the committed icon file is not the pictures `want`, or None."""
    if not ICO.exists():
        return "missing"
    got = ico_pictures(ICO)
    if sorted(got) != sorted(image.size[0] for image in want):
        return f"holds the sizes {sorted(got)}, expected {list(ICO_SIZES)}"
    for image in want:
        why = picture_difference(got[image.size[0]], image)
        if why:
            return f"{image.size[0]} px: {why}"
    return None


def png_bytes(image):
    """The PNG file: 8 bits a channel, or a byte an index for the palette icon."""
    out = io.BytesIO()
    if image.mode == "P":
        image.save(out, "PNG", bits=8, transparency=image.info["transparency"])
    else:
        image.save(out, "PNG", optimize=True)
    return out.getvalue()


def difference(path, want):
    """Why the committed PNG at path is not the picture `want`, or None."""
    if not path.exists():
        return "missing"
    with Image.open(path) as image:
        return picture_difference(image.convert("RGBA"), want)


def picture_difference(got, want):
    """Why the RGBA picture `got` is not the picture `want`, or None."""
    want = want.convert("RGBA")
    if got.size != want.size:
        return f"{got.size[0]} x {got.size[1]}, expected {want.size[0]} x {want.size[1]}"
    squares = sum((g - w) ** 2
                  for gp, wp in zip(got.getdata(), want.getdata())
                  for g, w in zip(premultiplied(gp), premultiplied(wp)))
    rmse = math.sqrt(squares / (4 * want.size[0] * want.size[1])) / 255.0
    if rmse > CHECK_TOLERANCE:
        return f"differs by {100 * rmse:.2f} % RMSE from what the SVG renders"
    return None


def main(argv=None):
    parser = argparse.ArgumentParser(description="Render the PNG and ICO icons from pkg/icons/*.svg.")
    parser.add_argument("--check", action="store_true",
                        help="only report whether the committed icons are what the SVG renders")
    check = parser.parse_args(argv).check
    try:
        files = icons()
        ico = [render(size) for size in ICO_SIZES]
        why = ico_difference(ico) if check else None
    except (OSError, ET.ParseError, IconError, struct.error) as error:
        print(f"make_icons: {error}", file=sys.stderr)
        return 2
    stale = 0
    if check:
        if why:
            print(f"make_icons: {ICO.relative_to(ROOT)}: {why}; run python3 tools/make_icons.py", file=sys.stderr)
            stale += 1
    else:
        ICO.write_bytes(ico_bytes(ico))
    for path, image in files.items():
        if check:
            why = difference(path, image)
            if why:
                print(f"make_icons: {path.relative_to(ROOT)}: {why}; run python3 tools/make_icons.py",
                      file=sys.stderr)
                stale += 1
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(png_bytes(image))
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
