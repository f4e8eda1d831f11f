#!/usr/bin/env bash
# Installs what is missing, builds and runs every test through CTest:
#   1. the program's own build (RelWithDebInfo, warnings as errors): unit,
#      window, packaging and real-X tests and the benchmark smoke pass;
#   2. the same suite built with AddressSanitizer, LeakSanitizer and
#      UndefinedBehaviorSanitizer;
#   3. the libFuzzer targets, each for a bounded time.
#   bash scripts/test.sh
# Builds go to build/test, build/asan and build/fuzz (relative to the repository).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

bash "$root/scripts/install-deps.sh"
cd "$root"

echo "== Build and test"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOT_WARNINGS_AS_ERRORS=ON
cmake --build build/test --parallel "$jobs"
ctest --test-dir build/test --output-on-failure --no-tests=error --parallel "$jobs"

echo "== Sanitizers"
cmake --preset asan
cmake --build --preset asan --parallel "$jobs"
ctest --preset asan --parallel "$jobs"

echo "== Fuzzing"
cmake --preset fuzz
cmake --build --preset fuzz --parallel "$jobs" --target fuzzers
ctest --preset fuzz --parallel "$jobs" -L fuzz
