#!/usr/bin/env bash
# CI's Windows stage, on this machine's Debian 12:
#   1. the static Qt for Windows (scripts/build-qt-windows.sh; cached);
#   2. the windows preset: the program for 64-bit Windows and the C++ suites
#      that need neither GMP nor POSIX, run under wine64;
#   3. the exe imports only Windows' own DLLs and carries its version
#      resource and manifest;
#   4. the zip and the installer, each built in two trees, are the same to
#      the bit;
#   5. the program and its installer under Wine on Xvfb, driven from outside
#      (tests/wine), against the host build tree build/ci (made here when it
#      is missing).
#
#   bash scripts/test-windows.sh [--if-supported]
#
# Jobs: QOT_JOBS (default nproc) for every build and test run; QOT_QT_JOBS
# for Qt's build (default QOT_JOBS). Debian 12 only: Debian 13's Qt 6.8.2
# source wants a syncqt host tool that Debian's host tools do not ship, so on
# any other release the stage stops at once with status 2 (with
# --if-supported, as .ci/run calls it, with status 0 after saying why).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=${QOT_JOBS:-$(nproc)}
started=$SECONDS
step() { echo "== $* (at $((SECONDS - started)) s)"; }

# --if-supported (CI's stage): on another release, say why and succeed.
if_supported=0
[ "${1:-}" = --if-supported ] && if_supported=1

. /etc/os-release
if [ "${VERSION_CODENAME:-}" != bookworm ]; then
    echo "test-windows: runs on Debian 12 (bookworm) only, not on ${PRETTY_NAME:-this system}:" >&2
    echo "test-windows: the Qt source of other releases needs host tools their packages lack (Qt 6.8's syncqt)." >&2
    [ "$if_supported" = 1 ] && { echo "test-windows: skipped"; exit 0; }
    exit 2
fi

step "Packages"
bash scripts/install-deps.sh windows headless

step "Qt for Windows"
bash scripts/build-qt-windows.sh -j "${QOT_QT_JOBS:-$jobs}"
QOT_WINDOWS_QT=$(bash scripts/build-qt-windows.sh --print-prefix)
export QOT_WINDOWS_QT

step "Windows build and its C++ suites under Wine"
cmake --preset windows
cmake --build --preset windows --parallel "$jobs"
ctest --preset windows --parallel "$jobs" --output-junit junit.xml  # build/windows/junit.xml

step "The exe's imports"
exe=build/windows/qot2009.exe
mapfile -t dlls < <(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -f)
echo "qot2009.exe imports: ${dlls[*]}"
for dll in "${dlls[@]}"; do
    # A DLL of the toolchain or of Qt would have to ship beside the exe.
    if [[ ${dll,,} =~ ^(lib|qt[0-9])|gcc|stdc|winpthread ]]; then
        echo "test-windows: qot2009.exe needs $dll, which Windows does not have" >&2
        exit 1
    fi
done

step "The exe's resources"
# The version resource's description (UTF-16, as Windows stores it) and the
# manifest's settings, in the exe as it ships.
/usr/bin/python3 - "$exe" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
wanted = {"the file description": "QOT 2009 (справочник по математике)".encode("utf-16-le"),
          "the product name": "ProductName".encode("utf-16-le"),
          "per-monitor DPI awareness v2": b">PerMonitorV2<",
          "UTF-8 as the code page": b">UTF-8</activeCodePage>",
          "Windows 10 and 11 as supported": b"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}
missing = [what for what, needle in wanted.items() if needle not in data]
if missing:
    sys.exit("test-windows: qot2009.exe lacks " + ", ".join(missing))
print("qot2009.exe carries " + ", ".join(wanted))
PY

step "The zip and the installer, twice"
cmake --build --preset windows-zip
cmake --build --preset windows-installer
zip=$(ls build/windows/qot2009-*-win64.zip)
installer=$(ls build/windows/qot2009-*-win64-setup.exe)
again=build/windows-again
cmake --preset windows -B "$again" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$again" --target windows_zip windows_installer --parallel "$jobs"
for release in "$zip" "$installer"; do
    if ! cmp "$release" "$again/$(basename "$release")"; then
        echo "test-windows: two builds of $(basename "$release") differ" >&2
        exit 1
    fi
    echo "$(basename "$release"): $(stat -c %s "$release") bytes, the same from two build trees"
done
/usr/bin/python3 -m zipfile -l "$zip"

step "The program under Wine on Xvfb"
if [ ! -d tests/wine ]; then
    echo "test-windows: no tests/wine yet; skipped"
    exit 0
fi
if [ ! -f build/ci/CMakeCache.txt ]; then
    bash scripts/install-deps.sh build run headless packaging tests sanitizers bench ci
    cmake --preset ci
    cmake --build --preset ci --parallel "$jobs"
fi
/usr/bin/python3 -m pytest -c tests/pytest.ini tests/wine --build-dir build/ci --windows-exe build/windows/qot2009.exe \
    --windows-installer "$installer"
step "Done"
