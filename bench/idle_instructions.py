#!/usr/bin/python3
"""Idle instructions: what the whole process does while its 10 ms timer
ticks, counted by callgrind, for the program and for the floor's empty timer
(bench_bare_window --timer) in the same run.

Each run starts one of them alone on a private Xvfb with openbox, under
callgrind with counting off. Once its window is framed and has the keyboard
(so its field's caret blinks), and has stood the warm-up, counting is turned
on, and the instructions of every thread are counted over the span, then
dumped. The span starts just after a blink of the caret, seen on the screen:
a blink repaints the field, which costs as much as some 150 ticks, and a span
that began anywhere would hold one blink more or less by chance. The two
programs alternate, the order swapped every round.

    idle_instructions.py --build-dir DIR [--rounds N] [--warm-up S] [--span S] [--out FILE]

prints one JSON line per run (and appends it to FILE): who, instructions,
ticks (calls of QTimer::timerEvent), blinks (calls of QLineEdit::paintEvent),
span_s.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tools"))

import desktop_driver as ds  # noqa: E402

COUNTED_CALLS = {"QTimer::timerEvent(QTimerEvent*)": "ticks", "QLineEdit::paintEvent(QPaintEvent*)": "blinks"}
NAME = re.compile(r"c?fn=\((\d+)\)(?: (.*))?$")


class MeasureError(Exception):
    pass


def callgrind_figures(path):
    """The instructions of one callgrind dump and the calls it counted of COUNTED_CALLS."""
    names, figures, callee, total = {}, dict.fromkeys(COUNTED_CALLS.values(), 0), None, None
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith(("fn=", "cfn=")):
                match = NAME.match(line.rstrip("\n"))
                if match:
                    number, name = match.groups()
                    if name:
                        names[number] = name
                    if line.startswith("cfn="):
                        callee = names.get(number)
            elif line.startswith("calls=") and callee in COUNTED_CALLS:
                figures[COUNTED_CALLS[callee]] += int(line.split("=", 1)[1].split()[0])
            elif line.startswith(("summary:", "totals:")):
                total = int(line.split(":", 1)[1].split()[0])
    if total is None:
        raise MeasureError(f"no instruction total in {path}")
    return dict(instructions=total, **figures)


def control(*args):
    done = subprocess.run(["callgrind_control", *map(str, args)], capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        raise MeasureError(f"callgrind_control {' '.join(map(str, args))}: {done.stderr.strip() or done.stdout}")


def active_window_of(server, wm, pid):
    """PID's window once openbox has framed it and given it the keyboard, else None."""
    for window in server.windows_of(set(ds.descendants(pid))):
        if wm.framed(window) and server.active_window() == window.id:
            return window
    return None


def await_blink(server, window, field, seconds):
    """Returns just after the field's pixels change (a blink of the caret)."""
    def shot():
        return server.image(window, field.x, field.y, field.w, field.h).tobytes()
    before = shot()
    if ds.poll(lambda: shot() != before, seconds, 0.005) is None:
        raise MeasureError(f"the field's caret did not blink within {seconds} s")


def one_run(who, argv, env, field, warm_up, span):
    """One program under callgrind on a desktop of its own; its figures."""
    with ds.Session() as session:
        server = ds.XServer(session)
        wm = ds.WindowManager(session, server)
        out = session.path("callgrind.out")
        log = session.path("valgrind.log")
        with log.open("wb") as err:
            process = session.spawn(["valgrind", "--tool=callgrind", "--instr-atstart=no",
                                     f"--callgrind-out-file={out}", *argv],
                                    env=server.env(env), stderr=err)
        # Qt starts slowly under valgrind, and more so on a loaded machine.
        window = ds.poll(lambda: active_window_of(server, wm, process.pid), 180, 0.2)
        if window is None:
            raise MeasureError(f"{who}: no active window under callgrind: {ds.log_tail(log)}")
        time.sleep(warm_up)
        control("-i", "on", process.pid)
        # callgrind takes a command within a few tenths of a second; a blink
        # every half second then falls the same way at both ends of the span.
        await_blink(server, window, field, 5)
        start = time.monotonic()
        control("-z", process.pid)
        time.sleep(max(0.0, start + span - time.monotonic()))
        control("-d", process.pid)
        dumps = sorted(session.dir.glob("callgrind.out.*"))
        if not dumps:
            raise MeasureError(f"{who}: callgrind wrote no dump")
        figures = callgrind_figures(dumps[-1])
        if os.environ.get("QOT_IDLE_KEEP"):
            Path(os.environ["QOT_IDLE_KEEP"], f"{who}.{process.pid}.callgrind").write_bytes(dumps[-1].read_bytes())
        session.stop(process)
    return dict(who=who, span_s=span, **figures)


def measure(build, env, rounds, warm_up, span, out=None, quiet=False):
    """ROUNDS runs of each, alternating; their records, printed unless QUIET
    and appended to OUT."""
    ds.require_tools("valgrind", "callgrind_control", "Xvfb", "openbox")
    field = ds.Layout.from_tool(build / "tools" / "layout_facts").edit1
    argv = {"program": [build / "app" / "qot2009"], "floor": [build / "bench" / "bench_bare_window", "--timer"]}
    records = []
    for i in range(rounds):
        for who in (("program", "floor") if i % 2 == 0 else ("floor", "program")):
            record = one_run(who, argv[who], env, field, warm_up, span)
            if not quiet:
                print(json.dumps(record), flush=True)
            if out:
                with open(out, "a", encoding="utf-8") as f:
                    f.write(json.dumps(record) + "\n")
            records.append(record)
    return records


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--warm-up", type=float, default=5)
    parser.add_argument("--span", type=float, default=10)
    parser.add_argument("--out")
    args = parser.parse_args(argv)
    env = {k: v for k, v in os.environ.items() if k not in ds.DESKTOP_VARIABLES}
    env.update(LC_ALL="ru_RU.UTF-8", LANG="ru_RU.UTF-8", QT_QPA_PLATFORM="xcb", QT_LOGGING_RULES="qt.qpa.*=false")
    try:
        measure(Path(args.build_dir).resolve(), env, args.rounds, args.warm_up, args.span, args.out)
    except (MeasureError, ds.SetupError) as error:
        print(f"idle_instructions: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
