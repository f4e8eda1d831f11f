"""The built program in environments a user's session might hand it: no
locale settings, C and POSIX, an unknown locale name, an invalid time zone,
the clock in 1970 and in 2100, no HOME and a read-only HOME. In each, on a
real X server (Xvfb + openbox), the program must show its window with the
right caption, list 7^1..7^12 exactly, and reveal the credits at the first
move over the bare background exactly when the date test says so for that
environment's short date; and it must write no file of its own.

The date test reads characters 9-10 of today's short date. The date the test
expects is made with date(1) from the environment's locale family (Russian:
dd.MM.yyyy; C, POSIX, no setting and unknown names: Qt's C locale, d MMM
yyyy), and the build's date_probe checks that Qt renders it that way there.

Every run is traced with strace; every path opened for writing, created,
renamed or removed must be on the allow-list below.
"""

import fnmatch
import os
import random
import re
import subprocess
import xml.etree.ElementTree as ElementTree
from dataclasses import dataclass
from pathlib import Path

import pytest

import desktop_driver as ds
from desktop_driver import holds, poll, powers
from endings import close_cleanly

pytestmark = pytest.mark.usefixtures("tools")

SYSTEM_FONTS_CONF = Path("/etc/fonts/fonts.conf")


@pytest.fixture(scope="module")
def tools():
    ds.require_tools("Xvfb", "openbox", "xclip", "strace", "faketime", "date")


# ---- The environments ----------------------------------------------------------

RU = ("LC_ALL=ru_RU.UTF-8", "LANG=ru_RU.UTF-8")


@dataclass(frozen=True)
class Environment:
    family: str  # "ru": Russian dates; "c": Qt's C locale
    variables: tuple = ()
    home: str | None = "own"  # "own", "read-only", or None for no HOME at all
    clock: str | None = None  # faketime's start time; the faked clock runs on from it


ENVIRONMENTS = [
    pytest.param(Environment("c"), id="no-locale"),
    pytest.param(Environment("c", ("LC_ALL=C",)), id="C"),
    pytest.param(Environment("c", ("LC_ALL=POSIX",)), id="POSIX"),
    pytest.param(Environment("c", ("LC_ALL=xx_YY.UTF-8",)), id="unknown-locale"),
    pytest.param(Environment("ru", RU + ("TZ=Invalid/Zone",)), id="invalid-TZ"),
    # The faked clock starts at the given time and runs on ("@"): a frozen
    # clock would stop the program's timer.
    pytest.param(Environment("ru", RU, clock="@1970-01-01 12:00:00"), id="clock-1970"),
    pytest.param(Environment("ru", RU, clock="@2100-01-01 12:00:00"), id="clock-2100"),
    pytest.param(Environment("ru", RU, home=None), id="no-HOME"),
    pytest.param(Environment("ru", RU, home="read-only"), id="read-only-HOME"),
]

DATE_FORMATS = {
    "ru": "+%d.%m.%Y",
    "c": "+%-d %b %Y",  # glibc's C month names are Qt's C names
}


def arms(short_date):
    """Characters 9-10 read 10 or more, as the program reads them: leading
    blanks skipped, then the digits there are."""
    digits = re.match(r"[0-9]*", short_date[8:10].lstrip(" ")).group()
    return digits != "" and int(digits) >= 10


def sanitizer_options(sanitized, faked_clock):
    """A sanitizer build keeps its options, but LeakSanitizer cannot work
    under strace (the sanitizer suites check for leaks); libfaketime is
    preloaded ahead of ASan's runtime, which ASan accepts only when told to."""
    options = {name: os.environ[name] for name in ("UBSAN_OPTIONS", "LSAN_OPTIONS") if os.environ.get(name)}
    if sanitized:
        extra = "detect_leaks=0" + (":verify_asan_link_order=0" if faked_clock else "")
        options["ASAN_OPTIONS"] = ds.with_option(os.environ.get("ASAN_OPTIONS"), extra)
    return options


def private_fontconfig(folder):
    """A fontconfig file with the system's fonts and rules whose one cache
    folder is FOLDER/cache. Every fontconfig client on the machine shares the
    system cache (/var/cache/fontconfig), and one that leaves it stale (a
    faked clock that shifts file times, a font installed) makes the next
    client rewrite it: a write that says nothing of the program but would be
    traced as its own. Including fonts.conf would keep its cache folders (a
    client still opens their files read-write to lock them while it
    rebuilds), so the system file is copied with its cache folders left out
    and its relative includes made absolute."""
    cache = folder / "cache"
    cache.mkdir(parents=True)
    root = ElementTree.parse(SYSTEM_FONTS_CONF).getroot()
    for element in list(root):
        if element.tag == "cachedir":
            root.remove(element)
        elif (element.tag in ("include", "dir") and "prefix" not in element.attrib and element.text
              and not element.text.strip().startswith(("/", "~"))):
            element.text = str(SYSTEM_FONTS_CONF.parent / element.text.strip())
    ElementTree.SubElement(root, "cachedir").text = str(cache)
    conf = folder / "fonts.conf"
    conf.write_text('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n'
                    + ElementTree.tostring(root, encoding="unicode") + "\n", encoding="utf-8")
    return conf, cache


