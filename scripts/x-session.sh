# shellcheck shell=bash
# Driving qot2009 on a private X server: Xvfb, optionally openbox, the program
# itself (optionally under a wrapper such as strace or valgrind), and the
# pointer, keyboard, clipboard and screen as a user meets them. Sourced (not
# run) by scripts/run.sh, scripts/screenshot.sh, scripts/with-xvfb.sh,
# bench/run.sh and the real-X tests. Every process started here goes through
# xs_spawn, which records it for xs_cleanup (called from the sourcing script's
# EXIT trap) and for the watchdog that ends it if the script is killed.
#
# Positions given to the helpers are client-area pixels of the main window;
# they are mapped to screen coordinates through the window's client origin.
#
# The globals below are read by the scripts that source this file.
# shellcheck disable=SC2034

XS_DIR=""        # scratch directory, removed by xs_cleanup
XS_PIDS=()       # everything started, in start order
XS_SPAWNED=""    # the process xs_spawn started last
XS_XVFB_PID=""
XS_WM_PID=""
XS_CLIP_PID=""
XS_CLIP_SENTINEL="(clipboard not yet written by the program)"
XS_LAST_GEOMETRY=""
XS_STABLE_READS=0
XS_APP_RUNS=0
XS_WINDOW_MS=20000  # how long xs_start_app waits for the window to appear
XS_SETTLE_MS=10000  # ... and then for it to settle, and to be painted

APP_PID=""       # the running program (its wrapper, when started under one)
APP_PROGRAM_PID="" # the program's own process, below any wrapper
APP_WID=""       # its top-level (client) window
APP_X=0 APP_Y=0  # client origin on the screen
APP_OUT="" APP_ERR=""
APP_STATUS=""    # exit status once it has ended
XS_ERROR=""      # why the last helper that failed did
XS_COPIED=""     # what xs_copy_from read off the clipboard
XS_COUNTS=""     # the last xs_credit_counts reading

# ---- The window, as its layout draws it -----------------------------------
# Colours.
XS_BACKGROUND="#EFEFEF"   # the window's bare background (button face)
XS_HEADING_BAND="#00FFFF" # behind the heading label at the top
XS_MEMO_BACKGROUND="#FFFFFF"
XS_CAPTION="QOT 2009 (справочник по математике)"
# Where the client area stands on a screen without a window manager.
XS_WINDOW_AT=(192 114)
# Client points inside the controls the scripts use.
XS_EDIT1_AT=(160 58)
XS_MEMO1_AT=(400 200)
XS_BUTTON_7_AT=(208 128)   # Button4
XS_BUTTON_97_AT=(608 416)  # Button26
XS_HEADING_AT=(66 10)      # on the heading band, left of its text
# Bare background: below the memo, and left of the credits picture.
XS_BACKGROUND_AT=(400 440)
XS_BACKGROUND_POINTS=("400 440" "20 300")
# Client rectangles: X Y W H.
XS_IMAGE1=(64 256 51 75)         # the credits picture
XS_IMAGE2=(72 104 97 89)         # the startup picture
XS_LABEL3=(72 200 96 13)         # the web address under the startup picture
XS_CREDIT_TITLES=(64 336 80 45)  # Label4..Label6
XS_CREDIT_NAMES=(128 264 55 61)  # Label7..Label9
XS_MEMO1_FIRST_LINE=(244 50 120 14)
# Where the pointer waits, on the screen, while a window comes up.
XS_PARK_AT=(1200 1000)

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

# xs_begin [TOOL...]: what every script that sources this file does first:
# checks that each TOOL is installed, and ends every started process however
# the script ends (an interrupt or termination ends it with status 130).
xs_begin() {
    xs_require_tools "$@"
    trap xs_cleanup EXIT
    trap 'exit 130' INT TERM
}

