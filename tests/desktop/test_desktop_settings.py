"""The program in a desktop session on X11 (Xvfb with openbox).

The user's settings that the window follows, given as a GNOME session gives
them: its settings daemon's XSETTINGS (settings_daemon.py), the program
started with XDG_CURRENT_DESKTOP=GNOME. The text cursor's blink (its rate, or
none), also when changed while the program runs; the double-click interval;
the drag distance. Each is read from the screen and the X selections, as a
user meets it.

What the program loads for it: in a GNOME or KDE session no platform theme
plugin (the window pins its own look; GNOME's would bring GTK), and for its
window icon no image-format plugin (PNG is built into Qt)."""

import os
import statistics
import time

import pytest
from Xlib import X

import desktop_driver as ds
from desktop_driver import holds, poll
from endings import close_cleanly
from settings_daemon import SettingsDaemon

pytestmark = pytest.mark.usefixtures("tools")

GNOME = {"XDG_CURRENT_DESKTOP": "GNOME", "XDG_SESSION_DESKTOP": "gnome", "DESKTOP_SESSION": "gnome"}
KDE = {"XDG_CURRENT_DESKTOP": "KDE", "XDG_SESSION_DESKTOP": "KDE", "DESKTOP_SESSION": "plasma",
       "KDE_FULL_SESSION": "true", "KDE_SESSION_VERSION": "5"}


def in_session(session):
    """The test's own environment (a sanitizer build's options among it) with
    SESSION's variables: App takes an environment given as the whole of it."""
    return dict(os.environ, **session)


# The selection colour of the window's palette (Fusion's own, pinned).
HIGHLIGHT = (0x30, 0x8C, 0xC6)


@pytest.fixture(scope="module")
def tools():
    ds.require_tools("Xvfb", "openbox")


@pytest.fixture
def session_with(desktop, launch):
    """session_with(SETTINGS): the program started in a GNOME session whose
    settings daemon publishes SETTINGS; returns (app, daemon)."""
    daemons, apps = [], []

    def start(settings):
        daemons.append(SettingsDaemon(desktop.server, settings))
        apps.append(launch(desktop, env=in_session(GNOME)))
        return apps[-1], daemons[-1]

    yield start
    for app in apps:
        app.server.input.release(1)  # whatever a failed test left held
    for daemon in daemons:
        daemon.close()


def loaded_plugins(pid):
    """The Qt plugins mapped into process PID, as folder/file."""
    with open(f"/proc/{pid}/maps") as maps:
        paths = {line.split()[-1] for line in maps if "/plugins/" in line}
    return sorted("/".join(p.split("/")[-2:]) for p in paths)


@pytest.mark.parametrize("session", [pytest.param(GNOME, id="GNOME"), pytest.param(KDE, id="KDE")])
def test_no_theme_or_image_plugin_loaded(desktop, launch, session):
    app = launch(desktop, env=in_session(session))
    unwanted = [p for p in loaded_plugins(app.program_pid) if p.startswith(("platformthemes/", "imageformats/"))]
    assert unwanted == [], f"the program loaded {unwanted} in a {session['XDG_CURRENT_DESKTOP']} session"
    close_cleanly(app)


def blink_changes(app, seconds):
    """The times at which the field's pixels changed over SECONDS, read every 5 ms."""
    field = app.layout.edit1

    def shot():
        return app.image(field.x, field.y, field.w, field.h).tobytes()

    changes, last, start = [], shot(), time.monotonic()
    while time.monotonic() - start < seconds:
        now = shot()
        if now != last:
            changes.append(time.monotonic())
            last = now
        time.sleep(0.005)
    return changes


def half_period(app, seconds=3.0):
    """The caret's time shown (or hidden), the median between changes; None when it holds still."""
    changes = blink_changes(app, seconds)
    if len(changes) < 2:
        return None
    return statistics.median(b - a for a, b in zip(changes, changes[1:]))


