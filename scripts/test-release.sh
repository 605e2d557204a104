#!/usr/bin/env bash
# Checks the release archives end to end:
#   - scripts/release.sh twice: the same bytes both times, and SHA256SUMS right;
#   - the zip: its entries, a stripped quelvane.exe that imports only system
#     DLLs, text files with CR LF;
#   - the Debian package: its fields and dependencies, its files, lintian;
#   - the package unpacked into a throwaway root: quelvane /?, the demo, and
#     the packaged sample rules against real X clients on Xvfb;
#   - the zip unpacked: quelvane.exe /LIST, /? and its sample rules (copied
#     beside it as quelvane.ini) under Wine
#     against real windows of a stand-in notepad.exe and WINWORD.EXE;
#   - the manual in both: every link of every page opened, none dead;
#   - the Scoop and winget manifests: valid by the package managers' own
#     schemas (QUELVANE_SCHEMAS, by default ../shared/schemas beside the
#     repository), with the zip's own SHA256, naming files the zip holds.
# Each step is bounded in time. Run by scripts/test-all.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
schemas=${QUELVANE_SCHEMAS:-$root/../shared/schemas}
[[ -f "$schemas/scoop/schema.json" ]] || { echo "test-release: no package manifest schemas in $schemas" >&2; exit 1; }
python=/usr/bin/python3

