#!/usr/bin/env bash
# Installs what a run of quelvane needs on Debian 12, by profile:
#   native   build the native tool and the X test client, and run the demo on
#            a virtual display (scripts/run.sh, scripts/demo.sh)
#   windows  cross-build quelvane.exe and run it under Wine on a virtual
#            display (QUELVANE_TARGET=windows scripts/run.sh)
#   bench    the benchmarks of the native build (scripts/bench.sh; the Wine
#            ones add windows)
#   all      everything every test needs (scripts/test-all.sh) and the
#            release (scripts/release.sh: python3-markdown-it makes the manual's
#            pages; python3-jsonschema and python3-yaml check the package
#            manifests); the default
# usage: scripts/install-dependencies.sh [PROFILE...]
set -euo pipefail

native=(cmake make g++ pkg-config libicu-dev libgtest-dev nlohmann-json3-dev libxcb1-dev libxcb-res0-dev libx11-dev
        libxft-dev libfontconfig1-dev fonts-dejavu-core fonts-noto-mono
        libre2-dev xvfb)
# The Windows build configures its tests too, and they ask for the host's python3.
# RE2 is built for it from Debian's source package (scripts/build-re2-windows.sh),
# whose tables are made from unicode-data.
windows=(cmake make googletest nlohmann-json3-dev python3 g++-mingw-w64-x86-64 wine wine64 xvfb xauth
         perl patch xz-utils unicode-data)
# valgrind counts the instructions of a rule run (callgrind).
bench=("${native[@]}" libbenchmark-dev python3 hyperfine valgrind openbox wmctrl strace x11-utils)
all=("${native[@]}" "${windows[@]}"
     clang libclang-rt-14-dev libbenchmark-dev python3 hyperfine valgrind
     x11-utils x11-xserver-utils openbox wmctrl xdotool xterm tmux strace
     dpkg-dev lintian unzip groff-base man-db bsdextrautils systemd
     python3-markdown-it python3-jsonschema python3-yaml)

profiles=("$@")
((${#profiles[@]})) || profiles=(all)
packages=()
recommends=--no-install-recommends
for profile in "${profiles[@]}"; do
  case $profile in
    native) packages+=("${native[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    # Wine and the tests are installed as Debian means them to be, with what
    # their packages recommend; the native build needs nothing of that.
    windows) packages+=("${windows[@]}"); recommends= ;;
    all) packages+=("${all[@]}"); recommends= ;;
    *) echo "unknown profile: $profile (one of: native windows bench all)" >&2; exit 2 ;;
  esac
done

missing=()
for package in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq $recommends "${missing[@]}" >/dev/null
fi

# The Windows programs link RE2 statically: the release of Debian's
# libre2-dev, cross-built once into a prefix outside the repository.
for profile in "${profiles[@]}"; do
  case $profile in
    windows|all) "$(dirname "$0")/build-re2-windows.sh"; break ;;
  esac
done
