#!/usr/bin/env bash
# The built program in Qt's native Wayland client, on a private headless
# weston (pixman renderer: no GPU, no seat). weston-screenshooter takes the
# screen; screen_check compares the window in it with the same window
# rendered offscreen. The compositor places the window where it likes, so it
# is found by its heading band.
#
#   bash tests/wayland/wayland_test.sh PATH/TO/qot2009 PATH/TO/wayland_screen_check
#
# Prints one PASS/FAIL line per check and exits non-zero if any failed.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

[ $# -eq 2 ] || { echo "usage: $0 PATH/TO/qot2009 PATH/TO/wayland_screen_check" >&2; exit 2; }
BIN=$1 CHECK=$2

# shellcheck source=scripts/x-session.sh
source "$here/../../scripts/x-session.sh"
# shellcheck source=scripts/desktop-stacks.sh
source "$here/../../scripts/desktop-stacks.sh"
ds_executable BIN
ds_executable CHECK
xs_require_tools weston weston-screenshooter
if ! compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" >/dev/null; then
    echo "FAIL setup: Qt's Wayland platform plugin is missing (scripts/install-deps.sh installs qt6-wayland)" >&2
    exit 1
fi
xs_begin

failures=0
pass() { echo "PASS $*"; }
fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}

xs_init
# The compositor's socket lies in the script's private runtime directory, so
# the program can reach no other.
ds_setup ds_start_weston
mkdir "$XS_DIR/shots"

APP_ERR="$XS_DIR/app.err"
env -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS -u QT_AUTO_SCREEN_SCALE_FACTOR -u QT_ENABLE_HIGHDPI_SCALING \
    -u QT_FONT_DPI -u QT_STYLE_OVERRIDE -u QT_QPA_PLATFORMTHEME -u QT_WAYLAND_DECORATION \
    QT_QPA_PLATFORM=wayland LC_ALL=ru_RU.UTF-8 LANG=ru_RU.UTF-8 \
    "$BIN" </dev/null >"$XS_DIR/app.out" 2>"$APP_ERR" &
APP_PID=$!
xs_track "$APP_PID"

# shot: a new screenshot of the whole output; its path in SHOT.
SHOT=""
shot() {
    local before after
    before=$(ls "$XS_DIR/shots")
    (cd "$XS_DIR/shots" && timeout 10 weston-screenshooter >/dev/null 2>&1) || return 1
    after=$(ls "$XS_DIR/shots")
    SHOT="$XS_DIR/shots/$(comm -13 <(echo "$before") <(echo "$after") | tail -n 1)"
    [ -f "$SHOT" ] || xs_fail "weston-screenshooter wrote no screenshot"
}

check() {
    QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=1 LC_ALL=ru_RU.UTF-8 LANG=ru_RU.UTF-8 "$CHECK" "$@"
}

heading_shown() {
    xs_app_alive || return 1
    shot && check --find "$SHOT"
}

# Screenshots until the window's heading is on the screen, then one more
# after the window has had time to finish painting.
if xs_poll 20000 heading_shown; then
    pass "the window is on the screen"
    sleep 0.5
    ds_setup shot
    if check "$SHOT" >"$XS_DIR/check.out" 2>&1; then
        sed 's/^/  /' "$XS_DIR/check.out"
        pass "the window shows the heading band, the startup picture and the 26 buttons"
    else
        sed 's/^/  /' "$XS_DIR/check.out"
        cp "$SHOT" "$PWD/wayland-failure.png"
        fail "the window differs from its offscreen rendering (screenshot kept as $PWD/wayland-failure.png)"
    fi
elif xs_app_alive; then
    fail "no window with the heading band appeared within 20 s"
else
    fail "the program ended before showing a window: $(head -c 400 "$APP_ERR")"
fi

# Nothing here can close the window as a user would; the program ends on
# SIGTERM, as at the end of a session.
if xs_app_alive; then
    kill -TERM "$APP_PID"
    xs_poll 10000 xs_app_gone || kill -KILL "$APP_PID" 2>/dev/null || true
fi
wait "$APP_PID" 2>/dev/null || true
if [ -s "$APP_ERR" ]; then
    fail "the program wrote to stderr: $(head -c 600 "$APP_ERR")"
else
    pass "nothing on stderr"
fi
exit $((failures > 0))
