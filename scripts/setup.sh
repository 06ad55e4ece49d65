#!/usr/bin/env bash
# Installs the Debian packages that the build, tests, benchmarks and fuzzers need.
# Idempotent: prints nothing and touches nothing when every package is present.
set -euo pipefail

packages=(
    cmake ninja-build g++ clang libclang-rt-14-dev ccache clang-format clang-tidy python3
    libboost-dev libssl-dev libpugixml-dev libxml2-dev libxslt1-dev libsqlite3-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev libmsgpack-cxx-dev libspdlog-dev liblog4cplus-dev
    capnproto libcapnp-dev libpng-dev libcairo2-dev libffi-dev libcap-dev pkg-config libicu-dev
    libgcab-dev nlohmann-json3-dev chromium fonts-dejavu-extra
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
