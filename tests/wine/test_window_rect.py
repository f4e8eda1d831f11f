"""The window's rectangle as Windows holds it: GetWindowRect, frame and
title bar included, is the layout's outer geometry (scaled at other
densities: test_scale.py). It is read by window_rect.exe, built beside the
program by the windows preset, as a program aware of each monitor's density
reads it (in device pixels)."""

import re

import pytest

from desktop_driver import Rect
from test_wine import close_cleanly


def window_rect(wine, windows_exe, caption):
    """The rectangle of the visible top-level window captioned CAPTION, as
    WINE's system holds it: a Rect in device pixels."""
    helper = windows_exe.with_name("window_rect.exe")
    if not helper.is_file():
        pytest.fail(f"{helper} is missing (the windows preset builds it beside the program)", pytrace=False)
    out = wine.run(str(helper), caption)
    found = re.search(r"^window (-?\d+) (-?\d+) (\d+) (\d+)\r?$", out, re.MULTILINE)
    assert found, f"window_rect.exe wrote {out!r}"
    return Rect(*map(int, found.groups()))


def scaled_rect(rect, scale):
    return Rect(*(round(value * scale) for value in (rect.x, rect.y, rect.w, rect.h)))


def test_window_rect_is_the_layout(launch, layout, wine_desktop, windows_exe):
    app = launch()
    got = window_rect(wine_desktop.wine, windows_exe, layout.caption)
    assert got == layout.outer, f"GetWindowRect gives {got}; the layout's outer geometry is {layout.outer}"
    close_cleanly(app)
