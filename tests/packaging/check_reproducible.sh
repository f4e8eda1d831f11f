#!/usr/bin/env bash
# The package is reproducible: README's package section, run twice on copies
# of the source tree in two different folders, at two different times and
# with SOURCE_DATE_EPOCH unset, gives bit-identical .deb files. The build
# trees and anything else under build/ are left out of the copies.
#
#   bash check_reproducible.sh SOURCE_DIR SCRATCH_DIR VERSION
set -euo pipefail
export LC_ALL=C.UTF-8
src=$1 out=$2 version=$3
deb=qot2009_${version}_$(dpkg --print-architecture).deb

rm -rf "$out"
mkdir -p "$out"
# build NAME: copies the source tree to SCRATCH_DIR/NAME and runs README's
# package section there with a clean SOURCE_DATE_EPOCH.
build() {
    local dir=$out/$1
    mkdir -p "$dir"
    tar -C "$src" --exclude=./build --exclude=./.git -cf - . | tar -C "$dir" -xf -
    # The second copy's files get new times, as a later checkout's would.
    [ "$1" = first ] || find "$dir" -exec touch {} +
    if ! (cd "$dir" && env -u SOURCE_DATE_EPOCH cmake --preset release &&
        env -u SOURCE_DATE_EPOCH cmake --build --preset package) >"$out/$1.log" 2>&1; then
        tail -n 30 "$out/$1.log"
        echo "FAIL: the package section in $dir"
        exit 1
    fi
    [ -f "$dir/build/release/$deb" ] || { echo "FAIL: $dir wrote no $deb"; exit 1; }
}
build first
sleep 1
build second

a=$out/first/build/release/$deb b=$out/second/build/release/$deb
if cmp -s "$a" "$b"; then
    echo "PASS: $deb from $out/first and $out/second is bit-identical ($(sha256sum <"$a" | cut -c1-16)…)"
    rm -rf "$out/first" "$out/second"
    exit 0
fi
echo "FAIL: the two builds of $deb differ:"
for part in first second; do
    dir=$out/$part/build/release
    dpkg-deb --contents "$dir/$deb" >"$out/$part.contents"
    mkdir -p "$out/$part.x" && dpkg-deb --raw-extract "$dir/$deb" "$out/$part.x"
done
diff "$out/first.contents" "$out/second.contents" || true
(cd "$out/first.x" && find . -type f -exec sha256sum {} + | sort -k2) >"$out/first.sums"
(cd "$out/second.x" && find . -type f -exec sha256sum {} + | sort -k2) >"$out/second.sums"
diff "$out/first.sums" "$out/second.sums" || echo "(file contents and metadata the same; the archives differ)"
exit 1
