"""The built program as a user meets it: a real X server (Xvfb) with a window
manager (openbox), the pointer and keyboard driven through XTest, the text
read back through the clipboard, the screen read back through X."""

import contextlib
import datetime
import os
import shutil
import time

import pytest
from PIL import Image

import desktop_driver as ds
from desktop_driver import ENGLISH, RUSSIAN, holds, poll, powers
from endings import close_cleanly
from zone_files import private_mount_namespace_refusal

pytestmark = pytest.mark.usefixtures("tools")


@pytest.fixture(scope="module")
def tools():
    ds.require_tools("Xvfb", "openbox", "xclip")


def year_arms():
    """The credits arm when the year's last two digits read 10 or more."""
    return datetime.date.today().year % 100 >= 10


def assert_same_lines(got, want, what):
    if got == want:
        return
    got_lines, want_lines = got.split("\n"), want.split("\n")
    first = next((i for i, (g, w) in enumerate(zip(got_lines, want_lines)) if g != w),
                 min(len(got_lines), len(want_lines)))
    pytest.fail(f"{what} differs from the exact powers at line {first + 1} ({len(got_lines)} lines, "
                f"{len(want_lines)} wanted): {got_lines[first:first + 1]} against {want_lines[first:first + 1]}")


def not_background_points(layout):
    """A point on a picture, a label, a button, the field and the memo: none reveals."""
    names = ("Image2", "Label3", "Label2", "Label1", "Image1", "Button2", "Edit1", "Memo1")
    return [(name, layout.controls[name].centre) for name in names]


def hover_everything_but_background(app, layout):
    for name, point in not_background_points(layout):
        app.move(*point)
        assert holds(app.credits_hidden, 0.1), \
            f"the credits appeared on a move to {name} at client {point}, not bare background [{app.credits()}]"
    assert holds(app.credits_hidden, 0.4), f"the credits appeared after moves over controls only [{app.credits()}]"


