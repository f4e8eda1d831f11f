"""Fixtures of the tests that drive the built program on a real desktop
stack (tools/desktop_driver): the window's layout, a private X server with a
window manager shared by a file's tests, and the program started on it."""

from types import SimpleNamespace

import pytest

import desktop_driver as ds


@pytest.fixture(scope="session")
def layout(built):
    """The window's layout, from the build's own layout table."""
    return ds.Layout.from_tool(built("tools/layout_facts"))


def make_desktop(wm=True):
    session = ds.Session()
    try:
        server = ds.XServer(session)
        manager = ds.WindowManager(session, server) if wm else None
    except BaseException:
        session.close()
        raise
    return SimpleNamespace(session=session, server=server, wm=manager)


@pytest.fixture(scope="module")
def desktop():
    """Xvfb and openbox, shared by the tests of one file."""
    stack = make_desktop()
    yield stack
    stack.session.close()


@pytest.fixture
def fresh_desktop():
    """Xvfb and openbox of the test's own, for a test that needs a server on
    which nothing has happened yet."""
    stack = make_desktop()
    yield stack
    stack.session.close()


@pytest.fixture
def launch(layout, program):
    """launch(desktop, **options): the program started on DESKTOP (an App); a
    program still running when the test ends is closed."""
    started = []

    def start(stack, binary=None, **options):
        options.setdefault("wm", stack.wm)
        app = ds.App(stack.session, stack.server, layout, binary or program, **options)
        started.append(app)
        return app

    yield start
    for app in started:
        if app.alive():
            app.close()
