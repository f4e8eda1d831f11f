#!/usr/bin/env bash
# Installs what is missing (every role of debian-packages.txt but windows),
# builds and runs every test through CTest, each stage the workflow preset
# of its name (configure, build, test; CTest's verdicts also as JUnit,
# build/PRESET/junit.xml, for a failed run to be read):
#   1. ci: the program's own build (RelWithDebInfo, warnings as errors): unit,
#      window, packaging and real-X tests and the benchmark smoke pass;
#   2. asan: the same suite built with AddressSanitizer, LeakSanitizer and
#      UndefinedBehaviorSanitizer;
#   3. fuzz: the libFuzzer targets, each for a bounded time.
#   bash scripts/test.sh
# Builds go to build/ci, build/asan and build/fuzz (relative to the
# repository). Jobs: QOT_JOBS (default nproc) for every build and test run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${QOT_JOBS:-$(nproc 2>/dev/null || echo 2)}

# Every role but windows, which only the Windows stage needs
# (scripts/test-windows.sh).
bash "$root/scripts/install-deps.sh" build run headless packaging tests sanitizers bench ci
cd "$root"

stage() {
    CMAKE_BUILD_PARALLEL_LEVEL=$jobs CTEST_PARALLEL_LEVEL=$jobs cmake --workflow --preset "$1"
}

echo "== Build and test"
stage ci
echo "== Sanitizers"
stage asan
echo "== Fuzzing"
stage fuzz
