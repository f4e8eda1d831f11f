"""Driving qot2009 on a private desktop stack, as a user meets it.

A Session owns a scratch folder and every process started for a test, and a
watchdog that ends them if the test process is killed outright. On it stand a
private X server (XServer: Xvfb), a window manager (WindowManager: openbox),
a session bus with the accessibility bus (SessionBus), a Wayland compositor
(Weston), and the program itself (App), optionally under a wrapper (strace,
valgrind, faketime). The pointer and keyboard are driven through XTest, the
screen is read through X itself, the clipboard is served and read by xclip.

Positions given to an App's helpers are client pixels of the main window;
they are mapped to the screen through the window's client origin. The
window's layout comes from the build's layout_facts tool (Layout).

    python3 desktop_session.py with-xvfb [--screen WxHxD] -- COMMAND [ARG...]
    python3 desktop_session.py screenshot PROGRAM LAYOUT_FACTS OUT.png [--showcase]
"""

import json
import os
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

from PIL import Image
from Xlib import X, XK, Xatom
from Xlib import display as xdisplay
from Xlib import error as xerror
from Xlib.ext import xtest
from Xlib.protocol import event as xevent

RUSSIAN = "ru_RU.UTF-8"
ENGLISH = "en_US.UTF-8"

# Settings of a user's desktop that would change the window's size, style or
# platform: none of them reaches a program started here.
DESKTOP_VARIABLES = ("QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                     "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI", "QT_STYLE_OVERRIDE", "QT_QPA_PLATFORMTHEME",
                     "QT_WAYLAND_DECORATION", "WAYLAND_DISPLAY", "DISPLAY", "AT_SPI_BUS_ADDRESS",
                     "DBUS_SESSION_BUS_ADDRESS", "DBUS_SESSION_BUS_PID")

# Every event sent is followed by this pause: events sent faster than a
# client takes them are merged or lost (a click read as a move, a key as
# auto-repeat).
INPUT_PACE = 0.02
TYPE_PACE = 0.03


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


def powers(base, count):
    """base^1 .. base^count, one decimal a line, by Python's exact integers."""
    return "\n".join(str(base ** k) for k in range(1, count + 1))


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


def cache_value(build_dir, name):
    """A variable of a build tree's CMake cache, or None."""
    for line in (Path(build_dir) / "CMakeCache.txt").read_text(encoding="utf-8").splitlines():
        key, sep, value = line.partition("=")
        if sep and key.split(":")[0] == name:
            return value
    return None


def sanitized_build(build_dir):
    """The build tree is a sanitizer build (the asan preset's QOT_SANITIZED)."""
    return (cache_value(build_dir, "QOT_SANITIZED") or "OFF").upper() in ("ON", "1", "TRUE", "YES")


def require_tools(*tools):
    """Raises SetupError naming every tool that is not installed."""
    missing = [tool for tool in tools if shutil.which(tool) is None and not os.access(tool, os.X_OK)]
    if missing:
        raise SetupError(f"missing {' '.join(missing)} (scripts/install-deps.sh installs them)")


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


# ---- The X server ------------------------------------------------------------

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


def read_display_number(fd, seconds):
    """The display number Xvfb writes to its -displayfd, or None."""
    text = b""
    deadline = time.monotonic() + seconds
    while not text.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return None
        chunk = os.read(fd, 64)
        if not chunk:
            return None
        text += chunk
    return int(text.strip()) if text.strip().isdigit() else None


