"""The session: a scratch folder, every process started in it, and a
watchdog that ends them if the owner is killed outright; the waits the rest
of the driver is built on."""

import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path


class SetupError(Exception):
    """A part of the stack could not be started; the reason says why."""


def poll(probe, seconds, interval=0.05):
    """probe() until it returns something true (which is returned), or None
    once SECONDS have passed."""
    deadline = time.monotonic() + seconds
    while True:
        found = probe()
        if found:
            return found
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


def holds(probe, seconds, interval=0.05):
    """probe() keeps returning something true for the whole of SECONDS."""
    deadline = time.monotonic() + seconds
    while True:
        if not probe():
            return False
        if time.monotonic() >= deadline:
            return True
        time.sleep(interval)



def exit_status(code):
    """A process's exit status as a shell reports it: a signal's number as 128 + it."""
    return code if code >= 0 else 128 - code


def descendants(pid):
    """PID and every process below it, parents first."""
    found = [pid]
    for task in Path(f"/proc/{pid}/task").glob("*"):
        try:
            children = (task / "children").read_text().split()
        except OSError:
            continue
        for child in children:
            found += descendants(int(child))
    return found



def require_tools(*tools):
    """Raises SetupError naming every tool that is not installed."""
    missing = [tool for tool in tools if shutil.which(tool) is None and not os.access(tool, os.X_OK)]
    if missing:
        raise SetupError(f"missing {' '.join(missing)} (scripts/install-deps.sh installs them)")



def read_line(fd, seconds):
    """One line a process writes to the pipe FD (a display number, a bus
    address), without its newline, or None if none came within SECONDS."""
    text = b""
    deadline = time.monotonic() + seconds
    while not text.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return None
        chunk = os.read(fd, 256)
        if not chunk:
            return None
        text += chunk
    return text.decode(errors="replace").strip()


# ---- Processes -------------------------------------------------------------

# Run apart from its owner: when the owner has ended (however it ended), it
# kills every process group the owner recorded and removes the scratch folder.
WATCHDOG = r"""
import os, shutil, signal, sys, time
owner, folder = int(sys.argv[1]), sys.argv[2]
signal.signal(signal.SIGINT, signal.SIG_IGN)
def alive():
    try:
        state = open(f"/proc/{owner}/stat").read().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return False
    return state != "Z"
while alive():
    time.sleep(0.5)
try:
    groups = open(os.path.join(folder, "groups")).read().split()
except OSError:
    groups = []
for group in reversed(groups):
    try:
        os.killpg(int(group), signal.SIGKILL)
    except OSError:
        pass
shutil.rmtree(folder, ignore_errors=True)
"""


class Session:
    """A scratch folder and every process started in it; closing (or leaving
    the with block) ends them, last started first, and removes the folder."""

    def __init__(self):
        self.dir = Path(tempfile.mkdtemp(prefix="qot2009-x."))
        self.runtime = self.dir / "runtime"
        self.home = self.dir / "home"
        self.runtime.mkdir(mode=0o700)
        self.home.mkdir(mode=0o700)
        self._groups = self.dir / "groups"
        self._groups.touch()
        self._processes = []
        self._adopted = []
        self._closed = False
        # If the test process is killed outright (SIGKILL, a driver's
        # timeout), no finaliser runs: the watchdog then ends what was
        # started, within about a second.
        self._watchdog = subprocess.Popen([sys.executable, "-c", WATCHDOG, str(os.getpid()), str(self.dir)],
                                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL, start_new_session=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def path(self, name):
        return self.dir / name

    def spawn(self, argv, *, env=None, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
              stderr=subprocess.DEVNULL, cwd=None, pass_fds=()):
        """Starts ARGV in a process group of its own, so that ending it ends
        whatever it started (a wrapper's program, a launcher's children)."""
        process = subprocess.Popen([str(a) for a in argv], env=env, stdin=stdin, stdout=stdout, stderr=stderr,
                                   cwd=cwd, pass_fds=pass_fds, start_new_session=True)
        self._processes.append(process)
        with self._groups.open("a") as groups:
            groups.write(f"{process.pid}\n")
        return process

    def adopt(self, group):
        """Process GROUP is the session's too: a process started here that
        made a session of its own (a daemon's setsid) is ended with it.
        Returns whether GROUP was new to the session."""
        if group == os.getpgid(0) or group in self._adopted:
            return False
        self._adopted.append(group)
        with self._groups.open("a") as groups:
            groups.write(f"{group}\n")
        return True

    @staticmethod
    def stop(process, seconds=2.0):
        """SIGTERM to PROCESS's group, a bounded wait, then SIGKILL; returns its status."""
        for sig, wait in ((signal.SIGTERM, seconds), (signal.SIGKILL, 5.0)):
            if process.poll() is not None:
                break
            try:
                os.killpg(process.pid, sig)
            except OSError:
                pass
            try:
                process.wait(wait)
            except subprocess.TimeoutExpired:
                pass
        # What the group leader left behind goes with it.
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except OSError:
            pass
        return process.returncode

    def close(self):
        if self._closed:
            return
        self._closed = True
        for process in reversed(self._processes):
            self.stop(process)
        for group in self._adopted:
            try:
                os.killpg(group, signal.SIGKILL)
            except OSError:
                pass
        self._watchdog.terminate()
        self._watchdog.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def log_tail(path, size=400):
    try:
        return Path(path).read_text(errors="replace")[-size:]
    except OSError:
        return ""



def with_option(given, option):
    """A sanitizer's option string GIVEN (ASAN_OPTIONS, LSAN_OPTIONS; None or
    empty when unset) with OPTION added after what it holds."""
    return f"{given}:{option}" if given else option


def interrupt_on_sigterm():
    """A termination (CTest's timeout, a user's kill) ends the run as an
    interrupt does, so that every with block and fixture still ends what it
    started."""
    def interrupt(signum, frame):
        raise KeyboardInterrupt(f"signal {signum}")
    signal.signal(signal.SIGTERM, interrupt)
