"""The X server (a private Xvfb) and the window manager (openbox)."""

import os
import shlex
import shutil
import signal
import subprocess
import sys
import time

from PIL import Image
from Xlib import X, Xatom
from Xlib import display as xdisplay
from Xlib import error as xerror
from Xlib.protocol import event as xevent

from .session import SetupError, log_tail, poll, read_line, require_tools
from .xinput import Input

# Settings of a user's desktop that would change the window's size, style or
# platform: none of them reaches a program started here.
DESKTOP_VARIABLES = ("QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                     "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI", "QT_STYLE_OVERRIDE", "QT_QPA_PLATFORMTHEME",
                     "QT_WAYLAND_DECORATION", "WAYLAND_DISPLAY", "DISPLAY", "AT_SPI_BUS_ADDRESS",
                     "DBUS_SESSION_BUS_ADDRESS", "DBUS_SESSION_BUS_PID")


def socket_inodes(pid):
    """The socket inodes process PID holds open."""
    inodes = set()
    try:
        fds = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return inodes
    for fd in fds:
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[8:-1])
    return inodes


def display_is_served_by(number, pid):
    """Display NUMBER is served by process PID alone. Clients try the abstract
    socket @/tmp/.X11-unix/XN first, and abstract sockets are shared by every
    root on the machine (a chroot's server and the machine's can hold the
    same number): every socket of that name must be one of PID's, and PID
    must hold a socket of display NUMBER, abstract or file."""
    names = {f"@/tmp/.X11-unix/X{number}", f"/tmp/.X11-unix/X{number}"}
    ours = socket_inodes(pid)
    mine = False
    with open("/proc/net/unix") as table:
        next(table)
        for line in table:
            fields = line.split()
            if len(fields) < 8 or fields[7] not in names:
                continue
            if fields[6] in ours:
                mine = True
            elif fields[7].startswith("@"):
                return False
    return mine




