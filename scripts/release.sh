#!/usr/bin/env bash
# Builds the release archives from the committed tree into build/release/:
#   quelvane-VERSION-windows-x64.zip  quelvane.exe and quelvanew.exe (static,
#                                     stripped), a commented sample
#                                     quelvane.sample.ini, README.txt, LICENSE.txt
#   quelvane_VERSION_amd64.deb        made by CPack (cmake/packaging.cmake)
#   SHA256SUMS                        for both
# VERSION is project(VERSION) in CMakeLists.txt. The same commit gives the
# same bytes: the sources are exported by git into a fixed place and built
# with their paths mapped away, every time stamp is the commit's
# (SOURCE_DATE_EPOCH), and zip entries are sorted with fixed dates and modes.
# Uncommitted changes are not in the release; it says so when there are any.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/install-dependencies.sh >&2

if [[ -n "$(git status --porcelain --untracked-files=no)" ]]; then
  echo "release.sh: uncommitted changes are left out; building $(git rev-parse --short HEAD)" >&2
fi
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct HEAD)
export SOURCE_DATE_EPOCH
export TZ=UTC LC_ALL=C.UTF-8

out=$root/build/release
work=$root/build/release-work
rm -rf "$out" "$work"
mkdir -p "$out" "$work/src" "$work/zip"
git archive --format=tar HEAD | tar -x -C "$work/src"
src=$work/src
version=$(sed -n 's/^project(quelvane VERSION \([0-9.]*\) .*/\1/p' "$src/CMakeLists.txt")
[[ -n "$version" ]] || { echo "release.sh: no project(VERSION) in CMakeLists.txt" >&2; exit 1; }

# Where the sources and builds lie must not show in the binaries.
prefix_map="-ffile-prefix-map=$work/="

echo "== quelvane $version for Debian" >&2
# Debian's own compiler and linker flags, hardening included.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
deb_cxxflags="$(cd "$src" && dpkg-buildflags --get CXXFLAGS) $(cd "$src" && dpkg-buildflags --get CPPFLAGS)"
deb_ldflags=$(cd "$src" && dpkg-buildflags --get LDFLAGS)
cmake -S "$src" -B "$work/linux" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release -DQUELVANE_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$deb_cxxflags $prefix_map" -DCMAKE_EXE_LINKER_FLAGS="$deb_ldflags" >/dev/null
cmake --build "$work/linux" -j2 >/dev/null
(cd "$work/linux" && cpack -G DEB -B "$work/deb" >/dev/null)
cp "$work/deb/quelvane_${version}_amd64.deb" "$out/"

echo "== quelvane $version for Windows" >&2
cmake -S "$src" -B "$work/windows" -G "Unix Makefiles" --toolchain "$src/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DQUELVANE_TESTS=OFF -DCMAKE_CXX_FLAGS="$prefix_map" >/dev/null
cmake --build "$work/windows" -j2 --target quelvane quelvanew >/dev/null
for exe in quelvane quelvanew; do
  x86_64-w64-mingw32-strip --strip-all -o "$work/zip/$exe.exe" "$work/windows/tool/$exe.exe"
done
# Text files as Windows editors expect them: CR LF line ends.
# The sample under a name of its own: a quelvane.ini beside the programs would
# be read before the user's own in %APPDATA%\quelvane.
sed -e 's/$/\r/' "$src/examples/quelvane.ini" >"$work/zip/quelvane.sample.ini"
sed -e 's/$/\r/' "$src/README.md" >"$work/zip/README.txt"
python3 "$src/scripts/windows_licence.py" "$src/LICENSE" "$src/packaging/copyright" "$work/licence.txt"
sed -e 's/$/\r/' "$work/licence.txt" >"$work/zip/LICENSE.txt"
zip_name=quelvane-$version-windows-x64.zip
python3 "$src/scripts/reproducible_zip.py" "$out/$zip_name" \
  quelvane.exe="$work/zip/quelvane.exe" quelvanew.exe="$work/zip/quelvanew.exe" \
  quelvane.sample.ini="$work/zip/quelvane.sample.ini" README.txt="$work/zip/README.txt" LICENSE.txt="$work/zip/LICENSE.txt"

(cd "$out" && sha256sum "$zip_name" "quelvane_${version}_amd64.deb" >SHA256SUMS)
rm -rf "$work"
echo "== build/release/" >&2
(cd "$out" && ls -l && cat SHA256SUMS) >&2
