#!/usr/bin/env bash
# Builds RE2 for the static Windows programs: the release Debian 12's
# libre2-dev has (so both platforms match with one engine), from Debian's own
# source package of it, cross-compiled with mingw-w64 into a prefix outside
# the repository. Does nothing when that prefix already holds it.
# usage: scripts/build-re2-windows.sh [PREFIX]
set -euo pipefail
cd "$(dirname "$0")/.."

version=20220601
debian_version="$version+dfsg-1"
prefix=${1:-${QUELVANE_RE2_WINDOWS_PREFIX:-/opt/quelvane/re2-$version-mingw64}}
if [ -f "$prefix/lib/libre2.a" ] && [ -f "$prefix/include/re2/re2.h" ]; then
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Source entries made from the system's own apt sources, in a private apt
# directory: the system's configuration is left as it is.
apt_dir="$work/apt"
mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial"
for sources in /etc/apt/sources.list.d/*.sources; do
  [ -f "$sources" ] || continue
  sed -E 's/^Types:.*/Types: deb-src/' "$sources" >"$apt_dir/sources/$(basename "$sources")"
done
if [ -f /etc/apt/sources.list ]; then
  grep -E '^deb ' /etc/apt/sources.list | sed -E 's/^deb /deb-src /' >"$apt_dir/sources/system.list" || true
fi
apt_options=(-o APT::Sandbox::User=root -o Dir::Etc::sourcelist=/dev/null -o "Dir::Etc::sourceparts=$apt_dir/sources"
             -o "Dir::State::lists=$apt_dir/lists" -o Debug::NoLocking=1)
apt-get "${apt_options[@]}" update -qq
(cd "$work" && apt-get "${apt_options[@]}" source --download-only -qq "re2=$debian_version")

tar -xf "$work"/re2_"$version"+dfsg.orig.tar.* -C "$work"
source_dir=$(find "$work" -maxdepth 1 -type d -name 're2-*' | head -n 1)
tar -xf "$work"/re2_"$debian_version".debian.tar.* -C "$source_dir"

# The +dfsg tarball leaves out the generated Unicode and Perl tables; Debian
# makes them at build time from the unicode-data package, after its own patch
# points the generator at that package instead of the network.
(cd "$source_dir" && patch -p1 -s <debian/patches/debian-unicode-data.patch)
(cd "$source_dir" && perl re2/make_perl_groups.pl >re2/perl_groups.cc &&
  python3 re2/make_unicode_casefold.py >re2/unicode_casefold.cc &&
  python3 re2/make_unicode_groups.py >re2/unicode_groups.cc)

cmake -S "$source_dir" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DRE2_BUILD_TESTING=OFF -DBUILD_SHARED_LIBS=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build "$work/build" --parallel "$(nproc)" >/dev/null
cmake --install "$work/build" >/dev/null
echo "RE2 $version for Windows in $prefix"