tmp=$(mktemp -d)
pids=()
cleanup() {
  for fd in 7 8 9; do eval "exec $fd>&-" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [[ -n "${wine_started:-}" ]] && wineserver -k 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# expect_lines FILE LINE...: FILE holds the LINEs, one after another, in this order.
expect_lines() {
  local file=$1
  shift
  python3 - "$file" "$@" <<'PY' || fail "$file does not hold, in order: $*"
import sys
lines = open(sys.argv[1], encoding="utf-8", errors="replace").read().replace("\r\n", "\n").split("\n")
wanted = sys.argv[2:]
for start in range(len(lines) - len(wanted) + 1):
    if lines[start:start + len(wanted)] == wanted:
        sys.exit(0)
sys.exit(1)
PY
}
# start_display VARIABLE: a fresh Xvfb; its display name in VARIABLE.
start_display() {
  local file
  file=$(mktemp -p "$tmp")
  Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$file" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 200); do [[ -s "$file" ]] && break; sleep 0.05; done
  [[ -s "$file" ]] || { echo "Xvfb did not start" >&2; exit 1; }
  printf -v "$1" ':%s' "$(cat "$file")"
}
# wait_for FILE TEXT: until FILE holds TEXT (30 s at most).
wait_for() {
  for _ in $(seq 600); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.05; done
  fail "no '$2' in $1"
  return 1
}

echo "== helpers for the checks" >&2
cmake --preset native >/dev/null
cmake --build --preset native --target x11_test_client >/dev/null
cmake --preset windows >/dev/null
cmake --build --preset windows --target win32_test_windows >/dev/null
x11_client=$root/build/native/tests/x11/x11_test_client
win32_windows=$root/build/windows/tests/win32/win32_test_windows.exe

echo "== release twice" >&2
timeout 3600 scripts/release.sh
cp -r build/release "$tmp/first"
timeout 3600 scripts/release.sh
release=$root/build/release
for file in "$tmp"/first/*; do
  if diff -r "$file" "$release/$(basename "$file")" >/dev/null; then
    echo "same bytes twice: $(basename "$file")" >&2
  else
    fail "$(basename "$file") differs between two builds of the same commit"
  fi
done
(cd "$release" && sha256sum --check --quiet SHA256SUMS) || fail "SHA256SUMS does not match"
version=$(sed -n 's/^project(quelvane VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
zip=$release/quelvane-$version-windows-x64.zip
deb=$release/quelvane_${version}_amd64.deb
[[ -f "$zip" && -f "$deb" ]] || { fail "no $zip or $deb"; exit 1; }
[[ "$(cd "$release" && LC_ALL=C ls | tr '\n' ' ')" == "SHA256SUMS $(basename "$zip") quelvane.json $(basename "$deb") winget " ]] ||
  fail "build/release holds more or less than the zip, the package, SHA256SUMS and the manifests: $(ls "$release")"
ls -l "$zip" "$deb" >&2

echo "== the zip" >&2
# The programs, the sample, the licence, and a page for README.md and each doc/*.md.
pages=(README.html $(cd doc && for page in *.md; do echo "doc/${page%.md}.html"; done))
expected_entries=$(printf '%s\n' LICENSE.txt quelvane.exe quelvane.sample.ini quelvanew.exe doc/quelvane.1.txt "${pages[@]}" | LC_ALL=C sort | tr '\n' ' ')
[[ "$(unzip -Z1 "$zip" | LC_ALL=C sort | tr '\n' ' ')" == "$expected_entries" ]] ||
  fail "zip entries: $(unzip -Z1 "$zip" | tr '\n' ' '), not $expected_entries"
unzip -q "$zip" -d "$tmp/windows"
exe=$tmp/windows/quelvane.exe
for program in quelvane.exe quelvanew.exe; do
  imports=$(x86_64-w64-mingw32-objdump -p "$tmp/windows/$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u)
  echo "$program imports: $(echo $imports)" >&2
  for dll in $imports; do
    # DLLs of every Windows installation, nothing from mingw-w64 or elsewhere.
    case "${dll,,}" in
      kernel32.dll | user32.dll | advapi32.dll | msvcrt.dll | shell32.dll | ole32.dll | gdi32.dll) ;;
      *) fail "$program imports $dll, which is not a system DLL" ;;
    esac
  done
  [[ -n "$imports" ]] || fail "objdump found no imports in $program"
  x86_64-w64-mingw32-nm "$tmp/windows/$program" 2>&1 | grep -q "no symbols" || fail "$program keeps its symbols"
  # grep reads to the end (no -q): stopping at the first match would end the
  # writer by SIGPIPE, and pipefail would count the pipeline as failed.
  x86_64-w64-mingw32-objdump -h "$tmp/windows/$program" | grep "\.debug" >/dev/null && fail "$program keeps debug sections"
  # Both carry a version resource with the release's version.
  [[ "$(strings -n 3 -e l "$tmp/windows/$program" | grep -A1 -x ProductVersion | tail -1)" == "$version" ]] ||
    fail "$program has no version resource with ProductVersion $version"
done
# The console program for scripts, the one without a console for logon.
x86_64-w64-mingw32-objdump -p "$exe" | grep '^Subsystem.*(Windows CUI)' >/dev/null || fail "quelvane.exe is not a console program"
x86_64-w64-mingw32-objdump -p "$tmp/windows/quelvanew.exe" | grep '^Subsystem.*(Windows GUI)' >/dev/null ||
  fail "quelvanew.exe is not a GUI-subsystem program"
for text in quelvane.sample.ini LICENSE.txt doc/quelvane.1.txt; do
  [[ $(grep -c $'\r$' "$tmp/windows/$text") == $(wc -l <"$tmp/windows/$text") ]] || fail "$text has lines without CR LF"
done
cmp <(tr -d '\r' <"$tmp/windows/quelvane.sample.ini") examples/quelvane.ini ||
  fail "the zip's quelvane.sample.ini is not examples/quelvane.ini"
# The licence first, then what the static programs carry.
cmp <(tr -d '\r' <"$tmp/windows/LICENSE.txt" | head -n "$(wc -l <LICENSE)") LICENSE ||
  fail "the zip's LICENSE.txt does not start with LICENSE"
for carried in "GCC RUNTIME LIBRARY EXCEPTION" "ZPL-2.1" "Lucent Technologies" "Lockless Inc." "winpthreads"; do
  grep -q "$carried" "$tmp/windows/LICENSE.txt" || fail "the zip's LICENSE.txt does not name $carried"
done
echo "-- the zip's manual" >&2
"$python" scripts/check_html_links.py "$tmp/windows" --expect-pages "${#pages[@]}" >&2 || fail "a dead link in the zip's manual"
grep -q "quelvane $version" "$tmp/windows/doc/quelvane.1.txt" || fail "the zip's doc/quelvane.1.txt is not the manual page"
grep -qF '<a href="quelvane.sample.ini">' "$tmp/windows/README.html" || fail "README.html does not link the zip's sample"
grep -qF '<a href="LICENSE.txt">' "$tmp/windows/README.html" || fail "README.html does not link the zip's licence"

echo "-- the manifests" >&2
"$python" scripts/check_manifests.py "$zip" "$version" "$release" "$schemas" >&2 || fail "the package manifests"
# ... and it fails manifests of another zip, or ones the schemas refuse.
mkdir -p "$tmp/forged"
cp -r "$release/quelvane.json" "$release/winget" "$tmp/forged/"
sed -i -e 's/"hash": "[0-9A-F]*"/"hash": "'"$(printf '0%.0s' $(seq 64))"'"/' -e 's/"bin": \[/"binaries": [/' \
  "$tmp/forged/quelvane.json"
sed -i 's/^InstallerType: .*/InstallerType: "tarball"/' "$tmp/forged/winget/Quelvane.Quelvane.installer.yaml"
"$python" scripts/check_manifests.py "$zip" "$version" "$tmp/forged" "$schemas" >"$tmp/forged.txt" 2>&1 &&
  fail "check_manifests.py passes forged manifests"
for problem in "is not the zip's" "'binaries' was unexpected" "InstallerType: 'tarball' is not one of"; do
  grep -qF "$problem" "$tmp/forged.txt" || fail "check_manifests.py does not see: $problem"
done

echo "== the Debian package" >&2
# lintian tags that are no fault of the package's layout, each with its reason.
lintian_accepted=(
)
dpkg-deb --info "$deb" >&2
[[ $(dpkg-deb --field "$deb" Package) == quelvane ]] || fail "package name"
[[ $(dpkg-deb --field "$deb" Version) == "$version" ]] || fail "package version is not $version"
[[ $(dpkg-deb --field "$deb" Architecture) == amd64 ]] || fail "architecture"
depends=$(dpkg-deb --field "$deb" Depends)
# The package names alone, one a line.
depends_names=$(sed -e 's/([^)]*)//g' -e 's/[|,]/\n/g' <<<"$depends" | tr -d ' ' | grep .)
for library in 'libicu[0-9]+' 'libxcb1' 'libxcb-res0' 'libstdc\+\+6' 'libc6'; do
  grep -Eqx "$library" <<<"$depends_names" || fail "Depends lacks $library: $depends"
done
# Every shared library the binary needs comes from a package it depends on.
dpkg-deb --fsys-tarfile "$deb" | tar -x -O ./usr/bin/quelvane >"$tmp/quelvane.bin"
for needed in $(objdump -p "$tmp/quelvane.bin" | sed -n 's/^ *NEEDED *//p'); do
  package=$(dpkg -S "*/x86_64-linux-gnu/$needed" 2>/dev/null | head -1 | cut -d: -f1)
  if [[ -z "$package" ]]; then
    fail "no installed package holds $needed"
  elif ! grep -Fqx "$package" <<<"$depends_names"; then
    fail "quelvane needs $needed from $package, which Depends lacks: $depends"
  fi
done
dpkg-deb --contents "$deb" >"$tmp/contents"
for path in ./usr/bin/quelvane ./usr/share/man/man1/quelvane.1.gz ./usr/share/doc/quelvane/examples/quelvane.ini \
    ./usr/share/doc/quelvane/examples/quelvane.desktop ./usr/lib/systemd/user/quelvane.service \
    ./usr/share/doc/quelvane/copyright ./usr/share/doc/quelvane/changelog.gz ./usr/share/doc/quelvane/README.html \
    ./usr/share/doc/quelvane/doc/quelvane.1.txt $(printf ' ./usr/share/doc/quelvane/%s' "${pages[@]}"); do
  grep -q " $path$" "$tmp/contents" || fail "the package lacks $path"
done
awk '$2 != "root/root" {print}' "$tmp/contents" | grep . && fail "files not owned by root/root"
if command -v lintian >/dev/null; then
  lintian --info "$deb" >"$tmp/lintian" 2>&1 || true
  echo "lintian says:" >&2
  cat "$tmp/lintian" >&2
  # Every error and warning fails, but for the tags accepted above with their reasons.
  while read -r tag; do
    accepted=0
    for known in "${lintian_accepted[@]}"; do [[ "$tag" == "$known" ]] && accepted=1; done
    ((accepted)) || fail "lintian: $tag"
  done < <(sed -n 's/^[EW]: quelvane[^:]*: \([^ ]*\).*/\1/p' "$tmp/lintian")
else
  echo "lintian is not installed: not run" >&2
fi

echo "== the package unpacked into a throwaway root" >&2
dpkg -x "$deb" "$tmp/root"
installed=$tmp/root/usr/bin/quelvane
grep -q '^License: Expat$' "$tmp/root/usr/share/doc/quelvane/copyright" || fail "the copyright file does not name Expat"
echo "-- the package's manual" >&2
"$python" scripts/check_html_links.py "$tmp/root/usr/share/doc/quelvane" --expect-pages "${#pages[@]}" >&2 ||
  fail "a dead link in the package's manual"
grep -qF '<a href="examples/quelvane.ini">' "$tmp/root/usr/share/doc/quelvane/README.html" ||
  fail "the package's README.html does not link its sample"

echo "-- the packaged systemd user unit" >&2
# Verified as the user manager would load it, with its commands pointing at
# the unpacked binary; any complaint, not only an error, fails.
unit=$tmp/unit/quelvane.service
mkdir -p "$tmp/unit" "$tmp/runtime"
chmod 700 "$tmp/runtime"
sed "s#/usr/bin/quelvane#$installed#g" "$tmp/root/usr/lib/systemd/user/quelvane.service" >"$unit"
grep -Eq '^ExecStart=.* /WATCH$' "$unit" && grep -Eq '^ExecReload=.* /RELOAD$' "$unit" ||
  fail "the unit does not start /WATCH and reload with /RELOAD"
if XDG_RUNTIME_DIR=$tmp/runtime MANPATH=$tmp/root/usr/share/man \
    systemd-analyze --user verify "$unit" >"$tmp/verify.txt" 2>&1 && [[ ! -s "$tmp/verify.txt" ]]; then
  echo "systemd-analyze verify: no complaint" >&2
else
  fail "systemd-analyze verify: $(cat "$tmp/verify.txt")"
fi
MANWIDTH=80 man --warnings -l "$tmp/root/usr/share/man/man1/quelvane.1.gz" 2>"$tmp/man.warnings" | col -b >"$tmp/man.txt"
[[ -s "$tmp/man.warnings" ]] && fail "man warns: $(cat "$tmp/man.warnings")"
grep -q "quelvane $version" "$tmp/man.txt" || fail "the manual page does not name version $version"

start_display display
export XDG_CONFIG_HOME=$tmp/config
mkdir -p "$XDG_CONFIG_HOME/quelvane"
# Help needs no desktop.
env -u DISPLAY timeout 60 "$installed" /? >"$tmp/help.txt" || fail "quelvane /? exit status $?"
expect_lines "$tmp/help.txt" "Quelvane - Version $version - retitles desktop windows by the rules in quelvane.ini" \
  "Usage: quelvane [option]"
expect_lines "$tmp/help.txt" "Rule file, the first of these that exists:" \
  "  $tmp/root/usr/bin/quelvane.ini - not found" "  $XDG_CONFIG_HOME/quelvane/quelvane.ini - not found"

echo "-- the demo with the installed quelvane" >&2
QUELVANE_DEMO_RULES=user-config timeout 120 scripts/demo.sh "$installed" "$x11_client" >"$tmp/demo.txt" ||
  fail "the demo failed"
cat "$tmp/demo.txt" >&2
expect_lines "$tmp/demo.txt" "  $tmp/root/usr/bin/quelvane.ini - not found"
grep -Eq '^  .*/config/quelvane/quelvane.ini - used$' "$tmp/demo.txt" || fail "the demo's /? does not use its rule file"
expect_lines "$tmp/demo.txt" "### quelvane" "Quelvane - Version $version - retitles desktop windows by the rules in quelvane.ini" \
  "Finding windows..." "Processing Editor" "-- Success" "Processing Calculator" "-- Success" \
  "Processing Build log" "** Could not find window for this section" \
  "Processing No new title" "** Not 'settitle' for section"
expect_lines "$tmp/demo.txt" "[x11_test_client] - Scratch pad - {Notepad}" "[x11_test_client] - Sums - {CalcFrame}"

echo "-- the packaged sample rules on X11" >&2
cp "$tmp/root/usr/share/doc/quelvane/examples/quelvane.ini" "$XDG_CONFIG_HOME/quelvane/"
mkfifo "$tmp/keep-x11"
DISPLAY=$display "$x11_client" $'title=make all\tclass=XTerm' <"$tmp/keep-x11" >"$tmp/x11-ids" &
pids+=($!)
exec 7>"$tmp/keep-x11"
wait_for "$tmp/x11-ids" ready
DISPLAY=$display timeout 60 "$installed" >"$tmp/x11-run.txt" || fail "the sample rule run: exit status $?"
expect_lines "$tmp/x11-run.txt" "Finding windows..." \
  "Processing Scratch pad" "** Could not find window for this section" \
  "Processing Notepad documents" "** Could not find window for this section" \
  "Processing Report" "** Could not find window for this section" \
  "Processing Terminal" "-- Success" \
  "Processing Terminals" "** Could not find window for this section" \
  "Processing Remote desktops" "** Could not find window for this section" \
  "Processing Calculator" "** Could not find window for this section" \
  "Processing Remote desktop servers" "** Could not find window for this section" \
  "Processing SSH sessions" "** Could not find window for this section"
window=$(head -1 "$tmp/x11-ids")
DISPLAY=$display xprop -id "$window" _NET_WM_NAME | grep -qF '"[TERM] make all"' ||
  fail "the xterm-like window is not '[TERM] make all': $(DISPLAY=$display xprop -id "$window" _NET_WM_NAME)"
exec 7>&-

echo "== the zip under Wine" >&2
export WINEPREFIX=$root/build/wine-prefix WINEDEBUG=-all DISPLAY=$display
wine_started=1
timeout 300 wineboot -i >/dev/null 2>&1 || true
wineserver -p 2>/dev/null || true  # one server for every Wine process; fails when one runs already
mkdir -p "$tmp/apps"
cp "$win32_windows" "$tmp/apps/notepad.exe"
cp "$win32_windows" "$tmp/apps/WINWORD.EXE"
mkfifo "$tmp/keep-notepad" "$tmp/keep-word"
wine "$tmp/apps/notepad.exe" $'title=Untitled - Notepad\tclass=Notepad' $'title=notes.txt - Notepad\tclass=Notepad' \
  <"$tmp/keep-notepad" >"$tmp/notepad.out" 2>/dev/null &
pids+=($!)
exec 8>"$tmp/keep-notepad"
wine "$tmp/apps/WINWORD.EXE" $'title=report-v12.docx - Word\tclass=OpusApp' <"$tmp/keep-word" >"$tmp/word.out" 2>/dev/null &
pids+=($!)
exec 9>"$tmp/keep-word"
wait_for "$tmp/notepad.out" ready
wait_for "$tmp/word.out" ready

(cd "$tmp" && timeout 120 wine "$exe" /LIST) | tr -d '\r' >"$tmp/wine-list.txt" || fail "quelvane.exe /LIST: exit status $?"
for line in "[notepad.exe] - Untitled - Notepad - {Notepad}" "[notepad.exe] - notes.txt - Notepad - {Notepad}" \
    "[WINWORD.EXE] - report-v12.docx - Word - {OpusApp}"; do
  expect_lines "$tmp/wine-list.txt" "$line"
done
(cd "$tmp" && timeout 120 wine "$exe" /?) | tr -d '\r' >"$tmp/wine-help.txt" || fail "quelvane.exe /?: exit status $?"
expect_lines "$tmp/wine-help.txt" "Quelvane - Version $version - retitles desktop windows by the rules in quelvane.ini"
# Unpacked, no rule file lies beside it: the user's own, in %APPDATA%, comes next.
grep -Eq '^Rule file, the first of these that exists:$' "$tmp/wine-help.txt" ||
  fail "quelvane.exe /? does not name the file beside it and the user's own"
grep -Eq '^  [A-Z]:\\.*\\windows\\quelvane\.ini - not found$' "$tmp/wine-help.txt" ||
  fail "quelvane.exe /? finds a quelvane.ini beside the unpacked zip's"
grep -Eq '^  [A-Z]:\\.*\\quelvane\\quelvane\.ini - (used|not found)$' "$tmp/wine-help.txt" ||
  fail "quelvane.exe /? does not name %APPDATA%\\quelvane\\quelvane.ini"
# The sample copied beside it, as a portable copy keeps its rules: that one is read.
cp "$tmp/windows/quelvane.sample.ini" "$tmp/windows/quelvane.ini"
(cd "$tmp" && timeout 120 wine "$exe" /?) | tr -d '\r' >"$tmp/wine-help.txt" || fail "quelvane.exe /?: exit status $?"
grep -Eq '^  [A-Z]:\\.*\\windows\\quelvane\.ini - used$' "$tmp/wine-help.txt" || fail "quelvane.exe /? does not use the quelvane.ini beside it"
grep -Eq '^  [A-Z]:\\.*\\quelvane\\quelvane\.ini - not read$' "$tmp/wine-help.txt" ||
  fail "quelvane.exe /? does not pass over %APPDATA%\\quelvane\\quelvane.ini"
# The help ends with the manual beside the executable.
tail -n 1 "$tmp/wine-help.txt" | grep -Eq '^More in the manual: [A-Z]:\\.*\\windows\\README\.html$' ||
  fail "quelvane.exe /? does not end with the path of README.html: $(tail -n 1 "$tmp/wine-help.txt")"
(cd "$tmp" && timeout 120 wine "$exe") | tr -d '\r' >"$tmp/wine-run.txt" || fail "quelvane.exe with the sample rules: exit status $?"
expect_lines "$tmp/wine-run.txt" "Finding windows..." \
  "Processing Scratch pad" "-- Success" \
  "Processing Notepad documents" "-- Success" \
  "Processing Report" "-- Success" \
  "Processing Terminal" "** Could not find window for this section" \
  "Processing Terminals" "** Could not find window for this section" \
  "Processing Remote desktops" "** Could not find window for this section" \
  "Processing Calculator" "** Could not find window for this section" \
  "Processing Remote desktop servers" "** Could not find window for this section" \
  "Processing SSH sessions" "** Could not find window for this section"
exec 8>&- 9>&-
wait_for "$tmp/notepad.out" "title 1"
wait_for "$tmp/word.out" "title 0"
expect_lines "$tmp/notepad.out" "title 0 Scratch pad" "title 1 [EDIT] notes.txt - Notepad"
expect_lines "$tmp/word.out" "title 0 Report (WINWORD.EXE, OpusApp)"
for output in wine-list wine-help wine-run; do cat "$tmp/$output.txt" >&2; done

if ((failures)); then
  echo "test-release: $failures failed" >&2
  exit 1
fi
echo "test-release: passed" >&2
