#!/usr/bin/env bash
# Builds the static Qt for 64-bit Windows (x86_64-w64-mingw32) that the
# program and its tests link against, from Debian's own qt6-base source
# package of the release this machine runs (6.4.2 on Debian 12, 6.8.2 on
# Debian 13), with that release's host Qt tools (qt6-base-dev-tools, the same
# version; Debian 13's hold syncqt in /usr/lib/qt6/libexec) and CMake
# packages (qt6-base-dev, Qt6HostInfo among them) as the host tools. Nothing comes from
# anywhere but Debian's archive; the machine's apt configuration stays
# untouched (a private deb-src list, private package lists).
#
#   bash scripts/build-qt-windows.sh [-j JOBS] [-- EXTRA-CMAKE-OPTION...]
#   bash scripts/build-qt-windows.sh --print-prefix [-- EXTRA-CMAKE-OPTION...]
#
# Installs under ${XDG_CACHE_HOME:-$HOME/.cache}/qot2009/qt-windows/, in a
# folder named by the source version and a digest of the configure options
# and the toolchain file: a second run reuses it, a changed option builds
# anew. Prints the prefix as its last line. Jobs: -j, else QOT_QT_JOBS, else
# nproc. --print-prefix prints where that Qt is (or would be) and builds
# nothing. Needs the windows role of scripts/debian-packages.txt.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
toolchain=$here/../cmake/mingw-w64.cmake

jobs=${QOT_QT_JOBS:-$(nproc)}
print_prefix=0
extra=()
while [ $# -gt 0 ]; do
    case $1 in
    -j) jobs=$2; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    --jobs=*) jobs=${1#--jobs=}; shift ;;
    --print-prefix) print_prefix=1; shift ;;
    --) shift; extra=("$@"); break ;;
    *) echo "build-qt-windows: unknown argument '$1'" >&2; exit 2 ;;
    esac
done
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "build-qt-windows: jobs must be a positive number, not '$jobs'" >&2; exit 2; }

# The smallest Qt the program and its tests need: Core, Gui, Widgets, the
# windows platform plugin, the styles, accessibility, testlib and the
# offscreen plugin. tabletevent: Debian's source drops the third-party tablet
# headers the windows plugin would include. directwrite3: without direct2d,
# 6.4 would link a font database class it does not compile. dynamicgl: with
# opengl off, the windows plugin would still ask the dynamic GL loader.
options=(
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=OFF
    -DFEATURE_static_runtime=ON
    -DQT_HOST_PATH=/usr
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++
    -DQT_BUILD_EXAMPLES=OFF
    -DQT_BUILD_TESTS=OFF
)
version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev-tools 2>/dev/null) || {
    echo "build-qt-windows: qt6-base-dev-tools is not installed (bash scripts/install-deps.sh windows)" >&2
    exit 2
}
for feature in network sql dbus printsupport concurrent xml opengl vulkan direct2d jpeg gif ico zstd icu \
    pkg_config tabletevent directwrite3 dynamicgl; do
    # From 6.8 on (Debian 13) the font database compiles its font file
    # loader only with direct2d, which it then keeps; directwrite3 stays
    # off, so GDI's font database serves, as in 6.4.
    [[ $feature = direct2d && $version != 6.4.* ]] && continue
    options+=("-DFEATURE_$feature=OFF")
done
options+=("${extra[@]}")
digest=$( (printf '%s\n' "$version" "${options[@]}"; cat "$toolchain") | sha256sum | cut -c1-12)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/qot2009/qt-windows
prefix=$cache/${version//[:~]/_}-$digest
if [ "$print_prefix" = 1 ]; then
    echo "$prefix"
    exit 0
fi
# One build of a prefix at a time: a second run of the same version and
# options (another stage, a root sharing this cache) waits for the first and
# then reuses what it installed.
mkdir -p "$cache"
exec 9>"$cache/$digest.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
    echo "build-qt-windows: reusing $prefix"
    echo "$prefix"
    exit 0
fi

# Debian's source package, the host tools' version, through a private list
# made from the machine's own Debian sources.
work=$cache/work-$digest
rm -rf "$work" "$prefix"
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
. /etc/os-release
deb_src_lines() {
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        # One deb822 stanza a paragraph: one deb-src line for each URI and suite.
        awk 'function flush() {
                 if (types ~ /(^| )deb( |$)/) {
                     n = split(uris, u, " "); m = split(suites, s, " ")
                     for (i = 1; i <= n; i++) for (j = 1; j <= m; j++)
                         print "deb-src" (key ? " [signed-by=" key "]" : "") " " u[i] " " s[j] " " comps
                 }
                 types = uris = suites = comps = key = ""
             }
             /^[[:space:]]*$/ { flush(); next }
             /^Types:/ { sub(/^Types:[[:space:]]*/, ""); types = $0 }
             /^URIs:/ { sub(/^URIs:[[:space:]]*/, ""); uris = $0 }
             /^Suites:/ { sub(/^Suites:[[:space:]]*/, ""); suites = $0 }
             /^Components:/ { sub(/^Components:[[:space:]]*/, ""); comps = $0 }
             /^Signed-By:/ { sub(/^Signed-By:[[:space:]]*/, ""); key = $0 }
             END { flush() }' "$file"
    done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        sed -n -e 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file"
    done
}
deb_src_lines | grep -F " $VERSION_CODENAME" >"$work/sources.list" || true
[ -s "$work/sources.list" ] ||
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $VERSION_CODENAME main" >"$work/sources.list"
apt_private=(-o "Dir::Etc::SourceList=$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache" -o Debug::NoLocking=1)
# apt's download user cannot write into a private folder of root's.
[ "$(id -u)" -ne 0 ] || apt_private+=(-o APT::Sandbox::User=root)
echo "build-qt-windows: fetching qt6-base $version (Debian $VERSION_CODENAME)"
apt-get "${apt_private[@]}" -qq update
(cd "$work/src" && apt-get "${apt_private[@]}" -qq source --download-only "qt6-base=$version")
dsc=$(ls "$work"/src/qt6-base_*.dsc)
dpkg-source --no-check -x "$dsc" "$work/src/qtbase" >/dev/null

echo "build-qt-windows: configuring (${#options[@]} options), building with $jobs jobs"
cmake -G Ninja -S "$work/src/qtbase" -B "$work/build" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" "${options[@]}" >"$work/configure.log" 2>&1 || {
    tail -n 40 "$work/configure.log" >&2
    exit 1
}
cmake --build "$work/build" --parallel "$jobs"
cmake --install "$work/build" >/dev/null
# Qt's licences and Debian's copyright file, for whatever ships linked with it.
mkdir -p "$prefix/share/licenses/qtbase"
cp "$work"/src/qtbase/LICENSES/*.txt "$work/src/qtbase/debian/copyright" "$prefix/share/licenses/qtbase/"
touch "$prefix/.complete"
rm -rf "$work"
echo "build-qt-windows: installed $(du -sh "$prefix" | cut -f1) in $prefix"
echo "$prefix"
