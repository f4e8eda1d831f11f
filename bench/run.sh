#!/usr/bin/env bash
# The benchmark suite: every figure against a floor measured beside it in the
# same run, interleaved, medians of repeated runs.
#
#   bash bench/run.sh                 the bench preset's build (build/bench), full run
#                                     (about 10 minutes), table printed and
#                                     written to bench/RESULTS.md
#   bash bench/run.sh --smoke --build-dir DIR
#                                     every part once, briefly, on an existing
#                                     build; fails only if a figure is missing
#
# Other options: --build-dir DIR (use this build, do not build), --results
# FILE (write the table there instead), --keep DIR (keep the raw figures),
# --windows-build-dir DIR (also the Windows figures, under Wine, from the
# Windows stage's tree DIR: bench/README.md says how).
# Without --build-dir it installs what is missing (the build, run, headless
# and bench roles of scripts/debian-packages.txt) first. The runs themselves
# are bench/run.py's.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)

options=()
build=""
while [ $# -gt 0 ]; do
    case $1 in
        --smoke) options+=(--smoke) ;;
        --build-dir) build=$2; shift ;;
        --results) options+=(--results "$2"); shift ;;
        --keep) options+=(--keep "$2"); shift ;;
        --windows-build-dir) options+=(--windows-build-dir "$2"); shift ;;
        *) echo "usage: $0 [--smoke] [--build-dir DIR] [--results FILE] [--keep DIR] [--windows-build-dir DIR]" >&2
           exit 2 ;;
    esac
    shift
done

if [ -z "$build" ]; then
    bash "$root/scripts/install-deps.sh" build run headless bench </dev/null
    build="$root/build/bench"
    (cd "$root" && cmake --preset bench >/dev/null && cmake --build --preset bench --parallel "$(nproc 2>/dev/null || echo 2)")
fi
# Debian's interpreter, which has the desktop library's modules (python3-xlib,
# python3-pil) whatever python3 comes first on PATH.
python=/usr/bin/python3
[ -x "$python" ] || { echo "bench: $python is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
exec "$python" "$here/run.py" --build-dir "$build" "${options[@]}"
