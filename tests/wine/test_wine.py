"""The Windows build as a user meets it under Wine: wine64 on a private Xvfb
with openbox, the window an ordinary X window there, driven through XTest,
read back through the clipboard (Wine bridges it to X's) and through X's
GetImage. The layout and the offscreen rendering come from the host build
(--build-dir), the program from --windows-exe."""

import contextlib
import subprocess

import pytest
from PIL import Image

import desktop_driver as ds
import wine_session
from desktop_driver import holds, poll, powers
from test_e2e import assert_same_lines, startup_picture_in_place

# Every base button's base, in the layout's order.
BASES = (2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53, 59, 61, 67, 71, 73, 79, 83, 89, 91, 97)
LONGEST = 150

# Noon on the last day before the first that arms the credits (the year's
# last two digits 10 or more), far from midnight in any zone.
BEFORE_2010 = "@2009-12-31 12:00:00"

# The font's tolerance. Wine draws the embedded face with its own rasteriser
# and advances, so text may differ from the host's rendering; nothing else
# may. Everything without text (the background, the pictures, the text area
# and its scroll bars, the frames and faces of the buttons and the field)
# matches exactly. The text's box (its dark pixels' bounds) in a button or
# the field has each edge, its width and its height within TEXT_SHIFT pixels
# of the host's; in a label (as wide as its text) the top, bottom and height
# are held as tightly, the start within LABEL_START_SHIFT and the width within
# LABEL_WIDTH_TOLERANCE; every text has INK_RATIO of its dark pixels.
# Measured under Wine 8: edges 1 px off (a label's start 2 px), every box as
# high, dark pixels 0.73..1.0 of the host's, labels up to 10 % narrower;
# button captions 2 px larger make every button's box 2 px higher.
TEXT_SHIFT = 1
LABEL_START_SHIFT = 2
LABEL_WIDTH_TOLERANCE = 0.15
INK_RATIO = (0.6, 1.4)


def read_back(read):
    """READ() (a copy through the clipboard), once more if nothing was
    copied. Under load on 2 cores a copy through Wine's clipboard bridge is
    now and then lost (one of the suite's 41 copies in about every third
    run); what a copy brings is never wrong, and a second copy takes it."""
    try:
        return read()
    except AssertionError as lost:
        print(f"copied again: {lost}")
        return read()


def close_cleanly(app):
    status = app.close()
    assert status == 0, f"the program ended with status {status} under Wine"
    assert app.stderr() == "", f"the program wrote to stderr: {app.stderr()[:300]}"


@pytest.fixture(scope="class")
def app(start):
    """One program run, shared by the tests of a class."""
    app = start()
    yield app
    close_cleanly(app)


# ---- Start-up ---------------------------------------------------------------------

def test_caption(launch, layout):
    app = launch()
    assert app.caption() == layout.caption, f"the caption reads {app.caption()!r} under Wine"


def test_first_frame_holds_the_startup_picture(launch, layout):
    """The first frame painted (the heading band is on the screen) already
    has the startup picture: it is drawn before the window shows."""
    app = launch()
    assert startup_picture_in_place(app, layout), \
        f"the first painted frame lacks the startup picture in {layout.image2}"


# ---- Listings and the clamp -----------------------------------------------------------

class TestOneRun:
    """Listings, typed and pasted exponents in one program run."""

    @pytest.mark.parametrize("base", BASES)
    def test_every_base_lists_exact_powers_to_150(self, app, layout, base):
        app.list_powers(base, LONGEST)
        assert_same_lines(read_back(app.memo_text), powers(base, LONGEST), f"{base}^1..{base}^{LONGEST}")

    @pytest.mark.parametrize("typed, kept", [("500", "150"), ("1500", "150"), ("151", "150"), ("0", "1"),
                                             ("-", "1"), ("42", "42"), ("150", "150")])
    def test_typed_exponent_is_clamped(self, app, typed, kept):
        app.set_exponent(typed)
        got = read_back(app.field_text)
        assert got == kept, f"typing {typed!r} left {got!r}, not {kept!r}"

    @pytest.mark.parametrize("pasted, kept", [("99999", "150"), ("0", "1"), ("-7", "1"), ("$FF", "150"),
                                              ("$10", "$10"), ("-5x", "-5x"), ("12", "12"),
                                              ("151", "150")])
    def test_pasted_exponent_is_clamped(self, app, wine_desktop, layout, pasted, kept):
        app.click(*layout.edit1.centre)
        app.key("ctrl+a", "BackSpace")
        selections = ds.Selections(wine_desktop.session, wine_desktop.server)
        selections.serve("clipboard", pasted)
        app.key("ctrl+v")
        selections.release()
        got = read_back(app.field_text)
        assert got == kept, f"pasting {pasted!r} left {got!r}, not {kept!r}"