def startup_picture_in_place(app, layout):
    box = layout.image2
    inside = list(app.image(box.x + 1, box.y + 1, box.w - 1, box.h - 1).getdata())
    outside = [app.pixel(box.x - 1, box.y + box.h // 2), app.pixel(box.right, box.y + box.h // 2),
               app.pixel(box.x + box.w // 2, box.y - 1), app.pixel(box.x + box.w // 2, box.bottom)]
    # Its first pixel is white, its interior a many-coloured drawing with no
    # background in it, and it ends at its box: background just outside each side.
    return (app.pixel(box.x, box.y) == (255, 255, 255)
            and sum(p != layout.background for p in inside) > len(inside) * 95 // 100
            and len(set(inside)) >= 10
            and outside == [layout.background] * 4)


# ---- Start, listings, closing ------------------------------------------------------

def test_start_shows_caption_picture_and_focused_field(desktop, launch, layout):
    app = launch(desktop)
    assert app.caption() == layout.caption
    assert poll(lambda: startup_picture_in_place(app, layout), 5), \
        f"the startup picture is not drawn in its box at {layout.image2}"
    # The field starts focused with its "1" selected: a first key replaces it.
    app.type("3")
    assert app.field_text() == "3"
    close_cleanly(app)


def test_listings_are_exact_and_the_field_clamps(desktop, launch, layout):
    app = launch(desktop)
    app.list_powers(7, 12)
    assert_same_lines(app.memo_text(), powers(7, 12), "7^1..7^12")

    app.list_powers(97, 150)
    listed = app.memo_text()
    assert listed.count("\n") + 1 == 150, "exponent 150 and base 97 listed the wrong number of lines"
    assert len(listed.rsplit("\n", 1)[-1]) == 299, "97^150 does not have 299 digits"
    assert_same_lines(listed, powers(97, 150), "97^1..97^150")

    app.set_exponent("500")
    assert app.field_text() == "150", "typing 500 did not clamp the field to 150"
    close_cleanly(app)


def test_alt_f4_closes_with_status_0(desktop, launch, layout):
    app = launch(desktop)
    app.list_powers(7, 3)
    app.move(*layout.background_points[0])
    # Alt+F4 is openbox's close binding: the window gets WM_DELETE_WINDOW.
    app.key("alt+F4")
    assert poll(lambda: not app.alive(), 10), "the window manager's Alt+F4 did not end the program within 10 s"
    close_cleanly(app)


# ---- The credits ---------------------------------------------------------------------

@pytest.mark.parametrize("point", [0, 1], ids=["below the memo", "left of the picture"])
def test_first_move_over_background_reveals(desktop, launch, layout, point):
    """Each background point on a fresh start: the first move there must reveal."""
    app = launch(desktop, locale=RUSSIAN)
    assert app.credits_hidden(), f"the credits are shown before any pointer move [{app.credits()}]"
    hover_everything_but_background(app, layout)
    if not year_arms():
        close_cleanly(app)
        pytest.skip("the year's last two digits are below 10: the reveal is not armed")
    target = layout.background_points[point]
    app.move(*target)
    assert poll(app.credits_shown, 3), \
        f"the first move over the bare background, to client {target}, did not show the credits [{app.credits()}]"
    app.move(300, 440)
    assert holds(app.credits_shown, 0.3), f"the credits did not stay [{app.credits()}]"
    close_cleanly(app)


def test_english_desktop_never_reveals(desktop, launch, layout):
    app = launch(desktop, locale=ENGLISH)
    hover_everything_but_background(app, layout)
    for point in [*layout.background_points, (401, 441), (21, 299)]:
        app.move(*point)
        assert holds(app.credits_hidden, 0.25), \
            f"the credits appeared with {ENGLISH} on a move to client {point} [{app.credits()}]"
    assert holds(app.credits_hidden, 0.5), f"the credits appeared with {ENGLISH} [{app.credits()}]"
    close_cleanly(app)


# ---- Pastes --------------------------------------------------------------------------

def paste_into_memo(app, layout, how):
    app.move(*layout.memo1.centre)
    if how == "middle":
        app.server.input.click(2)
    else:
        app.server.input.click(1)
        app.key(how)


def owner_gone(selections, selection):
    """A text was served on SELECTION by a program that has since ended."""
    selections.serve(selection, "gone")
    selections.release()
    assert poll(lambda: not selections.owned(selection), 5), \
        f"the {selection} selection is still owned after its owner ended"


def image_only(selections, selection):
    """SELECTION holds a PNG and no text."""
    tiny = selections.session.path("tiny.png")
    Image.new("RGB", (8, 8), (200, 0, 0)).save(tiny)
    selections.serve(selection, tiny.read_bytes(), target="image/png")


def test_memo_pastes_without_text_change_nothing(fresh_desktop, launch, layout):
    """A paste into Memo1 of a clipboard or selection that holds no text
    (nobody owns it, its owner has gone, it holds an image only) leaves the
    program running and Memo1 empty; text pastes and listings then still work."""
    app = launch(fresh_desktop)
    selections = ds.Selections(fresh_desktop.session, fresh_desktop.server)
    assert not selections.owned("clipboard"), "the clipboard has an owner before any copy"
    for how in ("ctrl+v", "shift+Insert"):
        paste_into_memo(app, layout, how)
        assert holds(app.alive, 0.5), f"{how} with no clipboard owner ended the program"
    for state in (owner_gone, image_only):
        for how in ("ctrl+v", "shift+Insert", "middle"):
            state(selections, "primary" if how == "middle" else "clipboard")
            paste_into_memo(app, layout, how)
            assert holds(app.alive, 0.5), f"{how} with {state.__name__} ended the program"
            selections.release()
    selections.serve("clipboard", "12345")
    paste_into_memo(app, layout, "ctrl+v")
    selections.release()
    assert app.memo_text() == "12345", "Memo1 does not read exactly the later pasted text"
    app.list_powers(7, 5)
    assert_same_lines(app.memo_text(), powers(7, 5), "7^1..7^5")
    close_cleanly(app)


@pytest.mark.parametrize("how, selection", [("ctrl+v", "clipboard"), ("shift+Insert", "clipboard"),
                                            ("ctrl+shift+Insert", "primary")])
def test_field_pastes_without_text_change_nothing(fresh_desktop, launch, layout, how, selection):
    """A paste key into Edit1 with its "1" selected, while the source holds no
    text (nobody owns it, its owner has gone, it holds an image only), leaves
    the "1"; a listing then still works."""
    app = launch(fresh_desktop)
    selections = ds.Selections(fresh_desktop.session, fresh_desktop.server)
    assert not selections.owned(selection), f"the {selection} selection has an owner before any copy"
    app.key(how)  # the field starts with its "1" selected
    assert app.field_text() == "1", f"{how} with no {selection} owner changed Edit1"
    for state in (owner_gone, image_only):
        state(selections, selection)  # reading the field left its "1" selected
        app.key(how)
        selections.release()
        assert app.field_text() == "1", f"{how} with {state.__name__} changed Edit1"
    app.click(*layout.button(2).centre)
    assert app.memo_text() == "2", "a listing after the pastes did not list 2^1"
    close_cleanly(app)


@pytest.fixture(scope="module")
def paste_app(desktop, layout, program):
    app = ds.App(desktop.session, desktop.server, layout, program, wm=desktop.wm)
    yield app
    close_cleanly(app)


@pytest.mark.parametrize("length", [1, 1500])
@pytest.mark.parametrize("how, source", [("ctrl+v", "clipboard"), ("shift+Insert", "clipboard"),
                                         ("ctrl+shift+Insert", "primary"), ("middle", "primary")])
def test_field_paste_takes_its_own_source(desktop, paste_app, layout, how, source, length):
    """Each way to paste into the empty Edit1, with one text on the clipboard
    and another in the X selection."""
    app = paste_app
    texts = {"clipboard": "7" + "c" * (length - 1), "primary": "9" + "s" * (length - 1)}
    app.click(*layout.edit1.centre)
    app.key("ctrl+a", "BackSpace")  # the selection made here is the program's own
    selections = ds.Selections(desktop.session, desktop.server)
    selections.serve("clipboard", texts["clipboard"])
    selections.serve("primary", texts["primary"])
    if how == "middle":
        app.move(*layout.edit1.centre)
        app.server.input.click(2)
    else:
        app.key(how)
    selections.release()
    got = app.field_text()
    assert got == texts[source], \
        f"{how} of {length} characters gave {got[:20]!r}... ({len(got)} characters), not {texts[source][:20]!r}..."


# ---- Drags ---------------------------------------------------------------------------

@contextlib.contextmanager
def dragging(app, start, end):
    """The left button pressed at one client point and the pointer moved to
    another in two steps; the button is held until the with block ends."""
    try:
        app.move(*start)
        app.server.input.press(1)
        app.move((start[0] + end[0]) // 2, (start[1] + end[1]) // 2)
        app.move(*end)
        yield
    finally:
        app.server.input.release(1)


@pytest.mark.skipif(not year_arms(), reason="the year's last two digits are below 10: the reveal is not armed")
def test_drag_from_label_reveals_over_background(desktop, launch, layout):
    """A drag pressed on Label2 reveals the credits once it moves over the
    bare background, before the button is released."""
    app = launch(desktop)
    with dragging(app, layout.controls["Label2"].centre, layout.background_points[1]):
        assert poll(app.credits_shown, 3), \
            f"a drag from Label2 onto the background did not show the credits [{app.credits()}]"
    close_cleanly(app)


def test_drag_out_of_window_reveals_only_over_background(desktop, launch, layout):
    """A drag pressed in Memo1 that leaves the window shows nothing over the
    title bar, the screen beyond or the frame; back over the bare background
    it reveals."""
    app = launch(desktop)
    memo = layout.memo1.centre
    geometry = app.geometry()
    with dragging(app, memo, (memo[0], -8)):  # the title bar
        app.move(geometry[2] + 12, memo[1])  # beyond the right edge
        app.move(-3, memo[1])  # the left frame
        assert holds(app.credits_hidden, 0.4), f"a drag outside the client area showed the credits [{app.credits()}]"
        app.move(*layout.background_points[1])
        if year_arms():
            assert poll(app.credits_shown, 3), \
                f"the drag back over the background did not show the credits [{app.credits()}]"
    close_cleanly(app)


# ---- The zone --------------------------------------------------------------------------

def test_zone_change_counts_from_the_next_second(desktop, launch, layout):
    """The system zone changed under the running program counts from the next
    second: at 2009-12-31 22:30 UTC the program sees 31.12.2009 in UTC and
    01.01.2010 in Tokyo. The zone file is a copy bound over /etc/localtime in
    a private mount namespace, so the machine's own stays as it is."""
    refusal = private_mount_namespace_refusal("faketime")
    if refusal:
        pytest.skip(refusal)
    zone = desktop.session.path("localtime")
    shutil.copyfile("/usr/share/zoneinfo/Etc/UTC", zone)
    past = time.mktime((2000, 1, 1, 0, 0, 0, 0, 0, -1))
    os.utime(zone, (past, past))  # a rewrite must change what the zone reader stats
    env = {k: v for k, v in os.environ.items() if k != "TZ"}
    # libfaketime is preloaded ahead of a sanitizer build's runtime, which
    # AddressSanitizer accepts only when told to.
    env["ASAN_OPTIONS"] = ds.with_option(env.get("ASAN_OPTIONS"), "verify_asan_link_order=0")
    wrapper = ["unshare", "-m", "--propagation", "private", "sh", "-c",
               'mount --bind "$0" /etc/localtime && exec faketime -f "@2009-12-31 22:30:00" "$@"', zone]
    app = launch(desktop, wrapper=wrapper, env=env)
    app.move(*layout.background_points[0])
    assert holds(app.credits_hidden, 0.5), f"the credits showed on 31.12.2009 [{app.credits()}]"
    zone.write_bytes(open("/usr/share/zoneinfo/Asia/Tokyo", "rb").read())
    time.sleep(1.5)  # the next second's tick reads the new zone
    app.move(*layout.background_points[1])
    assert poll(app.credits_shown, 3), f"the zone change to Tokyo (01.01.2010) did not arm the credits [{app.credits()}]"
    close_cleanly(app)
