#!/usr/bin/env bash
# Installs what is missing (every role of debian-packages.txt), builds and
# runs every test through CTest, each stage with its preset:
#   1. ci: the program's own build (RelWithDebInfo, warnings as errors): unit,
#      window, packaging and real-X tests and the benchmark smoke pass;
#   2. asan: the same suite built with AddressSanitizer, LeakSanitizer and
#      UndefinedBehaviorSanitizer;
#   3. fuzz: the libFuzzer targets, each for a bounded time.
#   bash scripts/test.sh
# Builds go to build/ci, build/asan and build/fuzz (relative to the repository).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

# Every role but windows, which only the Windows stage needs
# (scripts/test-windows.sh, Debian 12 only).
bash "$root/scripts/install-deps.sh" build run headless packaging tests sanitizers bench ci
cd "$root"

stage() {
    local preset=$1
    cmake --preset "$preset"
    cmake --build --preset "$preset" --parallel "$jobs"
    # CTest's verdicts also as JUnit, build/PRESET/junit.xml, for a failed run to be read.
    ctest --preset "$preset" --parallel "$jobs" --output-junit junit.xml
}

echo "== Build and test"
stage ci
echo "== Sanitizers"
stage asan
echo "== Fuzzing"
stage fuzz
