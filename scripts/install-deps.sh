#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with.
# Quick and silent when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config python3
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libfmt-dev libspdlog-dev nlohmann-json3-dev
  libssl-dev openssl zlib1g-dev libhidapi-dev
  libcurl4-openssl-dev libcpp-httplib-dev libminizip-dev
  edid-decode unzip xvfb xauth fonts-dejavu-core clang-format
  libwxgtk3.2-dev libx11-dev
  g++-mingw-w64-x86-64
  clang-16 libclang-rt-16-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
