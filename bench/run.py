#!/usr/bin/python3
"""The benchmark suite's runs on an existing build: every figure against a
floor measured beside it in the same run, interleaved, medians of repeated
runs. bench/run.sh installs what is missing and builds first, then runs this.

    run.py --build-dir DIR                full run (about 10 minutes), table
                                          printed and written to bench/RESULTS.md
    run.py --smoke --build-dir DIR        every part once, briefly; fails only
                                          if a figure is missing

Other options: --results FILE (write the table there instead), --keep DIR
(keep the raw figures), --windows-build-dir DIR (also the Windows figures,
under Wine, of the Windows stage's tree DIR). Whether the build is a sanitizer build is read from
its CMake cache. The X server comes from the
desktop driver (tools/desktop_driver), the window's place from
the build's layout_facts tool.
"""

import argparse
import dataclasses
import os
import shutil
import stat
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(ROOT / "tools"))

import desktop_driver as ds  # noqa: E402
import idle_instructions  # noqa: E402

# Desktop sessions as a login sets them. The bench role installs the platform
# theme plugins Debian installs for each desktop by default: Qt's GTK 3 theme
# for Qt 6 and Qt 5 (GNOME) and KDE's Plasma theme (on Debian 12 for Qt 5
# only: no Plasma theme for Qt 6 is packaged there, and Qt 6 uses its
# built-in KDE theme, which reads the desktop's files).
SESSIONS = {
    "GNOME": dict(XDG_CURRENT_DESKTOP="GNOME", XDG_SESSION_DESKTOP="gnome", DESKTOP_SESSION="gnome"),
    "KDE": dict(XDG_CURRENT_DESKTOP="KDE", XDG_SESSION_DESKTOP="KDE", DESKTOP_SESSION="plasma",
                KDE_FULL_SESSION="true", KDE_SESSION_VERSION="5"),
}
# Another Qt Widgets program beside ours in each session: Debian's calculator.
# With no window manager it centres its 640×480 window on the 1600×1200
# screen; its menu bar holds still once drawn (the editor's caret blinks below).
SPEEDCRUNCH = "speedcrunch"
SPEEDCRUNCH_RECT = "480,360,320,22"
# The Wine prefix's folder in the scratch folder (wine_session.Wine's default).
WINE_PREFIX = "wine-prefix"


class BenchError(Exception):
    pass


def step(text):
    print(f"== {text}", file=sys.stderr, flush=True)


def run(session, argv, env, seconds, stdout=subprocess.DEVNULL, stderr=None):
    """ARGV to its end, killed with whatever it started after SECONDS; its status."""
    process = session.spawn(argv, env=env, stdout=stdout, stderr=stderr)
    try:
        return process.wait(seconds)
    except subprocess.TimeoutExpired:
        session.stop(process)
        print(f"bench: {Path(argv[0]).name} did not finish within {seconds} s", file=sys.stderr)
        return 124


def logged(session, argv, env, log):
    """ARGV with its output in LOG, which is shown if it fails."""
    with log.open("wb") as out:
        status = run(session, argv, env, 300, stdout=out, stderr=subprocess.STDOUT)
    if status != 0:
        sys.stderr.write(log.read_text(errors="replace"))
        raise BenchError(f"{Path(argv[0]).name} failed (status {status})")


def keep_copy(source, target):
    """The scratch folder's files into TARGET; sockets and the like are left
    out, and so is the Wine prefix (its drive Z: is a link to the root)."""
    def special(folder, names):
        def kept(name):
            path = Path(folder) / name
            mode = path.lstat().st_mode
            return stat.S_ISREG(mode) or (stat.S_ISDIR(mode) and path != source / WINE_PREFIX)
        return [n for n in names if not kept(n)]
    shutil.copytree(source, target, ignore=special, symlinks=True, dirs_exist_ok=True)


@dataclasses.dataclass(frozen=True)
class Plan:
    """How long and how often each part runs."""
    reps: int
    arith_time: float
    window_time: float
    startup_rounds: int
    idle_rounds: int
    idle_ms: int
    settle_ms: int
    counted_rounds: int
    counted_warm_up: int
    counted_span: int


FULL = Plan(reps=9, arith_time=0.3, window_time=0.4, startup_rounds=12, idle_rounds=9, idle_ms=10000,
            settle_ms=1000, counted_rounds=3, counted_warm_up=5, counted_span=10)
# Every part once, with the shortest times.
SMOKE = Plan(reps=1, arith_time=0.01, window_time=0.01, startup_rounds=1, idle_rounds=1, idle_ms=1000,
             settle_ms=200, counted_rounds=1, counted_warm_up=1, counted_span=1)


