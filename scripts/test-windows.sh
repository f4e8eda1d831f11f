#!/usr/bin/env bash
# CI's Windows stage, on Debian 12 or Debian 13 (CI runs it on the machine
# and again in its Debian 13 root):
#   1. the packages: every role (the windows role, and the host tree's);
#   2. the static Qt for Windows of this release's qt6-base source
#      (scripts/build-qt-windows.sh; cached by version and options);
#   3. the host tree build/ci's layout table and offscreen renderer, which
#      the Wine suite compares the Windows program with;
#   4. cmake --workflow --preset windows: the program for 64-bit Windows, its
#      zip and installer, and every Windows check as a CTest test of that
#      tree: the C++ suites under wine64, and (label wine) the release's
#      imports, resources and two-tree identity, and the program and its
#      installer under Wine on Xvfb (tests/wine).
#
#   bash scripts/test-windows.sh
#
# Jobs: QOT_JOBS (default nproc) for every build and test run; QOT_QT_JOBS
# for Qt's build (default QOT_JOBS).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=${QOT_JOBS:-$(nproc)}
started=$SECONDS
step() { echo "== $* (at $((SECONDS - started)) s)"; }

step "Packages"
bash scripts/install-deps.sh

step "Qt for Windows"
bash scripts/build-qt-windows.sh -j "${QOT_QT_JOBS:-$jobs}"
QOT_WINDOWS_QT=$(bash scripts/build-qt-windows.sh --print-prefix)
export QOT_WINDOWS_QT

step "The host tree's layout table and offscreen renderer"
cmake --preset ci >/dev/null
cmake --build --preset ci --parallel "$jobs" --target layout_facts wayland_screen_check

step "The Windows build and its tests"
CMAKE_BUILD_PARALLEL_LEVEL=$jobs CTEST_PARALLEL_LEVEL=$jobs cmake --workflow --preset windows # build/windows/junit.xml
step "Done"
