#!/usr/bin/env bash
# Installs what building and testing quelvane needs on Debian 12.
set -euo pipefail

packages=(
  cmake make g++ pkg-config googletest clang libclang-rt-14-dev
  libicu-dev libgtest-dev libbenchmark-dev nlohmann-json3-dev python3
  libxcb1-dev libxcb-res0-dev libx11-dev
  g++-mingw-w64-x86-64 wine wine64
  xvfb xauth x11-utils openbox wmctrl xterm strace
  dpkg-dev lintian python3 unzip groff-base man-db bsdextrautils systemd
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi
