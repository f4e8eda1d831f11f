# Driving qot2009 on a private X server: Xvfb, optionally openbox, the program
# itself, and the pointer, keyboard, clipboard and screen as a user meets them.
# Sourced (not run) by scripts/run.sh, scripts/screenshot.sh and the
# end-to-end test. Every process started here is recorded and ended by
# xs_cleanup, which the sourcing script calls from its EXIT trap.
#
# Positions given to the helpers are client-area pixels of the main window;
# they are mapped to screen coordinates through the window's client origin.
#
# The globals below are read by the scripts that source this file.
# shellcheck disable=SC2034

XS_DIR=""        # scratch directory, removed by xs_cleanup
XS_PIDS=()       # everything started, in start order
XS_WM_PID=""
XS_CLIP_PID=""
XS_CLIP_SENTINEL="(clipboard not yet written by the program)"
XS_LAST_GEOMETRY=""
XS_STABLE_READS=0
XS_APP_RUNS=0

APP_PID=""       # the running program
APP_WID=""       # its top-level (client) window
APP_X=0 APP_Y=0  # client origin on the screen
APP_OUT="" APP_ERR=""
APP_STATUS=""    # exit status once it has ended
XS_ERROR=""      # why the last helper that failed did
XS_COPIED=""     # what xs_copy_from read off the clipboard

# Colours of the window the helpers rely on.
XS_BACKGROUND="#EFEFEF"   # the window's bare background (button face)
XS_HEADING_BAND="#00FFFF" # behind the heading label at the top

# The window as its layout places it: its caption, and client points inside
# the controls the scripts use.
XS_CAPTION="QOT 2009 (справочник по математике)"
XS_EDIT1_AT=(160 58)
XS_MEMO1_AT=(400 200)
XS_BUTTON_7_AT=(208 128)   # Button4
XS_BUTTON_97_AT=(608 416)  # Button26

xs_fail() {
    XS_ERROR=$*
    return 1
}

