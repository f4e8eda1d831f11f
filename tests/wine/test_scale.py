"""The Windows build at 144 and 192 dots per inch (the prefix's LogPixels,
set before the program starts): Qt scales the layout by 1.5 and 2, draws
text at the device's resolution and the pictures pixel for pixel, without
blur. Each density has a stack of its own, on a screen large enough for the
window at 2x; the 1x window is the suite's own."""

import copy
import math
from types import SimpleNamespace

import pytest
from PIL import Image, ImageChops

import desktop_driver as ds
import wine_session
from test_wine import close_cleanly, ink_box, box_size
from test_window_rect import scaled_rect, window_rect

SCALES = {144: 1.5, 192: 2.0}
SCREEN = "2400x1800x24"
# The outer rectangle is the layout's scaled; the client area is what Wine's
# own caption and borders leave of it, and Wine sizes them for each density
# itself (caption 23, 33 and 42 px, borders 4, 5 and 5 px at 1x, 1.5x and
# 2x): the client's width and height miss the 1x ones scaled by up to 6 and
# 7 px.
FRAME_SLACK = 8
# A caption drawn at the device's resolution, against the 1x caption scaled
# up. Pixel-scaled, many of its rows and columns repeat their neighbours:
# measured under Wine 8 on the caption "97", 0.15 at 1.5x and 0.03 at 2x
# drawn, 0.42 and 0.58 pixel-scaled. Stretched smoothly, it is close to the 1x
# caption so stretched: mean grey-level differences 51 at 1.5x and 76 at 2x
# drawn, 0 (bilinear) and 9.5 and 11 (bicubic, 1.5x and 2x) stretched.
DUPLICATED_LINES = 0.3
COPY_DIFFERENCE = 25


@pytest.fixture(scope="module")
def one_times(start, layout):
    """The 1x client area, as the suite's own stack shows it."""
    app = start()
    app.move(*layout.background_points[0])
    geometry = app.geometry()
    image = app.image(0, 0, geometry[2], geometry[3])
    close_cleanly(app)
    return SimpleNamespace(size=geometry[2:], image=image)


def scaled_layout(layout, scale):
    """LAYOUT for the App's checks at SCALE: only its heading point moves."""
    scaled = copy.copy(layout)
    heading = layout.controls["Label1"]
    scaled.heading_point = (math.ceil(heading.x * scale) + 2, math.ceil(heading.y * scale) + 2)
    return scaled


@pytest.fixture(scope="module", params=sorted(SCALES), ids=lambda dpi: f"{dpi}dpi")
def scaled(request, host_layout, windows_exe):
    """The program on a fresh stack whose prefix has LogPixels at the param's
    density, its window up: its scale, the App, the client area's size and image."""
    dots_per_inch = request.param
    scale = SCALES[dots_per_inch]
    ds.require_tools("Xvfb", "openbox")
    session = ds.Session()
    wine = None
    try:
        server = ds.XServer(session, screen=SCREEN)
        server.input.pace = wine_session.INPUT_PACE
        wm = ds.WindowManager(session, server)
        wine = wine_session.Wine(session, server, dots_per_inch=dots_per_inch)
        layout = scaled_layout(wine_session.on_button_face(host_layout, wine), scale)
        app = wine.start(server, wm, layout, windows_exe)
        app.move(1, 1)  # off the window: no hover, no caret change
        geometry = app.geometry()
        yield SimpleNamespace(scale=scale, app=app, size=geometry[2:],
                              image=app.image(0, 0, geometry[2], geometry[3]), wine=wine)
        close_cleanly(app)
    finally:
        if wine is not None:
            wine.close()
        session.close()


def device_box(rect, scale):
    """The device pixels wholly inside RECT at SCALE: (left, top, right, bottom), right and bottom excluded."""
    return (math.ceil(rect.x * scale), math.ceil(rect.y * scale),
            math.floor(rect.right * scale), math.floor(rect.bottom * scale))


def duplicated_lines(image):
    """The share of IMAGE's adjacent rows and adjacent columns that are equal."""
    pixels, (width, height) = image.load(), image.size
    rows = [tuple(pixels[x, y] for x in range(width)) for y in range(height)]
    columns = [tuple(pixels[x, y] for y in range(height)) for x in range(width)]
    repeats = sum(a == b for lines in (rows, columns) for a, b in zip(lines, lines[1:]))
    return repeats / (width - 1 + height - 1)


def test_window_rect_is_the_layout_scaled(scaled, layout, windows_exe):
    """GetWindowRect, frame and title bar included, is the layout's outer
    geometry scaled, in device pixels."""
    got = window_rect(scaled.wine, windows_exe, layout.caption)
    want = scaled_rect(layout.outer, scaled.scale)
    assert got == want, f"GetWindowRect gives {got} at {scaled.scale}x; the layout scaled is {want}"


