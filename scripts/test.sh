#!/usr/bin/env bash
# The whole test suite: the static checks (layer order, formatting), unit tests and benchmarks
# (once, briefly) with clang-tidy over the default build, every public header compiled alone and
# with the rest of its module in that build (target header_check), the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer and under ThreadSanitizer (glibc's own races
# suppressed by scripts/tsan.supp), then every fuzz target on its seed corpus.
# Each stage builds in a fresh folder and removes it when done, since the four trees together
# outgrow a small disk; the first failure stops the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

# Each stage's wall time, and at the end the whole run's and the compiler cache's hit rate.
run_started=$SECONDS
timed() {
    local name=$1 started=$SECONDS
    shift
    "$@"
    printf '== %s: %d s\n' "$name" $((SECONDS - started))
}
# The compiler cache counts this run's compilations in a log of its own.
if command -v ccache >/dev/null; then
    CCACHE_STATSLOG=$(mktemp)
    export CCACHE_STATSLOG
    trap 'rm -f "$CCACHE_STATSLOG"' EXIT
fi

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

timed "layers and format" static_checks
timed default stage default
timed headers cmake --build --preset default --target header_check
timed clang-tidy tidy
rm -rf build/default
for preset in asan tsan fuzz; do
    timed "$preset" stage "$preset"
    rm -rf "build/$preset"
done
printf '== whole run: %d s\n' $((SECONDS - run_started))
if [[ -n ${CCACHE_STATSLOG:-} ]]; then
    hits=$(ccache --show-log-stats 2>/dev/null | sed -n 's/^ *Hits: *\(.*\)/\1/p' | head -n 1)
    echo "== compiler cache hits: ${hits:-none}"
fi
