#!/usr/bin/env bash
# The built program in environments a user's session might hand it: no locale
# settings, C and POSIX, an unknown locale name, an invalid time zone, the
# clock in 1970 and in 2100, no HOME and a read-only HOME. In each, on a real
# X server (Xvfb + openbox), the program must show its window with the right
# caption, list 7^1..7^12 exactly, and reveal the credits at the first move
# over the bare background exactly when the date test says so for that
# environment's short date; and it must write no file of its own.
#
#   bash tests/hardening/hostile_env_test.sh PATH/TO/qot2009 PATH/TO/date_probe
#
# QOT_SANITIZED=1 in the environment says the program is a sanitizer build
# (CTest sets it from the build).
#
# The date test reads characters 9-10 of today's short date. The date this
# script expects is made with date(1) from the environment's locale family
# (Russian: dd.MM.yyyy; C, POSIX, no setting and unknown names: Qt's C
# locale, d MMM yyyy), and the probe checks that Qt renders it that way there.
#
# Every run is traced with strace; every path opened for writing, created,
# renamed or removed must be on the allow-list below.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# shellcheck source=scripts/x-session.sh
source "$here/../../scripts/x-session.sh"
if [ $# -ne 2 ]; then
    echo "usage: $0 PATH/TO/qot2009 PATH/TO/date_probe" >&2
    exit 2
fi
BIN=$(xs_executable "$1")
PROBE=$(xs_executable "$2")
xs_begin Xvfb openbox xdotool xprop xwininfo import xclip wmctrl bc timeout strace faketime date

failures=0
TRACE=""     # strace output prefix of the current run (one file a process)
ENV_HOME=""  # the HOME the current run was given, if any
FAKED_CLOCK=no
# The program starts more slowly under strace (x-session.sh reads this).
# shellcheck disable=SC2034
XS_WINDOW_MS=30000

# ---- What the environment should make of today ----------------------------

# expected_date FAMILY ENV...: today's short date as the locale family writes
# it, from date(1) run in the same environment (clock and time zone). ENV may
# end in a command that runs the next one (faketime -f ...).
expected_date() {
    local family=$1
    shift
    case $family in
    ru) env -i "$@" date +%d.%m.%Y ;;
    c) env -i "$@" date '+%-d %b %Y' ;; # glibc's C names are Qt's C names
    esac
}

