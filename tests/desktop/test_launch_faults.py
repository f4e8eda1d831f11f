"""The built program as launchers and sessions start it, on a real X server
(Xvfb, with openbox where a window manager matters):

  - fd 0, 1 or 2 closed, or stderr into a pipe whose reader has gone: the
    window appears, a text that makes Qt warn can be pasted, a listing is
    exact, and closing the window gives status 0;
  - no display (none set, one nobody serves, Wayland without a compositor):
    status 1, Qt's line naming the display, the program's own message in
    Russian and English, no abort and no core;
  - a platform plugin that is not installed, on a live display: status 1,
    Qt's lines naming the plugin, no advice to set DISPLAY, no core; also
    with X11 after it and no display, and with warnings made fatal, where
    Qt aborts: its line naming the plugin comes first;
  - the window manager ended and started again under the window: the window
    keeps its place and size and still works;
  - long pastes: 1,000,000 characters under `ulimit -v 300000` are taken and
    the window still works; the peak resident memory that 10,000,001
    characters add stays within 1.1 times what a bare line edit adds when it
    takes the same text from the clipboard with setText;
  - the X server killed under the program: status 1, no core.

Every run works in an empty folder of its own with no limit on the size of a
core dump, so that a crash leaves its core where the test looks."""

import glob
import os
import random
import resource
import shlex
import signal
import subprocess
from pathlib import Path

import pytest

import desktop_driver as ds
from desktop_driver import RUSSIAN, poll, powers
from endings import closes_with_0

pytestmark = pytest.mark.usefixtures("tools", "core_dumps_kept")

NO_DISPLAY_RU = "не удалось открыть графический дисплей"
NO_DISPLAY_EN = "could not open a graphical display"
MEMORY_LIMIT_KIB = 300000
LONG_PASTE = 1000000
HUGE_PASTE = 10000001  # "7" and ten million letters
# Devanagari digits: the fonts lack them, so Qt warns on stderr.
WARNING_TEXT = "१२"


@pytest.fixture(scope="module")
def tools():
    ds.require_tools("Xvfb", "openbox", "xclip")


@pytest.fixture(scope="module")
def core_dumps_kept():
    """No limit on core size for every process the tests start (ulimit -c
    unlimited), as far as the hard limit allows."""
    soft, hard = resource.getrlimit(resource.RLIMIT_CORE)
    resource.setrlimit(resource.RLIMIT_CORE, (hard, hard))
    yield
    resource.setrlimit(resource.RLIMIT_CORE, (soft, hard))


@pytest.fixture
def cores(tmp_path):
    """The empty folder every run of the program works in: where a core dump
    of any run would land."""
    folder = tmp_path / "cores"
    folder.mkdir()
    yield folder
    for core in folder.glob("core*"):
        core.unlink()


def core_files(folder):
    return sorted(p.name for p in folder.iterdir() if p.name.startswith("core"))


def assert_no_core(folder):
    found = core_files(folder)
    assert not found, f"core dump: {' '.join(found)}"


def launcher(folder, name, program, *lines):
    """A script that runs LINES, then becomes PROGRAM (exec), so that its
    process id is the program's."""
    path = folder / f"{name}.sh"
    path.write_text("#!/bin/sh\n" + "".join(f"{line}\n" for line in lines) + f"exec {shlex.quote(str(program))}\n")
    path.chmod(0o755)
    return path


def show(capsys, text):
    """TEXT in the run's output even when the test passes."""
    with capsys.disabled():
        print(f"\n    {text}")


# ---- The clipboard and the window ------------------------------------------

def serve_clipboard(stack, text):
    """The clipboard holds TEXT, served by xclip until someone else takes it
    or the returned Selections is released."""
    selections = ds.Selections(stack.session, stack.server)
    selections.serve("clipboard", text, seconds=20)
    # A paste is only the program's to judge once the clipboard gives back every byte.
    if not poll(lambda: selections.read() == text, 20):
        selections.release()
        raise ds.SetupError(f"xclip did not serve all {len(text)} characters")
    return selections


def paste_into_field(app, stack, text):
    """TEXT over Edit1's whole text, with Ctrl+V; returns its Selections."""
    selections = serve_clipboard(stack, text)
    app.click(*app.layout.edit1.centre)
    app.key("ctrl+a", "ctrl+v")
    return selections