class XServer:
    """A private Xvfb on a display number it chose itself (-displayfd, never a
    fixed number), checked to be the server its clients reach; self.display
    is a connection to it, self.name its DISPLAY, self.input its pointer
    and keyboard."""

    def __init__(self, session, screen="1280x1024x24"):
        require_tools("Xvfb")
        self.session = session
        rejected = []
        self.process = None
        for _ in range(3):
            log = session.path(f"xvfb{len(rejected)}.log").open("wb")
            read_end, write_end = os.pipe()
            process = session.spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen,
                                     "-nolisten", "tcp", "-noreset"],
                                    stdout=log, stderr=subprocess.STDOUT, pass_fds=(write_end,))
            os.close(write_end)
            # The display number Xvfb writes to its -displayfd.
            line = read_line(read_end, 15)
            number = int(line) if line is not None and line.isdigit() else None
            os.close(read_end)
            log.close()
            if number is None:
                raise SetupError(f"Xvfb did not start: {log_tail(log.name)}")
            if poll(lambda: display_is_served_by(number, process.pid), 2):
                self.process = process
                break
            print(f"display :{number} is also served by another X server on this machine; trying another",
                  file=sys.stderr)
            # Kept until another server is up, so that it cannot take this number again.
            rejected.append(process)
        for process in rejected:
            session.stop(process)
        if self.process is None:
            raise SetupError("every display Xvfb took is also served by another X server")
        self.number = number
        self.name = f":{number}"
        self.display = xdisplay.Display(self.name)
        self.root = self.display.screen().root
        self._atoms = {}
        self.input = Input(self.display)
        # The first warped move after a server start is lost.
        self.input.warp(1, 1)
        self.input.warp(2, 2)

    def owns_display(self):
        return display_is_served_by(self.number, self.process.pid)

    def atom(self, name):
        if name not in self._atoms:
            self._atoms[name] = self.display.intern_atom(name)
        return self._atoms[name]

    def env(self, base=None):
        """BASE (the test's own environment unless given) without a desktop's
        display settings, with this server as DISPLAY."""
        env = {k: v for k, v in (os.environ if base is None else base).items() if k not in DESKTOP_VARIABLES}
        env["DISPLAY"] = self.name
        return env

    # ---- Windows -------------------------------------------------------------

    def property(self, window, name, kind=X.AnyPropertyType):
        """The value of WINDOW's property NAME, or None (also when WINDOW has gone)."""
        try:
            reply = window.get_full_property(self.atom(name), kind)
        except xerror.XError:
            return None
        return None if reply is None else reply.value

    def windows(self, window=None):
        """Every window below WINDOW (the root unless given), parents first."""
        window = window or self.root
        try:
            children = window.query_tree().children
        except xerror.XError:
            return
        for child in children:
            yield child
            yield from self.windows(child)

    def viewable(self, window):
        try:
            return window.get_attributes().map_state == X.IsViewable
        except xerror.XError:
            return False

    def windows_of(self, pids, viewable_only=True):
        """Windows whose _NET_WM_PID is one of PIDS."""
        found = []
        for window in self.windows():
            pid = self.property(window, "_NET_WM_PID", Xatom.CARDINAL)
            if pid is not None and len(pid) and pid[0] in pids and (not viewable_only or self.viewable(window)):
                found.append(window)
        return found

    def top_level(self, window):
        """The child of the root that holds WINDOW: its frame under a window manager."""
        while True:
            tree = window.query_tree()
            if tree.parent == self.root or tree.parent == 0:
                return window
            window = tree.parent

    def active_window(self):
        value = self.property(self.root, "_NET_ACTIVE_WINDOW", Xatom.WINDOW)
        return value[0] if value is not None and len(value) else None

    def origin_and_size(self, window):
        """(x, y, width, height): the window's origin on the screen and its size, or None."""
        try:
            geometry = window.get_geometry()
            origin = window.translate_coords(self.root, 0, 0)
        except xerror.XError:
            return None
        return -origin.x, -origin.y, geometry.width, geometry.height

    def image(self, window, x, y, width, height):
        """The pixels of a rectangle of WINDOW, as a Pillow RGB image."""
        reply = window.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
        return Image.frombytes("RGB", (width, height), reply.data, "raw", "BGRX")

    def close_window(self, window):
        """Asks the window manager to close WINDOW (_NET_CLOSE_WINDOW, as pagers do)."""
        message = xevent.ClientMessage(window=window, client_type=self.atom("_NET_CLOSE_WINDOW"),
                                       data=(32, [X.CurrentTime, 2, 0, 0, 0]))
        self.root.send_event(message, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.display.sync()


class WindowManager:
    """openbox with its packaged configuration, so that a user's own cannot
    change focus or key bindings."""

    def __init__(self, session, server, path=None):
        self.session = session
        self.server = server
        env = server.env()
        env.update(HOME=str(session.home), XDG_CONFIG_HOME=str(session.home / ".config"),
                   XDG_CACHE_HOME=str(session.home / ".cache"))
        openbox = shutil.which("openbox", path=(path or env.get("PATH")))
        if openbox is None:
            raise SetupError("missing openbox (scripts/install-deps.sh installs it)")
        started = session.path(f"wm-started-{time.monotonic_ns()}")
        log = session.path("openbox.log")
        with log.open("ab") as out:
            self.process = session.spawn([openbox, "--sm-disable", "--config-file", "/etc/xdg/openbox/rc.xml",
                                          "--startup", f"touch {shlex.quote(str(started))}"],
                                         env=dict(env, PATH=path or env.get("PATH", "")), stdout=out,
                                         stderr=subprocess.STDOUT)
        # openbox is ready once it runs its startup command, which it does on
        # entering its event loop. Its root window properties come earlier,
        # during its set-up, and a window mapped in between can stay
        # unmanaged (unmapped) until some later event reaches openbox.
        if not poll(started.exists, 30):
            raise SetupError(f"openbox did not start: {log_tail(log)}")

    def alive(self):
        return self.process.poll() is None

    def stop(self, sig=signal.SIGTERM):
        """Ends openbox with SIG; returns once it has ended."""
        if self.alive():
            self.process.send_signal(sig)
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            return False
        return True

    def framed(self, window):
        value = self.server.property(window, "_NET_FRAME_EXTENTS")
        return value is not None and len(value) == 4