# arms TEXT: true when characters 9-10 read 10 or more, as the program reads
# them: leading blanks skipped, then the digits there are.
arms() {
    local s=${1:8:2} digits
    s=${s#"${s%%[! ]*}"}
    digits=${s%%[!0-9]*}
    [ -n "$digits" ] && ((10#$digits >= 10))
}

# ---- The program under strace ---------------------------------------------

# start_traced NAME ENV...: the program under strace in exactly the
# environment given (nothing inherited), its window up, settled and painted.
start_traced() {
    TRACE="$XS_DIR/$1.trace"
    shift
    xs_start_app "$BIN" "" strace -f -ff -qq -o "$TRACE" -e trace=openat,open,creat,mkdir,rename,unlink \
        -e signal=none env -i "$@"
}

# Lines on stderr that come from Qt or fontconfig about the environment
# itself, not from the program: Qt's switch from a non-UTF-8 locale, a cache
# fontconfig cannot write, and the keyboard compose table that libxkbcommon
# has for no unknown locale.
stderr_noise() {
    grep -v -E \
        -e '^Detected locale "C" with character encoding "ANSI_X3\.4-1968", which is not UTF-8\.$' \
        -e '^Qt depends on a UTF-8 locale, and has switched to "C\.UTF-8" instead\.$' \
        -e '^If this causes problems, reconfigure your locale\. See the locale\(1\) manual$' \
        -e '^for more information\.$' \
        -e '^Fontconfig error: No writable cache directories$' \
        -e '^QStandardPaths: .*$' \
        -e '^qt\.xkb\.compose: failed to create compose table$' \
        "$1" || true
}

# ---- Files the run wrote ---------------------------------------------------

# written_paths: "call path result" for every open for writing, creation,
# rename and removal in the trace, of every process the run started.
written_paths() {
    cat "$TRACE".* 2>/dev/null | awk '
        /^(openat|open)\(/ && /O_WRONLY|O_RDWR|O_CREAT|O_TRUNC/ { print }
        /^(creat|mkdir|rename|unlink)\(/ { print }' |
        sed -E 's/^([a-z]+)\((AT_FDCWD, )?"([^"]*)"(, "([^"]*)")?.*\) += (-?[0-9]+).*$/\1 \3 \6 \5/'
}

# allowed PATH: paths Qt, fontconfig and the test's own tools may write.
allowed() {
    local path=$1
    case $path in
    # The null device and the terminal are no files.
    /dev/null | /dev/tty) return 0 ;;
    # Mesa opens the render node read-write when Qt probes for OpenGL.
    /dev/dri/*) return 0 ;;
    esac
    if [ "$FAKED_CLOCK" = yes ]; then
        case $path in
        # libfaketime keeps the faked clock in shared memory and guards it
        # with a semaphore, which glibc makes under a temporary name first.
        /dev/shm/faketime_shm_* | /dev/shm/sem.faketime_sem_* | /dev/shm/sem.??????) return 0 ;;
        esac
    fi
    if [ -n "$ENV_HOME" ]; then
        case $path in
        # fontconfig's per-user cache (~/.cache/fontconfig), and the
        # directories on the way to it.
        "$ENV_HOME/.cache" | "$ENV_HOME/.cache/fontconfig" | "$ENV_HOME/.cache/fontconfig/"*) return 0 ;;
        esac
    fi
    case $path in
    # Qt's private runtime directory (XDG_RUNTIME_DIR), given to the run.
    "$XS_DIR/runtime" | "$XS_DIR/runtime/"*) return 0 ;;
    esac
    return 1
}

check_written() {
    local call path result to bad=""
    while read -r call path result to; do
        [ -n "$call" ] || continue
        allowed "$path" && { [ -z "$to" ] || allowed "$to"; } && continue
        bad+=" $call($path${to:+ -> $to})=$result"
    done < <(written_paths)
    [ -z "$bad" ] || xs_fail "wrote outside the allow-list:$bad"
}

# ---- One environment -------------------------------------------------------

# run_env NAME FAMILY ENV...: the whole check in one environment.
run_env() {
    local title=$1 family=$2
    shift 2
    local name="env$XS_APP_RUNS" want probe should_arm started
    started=$(xs_now_ms)
    XS_ERROR=""
    ENV_HOME=""
    FAKED_CLOCK=no
    local arg
    for arg in "$@"; do
        case $arg in
        HOME=*) ENV_HOME=${arg#HOME=} ;;
        faketime) FAKED_CLOCK=yes ;;
        esac
    done

    want=$(expected_date "$family" "$@") || { xs_fail "date(1) failed"; return 1; }
    probe=$(env -i "$@" "$PROBE" 2>"$XS_DIR/$name.probe.err") || { xs_fail "the date probe failed"; return 1; }
    [ "$probe" = "$want" ] ||
        xs_fail "Qt renders today as \"$probe\" here ($(cat "$XS_DIR/$name.probe.err")), the test expects \"$want\"" || return 1
    should_arm=no
    if arms "$want"; then should_arm=yes; fi

    start_traced "$name" "$@" || return 1
    xs_has_caption || return 1

    xs_set_exponent 12
    xs_click "${XS_BUTTON_7_AT[@]}"
    xs_need xs_copy_from $((XS_MEMO1_AT[0] + RANDOM % 50)) $((XS_MEMO1_AT[1] + RANDOM % 50)) || return 1
    [ "$XS_COPIED" = "$(xs_powers 7 12)" ] || xs_fail "the list of 7^1..7^12 reads \"$(head -c 80 <<<"$XS_COPIED")...\"" || return 1

    xs_credits_hidden || xs_fail "the credits show before any move over the background [$XS_COUNTS]" || return 1
    xs_move "${XS_BACKGROUND_AT[@]}"
    if [ $should_arm = yes ]; then
        xs_poll 5000 xs_credits_shown ||
            xs_fail "\"$want\" arms the credits, but a move over the background did not show them [$XS_COUNTS]" || return 1
    else
        xs_holds 600 xs_credits_hidden || xs_fail "\"$want\" does not arm the credits, but they appeared [$XS_COUNTS]" || return 1
    fi

    xs_close_app
    [ "$APP_STATUS" = 0 ] || xs_fail "the program ended with status $APP_STATUS" || return 1
    local noise
    noise=$(stderr_noise "$APP_ERR")
    [ -z "$noise" ] || xs_fail "the program wrote to stderr: $(head -c 300 <<<"$noise")" || return 1
    check_written || return 1
    echo "PASS $title: \"$want\", credits $([ $should_arm = yes ] && echo revealed || echo stay hidden)," \
        "allowed writes: $(written_paths | awk '{ print $2 }' | sort -u | tr '\n' ' ') ($(($(xs_now_ms) - started)) ms)"
}

attempt() {
    if ! run_env "$@"; then
        echo "FAIL $1: ${XS_ERROR:-failed}"
        failures=$((failures + 1))
        xs_close_app
    fi
}

xs_init
xs_start_xvfb || { echo "FAIL setup: $XS_ERROR"; exit 1; }
xs_start_wm || { echo "FAIL setup: $XS_ERROR"; exit 1; }

# A sanitizer build keeps its options, but LeakSanitizer cannot work under
# strace (the sanitizer test suite checks for leaks); libfaketime is preloaded
# ahead of ASan's runtime, which ASan accepts only when told to.
SAN=()
for var in UBSAN_OPTIONS LSAN_OPTIONS; do
    [ -z "${!var:-}" ] || SAN+=("$var=${!var}")
done
FAKETIME_SAN=()
if [ "${QOT_SANITIZED:-0}" = 1 ]; then
    SAN+=(ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0")
    FAKETIME_SAN=(ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0")
fi

mkdir -p "$XS_DIR/homes"
home() {
    local dir="$XS_DIR/homes/$1"
    mkdir -p "$dir"
    echo "$dir"
}
BASE=(PATH="$PATH" DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$XS_DIR/runtime" QT_QPA_PLATFORM=xcb "${SAN[@]}")
RU=(LC_ALL=ru_RU.UTF-8 LANG=ru_RU.UTF-8)
readonly_home=$(home readonly)
chmod 555 "$readonly_home"

# fontconfig writes its system cache (/var/cache/fontconfig, which root may
# write) at the first start of any client after fonts were installed: a write
# that is fontconfig's, made once, not the program's. One untraced start first
# warms it, so that the verdict is the same on a warm or a cold cache. It
# judges nothing, so it gives a slow or loaded machine two minutes.
XS_WINDOW_MS=120000 xs_start_app "$BIN" "" env -i "${BASE[@]}" HOME="$(home warm)" ||
    { echo "FAIL setup: the untraced start that warms the font cache: $XS_ERROR"; exit 1; }
xs_close_app

attempt "no LANG, no LC_ALL" c "${BASE[@]}" HOME="$(home unset)"
attempt "LC_ALL=C" c "${BASE[@]}" HOME="$(home c)" LC_ALL=C
attempt "LC_ALL=POSIX" c "${BASE[@]}" HOME="$(home posix)" LC_ALL=POSIX
attempt "LC_ALL=xx_YY.UTF-8 (unknown)" c "${BASE[@]}" HOME="$(home unknown)" LC_ALL=xx_YY.UTF-8
attempt "TZ=Invalid/Zone" ru "${BASE[@]}" HOME="$(home tz)" "${RU[@]}" TZ=Invalid/Zone
# The faked clock starts at the given time and runs on ("@"): a frozen clock
# would stop the program's timer. Files keep their real times (NO_FAKE_STAT),
# as on a machine whose clock is wrong; shifted times would make fontconfig
# rebuild the system's font caches.
attempt "clock at 1970-01-01" ru "${BASE[@]}" HOME="$(home 1970)" "${RU[@]}" "${FAKETIME_SAN[@]}" NO_FAKE_STAT=1 \
    faketime -f '@1970-01-01 12:00:00'
attempt "clock at 2100-01-01" ru "${BASE[@]}" HOME="$(home 2100)" "${RU[@]}" "${FAKETIME_SAN[@]}" NO_FAKE_STAT=1 \
    faketime -f '@2100-01-01 12:00:00' 
attempt "no HOME" ru "${BASE[@]}" "${RU[@]}"
attempt "read-only HOME" ru "${BASE[@]}" HOME="$readonly_home" "${RU[@]}"

chmod 755 "$readonly_home"
if ((failures > 0)); then
    echo "$failures environment(s) failed"
    exit 1
fi
echo "all environments passed"
