"""The Windows build of qot2009 under Wine, on a stack of the desktop driver.

A Wine holds a fresh 64-bit Wine prefix in its Session's scratch folder and
the wineserver that serves it. The server runs in the foreground, started by
the Session, so that it lives exactly as long as the stack: closing the Wine
asks it to end its clients and itself (wineserver -k), and the Session's
watchdog kills it should the test process die. Every Wine process of the
prefix shares one X display (the clipboard and the desktop window live in
Wine's explorer.exe, which stays on the display it started on), so the
prefix is made on the server it is used on.

A program runs as wine64 PROGRAM.exe (the 64-bit loader itself: Debian's
/usr/bin/wine looks for the 32-bit one first); wrapper() gives that command,
optionally under libfaketime, which reaches Windows' GetLocalTime through
the loader's own clock calls. Wine gives its X windows the Unix process id
of the program as _NET_WM_PID, so an App finds the window as it finds a
native one.

    python3 wine_session.py screenshot PROGRAM.exe LAYOUT_FACTS OUT.png
"""

import argparse
import contextlib
import copy
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
import desktop_driver as ds  # noqa: E402

LOADER = "/usr/lib/wine/wine64"
SERVER = "/usr/lib/wine/wineserver64"
# Wine's own Tahoma: Wine 8 does not load the fonts it ships, and Windows
# programs (Qt's default "MS Shell Dlg" among them) expect Tahoma.
WINE_FONTS = Path("/usr/share/wine/fonts")

# The pause after each event sent to a Wine program. Wine reads X's keymap
# again when it handles some events; under load on 2 cores, with 20 ms
# between events, now and then a Ctrl already released was read with the
# key it held (Ctrl+V typed a "v", Ctrl+C copied nothing).
INPUT_PACE = 0.06

# A fresh prefix under a loaded machine: about 15 s idle.
PREFIX_SECONDS = 240

DESKTOP_KEY = r"HKCU\Control Panel\Desktop"
COLOURS_KEY = r"HKCU\Control Panel\Colors"
# Where Wine keeps the system parameters of the running desktop (the theme's
# colours among them); a program reads them there first.
CURRENT_COLOURS_KEY = r"HKCU\Software\Wine\Temporary System Parameters\Control Panel\Colors"
# Wine's system colour when the registry names none (a fresh Wine 8 prefix
# names 245 245 245, its "Light" theme's).
WINE_BUTTON_FACE = (212, 208, 200)


def wine_processes():
    """(pid, WINEPREFIX) of every process that has a Wine prefix in its environment."""
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            environment = (entry / "environ").read_bytes().split(b"\0")
        except OSError:
            continue
        for variable in environment:
            if variable.startswith(b"WINEPREFIX="):
                yield int(entry.name), Path(os.fsdecode(variable[len(b"WINEPREFIX="):]))


