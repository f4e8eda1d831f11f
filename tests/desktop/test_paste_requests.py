"""Pastes and drops into Edit1 from an owner that answers each request a
second late (selection_owner.py), on Xvfb with openbox: every way in asks the
owner for the text exactly once, and the text lands as Qt's own paste puts
it, with its undo step and the field's clamp."""

import time

import pytest
from Xlib import X, XK
from Xlib.ext import xtest

import desktop_driver as ds
from desktop_driver import holds, poll
from endings import closes_with_0
from selection_owner import SlowOwner

pytestmark = pytest.mark.usefixtures("tools")
XK.load_keysym_group("cyrillic")

DELAY = 1.0  # seconds the owner takes to answer each request

# Where each way takes its text from.
SOURCE = {"ctrl+v": "CLIPBOARD", "shift+Insert": "CLIPBOARD", "menu": "CLIPBOARD",
          "ctrl+shift+Insert": "PRIMARY", "middle": "PRIMARY", "drop": "XdndSelection"}
# The middle button and a drop insert at the point (here after the "1");
# the others replace the selected "1".
AT_POINT = ("middle", "drop")


@pytest.fixture(scope="module")
def tools():
    ds.require_tools("Xvfb", "openbox", "xclip")


@pytest.fixture(scope="module")
def field_app(desktop, layout, program):
    app = ds.App(desktop.session, desktop.server, layout, program, wm=desktop.wm)
    yield app
    closes_with_0(app)


def end_of_field(layout):
    """A point in Edit1 right of its "1": a press there puts the caret at the end."""
    edit = layout.edit1
    return edit.right - 6, edit.y + edit.h // 2


def reset_field(app, layout):
    """Edit1 holds "1", all selected, and has the keyboard."""
    app.click(*layout.edit1.centre)
    app.key("ctrl+a")
    app.type("1")
    app.key("ctrl+a")


def press_keysym(server, name):
    """Presses and releases the key of keysym NAME, which the server's keyboard
    may lack (Cyrillic on a US map): a spare keycode gives it for the press."""
    display = server.display
    first = display.display.info.min_keycode
    mapping = display.get_keyboard_mapping(first, display.display.info.max_keycode - first + 1)
    spare = [first + i for i, syms in enumerate(mapping) if not any(syms)][-1]
    width = len(mapping[0])
    display.change_keyboard_mapping(spare, [(XK.string_to_keysym(name),) * width])
    display.sync()
    time.sleep(0.5)  # the client reloads its keymap on the mapping notice
    try:
        xtest.fake_input(display, X.KeyPress, spare)
        server.display.sync()
        time.sleep(ds.INPUT_PACE)
        xtest.fake_input(display, X.KeyRelease, spare)
        display.sync()
        time.sleep(ds.INPUT_PACE)
    finally:
        display.change_keyboard_mapping(spare, [(X.NoSymbol,) * width])
        display.sync()


def settled(owner, seconds):
    """Waits until every request has its answer and none has followed for
    longer than an answer takes (a client asks again only once answered)."""
    def quiet():
        count = len(owner.requests())
        return owner.answered() and holds(lambda: len(owner.requests()) == count, DELAY + 0.5)
    return poll(quiet, seconds)


def paste(app, layout, owner, how):
    """Pastes into Edit1 by HOW; returns the data requests the menu's
    opening made, which belong to Qt's own menu and not to the paste."""
    opening = 0
    if how == "middle":
        app.move(*end_of_field(layout))
        app.server.input.click(2)
    elif how == "drop":
        assert owner.drag(app.window.id, *app.screen_point(*end_of_field(layout))), \
            "the field did not accept and finish the drop"
    elif how == "menu":
        app.click(*layout.edit1.centre, button=3)
        # Qt's menu asks for the text to enable its paste entry before it opens.
        assert poll(owner.requests, 10) and settled(owner, 15), "the context menu did not open"
        opening = len(owner.data_requests())
        press_keysym(app.server, "Cyrillic_es")  # the mnemonic of Qt's "В&ставить"
    else:
        app.key(how)
    return opening


@pytest.mark.parametrize("length", [1, 1500])
@pytest.mark.parametrize("how", list(SOURCE))
def test_one_request_per_paste(desktop, field_app, layout, how, length):
    app = field_app
    reset_field(app, layout)
    text = "7" if length == 1 else "9" * length
    source = SOURCE[how]
    with SlowOwner(desktop.server.name, {source: text}, delay=DELAY) as owner:
        opening = paste(app, layout, owner, how)
        assert poll(lambda: len(owner.data_requests()) > opening, 15), f"{how} never asked the owner for the text"
        assert settled(owner, 20), f"{how} kept asking the owner: {owner.requests()}"
        asked = owner.data_requests()[opening:]
    assert len(asked) == 1, f"{how} asked the owner for the text {len(asked)} times: {asked}"
    assert asked[0][0] == source, f"{how} asked for {asked[0]}, not {source}"

    landed = "1" + text if how in AT_POINT else text
    clamped = landed if len(landed) < 4 else "150"
    got = app.field_text()
    assert got == clamped, f"{how} of {length} characters left {got[:20]!r} ({len(got)} characters), " \
                           f"not {clamped[:20]!r}"
    # A short paste is one undo step, as Qt's own; the clamp's reset leaves none.
    app.key("ctrl+z")
    want = "1" if clamped == landed else clamped
    assert app.field_text() == want, f"Ctrl+Z after {how} of {length} characters did not give {want!r}"
