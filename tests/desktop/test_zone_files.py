"""Zone files that would block or flood the C library's reader, under the
running program on Xvfb with openbox: a FIFO or a terminal at
/etc/localtime (bound there in a private mount namespace, so the machine's
own stays as it is), the same named by TZ, and a valid zone followed by a
gigabyte; and a zone named by TZ on a file system whose stat() is slow. In
each the 10 ms ticks go on, a typed digit shows within 100 ms, and the
program's peak memory stays where it was."""

import os
import time
from pathlib import Path

import pytest

import desktop_driver as ds
from desktop_driver import poll
from zone_files import bind_in_namespace_of, bound_over_localtime, private_mount_namespace_refusal, zone_file_bytes

pytestmark = pytest.mark.usefixtures("tools")

GIGABYTE = 1 << 30
# How long the slow file system takes to answer each stat() of the zone.
SLOW_STAT_S = 2
# The program's peak memory is some 30 MiB; a zone read whole would add its size.
PEAK_MEMORY_BOUND_KB = 300 * 1024


@pytest.fixture(scope="module")
def tools():
    ds.require_tools("Xvfb", "openbox", "xclip", "mkfifo")


def task_status(pid, key):
    """A figure of the status of PID's main thread (the GUI thread)."""
    for line in Path(f"/proc/{pid}/task/{pid}/status").read_text().splitlines():
        if line.startswith(key + ":"):
            return int(line.split()[1])
    raise AssertionError(f"no {key} in the status of {pid}")


def ticks_go_on(app):
    """The GUI thread wakes for its 10 ms timer: some 100 times a second when
    it ticks, never while it waits on a read. Half of that is asked for."""
    before = task_status(app.program_pid, "voluntary_ctxt_switches")
    time.sleep(1)
    woken = task_status(app.program_pid, "voluntary_ctxt_switches") - before
    assert woken >= 50, f"the GUI thread woke {woken} times in a second: its ticks have stopped"


def typed_digits_show_at_once(app, layout, tries=3):
    """A digit typed into the field changes it on the screen within 100 ms, in
    one of TRIES tries (one late by chance on a loaded machine is allowed)."""
    field = layout.edit1

    def shot():
        return app.image(field.x, field.y, field.w, field.h).tobytes()

    app.click(*field.centre)
    app.key("ctrl+a")
    typed = ""
    for _ in range(tries):
        before = shot()
        start = time.monotonic()
        app.key("1")
        typed += "1"
        if poll(lambda: shot() != before, max(0.0, start + 0.1 - time.monotonic()), 0.005):
            break
    else:
        pytest.fail(f"no typed digit showed in the field within 100 ms, in {tries} tries")
    assert app.field_text() == typed, "the typed digits did not land in the field"


def hold_steady(app, layout):
    ticks_go_on(app)
    typed_digits_show_at_once(app, layout)
    peak = task_status(app.program_pid, "VmHWM")
    assert peak < PEAK_MEMORY_BOUND_KB, f"the program's peak memory reached {peak // 1024} MiB"


class Zone:
    """Where the program's zone comes from in one case, and what happens to it."""

    def __init__(self, folder):
        self.folder = folder
        self.regular = folder / "zone"
        self.regular.write_bytes(zone_file_bytes(3))
        past = time.mktime((2000, 1, 1, 0, 0, 0, 0, 0, -1))
        os.utime(self.regular, (past, past))  # a rewrite must change what the zone reader stats
        self.fifo = folder / "fifo"
        os.mkfifo(self.fifo)
        # A terminal whose other side never writes: reading it waits for good.
        # (The pty multiplexer /dev/ptmx itself opens nothing away from /dev.)
        self.pty = os.openpty()
        self.terminal = os.ttyname(self.pty[1])
        self.flood = folder / "flood"
        self.flood.write_bytes(zone_file_bytes(3))
        with self.flood.open("r+b") as f:
            f.truncate(GIGABYTE)  # sparse: nothing is written to the disk

    def close(self):
        for fd in self.pty:
            os.close(fd)

    def flood_in_place(self):
        """The bound zone rewritten as a valid zone followed by zeros up to a gigabyte."""
        with self.regular.open("r+b") as f:
            f.truncate(GIGABYTE)


