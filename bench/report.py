#!/usr/bin/env python3
"""Turns one run's raw figures into the table of figures, floors and ratios.

    report.py RAW_DIR [--results FILE] [--check]

RAW_DIR holds what bench/run.py collected: Google Benchmark JSON files
(arith.json, window-offscreen.json, window-xcb.json) and one JSON line per
process run (startup-*.jsonl, idle-*.jsonl, and idle-instructions.jsonl with
the program's and the floor's runs under callgrind together). The table is printed; --results
also writes it, with the date and the machine, to FILE. --check fails (status
1) when any figure is missing, which is all the smoke pass asks.
"""
import argparse
import datetime
import json
import os
import platform
import statistics
import sys


def benchmark_medians(path):
    """name -> median real time in milliseconds, from a Google Benchmark JSON file."""
    if not os.path.exists(path):
        return {}
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    runs = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        name = b["run_name"].removesuffix("/real_time")
        runs.setdefault(name, []).append(b["real_time"] * scale[b["time_unit"]])
    return {name: (statistics.median(times), len(times)) for name, times in runs.items()}


def counter_medians(path, counter):
    """name -> median of a user counter over the repetitions, from a Google Benchmark JSON file."""
    if not os.path.exists(path):
        return {}
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    runs = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type") != "iteration" or b.get("error_occurred") or counter not in b:
            continue
        name = b["run_name"].split("/", 1)[0]
        runs.setdefault(name, []).append(float(b[counter]))
    return {name: (statistics.median(values), len(values)) for name, values in runs.items()}


def memory_figures_absence(path):
    """Why a window benchmark file holds no memory figures, if its build says so (a sanitizer build)."""
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as f:
        return json.load(f).get("context", {}).get("memory_figures")


def process_medians(path, key, who=None):
    """The median of KEY over the JSON lines of PATH (those of WHO alone, if given)."""
    if not os.path.exists(path):
        return None
    values = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line:
                record = json.loads(line)
                if key in record and (who is None or record.get("who") == who):
                    values.append(float(record[key]))
    return (statistics.median(values), len(values)) if values else None


def read_absent(path):
    """Why a figure was not measured, as the run wrote it in PATH, or None."""
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as f:
        return f.read().strip()


def cpu_model():
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


class Table:
    def __init__(self):
        self.rows = []
        self.missing = []

    def add(self, figure, program, floor, unit, goal, digits=1, absent_reason=None):
        """program and floor are (median, samples) or None; goal is the largest ratio allowed.
        With absent_reason, a figure the build does not measure is said so rather than missing."""
        if program is None or floor is None:
            if absent_reason is None:
                self.missing.append(figure)
            self.rows.append((figure, "—", "—", "—", f"≤ {goal:g}×", absent_reason or "not measured"))
            return
        fmt = f"{{:.{digits}f}} {unit}"
        if floor[0] > 0:
            ratio = program[0] / floor[0]
            shown, verdict = f"{ratio:.2f}×", ("met" if ratio <= goal else "missed")
        else:
            shown, verdict = "—", "floor too small to divide by"
        self.rows.append((figure, fmt.format(program[0]) + f" (n={program[1]})",
                          fmt.format(floor[0]) + f" (n={floor[1]})", shown, f"≤ {goal:g}×", verdict))

    def markdown(self):
        head = ("Figure", "Program (median)", "Floor (median)", "Ratio", "Goal", "Goal met")
        lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
        lines += ["| " + " | ".join(row) + " |" for row in self.rows]
        return "\n".join(lines)


