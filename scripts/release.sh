#!/usr/bin/env bash
# Builds the release archives from the committed tree into build/release/:
#   quelvane-VERSION-windows-x64.zip  quelvane.exe and quelvanew.exe (static,
#                                     stripped), a commented sample
#                                     quelvane.sample.ini, LICENSE.txt, and the
#                                     manual: README.html, doc/*.html and the
#                                     manual page as doc/quelvane.1.txt
#   quelvane_VERSION_amd64.deb        made by CPack (cmake/packaging.cmake),
#                                     the same manual in /usr/share/doc/quelvane
#   SHA256SUMS                        for both
#   quelvane.json, winget/            the Scoop manifest and the winget
#                                     manifest set for the zip
# The manual's pages are made from README.md and doc/*.md with
# python3-markdown-it (scripts/markdown_pages.py), every link pointing at a page
# or file the archive carries. The manifests give the zip's address as
# QUELVANE_DOWNLOAD_URL/ZIP, the folder where the release is published
# (default: a placeholder address, until the project has a release host).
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

download_url=${QUELVANE_DOWNLOAD_URL:-https://downloads.quelvane.invalid/releases/$version}
# Debian's python3, whose python3-markdown-it makes the pages.
python=/usr/bin/python3
# The sample rule file, as the zip names it: a quelvane.ini beside the
# programs would be read before the user's own in %APPDATA%\quelvane.
sample_name=quelvane.sample.ini

# Where the sources and builds lie must not show in the binaries.
prefix_map="-ffile-prefix-map=$work/="
# The Linux build compiles each target as a few large files, as the Linux
# test presets do: it halves the compiler's time, and the same sources still
# give the same bytes. The Windows programs are built file by file, as their
# tests under Wine are.
unity=-DCMAKE_UNITY_BUILD=ON

echo "== quelvane $version for Debian" >&2
# Debian's own compiler and linker flags, hardening included.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
deb_cxxflags="$(cd "$src" && dpkg-buildflags --get CXXFLAGS) $(cd "$src" && dpkg-buildflags --get CPPFLAGS)"
deb_ldflags=$(cd "$src" && dpkg-buildflags --get LDFLAGS)
cmake -S "$src" -B "$work/linux" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release -DQUELVANE_TESTS=OFF "$unity" \
  -DCMAKE_CXX_FLAGS="$deb_cxxflags $prefix_map" -DCMAKE_EXE_LINKER_FLAGS="$deb_ldflags" \
  -DQUELVANE_HTML_MANUAL="$work/deb-doc" >/dev/null
cmake --build "$work/linux" -j2 >/dev/null
# The manual page as text, for readers of the pages (configured by the build).
mkdir -p "$work/manual"
LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$work/linux/doc/quelvane.1" 2>/dev/null | col -b >"$work/manual/quelvane.1.txt"
[[ -s "$work/manual/quelvane.1.txt" ]] || { echo "release.sh: the manual page did not format" >&2; exit 1; }
# The package's pages, beside its copyright and examples.
"$python" "$src/scripts/markdown_pages.py" "$src" "$work/deb-doc" --carry examples/quelvane.ini=examples/quelvane.ini \
  --carry LICENSE=copyright --carry doc/quelvane.1.in=doc/quelvane.1.txt
cp "$work/manual/quelvane.1.txt" "$work/deb-doc/doc/"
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
sed -e 's/$/\r/' "$src/examples/quelvane.ini" >"$work/zip/$sample_name"
python3 "$src/scripts/windows_licence.py" "$src/LICENSE" "$src/packaging/copyright" "$work/licence.txt"
sed -e 's/$/\r/' "$work/licence.txt" >"$work/zip/LICENSE.txt"
# The manual, opened by a double click: README.html first.
"$python" "$src/scripts/markdown_pages.py" "$src" "$work/zip" --carry "examples/quelvane.ini=$sample_name" \
  --carry LICENSE=LICENSE.txt --carry doc/quelvane.1.in=doc/quelvane.1.txt
sed -e 's/$/\r/' "$work/manual/quelvane.1.txt" >"$work/zip/doc/quelvane.1.txt"
zip_name=quelvane-$version-windows-x64.zip
entries=()
while IFS= read -r file; do entries+=("$file=$work/zip/$file"); done < <(cd "$work/zip" && find . -type f -printf '%P\n' | sort)
python3 "$src/scripts/reproducible_zip.py" "$out/$zip_name" "${entries[@]}"

(cd "$out" && sha256sum "$zip_name" "quelvane_${version}_amd64.deb" >SHA256SUMS)
# The package managers' manifests, for this very zip.
"$python" "$src/scripts/package_manifests.py" "$out/$zip_name" "$version" "$download_url/$zip_name" "$out"
rm -rf "$work"
echo "== build/release/" >&2
(cd "$out" && ls -lR && cat SHA256SUMS) >&2
