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

# The screenshot is saved before the program is closed: a file there says the
# window came up as shown, and a failing status after it is the program's own.
rm -f -- "$out"
status=0
# Debian's interpreter, which has the desktop driver's modules (python3-xlib,
# python3-pil) whatever python3 comes first on PATH.
/usr/bin/python3 "$root/tools/desktop_driver" screenshot "$build/app/qot2009" \
    "$build/tools/layout_facts" "$out" --showcase || status=$?
[ -f "$out" ] || exit 1
echo "Screenshot saved to $out"
if [ "$status" != 0 ]; then
    echo "screenshot: the program ended with status $status" >&2
    exit 1
fi
