#!/usr/bin/env bash
# End-to-end test of the built program as a user meets it: a real X server
# (Xvfb) with a window manager (openbox), the pointer and keyboard driven by
# xdotool, the text read back through the clipboard, the screen read back
# through screenshots.
#
#   bash tests/e2e/e2e_test.sh PATH/TO/qot2009
#
# Prints one PASS/FAIL line per scenario and exits non-zero if any failed.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [ $# -ne 1 ]; then
    echo "usage: $0 PATH/TO/qot2009" >&2
    exit 2
fi
BIN=$1
case $BIN in /*) ;; *) BIN="$PWD/$BIN" ;; esac
if [ ! -x "$BIN" ]; then
    echo "FAIL setup: $BIN is not an executable" >&2
    exit 1
fi

# shellcheck source=scripts/x-session.sh
source "$here/../../scripts/x-session.sh"
xs_begin Xvfb openbox xdotool xprop xwininfo import xclip wmctrl bc timeout faketime unshare

RU=ru_RU.UTF-8
EN=en_US.UTF-8

# Over a picture, a label, a button, the field and the memo: none reveals.
NOT_BACKGROUND_POINTS=("120 150" "110 205" "100 58" "300 20" "90 290" "208 80" "165 60" "420 250")

NOTE=""
failures=0

# Ends the program through the window manager; a crash or anything on stderr
# fails the scenario.
close_cleanly() {
    xs_close_app
    [ "$APP_STATUS" = 0 ] || xs_fail "the program ended with status $APP_STATUS" || return
    [ ! -s "$APP_ERR" ] || xs_fail "the program wrote to stderr: $(head -c 300 "$APP_ERR")"
}

# same_lines GOT WANT: equal, or the start of the difference as the reason.
same_lines() {
    [ "$1" = "$2" ] && return 0
    xs_fail "differs from bc (diff, < bc, > program): $(diff <(printf '%s\n' "$2") <(printf '%s\n' "$1") |
        head -n 4 | cut -c 1-120 | tr '\n' ' ')"
}

# read_field / read_memo: the control's whole text, through the clipboard.
read_field() {
    xs_need xs_copy_from "${XS_EDIT1_AT[@]}"
}

read_memo() {
    xs_need xs_copy_from "${XS_MEMO1_AT[@]}"
}

# Moves over everything but the bare background; the credits must stay hidden.
hover_everything_but_background() {
    local point
    for point in "${NOT_BACKGROUND_POINTS[@]}"; do
        # shellcheck disable=SC2086
        xs_move $point
        xs_holds 100 xs_credits_hidden ||
            xs_fail "the credits appeared on a move to client ($point), not bare background [$XS_COUNTS]" || return
    done
    xs_holds 400 xs_credits_hidden || xs_fail "the credits appeared after moves over controls only [$XS_COUNTS]"
}

startup_picture_in_place() {
    local x=${XS_IMAGE2[0]} y=${XS_IMAGE2[1]} w=${XS_IMAGE2[2]} h=${XS_IMAGE2[3]} outside
    # Its first pixel is white ...
    [ "$(xs_pixels "$x" "$y" 1 1)" = "#FFFFFF" ] || return 1
    # ... its interior is a many-coloured drawing with no background in it ...
    (($(xs_count_other "$XS_BACKGROUND" $((x + 1)) $((y + 1)) $((w - 1)) $((h - 1))) > (w - 1) * (h - 1) * 95 / 100)) || return 1
    (($(xs_count_colours $((x + 1)) $((y + 1)) $((w - 1)) $((h - 1))) >= 10)) || return 1
    # ... and it ends at its box: background just outside each side.
    outside="$(xs_pixels $((x - 1)) $((y + h / 2)) 1 1)$(xs_pixels $((x + w)) $((y + h / 2)) 1 1)"
    outside+="$(xs_pixels $((x + w / 2)) $((y - 1)) 1 1)$(xs_pixels $((x + w / 2)) $((y + h)) 1 1)"
    [ "$outside" = "$XS_BACKGROUND$XS_BACKGROUND$XS_BACKGROUND$XS_BACKGROUND" ]
}

# ---- Scenarios ------------------------------------------------------------

scenario_start() {
    xs_start_app "$BIN" "$RU" || return
    xs_has_caption || return
    xs_poll 5000 startup_picture_in_place ||
        xs_fail "the startup picture is not drawn in its box at (${XS_IMAGE2[0]},${XS_IMAGE2[1]})" || return
    # The field starts focused with its "1" selected: a first key replaces it.
    xs_type 3
    read_field || return
    [ "$XS_COPIED" = 3 ] || xs_fail "typing 3 at start left the field at \"$XS_COPIED\", not \"3\"" || return
    close_cleanly
}

scenario_listing() {
    xs_start_app "$BIN" "$RU" || return

    xs_set_exponent 12
    xs_click "${XS_BUTTON_7_AT[@]}"
    read_memo || return
    same_lines "$XS_COPIED" "$(xs_powers 7 12)" || { XS_ERROR="7^1..7^12: $XS_ERROR"; return 1; }

    xs_set_exponent 150
    xs_click "${XS_BUTTON_97_AT[@]}"
    read_memo || return
    local lines last
    lines=$(printf '%s\n' "$XS_COPIED" | wc -l)
    last=${XS_COPIED##*$'\n'}
    ((lines == 150)) || xs_fail "exponent 150 and base 97 listed $lines lines" || return
    ((${#last} == 299)) || xs_fail "97^150 has ${#last} digits, not 299" || return
    same_lines "$XS_COPIED" "$(xs_powers 97 150)" || { XS_ERROR="97^1..97^150: $XS_ERROR"; return 1; }

    xs_set_exponent 500
    read_field || return
    [ "$XS_COPIED" = 150 ] || xs_fail "typing 500 left the field at \"$XS_COPIED\", not \"150\"" || return
    close_cleanly
}

# Each background point on a fresh start: the first move there must reveal.
scenario_credits_ru() {
    local yy point
    yy=$((10#$(date +%Y) % 100))
    for point in "${XS_BACKGROUND_POINTS[@]}"; do
        xs_start_app "$BIN" "$RU" || return
        xs_credits_hidden || xs_fail "the credits are shown before any pointer move [$XS_COUNTS]" || return
        hover_everything_but_background || return
        if ((yy < 10)); then
            NOTE="(reveal not checked: the year's last two digits, $yy, are below 10)"
        else
            # shellcheck disable=SC2086
            xs_move $point
            xs_poll 3000 xs_credits_shown ||
                xs_fail "the first move over the bare background, to client ($point), did not show the credits [$XS_COUNTS]" || return
            xs_move 300 440
            xs_holds 300 xs_credits_shown || xs_fail "the credits did not stay [$XS_COUNTS]" || return
        fi
        close_cleanly || return
    done
}

scenario_credits_en() {
    local point
    xs_start_app "$BIN" "$EN" || return
    hover_everything_but_background || return
    for point in "${XS_BACKGROUND_POINTS[@]}" "401 441" "21 299"; do
        # shellcheck disable=SC2086
        xs_move $point
        xs_holds 250 xs_credits_hidden ||
            xs_fail "the credits appeared with $EN on a move to client ($point) [$XS_COUNTS]" || return
    done
    xs_holds 500 xs_credits_hidden || xs_fail "the credits appeared with $EN [$XS_COUNTS]" || return
    close_cleanly
}

# Alt+F4 is openbox's close binding: the window gets WM_DELETE_WINDOW.
scenario_close() {
    xs_start_app "$BIN" "$RU" || return
    xs_set_exponent 3
    xs_click "${XS_BUTTON_7_AT[@]}"
    xs_move "${XS_BACKGROUND_AT[@]}"
    xs_key alt+F4
    xs_poll 10000 xs_app_gone || xs_fail "the window manager's Alt+F4 did not end the program within 10 s" || return
    close_cleanly
}

# ---- Pastes ----------------------------------------------------------------

# serve SELECTION [XCLIP-ARGS...] < DATA: xclip owns SELECTION (clipboard or
# primary) with DATA until it is stopped or someone else takes it.
serve() {
    local selection=$1
    shift
    xs_spawn xclip -quiet -selection "$selection" "$@" -i >/dev/null 2>&1
    SERVER_PID=$XS_SPAWNED
    xs_poll 5000 selection_owned "$selection" || xs_fail "xclip did not take the $selection selection"
}

selection_owned() {
    timeout 5 xclip -o -selection "$1" -t TARGETS >/dev/null 2>&1
}

# owner_gone SELECTION: a text was served on SELECTION by a program that has
# since ended, so nobody owns it any more.
owner_gone() {
    serve "$1" < <(printf 'gone') || return
    xs_stop_pid "$SERVER_PID"
    xs_poll 5000 nobody_owns "$1" || xs_fail "the $1 selection is still owned after its owner ended"
}

nobody_owns() {
    ! selection_owned "$1"
}

# image_only SELECTION: SELECTION holds a PNG and no text.
image_only() {
    import -window root -crop 8x8+0+0 "$XS_DIR/tiny.png" 2>/dev/null
    serve "$1" -t image/png <"$XS_DIR/tiny.png"
}

# paste_into_memo HOW: Ctrl+V, Shift+Insert or the middle button in Memo1.
paste_into_memo() {
    xs_move "${XS_MEMO1_AT[@]}"
    case $1 in
    middle) xdotool click 2 ;;
    *) xdotool click 1 && xs_key "$1" ;;
    esac
}

# A paste into Memo1 of a clipboard or selection that holds no text leaves the
# program running and Memo1 empty; text pastes and listings then still work.
scenario_memo_pastes_without_text() {
    xs_start_app "$BIN" "$RU" || return
    local how state
    # Nothing has owned the clipboard on this server yet.
    nobody_owns clipboard || xs_fail "the clipboard has an owner before any copy" || return
    for how in ctrl+v shift+Insert; do
        paste_into_memo "$how"
        xs_holds 500 xs_app_alive || xs_fail "$how with no clipboard owner ended the program" || return
    done
    for state in owner_gone image_only; do
        for how in ctrl+v shift+Insert middle; do
            if [ "$how" = middle ]; then
                "$state" primary || return
            else
                "$state" clipboard || return
            fi
            paste_into_memo "$how"
            xs_holds 500 xs_app_alive || xs_fail "$how with $state ended the program" || return
            [ -z "${SERVER_PID:-}" ] || xs_stop_pid "$SERVER_PID"
        done
    done
    serve clipboard < <(printf '12345') || return
    paste_into_memo ctrl+v
    read_memo || return
    [ "$XS_COPIED" = 12345 ] || xs_fail "Memo1 reads \"$(head -c 60 <<<"$XS_COPIED")\" after the pastes, not 12345" || return
    xs_set_exponent 5
    xs_click "${XS_BUTTON_7_AT[@]}"
    read_memo || return
    same_lines "$XS_COPIED" "$(xs_powers 7 5)" || return
    close_cleanly
}

# Each way to paste into the empty Edit1, with one text on the clipboard and
# another in the X selection: Ctrl+V and Shift+Insert take the clipboard,
# Ctrl+Shift+Insert and the middle button the selection, short and long.
scenario_field_paste_sources() {
    xs_start_app "$BIN" "$RU" || return
    local how length want clip selection
    for length in 1 1500; do
        clip=$(printf '7%*s' $((length - 1)) '' | tr ' ' c)
        selection=$(printf '9%*s' $((length - 1)) '' | tr ' ' s)
        for how in ctrl+v shift+Insert ctrl+shift+Insert middle; do
            xs_click "${XS_EDIT1_AT[@]}"
            xs_key ctrl+a BackSpace # the selection made here is the program's own
            serve clipboard < <(printf '%s' "$clip") || return
            local clip_pid=$SERVER_PID
            serve primary < <(printf '%s' "$selection") || return
            case $how in
            middle) xs_move "${XS_EDIT1_AT[@]}" && xdotool click 2 ;;
            *) xs_key "$how" ;;
            esac
            want=$clip
            case $how in ctrl+shift+Insert | middle) want=$selection ;; esac
            xs_stop_pid "$SERVER_PID"
            xs_stop_pid "$clip_pid"
            read_field || return
            [ "$XS_COPIED" = "$want" ] ||
                xs_fail "$how of $length characters gave \"$(head -c 20 <<<"$XS_COPIED")...\" (${#XS_COPIED} characters), not \"${want:0:20}...\"" ||
                return
        done
    done
    close_cleanly
}

# ---- Drags -----------------------------------------------------------------

# drag_to FROM-X FROM-Y TO-X TO-Y: the left button pressed at one client
# point and the pointer moved to another in two steps, the button still held.
drag_to() {
    xs_move "$1" "$2"
    xdotool mousedown 1
    xs_move $((($1 + $3) / 2)) $((($2 + $4) / 2))
    xs_move "$3" "$4"
}

# A drag pressed on Label2 reveals the credits once it moves over the bare
# background, before the button is released.
scenario_drag_from_label() {
    xs_start_app "$BIN" "$RU" || return
    if (($((10#$(date +%Y) % 100)) < 10)); then
        NOTE="(not checked: the year's last two digits are below 10)"
        close_cleanly
        return
    fi
    drag_to 100 58 20 300
    xs_poll 3000 xs_credits_shown || xs_fail "a drag from Label2 onto the background did not show the credits [$XS_COUNTS]" || return
    xdotool mouseup 1
    close_cleanly
}

# A drag pressed in Memo1 that leaves the window shows nothing, over the
# frame, the title bar or the screen beyond; back over the bare background
# it reveals.
scenario_drag_out_of_window() {
    xs_start_app "$BIN" "$RU" || return
    drag_to 420 250 420 -8      # the title bar
    xs_move 900 250             # beyond the right edge
    xs_move -3 250              # the left frame
    xs_holds 400 xs_credits_hidden || xs_fail "a drag outside the client area showed the credits [$XS_COUNTS]" || return
    xs_move 20 300
    if (($((10#$(date +%Y) % 100)) >= 10)); then
        xs_poll 3000 xs_credits_shown || xs_fail "the drag back over the background did not show the credits [$XS_COUNTS]" || return
    fi
    xdotool mouseup 1
    close_cleanly
}

# ---- The zone ------------------------------------------------------------

# The system zone changed under the running program counts from the next
# second: at 2009-12-31 22:30 UTC the program sees 31.12.2009 in UTC and
# 01.01.2010 in Tokyo. The zone file is a copy bound over /etc/localtime in a
# private mount namespace, so the machine's own stays as it is.
scenario_zone_change() {
    local refused
    if [ "$(id -u)" != 0 ]; then
        SKIPPED="needs root for a private mount namespace (unshare -m)"
        return 0
    fi
    # Inside a chroot / is no mount point, so it cannot be made private.
    if ! refused=$(unshare -m --propagation private true 2>&1); then
        SKIPPED="no private mount namespace here: ${refused:-unshare -m failed}"
        return 0
    fi
    local zone="$XS_DIR/localtime"
    cp /usr/share/zoneinfo/Etc/UTC "$zone"
    touch -d '2000-01-01' "$zone" # a rewrite must change what the zone reader stats
    # libfaketime is preloaded ahead of a sanitizer build's runtime, which
    # AddressSanitizer accepts only when told to.
    # shellcheck disable=SC2016 # expanded by the wrapper's shell
    xs_start_app "$BIN" "$RU" env -u TZ ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
        unshare -m --propagation private \
        sh -c 'mount --bind "$0" /etc/localtime && exec faketime -f "@2009-12-31 22:30:00" "$@"' "$zone" || return
    xs_move "${XS_BACKGROUND_AT[@]}"
    xs_holds 500 xs_credits_hidden || xs_fail "the credits showed on 31.12.2009 [$XS_COUNTS]" || return
    cat /usr/share/zoneinfo/Asia/Tokyo >"$zone"
    sleep 1.5 # the next second's tick reads the new zone
    xs_move 20 300
    xs_poll 3000 xs_credits_shown || xs_fail "the zone change to Tokyo (01.01.2010) did not arm the credits [$XS_COUNTS]" || return
    close_cleanly
}

run_scenario() {
    local name=$1 started
    XS_ERROR="" NOTE="" SKIPPED=""
    started=$(xs_now_ms)
    if "$2"; then
        if [ -n "$SKIPPED" ]; then
            echo "SKIP $name: $SKIPPED"
        else
            echo "PASS $name ($(($(xs_now_ms) - started)) ms)${NOTE:+ $NOTE}"
        fi
    else
        echo "FAIL $name: ${XS_ERROR:-failed}"
        failures=$((failures + 1))
    fi
    # A scenario that failed half-way leaves its program running.
    xs_close_app
}

xs_init
xs_start_xvfb || { echo "FAIL setup: $XS_ERROR"; exit 1; }
xs_start_wm || { echo "FAIL setup: $XS_ERROR"; exit 1; }

# First, while nothing on this server has owned the clipboard.
run_scenario "Memo1: pastes with no text (no owner, owner gone, image only) change nothing" scenario_memo_pastes_without_text
run_scenario "start: caption, startup picture, focused field" scenario_start
run_scenario "Edit1: each paste key and the middle button take their own source" scenario_field_paste_sources
run_scenario "drag from Label2 onto the background: shown" scenario_drag_from_label
run_scenario "drag from Memo1 out of the window: hidden, then shown over the background" scenario_drag_out_of_window
run_scenario "time zone changed to Tokyo while running: armed from the next second" scenario_zone_change
run_scenario "listing: 7^1..7^12, 97^1..97^150, clamp to 150" scenario_listing
run_scenario "credits ($RU): hidden over controls, shown over background" scenario_credits_ru
run_scenario "credits ($EN): never shown" scenario_credits_en
run_scenario "close: Alt+F4 ends with status 0, nothing on stderr" scenario_close

if ((failures > 0)); then
    echo "$failures scenario(s) failed"
    exit 1
fi
echo "all scenarios passed"