# ---- The credits ------------------------------------------------------------------------

def pass_over_controls(app, layout):
    """The pointer over the middle of every control shown before the reveal:
    none of them may reveal the credits. The first of these moves brings the
    pointer into the window (test_window_entry.py checks that movement
    itself)."""
    hidden_until_reveal = {f"Label{n}" for n in range(4, 10)}
    for name, rect in layout.controls.items():
        if name in hidden_until_reveal:
            continue
        app.move(*rect.centre)
        assert holds(app.credits_hidden, 0.1), \
            f"the credits appeared on a move over {name} at client {rect.centre} [{app.credits()}]"


def background_reveals(app, layout):
    """A move over the bare background, and another should the first come
    straight after a warp: whether the credits showed."""
    first, second = layout.background_points[:2]
    app.move(*first)
    if poll(app.credits_shown, 1):
        return True
    app.move(*second)
    return poll(app.credits_shown, 5)


def test_credits_stay_hidden_before_2010(launch, layout):
    """On 31.12.2009 (Wine's clock faked through libfaketime) nothing arms
    the credits: moves over the controls, then over the background, show
    nothing."""
    app = launch(faketime=BEFORE_2010)
    pass_over_controls(app, layout)
    for point in layout.background_points:
        app.move(*point)
        assert holds(app.credits_hidden, 0.5), \
            f"the credits appeared on 31.12.2009 on a move to client {point} [{app.credits()}]"
    close_cleanly(app)


def test_controls_reveal_nothing_once_armed(launch, layout):
    """On today's real date (2010 or later) the credits are armed: moves
    over every control still show nothing. The armed cases keep Wine's own
    clock: under libfaketime, Wine's pointer handling and the program's close
    went wrong now and then (seen once the machine had been up for some 70
    minutes); the arming date itself is tested in the C++ suites that run
    under Wine."""
    app = launch()
    assert app.credits_hidden(), f"the credits are shown before any pointer move [{app.credits()}]"
    pass_over_controls(app, layout)
    assert holds(app.credits_hidden, 0.4), f"the credits appeared after moves over controls [{app.credits()}]"
    close_cleanly(app)


def test_background_reveals_once_armed(launch, layout):
    """On today's real date a move over the bare background shows the
    credits, after the pointer has come in over the text area."""
    app = launch()
    app.move(*layout.controls["Memo1"].centre)
    assert holds(app.credits_hidden, 0.3), f"the credits appeared over Memo1 [{app.credits()}]"
    assert background_reveals(app, layout), \
        f"moves over the bare background on today's date did not show the credits [{app.credits()}]"
    close_cleanly(app)


# ---- Closing and the picture on the screen ---------------------------------------------

def test_closing_the_window_gives_status_0(launch, layout):
    app = launch()
    app.list_powers(7, 3)
    close_cleanly(app)


# A button face no style's own palette has.
CHOSEN_FACE = (176, 196, 222)


@pytest.fixture
def chosen_button_face(wine_desktop):
    """The system's ButtonFace, the desktop's current one and the user's
    setting, set to CHOSEN_FACE for one test, then put back."""
    face = " ".join(map(str, CHOSEN_FACE))
    with contextlib.ExitStack() as changes:
        for key in (wine_session.CURRENT_COLOURS_KEY, wine_session.COLOURS_KEY):
            changes.enter_context(wine_desktop.wine.registry_changed(key, "REG_SZ", {"ButtonFace": face}))
        yield CHOSEN_FACE


