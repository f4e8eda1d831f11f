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
xs_require_tools Xvfb openbox xdotool xprop xwininfo import xclip wmctrl bc timeout
trap xs_cleanup EXIT
trap 'exit 130' INT TERM

RU=ru_RU.UTF-8
EN=en_US.UTF-8

# Client-area points.
IMAGE1=(64 256 51 75)
IMAGE2=(72 104 97 89)
CREDIT_TITLE_LABELS=(64 336 80 45) # Label4..Label6
CREDIT_NAME_LABELS=(128 264 55 61) # Label7..Label9
# Bare background: below the memo, and left of the credits picture.
BACKGROUND_POINTS=("400 440" "20 300")
# Over a picture, a label, a button, the field and the memo: none reveals.
NOT_BACKGROUND_POINTS=("120 150" "110 205" "100 58" "300 20" "90 290" "208 80" "165 60" "420 250")

REASON=""
NOTE=""
failures=0

fail() {
    REASON=$*
    return 1
}

# need COMMAND...: a helper from x-session.sh, its failure reason kept.
need() {
    XS_ERROR=""
    "$@" || fail "${XS_ERROR:-$* failed}"
}

# Ends the program through the window manager; a crash or anything on stderr
# fails the scenario.
close_cleanly() {
    xs_close_app
    [ "$APP_STATUS" = 0 ] || fail "the program ended with status $APP_STATUS" || return
    [ ! -s "$APP_ERR" ] || fail "the program wrote to stderr: $(head -c 300 "$APP_ERR")"
}

# powers BASE N: BASE^1..BASE^N, one a line, from bc.
powers() {
    BC_LINE_LENGTH=0 bc <<<"for (k = 1; k <= $2; k++) $1^k"
}

# same_lines GOT WANT: equal, or the start of the difference as the reason.
same_lines() {
    [ "$1" = "$2" ] && return 0
    fail "differs from bc (diff, < bc, > program): $(diff <(printf '%s\n' "$2") <(printf '%s\n' "$1") |
        head -n 4 | cut -c 1-120 | tr '\n' ' ')"
}

# set_exponent TEXT: select all in the field and type TEXT.
set_exponent() {
    xs_click "${XS_EDIT1_AT[@]}"
    xs_key ctrl+a
    xs_type "$1"
}

# read_field / read_memo: the control's whole text, through the clipboard.
read_field() {
    need xs_copy_from "${XS_EDIT1_AT[@]}"
}

read_memo() {
    need xs_copy_from "${XS_MEMO1_AT[@]}"
}

# credit_counts: "P T N" — pixels of Image1 not background, and dark (text)
# pixels in the title labels and in the name labels, from one screenshot of
# the box around them all; "unreadable" when the screenshot fails.
credit_counts() {
    local x0=${IMAGE1[0]} y0=${IMAGE1[1]} w=120 h=126
    xs_pixels "$x0" "$y0" "$w" "$h" | awk -v x0="$x0" -v y0="$y0" -v w="$w" -v h="$h" -v bg="$XS_BACKGROUND" \
        -v image="${IMAGE1[*]}" -v titles="${CREDIT_TITLE_LABELS[*]}" -v names="${CREDIT_NAME_LABELS[*]}" '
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
        END { if (NR != w * h) print "unreadable"; else print p + 0, t + 0, n + 0 }'
}

# The last credit_counts, shown in failure reasons as [picture title name].
COUNTS=""

credits_hidden() {
    COUNTS=$(credit_counts)
    [ "$COUNTS" = "0 0 0" ]
}

# The picture covers its box, and the labels beside and below it have text.
credits_shown() {
    local p t n
    COUNTS=$(credit_counts)
    [ "$COUNTS" != unreadable ] || return 1
    read -r p t n <<<"$COUNTS"
    ((p > IMAGE1[2] * IMAGE1[3] * 9 / 10 && t > 20 && n > 20))
}

# Moves over everything but the bare background; the credits must stay hidden.
hover_everything_but_background() {
    local point
    for point in "${NOT_BACKGROUND_POINTS[@]}"; do
        # shellcheck disable=SC2086
        xs_move $point
        xs_holds 100 credits_hidden || fail "the credits appeared on a move to client ($point), not bare background [$COUNTS]" || return
    done
    xs_holds 400 credits_hidden || fail "the credits appeared after moves over controls only [$COUNTS]"
}

startup_picture_in_place() {
    local x=${IMAGE2[0]} y=${IMAGE2[1]} w=${IMAGE2[2]} h=${IMAGE2[3]} outside
    [ "$(xs_pixels "$x" "$y" 1 1)" = "#FFFFFF" ] || return 1
    # Its interior is a many-coloured drawing with no background in it ...
    (($(xs_count_other "$XS_BACKGROUND" $((x + 1)) $((y + 1)) $((w - 1)) $((h - 1))) > (w - 1) * (h - 1) * 95 / 100)) || return 1
    (($(xs_count_colours $((x + 1)) $((y + 1)) $((w - 1)) $((h - 1))) >= 10)) || return 1
    # ... and it ends at its box: background just outside each side.
    outside="$(xs_pixels $((x - 1)) $((y + h / 2)) 1 1)$(xs_pixels $((x + w)) $((y + h / 2)) 1 1)"
    outside+="$(xs_pixels $((x + w / 2)) $((y - 1)) 1 1)$(xs_pixels $((x + w / 2)) $((y + h)) 1 1)"
    [ "$outside" = "$XS_BACKGROUND$XS_BACKGROUND$XS_BACKGROUND$XS_BACKGROUND" ]
}

