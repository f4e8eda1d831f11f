#!/usr/bin/env bash
# Runs COMMAND with DISPLAY set to a private Xvfb of its own, started and
# checked as every real-X script's is (scripts/x-session.sh), and ends the
# server once COMMAND has ended. Exits with COMMAND's status.
#
#   bash scripts/with-xvfb.sh [--screen WxHxD] COMMAND [ARG...]
set -euo pipefail
screen=()
if [ "${1:-}" = --screen ]; then
    screen=("$2")
    shift 2
fi
if [ $# -eq 0 ]; then
    echo "usage: $0 [--screen WxHxD] COMMAND [ARG...]" >&2
    exit 2
fi

# shellcheck source=scripts/x-session.sh
source "$(dirname "${BASH_SOURCE[0]}")/x-session.sh"
xs_begin Xvfb

xs_init
xs_start_xvfb "${screen[@]}" || { echo "FAIL setup: $XS_ERROR" >&2; exit 1; }
# In the background and tracked, so that the watchdog ends it too if this
# script is killed outright.
xs_spawn "$@"
status=0
wait "$XS_SPAWNED" || status=$?
exit "$status"
