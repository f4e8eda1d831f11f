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

# shellcheck source=scripts/x-session.sh
source "$root/scripts/x-session.sh"
xs_begin
echo "No display: showing the program on a private Xvfb instead."
xs_init
xs_start_xvfb || { echo "$XS_ERROR" >&2; exit 1; }
xs_start_wm || { echo "$XS_ERROR" >&2; exit 1; }
# A run that judges nothing gives a slow or loaded machine a minute to show
# the window.
XS_WINDOW_MS=60000 xs_start_app "$app" "${LC_ALL:-${LANG:-C.UTF-8}}" || { echo "$XS_ERROR" >&2; exit 1; }
xs_shot "$shot"
xs_close_app
echo "Screenshot of the window saved to $shot"
if [ "$APP_STATUS" != 0 ]; then
    echo "The program ended with status $APP_STATUS." >&2
    exit 1
fi