def build(raw):
    t = Table()
    arith = benchmark_medians(os.path.join(raw, "arith.json"))
    us = lambda m: None if m is None else (m[0] * 1000.0, m[1])
    t.add("Arithmetic: largest listing, 97^1..97^150, each afresh — floor GMP mpz_ui_pow_ui + mpz_get_str",
          us(arith.get("BM_LargestListing_Program")), us(arith.get("BM_LargestListing_Gmp")), "µs", 4, 1)
    t.add("Arithmetic: whole table, 26 bases × 150 — floor GMP",
          us(arith.get("BM_WholeTable_Program")), us(arith.get("BM_WholeTable_Gmp")), "µs", 4, 0)
    for platform_name, label in (("offscreen", "offscreen"), ("xcb", "Xvfb")):
        w = benchmark_medians(os.path.join(raw, f"window-{platform_name}.json"))
        t.add(f"Largest listing, click → painted text area ({label}) — floor one setPlainText + paint",
              w.get("BM_Listing_Program"), w.get("BM_Listing_Floor"), "ms", 1.2, 2)
        t.add(f"Paste of 1,000,000 characters into the exponent field ({label}) — floor setText, no handler",
              w.get("BM_PasteField_Program"), w.get("BM_PasteField_Floor"), "ms", 1.5, 2)
        t.add(f"Paste of 1,000,000 characters into the text area ({label}) — floor setPlainText",
              w.get("BM_PasteArea_Program"), w.get("BM_PasteArea_Floor"), "ms", 1.5, 2)
        t.add(f"Change of settings to a short date of 10,000 \"/\" and a separator of 10,000 \"-\", and a tick "
              f"({label}) — floor the same to dd.mm.yyyy",
              us(w.get("BM_DateChange_Program")), us(w.get("BM_DateChange_Floor")), "µs", 1.5, 2)
        peaks = counter_medians(os.path.join(raw, f"window-{platform_name}.json"), "peak_growth_MiB")
        # A sanitizer build has no memory figures: its allocator is not the program's.
        t.add(f"Peak memory growth of a paste of \"7\" and 10,000,000 letters into the exponent field ({label}) "
              "— floor setText into a bare QLineEdit",
              peaks.get("BM_PasteMemory_Program"), peaks.get("BM_PasteMemory_Floor"), "MiB", 1.1, 1,
              absent_reason=memory_figures_absence(os.path.join(raw, f"window-{platform_name}.json")))
    startup_program = os.path.join(raw, "startup-program.jsonl")
    startup_bare = os.path.join(raw, "startup-bare.jsonl")
    t.add("Start-up: fork → first frame with the startup picture (Xvfb) — floor bare window, same 40 widgets",
          process_medians(startup_program, "first_frame_ms"), process_medians(startup_bare, "first_frame_ms"),
          "ms", 1.15, 1)
    kb = lambda m: None if m is None else (m[0] / 1024.0, m[1])
    t.add("Peak resident memory (VmHWM) at first frame — floor bare window",
          kb(process_medians(startup_program, "vmhwm_kb")), kb(process_medians(startup_bare, "vmhwm_kb")),
          "MiB", 1.1, 1)
    calculator_absent = os.path.join(raw, "sessions-speedcrunch.absent")
    for name in ("GNOME", "KDE"):
        runs = {who: os.path.join(raw, f"session-{name}-{who}.jsonl") for who in ("program", "plain", "speedcrunch")}
        t.add(f"Start-up in a {name} session (XDG_CURRENT_DESKTOP={name}, the desktop's default Qt theme plugins "
              "installed; Xvfb) — floor the program with no desktop named, same run",
              process_medians(runs["program"], "first_frame_ms"), process_medians(runs["plain"], "first_frame_ms"),
              "ms", 1.15, 1)
        t.add(f"Start-up in a {name} session — floor SpeedCrunch (Debian's calculator, Qt 5 Widgets) in the same "
              "session, to its menu bar",
              process_medians(runs["program"], "first_frame_ms"),
              process_medians(runs["speedcrunch"], "first_frame_ms"), "ms", 0.4, 1,
              absent_reason=read_absent(calculator_absent))
        t.add(f"Peak resident memory (VmHWM) at first frame in a {name} session — floor the program with no "
              "desktop named",
              kb(process_medians(runs["program"], "vmhwm_kb")), kb(process_medians(runs["plain"], "vmhwm_kb")),
              "MiB", 1.1, 1)
    idle_program = os.path.join(raw, "idle-program.jsonl")
    idle_bare = os.path.join(raw, "idle-bare.jsonl")
    seconds = process_medians(idle_program, "idle_ms")
    span = f"{seconds[0] / 1000:.0f} s" if seconds else "the idle time"
    t.add(f"Idle CPU over {span}, 10 ms timer ticking (scheduler time) — floor bare window as idle, "
          "empty 10 ms timer of the same type",
          process_medians(idle_program, "idle_cpu_ms"), process_medians(idle_bare, "idle_cpu_ms"), "ms", 1.1, 1)
    t.add(f"Idle CPU over {span}, from /proc/<pid>/stat utime+stime (10 ms ticks) — same floor",
          process_medians(idle_program, "idle_cpu_ticks_ms"), process_medians(idle_bare, "idle_cpu_ticks_ms"),
          "ms", 1.2, 0)
    t.add("Idle wake-ups a second (voluntary context switches, all threads) — same floor",
          process_medians(idle_program, "idle_wakeups_per_s"), process_medians(idle_bare, "idle_wakeups_per_s"),
          "/s", 1.1, 1)
    counted = os.path.join(raw, "idle-instructions.jsonl")
    absent = os.path.join(raw, "idle-instructions.absent")
    millions = lambda m: None if m is None else (m[0] / 1e6, m[1])
    counted_span = process_medians(counted, "span_s")
    span = f"{counted_span[0]:.0f} s" if counted_span else "the span"
    t.add(f"Idle instructions over {span}, whole process under callgrind, on Xvfb with openbox, window active, "
          "from just after a caret blink — floor bare window as idle, empty 10 ms timer of the same type",
          millions(process_medians(counted, "instructions", who="program")),
          millions(process_medians(counted, "instructions", who="floor")), "M", 1.05, 3,
          absent_reason=read_absent(absent))
    windows_absent = read_absent(os.path.join(raw, "windows.absent"))
    for runs, label in (("wine-served", "the wineserver running"), ("wine-cold", "no wineserver running")):
        t.add(f"Windows build, start-up under Wine on Xvfb, {label}: fork → first frame with the startup picture "
              "— floor a bare static Qt Widgets exe, same 40 widgets",
              process_medians(os.path.join(raw, f"{runs}-program.jsonl"), "first_frame_ms"),
              process_medians(os.path.join(raw, f"{runs}-bare.jsonl"), "first_frame_ms"), "ms", 1.1, 1,
              absent_reason=windows_absent)
    t.add("Windows build, peak resident memory (VmHWM) at first frame under Wine, the wineserver running — same floor",
          kb(process_medians(os.path.join(raw, "wine-served-program.jsonl"), "vmhwm_kb")),
          kb(process_medians(os.path.join(raw, "wine-served-bare.jsonl"), "vmhwm_kb")), "MiB", 1.1, 1,
          absent_reason=windows_absent)
    size = os.path.join(raw, "windows-size.jsonl")
    mib = lambda m: None if m is None else (m[0] / 2**20, m[1])
    t.add("Windows build, the stripped exe's size — floor the bare exe, stripped",
          mib(process_medians(size, "bytes", who="program")), mib(process_medians(size, "bytes", who="bare")),
          "MiB", 1.05, 2, absent_reason=windows_absent)
    return t


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("raw")
    parser.add_argument("--results")
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()

    table = build(args.raw)
    text = table.markdown()
    print(text)
    if args.results:
        now = datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z")
        with open(args.results, "w", encoding="utf-8") as f:
            f.write("# Benchmark results\n\n")
            f.write("The last full run of `bash bench/run.sh`; bench/README.md says what each figure means.\n\n")
            f.write(f"- Date: {now}\n")
            f.write(f"- Machine: {os.cpu_count()} processors (nproc {len(os.sched_getaffinity(0))}), "
                    f"{cpu_model()}, {platform.system()} {platform.release()}\n\n")
            f.write(text + "\n")
    if args.check and table.missing:
        print("missing figures: " + "; ".join(table.missing), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
