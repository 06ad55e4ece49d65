#!/usr/bin/env bash
# The whole test suite: unit tests and benchmarks (once, briefly), the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer and under ThreadSanitizer (glibc's own races
# suppressed by scripts/tsan.supp), then every fuzz target on its seed corpus.
# Each stage builds in a fresh folder; the first failure stops the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

stage() {
    local preset=$1
    echo "== $preset"
    rm -rf "build/$preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
    ctest --preset "$preset"
}

stage default
stage asan
stage tsan
stage fuzz