def paste_text(length):
    """A text that stays in the field: "7" and letters, so the buttons list 7 powers."""
    letters = "abcdefghijklmnopqrstuvwxyz"
    return "7" + (letters * (length // len(letters) + 1))[:length - 1]


def assert_lists_7_up_to(app, n, typed=True):
    """With Edit1 reading N (typed unless TYPED is false), Button4 lists
    7^1..7^N. The window may still be busy with an earlier paste: the copy is
    retried for a while."""
    if typed:
        app.set_exponent(str(n))
    app.click(*app.layout.button(7).centre)
    want = powers(7, n)
    seen = ["(nothing copied)"]

    def listed():
        try:
            seen.append(app.memo_text())
        except AssertionError:  # nothing copied yet: the window is still busy
            return False
        return seen[-1] == want

    if not poll(listed, 60):
        pytest.fail(f'the list of 7^1..7^{n} reads "{seen[-1][:60]}..."')


def fd_target(pid, fd):
    try:
        return os.readlink(f"/proc/{pid}/fd/{fd}")
    except OSError:
        return "(closed)"


def status_kib(pid, field):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        name, _, value = line.partition(":")
        if name == field:
            return int(value.split()[0])
    raise AssertionError(f"/proc/{pid}/status has no {field}")


# ---- Closed and broken standard streams ------------------------------------

# The fds that must then be /dev/null in the program, and the launcher's lines.
STREAMS = [
    pytest.param([0], ["exec 0<&-"], id="stdin closed"),
    pytest.param([1], ["exec 1>&-"], id="stdout closed"),
    pytest.param([2], ["exec 2>&-", "unset XDG_RUNTIME_DIR"], id="stderr closed, no XDG_RUNTIME_DIR"),
    pytest.param([0, 1, 2], ["exec 0<&- 1>&- 2>&-"], id="stdin, stdout and stderr closed"),
    # The reader opens the pipe and ends at once; the program then writes
    # into a pipe that nobody reads.
    pytest.param([], ["mkfifo {gone}", "( exec <{gone} ) &", "exec 2>{gone}", "wait", "unset XDG_RUNTIME_DIR"],
                 id="stderr into a pipe whose reader has gone"),
]


@pytest.mark.parametrize("closed, lines", STREAMS)
def test_broken_standard_streams(desktop, launch, program, cores, tmp_path, closed, lines):
    gone = shlex.quote(str(tmp_path / "gone"))
    script = launcher(tmp_path, "streams", program, *(line.format(gone=gone) for line in lines))
    app = launch(desktop, script, cwd=cores)
    for fd in closed:
        target = fd_target(app.pid, fd)
        assert target == "/dev/null", f"fd {fd} is {target}, not /dev/null"
    selections = paste_into_field(app, desktop, WARNING_TEXT)
    assert_lists_7_up_to(app, 12)
    selections.release()
    closes_with_0(app)


# ---- No display --------------------------------------------------------------

def unserved_display():
    """A display number that nobody serves, by socket file or abstract socket."""
    with open("/proc/net/unix") as table:
        names = {fields[7] for fields in map(str.split, table) if len(fields) >= 8}
    number = 900 + random.randrange(90)
    while Path(f"/tmp/.X11-unix/X{number}").exists() or f"@/tmp/.X11-unix/X{number}" in names:
        number += 1
    return number


def run_briefly(argv, env, cwd):
    """ARGV run to its end with no input or output; its status and stderr."""
    try:
        done = subprocess.run([str(a) for a in argv], env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=30)
    except subprocess.TimeoutExpired as timeout:
        pytest.fail(f"still running after 30 s, stderr: {(timeout.stderr or b'').decode(errors='replace')[:300]}")
    return ds.exit_status(done.returncode), done.stderr.decode(errors="replace")


# The display settings the program is given alone, and the text Qt's first
# line must keep. {unserved} is a display number nobody serves, {runtime} a
# private XDG_RUNTIME_DIR.
NO_DISPLAY = [
    pytest.param({}, None, id="no DISPLAY, no WAYLAND_DISPLAY"),
    pytest.param({"DISPLAY": ":{unserved}"}, "display :{unserved}", id="DISPLAY served by nobody"),
    pytest.param({"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "qot2009-no-compositor",
                  "XDG_RUNTIME_DIR": "{runtime}"}, None, id="QT_QPA_PLATFORM=wayland, no compositor"),
]


@pytest.mark.parametrize("settings, named", NO_DISPLAY)
def test_no_display_fails_with_both_messages(program, cores, tmp_path, settings, named):
    runtime = tmp_path / "runtime"
    runtime.mkdir(mode=0o700)
    names = {"unserved": unserved_display(), "runtime": runtime}
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env.update({k: v.format(**names) for k, v in settings.items()})
    status, err = run_briefly([program], env, cores)
    assert status == 1, f"status {status}, stderr: {err[:300]}"
    assert NO_DISPLAY_RU in err, f"no Russian message: {err[:300]}"
    assert NO_DISPLAY_EN in err, f"no English message: {err[:300]}"
    assert "DISPLAY" in err, "the message names no variable to set"
    assert "reinstall" not in err.lower(), "Qt's advice to reinstall is still printed"
    if named:
        assert named.format(**names) in err, f"the line naming the display is lost: {err[:300]}"
    assert_no_core(cores)


# ---- A platform plugin that is not there -------------------------------------

def without_wayland_plugin(program, folder):
    """A copy of PROGRAM whose qt.conf gives it Qt's X11 plugin alone, as on a
    machine without qt6-wayland."""
    found = glob.glob("/usr/lib/*/qt6/plugins/platforms/libqxcb.so")
    if not found:
        raise ds.SetupError("Qt's X11 platform plugin (libqxcb.so) is not installed")
    platforms = folder / "plugins" / "platforms"
    platforms.mkdir(parents=True)
    (platforms / "libqxcb.so").symlink_to(found[0])
    copy = folder / "qot2009"
    copy.write_bytes(program.read_bytes())
    copy.chmod(0o755)
    (folder / "qt.conf").write_text(f"[Paths]\nPlugins={folder / 'plugins'}\n")
    return copy


@pytest.mark.parametrize("plugin, only_x11", [("nosuchplugin", False), ("wayland", True)],
                         ids=["QT_QPA_PLATFORM=nosuchplugin on a live display",
                              "QT_QPA_PLATFORM=wayland, its plugin not installed"])
def test_missing_platform_plugin_is_named(desktop, program, cores, tmp_path, plugin, only_x11):
    """Asked for a plugin it does not have, on the live display: status 1, no
    core, and Qt's own lines naming the plugin, not the advice to set DISPLAY."""
    binary = without_wayland_plugin(program, tmp_path / "no-wayland") if only_x11 else program
    env = desktop.server.env()
    env.update(QT_QPA_PLATFORM=plugin, WAYLAND_DISPLAY="qot2009-no-compositor",
               XDG_RUNTIME_DIR=str(desktop.session.runtime))
    status, err = run_briefly([binary], env, cores)
    assert status == 1, f"status {status}, stderr: {err[:300]}"
    assert f'platform plugin "{plugin}"' in err, f"no line names the plugin: {err[:300]}"
    assert NO_DISPLAY_EN not in err and NO_DISPLAY_RU not in err, f"the display is blamed: {err[:300]}"
    assert_no_core(cores)


def test_missing_plugin_named_when_the_fallback_has_no_display(program, cores):
    """A plugin that is not installed, then X11 with no display to open: the
    missing plugin is still named, although a display failed too."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["QT_QPA_PLATFORM"] = "nosuchplugin;xcb"
    status, err = run_briefly([program], env, cores)
    assert status == 1, f"status {status}, stderr: {err[:300]}"
    assert 'platform plugin "nosuchplugin"' in err, f"no line names the plugin: {err[:300]}"
    assert_no_core(cores)


def test_fatal_warnings_keep_the_plugin_line(desktop, program, tmp_path):
    """With QT_FATAL_WARNINGS=1 Qt aborts at its first warning, as a bare Qt
    window does; the line that names the missing plugin is on stderr first."""
    script = launcher(tmp_path, "fatal-warnings", program, "ulimit -c 0")  # the abort is Qt's, its core no news
    env = desktop.server.env()
    env.update(QT_QPA_PLATFORM="nosuch;xcb", QT_FATAL_WARNINGS="1", XDG_RUNTIME_DIR=str(desktop.session.runtime))
    status, err = run_briefly([script], env, tmp_path)
    assert 'Could not find the Qt platform plugin "nosuch"' in err, \
        f"status {status}, and Qt's plugin line is lost: {err[:300]}"


# ---- The window manager restarted --------------------------------------------

@pytest.mark.parametrize("sig", [signal.SIGTERM, signal.SIGKILL], ids=["ended (TERM)", "killed (KILL)"])
def test_window_survives_window_manager_restart(fresh_desktop, launch, cores, sig):
    app = launch(fresh_desktop, cwd=cores)
    before = app.geometry()
    assert fresh_desktop.wm.stop(sig), f"openbox did not end on {sig.name}"
    fresh_desktop.wm = app.wm = ds.WindowManager(fresh_desktop.session, fresh_desktop.server)
    try:
        app.await_settled(10)
    except ds.WindowNotReady:
        pytest.fail("the window was not framed and focused again")
    after = app.geometry()
    assert after == before, f"the window moved or resized: {before} -> {after}"
    assert_lists_7_up_to(app, 9)
    closes_with_0(app)


# ---- Long pastes ---------------------------------------------------------------

def test_long_paste_under_memory_limit(desktop, launch, program, cores, tmp_path, sanitized, capsys):
    if sanitized:
        pytest.skip("a sanitizer's shadow memory does not fit any such limit")
    script = launcher(tmp_path, "limited", program, f"ulimit -v {MEMORY_LIMIT_KIB}")
    app = launch(desktop, script, cwd=cores)
    selections = paste_into_field(app, desktop, paste_text(LONG_PASTE))
    assert_lists_7_up_to(app, 7, typed=False)
    selections.release()
    peak = status_kib(app.pid, "VmPeak")
    closes_with_0(app)
    show(capsys, f"paste of {LONG_PASTE} characters: virtual peak {peak // 1024} MiB "
                 f"of the {MEMORY_LIMIT_KIB // 1024} MiB allowed")


def test_paste_peak_memory_within_bare_line_edit(desktop, launch, built, cores, sanitized, capsys):
    if sanitized:
        pytest.skip("a sanitizer build's memory is not the program's")
    floor_tool = built("tests/desktop/bare_field")
    text = paste_text(HUGE_PASTE)
    app = launch(desktop, cwd=cores)
    selections = serve_clipboard(desktop, text)
    Path(f"/proc/{app.pid}/clear_refs").write_text("5")  # the peak starts again from here
    before = status_kib(app.pid, "VmRSS")
    app.click(*app.layout.edit1.centre)
    app.key("ctrl+a", "ctrl+v")
    assert_lists_7_up_to(app, 7, typed=False)
    grown = status_kib(app.pid, "VmHWM") - before
    selections.release()
    closes_with_0(app)

    selections = serve_clipboard(desktop, text)
    env = desktop.server.env()
    env.update(QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=str(desktop.session.runtime), LC_ALL=RUSSIAN)
    try:
        done = subprocess.run([str(floor_tool)], env=env, cwd=cores, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=120)
        out, err = done.stdout.decode().split(), done.stderr.decode(errors="replace")
    except subprocess.TimeoutExpired:
        out, err = [], "(still running after 120 s)"
    finally:
        selections.release()
    assert len(out) == 2 and out[1] == str(HUGE_PASTE), f"the bare line edit did not take the text: {err[:300]}"
    floor = int(out[0])
    assert grown * 10 <= floor * 11, \
        f"the paste added {grown // 1024} MiB at peak, the bare line edit {floor // 1024} MiB (limit 1.1x)"
    show(capsys, f"paste of {HUGE_PASTE} characters: peak grew by {grown // 1024} MiB, "
                 f"a bare line edit's setText by {floor // 1024} MiB")


# ---- The X server killed ---------------------------------------------------------

def test_x_server_killed_under_program(fresh_desktop, launch, program, cores, tmp_path):
    # The program leaves at once on the broken connection, with its window
    # still allocated: that is no leak to report.
    asan = ds.with_option(os.environ.get("ASAN_OPTIONS"), "detect_leaks=0")
    script = launcher(tmp_path, "x-killed", program, f"export ASAN_OPTIONS={shlex.quote(asan)}")
    app = launch(fresh_desktop, script, cwd=cores)
    xvfb = fresh_desktop.server.process
    xvfb.kill()
    xvfb.wait()
    if not poll(lambda: not app.alive(), 20):
        pytest.fail("the program outlived its X server by 20 s")
    status = app.wait()
    assert status == 1, f"status {status}"
    assert_no_core(cores)
