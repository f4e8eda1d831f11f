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
xs_begin Xvfb openbox xdotool xprop xwininfo import xclip wmctrl bc timeout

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

run_scenario() {
    local name=$1 started
    XS_ERROR="" NOTE=""
    started=$(xs_now_ms)
    if "$2"; then
        echo "PASS $name ($(($(xs_now_ms) - started)) ms)${NOTE:+ $NOTE}"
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

run_scenario "start: caption, startup picture, focused field" scenario_start
run_scenario "listing: 7^1..7^12, 97^1..97^150, clamp to 150" scenario_listing
run_scenario "credits ($RU): hidden over controls, shown over background" scenario_credits_ru
run_scenario "credits ($EN): never shown" scenario_credits_en
run_scenario "close: Alt+F4 ends with status 0, nothing on stderr" scenario_close

if ((failures > 0)); then
    echo "$failures scenario(s) failed"
    exit 1
fi
echo "all scenarios passed"
