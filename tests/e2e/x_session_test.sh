#!/usr/bin/env bash
# The real-X scripts' library itself (scripts/x-session.sh): that it accepts
# an X server only when clients reach that server, that the window manager it
# starts manages a window mapped as soon as it is declared started, and that
# its watchdog ends what it started when the script that sourced it is killed
# outright.
#
#   bash tests/e2e/x_session_test.sh
#
# Prints one PASS/FAIL line per case and exits non-zero if any failed.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
session="$here/../../scripts/x-session.sh"

# shellcheck source=scripts/x-session.sh
source "$session"
xs_begin Xvfb openbox xmessage xdotool xprop taskset nice python3 timeout

failures=0
check() {
    if "${@:2}"; then
        echo "PASS $1"
    else
        echo "FAIL $1${XS_ERROR:+: $XS_ERROR}"
        failures=$((failures + 1))
    fi
    XS_ERROR=""
}

# ---- Which server a display reaches ---------------------------------------

xs_init
xs_start_xvfb || { echo "FAIL setup: $XS_ERROR"; exit 1; }
n=${DISPLAY#:}
check "the started server is accepted for its display :$n" xs_display_is_ours "$n" "$XS_XVFB_PID"
refused() { ! xs_display_is_ours "$@"; }
check "another process is not taken for the server of :$n" refused "$n" $$

# Sockets of one made-up display, far above any number -displayfd hands out:
# a socket file such as a server in this root makes, and an abstract socket
# such as a server in another root makes. The abstract one is what clients
# reach first.
fake=$((64000 + $$ % 1000))
file_socket=/tmp/.X11-unix/X$fake
cleanup_fake() { rm -f -- "$file_socket"; xs_cleanup; }
trap cleanup_fake EXIT

# hold KIND: a process listening on display $fake's KIND (file, abstract)
# socket; its id is left in XS_SPAWNED once the socket exists.
hold() {
    : >"$XS_DIR/ready"
    xs_spawn python3 -c '
import signal, socket, sys
kind, path, ready = sys.argv[1:]
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind("\0" + path if kind == "abstract" else path)
s.listen(1)
open(ready, "w").write("ready")
signal.pause()' "$1" "$file_socket" "$XS_DIR/ready" </dev/null >/dev/null 2>&1
    xs_poll 5000 grep -q ready "$XS_DIR/ready" || { echo "FAIL setup: could not hold a $1 socket"; exit 1; }
}

hold file
file_holder=$XS_SPAWNED
check "a server holding only the socket file is accepted" xs_display_is_ours "$fake" "$file_holder"
hold abstract
abstract_holder=$XS_SPAWNED
check "a server whose abstract socket another process holds is refused" refused "$fake" "$file_holder"
check "the holder of the abstract socket is accepted" xs_display_is_ours "$fake" "$abstract_holder"
xs_stop_pid "$abstract_holder"
xs_stop_pid "$file_holder"

# ---- The window manager ----------------------------------------------------

# openbox starved of processor time, as on a loaded machine, is slow to come
# from setting its root window properties to serving requests; a client that
# maps a window in between must still get it managed. A shim first on PATH
# runs openbox at the lowest priority on one processor that two busy loops
# keep occupied.
probe_framed() {
    local wid
    wid=$(xdotool search --onlyvisible --classname qot2009-probe 2>/dev/null | head -n 1) && xs_framed "$wid"
}

starved_wm_manages_first_window() {
    local cpu pid started=() managed=no
    cpu=$(awk '/^Cpus_allowed_list:/ { split($2, a, /[-,]/); print a[1] }' /proc/self/status)
    mkdir -p "$XS_DIR/bin"
    printf '#!/bin/sh\nexec taskset -c %s nice -n 19 %s "$@"\n' "$cpu" "$(command -v openbox)" >"$XS_DIR/bin/openbox"
    chmod +x "$XS_DIR/bin/openbox"
    for _ in 1 2; do
        xs_spawn taskset -c "$cpu" bash -c 'while :; do :; done' </dev/null >/dev/null 2>&1
        started+=("$XS_SPAWNED")
    done
    if PATH="$XS_DIR/bin:$PATH" xs_start_wm; then
        xs_spawn xmessage -name qot2009-probe probe </dev/null >/dev/null 2>&1
        started+=("$XS_SPAWNED")
        if xs_poll 20000 probe_framed; then
            managed=yes
        else
            XS_ERROR="the window was not managed within 20 s"
        fi
    fi
    for pid in "${started[@]}" "$XS_WM_PID"; do
        xs_stop_pid "$pid"
    done
    XS_WM_PID=""
    [ "$managed" = yes ]
}
check "a window mapped as soon as openbox is started is managed, with openbox starved of processor time" \
    starved_wm_manages_first_window

# ---- The watchdog ---------------------------------------------------------

# A script that sources the library, starts a process through xs_spawn and
# is then killed outright: no trap of its own runs.
killed_script_leaves_nothing() {
    local pidfile="$XS_DIR/spawned" pid
    { bash -c 'source "$1"; xs_init; xs_spawn sleep 300 </dev/null >/dev/null 2>&1
               echo "$XS_SPAWNED $XS_DIR" >"$2"; kill -KILL $$' _ "$session" "$pidfile"; } 2>/dev/null || true
    read -r pid dir <"$pidfile" || { XS_ERROR="the script recorded nothing"; return 1; }
    gone() { ! kill -0 "$pid" 2>/dev/null && [ ! -d "$dir" ]; }
    xs_poll 5000 gone || { XS_ERROR="process $pid or $dir still there 5 s after the script was killed"; return 1; }
}
check "the watchdog ends a spawned process and removes the scratch directory when the script is killed" \
    killed_script_leaves_nothing

if ((failures > 0)); then
    echo "$failures case(s) failed"
    exit 1
fi
echo "all cases passed"
