"""Which pointer movements reach the credits reveal, on a real X server
(Xvfb with openbox), where another program's window and Qt's own drag and
drop take part:

  - a drag begun in the window (the pointer grabbed) into another program's
    window that covers part of the bare background, and released there,
    shows nothing; a plain move to the bare background afterwards reveals;
  - a drag and drop of Memo1's selected text over the bare background shows
    the credits before the drop;
  - a movement over Button1 made while the program is stopped, the window
    then moved so that the movement's screen point lies over the bare
    background, is judged where it happened: no reveal.

Both need the reveal armed: the year's last two digits must read 10 or more."""

import datetime
import os
import signal

import pytest
from Xlib import X
from Xlib.protocol import event as xevent

import desktop_driver as ds
from desktop_driver import holds, poll
from endings import close_cleanly

pytestmark = [
    pytest.mark.usefixtures("tools"),
    pytest.mark.skipif(datetime.date.today().year % 100 < 10,
                       reason="the year's last two digits are below 10: the reveal is not armed"),
]


@pytest.fixture(scope="module")
def tools():
    ds.require_tools("Xvfb", "openbox")


class ForeignWindow:
    """Another program's window: an override-redirect window of the test's
    own connection, which no window manager moves, over a rectangle of the
    screen."""

    def __init__(self, server, x, y, width, height):
        self.server = server
        screen = server.display.screen()
        self.window = server.root.create_window(x, y, width, height, 0, screen.root_depth, X.InputOutput,
                                                X.CopyFromParent, background_pixel=screen.white_pixel,
                                                override_redirect=True, event_mask=X.PointerMotionMask)
        self.window.map()
        self.raise_()

    def raise_(self):
        """On top of every other window (a click in the program may raise its frame above it)."""
        self.window.configure(stack_mode=X.Above)
        self.server.display.sync()

    def is_on_top_at(self, x, y):
        """Whether the server finds this window at the screen point X,Y."""
        return self.server.root.translate_coords(self.server.root, x, y).child == self.window

    def destroy(self):
        self.window.destroy()
        self.server.display.sync()


@pytest.fixture
def app(desktop, launch):
    started = launch(desktop)
    yield started
    started.server.input.release(1)  # whatever a failed test left held


def test_drag_into_covering_window_shows_nothing(desktop, app, layout):
    # Below the memo and the bottom row of buttons: bare background but for
    # the foreign window over its middle.
    inside = (400, 440)
    cover = ForeignWindow(desktop.server, *app.screen_point(inside[0] - 60, inside[1] - 8), 120, 14)
    try:
        assert cover.is_on_top_at(*app.screen_point(*inside)), "the foreign window does not cover the background"
        app.move(*layout.image2.centre)
        app.server.input.press(1)
        cover.raise_()
        app.move(*layout.memo1.centre)
        app.move(*inside)
        app.move(inside[0] + 3, inside[1] + 1)
        app.server.input.release(1)
        assert holds(app.credits_hidden, 0.5), \
            f"a drag into another program's window over the background showed the credits [{app.credits()}]"
        app.move(*layout.background_points[1])
        assert poll(app.credits_shown, 3), f"a plain move to the background afterwards did not reveal [{app.credits()}]"
    finally:
        cover.destroy()
    close_cleanly(app)


def test_text_drag_over_background_reveals_before_the_drop(app, layout):
    app.list_powers(97, 12)
    app.click(*layout.memo1.centre)
    app.key("ctrl+a")  # the whole list selected
    line = layout.memo_first_line
    app.move(line.x + 6, line.centre[1])
    app.server.input.press(1)
    # Past the drag distance: the text drag starts, and Qt's drag and drop takes the pointer.
    for step in range(1, 5):
        app.move(line.x + 6 + 8 * step, line.centre[1] + 2 * step)
    app.move(*layout.background_points[1])
    app.move(layout.background_points[1][0] + 2, layout.background_points[1][1] + 2)
    try:
        assert poll(app.credits_shown, 3), f"a text drag over the background did not reveal [{app.credits()}]"
    finally:
        app.key("Escape")  # the drag is cancelled, nothing dropped
        app.server.input.release(1)
    close_cleanly(app)


def move_window_by(server, window, dx):
    """Asks the window manager to move WINDOW's frame DX pixels to the right
    (_NET_MOVERESIZE_WINDOW, as a pager does: north-west gravity, x and y given)."""
    frame = server.top_level(window).get_geometry()
    flags = 1 | (1 << 8) | (1 << 9) | (2 << 12)
    message = xevent.ClientMessage(window=window, client_type=server.atom("_NET_MOVERESIZE_WINDOW"),
                                   data=(32, [flags, frame.x + dx, frame.y, 0, 0]))
    server.root.send_event(message, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    server.display.sync()


def test_movement_judged_where_it_happened_in_a_moved_window(desktop, app, layout):
    # Button1's centre, 150 px to the left, is bare background left of Label2.
    over_button = layout.button(2).centre
    shift = 150
    assert layout.control_at(over_button[0] - shift, over_button[1]) is None
    before = app.geometry()
    os.kill(app.program_pid, signal.SIGSTOP)
    try:
        app.move(*over_button)  # the motion waits for the stopped program
        move_window_by(desktop.server, app.window, shift)
        moved = poll(lambda: app.geometry()[0] == before[0] + shift or None, 3)
    finally:
        os.kill(app.program_pid, signal.SIGCONT)
    if not moved:
        raise ds.SetupError(f"the window manager did not move the window by {shift} px: {before} -> {app.geometry()}")
    assert holds(app.credits_hidden, 0.5), \
        f"a movement over Button1 was judged where the moved window puts its screen point [{app.credits()}]"
    app.x, app.y = app.geometry()[:2]
    app.move(*layout.background_points[1])
    assert poll(app.credits_shown, 3), f"a move to the background afterwards did not reveal [{app.credits()}]"
    close_cleanly(app)
