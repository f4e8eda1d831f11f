"""The program on a server: started, its window found, settled and
painted; driven by pointer and keyboard, read back through the clipboard and
the screen, and closed."""

import subprocess

from Xlib import error as xerror

from .screen import HIDDEN, credits_in
from .selections import Selections
from .session import SetupError, descendants, exit_status, poll

RUSSIAN = "ru_RU.UTF-8"
ENGLISH = "en_US.UTF-8"


def powers(base, count):
    """base^1 .. base^count, one decimal a line, by Python's exact integers."""
    return "\n".join(str(base ** k) for k in range(1, count + 1))




class WindowNotReady(SetupError):
    pass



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
        server.input.move(1200 + App.runs % 2, 1000)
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
        self.server.input.move(*self.screen_point(x, y))

    def click(self, x, y, button=1):
        self.move(x, y)
        self.server.input.click(button)

    def key(self, *combos):
        self.server.input.key(*combos)

    def type(self, text):
        self.server.input.type(text)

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
            return credits_in(self.image(box.x, box.y, box.w, box.h), self.layout)
        except xerror.XError:
            return None

    def credits_hidden(self):
        return self.credits() == HIDDEN

    def credits_shown(self):
        seen = self.credits()
        return seen is not None and seen.shown(self.layout)

    def shot(self, path):
        """The window as it is on the screen, its frame included when it has one."""
        window = self.server.top_level(self.window)
        geometry = window.get_geometry()
        self.server.image(window, 0, 0, geometry.width, geometry.height).save(path)


