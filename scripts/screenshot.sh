#!/usr/bin/env bash
# Makes the README's screenshot: the program (release preset) on a private
# Xvfb, in Russian, after listing 7^1..7^40, with the credits shown by a
# pointer move over the bare background. Saves to docs/screenshot.png, or to
# the path given as the first argument.
#
#   bash scripts/screenshot.sh [OUT.png]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/release"

out=${1:-$root/docs/screenshot.png}
case $out in /*) ;; *) out="$PWD/$out" ;; esac
mkdir -p "$(dirname "$out")"

bash "$root/scripts/install-deps.sh" build run headless </dev/null
(cd "$root" && cmake --preset release && cmake --build --preset release) </dev/null

# shellcheck source=scripts/x-session.sh
source "$root/scripts/x-session.sh"
xs_begin

die() {
    echo "screenshot: $*" >&2
    exit 1
}

# The memo's first line has text in it.
listed() {
    (($(xs_count_other "$XS_MEMO_BACKGROUND" "${XS_MEMO1_FIRST_LINE[@]}") > 0))
}

xs_init
xs_start_xvfb || die "$XS_ERROR"
xs_start_wm || die "$XS_ERROR"
# A run that judges nothing gives a slow or loaded machine a minute to show
# the window.
XS_WINDOW_MS=60000 xs_start_app "$build/app/qot2009" ru_RU.UTF-8 || die "$XS_ERROR"

xs_set_exponent 40
xs_click "${XS_BUTTON_7_AT[@]}"
xs_poll 5000 listed || die "the listing did not appear"
xs_move "${XS_BACKGROUND_AT[@]}"
xs_poll 5000 xs_credits_shown || die "the credits did not appear (they need a year 2010-2099)"

xs_shot "$out"
xs_close_app
echo "Screenshot saved to $out"
