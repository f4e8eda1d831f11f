# shellcheck shell=bash
# The desktop beyond an X server, for the real-stack tests: a private session
# bus with the accessibility bus on it, a headless Wayland compositor, and a
# check that the X server in use is the one this script started. Sourced after
# scripts/x-session.sh, whose scratch directory, process list and helpers it
# uses.

# ds_setup COMMAND...: a set-up step; ends the sourcing script with a setup
# failure, and the reason a helper gave, if it fails.
ds_setup() {
    XS_ERROR=""
    "$@" || {
        echo "FAIL setup: ${XS_ERROR:-$* failed}" >&2
        exit 1
    }
}

# ds_executable NAME: the executable whose path the variable NAME holds, made
# absolute; ends the sourcing script with a setup failure if there is none.
ds_executable() {
    local -n path=$1
    case $path in /*) ;; *) path="$PWD/$path" ;; esac
    if [ ! -x "$path" ]; then
        echo "FAIL setup: $path is not an executable" >&2
        exit 1
    fi
}

# ds_session_bus: a private D-Bus session bus with the accessibility bus on
# it; DBUS_SESSION_BUS_ADDRESS is exported, so nothing reaches a desktop's bus.
# Start it after the X server: the launcher publishes the accessibility bus
# on the root window of DISPLAY.
ds_session_bus() {
    unset AT_SPI_BUS_ADDRESS DBUS_SESSION_BUS_PID
    : >"$XS_DIR/session-bus"
    HOME="$XS_DIR/home" XDG_RUNTIME_DIR="$XS_DIR/runtime" \
        dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$XS_DIR/session-bus" \
        </dev/null >"$XS_DIR/dbus.log" 2>&1 &
    xs_track "$!"
    xs_poll 10000 test -s "$XS_DIR/session-bus" || { xs_fail "the session bus did not start"; return; }
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$XS_DIR/session-bus")
    export DBUS_SESSION_BUS_ADDRESS
    HOME="$XS_DIR/home" XDG_RUNTIME_DIR="$XS_DIR/runtime" \
        /usr/libexec/at-spi-bus-launcher --launch-immediately </dev/null >"$XS_DIR/at-spi.log" 2>&1 &
    xs_track "$!"
    xs_poll 10000 ds_accessibility_bus_ready || xs_fail "the accessibility bus did not start: $(head -c 300 "$XS_DIR/at-spi.log")"
}

ds_accessibility_bus_ready() {
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1
}

# ds_own_x_server: DISPLAY names the Xvfb that this shell started. Clients reach
# a display through its abstract socket and its socket file; every socket
# bound to either name must be held by that Xvfb, or another server (from
# another root on the machine) answers in its place.
ds_own_x_server() {
    local number=${DISPLAY#:} xvfb inodes inode
    xvfb=$(ps --ppid $$ -o pid=,comm= | awk '$2 == "Xvfb" { print $1 }')
    [ -n "$xvfb" ] || { xs_fail "no Xvfb of this script is running"; return; }
    inodes=$(awk -v a="@/tmp/.X11-unix/X$number" -v f="/tmp/.X11-unix/X$number" \
        '$NF == a || $NF == f { print $7 }' /proc/net/unix)
    [ -n "$inodes" ] || { xs_fail "nothing listens on display :$number"; return; }
    for inode in $inodes; do
        find "/proc/$xvfb/fd" -lname "socket:\[$inode\]" 2>/dev/null | grep -q . ||
            { xs_fail "display :$number is served by another process than this script's Xvfb ($xvfb)"; return; }
    done
}

ds_wayland_ready() {
    test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"
}

# ds_start_weston: a private headless weston on the scratch runtime directory
# (pixman renders without a GPU; --debug lets weston-screenshooter in);
# XDG_RUNTIME_DIR and WAYLAND_DISPLAY are exported and DISPLAY unset, so
# clients reach this compositor only.
ds_start_weston() {
    export XDG_RUNTIME_DIR="$XS_DIR/runtime"
    export WAYLAND_DISPLAY="qot-wayland"
    unset DISPLAY
    weston --backend=headless-backend.so --use-pixman --socket="$WAYLAND_DISPLAY" --width=1024 --height=768 \
        --idle-time=0 --debug </dev/null >"$XS_DIR/weston.log" 2>&1 &
    xs_track "$!"
    xs_poll 15000 ds_wayland_ready || xs_fail "weston did not start: $(tail -c 400 "$XS_DIR/weston.log")"
}
