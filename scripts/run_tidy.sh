#!/usr/bin/env bash
# Runs clang-tidy with the root .clang-tidy over our own sources, in parallel, from the compile
# commands of a build folder (default: build/default, which must be configured and built).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build/default}

if [[ ! -f "$build/compile_commands.json" ]]; then
    echo "run_tidy: no $build/compile_commands.json; configure and build that folder first" >&2
    exit 1
fi
run_clang_tidy=$(command -v run-clang-tidy-14 || command -v run-clang-tidy)
clang_tidy=$(command -v clang-tidy-14 || command -v clang-tidy)
# Our own files: everything under the tree but the build folders.
ours="^$root/([^b]|b[^u])"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! "$run_clang_tidy" -quiet -clang-tidy-binary "$clang_tidy" -p "$build" -j "$(nproc)" \
        -header-filter="$ours" "$ours" >"$log" 2>&1; then
    grep -E '(warning|error): ' "$log" | sed 's/\x1b\[[0-9;]*m//g' | sort -u || true
    echo "clang-tidy found problems (above); the full output: rerun scripts/run_tidy.sh" >&2
    exit 1
fi
echo "clang-tidy passed"
