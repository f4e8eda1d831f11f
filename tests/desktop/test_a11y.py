"""The built program as a screen reader meets it: a private session bus with
the accessibility bus on it, a private X server with a window manager, and
screen_reader.py reading the program's tree through AT-SPI, as a screen
reader does: at start, after drags with each mouse button inside controls
(the credits stay hidden), and through the reveal, heard as events.

The tests of this file follow one program run, in order."""

import os
import subprocess
from pathlib import Path

import pytest

import desktop_driver as ds
from endings import close_cleanly

READER = Path(__file__).with_name("screen_reader.py")
# The system interpreter, which has pyatspi.
READER_PYTHON = "/usr/bin/python3"

# Drags start inside these controls and stay there, so each is the control's
# own and none reveals the credits. Image1 is still empty.
DRAGGED = ("Label1", "Label3", "Image2", "Image1", "Button1")


@pytest.fixture(scope="module")
def bus(desktop):
    if subprocess.run([READER_PYTHON, "-c", "import pyatspi"], capture_output=True).returncode != 0:
        pytest.fail(f"{READER_PYTHON} cannot import pyatspi (scripts/install-deps.sh installs python3-pyatspi)",
                    pytrace=False)
    # The reader and the program must meet on this Xvfb, not on another
    # server that answers for the same display number.
    if not desktop.server.owns_display():
        pytest.fail(f"display {desktop.server.name} is served by another process than this session's Xvfb",
                    pytrace=False)
    return ds.SessionBus(desktop.session, desktop.server)


@pytest.fixture(scope="module")
def app(desktop, bus, layout, program):
    # Qt offers its tree only while a screen reader is running, unless told to.
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    started = ds.App(desktop.session, desktop.server, layout, program, wm=desktop.wm, bus=bus, env=env)
    yield started
    if started.alive():
        started.close()


@pytest.fixture(scope="module")
def read_screen(bus, built):
    """read_screen(COMMAND, ARG...): the reader run on the private buses; its FAIL lines fail the test."""
    return lambda *args: run_reader(bus, built("tools/layout_facts"), *args)


def run_reader(bus, facts, *args, seconds=90):
    argv = [READER_PYTHON, str(READER), "--layout-facts", str(facts), *map(str, args)]
    try:
        out = subprocess.run(argv, env=bus.env, capture_output=True, text=True, timeout=seconds)
    except subprocess.TimeoutExpired:
        pytest.fail(f"the screen reader did not finish '{args[0]}' within {seconds} s", pytrace=False)
    print(out.stdout)
    failed = [line for line in out.stdout.splitlines() if line.startswith("FAIL")]
    if failed:
        pytest.fail("\n".join(failed), pytrace=False)
    if out.returncode != 0:
        pytest.fail(f"the screen reader ended with status {out.returncode}: {out.stderr[-600:]}", pytrace=False)


def drag(app, box, button):
    """BUTTON pressed inside BOX, a few pixels of movement, the release."""
    x, y = box.centre
    app.move(x, y)
    app.server.input.press(button)
    app.move(x + 3, y + 2)
    app.move(x + 5, y + 3)
    app.server.input.release(button)


def test_start_reads_window_field_buttons_and_listing(app, read_screen):
    read_screen("start", app.program_pid)


@pytest.mark.parametrize("button", [1, 2, 3], ids=["left", "middle", "right"])
def test_drags_inside_controls_leave_credits_hidden(app, read_screen, layout, button):
    for name in DRAGGED:
        box = layout.controls[name]
        assert box.contains(box.centre[0] + 5, box.centre[1] + 3), f"a drag in {name} would leave it"
        drag(app, box, button)
    read_screen("hidden", app.program_pid)


def test_reveal_is_heard_as_the_credits_show(app, read_screen, layout):
    # The credits are armed by today's date in the Russian format (any year
    # from 2010 to 2099); the first movement over the bare background
    # reveals them.
    read_screen("reveal", app.program_pid, *app.screen_point(*layout.background_points[1]))


def test_program_ends_with_status_0_and_nothing_on_stderr(app):
    close_cleanly(app)
