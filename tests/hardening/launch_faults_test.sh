#!/usr/bin/env bash
# The built program as launchers and sessions start it, on a real X server
# (Xvfb, openbox where a window manager matters):
#
#   - fd 0, 1 or 2 closed, or stderr into a pipe whose reader has gone: the
#     window appears, a text that makes Qt warn can be pasted, a listing is
#     exact, and closing the window gives status 0;
#   - no display (none set, one nobody serves, Wayland without a compositor):
#     status 1, Qt's line naming the display, the program's own message in
#     Russian and English, no abort and no core;
#   - a platform plugin that is not installed, on a live display: status 1,
#     Qt's lines naming the plugin, no advice to set DISPLAY, no core;
#   - the window manager ended and started again under the window: the window
#     keeps its place and size and still works;
#   - long pastes: 1,000,000 characters under `ulimit -v 300000` are taken
#     and the window still works; the peak resident memory that 10,000,001
#     characters add stays within 1.1 times what a bare line edit adds when it
#     takes the same text from the clipboard with setText;
#   - the X server killed under the program: status 1, no core.
#
#   bash tests/hardening/launch_faults_test.sh PATH/TO/qot2009 PATH/TO/bare_field
#
# QOT_SANITIZED=1 in the environment says the program is a sanitizer build
# (CTest sets it from the build).
#
# Prints one PASS/FAIL (or SKIP) line per case and exits non-zero if any failed.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# shellcheck source=../../scripts/x-session.sh
source "$here/../../scripts/x-session.sh"
if [ $# -ne 2 ]; then
    echo "usage: $0 PATH/TO/qot2009 PATH/TO/bare_field" >&2
    exit 2
fi
BIN=$(xs_executable "$1")
FLOOR=$(xs_executable "$2")
xs_begin Xvfb openbox xdotool xprop xwininfo import xclip wmctrl bc timeout mkfifo

RU=ru_RU.UTF-8
NO_DISPLAY_RU="не удалось открыть графический дисплей"
NO_DISPLAY_EN="could not open a graphical display"
MEMORY_LIMIT_KIB=300000
LONG_PASTE=1000000
HUGE_PASTE=10000001 # "7" and ten million letters

SANITIZED=no
if [ "${QOT_SANITIZED:-0}" = 1 ]; then
    SANITIZED=yes
fi

REASON=""   # why a case failed, or what it measured
SKIPPED=""  # why a case did not run here
failures=0

fail() {
    REASON=$*
    return 1
}

need() {
    XS_ERROR=""
    "$@" || fail "${XS_ERROR:-$* failed}"
}

# attempt TITLE FUNCTION ARGS...: one case; the program is closed after a failure.
attempt() {
    local title=$1
    shift
    REASON="" SKIPPED=""
    find "$CORES" -mindepth 1 -delete
    if "$@"; then
        if [ -n "$SKIPPED" ]; then
            echo "SKIP $title: $SKIPPED"
        else
            echo "PASS $title${REASON:+: $REASON}"
        fi
    else
        echo "FAIL $title: $REASON"
        failures=$((failures + 1))
        xs_close_app
    fi
}

# core_files: core dumps left in the folder every run of the program works in.
core_files() {
    find "$CORES" -mindepth 1 -maxdepth 1 -name 'core*' -printf '%f '
}

# launcher NAME SHELL-LINES...: a script that runs the lines, then becomes
# the program (exec), so that its process id is the program's.
launcher() {
    local path="$XS_DIR/$1.sh"
    shift
    {
        echo '#!/bin/sh'
        printf '%s\n' "$@"
        printf 'exec %q\n' "$BIN"
    } >"$path"
    chmod +x "$path"
    LAUNCHER=$path
}

# ---- The clipboard and the window ------------------------------------------

clip_holds_bytes() {
    [ "$(xs_clip_read | wc -c)" = "$1" ]
}

# clip_serve FILE: the clipboard holds FILE's text (xclip serves it until
# someone else takes the clipboard).
clip_serve() {
    if [ -n "$XS_CLIP_PID" ]; then
        xs_stop_pid "$XS_CLIP_PID"
    fi
    xclip -quiet -selection clipboard -i "$1" >/dev/null 2>&1 &
    XS_CLIP_PID=$!
    xs_track "$XS_CLIP_PID"
    xs_poll 20000 clip_holds_bytes "$(stat -c %s "$1")" || xs_fail "xclip did not take $1"
}

# paste_into_field FILE: FILE's text over Edit1's whole text, with Ctrl+V.
paste_into_field() {
    clip_serve "$1" || return 1
    xs_click "${XS_EDIT1_AT[@]}"
    xs_key ctrl+a ctrl+v
}

powers_of_7() {
    BC_LINE_LENGTH=0 bc <<<"for (k = 1; k <= $1; k++) 7^k"
}

copied_listing_is() {
    xs_copy_from "${XS_MEMO1_AT[@]}" && [ "$XS_COPIED" = "$1" ]
}

# lists_7_up_to N: with Edit1 reading N (typed unless TYPED=no), Button4 lists
# 7^1..7^N. The window may still be busy with an earlier paste: the copy is
# retried for a while.
lists_7_up_to() {
    if [ "${TYPED:-yes}" = yes ]; then
        xs_click "${XS_EDIT1_AT[@]}"
        xs_key ctrl+a
        xs_type "$1"
    fi
    xs_click "${XS_BUTTON_7_AT[@]}"
    xs_poll 60000 copied_listing_is "$(powers_of_7 "$1")" ||
        fail "the list of 7^1..7^$1 reads \"$(head -c 60 <<<"$XS_COPIED")...\""
}

closes_with_0() {
    xs_close_app
    [ "$APP_STATUS" = 0 ] || fail "closing the window ended the program with status $APP_STATUS"
}

fd_target() {
    readlink "/proc/$APP_PID/fd/$1" 2>/dev/null || echo "(closed)"
}

status_kib() {
    awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status"
}

# ---- Closed and broken standard streams ------------------------------------

# streams_case CLOSED-FDS LAUNCHER-LINES...: the program started through the
# lines; each fd listed must then be /dev/null in the program.
streams_case() {
    local closed=$1 fd
    shift
    launcher streams "$@"
    need xs_start_app "$LAUNCHER" "$RU" || return 1
    for fd in $closed; do
        [ "$(fd_target "$fd")" = /dev/null ] || fail "fd $fd is $(fd_target "$fd"), not /dev/null" || return 1
    done
    # Devanagari digits: the fonts lack them, so Qt warns on stderr.
    need paste_into_field "$WARNING_TEXT" || return 1
    lists_7_up_to 12 || return 1
    closes_with_0
}

# ---- No display ------------------------------------------------------------

# no_display_case NAMED-DISPLAY ENV...: the program with only ENV for a
# display; NAMED-DISPLAY is the text Qt's first line must keep, or "".
no_display_case() {
    local named=$1 status=0 err="$XS_DIR/no-display.err"
    shift
    (
        cd "$CORES"
        env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" timeout 30 "$BIN" </dev/null >/dev/null 2>"$err"
    ) || status=$?
    [ "$status" = 1 ] || fail "status $status, stderr: $(head -c 300 "$err")" || return 1
    grep -qF "$NO_DISPLAY_RU" "$err" || fail "no Russian message: $(head -c 300 "$err")" || return 1
    grep -qF "$NO_DISPLAY_EN" "$err" || fail "no English message: $(head -c 300 "$err")" || return 1
    grep -q 'DISPLAY' "$err" || fail "the message names no variable to set" || return 1
    if grep -qi 'reinstall' "$err"; then
        fail "Qt's advice to reinstall is still printed"
        return 1
    fi
    if [ -n "$named" ]; then
        grep -qF "$named" "$err" || fail "the line naming the display is lost: $(head -c 300 "$err")" || return 1
    fi
    [ -z "$(core_files)" ] || fail "core dump: $(core_files)"
}

# ---- A platform plugin that is not there -----------------------------------

# plugin_missing_case PLUGIN BIN: BIN asked for PLUGIN on the live display,
# where Qt has no such plugin: status 1, no core, and Qt's own lines naming
# the plugin, not the advice to set DISPLAY.
plugin_missing_case() {
    local plugin=$1 bin=$2 status=0 err="$XS_DIR/no-plugin.err"
    (
        cd "$CORES"
        env QT_QPA_PLATFORM="$plugin" WAYLAND_DISPLAY=qot2009-no-compositor XDG_RUNTIME_DIR="$XS_DIR/runtime" \
            timeout 30 "$bin" </dev/null >/dev/null 2>"$err"
    ) || status=$?
    [ "$status" = 1 ] || fail "status $status, stderr: $(head -c 300 "$err")" || return 1
    grep -qF "platform plugin \"$plugin\"" "$err" || fail "no line names the plugin: $(head -c 300 "$err")" || return 1
    if grep -qF -e "$NO_DISPLAY_EN" -e "$NO_DISPLAY_RU" "$err"; then
        fail "the display is blamed: $(head -c 300 "$err")"
        return 1
    fi
    [ -z "$(core_files)" ] || fail "core dump: $(core_files)"
}

# without_wayland_plugin: a copy of the program whose qt.conf gives it Qt's
# X11 plugin alone, as on a machine without qt6-wayland.
without_wayland_plugin() {
    local dir="$XS_DIR/no-wayland" platforms
    platforms=$(find /usr/lib/*/qt6/plugins/platforms -name libqxcb.so -print -quit)
    mkdir -p "$dir/plugins/platforms"
    ln -sf "$platforms" "$dir/plugins/platforms/"
    cp "$BIN" "$dir/qot2009"
    printf '[Paths]\nPlugins=%s\n' "$dir/plugins" >"$dir/qt.conf"
    echo "$dir/qot2009"
}

# ---- The window manager restarted ------------------------------------------

wm_restart_case() {
    local signal=$1 before after
    need xs_start_app "$BIN" "$RU" || return 1
    before=$(xs_geometry)
    { kill "-$signal" "$XS_WM_PID" && wait "$XS_WM_PID"; } 2>/dev/null || true # no job report
    xs_poll 10000 wm_gone || fail "openbox did not end on SIG$signal" || return 1
    need xs_start_wm || return 1
    xs_forget_settling
    need xs_poll 10000 xs_window_settled || fail "the window was not framed and focused again" || return 1
    after=$(xs_geometry)
    [ "$after" = "$before" ] || fail "the window moved or resized: $before -> $after" || return 1
    lists_7_up_to 9 || return 1
    closes_with_0
}

wm_gone() {
    ! kill -0 "$XS_WM_PID" 2>/dev/null
}

# ---- Long pastes -----------------------------------------------------------

# A text that stays in the field: "7" and letters, so the buttons list 7 powers.
make_paste_file() {
    {
        printf 7
        head -c "$(($2 - 1))" < <(yes abcdefghijklmnopqrstuvwxyz | tr -d '\n')
    } >"$1"
}

paste_under_limit_case() {
    if [ "$SANITIZED" = yes ]; then
        SKIPPED="a sanitizer's shadow memory does not fit any such limit"
        return 0
    fi
    launcher limited "ulimit -v $MEMORY_LIMIT_KIB"
    need xs_start_app "$LAUNCHER" "$RU" || return 1
    need paste_into_field "$XS_DIR/long.txt" || return 1
    TYPED=no lists_7_up_to 7 || return 1
    local peak
    peak=$(status_kib "$APP_PID" VmPeak)
    closes_with_0 || return 1
    REASON="virtual peak $((peak / 1024)) MiB of the $((MEMORY_LIMIT_KIB / 1024)) MiB allowed"
}

paste_memory_case() {
    if [ "$SANITIZED" = yes ]; then
        SKIPPED="a sanitizer build's memory is not the program's"
        return 0
    fi
    local before peak grown floor length
    need xs_start_app "$BIN" "$RU" || return 1
    need clip_serve "$XS_DIR/huge.txt" || return 1
    echo 5 >"/proc/$APP_PID/clear_refs" # the peak starts again from here
    before=$(status_kib "$APP_PID" VmRSS)
    xs_click "${XS_EDIT1_AT[@]}"
    xs_key ctrl+a ctrl+v
    TYPED=no lists_7_up_to 7 || return 1
    peak=$(status_kib "$APP_PID" VmHWM)
    grown=$((peak - before))
    closes_with_0 || return 1

    need clip_serve "$XS_DIR/huge.txt" || return 1
    read -r floor length < <(env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$XS_DIR/runtime" LC_ALL="$RU" \
        timeout 120 "$FLOOR" 2>"$XS_DIR/floor.err") || true
    [ "${length:-}" = "$HUGE_PASTE" ] ||
        fail "the bare line edit did not take the text: $(head -c 300 "$XS_DIR/floor.err")" || return 1
    ((grown * 10 <= floor * 11)) ||
        fail "the paste added $((grown / 1024)) MiB at peak, the bare line edit $((floor / 1024)) MiB (limit 1.1x)" ||
        return 1
    REASON="peak grew by $((grown / 1024)) MiB, a bare line edit's setText by $((floor / 1024)) MiB"
}

# ---- The X server killed ---------------------------------------------------

x_killed_case() {
    # shellcheck disable=SC2016 # expanded by the launcher
    launcher x-killed 'export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"'
    need xs_start_app "$LAUNCHER" "$RU" || return 1
    { kill -KILL "$XVFB_PID" && wait "$XVFB_PID"; } 2>/dev/null || true # no job report
    if ! xs_poll 20000 xs_app_gone; then
        fail "the program outlived its X server by 20 s"
        return 1
    fi
    APP_STATUS=0
    wait "$APP_PID" || APP_STATUS=$?
    APP_PID=""
    [ "$APP_STATUS" = 1 ] || fail "status $APP_STATUS" || return 1
    [ -z "$(core_files)" ] || fail "core dump: $(core_files)"
}

# ---- The run ---------------------------------------------------------------

xs_init
CORES="$XS_DIR/cores"
mkdir "$CORES"
cd "$CORES" # where a core dump of any run would land
ulimit -c unlimited 2>/dev/null || true
WARNING_TEXT="$XS_DIR/warn.txt"
printf '१२' >"$WARNING_TEXT"
make_paste_file "$XS_DIR/long.txt" "$LONG_PASTE"
make_paste_file "$XS_DIR/huge.txt" "$HUGE_PASTE"

attempt "no DISPLAY, no WAYLAND_DISPLAY" no_display_case ""
unserved=$((900 + RANDOM % 90))
while [ -e "/tmp/.X11-unix/X$unserved" ]; do unserved=$((unserved + 1)); done
attempt "DISPLAY=:$unserved, served by nobody" no_display_case "display :$unserved" DISPLAY=":$unserved"
attempt "QT_QPA_PLATFORM=wayland, no compositor" no_display_case "" QT_QPA_PLATFORM=wayland \
    WAYLAND_DISPLAY=qot2009-no-compositor XDG_RUNTIME_DIR="$XS_DIR/runtime"

need xs_start_xvfb || { echo "FAIL setup: $REASON"; exit 1; }
XVFB_PID=${XS_PIDS[-1]}
need xs_start_wm || { echo "FAIL setup: $REASON"; exit 1; }

attempt "QT_QPA_PLATFORM=nosuchplugin on a live display" plugin_missing_case nosuchplugin "$BIN"
attempt "QT_QPA_PLATFORM=wayland, its plugin not installed" plugin_missing_case wayland "$(without_wayland_plugin)"

attempt "stdin closed" streams_case 0 'exec 0<&-'
attempt "stdout closed" streams_case 1 'exec 1>&-'
attempt "stderr closed, no XDG_RUNTIME_DIR" streams_case 2 'exec 2>&-' 'unset XDG_RUNTIME_DIR'
attempt "stdin, stdout and stderr closed" streams_case "0 1 2" 'exec 0<&- 1>&- 2>&-'
# The reader opens the pipe and ends at once; the program then writes into a
# pipe that nobody reads.
attempt "stderr into a pipe whose reader has gone" streams_case "" \
    "mkfifo '$XS_DIR/gone'" "( exec <'$XS_DIR/gone' ) &" "exec 2>'$XS_DIR/gone'" 'wait' 'unset XDG_RUNTIME_DIR'

attempt "window manager ended (TERM) and started again" wm_restart_case TERM
attempt "window manager killed (KILL) and started again" wm_restart_case KILL

attempt "paste of $LONG_PASTE characters under ulimit -v $MEMORY_LIMIT_KIB" paste_under_limit_case
attempt "peak memory of a paste of $HUGE_PASTE characters" paste_memory_case

attempt "X server killed under the program" x_killed_case

if [ "$failures" -ne 0 ]; then
    echo "$failures case(s) failed"
    exit 1
fi
