#!/usr/bin/env bash
# The built program under valgrind's memcheck on a real X server (Xvfb +
# openbox): start-up, the largest listing (exponent 150, base 97), the
# credits reveal and a close through the window manager. Fails when any
# definitely or indirectly lost block was allocated from the program's own
# code, or when memcheck reports anything the suppression file does not
# cover.
#
#   bash tests/hardening/valgrind_test.sh PATH/TO/qot2009 PATH/TO/valgrind.supp SOURCE_DIR
#
# SOURCE_DIR is the repository's root: a frame in its app/, window/,
# toolkit/, pictures/, arith/ or common/ is the program's own. With
# QOT_VALGRIND_LOG set, memcheck's whole log (with a suppression for each
# report) is copied there.
#
# The suppression file holds only reports whose stacks lie wholly in Qt,
# fontconfig, freetype, glib and the X libraries.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# shellcheck source=scripts/x-session.sh
source "$here/../../scripts/x-session.sh"
if [ $# -ne 3 ]; then
    echo "usage: $0 PATH/TO/qot2009 PATH/TO/valgrind.supp SOURCE_DIR" >&2
    exit 2
fi
BIN=$(xs_executable "$1")
SUPP=$(readlink -f "$2")
SRC=$(readlink -f "$3")
[ -r "$SUPP" ] || { echo "FAIL setup: cannot read $SUPP" >&2; exit 1; }
xs_begin valgrind Xvfb openbox xdotool xprop xwininfo import xclip wmctrl bc timeout

# A frame in the program's own sources (memcheck prints full paths).
OUR_SOURCES="\\($(sed 's/[.[\*^$]/\\&/g' <<<"$SRC")/(app|window|toolkit|pictures|arith|common)/[^ ]+\\.(cpp|h):[0-9]+\\)"
# memcheck's own exit status for "errors found".
ERRORS_FOUND=99

keep_log() {
    [ -z "${QOT_VALGRIND_LOG:-}" ] || [ -z "${LOG:-}" ] || [ ! -f "$LOG" ] || cp "$LOG" "$QOT_VALGRIND_LOG"
}

die() {
    keep_log
    echo "FAIL $*"
    [ -z "${LOG:-}" ] || [ ! -s "$LOG" ] || tail -n 40 "$LOG"
    exit 1
}

xs_init
XS_ERROR=""
xs_start_xvfb || die "setup: $XS_ERROR"
xs_start_wm || die "setup: $XS_ERROR"
# One log a process: the program may fork a helper (D-Bus's autolaunch when
# there is no session bus) whose exit memcheck would report as well.
LOG=""

# The credits arm when characters 9-10 of the Russian short date, the year's
# last two digits, read 10 or more; in years when they do not, the clock is
# set to a day when they do.
CLOCK=()
if (($(date +%y | sed 's/^0//') < 10)); then
    CLOCK=(LD_PRELOAD="$(dirname "$(command -v faketime)")/../lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
           FAKETIME="@2010-03-15 12:00:00" NO_FAKE_STAT=1)
fi

started=$(xs_now_ms)
# Qt starts slowly under memcheck: up to two minutes for the window, half a
# minute each for it to settle and to be painted (x-session.sh reads these).
# shellcheck disable=SC2034
XS_WINDOW_MS=120000 XS_SETTLE_MS=30000
# memcheck runs the program in the process it was started as (env execs it).
xs_start_app "$BIN" ru_RU.UTF-8 env HOME="$XS_DIR/home" "${CLOCK[@]}" \
    valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect \
    --errors-for-leak-kinds=definite,indirect --error-exitcode=$ERRORS_FOUND \
    --num-callers=40 --fullpath-after= --suppressions="$SUPP" --gen-suppressions=all \
    --log-file="$XS_DIR/memcheck.%p.log" || { LOG="$XS_DIR/memcheck.$APP_PID.log"; die "under valgrind: $XS_ERROR"; }
LOG="$XS_DIR/memcheck.$APP_PID.log"
echo "window up after $(($(xs_now_ms) - started)) ms"

xs_set_exponent 150
xs_click "${XS_BUTTON_97_AT[@]}"
# The listing is read back, so that it is known to have been made in full.
xs_copy_from "${XS_MEMO1_AT[@]}" || die "reading the list: $XS_ERROR"
[ "$XS_COPIED" = "$(xs_powers 97 150)" ] || die "the list is not 97^1..97^150"
xs_move "${XS_BACKGROUND_AT[@]}"
xs_poll 30000 xs_credits_shown || die "the credits did not show after a move over the background [$XS_COUNTS]"

xs_close_app
echo "closed after $(($(xs_now_ms) - started)) ms, status $APP_STATUS"
keep_log
[ -s "$LOG" ] || die "memcheck wrote no log"
grep -q "ERROR SUMMARY" "$LOG" || die "memcheck's log has no summary (did the program end normally?)"

# Loss records and error reports: each starts at a "==PID== " line with text
# after it and runs to the next blank "==PID==" line.
records() {
    awk '
        { sub(/^==[0-9]+== ?/, "") }
        /^$/ { if (r != "") print r; r = ""; next }
        { r = r (r == "" ? "" : " | ") $0 }
        END { if (r != "") print r }' "$LOG"
}

ours=$(records | grep -E '(definitely|indirectly) lost|Invalid|uninitialised|Mismatched' | grep -E "$OUR_SOURCES" || true)
if [ -n "$ours" ]; then
    echo "FAIL memcheck reports loss or misuse in the program's own code:"
    printf '%s\n\n' "$ours" | sed 's/ | /\n    /g' | head -n 120
    exit 1
fi
summary=$(grep -E "definitely lost:|indirectly lost:|ERROR SUMMARY:" "$LOG" | sed 's/^==[0-9]*== *//')
if [ "$APP_STATUS" = "$ERRORS_FOUND" ]; then
    echo "FAIL memcheck reports errors the suppression file does not cover (none in the program's own code):"
    records | grep -E '(definitely|indirectly) lost|Invalid|uninitialised|Mismatched' | sed 's/ | /\n    /g' | head -n 80
    echo "$summary"
    exit 1
fi
[ "$APP_STATUS" = 0 ] || die "the program ended with status $APP_STATUS"
echo "$summary"
echo "PASS no definitely or indirectly lost block from the program's code ($(($(xs_now_ms) - started)) ms)"
