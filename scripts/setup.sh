#!/usr/bin/env bash
# Installs the Debian packages that the build, tests, benchmarks and fuzzers need, and the
# browser tests' Node packages from host/e2e/package-lock.json (node and npm come with the
# machine). Idempotent: prints nothing and touches nothing when everything is present.
set -euo pipefail

packages=(
    cmake ninja-build g++ clang libclang-rt-14-dev ccache clang-format clang-tidy python3
    libboost-dev libssl-dev libpugixml-dev libxml2-dev libxslt1-dev libsqlite3-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev libmsgpack-cxx-dev libspdlog-dev liblog4cplus-dev
    capnproto libcapnp-dev libpng-dev libcairo2-dev libffi-dev libcap-dev pkg-config libicu-dev
    libgcab-dev nlohmann-json3-dev chromium fonts-dejavu-extra libpam0g-dev libpam-wrapper libnss-wrapper
    openssl osslsigncode
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    sudo=()
    [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
fi

# playwright-core drives the system's chromium: no browser is downloaded.
e2e="$(dirname "$0")/../host/e2e"
if command -v npm >/dev/null && [[ ! -d "$e2e/node_modules/playwright-core" ]]; then
    echo "Installing the browser tests' Node packages"
    (cd "$e2e" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --silent)
fi

# The compiler cache holds the four presets' objects; a larger limit is kept as it is.
if command -v ccache >/dev/null; then
    wanted=16G
    current=$(ccache --get-config max_size 2>/dev/null || echo 0)
    if [[ $(numfmt --from=auto "${current// /}" 2>/dev/null || echo 0) -lt $(numfmt --from=auto $wanted) ]]; then
        ccache --max-size $wanted >/dev/null
    fi
fi