# ---- Scenarios ------------------------------------------------------------

scenario_start() {
    local caption
    need xs_start_app "$BIN" "$RU" || return
    caption=$(LC_ALL=C.UTF-8 xprop -id "$APP_WID" -notype _NET_WM_NAME)
    [ "$caption" = "_NET_WM_NAME = \"$XS_CAPTION\"" ] || fail "caption is ${caption#*= }" || return
    xs_poll 5000 startup_picture_in_place ||
        fail "the startup picture is not drawn in its box at (${IMAGE2[0]},${IMAGE2[1]})" || return
    # The field starts focused with its "1" selected: a first key replaces it.
    xs_type 3
    read_field || return
    [ "$XS_COPIED" = 3 ] || fail "typing 3 at start left the field at \"$XS_COPIED\", not \"3\"" || return
    close_cleanly
}

scenario_listing() {
    need xs_start_app "$BIN" "$RU" || return

    set_exponent 12
    xs_click "${XS_BUTTON_7_AT[@]}"
    read_memo || return
    same_lines "$XS_COPIED" "$(powers 7 12)" || { REASON="7^1..7^12: $REASON"; return 1; }

    set_exponent 150
    xs_click "${XS_BUTTON_97_AT[@]}"
    read_memo || return
    local lines last
    lines=$(printf '%s\n' "$XS_COPIED" | wc -l)
    last=${XS_COPIED##*$'\n'}
    ((lines == 150)) || fail "exponent 150 and base 97 listed $lines lines" || return
    ((${#last} == 299)) || fail "97^150 has ${#last} digits, not 299" || return
    same_lines "$XS_COPIED" "$(powers 97 150)" || { REASON="97^1..97^150: $REASON"; return 1; }

    set_exponent 500
    read_field || return
    [ "$XS_COPIED" = 150 ] || fail "typing 500 left the field at \"$XS_COPIED\", not \"150\"" || return
    close_cleanly
}

# Each background point on a fresh start: the first move there must reveal.
scenario_credits_ru() {
    local yy point
    yy=$((10#$(date +%Y) % 100))
    for point in "${BACKGROUND_POINTS[@]}"; do
        need xs_start_app "$BIN" "$RU" || return
        credits_hidden || fail "the credits are shown before any pointer move [$COUNTS]" || return
        hover_everything_but_background || return
        if ((yy < 10)); then
            NOTE="(reveal not checked: the year's last two digits, $yy, are below 10)"
        else
            # shellcheck disable=SC2086
            xs_move $point
            xs_poll 3000 credits_shown ||
                fail "the first move over the bare background, to client ($point), did not show the credits [$COUNTS]" || return
            xs_move 300 440
            xs_holds 300 credits_shown || fail "the credits did not stay [$COUNTS]" || return
        fi
        close_cleanly || return
    done
}

scenario_credits_en() {
    local point
    need xs_start_app "$BIN" "$EN" || return
    hover_everything_but_background || return
    for point in "${BACKGROUND_POINTS[@]}" "401 441" "21 299"; do
        # shellcheck disable=SC2086
        xs_move $point
        xs_holds 250 credits_hidden || fail "the credits appeared with $EN on a move to client ($point) [$COUNTS]" || return
    done
    xs_holds 500 credits_hidden || fail "the credits appeared with $EN [$COUNTS]" || return
    close_cleanly
}

# Alt+F4 is openbox's close binding: the window gets WM_DELETE_WINDOW.
scenario_close() {
    need xs_start_app "$BIN" "$RU" || return
    set_exponent 3
    xs_click "${XS_BUTTON_7_AT[@]}"
    xs_move "${BACKGROUND_POINTS[0]% *}" "${BACKGROUND_POINTS[0]#* }"
    xs_key alt+F4
    xs_poll 10000 xs_app_gone || fail "the window manager's Alt+F4 did not end the program within 10 s" || return
    close_cleanly
}

run_scenario() {
    local name=$1 started
    REASON="" NOTE=""
    started=$(xs_now_ms)
    if "$2"; then
        echo "PASS $name ($(($(xs_now_ms) - started)) ms)${NOTE:+ $NOTE}"
    else
        echo "FAIL $name: $REASON"
        failures=$((failures + 1))
    fi
    # A scenario that failed half-way leaves its program running.
    xs_close_app
}

xs_init
need xs_start_xvfb || { echo "FAIL setup: $REASON"; exit 1; }
need xs_start_wm || { echo "FAIL setup: $REASON"; exit 1; }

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