class XServer:
    """A private Xvfb on a display number it chose itself (-displayfd, never a
    fixed number), checked to be the server its clients reach; self.display
    is a connection to it, self.name its DISPLAY."""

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
            number = read_display_number(read_end, 15)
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
        # The pause after each event sent; a slower client may need more.
        self.pace = INPUT_PACE
        # The first warped move after a server start is lost.
        self.warp(1, 1)
        self.warp(2, 2)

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

    # ---- Input, through XTest ------------------------------------------------

    def _sent(self, pace=None):
        self.display.sync()
        time.sleep(self.pace if pace is None else pace)

    def pointer(self):
        reply = self.root.query_pointer()
        return reply.root_x, reply.root_y

    def warp(self, x, y):
        xtest.fake_input(self.display, X.MotionNotify, x=x, y=y)
        self._sent()

    def move(self, x, y):
        """The pointer to the screen point X,Y. A warp to where the pointer
        already is sends no motion, so it is nudged off first."""
        if self.pointer() == (x, y):
            self.warp(x + 1, y)
        self.warp(x, y)

    def press(self, button=1):
        xtest.fake_input(self.display, X.ButtonPress, button)
        self._sent()

    def release(self, button=1):
        xtest.fake_input(self.display, X.ButtonRelease, button)
        self._sent()

    def click(self, button=1):
        self.press(button)
        self.release(button)

    def _keycode(self, name):
        keysym = XK.string_to_keysym(name)
        if keysym == 0 and len(name) == 1:
            keysym = ord(name)  # Latin-1 keysyms are their code points
        keycode = self.display.keysym_to_keycode(keysym)
        if keycode == 0:
            raise ValueError(f"no key gives {name!r} on this server's keyboard")
        shifted = self.display.keycode_to_keysym(keycode, 0) != keysym
        return keycode, shifted

    def key(self, *combos):
        """Each COMBO ("ctrl+a", "shift+Insert", "alt+F4", "BackSpace") in turn:
        its modifiers held while its last key is pressed and released."""
        modifiers = {"ctrl": "Control_L", "shift": "Shift_L", "alt": "Alt_L", "super": "Super_L"}
        for combo in combos:
            *held, last = combo.split("+")
            codes = [self._keycode(modifiers[m.lower()])[0] for m in held]
            code, shifted = self._keycode(last)
            if shifted and not held:
                codes.append(self._keycode("Shift_L")[0])
            for c in codes:
                xtest.fake_input(self.display, X.KeyPress, c)
                self._sent()
            xtest.fake_input(self.display, X.KeyPress, code)
            self._sent()
            xtest.fake_input(self.display, X.KeyRelease, code)
            self._sent()
            for c in reversed(codes):
                xtest.fake_input(self.display, X.KeyRelease, c)
                self._sent()

    def type(self, text):
        """TEXT typed key by key (printable ASCII)."""
        for char in text:
            code, shifted = self._keycode(char)
            shift = self._keycode("Shift_L")[0]
            if shifted:
                xtest.fake_input(self.display, X.KeyPress, shift)
            xtest.fake_input(self.display, X.KeyPress, code)
            self._sent(0)
            xtest.fake_input(self.display, X.KeyRelease, code)
            if shifted:
                xtest.fake_input(self.display, X.KeyRelease, shift)
            self._sent(TYPE_PACE)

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


# ---- The window's layout -------------------------------------------------------

@dataclass(frozen=True)
class Rect:
    x: int
    y: int
    w: int
    h: int

    @property
    def centre(self):
        return self.x + self.w // 2, self.y + self.h // 2

    @property
    def right(self):
        return self.x + self.w

    @property
    def bottom(self):
        return self.y + self.h

    def contains(self, x, y):
        return self.x <= x < self.right and self.y <= y < self.bottom

    def united(self, other):
        x, y = min(self.x, other.x), min(self.y, other.y)
        return Rect(x, y, max(self.right, other.right) - x, max(self.bottom, other.bottom) - y)


def colour(text):
    """'#RRGGBB' as an (r, g, b) tuple."""
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


class Layout:
    """The window as the program lays it out, read from the build's
    layout_facts tool, with the points the tests use derived from it."""

    def __init__(self, facts):
        self.caption = facts["caption"]
        self.window_at = tuple(facts["outer_geometry"][:2])  # the client origin with no window manager
        self.controls = {name: Rect(*r) for name, r in facts["controls"].items()}
        self.button_of_base = {int(base): name for base, name in facts["button_of_base"].items()}
        self.background = colour(facts["background"])
        self.memo_background = colour(facts["memo_background"])
        self.heading_band = colour(facts["heading_band"])
        c = self.controls
        self.image1, self.image2 = c["Image1"], c["Image2"]
        self.edit1, self.memo1 = c["Edit1"], c["Memo1"]
        self.credit_titles = c["Label4"].united(c["Label5"]).united(c["Label6"])
        self.credit_names = c["Label7"].united(c["Label8"]).united(c["Label9"])
        # On the heading band, left of its text.
        self.heading_point = (c["Label1"].x + 2, c["Label1"].y + 2)
        # The memo's first line of text.
        self.memo_first_line = Rect(self.memo1.x + 4, self.memo1.y + 2, 120, 14)
        # Bare background: below the memo, and left of the credits picture.
        self.background_points = ((400, 440), (20, 300))
        for point in self.background_points:
            assert self.control_at(*point) is None, f"the background point {point} lies on {self.control_at(*point)}"

    @classmethod
    def from_tool(cls, tool):
        with tempfile.TemporaryDirectory() as runtime:
            env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QT_LOGGING_RULES="qt.qpa.*=false",
                       XDG_RUNTIME_DIR=runtime)
            out = subprocess.run([str(tool)], env=env, capture_output=True, check=True, timeout=60)
        return cls(json.loads(out.stdout))

    def button(self, base):
        return self.controls[self.button_of_base[base]]

    def control_at(self, x, y):
        return next((name for name, r in self.controls.items() if r.contains(x, y)), None)

    def credits_box(self):
        """The box around the credits picture and all six credits labels."""
        return self.image1.united(self.credit_titles).united(self.credit_names)


