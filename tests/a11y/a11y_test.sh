#!/usr/bin/env bash
# The built program as a screen reader meets it: a private session bus with
# the accessibility bus on it (at-spi-bus-launcher), a private X server with
# a window manager, and read_screen.py reading the program's tree through
# AT-SPI, as Orca reads it: at start, after drags with each mouse button
# inside controls (the credits stay hidden), and through the reveal.
#
#   bash tests/a11y/a11y_test.sh PATH/TO/qot2009
#
# Prints one PASS/FAIL line per check and exits non-zero if any failed.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

[ $# -eq 1 ] || { echo "usage: $0 PATH/TO/qot2009" >&2; exit 2; }
BIN=$1
ATSPI_LAUNCHER=/usr/libexec/at-spi-bus-launcher
PYTHON=/usr/bin/python3 # the system interpreter, which has pyatspi

# shellcheck source=scripts/x-session.sh
source "$here/../../scripts/x-session.sh"
# shellcheck source=scripts/desktop-stacks.sh
source "$here/../../scripts/desktop-stacks.sh"
ds_executable BIN
xs_require_tools Xvfb openbox xdotool xprop xwininfo import dbus-daemon "$ATSPI_LAUNCHER" "$PYTHON"
if ! "$PYTHON" -c 'import pyatspi' 2>/dev/null; then
    echo "FAIL setup: $PYTHON cannot import pyatspi (scripts/install-deps.sh installs python3-pyatspi)" >&2
    exit 1
fi
xs_begin

xs_init
ds_setup xs_start_xvfb
ds_setup ds_own_x_server
ds_setup ds_session_bus
ds_setup xs_start_wm

# Qt offers its tree only while a screen reader is running, unless told to.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
failures=0
ds_setup xs_start_app "$BIN" ru_RU.UTF-8

"$PYTHON" "$here/read_screen.py" start "$APP_PID" || failures=$((failures + 1))

# drag X Y BUTTON: a press inside a control, a few pixels of movement and the
# release; the drag is the control's, so the credits stay hidden.
drag() {
    xs_move "$1" "$2"
    xdotool mousedown "$3"
    xs_move $(($1 + 3)) $(($2 + 2))
    xs_move $(($1 + 5)) $(($2 + 3))
    xdotool mouseup "$3"
}
for button in 1 2 3; do
    drag 300 20 "$button"  # Label1
    drag 80 204 "$button"  # Label3
    drag 100 140 "$button" # Image2
    drag 80 290 "$button"  # Image1, still empty
    drag 200 54 "$button"  # Button1
done
"$PYTHON" "$here/read_screen.py" hidden "$APP_PID" || failures=$((failures + 1))
# The credits are armed by today's date in the Russian format (any year from
# 2010 to 2099); the first movement over the bare background reveals them.
"$PYTHON" "$here/read_screen.py" reveal "$APP_PID" $((APP_X + 20)) $((APP_Y + 300)) || failures=$((failures + 1))

xs_close_app
if [ "$APP_STATUS" = 0 ]; then
    echo "PASS the program ends with status 0"
else
    echo "FAIL the program ended with status $APP_STATUS"
    failures=$((failures + 1))
fi
if [ -s "$APP_ERR" ]; then
    echo "FAIL the program wrote to stderr: $(head -c 600 "$APP_ERR")"
    failures=$((failures + 1))
else
    echo "PASS nothing on stderr"
fi
exit $((failures > 0))