class Wine:
    """A fresh Wine prefix in SESSION's scratch folder (FOLDER in it), made
    and served on SERVER's display; self.env holds what a Wine program needs.
    OVERRIDES are Wine's DLL overrides beyond the suite's own; DOTS_PER_INCH,
    if given, is the desktop's density."""

    def __init__(self, session, server, folder="wine-prefix", overrides=(), dots_per_inch=None):
        ds.require_tools(LOADER, SERVER)
        self.session = session
        self.prefix = session.path(folder)
        env = server.env()
        # Every process of the prefix in the program's locale: a Wine process
        # started in another locale than the prefix last saw writes that
        # locale's defaults over the user's international settings (and Wine
        # starts some of its services on demand, long after wineboot).
        env.update(WINEPREFIX=str(self.prefix), WINEDEBUG="-all", HOME=str(session.home),
                   XDG_RUNTIME_DIR=str(session.runtime), LC_ALL=ds.RUSSIAN, LANG=ds.RUSSIAN,
                   # No offer to install Wine's .NET or HTML engine.
                   WINEDLLOVERRIDES=";".join(("mscoree=", "mshtml=", *overrides)))
        self.env = env
        # The server serves the prefix folder it finds at its start.
        self.prefix.mkdir()
        self.server_log = session.path(f"{folder}.wineserver.log")
        self.server = self._start_server()
        boot_log = session.path(f"{folder}.wineboot.log")
        with boot_log.open("wb") as out:
            boot = session.spawn([LOADER, "wineboot", "--init"], env=env, stdout=out, stderr=subprocess.STDOUT)
        try:
            status = boot.wait(PREFIX_SECONDS)
        except subprocess.TimeoutExpired as timeout:
            raise ds.SetupError(f"wineboot --init did not end within {PREFIX_SECONDS} s") from timeout
        finally:
            # The services start their own helpers a moment after wineboot
            # has ended (plugplay, svchost, winedevice): adopted once their
            # number has held for two seconds.
            ds.poll(lambda: ds.holds(lambda: self.adopt_processes() == 0, 2.0), 20)
        if status != 0 or not (self.prefix / "drive_c" / "windows" / "system32").is_dir():
            raise ds.SetupError(f"wineboot --init failed ({status}): {ds.log_tail(boot_log)}")
        if self.server.poll() is not None:
            raise ds.SetupError(f"the wineserver ended ({self.server.returncode}): {ds.log_tail(self.server_log)}")
        self._install_fonts()
        if dots_per_inch is not None:
            # Wine 8 reads it in every process as it starts; Wine 10 once, as
            # its desktop starts: the prefix starts anew.
            self.registry_add(DESKTOP_KEY, "LogPixels", "REG_DWORD", str(dots_per_inch))
            self._restart_server()

    def _start_server(self):
        return self.session.spawn([SERVER, "--foreground", "--persistent"], env=self.env,
                                  stdout=self.server_log.open("ab"), stderr=subprocess.STDOUT)

    def _restart_server(self):
        """Ends the prefix's processes and its server, which saves the
        registry as it ends, and starts the server again."""
        subprocess.run([SERVER, "-k"], env=self.env, capture_output=True, timeout=20)
        try:
            self.server.wait(20)
        except subprocess.TimeoutExpired as timeout:
            raise ds.SetupError("the wineserver did not end within 20 s of wineserver -k") from timeout
        self.server = self._start_server()

    def registry_add(self, key, name, kind, data):
        self._reg("add", key, "/v", name, "/t", kind, "/d", data, "/f")

    def registry_delete(self, key, name):
        self._reg("delete", key, "/v", name, "/f")

    def registry_value(self, key, name):
        """The data of value NAME under KEY in the prefix's registry, exactly
        as stored (blanks kept), or None."""
        out = self._reg("query", key, "/v", name, check=False)
        for line in out.splitlines():
            # reg writes "    NAME    REG_TYPE    DATA", four blanks apart.
            found = re.fullmatch(r"    (.+?)    (REG_[A-Z_]+)(?:    (.*))?", line.rstrip("\r"))
            if found and found[1] == name:
                return found[3] or ""
        return None

    @contextlib.contextmanager
    def registry_changed(self, key, kind, values):
        """VALUES (name: data, of type KIND) set under KEY for the time of
        the block, then put back as they were."""
        saved = {name: self.registry_value(key, name) for name in values}
        try:
            for name, data in values.items():
                self.registry_add(key, name, kind, data)
            yield
        finally:
            for name, data in saved.items():
                if data is None:
                    self.registry_delete(key, name)
                else:
                    self.registry_add(key, name, kind, data)

    def button_face(self):
        """The system's button-face colour (r, g, b): the desktop's current
        one, else the user's setting, else Wine's built-in default."""
        for key in (CURRENT_COLOURS_KEY, COLOURS_KEY):
            value = self.registry_value(key, "ButtonFace")
            if value:
                return tuple(int(c) for c in value.split())
        return WINE_BUTTON_FACE

    def _reg(self, *argv, check=True):
        return self.run("reg", *argv, seconds=PREFIX_SECONDS, check=check)

    def run(self, *argv, seconds=60, check=True):
        """Runs a Windows program (wine64 ARGV) to its end and returns what
        it wrote; with CHECK, a status other than 0 is an error."""
        log = self.session.path("wine-run.log")
        with log.open("wb") as out:
            process = self.session.spawn([LOADER, *argv], env=self.env, stdout=out, stderr=subprocess.STDOUT)
            try:
                status = process.wait(seconds)
            finally:
                self.adopt_processes()  # the services the program started
        output = log.read_bytes().decode("utf-8", "replace")
        if check and status != 0:
            raise ds.SetupError(f"{' '.join(argv)} ended with status {status}: {output[-300:]!r}")
        return output

    def start(self, server, wm, layout, program, faketime=None, **options):
        """PROGRAM started under wine64 on SERVER (on a faked clock if
        given), its window up: an App."""
        # A Windows program under Wine starts in about 1.5 s idle; the
        # machine may be loaded.
        options.setdefault("window_seconds", 60)
        options.setdefault("settle_seconds", 20)
        if faketime is not None:
            self.wake_on_real_clock()
        app = ds.App(self.session, server, layout, program, wm=wm, platform=None, wrapper=self.wrapper(faketime),
                     env=self.app_env(), **options)
        self.adopt_processes()  # what the start added to Wine's services
        return app

    def wake_on_real_clock(self):
        """Runs rundll32.exe (it opens a window and ends) on the real clock.
        Measured: after half a minute in which no program of the prefix had
        run, the first program started on a faked clock did not end within
        10 s of its close (in 4 runs of 4); with this run just before it,
        it did. Wine brings up again for the first program after a pause
        what it ended meanwhile (its desktop process, explorer.exe, ends two
        seconds after the last window); which part goes wrong on a faked
        clock is not known."""
        self.run("rundll32.exe", check=False)

    def adopt_processes(self):
        """Wine starts its services (services.exe, explorer.exe, ...) each in
        a session of its own, outside every group the Session started; they
        are found by the prefix in their environment and adopted, so that
        the Session's watchdog ends them even if the wineserver is killed
        before it could end them itself. Returns how many groups were new."""
        new = 0
        for pid, prefix in wine_processes():
            if prefix == self.prefix:
                try:
                    new += self.session.adopt(os.getpgid(pid))
                except OSError:
                    continue
        return new

    def _install_fonts(self):
        fonts = self.prefix / "drive_c" / "windows" / "Fonts"
        fonts.mkdir(parents=True, exist_ok=True)
        for font in WINE_FONTS.glob("tahoma*.ttf"):
            shutil.copy(font, fonts / font.name)

    def wrapper(self, faketime=None):
        """The command that runs a Windows program: wine64, under faketime's
        FAKETIME (a running clock such as "@2010-01-01 12:00:00") if given."""
        if faketime is None:
            return [LOADER]
        ds.require_tools("faketime")
        return ["faketime", "-f", faketime, LOADER]

    def app_env(self, **extra):
        """The program's environment: a faked clock moves the wall clock only
        (Wine's timers keep the monotonic one) and leaves file times alone."""
        return dict(self.env, DONT_FAKE_MONOTONIC="1", NO_FAKE_STAT="1", **extra)

    def close(self):
        """Ends every process of the prefix and then the wineserver."""
        self.adopt_processes()
        if self.server.poll() is None:
            try:
                subprocess.run([SERVER, "-k"], env=self.env, capture_output=True, timeout=20)
            except subprocess.TimeoutExpired:
                pass
        self.session.stop(self.server, 10)