# ---- Files the run wrote ---------------------------------------------------------

# Every call that opens for writing, creates, renames or removes a path.
TRACED_CALLS = ("open", "openat", "openat2", "creat", "mkdir", "mkdirat", "rename", "renameat", "renameat2",
                "unlink", "unlinkat", "rmdir")
OPEN_CALLS = ("open", "openat", "openat2")
WRITE_FLAGS = re.compile(r"O_WRONLY|O_RDWR|O_CREAT|O_TRUNC")
CALL_LINE = re.compile(r"^(?P<call>[a-z0-9_]+)\((?P<args>.*?)(?:\)\s+=\s+(?P<result>-?[0-9]+|\?).*)?$")
# A path argument, with the folder descriptor before it when the call takes one.
PATH_ARG = re.compile(r'(?:(?P<dirfd>AT_FDCWD|-?[0-9]+), )?"(?P<path>(?:[^"\\]|\\.)*)"')


@dataclass(frozen=True)
class Write:
    call: str
    paths: tuple  # one path, or a rename's source and target
    result: str

    def __str__(self):
        return f"{self.call}({' -> '.join(self.paths)})={self.result}"


def traced_calls(trace_prefix):
    """Every call traced in every process the run started (strace -ff leaves
    one file a process): its name, its arguments, its result (None when the
    line does not end in one) and the whole line."""
    for trace in sorted(trace_prefix.parent.glob(trace_prefix.name + ".*")):
        for line in trace.read_text(errors="replace").splitlines():
            match = CALL_LINE.match(line)
            if match:
                yield match["call"], match["args"], match["result"], line


def written(calls):
    """The writes among CALLS. A call whose paths cannot be told (no result,
    a path relative to a folder descriptor) keeps its whole line as its path,
    which no rule allows."""
    found = []
    for call, args, result, line in calls:
        if call not in TRACED_CALLS or (call in OPEN_CALLS and not WRITE_FLAGS.search(args)):
            continue
        paths = list(PATH_ARG.finditer(args))[:2 if call.startswith("rename") else 1]
        if result is not None and paths and all(p["dirfd"] in (None, "AT_FDCWD") or p["path"].startswith("/")
                                                for p in paths):
            found.append(Write(call, tuple(p["path"] for p in paths), result))
        else:
            found.append(Write(call, (line,), result or "?"))
    return found


def within(path, folder):
    path, folder = os.path.normpath(path), os.path.normpath(folder)
    return path == folder or path.startswith(folder + "/")


def allowed(path, *, runtime, font_cache, faked_clock):
    """Paths Qt, fontconfig and the test's own tools may write."""
    # The null device and the terminal are no files.
    if path in ("/dev/null", "/dev/tty"):
        return True
    # Mesa opens the render node read-write when Qt probes for OpenGL.
    if path.startswith("/dev/dri/"):
        return True
    # libfaketime keeps the faked clock in shared memory and guards it with a
    # semaphore, which glibc makes under a temporary name first.
    if faked_clock and any(fnmatch.fnmatchcase(path, pattern) for pattern in
                           ("/dev/shm/faketime_shm_*", "/dev/shm/sem.faketime_sem_*", "/dev/shm/sem.??????")):
        return True
    # Qt's private runtime folder (XDG_RUNTIME_DIR), given to the run; and the
    # run's own fontconfig cache, which fontconfig refreshes there should a
    # font folder change during the run.
    return within(path, runtime) or within(path, font_cache)


# Lines on stderr that come from Qt or fontconfig about the environment
# itself, not from the program: Qt's switch from a non-UTF-8 locale, a cache
# fontconfig cannot write, and the keyboard compose table that libxkbcommon
# has for no unknown locale.
STDERR_NOISE = re.compile("|".join([
    r'Detected locale "C" with character encoding "ANSI_X3\.4-1968", which is not UTF-8\.',
    r'Qt depends on a UTF-8 locale, and has switched to "C\.UTF-8" instead\.',
    r'If this causes problems, reconfigure your locale\. See the locale\(1\) manual',
    r'for more information\.',
    r'Fontconfig error: No writable cache directories',
    r'QStandardPaths: .*',
    r'qt\.xkb\.compose: failed to create compose table',
]))


def unexplained_stderr(text):
    return "\n".join(line for line in text.splitlines() if line and not STDERR_NOISE.fullmatch(line))


# ---- The stage every environment shares -------------------------------------------

