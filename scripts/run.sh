#!/usr/bin/env bash
# Sets up, builds and starts the console host in the foreground; it prints the address of the
# console's page (open it in a browser on this computer) and runs until Ctrl+C.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default
# The service stand-in's fresh data folder gets sample tasks.
exec build/default/host/host --seed "$@"