@dataclasses.dataclass(frozen=True)
class Built:
    """The executables a run needs, checked to be built."""
    arith: Path
    window: Path
    bare: Path
    launcher: Path
    program: Path
    layout_facts: Path

    @classmethod
    def of(cls, build):
        bin_dir = build / "bench"
        built = cls(bin_dir / "bench_arith", bin_dir / "bench_window", bin_dir / "bench_bare_window",
                    bin_dir / "bench_launch", build / "app" / "qot2009", build / "tools" / "layout_facts")
        for exe in dataclasses.astuple(built):
            if not os.access(exe, os.X_OK):
                raise BenchError(f"{exe} is not built")
        return built


def pinned_qt_env(session):
    """Every Qt process runs with the same pinned environment, which no desktop
    setting reaches."""
    qt_env = {k: v for k, v in os.environ.items() if k not in ds.DESKTOP_VARIABLES}
    qt_env.update(LC_ALL="ru_RU.UTF-8", LANG="ru_RU.UTF-8", XDG_RUNTIME_DIR=str(session.runtime),
                  QT_LOGGING_RULES="qt.qpa.*=false")
    return qt_env


def x_env_for(server, qt_env, build):
    x_env = dict(qt_env, QT_QPA_PLATFORM="xcb", DISPLAY=server.name)
    # In a sanitizer build: libxkbcommon-x11 hands strndup a buffer that is
    # bounded by its length, not terminated, which ASan's strict_string_checks
    # reports as an overflow, and libdbus leaks a buffer (tests/lsan.supp).
    # Every other option stays as given.
    if ds.sanitized_build(build):
        x_env.update(ASAN_OPTIONS=ds.with_option(os.environ.get("ASAN_OPTIONS"), "strict_string_checks=0"),
                     LSAN_OPTIONS=ds.with_option(os.environ.get("LSAN_OPTIONS"),
                                                 f"suppressions={ROOT / 'tests' / 'lsan.supp'}"))
    return x_env


def watched_rect(layout_facts):
    """The startup picture's box and the label under it, in screen pixels: with
    no window manager the client area stands at its layout position. No
    caret blinks there."""
    layout = ds.Layout.from_tool(layout_facts)
    left, top = layout.window_at
    image2, label3 = layout.image2, layout.controls["Label3"]
    return f"{left + image2.x},{top + image2.y},{image2.w},{label3.bottom - image2.y}"


def launch(session, built, mode, rect, frame, target, *options, env, out=None, extra=()):
    """bench_launch MODE of TARGET on the X server in ENV, its JSON line appended to OUT."""
    argv = [built.launcher, mode, rect, session.dir / frame, *options, "--", target, *extra]
    with (out.open("ab") if out else open(os.devnull, "wb")) as sink:
        status = run(session, argv, env, 120, stdout=sink)
    if status != 0:
        raise BenchError(f"bench_launch {mode} of {Path(target).name} failed (status {status})")


def rotating(names, rounds):
    """Who runs when: each round all of NAMES, the order turned by one every round."""
    for i in range(rounds):
        k = i % len(names)
        yield from names[k:] + names[:k]


def alternating(rounds):
    """Program and floor, the order swapped every round."""
    return rotating(["program", "bare"], rounds)


@dataclasses.dataclass(frozen=True)
class Runner:
    """One side of a start-up figure: what runs, in which environment, watched where."""
    target: object
    env: dict
    rect: str
    frame: str
    extra: tuple = ()


def timed_starts(session, built, runners, rounds, raw, prefix, *options, before_each=None, distinct=False):
    """Each runner's saved frame, one unrecorded start each (warming the caches),
    then ROUNDS rounds in turn; runner NAME's lines go to PREFIX-NAME.jsonl.
    DISTINCT: the runners are different windows, which must not look alike
    where they are watched (or one's frame would stop the other's clock)."""
    for r in runners.values():
        if before_each:
            before_each()
        launch(session, built, "capture", r.rect, r.frame, r.target, env=r.env, extra=r.extra)
    frames = {(session.dir / r.frame).read_bytes() for r in runners.values()}
    if distinct and len(frames) < len(runners):
        raise BenchError(f"the windows look alike in {next(iter(runners.values())).rect}")
    for name in rotating(list(runners), 1):
        if before_each:
            before_each()
        launch(session, built, "frame", runners[name].rect, runners[name].frame, runners[name].target,
               env=runners[name].env, extra=runners[name].extra)
    for name in rotating(list(runners), rounds):
        r = runners[name]
        if before_each:
            before_each()
        launch(session, built, "frame", r.rect, r.frame, r.target, *options, env=r.env,
               out=raw / f"{prefix}-{name}.jsonl", extra=r.extra)


