#!/usr/bin/env bash
# Builds the Debian package from the build tree into a scratch folder and
# checks its control fields and contents: the Depends that dpkg-shlibdeps
# finds and the ones it cannot see, and exactly the files of
# installed-files.txt under /usr, owned by root.
#
#   bash check_deb.sh BUILD_DIR SCRATCH_DIR FILE_LIST VERSION
set -euo pipefail
export LC_ALL=C # byte-wise: sorting, and Cyrillic found by its UTF-8 lead bytes
build=$1 out=$2 list=$3 version=$4
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# shellcheck source=build_deb.sh
source "$(dirname "${BASH_SOURCE[0]}")/build_deb.sh"
build_deb "$build" "$out" "$version"
deb=$DEB
arch=$(dpkg --print-architecture)
dpkg-deb --info "$deb"

field() { dpkg-deb --field "$deb" "$1"; }
while IFS='|' read -r name want; do
    got=$(field "$name")
    [ "$got" = "$want" ] || fail "$name: '$got', expected '$want'"
done <<TABLE
Package|qot2009
Version|$version
Architecture|$arch
Section|math
TABLE
[ -n "$(field Maintainer)" ] || fail "no Maintainer"

# Depends, one package name a line.
mapfile -t depends < <(field Depends | tr ',' '\n' | sed -e 's/(.*)//' -e 's/|.*//' -e 's/[[:space:]]//g')
for want in fonts-liberation2 qt6-translations-l10n libqt6widgets6 libqt6gui6 libc6; do
    printf '%s\n' "${depends[@]}" | grep -qx "$want" || fail "Depends lacks $want"
done

description=$(field Description)
grep -q '[A-Za-z]' <<<"$(head -1 <<<"$description")" || fail "the summary line is not in English"
grep -q $'[\xd0-\xd3][\x80-\xbf]' <<<"$description" || fail "the description has no Russian text"

# Contents: "perms owner/group size date time ./path".
contents=$(dpkg-deb --contents "$deb")
mapfile -t shipped < <(awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' <<<"$contents" | sort)
mapfile -t expected < <(sed -e 's/#.*//' -e 's/[[:space:]]*$//' "$list" | grep -v '^$' | sort)
for path in $(comm -23 <(printf '%s\n' "${expected[@]}") <(printf '%s\n' "${shipped[@]}")); do
    fail "not in the package: /usr/$path"
done
for path in $(comm -13 <(printf '%s\n' "${expected[@]}") <(printf '%s\n' "${shipped[@]}")); do
    fail "in the package but not expected: $path"
done
awk '$2 != "root/root" { print "FAIL: " $6 " owned by " $2; bad = 1 } END { exit bad }' <<<"$contents" ||
    failures=$((failures + 1))
grep -Eq '^-rwxr-xr-x .* \./usr/bin/qot2009$' <<<"$contents" || fail "/usr/bin/qot2009 is not -rwxr-xr-x"

[ "$failures" -eq 0 ] && echo "PASS: $(basename "$deb")"
exit $((failures > 0))
