"""The built program in Qt's native Wayland client, on a private headless
weston (pixman renderer: no GPU, no seat). weston-screenshooter takes the
screen; wayland_screen_check compares the window in it with the same window
rendered offscreen. The compositor places the window where it likes, so it is
found by its heading band.

The tests of this file follow one program run, in order."""

import glob
import shutil
import subprocess
import time
from pathlib import Path
from types import SimpleNamespace

import pytest

import desktop_driver as ds
from desktop_driver import RUSSIAN, poll

FAILURE_SHOT = "wayland-failure.png"


@pytest.fixture(scope="module")
def weston():
    if not glob.glob("/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so"):
        pytest.fail("Qt's Wayland platform plugin is missing (scripts/install-deps.sh installs qt6-wayland)",
                    pytrace=False)
    with ds.Session() as session:
        yield ds.Weston(session)


@pytest.fixture(scope="module")
def app(weston, program):
    """The program on weston; nothing here can close its window as a user
    would, so it is ended by SIGTERM, as at the end of a session."""
    session = weston.session
    env = dict(weston.env, QT_QPA_PLATFORM="wayland", LC_ALL=RUSSIAN, LANG=RUSSIAN)
    err = session.path("app.err")
    with session.path("app.out").open("wb") as out, err.open("wb") as errors:
        process = session.spawn([program], env=env, stdout=out, stderr=errors)
    started = SimpleNamespace(process=process, alive=lambda: process.poll() is None,
                              stderr=lambda: err.read_text(errors="replace"))
    yield started
    session.stop(process, 10)


@pytest.fixture(scope="module")
def screen_check(built, weston):
    """screen_check(*ARGS): wayland_screen_check's status and output, run offscreen."""
    tool = built("tests/desktop/wayland_screen_check")
    env = dict(weston.env, QT_QPA_PLATFORM="offscreen", QT_SCALE_FACTOR="1", LC_ALL=RUSSIAN, LANG=RUSSIAN)

    def run(*args):
        out = subprocess.run([tool, *map(str, args)], env=env, capture_output=True, text=True, timeout=60)
        return out.returncode, out.stdout + out.stderr
    return run


def test_window_matches_its_offscreen_rendering(weston, app, screen_check):
    shots = weston.session.path("shots")

    def heading_shown():
        if not app.alive():
            return None
        shot = weston.screenshot(shots)
        return shot is not None and screen_check("--find", shot)[0] == 0

    # Screenshots until the window's heading is on the screen, then one more
    # after the window has had time to finish painting.
    if not poll(heading_shown, 20, interval=0.1):
        if not app.alive():
            pytest.fail(f"the program ended before showing a window: {app.stderr()[:400]}", pytrace=False)
        pytest.fail("no window with the heading band appeared within 20 s", pytrace=False)
    time.sleep(0.5)
    shot = weston.screenshot(shots)
    if shot is None:
        pytest.fail("weston-screenshooter wrote no screenshot", pytrace=False)
    status, report = screen_check(shot)
    print(report)
    if status != 0:
        kept = Path.cwd() / FAILURE_SHOT
        shutil.copy(shot, kept)
        failed = "\n".join(line for line in report.splitlines() if not line.startswith("PASS"))
        pytest.fail(f"the window differs from its offscreen rendering (screenshot kept as {kept}):\n{failed}",
                    pytrace=False)


def test_nothing_on_stderr(weston, app):
    weston.session.stop(app.process, 10)
    errors = app.stderr()
    assert errors == "", f"the program wrote to stderr: {errors[:600]}"
