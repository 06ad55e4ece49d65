#!/usr/bin/env bash
# The whole test suite: the static checks (layer order, formatting), unit tests and benchmarks
# (once, briefly) with clang-tidy over the default build, the unit tests again under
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

# ---- Static checks: they need no build, so they run first; clang-tidy reads the compile
# commands of the default build and runs right after it.
static_checks() {
    echo "== layers and format"
    python3 scripts/check_layers.py
    scripts/check_format.sh
}

tidy() {
    echo "== clang-tidy"
    scripts/run_tidy.sh build/default
}

static_checks
stage default
tidy
stage asan
stage tsan
stage fuzz
