#!/usr/bin/env bash
# Installs what building, running and showing the program need (the build,
# run and headless roles of debian-packages.txt), builds the program with the
# release preset (build/release) and runs it. With a display (DISPLAY or
# WAYLAND_DISPLAY) the program takes over this process. Without one it is
# started on a private Xvfb, its window is saved as a PNG
# (build/release/screenshot.png, or the path given as the first argument),
# and it is closed again.
#
#   bash scripts/run.sh [SCREENSHOT.png]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/release"

bash "$root/scripts/install-deps.sh" build run headless </dev/null
(cd "$root" && cmake --preset release && cmake --build --preset release) </dev/null
app="$build/app/qot2009"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    # Qt wants a private runtime directory; a desktop session has one.
    if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
        XDG_RUNTIME_DIR="$build/xdg-runtime"
        mkdir -p "$XDG_RUNTIME_DIR"
        chmod 700 "$XDG_RUNTIME_DIR"
        export XDG_RUNTIME_DIR
    fi
    exec "$app"
fi

shot=${1:-$build/screenshot.png}
case $shot in /*) ;; *) shot="$PWD/$shot" ;; esac
mkdir -p "$(dirname "$shot")"

echo "No display: showing the program on a private Xvfb instead."
# The screenshot is saved before the program is closed: a file there says the
# window came up, and a failing status after it is the program's own.
rm -f -- "$shot"
status=0
# Debian's interpreter, which has the desktop driver's modules (python3-xlib,
# python3-pil) whatever python3 comes first on PATH.
/usr/bin/python3 "$root/tools/desktop_driver" screenshot "$app" "$build/tools/layout_facts" "$shot" ||
    status=$?
[ -f "$shot" ] || exit 1
echo "Screenshot of the window saved to $shot"
if [ "$status" != 0 ]; then
    echo "The program ended with status $status." >&2
    exit 1
fi
