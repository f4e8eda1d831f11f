"""The built program under valgrind's memcheck on a real X server (Xvfb +
openbox): start-up, the largest listing (exponent 150, base 97), the credits
reveal and a close through the window manager. Fails when any definitely or
indirectly lost block, or any misuse of memory, has a frame in the program's
own code, or when memcheck reports anything the suppression file does not
cover.

The suppression file (valgrind.supp) holds only reports whose stacks lie
wholly in Qt, fontconfig, freetype, glib and the X libraries. With
QOT_VALGRIND_LOG set, memcheck's whole log (with a suppression for each
report) is copied there.
"""

import datetime
import os
import re
import shutil
from pathlib import Path

import pytest

import desktop_driver as ds
from desktop_driver import RUSSIAN, poll, powers

HERE = Path(__file__).resolve().parent
SUPPRESSIONS = HERE / "valgrind.supp"
# memcheck's own exit status for "errors found".
ERRORS_FOUND = 99
# The program's own code: a frame in one of these folders of the source tree.
OWN_FOLDERS = ("app", "window", "toolkit", "pictures", "arith", "common")
REPORT = re.compile(r"(definitely|indirectly) lost|Invalid|uninitialised|Mismatched")


@pytest.fixture(scope="module")
def tools(sanitized):
    if sanitized:
        pytest.skip("memcheck cannot run a sanitizer build")
    ds.require_tools("valgrind", "Xvfb", "openbox", "xclip")


def faked_clock():
    """The credits arm when characters 9-10 of the Russian short date, the
    year's last two digits, read 10 or more; in years when they do not, the
    clock is set to a day when they do. libfaketime is preloaded by hand:
    memcheck runs the program in the process it was started as, so the
    faketime wrapper would fake valgrind's clock, not the program's."""
    if datetime.date.today().year % 100 >= 10:
        return []
    ds.require_tools("faketime")
    prefix = Path(shutil.which("faketime")).resolve().parent.parent
    libraries = sorted(prefix.glob("lib/*/faketime/libfaketime.so.1"))
    if not libraries:
        raise ds.SetupError(f"no libfaketime.so.1 under {prefix}/lib")
    return [f"LD_PRELOAD={libraries[0]}", "FAKETIME=@2010-03-15 12:00:00", "NO_FAKE_STAT=1"]


def records(log):
    """memcheck's loss records and error reports, each as one line: a record
    starts at a "==PID== " line with text after it and runs to the next
    blank "==PID==" line; its lines are joined with " | "."""
    found, lines = [], []
    for line in log.splitlines():
        line = re.sub(r"^==[0-9]+== ?", "", line)
        if line == "":
            if lines:
                found.append(" | ".join(lines))
            lines = []
        else:
            lines.append(line)
    if lines:
        found.append(" | ".join(lines))
    return found


def own_frame(source_dir):
    """A frame in the program's own sources (memcheck prints full paths)."""
    folders = "|".join(OWN_FOLDERS)
    return re.compile(rf"\({re.escape(str(source_dir))}/({folders})/[^ ]+\.(cpp|h):[0-9]+\)")


def shown(reports, lines):
    return "\n\n".join(r.replace(" | ", "\n    ") for r in reports).splitlines()[:lines]


def tail(log, lines=40):
    if log is None or not log.is_file():
        return ""
    return "\n".join(log.read_text(errors="replace").splitlines()[-lines:])


def keep(log):
    """memcheck's whole log copied to QOT_VALGRIND_LOG, when that is set."""
    target = os.environ.get("QOT_VALGRIND_LOG")
    if target and log is not None and log.is_file():
        shutil.copyfile(log, target)


@pytest.mark.usefixtures("tools")
def test_memcheck_finds_nothing_of_ours(desktop, launch, layout, source_dir):
    session = desktop.session
    # One log a process: the program may fork a helper (D-Bus's autolaunch
    # when there is no session bus) whose exit memcheck would report as well.
    logs = session.path("memcheck")
    logs.mkdir()
    memcheck = ["valgrind", "--tool=memcheck", "--leak-check=full", "--show-leak-kinds=definite,indirect",
                "--errors-for-leak-kinds=definite,indirect", f"--error-exitcode={ERRORS_FOUND}", "--num-callers=40",
                "--fullpath-after=", f"--suppressions={SUPPRESSIONS}", "--gen-suppressions=all",
                f"--log-file={logs}/memcheck.%p.log"]
    log = None
    try:
        # Qt starts slowly under memcheck: up to two minutes for the window,
        # half a minute each for it to settle and to be painted. memcheck
        # runs the program in the process it was started as (env execs it),
        # so the log bears that process's number.
        try:
            app = launch(desktop, locale=RUSSIAN, window_seconds=120, settle_seconds=30,
                         wrapper=["env", f"HOME={session.home}", *faked_clock(), *memcheck])
        except ds.WindowNotReady as error:
            started = sorted(logs.glob("memcheck.*.log"))
            log = started[0] if started else None
            pytest.fail(f"under valgrind: {error}\n{tail(log)}", pytrace=False)
        log = logs / f"memcheck.{app.pid}.log"

        app.list_powers(97, 150)
        # The listing is read back, so that it is known to have been made in full.
        assert app.memo_text() == powers(97, 150), f"the list is not 97^1..97^150\n{tail(log)}"
        app.move(*layout.background_points[0])
        assert poll(app.credits_shown, 30), \
            f"the credits did not show after a move over the background [{app.credits()}]\n{tail(log)}"

        # memcheck checks for leaks as the program ends, which takes a while.
        status = app.close(seconds=60)
        assert log.is_file() and log.stat().st_size > 0, "memcheck wrote no log"
        text = log.read_text(errors="replace")
        assert "ERROR SUMMARY" in text, \
            f"memcheck's log has no summary (did the program end normally?)\n{tail(log)}"

        reports = [r for r in records(text) if REPORT.search(r)]
        ours = [r for r in reports if own_frame(source_dir).search(r)]
        assert not ours, "memcheck reports loss or misuse in the program's own code:\n" + "\n".join(shown(ours, 120))
        summary = "\n".join(re.sub(r"^==[0-9]+== *", "", line) for line in text.splitlines()
                            if re.search(r"definitely lost:|indirectly lost:|ERROR SUMMARY:", line))
        assert status != ERRORS_FOUND, ("memcheck reports errors the suppression file does not cover (none in "
                                        "the program's own code):\n" + "\n".join(shown(reports, 80)) + "\n" + summary)
        assert status == 0, f"the program ended with status {status}\n{tail(log)}"
        print(summary)
    finally:
        keep(log)