@dataclass
class Stage:
    desktop: object
    fonts_conf: Path
    font_cache: Path
    homes: Path
    sanitized: bool

    def variables(self, environment, home):
        """The whole environment of a run: nothing is inherited."""
        server = self.desktop.server
        values = dict(PATH=os.environ.get("PATH", "/usr/bin:/bin"), DISPLAY=server.name,
                      XDG_RUNTIME_DIR=str(self.desktop.session.runtime), QT_QPA_PLATFORM="xcb",
                      FONTCONFIG_FILE=str(self.fonts_conf))
        values.update(sanitizer_options(self.sanitized, environment.clock is not None))
        if home is not None:
            values["HOME"] = str(home)
        values.update(v.split("=", 1) for v in environment.variables)
        if environment.clock:
            # Files keep their real times, as on a machine whose clock is
            # wrong; shifted times would make fontconfig rebuild its caches.
            values["NO_FAKE_STAT"] = "1"
        return values

    def command(self, environment, home):
        """env -i with the run's variables, and faketime when the clock is faked."""
        argv = ["env", "-i", *(f"{k}={v}" for k, v in self.variables(environment, home).items())]
        if environment.clock:
            argv += ["faketime", "-f", environment.clock]
        return argv

    def home(self, name):
        folder = self.homes / name
        folder.mkdir()
        return folder


@pytest.fixture(scope="module")
def stage(desktop, layout, program, sanitized):
    session = desktop.session
    fonts_conf, font_cache = private_fontconfig(session.path("fontconfig"))
    homes = session.path("homes")
    homes.mkdir()
    staged = Stage(desktop, fonts_conf, font_cache, homes, sanitized)
    # One untraced start first fills the run's fontconfig cache, so that no
    # traced run finds it empty. It judges nothing, so it gives a slow or
    # loaded machine two minutes.
    warm = ds.App(session, desktop.server, layout, program, locale=None, wm=desktop.wm, window_seconds=120,
                  wrapper=staged.command(Environment("c"), staged.home("warm")))
    warm.close()
    yield staged
    # A read-only home is made writable again, so that the session can remove it.
    for home in homes.iterdir():
        home.chmod(0o755)


# ---- One environment -----------------------------------------------------------------

def run_in(argv, timeout=30):
    return subprocess.run(argv, capture_output=True, text=True, timeout=timeout)


@pytest.mark.parametrize("environment", ENVIRONMENTS)
def test_environment(stage, launch, layout, built, environment, request):
    name = re.sub(r"[^A-Za-z0-9-]", "_", request.node.callspec.id)
    home = None
    if environment.home is not None:
        home = stage.home(name)
        if environment.home == "read-only":
            home.chmod(0o555)
    command = stage.command(environment, home)

    date = run_in(command + ["date", DATE_FORMATS[environment.family]])
    assert date.returncode == 0, f"date(1) failed: {date.stderr.strip()}"
    want = date.stdout.strip()
    probe = run_in(command + [str(built("tests/desktop/date_probe"))])
    assert probe.returncode == 0, f"the date probe failed with status {probe.returncode}: {probe.stderr.strip()}"
    assert probe.stdout.strip() == want, \
        f'Qt renders today as "{probe.stdout.strip()}" here ({probe.stderr.strip()}), the test expects "{want}"'
    should_arm = arms(want)

    trace = stage.desktop.session.path(f"{name}.trace")
    # The program starts more slowly under strace.
    app = launch(stage.desktop, locale=None, window_seconds=30,
                 wrapper=["strace", "-f", "-ff", "-qq", "-o", str(trace), "-e", "trace=" + ",".join(TRACED_CALLS),
                          "-e", "signal=none", *command])
    assert app.caption() == layout.caption, f"the caption is {app.caption()!r}"

    app.list_powers(7, 12)
    # Anywhere in the memo will do for the click that starts the copy.
    x, y = (c + random.randrange(50) for c in layout.memo1.centre)
    copied = app.copy_from(x, y)
    assert copied == powers(7, 12), f'the list of 7^1..7^12, copied at client ({x}, {y}), reads "{copied[:80]}..."'

    assert app.credits_hidden(), f"the credits show before any move over the background [{app.credits()}]"
    app.move(*layout.background_points[0])
    if should_arm:
        assert poll(app.credits_shown, 5), \
            f'"{want}" arms the credits, but a move over the background did not show them [{app.credits()}]'
    else:
        assert holds(app.credits_hidden, 0.6), \
            f'"{want}" does not arm the credits, but they appeared [{app.credits()}]'

    close_cleanly(app, unexplained_stderr)

    calls = list(traced_calls(trace))
    assert calls, f"strace recorded no call in {trace}.*: the run cannot be judged"
    writes = written(calls)
    # A failed attempt counts as well: it says the program tried.
    bad = [w for w in writes if not all(allowed(p, runtime=stage.desktop.session.runtime,
                                                font_cache=stage.font_cache,
                                                faked_clock=environment.clock is not None) for p in w.paths)]
    assert not bad, f"wrote outside the allow-list: {' '.join(map(str, bad))}"
    print(f'"{want}", credits {"revealed" if should_arm else "stay hidden"}, allowed writes: '
          + " ".join(sorted({p for w in writes for p in w.paths})))
