"""The user's own short date format under Wine: sShortDate and sDate of the
prefix's HKCU\\Control Panel\\International decide what the date test reads,
at start and after a change announced while the program runs. The change is
made as the Region settings make it, by set_region_date.exe (built beside the
program by the windows preset): it writes both values and broadcasts
WM_SETTINGCHANGE "intl".

Cases that must reveal run on Wine's real clock (today, 2010 or later), as
test_wine.py's do: under libfaketime, Wine's pointer handling went wrong now
and then. Only cases that must stay hidden run on 31.12.2009."""

import contextlib

import pytest

from desktop_driver import holds, poll
from test_window_entry import first_movements_count_by_their_point
from test_wine import BEFORE_2010, background_reveals, close_cleanly, pass_over_controls

INTERNATIONAL = r"HKCU\Control Panel\International"


@pytest.fixture
def region(wine_desktop):
    """region(short_date, separator): the prefix's Region settings for one
    test, put back as they were when it ends."""
    wine = wine_desktop.wine
    with contextlib.ExitStack() as changes:
        def put(short_date, separator):
            values = {"sShortDate": short_date, "sDate": separator}
            changes.enter_context(wine.registry_changed(INTERNATIONAL, "REG_SZ", values))
            def read():
                return {name: wine.registry_value(INTERNATIONAL, name) for name in values}

            # A reg query of a loaded prefix now and then finds nothing for a
            # value just set; what is set is read again for a few seconds.
            poll(lambda: read() == values, 10, interval=0.5)
            found = read()
            assert found == values, f"the Region settings read {found} after setting {values}"
        yield put


@pytest.fixture
def announce(wine_desktop, windows_exe):
    """announce(short_date, separator): the Region settings changed while the
    program runs, and the change broadcast."""
    helper = windows_exe.with_name("set_region_date.exe")
    if not helper.is_file():
        pytest.fail(f"{helper} is missing (the windows preset builds it beside the program)", pytrace=False)

    def run(short_date, separator):
        wine_desktop.wine.run(str(helper), short_date, separator)
    return run


def background_stays_hidden(app, layout, why):
    for point in layout.background_points:
        app.move(*point)
        assert holds(app.credits_hidden, 0.5), \
            f"the credits appeared {why} on a move to client {point} [{app.credits()}]"


@pytest.mark.parametrize("short_date, separator, faketime", [
    pytest.param("dd.MM.yy", ".", BEFORE_2010, id="two-digit year, 2009"),
    pytest.param("dd.MM.yy", ".", None, id="two-digit year, today"),
    pytest.param("dd.MM.yyyy", ".", BEFORE_2010, id="four-digit year, 2009"),
])
def test_region_format_keeps_credits_hidden(launch, layout, region, short_date, separator, faketime):
    """Formats whose characters 9-10 read less than 10 on the day: nothing
    reveals, over the controls or the bare background."""
    region(short_date, separator)
    app = launch(faketime=faketime)
    pass_over_controls(app, layout)
    background_stays_hidden(app, layout, f"under {short_date!r} with {separator!r}")
    close_cleanly(app)


@pytest.mark.parametrize("short_date, separator", [
    pytest.param("dd.MM.yyyy", ".", id="four-digit year"),
    pytest.param("MM/dd/yyyy", "-", id="month first, sDate '-'"),
    # 26  12  26: the two blanks of sDate put the year at characters 9-10.
    pytest.param("dd/MM/yy", "  ", id="two-digit year, sDate of two blanks"),
])
def test_region_format_reveals_today(launch, layout, region, short_date, separator):
    """Formats whose characters 9-10 read 10 or more today (a year from 2010
    to 2099): the credits are armed, and the bare background reveals them."""
    region(short_date, separator)
    app = launch()
    app.move(*layout.controls["Memo1"].centre)  # in over a control first
    assert holds(app.credits_hidden, 0.3), f"the credits appeared over Memo1 [{app.credits()}]"
    assert background_reveals(app, layout), \
        f"under {short_date!r} with {separator!r} the bare background did not reveal [{app.credits()}]"
    close_cleanly(app)


def test_announced_change_counts_from_the_next_tick(launch, layout, region, announce):
    """Started under a two-digit year, the credits stay hidden; once a
    four-digit year is set and announced, the next move over the background
    reveals them."""
    region("dd.MM.yy", ".")
    app = launch()
    pass_over_controls(app, layout)
    background_stays_hidden(app, layout, "under a two-digit year")
    announce("dd.MM.yyyy", ".")
    app.move(*layout.controls["Memo1"].centre)
    assert background_reveals(app, layout), \
        f"after dd.MM.yyyy was announced the bare background did not reveal [{app.credits()}]"
    close_cleanly(app)


def test_first_movement_from_outside_after_an_announced_change(launch, layout, region, announce):
    """Armed by a change of the Region settings while the program runs: the
    pointer's first movements into the window, each from outside, count by
    where they end, as at start."""
    region("dd.MM.yy", ".")
    app = launch()
    announce("dd.MM.yyyy", ".")
    first_movements_count_by_their_point(app, layout, "after dd.MM.yyyy was announced")
    close_cleanly(app)
