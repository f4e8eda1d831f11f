"""The stacks beside the X server: a private session bus with the
accessibility bus, and a headless Wayland compositor."""

import os
import subprocess
from pathlib import Path

from .session import SetupError, log_tail, poll, read_line, require_tools
from .xserver import DESKTOP_VARIABLES


class SessionBus:
    """A private D-Bus session bus with the accessibility bus on it. Start it
    after the X server: the launcher publishes the accessibility bus on the
    root window of that display. self.env holds what a client needs."""

    LAUNCHER = "/usr/libexec/at-spi-bus-launcher"

    def __init__(self, session, server):
        require_tools("dbus-daemon", "dbus-send", self.LAUNCHER)
        env = server.env()
        env.update(HOME=str(session.home), XDG_RUNTIME_DIR=str(session.runtime))
        read_end, write_end = os.pipe()
        session.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--print-address={write_end}"],
                      env=env, pass_fds=(write_end,), stderr=session.path("dbus.log").open("wb"))
        os.close(write_end)
        address = read_line(read_end, 10)
        os.close(read_end)
        if not address:
            raise SetupError("the session bus did not start")
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.env = env
        log = session.path("at-spi.log")
        session.spawn([self.LAUNCHER, "--launch-immediately"], env=env, stdout=log.open("wb"),
                      stderr=subprocess.STDOUT)
        if not poll(self._accessibility_bus_ready, 10):
            raise SetupError(f"the accessibility bus did not start: {log_tail(log, 300)}")

    def _accessibility_bus_ready(self):
        return subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                               "org.a11y.Bus.GetAddress"], env=self.env, capture_output=True).returncode == 0


class Weston:
    """A private headless weston (pixman renders without a GPU; --debug lets
    weston-screenshooter in) whose socket lies in the session's runtime
    folder, so that its clients reach no other compositor. self.env holds
    what a client needs."""

    def __init__(self, session, width=1024, height=768):
        require_tools("weston", "weston-screenshooter")
        self.session = session
        env = {k: v for k, v in os.environ.items() if k not in DESKTOP_VARIABLES}
        env.update(XDG_RUNTIME_DIR=str(session.runtime), WAYLAND_DISPLAY="qot-wayland")
        self.env = env
        log = session.path("weston.log")
        session.spawn(["weston", "--backend=headless-backend.so", "--use-pixman", "--socket=qot-wayland",
                       f"--width={width}", f"--height={height}", "--idle-time=0", "--debug"],
                      env=env, stdout=log.open("wb"), stderr=subprocess.STDOUT)
        if not poll((session.runtime / "qot-wayland").is_socket, 15):
            raise SetupError(f"weston did not start: {log_tail(log)}")

    def screenshot(self, folder):
        """A new screenshot of the whole output, or None."""
        folder = Path(folder)
        folder.mkdir(exist_ok=True)
        before = set(folder.iterdir())
        try:
            subprocess.run(["weston-screenshooter"], env=self.env, cwd=folder, capture_output=True, timeout=10)
        except subprocess.TimeoutExpired:
            return None
        new = sorted(set(folder.iterdir()) - before)
        return new[-1] if new else None