# (name, needs a private mount namespace, /etc/localtime at start or None,
#  TZ at start or None, change made while the program runs or None)
CASES = [
    ("FIFO at /etc/localtime from the start", True, "fifo", None, None),
    ("FIFO bound over /etc/localtime while running", True, "regular", None, "bind fifo"),
    ("terminal bound over /etc/localtime while running", True, "regular", None, "bind terminal"),
    ("zone at /etc/localtime flooded to 1 GB while running", True, "regular", None, "flood"),
    ("TZ naming a FIFO from the start", False, None, "fifo", None),
    ("TZ naming a zone of 1 GB from the start", False, None, "flood", None),
]


@pytest.mark.parametrize("needs_namespace, localtime, tz, change",
                         [pytest.param(*case[1:], id=case[0]) for case in CASES])
def test_zone_file_never_stalls_the_window(desktop, launch, layout, tmp_path, needs_namespace, localtime, tz,
                                          change):
    if needs_namespace:
        refusal = private_mount_namespace_refusal("nsenter")
        if refusal:
            pytest.skip(refusal)
    zone = Zone(tmp_path)
    env = {k: v for k, v in os.environ.items() if k != "TZ"}
    if tz:
        env["TZ"] = f":{getattr(zone, tz)}"
    wrapper = bound_over_localtime(getattr(zone, localtime)) if localtime else ()
    app = launch(desktop, wrapper=wrapper, env=env)
    try:
        hold_steady(app, layout)
        if change == "flood":
            zone.flood_in_place()
        elif change:
            bind_in_namespace_of(app.program_pid, zone.fifo if change == "bind fifo" else zone.terminal)
        if change:
            time.sleep(1.5)  # the next second's tick looks at the zone again
            hold_steady(app, layout)
    finally:
        status = app.close()
        zone.close()
    assert status == 0, f"the program ended with status {status}"


@pytest.fixture(scope="module")
def slow_stat(build_dir):
    """The library that slows stat() of one path (tests/desktop/slow_stat.cpp)."""
    path = build_dir / "tests" / "desktop" / "libslow_stat.so"
    if not path.is_file():
        pytest.fail(f"{path} is not built (build the tree first)", pytrace=False)
    return path


def test_zone_on_a_slow_file_system(desktop, launch, layout, tmp_path, slow_stat):
    """TZ names a zone whose every stat() takes 2 s. The C library reads the
    file of a TZ once and never again while TZ keeps its value, so the program
    looks at it once, at its first tick, and never again: after that one
    wait the ticks go on and typing shows at once."""
    zone = tmp_path / "zone"
    zone.write_bytes(zone_file_bytes(3))
    slowed = tmp_path / "slowed"
    env = {k: v for k, v in os.environ.items() if k != "TZ"}
    env.update(TZ=f":{zone}", LD_PRELOAD=str(slow_stat), QOT_SLOW_STAT_PATH=str(zone),
               QOT_SLOW_STAT_MS=str(SLOW_STAT_S * 1000), QOT_SLOW_STAT_LOG=str(slowed))
    # Preloaded ahead of a sanitizer build's runtime, which AddressSanitizer
    # accepts only when told to.
    env["ASAN_OPTIONS"] = ds.with_option(env.get("ASAN_OPTIONS"), "verify_asan_link_order=0")
    app = launch(desktop, env=env)
    try:
        assert poll(slowed.is_file, 10, 0.05), "no stat() of the zone was slowed: the program never looked at it"
        time.sleep(SLOW_STAT_S + 0.5)  # the first look, which must wait, is over
        looks = slowed.read_text().count("\n")
        hold_steady(app, layout)
        time.sleep(SLOW_STAT_S)
        hold_steady(app, layout)
        assert slowed.read_text().count("\n") == looks, "the zone was looked at again though TZ stayed as it was"
    finally:
        status = app.close()
    assert status == 0, f"the program ended with status {status}"