# ---- The program ---------------------------------------------------------------

class WindowNotReady(SetupError):
    pass


@dataclass(frozen=True)
class Credits:
    """What a screenshot shows of the credits: pixels of Image1 that are not
    background, and dark (text) pixels in the title labels and in the name
    labels."""
    picture: int
    titles: int
    names: int

    def __str__(self):
        return f"{self.picture} {self.titles} {self.names}"


class App:
    """The program on a server, its window up, settled and painted. A WRAPPER
    command (strace ..., valgrind ..., env -i ...) runs the program; it is
    given the environment and ends with the program. The pointer is parked
    outside the window first, so the window does not appear under it. With a
    BUS (a SessionBus) the program talks to that session bus, and to no other.
    PLATFORM is the Qt platform plugin it is given; None leaves the choice to
    the program (a Windows build has its own one plugin)."""

    runs = 0

    def __init__(self, session, server, layout, program, *, locale=RUSSIAN, wrapper=(), env=None,
                 wm=None, window_seconds=20, settle_seconds=10, cwd=None, bus=None, platform="xcb"):
        App.runs += 1
        self.session, self.server, self.layout, self.wm = session, server, layout, wm
        self.out = session.path(f"app{App.runs}.out")
        self.err = session.path(f"app{App.runs}.err")
        self.status = None
        self.window = None
        self.program_pid = None
        self.x = self.y = 0
        server.move(1200 + App.runs % 2, 1000)
        environment = server.env(env)
        environment.pop("QT_QPA_PLATFORM", None)
        if platform is not None:
            environment["QT_QPA_PLATFORM"] = platform
        environment["XDG_RUNTIME_DIR"] = str(session.runtime)
        if bus is not None:
            environment["DBUS_SESSION_BUS_ADDRESS"] = bus.env["DBUS_SESSION_BUS_ADDRESS"]
        if locale:
            environment.update(LC_ALL=locale, LANG=locale)
        with self.out.open("wb") as out, self.err.open("wb") as err:
            self.process = session.spawn([*wrapper, program], env=environment, stdout=out, stderr=err, cwd=cwd)
        self.pid = self.process.pid
        self._await_window(window_seconds, settle_seconds)

    # ---- Coming up -----------------------------------------------------------

    def alive(self):
        return self.process.poll() is None

    def stderr(self):
        return self.err.read_text(errors="replace")

    def _find_window(self):
        if not self.alive():
            return None
        for pid in descendants(self.pid):
            windows = self.server.windows_of({pid})
            if windows:
                self.program_pid = pid
                return windows[0]
        return None

    def _await_window(self, window_seconds, settle_seconds):
        self.window = poll(self._find_window, window_seconds)
        if self.window is None:
            if not self.alive():
                raise WindowNotReady(f"the program ended before showing a window: {self.stderr()[:300]}")
            pids = set(descendants(self.pid))
            raise WindowNotReady(
                f"no window appeared within {window_seconds} s (the program has "
                f"{len(self.server.windows_of(pids, viewable_only=False))} windows on {self.server.name}, "
                f"{len(self.server.windows_of(pids))} mapped)")
        self.await_settled(settle_seconds)
        if not poll(self.painted, settle_seconds):
            raise WindowNotReady(f"the window was not painted within {settle_seconds} s")

    def await_settled(self, seconds=10):
        """Waits until the window is framed and has the keyboard (with a window
        manager) and has held one place and size over several reads."""
        reads = []

        def settled():
            now = self.server.origin_and_size(self.window)
            if now is None:
                return False
            if self.wm is not None and not (self.wm.framed(self.window)
                                            and self.server.active_window() == self.window.id):
                reads.clear()
                return False
            reads.append(now)
            return len(reads) >= 4 and len(set(reads[-4:])) == 1

        if not poll(settled, seconds):
            raise WindowNotReady(f"the window was not framed, focused and still within {seconds} s")
        self.x, self.y = reads[-1][:2]

    def geometry(self):
        return self.server.origin_and_size(self.window)

    def painted(self):
        return self.pixel(*self.layout.heading_point) == self.layout.heading_band

    # ---- Ending --------------------------------------------------------------

    def close(self, seconds=10):
        """Closes the window through the window manager (SIGTERM when there is
        none), kills the program if it does not end in time, and returns its
        exit status (a signal's number as 128 + it, as a shell reports it)."""
        if self.alive():
            if self.wm is not None and self.wm.alive():
                self.server.close_window(self.window)
            else:
                self.process.terminate()
            try:
                self.process.wait(seconds)
            except subprocess.TimeoutExpired:
                self.session.stop(self.process, 0)
        return self.wait()

    def wait(self, seconds=None):
        """The exit status once the program has ended by itself."""
        self.status = exit_status(self.process.wait(seconds))
        return self.status

    # ---- Input -----------------------------------------------------------------

    def screen_point(self, x, y):
        return self.x + x, self.y + y

    def move(self, x, y):
        self.server.move(*self.screen_point(x, y))

    def click(self, x, y, button=1):
        self.move(x, y)
        self.server.click(button)

    def key(self, *combos):
        self.server.key(*combos)

    def type(self, text):
        self.server.type(text)

    def set_exponent(self, text):
        """Selects all in the exponent field and types TEXT."""
        self.click(*self.layout.edit1.centre)
        self.key("ctrl+a")
        self.type(text)

    def list_powers(self, base, exponent):
        self.set_exponent(str(exponent))
        self.click(*self.layout.button(base).centre)

    def copy_from(self, x, y, seconds=5):
        """Clicks the text control at X,Y, selects all, copies, and returns what
        the clipboard then holds."""
        clipboard = Selections(self.session, self.server)
        clipboard.put_sentinel()
        self.click(x, y)
        self.key("ctrl+a", "ctrl+c")
        copied = poll(lambda: clipboard.written(), seconds)
        clipboard.release()
        if copied is None:
            raise AssertionError("nothing was copied to the clipboard")
        return copied

    def field_text(self):
        return self.copy_from(*self.layout.edit1.centre)

    def memo_text(self):
        return self.copy_from(*self.layout.memo1.centre)

    # ---- The screen --------------------------------------------------------------

    def image(self, x, y, w, h):
        return self.server.image(self.window, x, y, w, h)

    def pixel(self, x, y):
        try:
            return self.image(x, y, 1, 1).getpixel((0, 0))
        except xerror.XError:
            return None

    def caption(self):
        value = self.server.property(self.window, "_NET_WM_NAME")
        return None if value is None else bytes(value).decode("utf-8", "replace")

    def credits(self):
        """The credits as one screenshot of the box around them shows them, or None."""
        box = self.layout.credits_box()
        try:
            shot = self.image(box.x, box.y, box.w, box.h).load()
        except xerror.XError:
            return None
        layout = self.layout
        picture = titles = names = 0
        for y in range(box.y, box.bottom):
            for x in range(box.x, box.right):
                pixel = shot[x - box.x, y - box.y]
                if layout.image1.contains(x, y):
                    picture += pixel != layout.background
                # Text is dark in all three channels.
                elif max(pixel) < 0x80:
                    titles += layout.credit_titles.contains(x, y)
                    names += layout.credit_names.contains(x, y) and not layout.credit_titles.contains(x, y)
        return Credits(picture, titles, names)

    def credits_hidden(self):
        return self.credits() == Credits(0, 0, 0)

    def credits_shown(self):
        """The picture covers its box, and the labels beside and below it have text."""
        seen = self.credits()
        image = self.layout.image1
        return (seen is not None and seen.picture > image.w * image.h * 9 // 10
                and seen.titles > 20 and seen.names > 20)

    def shot(self, path):
        """The window as it is on the screen, its frame included when it has one."""
        window = self.server.top_level(self.window)
        geometry = window.get_geometry()
        self.server.image(window, 0, 0, geometry.width, geometry.height).save(path)


