#!/usr/bin/env bash
# The menu entry: valid for desktop-file-validate with no warning or error
# (hints are allowed, save the one that two main categories draw), named by
# the application id, launching the installed program with the icon of the
# same name, and in exactly one of the menu's main categories, so that it
# shows once in the menu.
#
#   bash check_desktop_file.sh DESKTOP_FILE APP_ID
set -euo pipefail
export LC_ALL=C # byte-wise: sorting, and Cyrillic found by its UTF-8 lead bytes
file=$1 id=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[ "$(basename "$file")" = "$id.desktop" ] || fail "file name $(basename "$file"), expected $id.desktop"

if ! report=$(desktop-file-validate "$file" 2>&1); then
    fail "desktop-file-validate rejects the file"
fi
[ -n "$report" ] && echo "$report"
if grep -Eq ': (error|warning): ' <<<"$report"; then
    fail "desktop-file-validate reports warnings or errors"
fi

# value KEY: the value of KEY in the [Desktop Entry] group, or nothing.
value() {
    awk -v key="$1" '
        /^\[/ { in_entry = ($0 == "[Desktop Entry]") }
        in_entry && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
    ' "$file"
}

cyrillic=$'[\xd0-\xd3][\x80-\xbf]' # a letter of U+0400..U+04FF
while IFS='|' read -r key want; do
    got=$(value "$key")
    case $want in
        '~ru') grep -q "$cyrillic" <<<"$got" || fail "$key='$got' is not in Russian" ;;
        *) [ "$got" = "$want" ] || fail "$key='$got', expected '$want'" ;;
    esac
done <<TABLE
Type|Application
Exec|qot2009
Icon|$id
Terminal|false
StartupWMClass|qot2009
Categories|Education;Math;
Name|~ru
Name[ru]|~ru
GenericName|~ru
GenericName[ru]|~ru
Comment|~ru
Comment[ru]|~ru
TABLE

# The freedesktop.org menu's main categories: a menu shows an entry under
# each one it names, so an entry names exactly one.
MAIN="AudioVideo Audio Video Development Education Game Graphics Network Office Science Settings System Utility"
mapfile -t main < <(value Categories | tr ';' '\n' | grep -xF -f <(tr ' ' '\n' <<<"$MAIN") || true)
[ "${#main[@]}" -eq 1 ] || fail "main categories: ${main[*]:-none}; expected exactly one"
grep -q 'more than one main category' <<<"$report" && fail "desktop-file-validate: more than one main category"

[ "$failures" -eq 0 ] && echo "PASS: $file"
exit $((failures > 0))
