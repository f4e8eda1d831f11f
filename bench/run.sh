#!/usr/bin/env bash
# The benchmark suite: every figure against a floor measured beside it in the
# same run, interleaved, medians of repeated runs.
#
#   bash bench/run.sh                 the bench preset's build (build/bench), full run
#                                     (about 7 minutes), table printed and
#                                     written to bench/RESULTS.md
#   bash bench/run.sh --smoke --build-dir DIR
#                                     every part once, briefly, on an existing
#                                     build; fails only if a figure is missing
#
# Other options: --build-dir DIR (use this build, do not build), --results
# FILE (write the table there instead), --keep DIR (keep the raw figures).
# QOT_SANITIZED=1 in the environment says the build is a sanitizer build
# (CTest sets it for bench_smoke).
# Without --build-dir it installs what is missing (the build, run, headless
# and bench roles of scripts/debian-packages.txt) first.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)

smoke=0
build=""
results=""
keep=""
while [ $# -gt 0 ]; do
    case $1 in
        --smoke) smoke=1 ;;
        --build-dir) build=$2; shift ;;
        --results) results=$2; shift ;;
        --keep) keep=$2; shift ;;
        *) echo "usage: $0 [--smoke] [--build-dir DIR] [--results FILE] [--keep DIR]" >&2; exit 2 ;;
    esac
    shift
done

if [ -z "$build" ]; then
    bash "$root/scripts/install-deps.sh" build run headless bench </dev/null
    build="$root/build/bench"
    (cd "$root" && cmake --preset bench >/dev/null && cmake --build --preset bench --parallel "$(nproc 2>/dev/null || echo 2)")
fi
for tool in Xvfb python3 timeout; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
build=$(cd "$build" && pwd)
bin=$build/bench
program=$build/app/qot2009
for exe in "$bin/bench_arith" "$bin/bench_window" "$bin/bench_bare_window" "$bin/bench_launch" "$program"; do
    [ -x "$exe" ] || { echo "bench: $exe is not built" >&2; exit 1; }
done
if [ "$smoke" = 0 ] && [ -z "$results" ]; then
    results=$here/RESULTS.md
fi

if [ "$smoke" = 1 ]; then
    reps=1 arith_time=0.01 window_time=0.01 startup_rounds=1 idle_rounds=1 idle_ms=1000 settle_ms=200
else
    reps=9 arith_time=0.3 window_time=0.4 startup_rounds=12 idle_rounds=9 idle_ms=10000 settle_ms=1000
fi

