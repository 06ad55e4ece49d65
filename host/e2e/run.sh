#!/usr/bin/env bash
# Runs the browser tests against the program and its test module (and the test build for the
# test snap-ins); exit 77 (skipped) when chromium or node is missing.
set -euo pipefail
cd "$(dirname "$0")"
if ! command -v chromium >/dev/null || ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    echo "SKIPPED: the browser tests need chromium, node and npm on PATH" >&2
    exit 77
fi
if [[ ! -d node_modules/playwright-core ]]; then
    PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --silent
fi
# A test that hangs fails by itself after two minutes, named, before ctest's limit for the run.
exec node --test --test-concurrency=1 --test-timeout=120000 tests/
