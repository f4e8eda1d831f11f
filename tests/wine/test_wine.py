"""The Windows build as a user meets it under Wine: wine64 on a private Xvfb
with openbox, the window an ordinary X window there, driven through XTest,
read back through the clipboard (Wine bridges it to X's) and through X's
GetImage. The layout and the offscreen rendering come from the host build
(--build-dir), the program from --windows-exe."""

import subprocess

import pytest
from PIL import Image, ImageChops

import desktop_session as ds
from desktop_session import holds, poll, powers
from test_e2e import assert_same_lines, startup_picture_in_place

# Every base button's base, in the layout's order.
BASES = (2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53, 59, 61, 67, 71, 73, 79, 83, 89, 91, 97)
LONGEST = 150

# Noon on either side of the first day that arms the credits (the year's
# last two digits 10 or more), far from midnight in any zone.
BEFORE_2010 = "@2009-12-31 12:00:00"
FROM_2010 = "@2010-01-01 12:00:00"

# What Windows' font engine (GDI under Wine) draws differently from the host's
# FreeType: a control with text may differ in this share of its pixels, all
# in the glyphs' grey edges. Everything without text (the background, the
# pictures, the frames of the text area and its scroll bars) must match
# exactly.
TEXT_TOLERANCE = 0.25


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
        assert_same_lines(app.memo_text(), powers(base, LONGEST), f"{base}^1..{base}^{LONGEST}")

    @pytest.mark.parametrize("typed, kept", [("500", "150"), ("1500", "150"), ("151", "150"), ("0", "1"),
                                             ("-", "1"), ("42", "42"), ("150", "150")])
    def test_typed_exponent_is_clamped(self, app, typed, kept):
        app.set_exponent(typed)
        assert app.field_text() == kept, f"typing {typed!r} left {app.field_text()!r}, not {kept!r}"

    @pytest.mark.parametrize("pasted, kept", [("99999", "150"), ("0", "1"), ("-7", "1"), ("$FF", "150"),
                                              ("$10", "$10"), ("-5x", "-5x"), ("12", "12")])
    def test_pasted_exponent_is_clamped(self, app, wine_desktop, layout, pasted, kept):
        app.click(*layout.edit1.centre)
        app.key("ctrl+a", "BackSpace")
        selections = ds.Selections(wine_desktop.session, wine_desktop.server)
        selections.serve("clipboard", pasted)
        app.key("ctrl+v")
        selections.release()
        assert app.field_text() == kept, f"pasting {pasted!r} left {app.field_text()!r}, not {kept!r}"


# ---- The credits ------------------------------------------------------------------------

def pass_over_controls(app, layout):
    """The pointer over the middle of every control shown before the reveal:
    none of them may reveal the credits."""
    hidden_until_reveal = {f"Label{n}" for n in range(4, 10)}
    for name, rect in layout.controls.items():
        if name in hidden_until_reveal:
            continue
        app.move(*rect.centre)
        assert holds(app.credits_hidden, 0.1), \
            f"the credits appeared on a move over {name} at client {rect.centre} [{app.credits()}]"


def test_credits_stay_hidden_before_2010(launch, layout):
    """On 31.12.2009 (Wine's clock faked through libfaketime) nothing arms
    the credits: moves over the background show nothing."""
    app = launch(faketime=BEFORE_2010)
    for point in layout.background_points:
        app.move(*point)
        assert holds(app.credits_hidden, 0.5), \
            f"the credits appeared on 31.12.2009 on a move to client {point} [{app.credits()}]"
    close_cleanly(app)


def test_controls_reveal_nothing_and_the_background_reveals_from_2010(launch, layout):
    """On 01.01.2010 the credits are armed: moves over every control still
    show nothing, the first move over the bare background shows them."""
    app = launch(faketime=FROM_2010)
    assert app.credits_hidden(), f"the credits are shown before any pointer move [{app.credits()}]"
    pass_over_controls(app, layout)
    assert holds(app.credits_hidden, 0.4), f"the credits appeared after moves over controls [{app.credits()}]"
    app.move(*layout.background_points[0])
    assert poll(app.credits_shown, 5), \
        f"a move over the bare background on 01.01.2010 did not show the credits [{app.credits()}]"
    close_cleanly(app)


# ---- Closing and the picture on the screen ---------------------------------------------

def test_closing_the_window_gives_status_0(launch, layout):
    app = launch()
    app.list_powers(7, 3)
    close_cleanly(app)


def rendering(built, session, layout):
    """The client area as the host build renders it offscreen."""
    out = session.path("rendering.png")
    env = {"QT_QPA_PLATFORM": "offscreen", "QT_SCALE_FACTOR": "1", "LC_ALL": ds.RUSSIAN, "LANG": ds.RUSSIAN,
           "QT_LOGGING_RULES": "qt.qpa.*=false", "XDG_RUNTIME_DIR": str(session.runtime)}
    subprocess.run([built("tests/desktop/wayland_screen_check"), "--write", out], env=env, check=True,
                   capture_output=True, timeout=60)
    return Image.open(out).convert("RGB")


def text_controls(layout):
    """The controls that show text at start-up: labels, the field, the buttons."""
    return {name: rect for name, rect in layout.controls.items()
            if name in ("Label1", "Label2", "Label3", "Edit1") or name.startswith("Button")}


def test_client_area_matches_the_offscreen_rendering(launch, layout, built, wine_desktop, tmp_path_factory):
    want = rendering(built, wine_desktop.session, layout)
    app = launch()
    # Out of the field, so that its caret and selection stay as at start-up.
    app.move(*layout.background_points[0])
    got = app.image(0, 0, *want.size)
    differing = ImageChops.difference(want, got).convert("L").point(lambda v: 255 if v else 0).load()
    texts = text_controls(layout)
    per_control = dict.fromkeys(texts, 0)
    elsewhere = []
    for y in range(want.height):
        for x in range(want.width):
            if not differing[x, y]:
                continue
            name = next((n for n, r in texts.items() if r.contains(x, y)), None)
            if name is None:
                elsewhere.append((x, y))
            else:
                per_control[name] += 1
    over = {name: count for name, count in per_control.items()
            if count > texts[name].w * texts[name].h * TEXT_TOLERANCE}
    if elsewhere or over:
        kept = tmp_path_factory.mktemp("wine") / "client.png"
        got.save(kept)
        pytest.fail(f"the client area differs from its offscreen rendering (screenshot {kept}): "
                    f"{len(elsewhere)} pixels outside text, the first at {elsewhere[:3]}; controls past "
                    f"{TEXT_TOLERANCE:.0%}: {over}", pytrace=False)
    close_cleanly(app)
