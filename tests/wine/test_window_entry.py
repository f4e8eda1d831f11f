"""The first movement into the window under Wine. Windows sends the window
the WM_MOUSEMOVE that brings the pointer in from outside, and Qt hands it to
the window as the pointer's Enter alone; it counts as a movement to its
point: one warp from outside straight onto the bare background reveals the
armed credits, one onto a control does not. A window closing under the
resting pointer is such a movement too, as Windows sends one."""

import time

from desktop_driver import holds, poll
from test_pointer_rule import ForeignWindow
from test_wine import close_cleanly

# Wine tells a window that the pointer has left it (WM_MOUSELEAVE) when a
# timer finds the pointer elsewhere: a pointer back within a few hundred
# milliseconds never left, for the window. Waited out after each parking.
LEAVE_NOTICED = 1.0

# Shapes that take the movement over their own place in different ways: a
# label, a picture box, the field, a button and the text area.
CONTROLS = ("Label2", "Image2", "Edit1", "Button1", "Memo1")


def park_outside(app):
    """The pointer to a point of the screen beyond the window's right edge,
    for as long as the window needs to hear that it has left."""
    x, y, width, _ = app.geometry()
    app.server.input.move(x + width + 100, y + 100)
    time.sleep(LEAVE_NOTICED)


def first_movements_count_by_their_point(app, layout, why):
    """From outside, one warp onto the middle of each control in turn reveals
    nothing; then one warp onto the bare background reveals the armed
    credits."""
    for name in CONTROLS:
        park_outside(app)
        app.move(*layout.controls[name].centre)
        assert holds(app.credits_hidden, 0.5), \
            f"{why}, a warp from outside onto {name} showed the credits [{app.credits()}]"
    park_outside(app)
    app.move(*layout.background_points[0])
    assert poll(app.credits_shown, 5), \
        f"{why}, a warp from outside onto the bare background at client {layout.background_points[0]} " \
        f"did not show the credits [{app.credits()}]"


def test_first_movement_from_outside(launch, layout):
    """Armed from the first tick (today's real date): the window's first
    movements, each from outside, count by where they end."""
    app = launch()
    first_movements_count_by_their_point(app, layout, "armed from the start")
    close_cleanly(app)


def test_covering_window_closing_under_the_resting_pointer(launch, layout):
    """Another program's window over the bare background, the pointer
    brought from outside to rest on it: the program's window hears nothing.
    Once the other window closes, the pointer lies over the background
    without having moved, and that counts as a movement there."""
    app = launch()
    point = layout.background_points[0]
    cover = ForeignWindow(app.server, *app.screen_point(point[0] - 60, point[1] - 8), 120, 16)
    try:
        assert cover.is_on_top_at(*app.screen_point(*point)), "the foreign window does not cover the background"
        app.move(*point)
        assert holds(app.credits_hidden, 0.5), \
            f"a move over another program's window showed the credits [{app.credits()}]"
    finally:
        cover.destroy()
    assert poll(app.credits_shown, 5), \
        f"the covering window closed under the pointer, and the credits did not show [{app.credits()}]"
    close_cleanly(app)
