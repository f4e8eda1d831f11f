# Private buses and a check that the X server in use is the one this script
# started. Sourced after scripts/x-session.sh, whose scratch directory and
# process list it uses.

# own_session_bus: a private D-Bus session bus with the accessibility bus on
# it; DBUS_SESSION_BUS_ADDRESS is exported, so nothing reaches a desktop's bus.
own_session_bus() {
    unset AT_SPI_BUS_ADDRESS DBUS_SESSION_BUS_PID
    : >"$XS_DIR/session-bus"
    dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$XS_DIR/session-bus" \
        </dev/null >"$XS_DIR/dbus.log" 2>&1 &
    xs_track "$!"
    xs_poll 10000 test -s "$XS_DIR/session-bus" || { xs_fail "the session bus did not start"; return; }
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$XS_DIR/session-bus")
    export DBUS_SESSION_BUS_ADDRESS
    /usr/libexec/at-spi-bus-launcher --launch-immediately </dev/null >"$XS_DIR/at-spi.log" 2>&1 &
    xs_track "$!"
    xs_poll 10000 accessibility_bus_ready || xs_fail "the accessibility bus did not start: $(head -c 300 "$XS_DIR/at-spi.log")"
}

accessibility_bus_ready() {
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1
}

# own_x_server: DISPLAY names the Xvfb that this shell started. Clients reach
# a display through its abstract socket and its socket file; every socket
# bound to either name must be held by that Xvfb, or another server (from
# another root on the machine) answers in its place.
own_x_server() {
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