# Ends the sourcing script with a setup failure unless every tool is installed.
xs_require_tools() {
    local missing=() tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || missing+=("$tool")
    done
    if [ ${#missing[@]} -ne 0 ]; then
        echo "FAIL setup: missing ${missing[*]} (scripts/install-deps.sh installs them)" >&2
        exit 1
    fi
}

xs_init() {
    XS_DIR=$(mktemp -d -t qot2009-x.XXXXXX)
    mkdir -m 700 "$XS_DIR/runtime" "$XS_DIR/home"
    : >"$XS_DIR/pids"
    xs_start_watchdog
}

# If this shell is killed outright (SIGKILL, a test driver's timeout), no trap
# runs: a watcher then ends what was started, within about a second.
xs_start_watchdog() {
    local owner=$$ dir=$XS_DIR
    (
        trap '' INT
        trap 'kill "$nap" 2>/dev/null; exit 0' TERM
        # Alive and not a zombie waiting to be reaped.
        while kill -0 "$owner" 2>/dev/null && [ "$(cut -d ' ' -f 3 "/proc/$owner/stat" 2>/dev/null)" != Z ]; do
            sleep 1 &
            nap=$!
            wait "$nap"
        done
        if [ -d "$dir" ]; then
            while read -r pid; do
                kill -KILL "$pid" 2>/dev/null || true
            done <"$dir/pids"
            rm -rf -- "$dir"
        fi
    ) </dev/null >/dev/null 2>&1 &
    XS_PIDS+=("$!")
}

xs_track() {
    XS_PIDS+=("$1")
    echo "$1" >>"$XS_DIR/pids"
}

xs_cleanup() {
    local i
    for ((i = ${#XS_PIDS[@]} - 1; i >= 0; i--)); do
        xs_stop_pid "${XS_PIDS[i]}"
    done
    XS_PIDS=()
    if [ -n "$XS_DIR" ]; then
        rm -rf -- "$XS_DIR"
        XS_DIR=""
    fi
}

# xs_stop_pid PID: TERM, a bounded wait, then KILL.
xs_stop_pid() {
    local pid=$1 i
    kill -0 "$pid" 2>/dev/null || return 0
    kill -TERM "$pid" 2>/dev/null || true
    for ((i = 0; i < 40; i++)); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null || true
}

xs_now_ms() {
    local t=${EPOCHREALTIME/[.,]/}
    echo $((t / 1000))
}

# xs_poll MILLISECONDS COMMAND...: runs COMMAND until it succeeds; fails once
# the time is up.
xs_poll() {
    local limit=$1 deadline
    shift
    deadline=$(($(xs_now_ms) + limit))
    while :; do
        "$@" && return 0
        (($(xs_now_ms) < deadline)) || return 1
        sleep 0.05
    done
}

# xs_holds MILLISECONDS COMMAND...: COMMAND keeps succeeding for the whole time.
xs_holds() {
    local limit=$1 deadline
    shift
    deadline=$(($(xs_now_ms) + limit))
    while :; do
        "$@" || return 1
        (($(xs_now_ms) < deadline)) || return 0
        sleep 0.05
    done
}

xs_display_ready() {
    grep -qx '[0-9][0-9]*' "$XS_DIR/display" 2>/dev/null
}

# A private server on a free display number; DISPLAY is exported.
xs_start_xvfb() {
    : >"$XS_DIR/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
        3>"$XS_DIR/display" </dev/null >"$XS_DIR/xvfb.log" 2>&1 &
    xs_track "$!"
    if ! xs_poll 15000 xs_display_ready; then
        cat "$XS_DIR/xvfb.log" >&2
        xs_fail "Xvfb did not start"
        return
    fi
    DISPLAY=":$(cat "$XS_DIR/display")"
    export DISPLAY
    unset WAYLAND_DISPLAY
    # The first warped move after a server start is sometimes lost.
    xdotool mousemove 1 1
    xdotool mousemove 2 2
}

xs_wm_ready() {
    [[ $(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) == *"window id"* ]]
}

# openbox with its packaged configuration, so a user's own cannot change focus
# or key bindings.
xs_start_wm() {
    HOME="$XS_DIR/home" XDG_CONFIG_HOME="$XS_DIR/home/.config" XDG_CACHE_HOME="$XS_DIR/home/.cache" \
        openbox --sm-disable --config-file /etc/xdg/openbox/rc.xml \
        </dev/null >"$XS_DIR/openbox.log" 2>&1 &
    XS_WM_PID=$!
    xs_track "$XS_WM_PID"
    if ! xs_poll 15000 xs_wm_ready; then
        cat "$XS_DIR/openbox.log" >&2
        xs_fail "openbox did not start"
        return
    fi
}

xs_app_alive() {
    kill -0 "$APP_PID" 2>/dev/null
}

xs_find_window() {
    xs_app_alive || return 1
    local found
    found=$(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null) || return 1
    APP_WID=${found%%$'\n'*}
    [ -n "$APP_WID" ]
}

# Client origin (absolute) and size of the program's window.
xs_geometry() {
    xwininfo -id "$APP_WID" 2>/dev/null | awk '
        /Absolute upper-left X:/ { x = $NF }
        /Absolute upper-left Y:/ { y = $NF }
        /^ *Width:/ { w = $NF }
        /^ *Height:/ { h = $NF }
        END { if (x == "" || y == "" || w == "" || h == "") exit 1; print x, y, w, h }'
}

# True once the window is framed (with a window manager), has held one place
# and size over several reads, and has the keyboard.
xs_window_settled() {
    local now
    now=$(xs_geometry) || return 1
    if [ -n "$XS_WM_PID" ]; then
        [[ $(xprop -id "$APP_WID" _NET_FRAME_EXTENTS 2>/dev/null) == *" = "* ]] || return 1
        [ "$(xdotool getactivewindow 2>/dev/null)" = "$APP_WID" ] || return 1
    fi
    if [ "$now" = "$XS_LAST_GEOMETRY" ]; then
        XS_STABLE_READS=$((XS_STABLE_READS + 1))
    else
        XS_LAST_GEOMETRY=$now
        XS_STABLE_READS=0
    fi
    ((XS_STABLE_READS >= 3)) || return 1
    read -r APP_X APP_Y _ _ <<<"$now"
}

xs_painted() {
    [ "$(xs_pixels 66 10 1 1)" = "$XS_HEADING_BAND" ]
}

# xs_start_app BINARY LOCALE: starts the program with LC_ALL=LOCALE and waits
# until its window is up, settled and painted. The pointer is parked outside
# the window first, so the window does not appear under it.
xs_start_app() {
    local bin=$1 locale=$2
    XS_APP_RUNS=$((XS_APP_RUNS + 1))
    APP_OUT="$XS_DIR/app$XS_APP_RUNS.out"
    APP_ERR="$XS_DIR/app$XS_APP_RUNS.err"
    APP_WID="" APP_STATUS="" XS_LAST_GEOMETRY="" XS_STABLE_READS=0
    xdotool mousemove $((1200 + XS_APP_RUNS % 2)) 1000
    env -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS -u QT_AUTO_SCREEN_SCALE_FACTOR \
        -u QT_ENABLE_HIGHDPI_SCALING -u QT_FONT_DPI -u QT_STYLE_OVERRIDE -u QT_QPA_PLATFORMTHEME \
        QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$XS_DIR/runtime" LC_ALL="$locale" LANG="$locale" \
        "$bin" </dev/null >"$APP_OUT" 2>"$APP_ERR" &
    APP_PID=$!
    xs_track "$APP_PID"
    xs_await_window 20000 xs_find_window
}

# xs_await_window MS FINDER: waits up to MS for FINDER to find the started
# program's window (setting APP_WID), then for it to settle and be painted.
xs_await_window() {
    local ms=$1 finder=$2
    if ! xs_poll "$ms" "$finder"; then
        if xs_app_alive; then
            xs_fail "no window appeared within $((ms / 1000)) s"
        else
            xs_fail "the program ended before showing a window: $(head -c 300 "$APP_ERR")"
        fi
        return
    fi
    xs_poll 10000 xs_window_settled || { xs_fail "the window was not framed, focused and still within 10 s"; return; }
    xs_poll 10000 xs_painted || xs_fail "the window was not painted within 10 s"
}

xs_app_gone() {
    ! xs_app_alive
}

# xs_close_app: closes the window through the window manager (SIGTERM when
# there is none) and records the exit status in APP_STATUS; the program is
# killed if it does not end in time.
xs_close_app() {
    [ -n "$APP_PID" ] || return 0
    if xs_app_alive; then
        if [ -n "$XS_WM_PID" ]; then
            wmctrl -i -c "$APP_WID" || true
        else
            kill -TERM "$APP_PID" 2>/dev/null || true
        fi
        if ! xs_poll 10000 xs_app_gone; then
            kill -KILL "$APP_PID" 2>/dev/null || true
        fi
    fi
    APP_STATUS=0
    wait "$APP_PID" || APP_STATUS=$?
    APP_PID=""
}

# xs_pixels X Y W H: colours (#RRGGBB) of a client rectangle, row by row.
xs_pixels() {
    import -window "$APP_WID" -depth 8 -crop "$3x$4+$1+$2" +repage rgb:- 2>/dev/null |
        od -An -v -tx1 -w3 | awk 'NF == 3 { print toupper("#" $1 $2 $3) }'
}

# xs_count_other COLOUR X Y W H: how many pixels of the rectangle are not COLOUR.
xs_count_other() {
    local colour=$1
    shift
    xs_pixels "$@" | awk -v c="$colour" '$0 != c { n++ } END { print n + 0 }'
}

# xs_count_colours X Y W H: how many different colours the rectangle has.
xs_count_colours() {
    xs_pixels "$@" | awk '!seen[$0]++ { n++ } END { print n + 0 }'
}

# xs_shot FILE: the window as it is on screen, its frame included when there is one.
xs_shot() {
    if [ -n "$XS_WM_PID" ]; then
        import -frame -window "$APP_WID" "$1"
    else
        import -window "$APP_WID" "$1"
    fi
}

xs_pointer_at() {
    local X Y
    eval "$(xdotool getmouselocation --shell | grep -E '^[XY]=[0-9]+$')"
    [ "$X" = "$1" ] && [ "$Y" = "$2" ]
}

# xs_move X Y: the pointer to a client point. A warp to where the pointer
# already is sends no motion, so it is nudged off first.
xs_move() {
    local sx=$((APP_X + $1)) sy=$((APP_Y + $2))
    if xs_pointer_at "$sx" "$sy"; then
        xdotool mousemove $((sx + 1)) "$sy"
    fi
    xdotool mousemove "$sx" "$sy"
}

xs_click() {
    xs_move "$1" "$2"
    xdotool click 1
}

xs_key() {
    xdotool key "$@"
}

xs_type() {
    xdotool type --delay 30 -- "$1"
}

xs_clip_read() {
    timeout 5 xclip -o -selection clipboard 2>/dev/null
}

xs_clip_is_sentinel() {
    [ "$(xs_clip_read)" = "$XS_CLIP_SENTINEL" ]
}

xs_clip_is_written() {
    local text
    text=$(xs_clip_read) || return 1
    [ "$text" != "$XS_CLIP_SENTINEL" ]
}

# xs_clip_reset: puts a known text on the clipboard, so that a later read
# cannot return an earlier copy. xclip serves it until someone else takes
# the clipboard.
xs_clip_reset() {
    if [ -n "$XS_CLIP_PID" ]; then
        xs_stop_pid "$XS_CLIP_PID"
    fi
    printf '%s' "$XS_CLIP_SENTINEL" | xclip -quiet -selection clipboard -i >/dev/null 2>&1 &
    XS_CLIP_PID=$!
    xs_track "$XS_CLIP_PID"
    xs_poll 5000 xs_clip_is_sentinel
}

# xs_copy_from X Y: clicks a text control, selects all, copies, and leaves
# what the clipboard then holds in XS_COPIED.
xs_copy_from() {
    XS_COPIED=""
    xs_clip_reset || { xs_fail "could not put a text on the clipboard"; return; }
    xs_click "$1" "$2"
    xs_key ctrl+a ctrl+c
    xs_poll 5000 xs_clip_is_written || { xs_fail "nothing was copied to the clipboard"; return; }
    XS_COPIED=$(xs_clip_read)
}