# xs_executable PATH: the absolute path of PATH, which must be an executable;
# ends the script with a setup failure otherwise.
xs_executable() {
    local path
    path=$(readlink -f "$1")
    if [ ! -x "$path" ]; then
        echo "FAIL setup: $1 is not an executable" >&2
        exit 1
    fi
    printf '%s\n' "$path"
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

# xs_spawn COMMAND...: starts COMMAND in the background with this call's
# redirections, tracks it and leaves its process id in XS_SPAWNED. Its input
# is named explicitly: bash would give a background command /dev/null.
xs_spawn() {
    "$@" <&0 &
    XS_SPAWNED=$!
    xs_track "$XS_SPAWNED"
}

# xs_descendants PID: PID and every process below it, parents first.
xs_descendants() {
    local child
    echo "$1"
    for child in $(cat "/proc/$1/task/"*/children 2>/dev/null); do
        xs_descendants "$child"
    done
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

# xs_display_is_ours N PID: display N is served by process PID. Clients try
# the abstract socket @/tmp/.X11-unix/XN first, and abstract sockets are
# shared by every root on the machine (a chroot's server and the machine's
# can hold the same number), so every socket of that name must be one of
# PID's; and PID must hold a socket of display N, abstract or file.
xs_display_is_ours() {
    local n=$1 pid=$2 fds inode path mine=no
    fds=$(readlink "/proc/$pid/fd/"* 2>/dev/null | sed -n 's/^socket:\[\([0-9]*\)\]$/\1/p')
    while read -r inode path; do
        if grep -qx "$inode" <<<"$fds"; then
            mine=yes
        elif [ "$path" = "@/tmp/.X11-unix/X$n" ]; then
            return 1
        fi
    done < <(awk -v n="$n" '$8 == "@/tmp/.X11-unix/X" n || $8 == "/tmp/.X11-unix/X" n { print $7, $8 }' /proc/net/unix)
    [ "$mine" = yes ]
}

# xs_start_xvfb [WxHxD]: a private server on a free display number, checked
# to be the one clients reach; DISPLAY is exported. A server that turns out
# not to be reached is kept until another one is up, so that the next one
# cannot take its number again.
xs_start_xvfb() {
    local screen=${1:-1280x1024x24} attempt n rejected=()
    for attempt in 1 2 3; do
        : >"$XS_DIR/display"
        xs_spawn Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset \
            3>"$XS_DIR/display" </dev/null >"$XS_DIR/xvfb.log" 2>&1
        XS_XVFB_PID=$XS_SPAWNED
        if ! xs_poll 15000 xs_display_ready; then
            cat "$XS_DIR/xvfb.log" >&2
            xs_fail "Xvfb did not start"
            return
        fi
        n=$(cat "$XS_DIR/display")
        if xs_poll 2000 xs_display_is_ours "$n" "$XS_XVFB_PID"; then
            break
        fi
        echo "x-session: display :$n is also served by another X server on this machine; trying another" >&2
        rejected+=("$XS_XVFB_PID")
        XS_XVFB_PID=""
    done
    for attempt in "${rejected[@]}"; do
        xs_stop_pid "$attempt"
    done
    [ -n "$XS_XVFB_PID" ] || { xs_fail "every display Xvfb took is also served by another X server"; return; }
    DISPLAY=":$n"
    export DISPLAY
    unset WAYLAND_DISPLAY
    # The first warped move after a server start is sometimes lost.
    if command -v xdotool >/dev/null; then
        xdotool mousemove 1 1
        xdotool mousemove 2 2
    fi
}

# xs_quote_arg TEXT: TEXT as one word of a shell-like command line.
xs_quote_arg() {
    printf "'%s'" "${1//\'/\'\\\'\'}"
}

# openbox with its packaged configuration, so a user's own cannot change focus
# or key bindings. It is ready once it runs its startup command, which it does
# on entering its event loop. Its root window properties come earlier, during
# its set-up, and a window mapped in between can stay unmanaged (unmapped)
# until some later event reaches openbox.
xs_start_wm() {
    local started="$XS_DIR/wm-started"
    rm -f -- "$started"
    xs_spawn env HOME="$XS_DIR/home" XDG_CONFIG_HOME="$XS_DIR/home/.config" XDG_CACHE_HOME="$XS_DIR/home/.cache" \
        openbox --sm-disable --config-file /etc/xdg/openbox/rc.xml --startup "touch $(xs_quote_arg "$started")" \
        </dev/null >"$XS_DIR/openbox.log" 2>&1
    XS_WM_PID=$XS_SPAWNED
    if ! xs_poll 30000 test -e "$started"; then
        cat "$XS_DIR/openbox.log" >&2
        xs_fail "openbox did not start"
        return
    fi
}

xs_app_alive() {
    kill -0 "$APP_PID" 2>/dev/null
}

# The started program's window: the first visible one that belongs to the
# started process or to one below it (the program under a wrapper).
xs_find_window() {
    xs_app_alive || return 1
    local pid found
    for pid in $(xs_descendants "$APP_PID"); do
        found=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null) || continue
        APP_WID=${found%%$'\n'*}
        APP_PROGRAM_PID=$pid
        [ -n "$APP_WID" ] && return 0
    done
    return 1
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

# xs_framed WID: the window manager has framed window WID.
xs_framed() {
    [[ $(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null) == *" = "* ]]
}

# True once the window is framed (with a window manager), has held one place
# and size over several reads, and has the keyboard.
xs_window_settled() {
    local now
    now=$(xs_geometry) || return 1
    if [ -n "$XS_WM_PID" ]; then
        xs_framed "$APP_WID" || return 1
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

# Forgets the reads so far: the next xs_window_settled calls wait for the
# window to hold still again (after the window manager has restarted, say).
xs_forget_settling() {
    XS_LAST_GEOMETRY=""
    XS_STABLE_READS=0
}

xs_painted() {
    [ "$(xs_pixels "${XS_HEADING_AT[@]}" 1 1)" = "$XS_HEADING_BAND" ]
}

# xs_start_app BINARY LOCALE [WRAPPER...]: starts the program with
# LC_ALL=LANG=LOCALE (neither set when LOCALE is empty) and waits until its
# window is up, settled and painted (XS_WINDOW_MS, then XS_SETTLE_MS). A
# WRAPPER command (strace ..., valgrind ..., env -i ...) runs the program; it
# is given the environment and ends with the program. The pointer is parked
# outside the window first, so the window does not appear under it.
xs_start_app() {
    local bin=$1 locale=$2
    shift 2
    local lang=()
    [ -z "$locale" ] || lang=(LC_ALL="$locale" LANG="$locale")
    XS_APP_RUNS=$((XS_APP_RUNS + 1))
    APP_OUT="$XS_DIR/app$XS_APP_RUNS.out"
    APP_ERR="$XS_DIR/app$XS_APP_RUNS.err"
    APP_WID="" APP_PROGRAM_PID="" APP_STATUS="" XS_LAST_GEOMETRY="" XS_STABLE_READS=0
    xdotool mousemove $((XS_PARK_AT[0] + XS_APP_RUNS % 2)) "${XS_PARK_AT[1]}"
    xs_spawn env -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS -u QT_AUTO_SCREEN_SCALE_FACTOR \
        -u QT_ENABLE_HIGHDPI_SCALING -u QT_FONT_DPI -u QT_STYLE_OVERRIDE -u QT_QPA_PLATFORMTHEME \
        QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$XS_DIR/runtime" "${lang[@]}" \
        "$@" "$bin" </dev/null >"$APP_OUT" 2>"$APP_ERR"
    APP_PID=$XS_SPAWNED
    xs_await_window "$XS_WINDOW_MS" xs_find_window "$XS_SETTLE_MS"
}

# xs_await_window MS FINDER [SETTLE_MS]: waits up to MS for FINDER to find
# the started program's window (setting APP_WID), then up to SETTLE_MS (10 s
# unless given) for it to settle, and as long again for it to be painted.
xs_await_window() {
    local ms=$1 finder=$2 settle=${3:-10000}
    if ! xs_poll "$ms" "$finder"; then
        if xs_app_alive; then
            local pid mapped=0 windows=0
            for pid in $(xs_descendants "$APP_PID"); do
                windows=$((windows + $(xdotool search --pid "$pid" 2>/dev/null | wc -l)))
                mapped=$((mapped + $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)))
            done
            xs_fail "no window appeared within $((ms / 1000)) s (the program has $windows windows on $DISPLAY, $mapped mapped)"
        else
            xs_fail "the program ended before showing a window: $(head -c 300 "$APP_ERR")"
        fi
        return
    fi
    xs_poll "$settle" xs_window_settled ||
        { xs_fail "the window was not framed, focused and still within $((settle / 1000)) s"; return; }
    xs_poll "$settle" xs_painted || xs_fail "the window was not painted within $((settle / 1000)) s"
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
    xs_spawn xclip -quiet -selection clipboard -i < <(printf '%s' "$XS_CLIP_SENTINEL") >/dev/null 2>&1
    XS_CLIP_PID=$XS_SPAWNED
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

# ---- What the tests read off the window -----------------------------------

# xs_need COMMAND...: runs COMMAND with XS_ERROR cleared; when it fails,
# XS_ERROR says why (its own reason, or that it failed).
xs_need() {
    XS_ERROR=""
    "$@" || xs_fail "${XS_ERROR:-$* failed}"
}

# xs_powers BASE N: BASE^1..BASE^N, one a line, from bc.
xs_powers() {
    BC_LINE_LENGTH=0 bc <<<"for (k = 1; k <= $2; k++) $1^k"
}

# xs_set_exponent TEXT: selects all in the exponent field and types TEXT.
xs_set_exponent() {
    xs_click "${XS_EDIT1_AT[@]}"
    xs_key ctrl+a
    xs_type "$1"
}

xs_has_caption() {
    local caption
    caption=$(LC_ALL=C.UTF-8 xprop -id "$APP_WID" -notype _NET_WM_NAME)
    [ "$caption" = "_NET_WM_NAME = \"$XS_CAPTION\"" ] || xs_fail "caption is ${caption#*= }"
}

# xs_read_credits: XS_COUNTS becomes "P T N" — pixels of Image1 not
# background, and dark (text) pixels in the title labels and in the name
# labels, from one screenshot of the box around them all; "unreadable" when
# the screenshot fails. Failure reasons quote it.
xs_read_credits() {
    local x0=${XS_IMAGE1[0]} y0=${XS_IMAGE1[1]} w=120 h=126
    XS_COUNTS=$(xs_pixels "$x0" "$y0" "$w" "$h" | awk -v x0="$x0" -v y0="$y0" -v w="$w" -v h="$h" \
        -v bg="$XS_BACKGROUND" -v image="${XS_IMAGE1[*]}" -v titles="${XS_CREDIT_TITLES[*]}" \
        -v names="${XS_CREDIT_NAMES[*]}" '
        BEGIN { split(image, I, " "); split(titles, T, " "); split(names, N, " ") }
        function inside(b, x, y) { return x >= b[1] && x < b[1] + b[3] && y >= b[2] && y < b[2] + b[4] }
        {
            x = x0 + (NR - 1) % w; y = y0 + int((NR - 1) / w)
            if (inside(I, x, y)) { if ($0 != bg) p++; next }
            # Text is dark in all three channels: each first hex digit below 8.
            if (substr($0, 2, 1) !~ /[0-7]/ || substr($0, 4, 1) !~ /[0-7]/ || substr($0, 6, 1) !~ /[0-7]/) next
            if (inside(T, x, y)) t++
            else if (inside(N, x, y)) n++
        }
        END { if (NR != w * h) print "unreadable"; else print p + 0, t + 0, n + 0 }')
}

xs_credits_hidden() {
    xs_read_credits
    [ "$XS_COUNTS" = "0 0 0" ]
}

# The picture covers its box, and the labels beside and below it have text.
xs_credits_shown() {
    local p t n
    xs_read_credits
    [ "$XS_COUNTS" != unreadable ] || return 1
    read -r p t n <<<"$XS_COUNTS"
    ((p > XS_IMAGE1[2] * XS_IMAGE1[3] * 9 / 10 && t > 20 && n > 20))
}
