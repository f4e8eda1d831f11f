"""Fixtures of the Wine suite: the Windows build (--windows-exe) and its
installer (--windows-installer), one stack for the whole run (Xvfb, openbox
and a fresh Wine prefix with its wineserver: every Wine process of a prefix
stays on one display), and the program started on it."""

import sys
from pathlib import Path
from types import SimpleNamespace

import pytest

import desktop_driver as ds
import wine_session

# test_wine.py shares checks of the desktop suite's test_e2e.py, and
# test_release.py the packaging suite's steps.
for folder in ("desktop", "packaging"):
    sys.path.insert(0, str(Path(__file__).resolve().parent.parent / folder))


@pytest.fixture(scope="session")
def windows_exe(request):
    path = Path(request.config.getoption("--windows-exe")).resolve()
    if not path.is_file():
        pytest.fail(f"{path} is not a Windows build of the program (build the windows preset first)", pytrace=False)
    return path


@pytest.fixture(scope="session")
def windows_installer(request):
    given = request.config.getoption("--windows-installer")
    if given is None:
        built = sorted((Path(__file__).resolve().parents[2] / "build" / "windows").glob("qot2009-*-win64-setup.exe"))
        given = built[-1] if len(built) == 1 else "build/windows/qot2009-<version>-win64-setup.exe"
    path = Path(given).resolve()
    if not path.is_file():
        pytest.fail(f"{path} is not the Windows installer (build the windows-installer preset first)",
                    pytrace=False)
    return path


@pytest.fixture(scope="session")
def host_layout(built):
    """The window's layout, from the host build's layout table, with the host's colours."""
    return ds.Layout.from_tool(built("tools/layout_facts"))


@pytest.fixture(scope="session")
def layout(host_layout, wine_desktop):
    """The window's layout under Wine: the host's, on the system's button face."""
    return wine_session.on_button_face(host_layout, wine_desktop.wine)


@pytest.fixture(scope="session")
def desktop():
    """Xvfb and openbox, for every Wine prefix of the run."""
    ds.require_tools("Xvfb", "openbox", "xclip")
    session = ds.Session()
    try:
        server = ds.XServer(session)
        server.input.pace = wine_session.INPUT_PACE
        wm = ds.WindowManager(session, server)
        yield SimpleNamespace(session=session, server=server, wm=wm)
    finally:
        session.close()


@pytest.fixture(scope="session")
def wine_desktop(desktop):
    wine = wine_session.Wine(desktop.session, desktop.server)
    try:
        yield SimpleNamespace(session=desktop.session, server=desktop.server, wm=desktop.wm, wine=wine)
    finally:
        wine.close()


@pytest.fixture(scope="session")
def start(wine_desktop, layout, windows_exe):
    """start(faketime=None, **options): the Windows build started under
    wine64 (on a faked clock if given), its window up: an App."""
    def run(faketime=None, **options):
        return wine_desktop.wine.start(wine_desktop.server, wine_desktop.wm, layout, windows_exe, faketime,
                                       **options)
    return run


@pytest.fixture
def launch(start):
    """start() for one test: a program still running when the test ends is closed."""
    started = []

    def run(faketime=None, **options):
        started.append(start(faketime, **options))
        return started[-1]

    yield run
    for app in started:
        if app.alive():
            app.close()