@pytest.mark.parametrize("settings, shown", [
    pytest.param({"Net/CursorBlink": 1, "Net/CursorBlinkTime": 1600}, 0.8, id="on-at-a-slow-rate"),
    pytest.param({"Net/CursorBlinkTime": 300}, 0.15, id="a-rate-of-its-own"),
    pytest.param({"Net/CursorBlink": 0, "Net/CursorBlinkTime": 1200}, None, id="off"),
])
def test_caret_blinks_as_the_user_set(session_with, settings, shown):
    app, _ = session_with(settings)
    measured = half_period(app)
    if shown is None:
        assert measured is None, f"the caret blinks every {measured:.3f} s with blinking off"
    else:
        assert measured is not None, "the caret does not blink"
        assert abs(measured - shown) <= 0.3 * shown, \
            f"the caret changes every {measured:.3f} s, the user's setting every {shown:.3f} s"
    close_cleanly(app)


def test_caret_follows_a_change_while_running(session_with):
    app, daemon = session_with({"Net/CursorBlinkTime": 300})
    assert half_period(app, 1.5) is not None, "the caret does not blink before the change"
    daemon.publish({"Net/CursorBlink": 0, "Net/CursorBlinkTime": 300})
    # The next change of the caret, if any, comes within one blink.
    assert poll(lambda: half_period(app, 1.0) is None, 5), "the caret still blinks after blinking was turned off"
    close_cleanly(app)


def field_selected(app):
    """The field shows selected text: pixels of the selection's colour."""
    field = app.layout.edit1
    pixels = app.image(field.x, field.y, field.w, field.h).convert("RGB").getdata()
    return sum(1 for p in pixels if max(abs(a - b) for a, b in zip(p, HIGHLIGHT)) <= 8) >= 10


@pytest.mark.parametrize("interval_ms, gap_s, double", [
    pytest.param(1500, 0.7, True, id="long-interval-slow-clicks"),
    pytest.param(150, 0.3, False, id="short-interval"),
])
def test_double_click_interval(session_with, interval_ms, gap_s, double):
    """Two clicks on the field's text GAP_S apart: a double click selects its
    word, two single clicks leave the caret without a selection."""
    app, _ = session_with({"Net/DoubleClickTime": interval_ms})
    assert field_selected(app), "the field's text is not selected at start"
    field = app.layout.edit1
    target = (field.x + 5, field.centre[1])
    app.click(*target)  # the text's selection gives way to the caret
    assert poll(lambda: not field_selected(app), 2), "a click did not clear the field's selection"
    time.sleep(1.7)  # the first click is no longer part of a double click
    app.click(*target)
    time.sleep(gap_s)
    app.click(*target)
    if double:
        assert poll(lambda: field_selected(app), 2), \
            f"two clicks {gap_s} s apart did not select the word with a {interval_ms} ms interval"
    else:
        assert holds(lambda: not field_selected(app), 0.5), \
            f"two clicks {gap_s} s apart selected the word with a {interval_ms} ms interval"
    close_cleanly(app)


def drag_started(app):
    """A drag and drop is under way: the program owns the XDND selection."""
    return app.server.display.get_selection_owner(app.server.atom("XdndSelection")) != X.NONE


@pytest.mark.parametrize("threshold, moved, drags", [
    pytest.param(40, 25, False, id="short-of-a-long-distance"),
    pytest.param(3, 8, True, id="past-a-short-distance"),
])
def test_drag_distance(session_with, threshold, moved, drags):
    """A press on the text area's selected text and a move of MOVED pixels,
    within Qt's drag time: a drag of the text starts only past the user's
    distance (Qt's own is 10 pixels)."""
    app, _ = session_with({"Net/DndDragThreshold": threshold})
    app.list_powers(97, 12)
    app.click(*app.layout.memo1.centre)
    app.key("ctrl+a")
    line = app.layout.memo_first_line
    start = (line.x + 6, line.centre[1])
    app.move(*start)
    app.server.input.press(1)
    try:
        for step in range(1, 6):
            app.move(start[0] + moved * step // 5, start[1])
        if drags:
            assert poll(lambda: drag_started(app), 2), \
                f"a move of {moved} px did not start a drag with a distance of {threshold} px"
        else:
            assert holds(lambda: not drag_started(app), 0.3), \
                f"a move of {moved} px started a drag with a distance of {threshold} px"
    finally:
        app.key("Escape")  # a drag is cancelled, nothing dropped
        app.server.input.release(1)
    close_cleanly(app)
