"""The program on a real X server hands the window manager its icon and
class: _NET_WM_ICON is the packaged 32 x 32 window icon, pixel for pixel, and
WM_CLASS is the desktop entry's StartupWMClass, so docks and task bars match
the window to its entry."""

import pytest
from PIL import Image
from Xlib import Xatom

import desktop_driver as ds


@pytest.fixture
def bare_server():
    """Xvfb alone: no window manager sets or rewrites the window's properties."""
    with ds.Session() as session:
        yield session, ds.XServer(session)


def test_window_carries_packaged_icon_and_class(bare_server, layout, program, pkg_source, app_id, desktop_entry):
    session, server = bare_server
    app = ds.App(session, server, layout, program)
    try:
        icon_png = pkg_source / "icons" / "32x32" / f"{app_id}.png"
        want = Image.open(icon_png).convert("RGBA")
        values = server.property(app.window, "_NET_WM_ICON", Xatom.CARDINAL)
        assert values is not None, "the window has no _NET_WM_ICON"
        values = list(values)
        assert values[:2] == list(want.size), f"_NET_WM_ICON starts {values[:2]}, expected a {want.size} icon"
        got = values[2:2 + want.width * want.height]
        assert len(got) == want.width * want.height, f"_NET_WM_ICON holds {len(got)} pixels"
        wrong = []
        for i, ((r, g, b, a), argb) in enumerate(zip(want.getdata(), got)):
            ga, gr, gg, gb = argb >> 24 & 0xFF, argb >> 16 & 0xFF, argb >> 8 & 0xFF, argb & 0xFF
            # Partly transparent pixels pass through premultiplied form on the
            # way; their colour may round by a little.
            slack = 0 if a == 255 else 3
            if ga != a or (a and max(abs(gr - r), abs(gg - g), abs(gb - b)) > slack):
                wrong.append(f"({i % want.width}, {i // want.width}) is {argb:08x}, expected {a:02x}{r:02x}{g:02x}{b:02x}")
        assert not wrong, f"{len(wrong)} icon pixels differ from {icon_png.name}: {wrong[:5]}"

        wm_class = bytes(server.property(app.window, "WM_CLASS", Xatom.STRING) or b"").split(b"\0")
        startup_class = desktop_entry(pkg_source / f"{app_id}.desktop").get("StartupWMClass")
        assert len(wm_class) >= 2 and wm_class[1].decode() == startup_class, \
            f"WM_CLASS is {wm_class}, the desktop entry's StartupWMClass is {startup_class!r}"
    finally:
        app.close()