# Whether a visual style is active, as Windows (and Wine's uxtheme) reads it
# when a program starts: ThemeActive "0" is the classic look, as with a high
# contrast theme.
THEME_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager"


@pytest.fixture(params=[True, False], ids=["visual style", "classic look"])
def themed(request, wine_desktop):
    """The prefix's visual style (Wine's "Light") for one test, or none."""
    if request.param:
        yield True
        return
    with wine_desktop.wine.registry_changed(THEME_KEY, "REG_SZ", {"ThemeActive": "0"}):
        yield False


def bevelled(app, button):
    """Whether BUTTON is drawn in the classic look: a bevel, its right side
    darker than its left (across the middle row, the darkest of the outer
    three pixels of each); a visual style's frame is one colour all round."""
    row = app.image(button.x, button.y + button.h // 2, button.w, 1)
    shades = [sum(row.getpixel((x, 0))) for x in range(button.w)]
    return min(shades[:3]) > min(shades[-3:])


def test_background_follows_the_system_colours(launch, layout, themed, chosen_button_face):
    """With the user's own button face the window and its labels take it,
    with a visual style and in the classic look: the palette is the
    system's, not one the program pins (which the Windows style would
    replace by the system's only while a visual style is active)."""
    app = launch()
    assert bevelled(app, layout.controls["Button1"]) != themed, \
        f"the buttons are not drawn {'with a visual style' if themed else 'in the classic look'}"
    label2 = layout.controls["Label2"]
    points = {"the background": layout.background_points[0], "Label2's corner": (label2.x, label2.y),
              "the empty Image1": layout.image1.centre}
    wrong = {what: app.pixel(*point) for what, point in points.items() if app.pixel(*point) != chosen_button_face}
    assert not wrong, f"with ButtonFace {chosen_button_face} these stand in other colours: {wrong}"
    close_cleanly(app)


def rendering(built, session, layout):
    """The client area as the host build renders it offscreen."""
    out = session.path("rendering.png")
    env = {"QT_QPA_PLATFORM": "offscreen", "QT_SCALE_FACTOR": "1", "LC_ALL": ds.RUSSIAN, "LANG": ds.RUSSIAN,
           "QT_LOGGING_RULES": "qt.qpa.*=false", "XDG_RUNTIME_DIR": str(session.runtime)}
    subprocess.run([built("tests/desktop/wayland_screen_check"), "--write", out], env=env, check=True,
                   capture_output=True, timeout=60)
    return Image.open(out).convert("RGB")


def ink(pixel):
    """Text: darker than every control face and band (the heading's aqua is 179)."""
    return 0.299 * pixel[0] + 0.587 * pixel[1] + 0.114 * pixel[2] < 160


def ink_box(pixels, rect):
    """The bounding box (left, top, right, bottom) of the ink in RECT, and how many pixels it has."""
    points = [(x, y) for y in range(rect.y, rect.bottom) for x in range(rect.x, rect.right) if ink(pixels[x, y])]
    if not points:
        return None, 0
    xs, ys = [x for x, _ in points], [y for _, y in points]
    return (min(xs), min(ys), max(xs), max(ys)), len(points)


def box_size(box):
    left, top, right, bottom = box
    return right - left, bottom - top


def text_faults(want, got, name, rect, expected):
    """What in one control with text differs beyond the font's tolerance.
    EXPECTED(x, y) is the host's pixel as it stands on the system's button
    face."""
    (want_box, want_ink), (got_box, got_ink) = ink_box(want, rect), ink_box(got, rect)
    if want_box is None or got_box is None:
        return [f"{name} has no text ({'here' if want_box is None else 'under Wine'})"]
    faults = []
    if not INK_RATIO[0] <= got_ink / want_ink <= INK_RATIO[1]:
        faults.append(f"{name}'s text has {got_ink} dark pixels against {want_ink}")
    shifts = [abs(g - w) for g, w in zip(got_box, want_box)]
    (want_width, want_height), (got_width, got_height) = box_size(want_box), box_size(got_box)
    if name.startswith("Label"):
        placed = (shifts[0] <= LABEL_START_SHIFT and max(shifts[1], shifts[3]) <= TEXT_SHIFT
                  and abs(got_width - want_width) <= want_width * LABEL_WIDTH_TOLERANCE)
    else:
        placed = max(shifts) <= TEXT_SHIFT and abs(got_width - want_width) <= TEXT_SHIFT
    if not placed or abs(got_height - want_height) > TEXT_SHIFT:
        faults.append(f"{name}'s text stands at {got_box} against {want_box}")
    if name.startswith("Label"):
        # A label's band is the program's own drawing, not the style's: exact around the text.
        left, top = min(want_box[0], got_box[0]) - 2, min(want_box[1], got_box[1]) - 2
        right, bottom = max(want_box[2], got_box[2]) + 2, max(want_box[3], got_box[3]) + 2
        stray = sum(got[x, y] != expected(x, y) for y in range(rect.y, rect.bottom) for x in range(rect.x, rect.right)
                    if not (left <= x <= right and top <= y <= bottom))
        if stray:
            faults.append(f"{name} differs in {stray} pixels away from its text")
    return faults


def fusion_face(pixels, rect):
    """Whether the button in RECT has Fusion's face: down its left quarter
    (clear of the caption), inside the frame, a gradient of at least four
    shades that darkens downwards."""
    x = rect.x + rect.w // 4
    shades = [sum(pixels[x, y]) for y in range(rect.y + 2, rect.bottom - 2)]
    return len(set(shades)) >= 4 and all(upper >= lower for upper, lower in zip(shades, shades[1:]))


def test_client_area_matches_the_offscreen_rendering(launch, layout, host_layout, built, wine_desktop,
                                                     tmp_path_factory):
    """The window under Wine against the host's offscreen rendering. The
    controls are the platform style's own drawing; only their texts are
    compared. The background is the system's button face (the prefix's
    ButtonFace); the pictures, the heading's band and the labels are the
    host's, on that face; nothing is drawn outside the controls' rectangles."""
    want_image = rendering(built, wine_desktop.session, layout)
    app = launch()
    # Out of the field, so that its caret and selection stay as at start-up;
    # onto a label, where no control shows a hover look and the armed
    # credits stay hidden.
    app.move(*layout.controls["Label3"].centre)
    geometry = app.geometry()
    got_image = app.image(0, 0, geometry[2], geometry[3])
    # The client area is what Wine's own frame leaves of the window's
    # rectangle, smaller than the host's; the part both have holds every
    # control.
    width, height = min(want_image.width, geometry[2]), min(want_image.height, geometry[3])
    clipped = [name for name, r in layout.controls.items() if r.right > width or r.bottom > height]
    assert not clipped, f"the client area is {geometry[2]}x{geometry[3]} under Wine: {clipped} do not fit"
    want, got = want_image.load(), got_image.load()

    def expected(x, y):
        return layout.background if want[x, y] == host_layout.background else want[x, y]

    texts = {name: rect for name, rect in layout.controls.items()
             if name in ("Label1", "Label2", "Label3", "Edit1") or name.startswith("Button")}
    faults = [fault for name, rect in texts.items() for fault in text_faults(want, got, name, rect, expected)]
    for name in ("Image1", "Image2"):
        r = layout.controls[name]
        wrong = [(x, y) for y in range(r.y, r.bottom) for x in range(r.x, r.right) if got[x, y] != expected(x, y)]
        if wrong:
            faults.append(f"{name} differs in {len(wrong)} pixels, the first at {wrong[:3]}")
    outside = [(x, y) for y in range(geometry[3]) for x in range(geometry[2])
               if got[x, y] != layout.background and not any(r.contains(x, y) for r in layout.controls.values())]
    if outside:
        faults.append(f"{len(outside)} pixels outside every control are not the button face {layout.background}, "
                      f"the first at {outside[:3]}")
    fusion_drawn = [name for name, r in layout.controls.items() if name.startswith("Button") and fusion_face(got, r)]
    if fusion_drawn:
        faults.append(f"{fusion_drawn} have Fusion's face, not the platform's")
    if faults:
        kept = tmp_path_factory.mktemp("wine") / "client.png"
        got_image.save(kept)
        pytest.fail(f"the client area differs from its offscreen rendering (kept as {kept}):\n" + "\n".join(faults),
                    pytrace=False)
    close_cleanly(app)