# ---- Selections ------------------------------------------------------------------

class Selections:
    """The clipboard and the X selection, served and read by xclip."""

    SENTINEL = "(clipboard not yet written by the program)"

    def __init__(self, session, server):
        require_tools("xclip")
        self.session, self.server = session, server
        self.servers = []

    def _env(self):
        return self.server.env()

    def serve(self, selection, data, target=None, seconds=5):
        """xclip owns SELECTION ("clipboard", "primary") with DATA (text or
        bytes) until it is released or someone else takes it."""
        data = data.encode() if isinstance(data, str) else data
        argv = ["xclip", "-quiet", "-selection", selection] + (["-t", target] if target else []) + ["-i"]
        process = self.session.spawn(argv, env=self._env(), stdin=subprocess.PIPE)
        process.stdin.write(data)
        process.stdin.close()
        self.servers.append(process)
        if not poll(lambda: self.owned(selection), seconds):
            raise SetupError(f"xclip did not take the {selection} selection")
        return process

    def release(self):
        """Ends every xclip this object started: their selections lose their owner."""
        for process in self.servers:
            self.session.stop(process, 0.5)
        self.servers.clear()

    def read(self, selection="clipboard", target=None):
        """SELECTION's text, or None when nobody serves it."""
        argv = ["xclip", "-o", "-selection", selection] + (["-t", target] if target else [])
        try:
            out = subprocess.run(argv, env=self._env(), capture_output=True, timeout=20)
        except subprocess.TimeoutExpired:
            return None
        return out.stdout.decode("utf-8", "replace") if out.returncode == 0 else None

    def owned(self, selection):
        return self.read(selection, "TARGETS") is not None

    def put_sentinel(self):
        """A known text on the clipboard, so that a later read cannot return an earlier copy."""
        self.serve("clipboard", self.SENTINEL)
        if not poll(lambda: self.read() == self.SENTINEL, 5):
            raise SetupError("could not put a text on the clipboard")

    def written(self):
        """The clipboard's text once someone other than the sentinel serves it."""
        text = self.read()
        return text if text is not None and text != self.SENTINEL else None


