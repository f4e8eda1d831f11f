#!/usr/bin/env bash
# Runs the test command (bash scripts/test.sh) again in a new minimal Debian 13
# (trixie) root, made for this run with debootstrap from the machine's Debian
# mirror, laid out as a developer's machine is: a clean copy of this source
# tree (no build/, no .git) at /src/project and the shared folder beside it at
# /src/shared. Nothing else of the machine goes into the root: it starts as
# debootstrap leaves it, and test.sh installs what it needs there itself.
#
#   bash scripts/test-debian13.sh [COMMAND]     default: bash scripts/test.sh
#
# Root only (debootstrap, chroot and mounts); works inside a chroot as well.
# The root sees the machine's /proc, /sys, /dev and /dev/pts, and the
# machine's /tmp/.X11-unix, so that X servers started inside it and outside it
# never take the same display number (their abstract sockets are shared by
# every root), and the machine's cache of the project's own builds
# (${XDG_CACHE_HOME:-$HOME/.cache}/qot2009: the static Qt for Windows, named
# by its release's source version) at the root's /root/.cache/qot2009, so a
# Qt built in one root serves the next. The command runs with a clean
# environment. Every way out unmounts and deletes the root. Exits with the
# command's status.
set -euo pipefail
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cmd=${1:-bash scripts/test.sh}
suite=trixie

[ "$(id -u)" -eq 0 ] || { echo "test-debian13: needs root (debootstrap, chroot, mount)" >&2; exit 2; }
[ -d "$src/../shared" ] || { echo "test-debian13: no shared folder beside the project ($src/../shared)" >&2; exit 2; }
shared=$(cd "$src/../shared" && pwd)
bash "$src/scripts/install-deps.sh" ci

# The machine's Debian mirror, as its apt sources name it.
sources=/etc/apt/sources.list.d/debian.sources
mirror=$(awk '/^URIs:/ { print $2; exit }' "$sources" 2>/dev/null || true)
mirror=${mirror:-http://deb.debian.org/debian}

work=$(mktemp -d "${TMPDIR:-/tmp}/debian13.XXXXXX")
root=$work/root
# What is mounted in the root, in order; unmounted in reverse. The root is
# deleted only once the machine's mount table shows nothing mounted under it:
# its /tmp/.X11-unix is the machine's own folder, which a delete through a
# mount would empty.
MOUNTED=()
mount_in_root() {
    local target=$1
    shift
    mount "$@" "$root/$target"
    MOUNTED+=("$target")
}
cleanup() {
    local status=$? i
    trap '' INT TERM HUP PIPE
    for ((i = ${#MOUNTED[@]} - 1; i >= 0; i--)); do
        umount -R "$root/${MOUNTED[i]}" 2>/dev/null || umount -l "$root/${MOUNTED[i]}" 2>/dev/null || true
    done
    if [ ! -r /proc/mounts ] || grep -qF " $root/" /proc/mounts; then
        echo "test-debian13: mounts may remain under $root; left it in place" >&2
    else
        rm -rf --one-file-system "$work"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

echo "Making a minimal Debian 13 root (debootstrap --variant=minbase $suite, $mirror)"
started=$SECONDS
if ! debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$work/debootstrap.log" 2>&1; then
    tail -n 30 "$work/debootstrap.log"
    echo "test-debian13: debootstrap failed" >&2
    exit 3
fi
echo "root made in $((SECONDS - started)) s"

# The root's apt sources: the machine's, for the new release; name lookups
# through the machine's resolver.
if [ -f "$sources" ]; then
    sed "s/\bbookworm\b/$suite/g" "$sources" >"$root/etc/apt/sources.list.d/debian.sources"
    rm -f "$root/etc/apt/sources.list"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"

mkdir -p "$root/src/project" "$root/src/shared"
tar -C "$src" --exclude=./build --exclude=./.git -cf - . | tar -C "$root/src/project" -xf -
cp -a "$shared/." "$root/src/shared/"

mkdir -p "$root/tmp/.X11-unix" /tmp/.X11-unix
chmod 1777 "$root/tmp" "$root/tmp/.X11-unix" /tmp/.X11-unix
cache=${XDG_CACHE_HOME:-$HOME/.cache}/qot2009
mkdir -p "$cache" "$root/root/.cache/qot2009"
mount_in_root proc -t proc proc
mount_in_root sys --rbind /sys
mount_in_root dev --bind /dev
mount_in_root dev/pts --bind /dev/pts
mount_in_root tmp/.X11-unix --bind /tmp/.X11-unix
mount_in_root root/.cache/qot2009 --bind "$cache"

echo "Running '$cmd' in the Debian 13 root"
started=$SECONDS
status=0
chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 CI=true DEBIAN_FRONTEND=noninteractive /bin/bash -c "cd /src/project && $cmd" </dev/null ||
    status=$?
echo "test-debian13: '$cmd' exited $status after $((SECONDS - started)) s"
# CTest's JUnit files outlive the root: build/debian13/PRESET-junit.xml here.
for junit in "$root"/src/project/build/*/junit.xml; do
    [ -f "$junit" ] || continue
    mkdir -p "$src/build/debian13"
    preset=$(basename "$(dirname "$junit")")
    cp "$junit" "$src/build/debian13/$preset-junit.xml"
done
exit "$status"
