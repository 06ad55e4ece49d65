#!/usr/bin/env bash
# Sets up and builds everything. The console program is not built yet, so there is nothing to run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default
echo "Built the libraries in build/default; the console program does not exist yet."