# ---- Beyond the X server -----------------------------------------------------------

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
        address = b""
        deadline = time.monotonic() + 10
        while not address.endswith(b"\n") and time.monotonic() < deadline:
            if select.select([read_end], [], [], 0.5)[0]:
                chunk = os.read(read_end, 256)
                if not chunk:
                    break
                address += chunk
        os.close(read_end)
        if not address.strip():
            raise SetupError("the session bus did not start")
        env["DBUS_SESSION_BUS_ADDRESS"] = address.decode().strip()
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


# ---- Command line ------------------------------------------------------------------

def with_xvfb(argv):
    """Runs a command with DISPLAY set to a private Xvfb; returns its status."""
    screen = "1280x1024x24"
    if argv[:1] == ["--screen"]:
        screen, argv = argv[1], argv[2:]
    if argv[:1] == ["--"]:
        argv = argv[1:]
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    with Session() as session:
        server = XServer(session, screen)
        # The command's own settings stay as given; only the display is this one.
        env = {k: v for k, v in os.environ.items() if k != "WAYLAND_DISPLAY"}
        env["DISPLAY"] = server.name
        command = session.spawn(argv, env=env, stdin=None, stdout=None, stderr=None)
        try:
            return exit_status(command.wait())
        except KeyboardInterrupt:
            return 130


def screenshot(program, facts, out, showcase):
    """The window on a private Xvfb with openbox, saved as a PNG; with
    SHOWCASE after listing 7^1..7^40 and with the credits shown. Returns the
    program's exit status."""
    with Session() as session:
        server = XServer(session)
        return take_screenshot(session, server, WindowManager(session, server), Layout.from_tool(facts), program,
                               out, showcase)


def take_screenshot(session, server, wm, layout, program, out, showcase, **app_options):
    """screenshot() on a stack that is already up; APP_OPTIONS go to App (a
    wrapper, an environment, a platform)."""
    # A run that judges nothing gives a slow or loaded machine a minute.
    locale = RUSSIAN if showcase else os.environ.get("LC_ALL") or os.environ.get("LANG") or "C.UTF-8"
    app = App(session, server, layout, program, locale=locale, wm=wm, window_seconds=60, **app_options)
    if showcase:
        app.list_powers(7, 40)
        line = layout.memo_first_line
        if not poll(lambda: any(p != layout.memo_background
                                for p in app.image(line.x, line.y, line.w, line.h).getdata()), 5):
            raise SetupError("the listing did not appear")
        app.move(*layout.background_points[0])
        if not poll(app.credits_shown, 5):
            raise SetupError("the credits did not appear (they need a year 2010-2099)")
    app.shot(out)
    return app.close()


def main(argv):
    try:
        if argv[:1] == ["with-xvfb"]:
            return with_xvfb(argv[1:])
        if argv[:1] == ["screenshot"] and len(argv) in (4, 5) and argv[4:] in ([], ["--showcase"]):
            return screenshot(argv[1], argv[2], argv[3], argv[4:] == ["--showcase"])
    except SetupError as error:
        print(f"{Path(argv[0] if argv else 'desktop_session').name}: {error}", file=sys.stderr)
        return 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