# The X server and its scratch directory come from the real-X scripts' library.
# shellcheck source=scripts/x-session.sh
source "$root/scripts/x-session.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/qot-bench.XXXXXX")
cleanup() {
    xs_cleanup
    if [ -n "$keep" ]; then
        mkdir -p "$keep" && cp -r "$work"/. "$keep"/
    fi
    rm -rf -- "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
xs_init
raw=$work/raw
mkdir -p "$raw" "$work/runtime"
chmod 700 "$work/runtime"

# Every Qt process runs with the same pinned environment.
qt_env=(env -u QT_STYLE_OVERRIDE -u QT_SCALE_FACTOR -u QT_QPA_PLATFORMTHEME -u WAYLAND_DISPLAY
    LC_ALL=ru_RU.UTF-8 LANG=ru_RU.UTF-8 XDG_RUNTIME_DIR="$work/runtime" QT_LOGGING_RULES='qt.qpa.*=false')
gbench=(--benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true
    --benchmark_report_aggregates_only=false --benchmark_out_format=json)

step() { printf '== %s\n' "$*" >&2; }

step "arithmetic against GMP"
timeout 300 "$bin/bench_arith" "${gbench[@]}" --benchmark_min_time="$arith_time" \
    --benchmark_out="$raw/arith.json" >"$work/arith.log" 2>&1 || { cat "$work/arith.log" >&2; exit 1; }
grep '^digits:' "$work/arith.log" >&2

step "window in-process, offscreen"
timeout 300 "${qt_env[@]}" QT_QPA_PLATFORM=offscreen "$bin/bench_window" "${gbench[@]}" \
    --benchmark_min_time="$window_time" --benchmark_out="$raw/window-offscreen.json" \
    >"$work/window-offscreen.log" 2>&1 || { cat "$work/window-offscreen.log" >&2; exit 1; }

step "X server"
xs_start_xvfb 1600x1200x24 || { echo "bench: $XS_ERROR" >&2; exit 1; }
x_env=("${qt_env[@]}" QT_QPA_PLATFORM=xcb DISPLAY="$DISPLAY")
# In a sanitizer build: libxkbcommon-x11 hands strndup a buffer that is
# bounded by its length, not terminated, which ASan's strict_string_checks
# reports as an overflow, and libdbus leaks a buffer (tests/lsan.supp). Every
# other option stays as given.
if [ "${QOT_SANITIZED:-0}" = 1 ]; then
    x_env+=(ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
        LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$root/tests/lsan.supp")
fi

step "window in-process, Xvfb"
timeout 300 "${x_env[@]}" "$bin/bench_window" "${gbench[@]}" \
    --benchmark_min_time="$window_time" --benchmark_out="$raw/window-xcb.json" \
    >"$work/window-xcb.log" 2>&1 || { cat "$work/window-xcb.log" >&2; exit 1; }

# The startup picture's box and the label under it, in screen pixels: with no
# window manager the client area stands at its layout position. No caret
# blinks there.
rect=$((XS_WINDOW_AT[0] + XS_IMAGE2[0])),$((XS_WINDOW_AT[1] + XS_IMAGE2[1]))
rect+=,${XS_IMAGE2[2]},$((XS_LABEL3[1] + XS_LABEL3[3] - XS_IMAGE2[1]))
launch() { timeout 120 "${x_env[@]}" "$bin/bench_launch" "$@"; }

step "start-up and memory, Xvfb ($startup_rounds rounds)"
launch capture "$rect" "$work/program.frame" -- "$program" >/dev/null
launch capture "$rect" "$work/bare.frame" -- "$bin/bench_bare_window" >/dev/null
cmp -s "$work/program.frame" "$work/bare.frame" && { echo "bench: the two windows look alike in $rect" >&2; exit 1; }
# One unrecorded start each warms the caches; then the two alternate, the
# order swapped every round.
launch frame "$rect" "$work/program.frame" -- "$program" >/dev/null
launch frame "$rect" "$work/bare.frame" -- "$bin/bench_bare_window" >/dev/null
for ((i = 0; i < startup_rounds; i++)); do
    if ((i % 2 == 0)); then order=(program bare); else order=(bare program); fi
    for who in "${order[@]}"; do
        if [ "$who" = program ]; then
            launch frame "$rect" "$work/program.frame" -- "$program" >>"$raw/startup-program.jsonl"
        else
            launch frame "$rect" "$work/bare.frame" -- "$bin/bench_bare_window" >>"$raw/startup-bare.jsonl"
        fi
    done
done

step "idle processor time, Xvfb ($idle_rounds rounds of $((idle_ms / 1000)) s)"
for ((i = 0; i < idle_rounds; i++)); do
    if ((i % 2 == 0)); then order=(program bare); else order=(bare program); fi
    for who in "${order[@]}"; do
        if [ "$who" = program ]; then
            launch frame "$rect" "$work/program.frame" --idle-ms "$idle_ms" --settle-ms "$settle_ms" \
                -- "$program" >>"$raw/idle-program.jsonl"
        else
            launch frame "$rect" "$work/bare.frame" --idle-ms "$idle_ms" --settle-ms "$settle_ms" \
                -- "$bin/bench_bare_window" --timer >>"$raw/idle-bare.jsonl"
        fi
    done
done

step "table"
report=(python3 "$here/report.py" "$raw")
[ -n "$results" ] && report+=(--results "$results")
[ "$smoke" = 1 ] && report+=(--check)
"${report[@]}"
