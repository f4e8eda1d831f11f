"""The Wine suite's own set-up and teardown end only what the run started:
the Wine processes of another run's prefix live on through them, whether
that prefix's folder is one this run sees or one it cannot (another root's
scratch folder, seen from inside a chroot, or the other way round)."""

import os
import shutil
import signal
import subprocess
import tempfile
from pathlib import Path

import pytest

import desktop_driver as ds
import wine_session


def alive(pid):
    """PID runs and is no zombie."""
    try:
        state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return False
    return state != "Z"


def serving(pid):
    """The wineserver PID has set up: it works in its server folder
    (/tmp/.wine-UID/server-DEVICE-INODE), which it enters once it holds the
    prefix."""
    try:
        return alive(pid) and Path(os.readlink(f"/proc/{pid}/cwd")).name.startswith("server-")
    except OSError:
        return False


@pytest.fixture(scope="module")
def foreign_servers():
    """A wineserver of a prefix of another run's for each way its folder may
    look from here, each in a process group of its own and in a scratch
    folder named as a run's: {"visible": pid, "gone": pid}. Ended here, by
    their groups."""
    started, folders = {}, []
    try:
        for view in ("visible", "gone"):
            folder = Path(tempfile.mkdtemp(prefix="qot2009-x."))
            folders.append(folder)
            prefix = folder / "wine-prefix"
            prefix.mkdir()
            env = dict(os.environ, WINEPREFIX=str(prefix), WINEDEBUG="-all")
            started[view] = subprocess.Popen([wine_session.SERVER, "--foreground", "--persistent"], env=env,
                                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                             stderr=subprocess.DEVNULL, start_new_session=True)
            assert ds.poll(lambda: serving(started[view].pid), 30), f"the {view} prefix's wineserver did not start"
            if view == "gone":
                shutil.rmtree(folder)
        yield {view: process.pid for view, process in started.items()}
    finally:
        for process in started.values():
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except OSError:
                pass
            process.wait()
        for folder in folders:
            shutil.rmtree(folder, ignore_errors=True)


@pytest.fixture(scope="module")
def after_teardown(desktop, foreign_servers):
    """A prefix of this run's made, served, and ended as the suite ends it."""
    ds.require_tools(wine_session.LOADER, wine_session.SERVER)
    wine = wine_session.Wine(desktop.session, desktop.server, folder="teardown-prefix")
    wine.close()
    assert wine.server.poll() is not None, "this run's wineserver outlived its teardown"
    return foreign_servers


@pytest.mark.parametrize("view", ["visible", "gone"])
def test_another_runs_wine_outlives_the_teardown(view, after_teardown):
    assert alive(after_teardown[view]), f"the wineserver of a foreign prefix whose folder is {view} was ended"