def on_button_face(layout, wine):
    """LAYOUT with WINE's system button face as its background."""
    windows = copy.copy(layout)
    windows.background = wine.button_face()
    return windows


def screenshot(program, facts, out):
    """The window after 7^1..7^40 have been listed and the credits shown, as
    the desktop driver's showcase screenshot takes it, under Wine."""
    with ds.Session() as session:
        server = ds.XServer(session)
        server.input.pace = INPUT_PACE
        wm = ds.WindowManager(session, server)
        wine = Wine(session, server)
        try:
            layout = on_button_face(ds.Layout.from_tool(facts), wine)
            return ds.take_screenshot(session, server, wm, layout, program, out, True,
                                      wrapper=wine.wrapper(), env=wine.app_env(), platform=None)
        finally:
            wine.close()


def main(argv=None):
    parser = argparse.ArgumentParser(description="The Windows build under Wine on a private desktop stack.")
    commands = parser.add_subparsers(dest="command", required=True)
    shot = commands.add_parser("screenshot", help="the showcase screenshot of the window under Wine")
    shot.add_argument("program", help="the Windows build, PROGRAM.exe")
    shot.add_argument("layout_facts", help="the Linux build's layout_facts tool")
    shot.add_argument("out", help="the PNG to write")
    args = parser.parse_args(argv)
    try:
        return screenshot(args.program, args.layout_facts, args.out)
    except ds.SetupError as error:
        print(f"{parser.prog}: {error}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