def test_client_area_is_the_layout_scaled(scaled, one_times):
    (width, height), (one_width, one_height) = scaled.size, one_times.size
    assert abs(width - one_width * scaled.scale) <= FRAME_SLACK \
        and abs(height - one_height * scaled.scale) <= FRAME_SLACK, \
        f"the client area is {width}x{height} at {scaled.scale}x, {one_width}x{one_height} at 1x"


def test_startup_picture_is_drawn_pixel_for_pixel(scaled, one_times, layout):
    """Every device pixel of Image2 is the colour of a picture pixel it
    covers: at 2x exactly the 1x picture doubled, at 1.5x no blended colour
    (Qt may round which of the two covered pixels lands where otherwise than
    Pillow)."""
    box, scale = layout.image2, scaled.scale
    picture = one_times.image.crop((box.x, box.y, box.right, box.bottom))
    left, top, right, bottom = device_box(box, scale)
    got = scaled.image.crop((left, top, right, bottom))
    if scale == 2:
        want = picture.resize((box.w * 2, box.h * 2), Image.NEAREST)
        difference = ImageChops.difference(got, want).getbbox()
        assert difference is None, f"Image2 at 2x is not the picture doubled: it differs within {difference}"
        return
    source, pixels = picture.load(), got.load()
    blended = []
    for y in range(got.height):
        rows = range(math.floor((top + y) / scale) - box.y, math.ceil((top + y + 1) / scale) - box.y)
        for x in range(got.width):
            columns = range(math.floor((left + x) / scale) - box.x, math.ceil((left + x + 1) / scale) - box.x)
            covered = {source[c, r] for r in rows for c in columns if c < box.w and r < box.h}
            if pixels[x, y] not in covered:
                blended.append((left + x, top + y))
    assert not blended, f"{len(blended)} device pixels of Image2 at {scale}x are no colour of the picture " \
                        f"pixels they cover, the first at {blended[:3]}"


def grey(image):
    return image.convert("L")


def test_caption_is_drawn_at_device_resolution(scaled, one_times, layout):
    """A button's caption at 1.5x or 2x: its ink box that much larger, and
    its drawing no scaled copy of the 1x caption (a pixel-doubled or a
    blurred one)."""
    rect, scale = layout.button(97), scaled.scale
    one_box, _ = ink_box(one_times.image.load(), rect)
    left, top, right, bottom = device_box(rect, scale)
    assert right <= scaled.image.width and bottom <= scaled.image.height, \
        f"{rect} at {scale}x lies beyond the {scaled.image.width}x{scaled.image.height} client area"
    box, _ = ink_box(scaled.image.load(), ds.Rect(left, top, right - left, bottom - top))
    assert one_box is not None and box is not None, f"no caption found in {rect} at 1x ({one_box}) or {scale}x"
    (one_width, one_height), (width, height) = box_size(one_box), box_size(box)
    assert abs(width - one_width * scale) <= 2 and abs(height - one_height * scale) <= 2, \
        f"the caption's ink is {width}x{height} at {scale}x against {one_width}x{one_height} at 1x"
    caption = grey(scaled.image.crop((box[0], box[1], box[2] + 1, box[3] + 1)))
    duplicated = duplicated_lines(caption)
    assert duplicated < DUPLICATED_LINES, \
        f"the caption at {scale}x repeats {duplicated:.0%} of its rows and columns: the 1x caption pixel-scaled"
    # The button as a smooth stretch of the 1x window would show it, seen
    # through the caption's ink box. An even number of 1x pixels from an
    # even origin (the button's, 592,408) makes whole device pixels at 1.5x and 2x.
    even = ds.Rect(rect.x, rect.y, rect.w + rect.w % 2, rect.h + rect.h % 2)
    origin, size = (round(even.x * scale), round(even.y * scale)), (round(even.w * scale), round(even.h * scale))
    one_button = one_times.image.crop((even.x, even.y, even.right, even.bottom))
    stretched = grey(one_button.resize(size, Image.BILINEAR))
    seen = (box[0] - 1 - origin[0], box[1] - 1 - origin[1], box[2] + 2 - origin[0], box[3] + 2 - origin[1])
    drawn = grey(scaled.image.crop((*origin, origin[0] + size[0], origin[1] + size[1]))).crop(seen)
    difference = sum(ImageChops.difference(drawn, stretched.crop(seen)).getdata()) / (drawn.width * drawn.height)
    assert difference >= COPY_DIFFERENCE, \
        f"the caption at {scale}x is the 1x caption stretched smoothly (mean difference {difference:.1f})"
