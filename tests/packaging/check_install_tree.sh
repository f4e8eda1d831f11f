#!/usr/bin/env bash
# Installs the build tree into a scratch prefix and checks what arrives:
# exactly the files of installed-files.txt, the program executable, each
# hicolor PNG of the size its folder names, and the desktop entry and
# AppStream metadata pointing at an installed icon and desktop file.
#
#   bash check_install_tree.sh BUILD_DIR SCRATCH_DIR FILE_LIST APP_ID
set -euo pipefail
export LC_ALL=C # byte-wise: sorting, and Cyrillic found by its UTF-8 lead bytes
build=$1 prefix=$2 list=$3 id=$4
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$prefix"
mkdir -p "$prefix"
cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log"; echo "FAIL: cmake --install"; exit 1; }

mapfile -t expected < <(sed -e 's/#.*//' -e 's/[[:space:]]*$//' "$list" | grep -v '^$' | sort)
mapfile -t installed < <(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)
for path in $(comm -23 <(printf '%s\n' "${expected[@]}") <(printf '%s\n' "${installed[@]}")); do
    fail "not installed: $path"
done
for path in $(comm -13 <(printf '%s\n' "${expected[@]}") <(printf '%s\n' "${installed[@]}")); do
    fail "installed but not expected: $path"
done

[ -x "$prefix/bin/qot2009" ] || fail "bin/qot2009 is not executable"

# png_size FILE: "WIDTHxHEIGHT" from the PNG header.
png_size() {
    local signature w h
    signature=$(od -An -tx1 -N8 "$1" | tr -d ' \n')
    [ "$signature" = 89504e470d0a1a0a ] || { echo "not-a-png"; return; }
    read -r w h < <(od -An -tu4 --endian=big -j16 -N8 "$1")
    echo "${w}x${h}"
}
for png in "$prefix"/share/icons/hicolor/*/apps/*.png; do
    folder=$(basename "$(dirname "$(dirname "$png")")")
    size=$(png_size "$png")
    [ "$size" = "$folder" ] || fail "${png#"$prefix"/} is $size"
done
svg=$prefix/share/icons/hicolor/scalable/apps/$id.svg
[ -f "$svg" ] && { grep -q '<svg' "$svg" || fail "${svg#"$prefix"/} is not an SVG"; }

# The names that tie the files together resolve inside the tree.
desktop=$prefix/share/applications/$id.desktop
if [ -f "$desktop" ]; then
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    [ -n "$(find "$prefix/share/icons/hicolor" -path "*/apps/$icon.png" -o -path "*/apps/$icon.svg")" ] ||
        fail "Icon=$icon names no installed icon"
    exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    [ -x "$prefix/bin/$exec_name" ] || fail "Exec=$exec_name names no installed program"
fi
metainfo=$prefix/share/metainfo/$id.metainfo.xml
if [ -f "$metainfo" ]; then
    launchable=$(sed -n 's/.*<launchable type="desktop-id">\(.*\)<\/launchable>.*/\1/p' "$metainfo")
    [ -f "$prefix/share/applications/$launchable" ] || fail "launchable '$launchable' is not installed"
fi

[ "$failures" -eq 0 ] && echo "PASS: ${#installed[@]} files installed as listed"
exit $((failures > 0))