def whole_process(session, built, plan, x_env, rect, raw):
    """Start-up, memory and idle figures of the program and the bare window, taken by bench_launch."""
    step(f"start-up and memory, Xvfb ({plan.startup_rounds} rounds)")
    timed_starts(session, built, {"program": Runner(built.program, x_env, rect, "program.frame"),
                                  "bare": Runner(built.bare, x_env, rect, "bare.frame")},
                 plan.startup_rounds, raw, "startup", distinct=True)

    step(f"idle processor time, Xvfb ({plan.idle_rounds} rounds of {plan.idle_ms // 1000} s)")
    idle = ("--idle-ms", str(plan.idle_ms), "--settle-ms", str(plan.settle_ms))
    for who in alternating(plan.idle_rounds):
        if who == "program":
            launch(session, built, "frame", rect, "program.frame", built.program, *idle, env=x_env,
                   out=raw / "idle-program.jsonl")
        else:
            launch(session, built, "frame", rect, "bare.frame", built.bare, *idle, env=x_env,
                   out=raw / "idle-bare.jsonl", extra=("--timer",))


def desktop_sessions(session, built, plan, x_env, rect, raw):
    """Start-up and memory in each desktop session: the program there, the
    program with no desktop named, and SpeedCrunch there, in turn."""
    speedcrunch = shutil.which(SPEEDCRUNCH)
    if speedcrunch is None:
        (raw / "sessions-speedcrunch.absent").write_text(f"not measured: {SPEEDCRUNCH} is not installed")
    # SpeedCrunch keeps its settings and history under HOME: one of its own,
    # the same for every start.
    home = session.path("speedcrunch-home")
    home.mkdir()
    calculator_home = dict(HOME=str(home), XDG_CONFIG_HOME=str(home / "config"),
                           XDG_DATA_HOME=str(home / "data"), XDG_CACHE_HOME=str(home / "cache"))
    for name, desktop in SESSIONS.items():
        step(f"start-up and memory in a {name} session, Xvfb ({plan.startup_rounds} rounds)")
        env = dict(x_env, **desktop)
        runners = {"program": Runner(built.program, env, rect, f"program-{name}.frame"),
                   "plain": Runner(built.program, x_env, rect, f"plain-{name}.frame")}
        if speedcrunch:
            runners["speedcrunch"] = Runner(speedcrunch, dict(env, **calculator_home), SPEEDCRUNCH_RECT,
                                            f"speedcrunch-{name}.frame")
        timed_starts(session, built, runners, plan.startup_rounds, raw, f"session-{name}")


def windows_figures(session, server, built, plan, windows_build, x_env, rect, raw):
    """The Windows build under Wine against the bare static Qt exe: start-up
    with the wineserver running and with none, peak memory, stripped size."""
    sys.path.insert(0, str(ROOT / "tests" / "wine"))
    import wine_session  # noqa: E402 (the Wine suite's prefix and server)

    exes = {"program": windows_build / "zip" / "qot2009.exe",
            "bare": windows_build / "bench" / "bench_bare_window.exe"}
    for who, exe in exes.items():
        if not exe.is_file():
            raise BenchError(f"{exe} is not built (the windows preset builds it)")
    with (raw / "windows-size.jsonl").open("w") as out:
        for who, exe in exes.items():
            out.write(f'{{"who": "{who}", "bytes": {exe.stat().st_size}}}\n')

    step("a Wine prefix")
    wine = wine_session.Wine(session, server, folder=WINE_PREFIX)
    env = dict(wine.app_env(), **{k: x_env[k] for k in ("DISPLAY", "QT_LOGGING_RULES") if k in x_env})
    loader = wine_session.LOADER
    runners = {who: Runner(loader, env, rect, f"wine-{who}.frame", (str(exe),)) for who, exe in exes.items()}
    try:
        step(f"start-up and memory under Wine, the wineserver running ({plan.startup_rounds} rounds)")
        timed_starts(session, built, runners, plan.startup_rounds, raw, "wine-served",
                     before_each=wine.adopt_processes, distinct=True)
    finally:
        wine.close()

    def no_server():
        """The prefix's wineserver and services ended, as after a log-in."""
        wine.adopt_processes()
        subprocess.run([wine_session.SERVER, "-k"], env=wine.env, capture_output=True, timeout=30)
        if ds.poll(lambda: not any(p == wine.prefix for _, p in wine_session.wine_processes()), 30) is None:
            raise BenchError("the Wine prefix's processes did not end")

    step(f"start-up and memory under Wine, no wineserver running ({plan.startup_rounds} rounds)")
    try:
        timed_starts(session, built, runners, plan.startup_rounds, raw, "wine-cold", before_each=no_server)
    finally:
        no_server()


