#!/usr/bin/env bash
# Debian's own checks on the package: lintian finds no error and no warning
# in the .deb that the build tree makes (tags of lower severity, infos and
# pedantic ones, are printed and allowed).
#
#   bash check_lintian.sh BUILD_DIR SCRATCH_DIR VERSION
set -euo pipefail
export LC_ALL=C.UTF-8
build=$1 out=$2 version=$3

# shellcheck source=build_deb.sh
source "$(dirname "${BASH_SOURCE[0]}")/build_deb.sh"
build_deb "$build" "$out" "$version"
deb=$DEB

# lintian warns on stderr that it runs as root; its verdict is its tags.
echo "$(lintian --version), on $(. /etc/os-release && echo "$PRETTY_NAME")"
tags=$(lintian --display-level '>=pedantic' "$deb" 2>"$out/lintian.stderr") || true
[ -n "$tags" ] && echo "$tags"
if grep -Eq '^[EW]: ' <<<"$tags"; then
    echo "FAIL: lintian reports errors or warnings on $(basename "$deb")"
    exit 1
fi
if grep -vq 'running with root privileges is not recommended' "$out/lintian.stderr"; then
    cat "$out/lintian.stderr"
    echo "FAIL: lintian did not run"
    exit 1
fi
echo "PASS: lintian reports no error or warning on $(basename "$deb")"
