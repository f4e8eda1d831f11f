"""The desktop driver itself (tools/desktop_driver): it accepts an X server only
when clients reach that server, the window manager it starts manages a window
mapped as soon as it is declared started, and its watchdog ends what it
started when the test process is killed outright."""

import os
import shutil
import signal
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest
from Xlib import X

import desktop_driver as ds


@pytest.fixture(scope="module")
def server():
    with ds.Session() as session:
        yield ds.XServer(session)


# ---- Which server a display reaches ----------------------------------------------

def test_started_server_is_accepted_for_its_display(server):
    assert server.owns_display()


def test_another_process_is_not_taken_for_the_server(server):
    assert not ds.display_is_served_by(server.number, os.getpid())


@pytest.fixture
def fake_display():
    """Sockets of one made-up display, far above any number -displayfd hands
    out: hold(kind) makes a process listen on its socket file (as a server in
    this root does) or its abstract socket (as a server in another root
    does, which is what clients reach first)."""
    number = 64000 + os.getpid() % 1000
    path = f"/tmp/.X11-unix/X{number}"
    with ds.Session() as session:
        def hold(kind):
            ready = session.path(f"{kind}-ready")
            holder = session.spawn([sys.executable, "-c", textwrap.dedent("""
                import signal, socket, sys
                kind, path, ready = sys.argv[1:]
                s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                s.bind("\\0" + path if kind == "abstract" else path)
                s.listen(1)
                open(ready, "w").write("ready")
                signal.pause()"""), kind, path, ready])
            assert ds.poll(ready.exists, 5), f"could not hold a {kind} socket"
            return holder

        os.makedirs("/tmp/.X11-unix", exist_ok=True)
        try:
            yield number, hold
        finally:
            Path(path).unlink(missing_ok=True)


def test_only_the_holder_of_every_socket_is_accepted(fake_display):
    number, hold = fake_display
    file_holder = hold("file")
    assert ds.display_is_served_by(number, file_holder.pid), "a server holding only the socket file is refused"
    abstract_holder = hold("abstract")
    assert not ds.display_is_served_by(number, file_holder.pid), \
        "a server whose abstract socket another process holds is accepted"
    assert ds.display_is_served_by(number, abstract_holder.pid), "the holder of the abstract socket is refused"


# ---- The window manager ------------------------------------------------------------

def test_starved_window_manager_manages_the_first_window(server):
    """openbox starved of processor time, as on a loaded machine, is slow to
    come from setting its root window properties to serving requests; a
    window mapped in between must still get managed. A shim first on PATH runs
    openbox at the lowest priority on one processor that two busy loops keep
    occupied."""
    ds.require_tools("openbox", "taskset", "nice")
    session = server.session
    cpu = str(min(os.sched_getaffinity(0)))
    shim = session.path("bin")
    shim.mkdir(exist_ok=True)
    (shim / "openbox").write_text(f'#!/bin/sh\nexec taskset -c {cpu} nice -n 19 {shutil.which("openbox")} "$@"\n')
    (shim / "openbox").chmod(0o755)
    busy = [session.spawn(["taskset", "-c", cpu, sys.executable, "-c", "while True: pass"]) for _ in range(2)]
    manager = None
    try:
        manager = ds.WindowManager(session, server, path=f"{shim}:{os.environ.get('PATH', '')}")
        probe = server.root.create_window(10, 10, 120, 60, 0, X.CopyFromParent)
        probe.set_wm_class("qot2009-probe", "Qot2009Probe")
        probe.map()
        server.display.sync()
        assert ds.poll(lambda: manager.framed(probe), 20), "the window was not managed within 20 s"
        probe.destroy()
        server.display.sync()
    finally:
        for process in busy:
            session.stop(process)
        if manager is not None:
            session.stop(manager.process)


# ---- The watchdog ------------------------------------------------------------------

def test_watchdog_ends_everything_when_the_owner_is_killed(tmp_path):
    """A process that starts a session and a process in it and is then killed
    outright, so that no finaliser of its own runs."""
    record = tmp_path / "spawned"
    owner = subprocess.run([sys.executable, "-c", textwrap.dedent("""
        import os, signal, sys
        sys.path.insert(0, sys.argv[1])
        import desktop_driver as ds
        session = ds.Session()
        sleeper = session.spawn(["sleep", "300"])
        open(sys.argv[2], "w").write(f"{sleeper.pid} {session.dir}")
        os.kill(os.getpid(), signal.SIGKILL)"""), str(Path(ds.__file__).parent.parent), str(record)])
    assert owner.returncode == -signal.SIGKILL
    pid, folder = record.read_text().split()

    def gone():
        try:
            os.kill(int(pid), 0)
        except ProcessLookupError:
            return not Path(folder).exists()
        return False

    assert ds.poll(gone, 5), f"process {pid} or {folder} still there 5 s after the owner was killed"