def counted_instructions(build, plan, qt_env, raw):
    """Instruction counts repeat from run to run, so three rounds suffice.
    valgrind cannot run a sanitizer build; the table then says so."""
    if ds.sanitized_build(build):
        (raw / "idle-instructions.absent").write_text("not counted in a sanitizer build (valgrind cannot run one)")
        return
    step(f"idle instructions under callgrind, Xvfb with openbox ({plan.counted_rounds} rounds of "
         f"{plan.counted_span} s)")
    try:
        idle_instructions.measure(build, dict(qt_env, QT_QPA_PLATFORM="xcb"), plan.counted_rounds,
                                  plan.counted_warm_up, plan.counted_span, raw / "idle-instructions.jsonl",
                                  quiet=True)
    except idle_instructions.MeasureError as error:
        raise BenchError(str(error)) from error


def measure(session, args):
    build = Path(args.build_dir).resolve()
    built = Built.of(build)
    ds.require_tools("Xvfb")
    results = args.results or (None if args.smoke else str(HERE / "RESULTS.md"))
    plan = SMOKE if args.smoke else FULL

    work = session.dir
    raw = work / "raw"
    raw.mkdir()
    qt_env = pinned_qt_env(session)
    gbench = [f"--benchmark_repetitions={plan.reps}", "--benchmark_enable_random_interleaving=true",
              "--benchmark_report_aggregates_only=false", "--benchmark_out_format=json"]

    step("arithmetic against GMP")
    logged(session, [built.arith, *gbench, f"--benchmark_min_time={plan.arith_time}",
                     f"--benchmark_out={raw / 'arith.json'}"], qt_env, work / "arith.log")
    for line in (work / "arith.log").read_text(errors="replace").splitlines():
        if line.startswith("digits:"):
            print(line, file=sys.stderr)

    step("window in-process, offscreen")
    logged(session, [built.window, *gbench, f"--benchmark_min_time={plan.window_time}",
                     f"--benchmark_out={raw / 'window-offscreen.json'}"],
           dict(qt_env, QT_QPA_PLATFORM="offscreen"), work / "window-offscreen.log")

    step("X server")
    server = ds.XServer(session, "1600x1200x24")
    x_env = x_env_for(server, qt_env, build)

    step("window in-process, Xvfb")
    logged(session, [built.window, *gbench, f"--benchmark_min_time={plan.window_time}",
                     f"--benchmark_out={raw / 'window-xcb.json'}"], x_env, work / "window-xcb.log")

    rect = watched_rect(built.layout_facts)
    whole_process(session, built, plan, x_env, rect, raw)
    desktop_sessions(session, built, plan, x_env, rect, raw)
    if args.windows_build_dir:
        windows_figures(session, server, built, plan, Path(args.windows_build_dir).resolve(), x_env, rect, raw)
    else:
        (raw / "windows.absent").write_text("not measured here: run.py --windows-build-dir DIR")
    counted_instructions(build, plan, qt_env, raw)

    step("table")
    report = [sys.executable, HERE / "report.py", raw]
    if results:
        report += ["--results", results]
    if args.smoke:
        report.append("--check")
    return run(session, report, None, 300, stdout=None)


def main(argv):
    parser = argparse.ArgumentParser(prog="run.py", description="The benchmark suite on an existing build.")
    parser.add_argument("--smoke", action="store_true", help="every part once, briefly")
    parser.add_argument("--build-dir", required=True, help="the build whose benchmarks and program are measured")
    parser.add_argument("--results", help="write the table to FILE (bench/RESULTS.md for a full run)")
    parser.add_argument("--keep", help="keep the raw figures in DIR")
    parser.add_argument("--windows-build-dir", help="also the Windows figures, under Wine, of this Windows tree")
    args = parser.parse_args(argv)

    # Everything started is ended and --keep is still honoured.
    ds.interrupt_on_sigterm()

    with ds.Session() as session:
        try:
            return measure(session, args)
        except (BenchError, ds.SetupError) as error:
            print(f"bench: {error}", file=sys.stderr)
            return 1
        except KeyboardInterrupt:
            return 130
        finally:
            if args.keep:
                keep_copy(session.dir, args.keep)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
